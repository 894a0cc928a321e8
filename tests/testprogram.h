#pragma once

// The test sources of one folder share one program. Each source stays a test of its own: it
// registers an entry named after the source (tst_billtotals.cpp is "tst_billtotals"), and the
// program's main (testprogram.cpp) runs the entry its first argument names:
//
//     quil_tests_billing tst_billtotals [QtTest arguments...]
//
// The entry sees its arguments without its name, as it saw them as a program of its own. A
// test that starts the program again (a second workstation, a child that reports back) starts
// it without a name: the entry's name goes to the child in QUIL_TEST_ENTRY, which every child
// inherits.
//
// This header comes last in the tests' precompiled header, after QtTest, so that QTEST_MAIN,
// QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN register an entry rather than define main(). A
// source with a main of its own writes
//
//     QUIL_TEST_PROGRAM_MAIN(argc, argv)
//     {
//         ...
//     }
//
// in its place.

#include <QtTest/qtest.h>

namespace QuilTest {

using TEntryMain = int (*)(int argc, char **argv);

// Registers the entry of the source file `file` (its base name without the extension).
class TEntryRegistration
{
public:
    TEntryRegistration(const char *file, TEntryMain entry);
};

} // namespace QuilTest

// Static, so that two sources' entries never meet at link time, and numbered, so that they
// do not meet either where the unity build compiles several sources as one.
#define QUIL_TEST_CONCAT_(a, b) a##b
#define QUIL_TEST_CONCAT(a, b) QUIL_TEST_CONCAT_(a, b)
#define QUIL_TEST_PROGRAM_MAIN(argcName, argvName)                                            \
    QUIL_TEST_ENTRY_MAIN_(QUIL_TEST_CONCAT(QuilTestEntryMain, __COUNTER__), argcName, argvName)
#define QUIL_TEST_ENTRY_MAIN_(function, argcName, argvName)                                   \
    static int function(int argcName, char **argvName);                                       \
    static const QuilTest::TEntryRegistration QUIL_TEST_CONCAT(function, Registration)(       \
        __FILE__, function);                                                                  \
    static int function(int argcName, char **argvName)

// QtTest's own definition with the entry in place of main().
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                   \
    QUIL_TEST_PROGRAM_MAIN(argc, argv)                                                        \
    {                                                                                         \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                               \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                    \
        __VA_ARGS__                                                                           \
        TestObject tc;                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                            \
        return QTest::qExec(&tc, argc, argv);                                                 \
    }
