/*
 * Gathers non-blocking reads while Qt's event loop runs; a time-out returns the partial bytes, not
 * an error.
 */
#include "tests/support/PairePty.h"

#include <QTest>

namespace vantrel::test {

std::string PairePty::lire(size_t n, int ms) const
{
    std::string out;
    (void)QTest::qWaitFor(
        [&] {
            out += lire();
            return out.size() >= n;
        },
        ms);
    return out;
}

} // namespace vantrel::test
