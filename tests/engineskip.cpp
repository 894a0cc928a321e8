// Linked into every test program that runs once per engine. A PostgreSQL run without a
// server (QUIL_TEST_PG unset, as in a hand-run ctest) must show as not run rather than as
// passed, so the program ends before any test with the code CTest takes for a skip.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SkipReturnCode = QUIL_SKIP_RETURN_CODE;

bool WantsMissingServer()
{
    const char *engine = std::getenv("QUIL_TEST_ENGINE");
    const char *server = std::getenv("QUIL_TEST_PG");
    return engine && std::strcmp(engine, "pg") == 0 && (!server || !*server);
}

const bool SkippedWithoutServer = [] {
    if (WantsMissingServer()) {
        std::fputs("SKIP: QUIL_TEST_PG is not set: no PostgreSQL server for this run\n", stdout);
        std::fflush(stdout);
        std::_Exit(SkipReturnCode);
    }
    return false;
}();

} // namespace
