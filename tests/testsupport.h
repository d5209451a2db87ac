#pragma once

#include "coretestsupport.h"
#include "procedure/filesizelimit.h"

#include "procedure/trialrecord.h"
#include "experimenter/dialogs.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMessageBox>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <csignal>
#include <cstdint>
#include <functional>

#include <sys/resource.h>

class MainWindow;
class QLineEdit;

namespace QtCharts {
class QChartView;
class QValueAxis;
}
class QFileDialog;
class QWidget;

// Shared helpers of the test programs of the windows: start-up checks, answering modal boxes, the
// audio sink.
namespace TestSupport {

// The seed of a test's run (MainWindow::setNextRunSeed before Go): the test plays the same
// intervals and noise every time it runs, never a draw of the system's entropy. Not 1, the state a
// generator never seeded starts from, so a run that lost its seed does not pass for this one.
const std::uint32_t runSeed = 20261231u;

// The test's answers to the program's boxes and file dialogs (experimenter/dialogs.h), given in
// advance and taken in the order given; a box is then never shown, but for an answer that waits with
// the box up (answerBoxAfter) or one given inside the real dialog (answerSaveTyped,
// answerSaveInDialog). A box that no answer was given for fails the running test at once, naming
// its title and text (see prepareEnvironment), and takes its escape button; a dialog is cancelled.
// The answers go to the one queue of Dialogs, which every living answerer shares; the last to go
// drops what is left of it.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    using Seen = Dialogs::Shown;   // kind "box", "save" or "open"; a save dialog's text is its proposed file

    ModalAnswerer();
    ~ModalAnswerer() override;
    void answerBox(QMessageBox::StandardButton button);
    // The next box shown for real and answered only once it has been up for delayMs (ms), whileUp
    // called just before: the test's look at the program while the box is up.
    void answerBoxAfter(QMessageBox::StandardButton button, int delayMs, const std::function<void()> &whileUp);
    // The next box's answer chosen from what it shows, as it comes up (not shown).
    void answerBoxWith(const std::function<QMessageBox::StandardButton(const Seen &)> &choose);
    void answerSave(const QString &path);   // empty: cancel the dialog
    void answerSaveAsProposed();            // Save pressed on what the dialog proposes
    // The real dialog: path typed into its name field, then Save pressed.
    void answerSaveTyped(const QString &path);
    void answerSaveInDialog();   // the real dialog, Save pressed on what it proposes
    int pending() const;

    QVector<Seen> seen;   // every box and dialog since this answerer was made
    int unexpected = 0;   // of them, those that had no answer they could take
};

// The message with which a box or dialog that had no answer fails a test.
QString unansweredMessage(const Dialogs::Shown &shown);
// From now on, every box and dialog is recorded in the living answerers, and one that had no
// answer fails the running test with unansweredMessage (outside a test function: a warning) and is
// never shown. prepareEnvironment calls it.
void failOnUnansweredBoxes();

// Puts `path` (absolute) into an open save dialog as the file to save: its folder becomes the
// dialog's, its name the name field's text. QFileDialog::selectFile alone leaves the field as it was
// whenever the field already has the keyboard focus, and focus comes when the window system gives it.
void chooseFile(QFileDialog *dialog, const QString &path);

// Lowers the largest file this process may write (RLIMIT_FSIZE, bytes) until lift() or the end of
// its life, so that a write fails for real on the file system (EFBIG: SIGXFSZ is ignored, as the
// program itself ignores it). ok: the limit was set.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool lift();   // the limit as it was before; true if restored (or already)
    bool ok = false;

private:
    rlimit saved{};
    bool lowered = false;
};

// Deletes a test function's answerer and fails the function if a box came up that no answer was
// queued for, or a queued answer was never needed.
void releaseAnswerer(ModalAnswerer *&answerer);

// The audio server the test command started: fails the current test when it is not reachable.
// Returns the null sink's name.
QString requireAudioSink();

// A private PulseAudio server of a test's own, in `folder` (made private like the test command's):
// one null sink, "pelmora_private_sink", at `rate` Hz, the default output. Ended by its PID.
QProcessEnvironment privateServerEnvironment(const QString &folder);   // the environment that reaches it
qint64 startPrivateServer(const QString &folder, int rate = 40000);    // its PID, or 0 when it did not start
bool processRunning(qint64 pid);                                       // a zombie counts as ended
// Ends the server by its PID (SIGTERM or SIGKILL), waits until it is gone and removes the PID file a
// killed server leaves behind, which would keep a new one from starting.
void stopPrivateServer(const QString &folder, qint64 pid, int signal = SIGTERM);

// Runs the event loop until `done()` holds or `timeoutMs` (ms) have passed; returns `done()`.
// QTest::qWait and the QTRY_ macros sleep up to 10 ms between passes of the event loop, so
// timers, and the audio output's own feeding of the server, are delivered late while they wait.
// Tests that judge when a sound was heard, and every test that waits while a trial plays (the
// program judges each light against its sound, and fails the trial on one 50 ms late), wait with
// this instead, as the program's own event loop would run.
bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs);

// Records both channels of the null sink's monitor (float32 at the given rate) until stop(); the
// test command's sink unless another sink is named.
class MonitorRecorder
{
public:
    explicit MonitorRecorder(int rate = 40000, const QString &sink = QString());
    ~MonitorRecorder();
    bool start();               // false if parec could not start
    QVector<float> stop();      // the left channel's samples recorded since start()
    QVector<float> right() const { return rightChannel; }   // the right channel's, after stop()

private:
    int rate;
    QString sink;
    QProcess process;
    QVector<float> rightChannel;
};

// A second null sink on the test command's server (two float32 channels at `rate` Hz), the default
// output while it lives; when it goes (once no stream plays on it any more, at most 5 s later), the
// test command's sink is the default again and this one is unloaded.
class ExtraSink
{
public:
    ExtraSink(const QString &name, int rate);
    ~ExtraSink();
    bool loaded() const { return !module.isEmpty(); }

private:
    QString sinkName;
    QString module;   // the server's index of the sink's module
};

// The experimenter window's panel widgets by their member names ("lineEditCarrierFreqStd",
// "labelModFreq", "comboBoxSoundType", "pushButtonView"); null for a name the panel does not have.
QWidget *panelWidget(MainWindow &window, const QString &name);
// A line edit of the panel by its member name, the "lineEdit" prefix optional ("CarrierFreqStd");
// an unknown name stops the test program.
QLineEdit *panelEdit(MainWindow &window, const QString &name);
// Types each "Name=text" into the line edit of that name ("CarrierFreqStd=2000").
void fillPanel(MainWindow &window, const QStringList &edits);

// The trial now waiting answered at once, its sounds not played: the interval timer stopped, the
// reaction clock started, and the deviant's interval answered (correct) or the other one.
// answerNow gives the answer to updateMainwindow itself, so a hidden window, or a record whose trial
// never started (the deviant then in interval 2), steps too, and stops the next trial's timer as well.
// clickAnswerNow puts the listener's window in its answer phase as at the end of a sequence, waits
// waitMs (ms) and clicks the button, as the listener would.
void answerNow(MainWindow &window, bool correct);
void clickAnswerNow(MainWindow &window, bool correct, int waitMs = 0);

// One answered trial; correct when the listener chose the deviant's interval.
TrialRecord trial(double testedValue, int stimPosition, int response, double reactionTime);

// A file's whole content, or "<missing>" when it cannot be read.
QByteArray readAll(const QString &path);
// A JSON file's top-level object (empty when missing or not an object).
QJsonObject readJson(const QString &path);

// For as long as it lives, the user's data folder (XDG_DATA_HOME, and with it the run journals) is a
// fresh temporary folder of its own: one test's journals are not another's.
class DataHome
{
public:
    DataHome();
    ~DataHome();
    QString path() const;

private:
    QTemporaryDir dir;
    QByteArray saved;
};

bool fontsAvailable();

// Why the axis does not tick at round values (a step of 1, 2 or 5 x 10^n, the first tick a whole
// multiple of it, labels with exactly the decimals the step needs); empty when it does.
QByteArray unroundTicks(const QtCharts::QValueAxis *axis);

// Why `line` is not a line through the first `count` samples (x[i], y[i]) as a chart draws them
// thinned (every point a sample's height within a column of that sample, the lowest and the highest sample reached
// within half a pixel of a 100-pixel plot);
// empty when it is. With otherPointsAbove, a point that is no sample may stand above the samples
// (a spectrum's peak read between its bins), and the highest sample need not be reached.
QByteArray unlikeTheSamples(const QVector<QPointF> &line, const QVector<double> &x, const QVector<double> &y,
                            int count, bool otherPointsAbove = false);

// The texts the view's chart draws (tick labels, axis and chart titles), once the posted layout has run.
QStringList drawnTexts(QtCharts::QChartView *view);

// Offscreen platform unless another is set, and the user's data folder (XDG_DATA_HOME, where the
// run journals go) in a temporary folder of this test process, so no test reads or leaves a journal
// among the user's own. A child test process started by a test keeps its parent's folder. A box or
// dialog that no answer was given for fails the running test (outside one: a warning).
void prepareEnvironment();

} // namespace TestSupport

#define PELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::prepareEnvironment();                                                         \
        ignoreFileSizeSignal(); /* as the program's own start: a size limit fails a write */     \
        QApplication app(argc, argv);                                                              \
        if (!TestSupport::fontsAvailable())                                                        \
            return 2;                                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
