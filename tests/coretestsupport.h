#pragma once

#include <QCoreApplication>
#include <QtTest>

// What every test program needs, for those that test the core alone: no window, no screen, no
// fonts (tests of the windows include testsupport.h, which includes this).
namespace TestSupport {

// Call first in every initTestCase(): any warning a misspelt name makes ("QObject::connect: No such
// signal", "QMetaObject::invokeMethod: No such method", ...) from then on fails the test function in
// which it appears (connections and queued calls go by name, so a typo only shows as such a warning
// at run time).
void failOnConnectWarnings();

} // namespace TestSupport

#define PELMORA_CORE_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
