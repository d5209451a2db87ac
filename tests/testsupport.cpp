/*
 * Backs the widget tests: it answers or fails the program's boxes, records and serves test audio,
 * drives the panel and trials, and checks charts and files. Dialogs reports each box to
 * recordShown and each unanswered one to failUnanswered, once failOnUnansweredBoxes has installed
 * them; both pass the news to the living ModalAnswerer objects, which share one list and the one
 * store of answers in Dialogs. The audio helpers talk to PulseAudio through pactl, parec and
 * pulseaudio processes and give an empty or zero result on failure. Settings that outlast a call,
 * such as environment variables and the file size limit, are saved first so that they can be put
 * back.
 */
#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPushButton>
#include <QProcess>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPointer>
#include <QProcessEnvironment>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace TestSupport {

namespace {
// The answerers alive now, the oldest first.
QVector<ModalAnswerer *> &answerers()
{
    // Local to the function, so it is constructed at first use, whatever the order in which static
    // objects are initialised.
    static QVector<ModalAnswerer *> living;
    return living;
}

// Boxes and dialogs in a row, in one test function, that had no answer: a program that keeps asking
// what nobody answers (a save dialog cancelled, then a question that brings it back) would otherwise
// never end.
int unansweredInARow = 0;

// Every living answerer gets its own copy of the record, whether the box was answered or not; one
// answered box ends the row of unanswered ones.
void recordShown(const Dialogs::Shown &shown)
{
    if (shown.answered)
        unansweredInARow = 0;
    for (ModalAnswerer *answerer : answerers())
        answerer->seen.append(shown);
}

// Counts against every living answerer, so releaseAnswerer fails later as well, and fails the
// running test at once. The caller goes on afterwards, since a failure recorded here does not
// leave the test function.
void failUnanswered(const Dialogs::Shown &shown)
{
    for (ModalAnswerer *answerer : answerers())
        ++answerer->unexpected;
    const QString message = unansweredMessage(shown);
    static QByteArray lastFunction;
    // The data tag is part of the key, so each row of a data-driven test starts its count from
    // zero.
    const QByteArray function = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    if (function != lastFunction) {
        lastFunction = function;
        unansweredInARow = 0;
    }
    // The count is raised before it is compared: the 20th box in a row still only fails the test,
    // the 21st ends the program.
    if (++unansweredInARow > 20)
        qFatal("The program asked more than 20 times in a row what no answer was given for; the last: %s",
               qPrintable(message));
    // Outside a test function there is nothing to fail, so the message is only printed.
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    else
        qWarning("%s", qPrintable(message));
}

// Fails the running test as an unanswered box does, for what went wrong inside a real dialog.
void failInDialog(QFileDialog *dialog, const QString &why)
{
    Dialogs::Shown shown;
    shown.kind = dialog->acceptMode() == QFileDialog::AcceptSave ? "save" : "open";
    shown.title = dialog->windowTitle();
    // With nothing selected, value(0) gives an empty string instead of reading past the end of the
    // list.
    shown.text = dialog->selectedFiles().value(0);
    shown.unanswered = why;
    failUnanswered(shown);
}

// Inside the real save dialog: `typed` into the name field (unless null), then Save pressed.
void pressSave(QDialog *shown, const QString &typed)
{
    // Any other kind of dialog is rejected, so that its event loop ends and the program goes on.
    auto *dialog = qobject_cast<QFileDialog *>(shown);
    if (!dialog) {
        shown->reject();
        return;
    }
    // These object names belong to Qt's own widget dialog. A dialog without them leaves accept
    // null, which is failed below.
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    QPushButton *accept = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    if (!typed.isNull() && name) {
        // With the whole proposed name selected, the first key typed replaces it instead of adding
        // to it.
        name->selectAll();
        QTest::keyClicks(name, typed);
    }
    if (!accept || !accept->isEnabled()) {
        failInDialog(dialog, "its Save button cannot be pressed");
        dialog->reject();
        return;
    }
    // Accepting a file that exists asks in a box of the dialog's own, which no answer given in
    // advance reaches: armed now, this runs inside that box's event loop, if it comes up.
    QTimer::singleShot(0, dialog, [dialog]() {
        // The dialog is the timer's context object, so nothing runs here if the dialog is
        // destroyed first. Rejecting the box lets the click that opened it return; a dialog that
        // is then still up is failed and rejected after the click.
        for (QMessageBox *box : dialog->findChildren<QMessageBox *>())
            if (box->isVisible()) {
                failInDialog(dialog, "it asked in a box of its own: " + box->text());
                box->reject();
            }
    });
    // The click returns only after the accept has run, including any box it opened, so visibility
    // tells at once whether the dialog took the file.
    accept->click();
    if (dialog->isVisible()) {
        failInDialog(dialog, "it stayed open after Save");
        dialog->reject();
    }
}
} // namespace

// Filled by one call of arg with all four texts, so a percent sign in a title or file name is not
// taken for a place marker. A kind of "save" with the reason "it stayed open after Save" reads: A
// save dialog came up, and it stayed open after Save, then title and text.
QString unansweredMessage(const Dialogs::Shown &shown)
{
    const QString what = shown.kind == "save" ? "A save dialog" : shown.kind == "open" ? "An open dialog" : "A box";
    return QString("%1 came up, and %2: \"%3\": %4").arg(what, shown.unanswered, shown.title, shown.text);
}

// The list holds the bare address, so the object has to stay where it is until its destructor
// takes it off.
ModalAnswerer::ModalAnswerer()
{
    answerers().append(this);
}

// Takes itself off first, so the list is empty only when no other answerer lives. The last one to
// go drops the answers nobody used, which would otherwise reach a box of a later test.
ModalAnswerer::~ModalAnswerer()
{
    answerers().removeAll(this);
    if (answerers().isEmpty())
        Dialogs::clearAnswers();
}

// The answers wait in Dialogs and not in this object, so the number covers those given through any
// answerer.
int ModalAnswerer::pending() const
{
    return Dialogs::pendingAnswers();
}

void ModalAnswerer::answerBox(QMessageBox::StandardButton button)
{
    Dialogs::setNextAnswer(button);
}

void ModalAnswerer::answerBoxAfter(QMessageBox::StandardButton button, int delayMs,
                                   const std::function<void()> &whileUp)
{
    Dialogs::Answer answer;
    answer.button = button;
    answer.delayMs = delayMs;
    answer.whileUp = whileUp;
    Dialogs::setNextAnswer(answer);
}

void ModalAnswerer::answerBoxWith(const std::function<QMessageBox::StandardButton(const Seen &)> &choose)
{
    Dialogs::Answer answer;
    answer.choose = choose;
    Dialogs::setNextAnswer(answer);
}

void ModalAnswerer::answerSave(const QString &path)
{
    Dialogs::setNextFileName(path);
}

void ModalAnswerer::answerSaveAsProposed()
{
    Dialogs::Answer answer;
    answer.fileDialog = true;
    answer.asProposed = true;
    Dialogs::setNextAnswer(answer);
}

// A null path is made an empty one, because pressSave reads null as the wish to leave the name
// field alone, which is answerSaveInDialog's case. The path is captured by value, as the dialog
// comes up after this call has returned.
void ModalAnswerer::answerSaveTyped(const QString &path)
{
    Dialogs::Answer answer;
    answer.fileDialog = true;
    answer.inDialog = [path](QDialog *dialog) { pressSave(dialog, path.isNull() ? QString("") : path); };
    Dialogs::setNextAnswer(answer);
}

// The null name makes pressSave keep the name the dialog proposes and only press Save.
void ModalAnswerer::answerSaveInDialog()
{
    Dialogs::Answer answer;
    answer.fileDialog = true;
    answer.inDialog = [](QDialog *dialog) { pressSave(dialog, QString()); };
    Dialogs::setNextAnswer(answer);
}

// selectFile brings the dialog to the file's folder, so the field needs only the bare name: for
// /a/b.txt it gets b.txt.
void chooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->selectFile(path);
    if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
        name->setText(QFileInfo(path).fileName());
}

// Both counts are read before the delete, since the last answerer's destructor clears the pending
// answers. The delete comes before the comparisons because a failed QCOMPARE returns at once and
// would leave the answerer alive and listed.
void releaseAnswerer(ModalAnswerer *&answerer)
{
    const int unexpected = answerer->unexpected;
    const int pending = answerer->pending();
    delete answerer;
    answerer = nullptr;
    QCOMPARE(unexpected, 0);
    QCOMPARE(pending, 0);
}

namespace {
// Under CTest, a test that plays sound but is not listed as such in tests/CMakeLists.txt would run
// beside the rest of the suite, at the lowest priority: it fails at once instead.
bool listedAsPlaying()
{
    // Only the value 0 fails; with the variable unset, as when a test is started by hand, the test
    // may play.
    if (qEnvironmentVariable("PELMORA_SOUND_TEST") == "0") {
        QTest::qFail("this test plays sound: list it in PELMORA_SOUND_TESTS in tests/CMakeLists.txt", __FILE__,
                     __LINE__);
        return false;
    }
    return true;
}
} // namespace

// An empty result means the test has already been failed here, so the caller only has to return.
QString requireAudioSink()
{
    if (!listedAsPlaying())
        return QString();
    const QString sink = qEnvironmentVariable("PELMORA_TEST_SINK");
    if (sink.isEmpty() || qEnvironmentVariable("PULSE_SERVER").isEmpty()) {
        QTest::qFail("no audio server: run the suite through scripts/test.sh, which starts one", __FILE__,
                     __LINE__);
        return QString();
    }
    // The variables alone do not prove that a server runs, so it is asked for its sinks, with at
    // most 10 s to answer.
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sinks"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0 ||
        !QString::fromLocal8Bit(pactl.readAllStandardOutput()).contains(sink)) {
        QTest::qFail(qPrintable("the audio server has no sink " + sink), __FILE__, __LINE__);
        return QString();
    }
    return sink;
}

MonitorRecorder::MonitorRecorder(int sampleRate, const QString &sinkName) : rate(sampleRate), sink(sinkName) {}

// Reached with the recorder still running when a test leaves before stop(); the process is then
// killed, not left recording.
MonitorRecorder::~MonitorRecorder()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool MonitorRecorder::start()
{
    // A PulseAudio sink's monitor source carries what the sink plays. The format asked for, two
    // channels of 4-byte floats, is what stop() relies on when it cuts the bytes into frames.
    const QString recorded = sink.isEmpty() ? qEnvironmentVariable("PELMORA_TEST_SINK") : sink;
    process.start("parec", {"-d", recorded + ".monitor", "--raw", "--format=float32le",
                            QString("--rate=%1").arg(rate), "--channels=2", "--latency-msec=1"});
    if (!process.waitForStarted(5000))
        return false;
    QTest::qWait(300);   // let the stream connect before anything plays
    // parec may start and then exit, for instance when the source does not exist, so its state is
    // looked at again after the wait.
    return process.state() == QProcess::Running;
}

namespace {
// pactl's standard output, trimmed; empty when it failed.
QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}
} // namespace

ExtraSink::ExtraSink(const QString &name, int rate) : sinkName(name)
{
    // load-module prints the new module's index, which the destructor needs to unload it. When it
    // is empty the default sink is left alone and the destructor has nothing to undo.
    module = pactl({"load-module", "module-null-sink", "sink_name=" + name, QString("rate=%1").arg(rate),
                    "channels=2", "format=float32le", "norewinds=1"});
    if (!module.isEmpty())
        pactl({"set-default-sink", name});
}

ExtraSink::~ExtraSink()
{
    if (module.isEmpty())
        return;
    // A stream still playing out there (a faded output lets go once the server has played its fall)
    // would follow the default back to the test's sink, and may take that sink to its own rate.
    QString index;
    // The list of playing streams names a sink by its index only, so the index is looked up from
    // the name first.
    for (const QString &line : pactl({"list", "short", "sinks"}).split('\n')) {
        const QStringList cells = line.split('\t');
        if (cells.size() > 1 && cells[1] == sinkName)
            index = cells[0];
    }
    auto playsThere = [&index]() {
        for (const QString &line : pactl({"list", "short", "sink-inputs"}).split('\n')) {
            const QStringList cells = line.split('\t');
            if (cells.size() > 1 && cells[1] == index)
                return true;
        }
        return false;
    };
    // Waits in steps of 20 ms, 5 s of waiting at most, and then goes on even if something still
    // plays. A sink that was not found needs no wait.
    for (int waited = 0; !index.isEmpty() && waited < 5000 && playsThere(); waited += 20)
        QTest::qWait(20);
    // The default goes back to the test's sink before the extra one is removed, so the server is
    // not left to choose another default itself.
    pactl({"set-default-sink", qEnvironmentVariable("PELMORA_TEST_SINK")});
    pactl({"unload-module", module});
}

// Returns the left channel and leaves the right one, of the same length, in rightChannel.
QVector<float> MonitorRecorder::stop()
{
    QTest::qWait(200);   // the last milliseconds still in the server's buffers
    process.terminate();
    process.waitForFinished(5000);
    const QByteArray bytes = process.readAllStandardOutput();
    // A frame is 8 bytes, 4 for each channel; an incomplete one at the end is dropped, so 803
    // bytes give 100 frames.
    const int frames = bytes.size() / 8;
    QVector<float> left(frames);
    rightChannel.resize(frames);
    for (int f = 0; f < frames; ++f) {
        std::memcpy(&left[f], bytes.constData() + 8 * f, 4);
        std::memcpy(&rightChannel[f], bytes.constData() + 8 * f + 4, 4);
    }
    return left;
}

namespace {
// arg fills the lowest-numbered marker first, so the folder goes to %1 and the rate to %2,
// although %2 stands earlier in the text. The socket path has to match the PULSE_SERVER that
// privateServerEnvironment sets.
QString serverConfig(const QString &folder, int rate)
{
    return QString("load-module module-null-sink sink_name=pelmora_private_sink rate=%2 channels=2 "
                   "format=float32le norewinds=1\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=%1/native\n"
                   "set-default-sink pelmora_private_sink\n")
        .arg(folder)
        .arg(rate);
}
} // namespace

// Used for the server and its clients alike, so both find the same socket, and the runtime, state
// and cookie paths stay within folder, apart from the user's own server.
QProcessEnvironment privateServerEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", folder + "/runtime");
    env.insert("PULSE_RUNTIME_PATH", folder + "/runtime/pulse");
    env.insert("PULSE_STATE_PATH", folder + "/state");
    env.insert("PULSE_COOKIE", folder + "/state/cookie");
    env.insert("PULSE_SERVER", "unix:" + folder + "/native");
    return env;
}

// Gives the server's process id, or 0 on failure, which stopPrivateServer accepts and ignores.
qint64 startPrivateServer(const QString &folder, int rate)
{
    if (!listedAsPlaying())
        return 0;
    QDir().mkpath(folder + "/runtime");
    QDir().mkpath(folder + "/state");
    // The XDG rules ask for a runtime directory that only its owner can use, mode 0700.
    QFile::setPermissions(folder + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(folder + "/server.pa");
    if (!config.open(QIODevice::WriteOnly))
        return 0;
    config.write(serverConfig(folder, rate).toUtf8());
    config.close();
    QProcess server;
    server.setProcessEnvironment(privateServerEnvironment(folder));
    // With daemonize the process started here ends once the server is up, so its own id is of no
    // use and the server's is read from the pid file. The idle time of -1 keeps the server alive
    // while no client is connected.
    server.start("pulseaudio", {"-n", "-F", folder + "/server.pa", "--exit-idle-time=-1", "--daemonize=yes",
                                "--use-pid-file=yes", "--log-target=file:" + folder + "/server.log"});
    if (!server.waitForFinished(20000) || server.exitCode() != 0)
        return 0;
    // Up to 100 tries with 100 ms between them. The pid file is read only once the server answers;
    // if it cannot be opened yet, the next try looks again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess info;
        info.setProcessEnvironment(privateServerEnvironment(folder));
        info.start("pactl", {"info"});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
            QFile pid(folder + "/runtime/pulse/pid");
            if (pid.open(QIODevice::ReadOnly))
                return pid.readAll().trimmed().toLongLong();
        }
        QTest::qWait(100);
    }
    return 0;
}

bool processRunning(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold spaces or parentheses, so the last closing one is
    // searched; the state letter stands two characters on. In "123 (pulseaudio) S 1" that is index
    // 15, then 17, the S. A zombie, state Z, has ended and only waits to be reaped, so it counts
    // as not running.
    const int end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

void stopPrivateServer(const QString &folder, qint64 pid, int signal)
{
    // kill() takes 0 and negative numbers for whole groups of processes, the test's own among
    // them, so a failed start's 0 must not get there.
    if (pid <= 0)
        return;
    if (processRunning(pid))
        ::kill(pid_t(pid), signal);
    // Waits up to 5 s for the process to end, so a caller normally finds it gone on return.
    for (int i = 0; i < 100 && processRunning(pid); ++i)
        QTest::qWait(50);
    // A server ended by SIGKILL cannot remove its pid file, and a later start in the same folder
    // could read the stale number.
    QFile::remove(folder + "/runtime/pulse/pid");
}

// Asks done at once, then about every 2 ms from within a running event loop, so done is called
// many times and should be quick and change nothing. If it holds at the start, no event is
// processed.
bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    // Asked again, since the loop may also have been ended by the deadline; a condition that came
    // true just then still counts.
    return done();
}

QWidget *panelWidget(MainWindow &w, const QString &name)
{
    // The numeric fields and their labels by the names the panel's table gives them.
    for (const PanelField &field : panelFields()) {
        // The table holds pointers to members, applied here to the window given, so one table
        // serves every window.
        if (name == field.editName)
            return w.*field.edit;
        if (name == field.labelName)
            return w.*field.label;
    }
    // Built anew on each call, because the pointers are those of this window. An unknown name
    // gives a null pointer.
    const QHash<QString, QWidget *> widgets{
        {"labelSesType", w.labelSesType}, {"labelSoundType", w.labelSoundType},
        {"labelMainParameter", w.labelMainParameter}, {"labelStandard", w.labelStandard},
        {"labelDeviant", w.labelDeviant}, {"labelSubCode", w.labelSubCode}, {"labelSesNum", w.labelSesNum},
        {"labelFilepath", w.labelFilepath}, {"labelFilename", w.labelFilename},
        {"comboBoxSesType", w.comboBoxSesType}, {"comboBoxSoundType", w.comboBoxSoundType},
        {"comboBoxMainParameter", w.comboBoxMainParameter}, {"comboBoxNoise", w.comboBoxNoise},
        {"labelNoise", w.labelNoise},
        {"comboBoxEar", w.comboBoxEar}, {"labelEar", w.labelEar}, {"comboBoxRule", w.comboBoxRule},
        {"labelRule", w.labelRule}, {"labelLevelSpl", w.labelLevelSpl},
        {"pushButtonCalibrationTone", w.pushButtonCalibrationTone}, {"lineEditSubCode", w.lineEditSubCode},
        {"lineEditSesNum", w.lineEditSesNum}, {"lineEditFilepath", w.lineEditFilepath},
        {"lineEditFilename", w.lineEditFilename}, {"pushButtonView", w.pushButtonView},
        {"pushButtonGo", w.pushButtonGo}, {"pushButtonQuit", w.pushButtonQuit},
        {"checkBoxSaveData", w.checkBoxSaveData}, {"checkBoxResetMdFd", w.checkBoxResetMdFd}};
    return widgets.value(name);
}

// Takes the full member name or the part after lineEdit: SubCode and lineEditSubCode find the same
// field. A name that is no line edit ends the program, so callers need not check for null.
QLineEdit *panelEdit(MainWindow &window, const QString &name)
{
    const QString member = name.startsWith("lineEdit") ? name : "lineEdit" + name;
    auto *edit = qobject_cast<QLineEdit *>(panelWidget(window, member));
    if (!edit)
        qFatal("no panel line edit %s", qPrintable(name));
    return edit;
}

// Each entry has the form name=text and must contain the sign. Only the first one splits, so
// SubCode=a=b sets a=b. The fields are set in the order given, which matters where one field's
// change affects another.
void fillPanel(MainWindow &window, const QStringList &edits)
{
    for (const QString &edit : edits) {
        const int eq = edit.indexOf('=');
        panelEdit(window, edit.left(eq))->setText(edit.mid(eq + 1));
    }
}

// Answers the current trial without waiting for its sounds. The positions are 2 and 3, so 5 -
// position is the wrong one: 3 for 2, and 2 for 3.
void answerNow(MainWindow &window, bool correct)
{
    if (window.sequence->intervalTimer)
        window.sequence->intervalTimer->stop();
    // With no valid position set there is neither a right nor a wrong answer, so 2 is taken.
    if (window.liveRun.track.stimPosition != 2 && window.liveRun.track.stimPosition != 3)
        window.liveRun.track.stimPosition = 2;
    const int position = window.liveRun.track.stimPosition;
    window.sequence->reactionTimer->start();
    window.updateMainwindow(correct ? position : 5 - position);
    // Handling the answer may set the timer going for the next trial, which would then run on by
    // itself between two calls.
    if (window.sequence->intervalTimer)
        window.sequence->intervalTimer->stop();
}

// Unlike answerNow, goes through the listener's window: it is told that the last sound was heard,
// and the button is then clicked. The wait falls between the reaction timer's start and the click,
// so it lengthens the measured time. The interval timer must exist.
void clickAnswerNow(MainWindow &window, bool correct, int waitMs)
{
    window.sequence->intervalTimer->stop();
    window.sequence->reactionTimer->start();
    SubjectWindow *subject = window.subjectWindow;
    subject->updateSubjectWindow(ListenerProtocol::LastSoundHeard);
    if (waitMs > 0)
        QTest::qWait(waitMs);
    const int position = window.liveRun.track.stimPosition;
    const int choice = correct ? position : 5 - position;
    QTest::mouseClick(choice == 2 ? subject->pushButtonChoice2 : subject->pushButtonChoice3, Qt::LeftButton);
}

TrialRecord trial(double testedValue, int stimPosition, int response, double reactionTime)
{
    TrialRecord r;
    r.testedValue = testedValue;
    r.stimPosition = stimPosition;
    r.response = response;
    r.correct = stimPosition == response;
    r.reactionTime = reactionTime;
    return r;
}

// The marker for a file that cannot be opened keeps it apart from an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A missing file or text that is no JSON object gives an empty object.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

DataHome::DataHome() : saved(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
}

// A variable that was unset before comes back as empty, which the XDG rules treat the same way.
DataHome::~DataHome()
{
    qputenv("XDG_DATA_HOME", saved);
}

QString DataHome::path() const
{
    return dir.path();
}

bool fontsAvailable()
{
    if (QFontDatabase().families().isEmpty()) {
        std::fprintf(stderr, "FAIL: no font is installed, so every text of the windows would be invisible "
                             "(install fonts-dejavu-core)\n");
        return false;
    }
    return true;
}

void failOnUnansweredBoxes()
{
    Dialogs::setRecorder(recordShown);
    Dialogs::setUnanswered(failUnanswered);
}

// Has to run before the application object is made, as Qt reads the platform name then. A platform
// already chosen in the environment is kept.
void prepareEnvironment()
{
    failOnUnansweredBoxes();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The marker is inherited by processes the test starts, so one that calls this too keeps its
    // parent's data folder; a second call in the same process also stops here.
    const char *const marker = "PELMORA_TEST_DATA_HOME";
    if (qEnvironmentVariableIsSet(marker))
        return;
    // Removed when the test process ends.
    static QTemporaryDir dataHome(QDir::tempPath() + "/pelmora-test-data-XXXXXX");
    if (dataHome.isValid()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        qputenv(marker, QFile::encodeName(dataHome.path()));
    }
}


// Gives an empty text when the ticks are round, otherwise the first reason why they are not. Round
// means a step of 1, 2 or 5 times a power of ten, an anchor on a multiple of the step, and labels
// with just the decimals the step needs.
QByteArray unroundTicks(const QtCharts::QValueAxis *axis)
{
    if (!axis)
        return "no axis";
    if (axis->tickType() != QtCharts::QValueAxis::TicksDynamic)
        return "fixed tick count";
    const double interval = axis->tickInterval();
    // Written as a negated comparison so that NaN is refused too.
    if (!(interval > 0.0) || !std::isfinite(interval))
        return "interval " + QByteArray::number(interval);
    // The small addition keeps a power of ten whose logarithm comes out just below a whole number
    // from being put one decade too low, with a mantissa of 10. A step of 0.05 gives exponent -2,
    // mantissa 5 and the format %.2f; a step of 20 gives exponent 1 and %.0f.
    const int exponent = int(std::floor(std::log10(interval) + 1e-9));
    const double mantissa = interval / std::pow(10.0, exponent);
    if (std::abs(mantissa - 1.0) > 1e-9 && std::abs(mantissa - 2.0) > 1e-9 && std::abs(mantissa - 5.0) > 1e-9)
        return "step " + QByteArray::number(interval, 'g', 17);
    const double multiple = axis->tickAnchor() / interval;
    if (std::abs(multiple - std::round(multiple)) > 1e-9)
        return "anchor " + QByteArray::number(axis->tickAnchor(), 'g', 17) + " not a multiple of the step";
    const QString format = QString("%.%1f").arg(std::max(0, -exponent));
    if (axis->labelFormat() != format)
        return "label format " + axis->labelFormat().toUtf8() + ", the step needs " + format.toUtf8();
    return QByteArray();
}

// Gives an empty text when the line shows the samples: each point must be a sample near its place,
// and the line must reach the lowest and highest ones. With otherPointsAbove the line may also
// hold points that are no samples, if they do not lie below the lowest.
QByteArray unlikeTheSamples(const QVector<QPointF> &line, const QVector<double> &x, const QVector<double> &y,
                            int count, bool otherPointsAbove)
{
    count = std::min({count, int(x.size()), int(y.size())});
    if (count <= 0)
        return line.isEmpty() ? QByteArray() : "points for no samples";
    if (line.isEmpty())
        return "no points";
    const double lowest = *std::min_element(y.constBegin(), y.constBegin() + count);
    const double highest = *std::max_element(y.constBegin(), y.constBegin() + count);
    double lineLow = line.first().y();
    double lineHigh = line.first().y();
    // A thinned line's point stands at its column's middle: its sample lies within a column of it.
    const double span = x[count - 1] - x[0];
    // Fewer points than samples means a thinned line; the width allowed is that of a column
    // holding two points. 1000 samples over 500 ms drawn with 100 points give 10 ms either way. An
    // unthinned line gets only a rounding margin.
    const double reach = (count > line.size() ? 2.0 * span / std::max(1, int(line.size())) : 0.0) + 1e-9 * std::abs(span);
    for (int k = 0; k < line.size(); ++k) {
        const QPointF &p = line[k];
        lineLow = std::min(lineLow, p.y());
        lineHigh = std::max(lineHigh, p.y());
        // Sample x values rise. A sample rescaled since by a factor equal to 1 but for rounding
        // still counts.
        bool isSample = false;
        const int from = int(std::lower_bound(x.constBegin(), x.constBegin() + count, p.x() - reach) - x.constBegin());
        for (int i = from; i < count && x[i] <= p.x() + reach && !isSample; ++i)
            isSample = std::abs(y[i] - p.y()) <= 1e-12 * std::max(1.0, std::abs(y[i]));
        if (isSample)
            continue;
        if (otherPointsAbove && p.y() >= lowest && p.y() <= std::max(highest, p.y()))
            continue;
        return "point " + QByteArray::number(k) + " (" + QByteArray::number(p.x(), 'g', 17) + ", " +
               QByteArray::number(p.y(), 'g', 17) + ") is no sample";
    }
    // Within half a pixel of a 100-pixel plot: a flat stretch is drawn as one stroke.
    const double slack = 0.005 * (highest - lowest);
    // For samples from -1 to 1 the slack is 0.01, so a line that goes no lower than -0.98 fails.
    if (lineLow - lowest > slack)
        return "the lowest sample " + QByteArray::number(lowest) + " not reached: " + QByteArray::number(lineLow);
    // Skipped with otherPointsAbove, because the line's highest point may then be no sample and
    // proves nothing.
    if (!otherPointsAbove && highest - lineHigh > slack)
        return "the highest sample " + QByteArray::number(highest) + " not reached: " + QByteArray::number(lineHigh);
    return QByteArray();
}

QStringList drawnTexts(QtCharts::QChartView *view)
{
    QStringList texts;
    if (!view || !view->scene())
        return texts;
    // Delivers the events already queued, such as pending layout updates, so the texts are read in
    // their current state without running an event loop.
    QCoreApplication::sendPostedEvents();
    for (QGraphicsItem *item : view->scene()->items()) {
        if (!item->isVisible())
            continue;
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
            texts << text->toPlainText();
        else if (auto *simple = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            texts << simple->text();
    }
    return texts;
}

// Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending the
// process. Only the soft limit is lowered, so it can be raised again without privileges.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return;
    rlimit limit = saved;
    // A negative size would turn into a huge unsigned limit, so it is taken as 0.
    limit.rlim_cur = rlim_t(std::max<qint64>(bytes, 0));
    ok = lowered = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// May be called repeatedly: once the old limit is back it does nothing and returns true. If
// restoring fails, lowered stays set and a later call tries again.
bool FileSizeLimit::lift()
{
    if (lowered)
        lowered = setrlimit(RLIMIT_FSIZE, &saved) != 0;
    return !lowered;
}

} // namespace TestSupport
