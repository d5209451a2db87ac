#pragma once

#include "coretestsupport.h"

#include <QMessageBox>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <functional>

// Shared helpers of the test programs of the windows: start-up checks, answering modal boxes, the
// audio sink.
namespace TestSupport {

// Answers modal boxes and the save dialog as they appear, in the order queued. A box for which no
// answer is queued is recorded as unexpected and dismissed, so a test never hangs on it.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QString kind;   // "box" or "save"
        QString title;
        QString text;   // a box's text; a save dialog's proposed file
    };

    ModalAnswerer();
    void answerBox(QMessageBox::StandardButton button);
    void answerSave(const QString &path);   // empty: cancel the dialog
    int pending() const { return answers.size(); }

    QVector<Seen> seen;
    int unexpected = 0;

private:
    void poll();
    struct Answer
    {
        bool save;
        QMessageBox::StandardButton button;
        QString path;
    };
    QVector<Answer> answers;
    QTimer timer;
};

// Deletes a test function's answerer and fails the function if a box came up that no answer was
// queued for, or a queued answer was never needed.
void releaseAnswerer(ModalAnswerer *&answerer);

// The audio server the test command started: fails the current test when it is not reachable.
// Returns the null sink's name.
QString requireAudioSink();

// Runs the event loop until `done()` holds or `timeoutMs` (ms) have passed; returns `done()`.
// QTest::qWait and the QTRY_ macros sleep up to 10 ms between passes of the event loop, so
// timers, and the audio output's own feeding of the server, are delivered late while they wait.
// Tests that judge when a sound was heard wait with this instead, as the program's own event
// loop would run.
bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs);

// Records the null sink's monitor (mono float32 at the given rate) until stop().
class MonitorRecorder
{
public:
    explicit MonitorRecorder(int rate = 40000);
    ~MonitorRecorder();
    bool start();               // false if parec could not start
    QVector<float> stop();      // all samples recorded since start()

private:
    int rate;
    QProcess process;
};

bool fontsAvailable();
void prepareEnvironment();

} // namespace TestSupport

#define PELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        if (!TestSupport::fontsAvailable())                                                        \
            return 2;                                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
