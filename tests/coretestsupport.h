#pragma once

#include <QCoreApplication>
#include <QVector>
#include <QtTest>

// What every test program needs, for those that test the core alone: no window, no screen, no
// fonts (tests of the windows include testsupport.h, which includes this).
namespace TestSupport {

// Call first in every initTestCase(): any warning a misspelt name makes ("QObject::connect: No such
// signal", "QMetaObject::invokeMethod: No such method", ...) from then on fails the test function in
// which it appears (connections and queued calls go by name, so a typo only shows as such a warning
// at run time).
void failOnConnectWarnings();

// One stretch of non-zero samples of a recording: a sound (a noise carrier has no zero sample;
// a ramped sound starts and ends in exact zeros, which fall outside its stretch).
struct SoundRun
{
    int start;    // first non-zero sample
    int length;   // samples up to and including the last non-zero one
};

// The sounds of a recording, split where at least `gap` zero samples lie between them.
QVector<SoundRun> soundRunsIn(const QVector<float> &recording, int gap);

} // namespace TestSupport

#define PELMORA_CORE_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
