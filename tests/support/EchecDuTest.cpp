// Compiled into every test that links vantrel_test_peers: a child process it started shows the
// end of its log when the test has failed.
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool branche = [] {
    vantrel::test::Processus::testEnEchec = [] { return testing::Test::HasFailure(); };
    return true;
}();

} // namespace
