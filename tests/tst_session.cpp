#include "testsupport.h"

#include "charts/sessionchart.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "procedure/journal.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/runrecord.h"
#include "procedure/runsummary.h"
#include "procedure/sessionsummary.h"
#include "subject/subjectwindow.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QGraphicsSimpleTextItem>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// What childSession() does, when a parent asks for it.
const char *const childRunsVariable = "PELMORA_SESSION_CHILD_RUNS";       // runs in its session
const char *const childStopVariable = "PELMORA_SESSION_CHILD_STOP";       // the run it stops in
const char *const childStaleVariable = "PELMORA_SESSION_CHILD_STALE";     // 1: leaves the summary's .json stale
const char *const childFolderVariable = "PELMORA_SESSION_CHILD_FOLDER";   // results

// The listener at the keyboard: Space whenever "I am ready" waits, and the key of the deviant's
// interval or of the other one by a fixed pattern (right, right, wrong), so every run has reversals
// both ways. Keys go to the listener's window as the window system sends them, to whatever holds its
// focus. Its first heardAnswers trials are heard out and answered by key in the answer phase; each
// later one is answered as soon as it is placed, before its first sound (the program takes an answer
// given before a sequence's end), as its listener's window passes an answer on: for what a session
// saves, not what is heard, in milliseconds instead of a trial's period. While pauseWhen() holds, it
// does nothing.
class KeyboardListener : public QObject
{
public:
    explicit KeyboardListener(MainWindow &experimenter, int heardAnswers = 0)
        : window(experimenter), keyed(heardAnswers)
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &KeyboardListener::poll);
        timer.start();
    }

    int readies = 0;
    int answers = 0;
    std::function<bool()> pauseWhen;

private:
    void poll()
    {
        SubjectWindow *subject = window.subjectWindow;
        if (!subject || !subject->isVisible() || QApplication::activeModalWidget() || (pauseWhen && pauseWhen()))
            return;
        // By the trial's place in its run, so that a run played again gets the same answers.
        const bool correct = window.liveRun.track.trials.size() % 3 != 2;
        if (subject->pushButtonIAmReady->isVisible()) {
            if (!subject->isEnabled())
                return;
            ++readies;
            QTest::keyClick(subject->windowHandle(), Qt::Key_Space);
        } else if (answers < keyed) {
            if (!subject->isEnabled() || !subject->pushButtonChoice2->isVisible() ||
                !subject->pushButtonChoice2->isEnabled())
                return;
            const int position = window.liveRun.track.stimPosition;
            const int choice = correct ? position : 5 - position;
            ++answers;
            QTest::keyClick(subject->windowHandle(), choice == 2 ? Qt::Key_2 : Qt::Key_3,
                            answers % 2 ? Qt::KeypadModifier : Qt::NoModifier);
        } else if (window.liveRun.inProgress && window.sequence->sequenceRunning) {
            window.sequence->sequenceStartTimer->stop();
            ++answers;
            TestSupport::answerNow(window, correct);
        }
    }

    MainWindow &window;
    const int keyed;
    QTimer timer;
};

struct Row
{
    double value = 0.0;
    int correct = 0;
    double reactionTime = 0.0;
};

QVector<Row> readResults(const QString &path)
{
    QVector<Row> rows;
    const QList<QByteArray> lines = TestSupport::readAll(path).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].trimmed().split('\t');
        if (cells.size() != 5)
            continue;
        rows.append({cells[0].toDouble(), cells[3].toInt(), cells[4].toDouble()});
    }
    return rows;
}

void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b));
}

} // namespace

// A session of several runs through the real windows, keys and audio server.
class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
        QVERIFY(folder.isValid());
    }
    void threeRuns();
    void endedEarly();
    void replayOfASessionRun();
    void savedWithoutDialogUnlessTheNameIsTaken();
    void nextRunAtAnotherRate_data();
    void nextRunAtAnotherRate();
    void summaryRowsFromTheRunsFiles_data();
    void summaryRowsFromTheRunsFiles();
    void childSession();
    void recoveredRunJoinsItsSession_data();
    void recoveredRunJoinsItsSession();
    void summaryFailureIsTold_data();
    void summaryFailureIsTold();
    void sessionChartShowsSpreadAndMean();
    void sessionChartOfARunEndedEarlyGoesWithASingleRun();

private:
    QTemporaryDir folder;
    void continueSession(MainWindow &window, TestSupport::ModalAnswerer &answerer, int stopIn, int runs);
    // A shown window set up for a session of two runs of short trials, read by View.
    void setUpTwoShortRuns(MainWindow &window, const QString &subject)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setUp(window, subject);
        type(window.lineEditRunsInSession, "2");
        type(window.lineEditSilentInterval, "40");   // what is played and when matters not, only what is drawn
        QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    }
    // Go with `seed`, and the session answered by key to its end ("Done" shown), every answer given
    // in advance taken; the listener's window in *subject.
    void playToTheEnd(MainWindow &window, std::uint32_t seed, TestSupport::ModalAnswerer &answerer,
                      SubjectWindow **subject)
    {
        window.setNextRunSeed(seed);
        QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
        *subject = window.subjectWindow;
        QVERIFY(*subject);
        {
            KeyboardListener listener(window);
            QTRY_VERIFY_WITH_TIMEOUT((*subject)->pushButtonDone->isVisible(), 240000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    }

    void setUp(MainWindow &window, const QString &subject)
    {
        type(window.lineEditDurationStd, "20");
        type(window.lineEditDurationDev, "20");
        // A period of 150 ms, the shortest that leaves feedback (50 ms) between an answer and the
        // next trial's first sound.
        type(window.lineEditSilentInterval, "130");
        type(window.lineEditNumReversals, "3");
        type(window.lineEditReversalsToCalc, "2");
        type(window.lineEditRunsInSession, "3");
        type(window.lineEditSubCode, subject);
        type(window.lineEditFilepath, folder.path());
        window.checkBoxSaveData->setChecked(true);
        window.checkBoxFeedback->setChecked(true);
        window.checkBoxResetMdFd->setChecked(false);   // each run starts where the last ended
    }
};

void SessionTest::threeRuns()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setUp(window, "S3");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);

    // Feedback: each must have ended before the next sound starts.
    QElapsedTimer clock;
    clock.start();
    qint64 feedbackEnds = -1;
    int overlaps = 0;
    int feedbacks = 0;
    connect(&window, &MainWindow::feedbackDue, this, [&](int, bool, int ms) {
        ++feedbacks;
        feedbackEnds = clock.elapsed() + ms;
    });
    connect(&window, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1 && feedbackEnds >= 0 && clock.elapsed() < feedbackEnds)
            ++overlaps;
    });

    // Every run saved under its composed name, the names being free: no save dialog.
    TestSupport::ModalAnswerer answerer;
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    SubjectWindow *subject = window.subjectWindow;
    QVERIFY(subject);
    QVERIFY(window.isEnabled());
    QVERIFY(!window.centralWidget->isEnabled());
    QVERIFY(window.pushButtonEndSession->isEnabled());
    QCOMPARE(window.labelSession->text(), QString("Session: run 1 of 3; 0 saved"));

    // The first three trials heard out and answered by key, the others as they are placed.
    KeyboardListener listener(window, 3);
    QTRY_VERIFY_WITH_TIMEOUT(subject->pushButtonDone->isVisible(), 240000);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).kind + ": " + answerer.seen.value(0).text));
    QCOMPARE(window.subjectWindow, subject);   // one listener window for the whole session
    QCOMPARE(listener.readies, 3);
    QVERIFY(feedbacks >= listener.answers - 3);   // every answer but those ending a run, at least
    QCOMPARE(overlaps, 0);

    // Three runs, each its own results and parameters file, named by its run.
    QVector<SessionRunRow> expected;
    for (int run = 1; run <= 3; ++run) {
        const QString name = QString("S3_test001_run%1_noise_modulation depth.txt").arg(run);
        QVERIFY2(QFile::exists(folder.filePath(name)), qPrintable(name));   // under its composed name
        const QVector<Row> rows = readResults(folder.filePath(name));
        QVERIFY(rows.size() >= 4);
        const QJsonObject parameters = TestSupport::readJson(folder.filePath(name.left(name.size() - 4) + ".json"));
        QCOMPARE(parameters.value("panel").toObject().value("filename").toString(), name);
        QCOMPARE(parameters.value("panel").toObject().value("session").toInt(), 1);
        QCOMPARE(parameters.value("panel").toObject().value("feedback").toBool(), true);
        // The seed the session chose for the run is the one its files record: the test's for the
        // first, a fresh one for each run after it.
        QCOMPARE(window.session.runSeeds().size(), 3);
        QCOMPARE(parameters.value("seed").toDouble(), double(window.session.runSeeds().value(run)));
        if (run == 1)
            QCOMPARE(window.session.runSeeds().value(run), TestSupport::runSeed);
        // The figures of the summary, from the results file alone.
        QVector<double> reversals;
        double rt = 0.0;
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0 && rows[i].correct != rows[i - 1].correct)
                reversals << rows[i].value;
            rt += rows[i].reactionTime;
        }
        QCOMPARE(reversals.size(), 3);
        SessionRunRow row;
        row.run = run;
        row.file = name;
        row.threshold = (reversals[1] + reversals[2]) / 2;
        row.thresholdSd = std::fabs(reversals[1] - reversals[2]) / std::sqrt(2.0);
        row.trials = rows.size();
        row.meanReactionTime = rt / rows.size();
        expected << row;
        if (run > 1) {
            // The next run started where the last one ended (no reset).
            QVERIFY(rows.first().value < 50.0);
        }
    }

    const QString summary = folder.filePath("S3_test001_noise_modulation depth_summary.txt");
    const QList<QByteArray> lines = TestSupport::readAll(summary).split('\n');
    QCOMPARE(lines.size(), 5);   // header, three rows, nothing after the last line end
    QCOMPARE(lines[0], QByteArray("run\tfile\tthreshold (%)\tthreshold SD (%)\ttrials\tmean reaction time (ms)\t"
                                  "ended early\tfit threshold (%)\tfit ci95 low (%)\tfit ci95 high (%)\r"));
    QVector<double> thresholds;
    for (int run = 1; run <= 3; ++run) {
        const QList<QByteArray> cells = lines[run].trimmed().split('\t');
        QCOMPARE(cells.size(), 7);   // the fit's three cells are empty (too few trials) and trimmed off
        const SessionRunRow &row = expected[run - 1];
        QCOMPARE(cells[0].toInt(), run);
        QCOMPARE(QString::fromUtf8(cells[1]), row.file);
        QVERIFY2(near(cells[2].toDouble(), row.threshold), cells[2].constData());
        QVERIFY2(near(cells[3].toDouble(), row.thresholdSd), cells[3].constData());
        QCOMPARE(cells[4].toInt(), row.trials);
        QVERIFY2(near(cells[5].toDouble(), row.meanReactionTime), cells[5].constData());
        QCOMPARE(cells[6], QByteArray("0"));
        thresholds << cells[2].toDouble();
    }
    const double mean = (thresholds[0] + thresholds[1] + thresholds[2]) / 3;
    double squares = 0.0;
    for (double t : thresholds)
        squares += (t - mean) * (t - mean);
    const QJsonObject json = TestSupport::readJson(folder.filePath("S3_test001_noise_modulation depth_summary.json"));
    QCOMPARE(json.value("runs_planned").toInt(), 3);
    QCOMPARE(json.value("runs_saved").toInt(), 3);
    QCOMPARE(json.value("session_ended").toBool(), true);
    QCOMPARE(json.value("runs").toArray().size(), 3);
    QVERIFY(near(json.value("threshold_mean").toDouble(), mean));
    QVERIFY(near(json.value("threshold_sd").toDouble(), std::sqrt(squares / 2)));
    QCOMPARE(json.value("session").toObject().value("subject_code").toString(), QString("S3"));

    // The experimenter window: the session's thresholds in a chart, and a new session number.
    QVERIFY(window.sessionChart && window.sessionChart->chartViewSession && window.sessionChart->chartViewSession->isVisible());
    for (QValueAxis *axis : {window.sessionChart->axisSessionRuns, window.sessionChart->axisSessionThreshold})
        QVERIFY2(TestSupport::unroundTicks(axis).isEmpty(), TestSupport::unroundTicks(axis));
    QCOMPARE(window.sessionChart->axisSessionRuns->tickInterval(), 1.0);   // whole runs
    QCOMPARE(window.sessionChart->axisSessionRuns->tickAnchor(), 1.0);
    QCOMPARE(window.labelSession->text().left(33), QString("Session ended: 3 of 3 runs saved;"));
    QCOMPARE(window.lineEditSesNum->text(), QString("2"));
    QCOMPARE(window.lineEditFilename->text(), QString("S3_test002_noise_modulation depth.txt"));

    // Done (Return) gives the window back.
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());
    QVERIFY(window.centralWidget->isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());
    QCOMPARE(answerer.unexpected, 0);
}

// "End session" in the middle of the second run: the first run and the answered part of the second
// are kept, and the summary says so.
void SessionTest::endedEarly()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setUp(window, "E2");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    TestSupport::ModalAnswerer answerer;
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    KeyboardListener listener(window);
    auto secondRunAnswered = [&] { return window.session.run() == 2 && window.liveRun.track.trials.size() >= 2; };
    listener.pauseWhen = secondRunAnswered;
    QTRY_VERIFY_WITH_TIMEOUT(secondRunAnswered(), 240000);
    QCOMPARE(answerer.pending(), 0);
    // Mid-session the summary is already on the disk with the run saved so far: a crash now would
    // leave it.
    const QString summary = folder.filePath("E2_test001_noise_modulation depth_summary.json");
    QCOMPARE(TestSupport::readJson(summary).value("runs_saved").toInt(), 1);
    QCOMPARE(TestSupport::readJson(summary).value("session_ended").toBool(true), false);
    QCOMPARE(window.labelSession->text().left(26), QString("Session: run 2 of 3; 1 sav"));
    answerer.answerBox(QMessageBox::Yes);   // end the session; the second run's answered trials saved
    QTest::mouseClick(window.pushButtonEndSession, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(!window.liveRun.inProgress);
    QVERIFY(!window.subjectWindow->isVisible());
    QVERIFY(window.centralWidget->isEnabled());

    const QJsonObject json = TestSupport::readJson(folder.filePath("E2_test001_noise_modulation depth_summary.json"));
    QCOMPARE(json.value("runs_planned").toInt(), 3);
    QCOMPARE(json.value("session_ended").toBool(), true);
    const QJsonArray runs = json.value("runs").toArray();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].toObject().value("ended_early").toBool(), false);
    QCOMPARE(runs[1].toObject().value("ended_early").toBool(), true);
    QVERIFY(runs[1].toObject().value("threshold").isNull());
    QCOMPARE(json.value("thresholds_averaged").toInt(), 1);
    QCOMPARE(json.value("threshold_mean").toDouble(), runs[0].toObject().value("threshold").toDouble());
    QVERIFY(json.value("threshold_sd").isNull());
    const QList<QByteArray> lines =
        TestSupport::readAll(folder.filePath("E2_test001_noise_modulation depth_summary.txt")).split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[2].startsWith("2\tE2_test001_run2_noise_modulation depth.txt\t\t\t"));
    QVERIFY(lines[2].endsWith("\t1\t\t\t\r"));   // ended early, and too few trials for a fit
}

// Every run of a session has a seed of its own, and a run loaded from its parameters file and played
// again with that seed gives, for the same answers, the same trials: its files are the original's
// but for times, names and reaction times.
void SessionTest::replayOfASessionRun()
{
    MainWindow window;
    setUpTwoShortRuns(window, "RP");
    TestSupport::ModalAnswerer answerer;
    SubjectWindow *subject = nullptr;
    playToTheEnd(window, 2549261110u, answerer, &subject);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());

    const QString run1 = folder.filePath("RP_test001_run1_noise_modulation depth");
    const QString run2 = folder.filePath("RP_test001_run2_noise_modulation depth");
    const QJsonObject first = TestSupport::readJson(run1 + ".json");
    QJsonObject original = TestSupport::readJson(run2 + ".json");
    QCOMPARE(first.value("seed").toDouble(), 2549261110.0);
    QVERIFY(original.value("seed").isDouble());
    QVERIFY(original.value("seed").toDouble() != first.value("seed").toDouble());
    QVERIFY(original.value("replay_of").isNull());

    // Load settings with run 2's parameters file, and play it again.
    answerer.answerSave(run2 + ".json");
    answerer.answerBox(QMessageBox::Yes);
    QTest::mouseClick(window.pushButtonLoadSettings, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.last().title, QString("Replay"));
    QVERIFY(answerer.seen.last().text.contains(QString::number(qint64(original.value("seed").toDouble()))));
    QVERIFY(window.labelReplay->isVisible());
    QCOMPARE(window.lineEditRunsInSession->text(), QString("1"));
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    const QString replay = folder.filePath("replay");
    answerer.answerSave(replay + ".txt");
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.labelReplay->isVisible());
    subject = window.subjectWindow;
    QVERIFY(subject);
    {
        KeyboardListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(subject->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);

    // The rows: the same values, intervals, answers, all but the listener's own reaction times.
    auto withoutTimes = [](const QString &path) {
        QList<QByteArray> lines = TestSupport::readAll(path).split('\n');
        for (QByteArray &line : lines)
            line = line.left(line.lastIndexOf('\t'));
        return lines;
    };
    const QList<QByteArray> rows = withoutTimes(run2 + ".txt");
    QVERIFY(rows.size() > 4);
    QCOMPARE(withoutTimes(replay + ".txt"), rows);
    // The parameters file: the original's but for times, names, the one run and what it replays.
    QJsonObject again = TestSupport::readJson(replay + ".json");
    QCOMPARE(again.value("replay_of").toString(), QString("RP_test001_run2_noise_modulation depth.json"));
    for (QJsonObject *file : {&original, &again}) {
        for (const char *key : {"start_time", "end_time", "results_file", "mean_reaction_time_ms", "replay_of"})
            file->remove(key);
        QJsonObject panel = file->value("panel").toObject();
        for (const char *key : {"filename", "runs_in_session"})
            panel.remove(key);
        (*file)["panel"] = panel;
    }
    QCOMPARE(again, original);

    // Further runs draw seeds of their own again; the settings alone replay nothing.
    QCOMPARE(window.session.seedAsked(), false);
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());
    answerer.answerSave(replay + ".json");
    answerer.answerBox(QMessageBox::No);
    QTest::mouseClick(window.pushButtonLoadSettings, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.last().title, QString("Replay"));
    QVERIFY(!window.labelReplay->isVisible());
    QCOMPARE(window.session.seedAsked(), false);
    QCOMPARE(answerer.unexpected, 0);
}

void SessionTest::nextRunAtAnotherRate_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("played converted") << int(QMessageBox::Yes);
    QTest::newRow("cancelled: the session ends") << int(QMessageBox::Cancel);
}

// A session at a rate other than the device's (40000 Hz): Go asks before the first run plays
// converted, and the device is asked again before the next, whose box keeps the session's rate
// (no "Use the device's rate"): confirmed, run 2 plays converted; cancelled, the session ends.
void SessionTest::nextRunAtAnotherRate()
{
    QFETCH(int, button);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setUp(window, "R2");
    type(window.lineEditNumReversals, "1");
    type(window.lineEditReversalsToCalc, "1");
    type(window.lineEditRunsInSession, "2");
    type(window.lineEditSamplingRate, "32000");
    window.checkBoxSaveData->setChecked(false);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Yes);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.session.run(), 1);
    QCOMPARE(answerer->seen.size(), 1);
    QVERIFY(answerer->seen[0].text.contains("Use the device's rate"));

    answerer->answerBox(QMessageBox::StandardButton(button));
    // Right, then wrong: the run's one reversal ends it.
    for (int i = 0; i < 20 && window.session.run() == 1 && window.liveRun.inProgress; ++i)
        TestSupport::answerNow(window, i % 2 == 0);
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(answerer->seen[1].title, QString("Sampling rate"));
    QVERIFY2(answerer->seen[1].text.contains("runs at 40000 Hz, and the sounds are made at 32000 Hz"),
             qPrintable(answerer->seen[1].text));
    QVERIFY2(!answerer->seen[1].text.contains("Use the device's rate"), qPrintable(answerer->seen[1].text));
    TestSupport::releaseAnswerer(answerer);
    if (button == QMessageBox::Yes) {
        QCOMPARE(window.session.run(), 2);
        QVERIFY(window.liveRun.inProgress);
        QCOMPARE(window.sequence->playbackRate, 32000);
        QCOMPARE(window.currentRunRecord().start.value("converted").toBool(), true);
    } else {
        QCOMPARE(window.session.runs(), 0);
        QVERIFY(!window.liveRun.inProgress);
        QVERIFY(!window.sequence->runOutput());
    }
    window.abandonSequence();
}

namespace {
QString summaryOf(const QString &folder, const QString &extension)
{
    return folder + "/C1_test001_noise_modulation depth_summary." + extension;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
} // namespace

void SessionTest::summaryRowsFromTheRunsFiles_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("whole") << "none";
    QTest::newRow("a .txt without its .json") << "no json";
    QTest::newRow("a .json one run behind its .txt") << "json behind";
    QTest::newRow("the first run's files gone") << "files gone";
}

// A session's rows made from its runs' files: a finished run and one ended early, each as its record
// says, whatever a stop left of the summary; a run whose files are gone keeps what the summary
// recorded.
void SessionTest::summaryRowsFromTheRunsFiles()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    QVector<RunRecord> runs(2);
    QVector<SessionRunRow> expected;
    for (int k = 0; k < 2; ++k) {
        RunRecord &run = runs[k];
        run.mainParameter = 1;
        run.cfStd = 1000.0;
        run.nReversals = 3;
        run.nReversalsToCalc = 2;
        const QVector<bool> correct{true, true, false, true, false, true};
        for (int i = 0; i < (k == 0 ? 6 : 3); ++i)
            run.trials << TestSupport::trial(0.5 / (i + 1), 2, correct[i] ? 2 : 3, 400.25 + 37.5 * i + k);
        run.reversalValues = reversalValuesOf(run.trials, run.nReversals);
        run.finished = k == 0;
        if (run.finished)
            summarizeRun(run.reversalValues, run.nReversals, run.nReversalsToCalc, run.trials, &run.threshold,
                         &run.reactionTime);
        const QString path = dir.filePath(QString("run%1.txt").arg(k + 1));
        QString failedPath, reason;
        QVERIFY(writeFiles({{path, resultsText(run.trials, run.mainParameter, run.cfStd)},
                            {parametersPath(path), parametersText(run, path)}},
                           &failedPath, &reason));
        expected << sessionRunRow(run, k + 1, path);
    }
    QVERIFY(expected[0].hasThresholdSd && expected[1].endedEarly);
    const QString summary = dir.filePath("s_summary.txt");
    writeBytes(summary, summaryText(expected, "%"));
    writeBytes(parametersPath(summary), summaryJson(damage == "json behind" ? expected.mid(0, 1) : expected, "%",
                                                    QJsonObject(), 3, false));
    if (damage == "no json")
        QVERIFY(QFile::remove(parametersPath(summary)));
    if (damage == "files gone")
        QVERIFY(QFile::remove(parametersPath(expected[0].path)) && QFile::remove(expected[0].path));

    // Every run as the summary names it (its .json, or its .txt where the .json lacks it).
    const QVector<SessionRunRow> rows = sessionRowsFromFiles({}, summary);
    QCOMPARE(rows.size(), 2);
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(rows[k].run, k + 1);
        QCOMPARE(rows[k].path, expected[k].path);
        QCOMPARE(rows[k].file, expected[k].file);
        QCOMPARE(rows[k].endedEarly, expected[k].endedEarly);
        QCOMPARE(rows[k].threshold, expected[k].threshold);
        QCOMPARE(rows[k].hasThresholdSd, expected[k].hasThresholdSd);
        QCOMPARE(rows[k].thresholdSd, expected[k].thresholdSd);
        QCOMPARE(rows[k].trials, expected[k].trials);
        QCOMPARE(rows[k].meanReactionTime, expected[k].meanReactionTime);
    }
}

// The child's test function of recoveredRunJoinsItsSession, run only when a parent asks for it: a
// session whose runs before the one it stops in are saved as proposed; with "stale", the summary's
// .json is put back as it was one save before (a stop between the summary's two files; empty before
// the first save). Two answers
// into the run it stops in, it says so and waits to be killed.
void SessionTest::childSession()
{
    const int runs = qEnvironmentVariableIntValue(childRunsVariable);
    if (runs <= 0)
        return;
    const int stopIn = qEnvironmentVariableIntValue(childStopVariable);
    const bool stale = qEnvironmentVariableIntValue(childStaleVariable) == 1;
    const QString results = qEnvironmentVariable(childFolderVariable);
    MainWindow window;
    window.show();
    setUp(window, "C1");
    // Short trials: the least silence, no feedback.
    type(window.lineEditSilentInterval, "20");
    window.checkBoxFeedback->setChecked(false);
    type(window.lineEditFilepath, results);
    type(window.lineEditRunsInSession, QString::number(runs));
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    TestSupport::ModalAnswerer answerer;
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    std::unique_ptr<KeyboardListener> listener(new KeyboardListener(window));
    // The listener waits at each run's "I am ready" until the summary it saved has been looked at
    // below, and stops two answers into the run it stops in.
    int seen = 0;
    auto stopped = [&] { return window.session.run() == stopIn && window.liveRun.track.trials.size() >= 2; };
    listener->pauseWhen = [&] { return window.session.rows().size() > seen || stopped(); };
    QByteArray before;
    for (int saved = 1; saved < stopIn; ++saved) {
        QVERIFY(TestSupport::runEventLoopUntil([&] { return window.session.rows().size() >= saved; }, 120000));
        if (stale && saved == stopIn - 2)
            before = TestSupport::readAll(summaryOf(results, "json"));
        if (stale && saved == stopIn - 1)
            writeBytes(summaryOf(results, "json"), before);
        seen = saved;
    }
    QVERIFY(TestSupport::runEventLoopUntil(stopped, 120000));
    listener.reset();
    QCoreApplication::processEvents();   // the journal's flush
    QCOMPARE(answerer.unexpected, 0);
    std::printf("stopped\n");
    std::fflush(stdout);
    QTest::qWait(120000);
}

void SessionTest::recoveredRunJoinsItsSession_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("stopIn");       // the run the program is killed in
    QTest::addColumn<QString>("summary");  // what the kill left of the summary's .json: "lost", or "stale"
                                           // (one save behind its .txt)
    QTest::addColumn<bool>("continued");   // Continue in the start-up box; false: Save
    QTest::newRow("run 2 of 3, the .json lost, then run 3") << 3 << 2 << "lost" << true;
    QTest::newRow("run 3 of 3, the .json one run behind") << 3 << 3 << "stale" << true;
    QTest::newRow("run 2 of 3 saved at start-up, the .json empty") << 3 << 2 << "stale" << false;
}

// A session's program killed (SIGKILL) in the middle of a run, the run continued at the next start:
// it is saved into its session's summary, the session goes on to its last run and ends, and a
// summary the kill left half-written (a .txt without its .json, or a .json one run behind its .txt)
// is whole again, every row as its run's files say. Saved at the start instead, the run joins the
// summary all the same, and its session has ended there.
void SessionTest::recoveredRunJoinsItsSession()
{
    QFETCH(int, runs);
    QFETCH(int, stopIn);
    QFETCH(QString, summary);
    QFETCH(bool, continued);
    TestSupport::DataHome home;
    QTemporaryDir results;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childRunsVariable, QString::number(runs));
    environment.insert(childStopVariable, QString::number(stopIn));
    environment.insert(childStaleVariable, summary == "stale" ? "1" : "0");
    environment.insert(childFolderVariable, results.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"childSession"});
    QVERIFY(child.waitForStarted(30000));
    QByteArray output;
    while (!output.contains("stopped\n") && child.state() == QProcess::Running && child.waitForReadyRead(240000))
        output += child.readAllStandardOutput();
    QVERIFY2(output.contains("stopped\n"), output.constData());
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    if (summary == "lost")
        QVERIFY(QFile::remove(summaryOf(results.path(), "json")));
    // What the kill left: the .txt holds the runs saved, the .json one fewer (stale) or none.
    QCOMPARE(TestSupport::readAll(summaryOf(results.path(), "txt")).count("\r\n"), stopIn);
    if (summary == "stale")
        QCOMPARE(TestSupport::readJson(summaryOf(results.path(), "json")).value("runs_saved").toInt(), stopIn - 2);

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(continued ? QMessageBox::Retry : QMessageBox::Save);   // Retry is "Continue"
    const int saved = continued ? runs : stopIn;
    // Saved from its journal at the start, the run goes through the dialog; continued, it and the
    // later runs go under their composed names.
    if (!continued)
        answerer.answerSaveAsProposed();
    window.offerUnfinishedRuns();
    if (continued)
        continueSession(window, answerer, stopIn, runs);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);

    const QJsonObject json = TestSupport::readJson(summaryOf(results.path(), "json"));
    QCOMPARE(json.value("runs_planned").toInt(), runs);
    QCOMPARE(json.value("runs_saved").toInt(), saved);
    QCOMPARE(json.value("session_ended").toBool(), true);
    QCOMPARE(json.value("session").toObject().value("subject_code").toString(), QString("C1"));
    const QJsonArray rows = json.value("runs").toArray();
    const QList<QByteArray> lines = TestSupport::readAll(summaryOf(results.path(), "txt")).split('\n');
    QCOMPARE(rows.size(), saved);
    QCOMPARE(lines.size(), saved + 2);   // header, the rows, nothing after the last line end
    for (int run = 1; run <= saved; ++run) {
        const QJsonObject row = rows[run - 1].toObject();
        const QString name = QString("C1_test001_run%1_noise_modulation depth.txt").arg(run);
        QCOMPARE(row.value("run").toInt(), run);
        QCOMPARE(row.value("results_file").toString(), name);
        QVERIFY(lines[run].startsWith(QString("%1\t%2\t").arg(run).arg(name).toUtf8()));
        const QJsonObject parameters = TestSupport::readJson(results.filePath(name.left(name.size() - 4) + ".json"));
        QCOMPARE(row.value("ended_early").toBool(), parameters.value("ended_early").toBool());
        QCOMPARE(row.value("threshold"), parameters.value("threshold"));
        QCOMPARE(row.value("number_of_trials").toInt(), parameters.value("number_of_trials").toInt());
        QCOMPARE(readResults(results.filePath(name)).size(), row.value("number_of_trials").toInt());
        if (!parameters.value("ended_early").toBool())
            QCOMPARE(row.value("mean_reaction_time_ms"), parameters.value("mean_reaction_time_ms"));
    }
    // Saved at the start, the run that stopped ended early; a continued one was finished.
    QCOMPARE(rows.last().toObject().value("ended_early").toBool(), !continued);
}

// A session's run goes under its composed name only while that name is free: a file already there
// (the second run's parameters file) brings the save dialog for that run alone, and stays as it was.
void SessionTest::savedWithoutDialogUnlessTheNameIsTaken()
{
    MainWindow window;
    setUpTwoShortRuns(window, "NT");
    const QString taken = folder.filePath("NT_test001_run2_noise_modulation depth.json");
    {
        QFile file(taken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    TestSupport::ModalAnswerer answerer;
    const QString chosen = folder.filePath("NT_run2_elsewhere.txt");
    answerer.answerSave(chosen);
    SubjectWindow *subject = nullptr;
    playToTheEnd(window, TestSupport::runSeed, answerer, &subject);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].kind, QString("save"));
    QCOMPARE(answerer.seen[0].text, folder.filePath("NT_test001_run2_noise_modulation depth.txt"));
    QVERIFY(QFile::exists(folder.filePath("NT_test001_run1_noise_modulation depth.txt")));
    QVERIFY(QFile::exists(chosen));
    QCOMPARE(TestSupport::readAll(taken), QByteArray("kept"));
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());
}

// The continued run of recoveredRunJoinsItsSession, from "I am ready" to the session's end.
void SessionTest::continueSession(MainWindow &window, TestSupport::ModalAnswerer &answerer, int stopIn, int runs)
{
    QVERIFY(window.liveRun.inProgress);
    QVERIFY2(window.labelSession->text().startsWith(
                 QString("Session: run %1 of %2; %3 saved; mean threshold ").arg(stopIn).arg(runs).arg(stopIn - 1)),
             qPrintable(window.labelSession->text()));
    KeyboardListener listener(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(window.labelSession->text().left(33), QString("Session ended: %1 of %1 runs saved;").arg(runs));
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}


void SessionTest::summaryFailureIsTold_data()
{
    QTest::addColumn<bool>("recovered");   // a run saved from its journal at start-up; false: this window's session
    QTest::newRow("after a run of the session") << false;
    QTest::newRow("a run saved from its journal") << true;
}

// A session summary that cannot be written (its folder is a file) is told with the file and the
// system's reason; the session's own summary is written whole at its end once it can be.
void SessionTest::summaryFailureIsTold()
{
    QFETCH(bool, recovered);
    QTemporaryDir dir;
    const QString results = dir.filePath("results");
    QFile blocker(results);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainWindow window;
    RunRecord run;
    run.mainParameter = 1;
    run.cfStd = 1000.0;
    run.nReversals = 3;
    for (int i = 0; i < 3; ++i)
        run.trials << TestSupport::trial(0.5, 2, 2, 400.0);
    run.sessionRun = 1;
    run.sessionRuns = 2;
    run.record = QJsonObject{{"subject_code", "F1"}, {"session_type", 1}, {"session", 1}, {"sound_type", 1}};
    const QString saved = results + "/run1.txt";
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    if (recovered) {
        window.summarizeRecoveredSessionRun(run, saved);
    } else {
        window.session.plan(2, 1, 1u);
        window.recordSessionRun(run, saved);
    }
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QString("Warning"));
    const QString text = answerer.seen[0].text;
    // Named after the session: the run's own record's names for a recovered run, the panel's here.
    const QString summary = results + (recovered ? "/F1_test001_noise_modulation depth_summary.txt"
                                                 : "/" + summaryFilename(window.params.filename));
    QVERIFY2(text.startsWith("The session summary could not be written:\r\n" + summary + "\r\n"), qPrintable(text));
    QVERIFY2(text.endsWith(recovered ? "\r\nThe run's own files are saved."
                                     : "\r\nThe runs' own files are saved; the summary is tried again after the "
                                       "next run."),
             qPrintable(text));
    if (recovered)
        return;
    // The folder back: the end writes the summary, and the status line names it.
    QVERIFY(QFile::remove(results));
    window.endSession();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(QFileInfo::exists(window.session.summaryPath()));
    QCOMPARE(TestSupport::readJson(parametersPath(window.session.summaryPath())).value("session_ended").toBool(), true);
    QVERIFY2(window.labelSession->text().startsWith("Session ended: 1 of 2 runs saved; summary: " + results + "/"),
             qPrintable(window.labelSession->text()));
    QCOMPARE(window.session.runs(), 0);
}

namespace {
SessionRunRow chartRow(int run, double threshold, double sd, bool hasSd, bool endedEarly = false)
{
    SessionRunRow row;
    row.run = run;
    row.threshold = threshold;
    row.thresholdSd = sd;
    row.hasThresholdSd = hasSd;
    row.endedEarly = endedEarly;
    return row;
}

QStringList shownLegend(QtCharts::QChart *chart)
{
    QStringList labels;
    for (QtCharts::QLegendMarker *marker : chart->legend()->markers())
        if (marker->isVisible())
            labels << marker->label();
    return labels;
}
} // namespace

// A known session on the chart alone: each threshold with its bar of plus and minus its SD (none
// where the run has no SD), the mean of the thresholds across the chart with its value in the
// legend, and an axis that holds them all; then a session whose one run ended early: an empty plot
// that says so, its axis 0 to 1, finite.
void SessionTest::sessionChartShowsSpreadAndMean()
{
    const QFont font;
    SessionChart chart(font, font, font);
    chart.setUp(nullptr);
    chart.show({chartRow(1, 10.0, 2.0, true), chartRow(2, 0.0, 0.0, false, true), chartRow(3, 20.0, 0.0, false),
                chartRow(4, 30.0, 4.0, true)},
               5, "%");
    QCOMPARE(chart.seriesSession->pointsVector(), QVector<QPointF>({{1, 10}, {3, 20}, {4, 30}}));
    QVector<QVector<QPointF>> bars;
    for (QtCharts::QLineSeries *bar : chart.seriesSpread)
        if (bar->count() > 0)
            bars << bar->pointsVector();
    QCOMPARE(bars.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const double x = i == 0 ? 1.0 : 4.0;
        const double low = i == 0 ? 8.0 : 26.0;
        const double high = i == 0 ? 12.0 : 34.0;
        double lowest = 1e9, highest = -1e9;
        for (const QPointF &p : bars[i]) {
            QVERIFY(std::abs(p.x() - x) < 0.25);   // the bar and its caps at the run
            lowest = std::min(lowest, p.y());
            highest = std::max(highest, p.y());
        }
        QCOMPARE(lowest, low);
        QCOMPARE(highest, high);
        QVERIFY(bars[i].contains(QPointF(x, low)) && bars[i].contains(QPointF(x, high)));
    }
    QCOMPARE(chart.seriesMean->pointsVector(), QVector<QPointF>({{0.5, 20.0}, {5.5, 20.0}}));
    QCOMPARE(shownLegend(chart.chartSession), QStringList({"threshold ± SD", "mean 20 %"}));
    QCOMPARE(chart.axisSessionRuns->min(), 0.5);
    QCOMPARE(chart.axisSessionRuns->max(), 5.5);
    QVERIFY(chart.axisSessionThreshold->min() <= 0.0 && chart.axisSessionThreshold->max() >= 34.0);
    QVERIFY(chart.axisSessionThreshold->labelsVisible());
    QVERIFY(!chart.labelNoThreshold->isVisible());
    QCOMPARE(chart.axisSessionThreshold->titleText(), QString("Threshold (%)"));

    chart.show({chartRow(1, 0.0, 0.0, false, true)}, 3, "Hz");
    QCOMPARE(chart.seriesSession->count(), 0);
    QCOMPARE(chart.seriesMean->count(), 0);
    for (QtCharts::QLineSeries *bar : chart.seriesSpread)
        QCOMPARE(bar->count(), 0);
    QVERIFY(shownLegend(chart.chartSession).isEmpty());
    QCOMPARE(chart.axisSessionThreshold->min(), 0.0);
    QCOMPARE(chart.axisSessionThreshold->max(), 1.0);
    QVERIFY(!chart.axisSessionThreshold->labelsVisible());
    QVERIFY(chart.labelNoThreshold->isVisible());
    QVERIFY(chart.labelNoThreshold->text().startsWith("No threshold yet"));
    QCOMPARE(chart.axisSessionRuns->max(), 3.5);
}

// Through the window: a session ended in its first run saves that run ended early, and the chart
// shows no threshold on an axis of 0 to 1 (never -1 to 1); a single run started after it leaves no
// session chart in sight.
void SessionTest::sessionChartOfARunEndedEarlyGoesWithASingleRun()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setUp(window, "EC");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    TestSupport::ModalAnswerer answerer;
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    {
        KeyboardListener listener(window);
        auto answered = [&] { return window.liveRun.track.trials.size() >= 2; };
        listener.pauseWhen = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 240000);
    }
    answerer.answerBox(QMessageBox::Yes);
    QTest::mouseClick(window.pushButtonEndSession, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(window.sessionChart && window.sessionChart->chartViewSession->isVisible());
    const QtCharts::QValueAxis *axis = window.sessionChart->axisSessionThreshold;
    QVERIFY(std::isfinite(axis->min()) && std::isfinite(axis->max()));
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(axis->max(), 1.0);
    QVERIFY(window.sessionChart->labelNoThreshold->isVisible());
    QVERIFY(TestSupport::drawnTexts(window.sessionChart->chartViewSession).contains(window.sessionChart->labelNoThreshold->text()));

    // A single run: no session chart while it goes on, nor after it.
    type(window.lineEditRunsInSession, "1");
    window.checkBoxSaveData->setChecked(false);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.liveRun.inProgress);
    QVERIFY(!window.sessionChart->chartViewSession->isVisible());
    answerer.answerBox(QMessageBox::Yes);
    QTest::mouseClick(window.pushButtonEndRun, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(!window.liveRun.inProgress);
    QVERIFY(!window.sessionChart->chartViewSession->isVisible());
    if (window.subjectWindow && window.subjectWindow->isVisible())
        window.subjectWindow->hide();
    QCOMPARE(answerer.unexpected, 0);
}

PELMORA_TEST_MAIN(SessionTest)
#include "tst_session.moc"
