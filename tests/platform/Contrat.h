#pragma once
// What the contract suites share: every case runs on the fake that window tests put in the
// program's place and on the program's own implementation, each time a fresh one.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace vantrel::test {

enum class Kind { Fake, Real };

inline std::ostream& operator<<(std::ostream& os, Kind kind)
{
    return os << (kind == Kind::Fake ? "fake" : "real");
}

// `Subject` is one implementation and the world around it, as the suite sees them; `Fake` and
// `Real` make one.
template <class Subject, class Fake, class Real> class Contrat : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Fake)
            subject = std::make_unique<Fake>();
        else
            subject = std::make_unique<Real>();
    }

    std::unique_ptr<Subject> subject;
};

inline std::string nomDuCas(const testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Fake ? "Fake" : "Qt";
}

} // namespace vantrel::test
