#pragma once

// Lets the test classes of a folder share one executable. Every test source gets this header
// ahead of its own code (in its precompiled headers): QTEST_MAIN and QTEST_GUILESS_MAIN then
// register the class under the test's name (PROPOSTAS_TEST_NAME) instead of defining main(),
// and testmain.cpp runs the one the executable was started as. The body is QtTest's own, so
// each test starts exactly as with a main() of its own.

#include <QtTest/qtest.h>

namespace testregistry {
using Run = int (*)(int argc, char *argv[]);
// Returns true; a second test of the same name stops the executable at start.
bool add(const char *name, Run run);
} // namespace testregistry

// The name is pasted together where the macro is used: the compiler refuses precompiled headers
// that mention a macro defined differently from test to test.
#define PROPOSTAS_TEST_PASTE_(a, b) a##b
#define PROPOSTAS_TEST_PASTE(a, b) PROPOSTAS_TEST_PASTE_(a, b)

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                        \
    namespace {                                                                                    \
    int propostasRunTest(int argc, char *argv[])                                                   \
    {                                                                                              \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                    \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    [[maybe_unused]] const bool propostasTestAdded                                                 \
        = testregistry::add(PROPOSTAS_TEST_PASTE(PROPOSTAS_TEST, _NAME), &propostasRunTest);       \
    }
