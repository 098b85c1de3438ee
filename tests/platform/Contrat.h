#pragma once
// What the contract suites share: every case runs on the fake that window tests put in the
// program's place and on the program's own implementation (or each of them), each time a
// fresh one.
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

// The same over any number of implementations, each named by the suffix of its cases.
template <class Subject> struct Realisation {
    const char* nom;
    std::unique_ptr<Subject> (*fabriquer)();

    friend std::ostream& operator<<(std::ostream& os, const Realisation& r) { return os << r.nom; }
};

template <class Subject, class Implementation> Realisation<Subject> realisation(const char* nom)
{
    return {nom, [] { return std::unique_ptr<Subject>(std::make_unique<Implementation>()); }};
}

template <class Subject> class ContratOuvert : public testing::TestWithParam<Realisation<Subject>> {
protected:
    void SetUp() override { subject = this->GetParam().fabriquer(); }

    std::unique_ptr<Subject> subject;
};

template <class Subject> std::string nomDeLaRealisation(const testing::TestParamInfo<Realisation<Subject>>& info)
{
    return info.param.nom;
}

} // namespace vantrel::test
