#include "testsupport.h"

#include "charts/trendchart.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "experimenter/statustext.h"
#include "charts/experimentchart.h"
#include "procedure/experiment.h"
#include "procedure/experimentsummary.h"
#include "procedure/psychometricfit.h"
#include "procedure/interleavedtracks.h"
#include "procedure/randomgenerator.h"
#include "procedure/staircasetrack.h"
#include "procedure/journal.h"
#include "procedure/journalfile.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"
#include "subject/subjectwindow.h"
#include "synthesis/soundset.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Check = std::function<QStringList(const QJsonObject &)>;
const Check panelCheck = &MainWindow::experimentPanelProblems;

// A panel that runs: the record's defaults, a results folder that is a whole path.
QJsonObject basePanel()
{
    SessionParameters p;
    p.filepath = "/tmp";
    p.mainParameter = ModulationDepth;
    return panelObject(p);
}

QJsonObject condition(const QString &name, const QJsonObject &panel)
{
    return QJsonObject{{"name", name}, {"panel", panel}};
}

QJsonObject modulationCondition(double hz)
{
    return condition(QString::number(hz) + " Hz",
                     {{"modulation_frequency_standard_hz", hz}, {"modulation_frequency_deviant_hz", hz}});
}

QJsonObject goodFile(const QString &order = "blocked", int conditions = 2, int runs = 2)
{
    QJsonArray list;
    for (int i = 0; i < conditions; ++i)
        list.append(modulationCondition(4 << i));
    return QJsonObject{{"base", basePanel()}, {"conditions", list}, {"runs_per_condition", runs}, {"order", order}};
}

QByteArray text(const QJsonObject &file)
{
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

// The listener: Space whenever "I am ready" waits, and each trial answered as soon as it is placed
// (right, right, wrong by the trial's place in its run, so that every run has reversals both ways).
class ScriptedListener : public QObject
{
public:
    explicit ScriptedListener(MainWindow &experimenter) : window(experimenter)
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &ScriptedListener::poll);
        timer.start();
    }
    std::function<bool()> pauseWhen;   // while it holds, the listener does nothing

private:
    void poll()
    {
        SubjectWindow *subject = window.subjectWindow;
        if (!subject || !subject->isVisible() || QApplication::activeModalWidget() || (pauseWhen && pauseWhen()))
            return;
        if (subject->pushButtonIAmReady->isVisible()) {
            if (subject->isEnabled())
                QTest::keyClick(subject->windowHandle(), Qt::Key_Space);
        } else if (window.liveRun.inProgress && window.sequence->sequenceRunning) {
            window.sequence->sequenceStartTimer->stop();
            TestSupport::answerNow(window, window.liveRun.track.trials.size() % 3 != 2);
        }
    }

    MainWindow &window;
    QTimer timer;
};

// What childExperiment() does, when a parent asks for it: the experiment file it runs.
const char *const childFileVariable = "PELMORA_EXPERIMENT_CHILD_FILE";
const char *const childOnBreakVariable = "PELMORA_EXPERIMENT_CHILD_ON_BREAK";   // set: it stops on its first break

// A short experiment of two conditions of two runs, its files in folder.
QByteArray shortExperiment(const QString &order, const QString &folder)
{
    QJsonObject base = basePanel();
    base["duration_standard_ms"] = 20;
    base["duration_deviant_ms"] = 20;
    base["silent_interval_ms"] = 130;
    base["number_of_reversals"] = 3;
    base["reversals_to_calculate"] = 2;
    base["save_data_to_file"] = true;
    base["filepath"] = folder;
    base["subject_code"] = "EX";
    base["feedback"] = false;
    base["session_type"] = "test";
    const QJsonObject file{{"base", base},
                           {"conditions", QJsonArray{modulationCondition(8), modulationCondition(32)}},
                           {"runs_per_condition", 2},
                           {"order", order}};
    return QJsonDocument(file).toJson();
}

// shortExperiment() interleaved, of a sinusoid or a frozen noise carrier, with or without a break
// after every 3 trials.
QByteArray interleavedExperiment(bool frozenNoise, const QString &folder, bool breaks = false)
{
    QJsonObject file = QJsonDocument::fromJson(shortExperiment("interleaved", folder)).object();
    if (breaks)
        file["breaks"] = QJsonObject{{"every_trials", 3}};
    if (frozenNoise) {
        QJsonObject base = file["base"].toObject();
        base["sound_type"] = "noise";
        base["noise"] = "frozen";
        file["base"] = base;
    }
    return QJsonDocument(file).toJson();
}

// What a track's standard and deviant must be: made from its record alone, with the generator where
// the track's own standard was made from (a frozen noise's token is drawn there).
QVector<QVector<double>> soundsOf(const SessionParameters &record, quint32 generatorState)
{
    SoundSet made;
    RandomGenerator generator;
    generator.restoreState(generatorState);
    made.synthesize(record, 0, false, generator);
    return {made.soundStd, made.soundDev};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The experiment written to `path`, run by a child program (this test program's "childExperiment")
// until it says it has stopped, then killed (SIGKILL) as a crash would: its journals left behind.
// With onBreak, the child stops on its first break. Empty when all went so; else what failed.
QString runChildUntilStopped(const QString &path, const QByteArray &experiment, bool onBreak = false)
{
    if (!writeFile(path, experiment))
        return "the experiment file could not be written";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFileVariable, path);
    if (onBreak)
        environment.insert(childOnBreakVariable, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"childExperiment"});
    if (!child.waitForStarted(30000))
        return "the child program did not start";
    QByteArray output;
    while (!output.contains("stopped\n") && child.state() == QProcess::Running && child.waitForReadyRead(240000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(30000);
    return output.contains("stopped\n") ? QString() : "the child did not stop where asked:\n" + QString::fromUtf8(output);
}


// The short experiment with breaks after every 3 trials and between runs, one run of each condition;
// its period (420 ms) longer than the output's buffer, so that a trial can start when it is due.
QByteArray breakExperiment(const QString &folder)
{
    QJsonObject file = QJsonDocument::fromJson(shortExperiment("blocked", folder)).object();
    QJsonObject base = file["base"].toObject();
    base["silent_interval_ms"] = 400;
    file["base"] = base;
    file["runs_per_condition"] = 1;
    file["breaks"] = QJsonObject{{"every_trials", 3}, {"between_runs", true}};
    return QJsonDocument(file).toJson();
}

// What the listener and the experimenter saw of one break, and what the listener's press did.
struct SeenBreak
{
    int run = 0;
    int answered = 0;           // trials of the run answered when it came
    bool onBreak = false;       // the live run said so
    bool playing = true;        // a trial's sequence ran
    QString listenerText;
    bool answersOff = false;    // the answer buttons could not be pressed
    QString status;             // the experimenter's status line
    bool endRunOn = false;
    bool endSessionOn = false;
    QVector<RunBreak> journaled;   // the journal's breaks then (none before a journal exists)
    int answeredAtPress = -1;   // after the listener tried to answer during it
    bool playingAtPress = true;
    qint64 pressFromNs = 0;     // the sequence's clock just before and after "I am ready" was pressed
    qint64 pressToNs = 0;
    qint64 firstHeardNs = 0;    // when the next trial's first sound is heard, as placed
    int periodMs = 0;
    bool pressed = false;
};

// The listener of an experiment with breaks: at a break it looks, tries to answer for a while (keys
// 2 and 3, and the answer itself), then presses "I am ready" with Space; otherwise as ScriptedListener.
class BreakListener : public QObject
{
public:
    explicit BreakListener(MainWindow &experimenter) : window(experimenter)
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &BreakListener::poll);
        timer.start();
    }
    QVector<SeenBreak> seen;

private:
    void poll()
    {
        SubjectWindow *subject = window.subjectWindow;
        if (!subject || !subject->isVisible() || QApplication::activeModalWidget())
            return;
        const bool breakShown = subject->pushButtonIAmReady->isVisible() && subject->labelThreshold->isVisible() &&
                                subject->labelThreshold->text().endsWith(SubjectWindow::breakText);
        if (breakShown && subject->isEnabled()) {
            if (seen.isEmpty() || seen.last().pressed) {
                SeenBreak b;
                b.run = window.session.run();
                b.answered = window.liveRun.track.trials.size();
                b.onBreak = window.liveRun.onBreak();
                b.playing = window.sequence->sequenceRunning;
                b.listenerText = subject->labelThreshold->text();
                b.answersOff = !subject->pushButtonChoice2->isEnabled() && !subject->pushButtonChoice3->isEnabled();
                b.status = window.labelSession->text();
                b.endRunOn = window.pushButtonEndRun->isVisible() && window.pushButtonEndRun->isEnabled();
                b.endSessionOn = window.pushButtonEndSession->isVisible() && window.pushButtonEndSession->isEnabled();
                RunRecord journal;
                if (window.liveRun.journal && parseJournal(window.liveRun.journal->readAll(), &journal))
                    b.journaled = journal.breaks;
                seen << b;
                waits = 20;
            } else if (waits > 0) {
                --waits;
                QTest::keyClick(subject->windowHandle(), waits % 2 ? Qt::Key_2 : Qt::Key_3);
                window.updateMainwindow(2);
            } else {
                SeenBreak &b = seen.last();
                b.answeredAtPress = window.liveRun.track.trials.size();
                b.playingAtPress = window.sequence->sequenceRunning;
                b.pressFromNs = window.sequence->clockNs();
                QTest::keyClick(subject->windowHandle(), Qt::Key_Space);
                b.pressToNs = window.sequence->clockNs();
                b.firstHeardNs = window.sequence->trialHeardNs.value(0);
                b.periodMs = window.sequence->periodMs();
                b.pressed = true;
            }
            return;
        }
        if (subject->pushButtonIAmReady->isVisible()) {
            if (subject->isEnabled())
                QTest::keyClick(subject->windowHandle(), Qt::Key_Space);
        } else if (window.liveRun.inProgress && window.sequence->sequenceRunning) {
            window.sequence->sequenceStartTimer->stop();
            TestSupport::answerNow(window, window.liveRun.track.trials.size() % 3 != 2);
        }
    }

    MainWindow &window;
    QTimer timer;
    int waits = 0;
};

// The breaks seen, checked, against the runs' parameters files (stem + "_runN_…"): each run's
// "breaks" lists the breaks the listener had in it, in order, each ended; `runs` runs.
void checkBreaks(const QVector<SeenBreak> &seen, const QString &stem, int runs)
{
    QVERIFY(!seen.isEmpty());
    for (const SeenBreak &b : seen) {
        const QString where = QString("run %1, after %2").arg(b.run).arg(b.answered);
        QVERIFY2(b.onBreak, qPrintable(where));
        QVERIFY2(!b.playing, qPrintable(where));
        QVERIFY2(b.answersOff, qPrintable(where));
        QVERIFY2(b.pressed, qPrintable(where));
        QVERIFY2(b.status.contains("the listener is on a break"), qPrintable(b.status));
        QVERIFY2(b.endSessionOn, qPrintable(where));
        // Nothing was scored or played while the listener tried to answer.
        QCOMPARE(b.answeredAtPress, b.answered);
        QVERIFY2(!b.playingAtPress, qPrintable(where));
        if (b.answered == 0) {
            // Between runs: below the last run's result.
            QVERIFY2(b.listenerText.contains("Threshold = ") && b.listenerText.endsWith("\n" + SubjectWindow::breakText),
                     qPrintable(b.listenerText));
            continue;
        }
        QCOMPARE(b.listenerText, SubjectWindow::breakText);
        QCOMPARE(b.answered % 3, 0);
        QVERIFY2(b.endRunOn, qPrintable(where));
        // The journal knows the run is on a break, after which trial, not yet ended.
        QVERIFY2(!b.journaled.isEmpty(), qPrintable(where));
        QCOMPARE(b.journaled.last().afterTrial, b.answered);
        QVERIFY(b.journaled.last().end.isEmpty());
        // The next trial's first sound one period after the press, as after an answer (to the sample).
        const qint64 due = b.firstHeardNs - qint64(b.periodMs) * 1'000'000;
        QVERIFY2(due >= b.pressFromNs && due <= b.pressToNs + 100'000,
                 qPrintable(QString("%1: first sound %2 ns after the press began, period %3 ms")
                                .arg(where)
                                .arg(b.firstHeardNs - b.pressFromNs)
                                .arg(b.periodMs)));
    }
    for (int run = 1; run <= runs; ++run) {
        const QJsonObject parameters =
            TestSupport::readJson(stem + QString("_run%1_sinusoid_modulation depth.json").arg(run));
        QJsonArray expected;
        for (const SeenBreak &b : seen)
            if (b.run == run)
                expected.append(b.answered);
        const QJsonArray breaks = parameters["breaks"].toArray();
        QCOMPARE(breaks.size(), expected.size());
        QCOMPARE(parameters.contains("breaks"), !expected.isEmpty());
        for (int i = 0; i < breaks.size(); ++i) {
            const QJsonObject b = breaks[i].toObject();
            QCOMPARE(b["after_trial"], expected[i]);
            QVERIFY2(b["end"].isString() && b["start"].toString() <= b["end"].toString(),
                     qPrintable(QJsonDocument(b).toJson()));
            QVERIFY(b["after_trial"].toInt() < parameters["number_of_trials"].toInt());
        }
        // A break after every third trial the run went on after, before the first but in the first run.
        int due = run > 1 ? 1 : 0;
        for (int t = 3; t < parameters["number_of_trials"].toInt(); t += 3)
            ++due;
        QCOMPARE(breaks.size(), due);
    }
}

// One row of an interleaved run's results file: the tested value (%), the deviant's interval, the
// answer, its correctness and its track.
struct TrackRow
{
    double value = 0.0;
    int stim = 0;
    int response = 0;
    bool correct = false;
    int track = 0;
};

QVector<TrackRow> trackRows(const QString &path, QString *header)
{
    QVector<TrackRow> rows;
    QList<QByteArray> lines = TestSupport::readAll(path).split('\n');
    *header = QString::fromLatin1(lines.value(0));
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].trimmed().split('\t');
        if (cells.size() != 6)
            continue;
        rows << TrackRow{cells[0].toDouble(), cells[1].toInt(), cells[2].toInt(), cells[3] == "1", cells[5].toInt()};
    }
    return rows;
}

// The run's tracks drawn again from its seed alone: each trial's track uniformly among those not yet
// ended (a track ends at its last row), by the generator's rejection of the draws past the largest
// multiple. Empty when the rows follow them; otherwise where they part.
QString drawsAgainstSeed(const QVector<TrackRow> &rows, std::uint32_t seed, int tracks)
{
    QVector<int> last(tracks, -1);
    for (int i = 0; i < rows.size(); ++i)
        last[rows[i].track - 1] = i;
    RandomGenerator generator;
    generator.seed(trackDrawSeed(seed));
    for (int i = 0; i < rows.size(); ++i) {
        QVector<int> open;
        for (int k = 0; k < tracks; ++k)
            if (last[k] >= i)
                open << k;
        const int span = open.size();
        const int limit = (RandomGenerator::maxValue + 1) / span * span;
        int draw = generator.next();
        while (draw >= limit)
            draw = generator.next();
        if (open[draw % span] + 1 != rows[i].track)
            return QString("trial %1: track %2, drawn %3").arg(i + 1).arg(rows[i].track).arg(open[draw % span] + 1);
    }
    return QString();
}

// Each track's rows are those of a lone staircase of the base's settings (from 50 %, 3 reversals)
// given the same answers, to its last reversal.
QString tracksAgainstLoneStaircases(const QVector<TrackRow> &rows, int tracks)
{
    for (int k = 1; k <= tracks; ++k) {
        SessionParameters p;
        p.mainParameter = ModulationDepth;
        p.modDepth = {0.0, 0.5};
        p.nReversals = 3;
        p.nReversalsToCalc = 2;
        RandomGenerator unused;
        StaircaseTrack lone(&p, &unused);
        for (const TrackRow &row : rows) {
            if (row.track != k)
                continue;
            if (!lone.startTrial())
                return QString("track %1: a trial after its last reversal").arg(k);
            lone.stimPosition = row.stim;
            const TrialRecord &trial = lone.answer(row.response, 500.0);
            if (QString::asprintf("%.6f", trial.testedValue * 100) != QString::asprintf("%.6f", row.value))
                return QString("track %1: %2 %, the staircase %3 %").arg(k).arg(row.value).arg(trial.testedValue * 100);
            lone.countReversal();
            if (!lone.finished())
                lone.applyStep();
        }
        if (!lone.finished())
            return QString("track %1 did not reach its last reversal").arg(k);
    }
    return QString();
}

// An interleaved run's saved files: the track column, every track's rows as a lone staircase's,
// the draws from the seed, and one parameters entry per condition. Empty when they are right.
QString checkInterleavedRun(const QString &stem)
{
    QString header;
    const QVector<TrackRow> rows = trackRows(stem + ".txt", &header);
    if (!header.endsWith("reaction time (ms)\ttrack\r"))
        return "header: " + header;
    const QJsonObject parameters = TestSupport::readJson(stem + ".json");
    const QJsonArray tracks = parameters["tracks"].toArray();
    if (tracks.size() != 2 || rows.isEmpty())
        return QString("%1 tracks, %2 rows").arg(tracks.size()).arg(rows.size());
    const QStringList names{"8 Hz", "32 Hz"};
    for (int k = 0; k < 2; ++k) {
        const QJsonObject track = tracks[k].toObject();
        int own = 0;
        for (const TrackRow &row : rows)
            own += row.track == k + 1;
        if (track["condition"].toString() != names[k] || track["track"].toInt() != k + 1 ||
            track["panel"].toObject()["modulation_frequency_deviant_hz"].toDouble() != (k == 0 ? 8.0 : 32.0) ||
            track["number_of_trials"].toInt() != own || !track["threshold"].isDouble() ||
            track["reversal_values"].toArray().size() != 3 || track["ended_early"].toBool())
            return "track entry: " + QString::fromUtf8(QJsonDocument(track).toJson(QJsonDocument::Compact));
    }
    // The run's own panel is its first condition's, and the file loads as settings.
    if (!parameters["threshold"].isNull() || parameters.contains("condition") ||
        parameters["number_of_trials"].toInt() != rows.size() ||
        parameters["panel"].toObject()["modulation_frequency_deviant_hz"].toDouble() != 8.0 ||
        !newerProgramProblems(parameters).isEmpty())
        return "the run's own entries";
    const QString draws = drawsAgainstSeed(rows, std::uint32_t(parameters["seed"].toDouble()), 2);
    if (!draws.isEmpty())
        return draws;
    return tracksAgainstLoneStaircases(rows, 2);
}

// A run's files as the experiment summary reads them, written by hand: one track is a run of one
// condition, several an interleaved run (its results rows with a track column).
struct FixtureTrack
{
    QString condition;
    bool hasThreshold = true;
    double threshold = 0.0;
    int answersFrom = 0;   // its answers: answers(answersFrom, count)
    int count = 0;
};
using FixtureRun = QVector<FixtureTrack>;

// Answers that a fit can take: values falling from 20 % with a wrong answer now and then.
QVector<TrialRecord> fixtureAnswers(int from, int count)
{
    QVector<TrialRecord> answers;
    for (int i = from; i < from + count; ++i) {
        TrialRecord trial;
        trial.testedValue = 20.0 * std::pow(0.8, i % 9);
        trial.correct = (i * 7) % 3 != 0;
        answers << trial;
    }
    return answers;
}

QString writeFixtureRun(const QString &folder, int run, const FixtureRun &tracks)
{
    const QString path = folder + QString("/FX_test001_run%1_sinusoid_modulation depth.txt").arg(run);
    QByteArray results = tracks.size() > 1 ? "modulation depth (%)\tstimulus position\tresponse position\tcorrectness\t"
                                             "reaction time (ms)\ttrack\r\n"
                                           : "modulation depth (%)\tstimulus position\tresponse position\tcorrectness\t"
                                             "reaction time (ms)\r\n";
    QJsonArray entries;
    for (int k = 0; k < tracks.size(); ++k) {
        const FixtureTrack &t = tracks[k];
        for (const TrialRecord &answer : fixtureAnswers(t.answersFrom, t.count)) {
            results += QString::asprintf("%.6f\t2\t%d\t%d\t500", answer.testedValue, answer.correct ? 2 : 3,
                                         answer.correct ? 1 : 0)
                           .toUtf8();
            if (tracks.size() > 1)
                results += "\t" + QByteArray::number(k + 1);
            results += "\r\n";
        }
        entries.append(QJsonObject{{"track", k + 1},
                                   {"condition", t.condition},
                                   {"ended_early", !t.hasThreshold},
                                   {"threshold", t.hasThreshold ? QJsonValue(t.threshold) : QJsonValue()}});
    }
    QJsonObject parameters{{"panel", QJsonObject{{"rule", "weighted up-down"}}}, {"target_p", 2.0 / 3.0},
                           {"threshold_unit", "%"}};
    if (tracks.size() > 1) {
        parameters["tracks"] = entries;
        parameters["threshold"] = QJsonValue();
        parameters["ended_early"] = false;
    } else {
        parameters["condition"] = tracks[0].condition;
        parameters["threshold"] = tracks[0].hasThreshold ? QJsonValue(tracks[0].threshold) : QJsonValue();
        parameters["ended_early"] = !tracks[0].hasThreshold;
    }
    writeFile(path, results);
    writeFile(parametersPath(path), QJsonDocument(parameters).toJson());
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Experiment twoConditions()
{
    Experiment e;
    e.base = basePanel();
    e.runsPerCondition = 2;
    for (double hz : {8.0, 32.0})
        e.conditions << ExperimentCondition{QString::number(hz) + " Hz",
                                            {{"modulation_frequency_standard_hz", hz}, {"modulation_frequency_deviant_hz", hz}}};
    return e;
}

// The saved runs of a session in folder (its "…_runN_…" results files), by run number.
QVector<ExperimentRunFile> savedRuns(const QString &folder)
{
    QVector<ExperimentRunFile> runs;
    const QRegularExpression name("_run(\\d+)_.*\\.txt$");
    for (const QString &file : QDir(folder).entryList({"*_run*_*.txt"}, QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch())
            runs << ExperimentRunFile{match.captured(1).toInt(), folder + "/" + file};
    }
    std::sort(runs.begin(), runs.end(), [](const ExperimentRunFile &a, const ExperimentRunFile &b) { return a.run < b.run; });
    return runs;
}

// Empty when the experiment summary beside the session summary sessionName ("…_summary.txt", in
// folder) is the one made again from the folder's run files and the experiment file alone; else what differs.
QString experimentSummaryProblem(const QString &folder, const QByteArray &experimentBytes, const QString &sessionName)
{
    Experiment experiment;
    const QStringList problems = readExperimentText(experimentBytes, panelCheck, &experiment);
    if (!problems.isEmpty())
        return problems.join("; ");
    const ExperimentSummary made = experimentSummaryFromFiles(experiment, savedRuns(folder), "%");
    const QString written = folder + "/" + experimentSummaryPath(sessionName);
    if (bytesOf(written) != experimentSummaryText(made))
        return "text:\n" + QString::fromUtf8(bytesOf(written)) + "\nmade again:\n" + experimentSummaryText(made);
    if (bytesOf(parametersPath(written)) != experimentSummaryJson(made, sessionName))
        return "json:\n" + QString::fromUtf8(bytesOf(parametersPath(written)));
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(FixtureRun)
Q_DECLARE_METATYPE(QVector<FixtureRun>)

Q_DECLARE_METATYPE(QJsonObject)

// Experiment files: read and checked as the panel checks its own keys, the order of their runs, and
// an experiment run through the real windows and sound server.
class ExperimentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        QVERIFY(folder.isValid());
    }
    void readsAndRefuses_data();
    void readsAndRefuses();
    void notJson();
    void balancedSquare_data();
    void balancedSquare();
    void latinRowBySession();
    void blockedOrderFromItsSeed();
    void plansAndRecords_data();
    void plansAndRecords();
    void interleavedPlanAndRecord();
    void refusedByTheWindow_data();
    void refusedByTheWindow();
    void runsThroughTheWindow_data();
    void runsThroughTheWindow();
    void breakSchedule_data();
    void breakSchedule();
    void breaksInRecordJournalAndFiles();
    void breaksThroughTheWindow();
    void endedOnABreak();
    void interleavedThroughTheWindow_data();
    void interleavedThroughTheWindow();
    void interleavedContinuedAfterAStop_data();
    void interleavedContinuedAfterAStop();
    void childExperiment();
    void continuedAfterAStop();
    void continuedOnABreak();
    void continuedAnotherDay();
    void experimentSummaryOfFiles_data();
    void experimentSummaryOfFiles();
    void experimentChartPoints();
    void experimentVariedKey_data();
    void experimentVariedKey();
    void experimentSummaryThroughTheWindow_data();
    void experimentSummaryThroughTheWindow();
    void experimentSummaryNotWritten();
    void experimentRunSavedFromItsJournal();

private:
    QTemporaryDir folder;
};

void ExperimentTest::readsAndRefuses_data()
{
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<QStringList>("problems");   // each the start of one line refused; none: read

    QTest::newRow("blocked") << goodFile("blocked") << QStringList();
    QTest::newRow("latin, 6 conditions") << goodFile("latin", 6, 3) << QStringList();
    QTest::newRow("interleaved") << goodFile("interleaved", 3, 2) << QStringList();
    QTest::newRow("one condition, two runs") << goodFile("blocked", 1, 2) << QStringList();
    QJsonObject file = goodFile();
    QJsonArray list = file["conditions"].toArray();
    list[0] = condition("noise", {{"sound_type", "noise"}, {"level_db_fs", -30}});
    file["conditions"] = list;
    QTest::newRow("a condition of other keys") << file << QStringList();

    auto without = [](const QString &key) {
        QJsonObject f = goodFile();
        f.remove(key);
        return f;
    };
    for (const char *key : {"base", "conditions", "runs_per_condition", "order"})
        QTest::newRow(qPrintable(QString("no %1").arg(key))) << without(key)
                                                             << QStringList{QString("\"%1\": missing").arg(key)};

    file = goodFile();
    file["repeats"] = 2;
    QTest::newRow("unknown key") << file << QStringList{"\"repeats\": not a key of an experiment file"};
    QTest::newRow("unknown order") << goodFile("random") << QStringList{"\"order\": one of"};
    for (const QJsonValue &runs : {QJsonValue(0), QJsonValue(1.5), QJsonValue("2")}) {
        file = goodFile();
        file["runs_per_condition"] = runs;
        QTest::newRow(qPrintable("runs " + QString::fromUtf8(QJsonDocument(QJsonArray{runs}).toJson(QJsonDocument::Compact))))
            << file << QStringList{"\"runs_per_condition\": a whole number, 1 or more"};
    }
    file = goodFile();
    file["conditions"] = QJsonArray();
    QTest::newRow("no conditions") << file << QStringList{"\"conditions\": a list of one condition or more"};
    file["conditions"] = QJsonObject();
    QTest::newRow("conditions not a list") << file << QStringList{"\"conditions\": a list of one condition or more"};

    // The problems of the conditions, each named by its number and name.
    auto withConditions = [](const QJsonArray &conditions) {
        QJsonObject f = goodFile();
        f["conditions"] = conditions;
        return f;
    };
    QTest::newRow("a condition not an object") << withConditions({modulationCondition(4), 4})
                                               << QStringList{"condition 2: an object"};
    QTest::newRow("no name") << withConditions({modulationCondition(4), QJsonObject{{"panel", QJsonObject()}}})
                             << QStringList{"condition 2: \"name\": a text, not empty"};
    QTest::newRow("same name twice") << withConditions({modulationCondition(4), modulationCondition(4)})
                                     << QStringList{"condition 2 \"4 Hz\": \"name\": already the name"};
    QTest::newRow("no panel") << withConditions({modulationCondition(4), QJsonObject{{"name", "x"}}})
                              << QStringList{"condition 2 \"x\": \"panel\": an object"};
    QJsonObject extra = modulationCondition(8);
    extra["runs"] = 3;
    QTest::newRow("unknown condition key") << withConditions({modulationCondition(4), extra})
                                           << QStringList{"condition 2 \"8 Hz\": \"runs\": not a key of a condition"};
    QTest::newRow("unknown panel key")
        << withConditions({modulationCondition(4), condition("x", {{"modulation_rate_hz", 8}})})
        << QStringList{"condition 2 \"x\": modulation_rate_hz: not a setting of this program"};
    QTest::newRow("wrong kind")
        << withConditions({condition("x", {{"modulation_frequency_deviant_hz", "8"}}), modulationCondition(8)})
        << QStringList{"condition 1 \"x\": modulation_frequency_deviant_hz: a number"};
    QTest::newRow("out of range, named by key")
        << withConditions({modulationCondition(4), condition("x", {{"number_of_reversals", 0}})})
        << QStringList{"condition 2 \"x\": number_of_reversals (Number of reversals):"};
    QTest::newRow("a choice it has not")
        << withConditions({modulationCondition(4), condition("x", {{"ear", "middle"}})})
        << QStringList{"condition 2 \"x\": ear: one of \"both\", \"left\", \"right\""};
    QTest::newRow("noise with carrier frequency")
        << withConditions({modulationCondition(4),
                           condition("x", {{"sound_type", "noise"}, {"main_parameter", "carrier frequency"}})})
        << QStringList{"condition 2 \"x\": sound_type, main_parameter: a noise carrier only with"};
    QTest::newRow("the listener's key")
        << withConditions({modulationCondition(4), condition("x", {{"subject_code", "L2"}})})
        << QStringList{"condition 2 \"x\": subject_code: the listener's and the session's"};
    QTest::newRow("runs in session")
        << withConditions({modulationCondition(4), condition("x", {{"runs_in_session", 3}})})
        << QStringList{"condition 2 \"x\": runs_in_session: set by \"runs_per_condition\""};
    QTest::newRow("every problem of a file")
        << withConditions({condition("a", {{"ear", 1}, {"level_db_fs", "loud"}}), condition("", {})})
        << QStringList{"condition 1 \"a\": ear: one of", "condition 1 \"a\": level_db_fs: a number",
                       "condition 2: \"name\": a text, not empty"};

    // The base: a settings file's whole panel, checked as such, and then no condition again.
    file = goodFile();
    QJsonObject base = basePanel();
    base.remove("ramp_ms");
    base["level_db_fs"] = "soft";
    file["base"] = base;
    QTest::newRow("base refused") << file << QStringList{"base: level_db_fs: a number", "base: ramp_ms: missing"};
    file["base"] = QJsonArray();
    QTest::newRow("base not an object") << file << QStringList{"\"base\": an object"};
    base = basePanel();
    base["subject_code"] = "";
    file["base"] = base;
    QTest::newRow("base's subject code") << file << QStringList{"base: Subject code: not empty"};

    // The experiment as a whole.
    QTest::newRow("one run") << goodFile("blocked", 1, 1) << QStringList{"\"runs_per_condition\": an experiment has 2 runs or more"};
    QTest::newRow("more runs than a session has")
        << goodFile("latin", 6, 100000) << QStringList{"\"runs_per_condition\": runs_in_session (Runs in session):"};
    QTest::newRow("interleaved, one condition")
        << goodFile("interleaved", 1, 2) << QStringList{"\"conditions\": an interleaved run holds 2 to 8 of them; now 1"};
    QTest::newRow("interleaved, nine conditions")
        << goodFile("interleaved", 9, 2) << QStringList{"\"conditions\": an interleaved run holds 2 to 8 of them; now 9"};

    // The breaks: each key checked, a bad value refused by its key.
    auto withBreaks = [](const QJsonValue &breaks) {
        QJsonObject f = goodFile();
        f["breaks"] = breaks;
        return f;
    };
    QTest::newRow("breaks") << withBreaks(QJsonObject{{"every_trials", 3}, {"between_runs", true}}) << QStringList();
    QTest::newRow("breaks every 1 trial") << withBreaks(QJsonObject{{"every_trials", 1}}) << QStringList();
    QTest::newRow("breaks between runs") << withBreaks(QJsonObject{{"between_runs", true}}) << QStringList();
    QTest::newRow("breaks not an object") << withBreaks(3) << QStringList{"\"breaks\": an object"};
    for (const QJsonValue &every : {QJsonValue(0), QJsonValue(-3), QJsonValue(2.5), QJsonValue("3"),
                                    QJsonValue(mostTrialsBetweenBreaks + 1), QJsonValue(QJsonValue::Null)})
        QTest::newRow(qPrintable("every_trials " + QString::fromUtf8(QJsonDocument(QJsonArray{every}).toJson(QJsonDocument::Compact))))
            << withBreaks(QJsonObject{{"every_trials", every}})
            << QStringList{"\"breaks\": \"every_trials\": a whole number of trials, 1 to 10000"};
    QTest::newRow("between_runs not a bool") << withBreaks(QJsonObject{{"between_runs", 1}})
                                             << QStringList{"\"breaks\": \"between_runs\": true or false"};
    QTest::newRow("breaks, unknown key and bad value")
        << withBreaks(QJsonObject{{"every_minutes", 5}, {"every_trials", 0}})
        << QStringList{"\"breaks\": \"every_minutes\": not a key of the breaks",
                       "\"breaks\": \"every_trials\": a whole number"};
}

void ExperimentTest::readsAndRefuses()
{
    QFETCH(QJsonObject, file);
    QFETCH(QStringList, problems);
    Experiment experiment;
    experiment.runsPerCondition = 77;   // what a refused file must leave alone
    const QStringList lines = readExperimentText(text(file), panelCheck, &experiment);
    if (problems.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join("\n")));
        QCOMPARE(experiment.conditions.size(), file["conditions"].toArray().size());
        QCOMPARE(experiment.runsPerCondition, file["runs_per_condition"].toInt());
        QCOMPARE(experimentOrderName(experiment.order), file["order"].toString());
        QCOMPARE(breakScheduleObject(experiment.breaks), file["breaks"].toObject());
        // Each condition's panel: the base with its keys, and the runs of the whole experiment.
        for (int i = 0; i < experiment.conditions.size(); ++i) {
            const QJsonObject panel = experiment.conditionPanel(i);
            const QJsonObject changed = file["conditions"].toArray()[i].toObject()["panel"].toObject();
            for (const QString &key : basePanel().keys()) {
                if (key == "runs_in_session")
                    QCOMPARE(panel[key].toInt(), experiment.runs());
                else
                    QCOMPARE(panel[key], changed.contains(key) ? changed[key] : basePanel()[key]);
            }
            QVERIFY(panelCheck(panel).isEmpty());
        }
        return;
    }
    QCOMPARE(experiment.runsPerCondition, 77);
    QCOMPARE(experiment.conditions.size(), 0);
    for (const QString &problem : problems) {
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(problem); }),
                 qPrintable("no \"" + problem + "\" in:\n" + lines.join("\n")));
    }
    // One line per problem, none for what is right.
    QCOMPARE(lines.size(), problems.size());
}

void ExperimentTest::notJson()
{
    Experiment experiment;
    QStringList lines = readExperimentText("{\"base\": ", panelCheck, &experiment);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("not a JSON file ("), qPrintable(lines[0]));
    lines = readExperimentText("[1, 2]", panelCheck, &experiment);
    QCOMPARE(lines, QStringList{"not an experiment file (no JSON object)"});
}

void ExperimentTest::balancedSquare_data()
{
    QTest::addColumn<int>("n");
    for (int n = 1; n <= 9; ++n)
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void ExperimentTest::balancedSquare()
{
    QFETCH(int, n);
    const QVector<QVector<int>> rows = balancedLatinSquare(n);
    const int expectedRows = n % 2 == 0 || n == 1 ? n : 2 * n;
    QCOMPARE(rows.size(), expectedRows);
    QVector<QVector<int>> follows(n, QVector<int>(n, 0));   // [a][b]: b right after a
    QVector<QVector<int>> inPosition(n, QVector<int>(n, 0));
    for (const QVector<int> &row : rows) {
        QCOMPARE(row.size(), n);
        QCOMPARE(QSet<int>(row.begin(), row.end()).size(), n);   // every condition once
        for (int j = 0; j < n; ++j) {
            QVERIFY(row[j] >= 0 && row[j] < n);
            ++inPosition[row[j]][j];
            if (j > 0)
                ++follows[row[j - 1]][row[j]];
        }
    }
    // Every condition equally often in every position, and right after every other equally often.
    const int perPair = n % 2 == 0 ? 1 : 2;
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            QCOMPARE(inPosition[a][b], expectedRows / n);
            if (a != b)
                QCOMPARE(follows[a][b], n == 1 ? 0 : perPair);
            else
                QCOMPARE(follows[a][b], 0);
        }
    }
    QVERIFY(balancedLatinSquare(0).isEmpty());
}

void ExperimentTest::latinRowBySession()
{
    QCOMPARE(latinRowForSession(6, 1), 0);
    QCOMPARE(latinRowForSession(6, 6), 5);
    QCOMPARE(latinRowForSession(6, 7), 0);
    QCOMPARE(latinRowForSession(6, 0), 5);
    QCOMPARE(latinRowForSession(10, 23), 2);
    QCOMPARE(latinRowForSession(0, 3), 0);
}

void ExperimentTest::blockedOrderFromItsSeed()
{
    // The same seed, the same order; every order of three conditions comes, about equally often.
    QMap<QVector<int>, int> seen;
    for (std::uint32_t seed = 0; seed < 6000; ++seed) {
        const QVector<int> order = drawnConditionOrder(3, seed * 2654435761u);
        QCOMPARE(drawnConditionOrder(3, seed * 2654435761u), order);
        ++seen[order];
    }
    QCOMPARE(seen.size(), 6);
    for (int count : seen)
        QVERIFY2(count > 800 && count < 1200, qPrintable(QString::number(count)));
    QCOMPARE(drawnConditionOrder(1, 5), QVector<int>{0});
    QVERIFY(drawnConditionOrder(0, 5).isEmpty());
    // Fixed for good: an order recorded with its seed is the order that seed gives in any later version.
    QCOMPARE(drawnConditionOrder(6, 20261231u), (QVector<int>{5, 1, 3, 4, 2, 0}));
}

void ExperimentTest::plansAndRecords_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("conditions");
    QTest::addColumn<int>("session");
    QTest::newRow("blocked") << "blocked" << 6 << 1;
    QTest::newRow("latin, session 2") << "latin" << 6 << 2;
    QTest::newRow("latin, odd, session 9") << "latin" << 5 << 9;
}

void ExperimentTest::plansAndRecords()
{
    QFETCH(QString, order);
    QFETCH(int, conditions);
    QFETCH(int, session);
    Experiment experiment;
    const QByteArray bytes = text(goodFile(order, conditions, 2));
    QVERIFY(readExperimentText(bytes, panelCheck, &experiment).isEmpty());
    const ExperimentPlan plan = experimentPlan(experiment, 12345u, session);
    if (order == "blocked")
        QCOMPARE(plan.conditionOrder, drawnConditionOrder(conditions, 12345u));
    else
        QCOMPARE(plan.conditionOrder, balancedLatinSquare(conditions)[latinRowForSession(plan.latinRows, session)]);
    // Each condition's runs in a row.
    QCOMPARE(plan.runConditions.size(), 2 * conditions);
    for (int run = 0; run < plan.runConditions.size(); ++run)
        QCOMPARE(plan.runConditions[run], plan.conditionOrder[run / 2]);

    // The record names the file, its digest and content, and gives the same experiment and plan back.
    const QJsonObject record = experimentRecord(experiment, plan, "/x/tmtf.json", bytes);
    QCOMPARE(record["file"].toString(), QString("/x/tmtf.json"));
    QCOMPARE(record["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(record["run_conditions"].toArray().size(), 2 * conditions);
    QCOMPARE(record["run_conditions"].toArray()[0].toString(), experiment.conditions[plan.conditionOrder[0]].name);
    QCOMPARE(record.contains("order_seed"), order == "blocked");
    QCOMPARE(record.contains("latin_square_row"), order == "latin");
    Experiment back;
    ExperimentPlan backPlan;
    // Through JSON text, as a journal or summary keeps it.
    const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(record).toJson()).object();
    QVERIFY(readExperimentRecord(stored, panelCheck, &back, &backPlan).isEmpty());
    QCOMPARE(backPlan.runConditions, plan.runConditions);
    QCOMPARE(backPlan.conditionOrder, plan.conditionOrder);
    QCOMPARE(backPlan.orderSeed, plan.orderSeed);
    QCOMPARE(backPlan.latinRow, plan.latinRow);
    for (int i = 0; i < conditions; ++i)
        QCOMPARE(back.conditionPanel(i), experiment.conditionPanel(i));
    // A record naming a condition the experiment lacks is refused.
    QJsonObject broken = stored;
    broken["run_conditions"] = QJsonArray{"none"};
    QVERIFY(!readExperimentRecord(broken, panelCheck, &back, &backPlan).isEmpty());
}

// An interleaved experiment's runs each hold every condition: its plan has the conditions in their
// file's order, its record no condition for any run (null), and the record gives the plan back.
void ExperimentTest::interleavedPlanAndRecord()
{
    Experiment experiment;
    const QByteArray bytes = text(goodFile("interleaved", 3, 2));
    QVERIFY(readExperimentText(bytes, panelCheck, &experiment).isEmpty());
    QCOMPARE(experiment.runs(), 2);
    const ExperimentPlan plan = experimentPlan(experiment, 12345u, 4);
    QCOMPARE(plan.conditionOrder, (QVector<int>{0, 1, 2}));
    QCOMPARE(plan.runConditions, (QVector<int>{0, 0}));
    const QJsonObject record = experimentRecord(experiment, plan, "/x/i.json", bytes);
    QCOMPARE(record["run_conditions"].toArray(), (QJsonArray{QJsonValue(), QJsonValue()}));
    QVERIFY(!record.contains("order_seed") && !record.contains("latin_square_row"));
    Experiment back;
    ExperimentPlan backPlan;
    const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(record).toJson()).object();
    QVERIFY(readExperimentRecord(stored, panelCheck, &back, &backPlan).isEmpty());
    QCOMPARE(backPlan.runConditions, plan.runConditions);
    QCOMPARE(backPlan.conditionOrder, plan.conditionOrder);
    QCOMPARE(int(back.order), int(ExperimentOrder::Interleaved));
    // A null run of an experiment that is not interleaved names no condition.
    QJsonObject blocked = stored;
    QJsonObject content = blocked["content"].toObject();
    content["order"] = "blocked";
    blocked["content"] = content;
    QVERIFY(!readExperimentRecord(blocked, panelCheck, &back, &backPlan).isEmpty());
}

void ExperimentTest::refusedByTheWindow_data()
{
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<QString>("told");   // what the warning says of it
    QJsonObject file = goodFile();
    QJsonArray list = file["conditions"].toArray();
    list[1] = condition("x", {{"level_db_fs", "loud"}, {"filepath", "/elsewhere"}});
    file["conditions"] = list;
    QTest::newRow("a condition's keys")
        << file
        << "condition 2 \"x\": filepath: the listener's and the session's, set in the panel, not by a condition\n"
           "condition 2 \"x\": level_db_fs: a number\n";
    file = goodFile("interleaved");
    list = file["conditions"].toArray();
    list[1] = condition("loud", {{"level_db_fs", -10}});
    file["conditions"] = list;
    QTest::newRow("interleaved, another level")
        << file << "level_db_fs: the same in every condition of an interleaved run (\"loud\" differ from \"4 Hz\")";
}

// A file refused in the window says why, each problem by condition and key, and leaves the panel
// and the experiment loaded before it as they were; settings loaded later take the experiment's place.
void ExperimentTest::refusedByTheWindow()
{
    QFETCH(QJsonObject, file);
    QFETCH(QString, told);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString good = folder.filePath("good.json");
    const QString refused = folder.filePath("refused.json");
    QJsonObject loaded = goodFile("latin", 3, 1);
    QJsonObject base = loaded["base"].toObject();
    base["modulation_frequency_standard_hz"] = 5;
    base["modulation_frequency_deviant_hz"] = 5;
    loaded["base"] = base;
    for (const auto &[path, content] : {std::make_pair(good, loaded), std::make_pair(refused, file)}) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text(content));
    }
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(good);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(window.experimentLoaded);
    QCOMPARE(window.labelExperiment->text(), QString("Experiment good.json: 3 conditions × 1 run, latin; View and Go run it"));
    QCOMPARE(window.lineEditModFreqStd->text(), QString("5.00"));   // the base in the panel
    window.lineEditSubCode->setText("R1");

    answerer.answerSave(refused);
    answerer.answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    const QString text = answerer.seen.last().text;
    QVERIFY2(text.startsWith("The experiment was not loaded from " + refused + ":\n"), qPrintable(text));
    QVERIFY2(text.contains(told), qPrintable(text));
    QVERIFY2(text.endsWith("\nNothing of the panel has changed."), qPrintable(text));
    QVERIFY(window.experimentLoaded);
    QCOMPARE(window.experimentPath, good);
    QCOMPARE(window.lineEditModFreqStd->text(), QString("5.00"));
    QCOMPARE(window.lineEditSubCode->text(), QString("R1"));

    // Settings of their own: the experiment no longer runs at Go.
    QVERIFY(window.saveSettings(folder.filePath("settings.json")));
    answerer.answerSave(folder.filePath("settings.json"));
    QTest::mouseClick(window.pushButtonLoadSettings, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(!window.experimentLoaded);
    QVERIFY(!window.labelExperiment->isVisible());
}

void ExperimentTest::runsThroughTheWindow_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("session");
    QTest::newRow("blocked") << "blocked" << 1;
    QTest::newRow("latin, session 2") << "latin" << 2;   // the square's second row: the second condition first
}

void ExperimentTest::runsThroughTheWindow()
{
    QFETCH(QString, order);
    QFETCH(int, session);
    TestSupport::requireAudioSink();
    // Two conditions of two runs, short sounds and few reversals.
    const QString path = folder.filePath("am.json");
    const QByteArray bytes = shortExperiment(order, folder.path());
    QVERIFY(writeFile(path, bytes));
    const QJsonObject file = QJsonDocument::fromJson(bytes).object();

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(window.labelExperiment->isVisible());
    QCOMPARE(window.lineEditSubCode->text(), QString("EX"));
    window.lineEditSubCode->setText("L7" + order);   // the listener's code and session, set after loading
    window.lineEditSesNum->setText(QString::number(session));
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QVERIFY(window.pushButtonGo->isEnabled());

    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    SubjectWindow *subject = window.subjectWindow;
    QVERIFY(subject);
    QCOMPARE(window.session.runs(), 4);
    // The first run's journal holds the experiment its later runs are made from.
    {
        // The listener waits once the journal is there, until it has been read.
        bool read = false;
        ScriptedListener listener(window);
        listener.pauseWhen = [&] { return !read && window.liveRun.journal; };
        QTRY_VERIFY_WITH_TIMEOUT(window.liveRun.journal, 60000);
        RunRecord journaled;
        QVERIFY(parseJournal(window.liveRun.journal->readAll(), &journaled));
        QCOMPARE(journaled.record["experiment"].toObject(), window.session.experiment());
        QCOMPARE(journaled.start["condition"].toString(), window.session.runCondition());
        read = true;
        QTRY_VERIFY_WITH_TIMEOUT(subject->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);

    // The summary: the experiment's file, digest and content, the order drawn and each run's condition.
    const QString stem = QString("L7%1_test%2").arg(order).arg(session, 3, 10, QChar('0'));
    const QJsonObject summary = TestSupport::readJson(folder.filePath(stem + "_sinusoid_modulation depth_summary.json"));
    QVERIFY2(summary["runs_saved"].toInt() == 4, qPrintable(QDir(folder.path()).entryList().join(", ")));
    const QJsonObject experiment = summary["experiment"].toObject();
    QCOMPARE(experiment["file"].toString(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(experiment["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(experiment["content"].toObject()["conditions"], file["conditions"]);
    QCOMPARE(experiment["order"].toString(), order);
    const QVector<int> conditions = order == "blocked"
                                        ? drawnConditionOrder(2, std::uint32_t(experiment["order_seed"].toDouble()))
                                        : QVector<int>{1, 0};
    const QStringList names{"8 Hz", "32 Hz"};
    QCOMPARE(experiment["condition_order"].toArray(), (QJsonArray{names[conditions[0]], names[conditions[1]]}));
    const QJsonArray runConditions{names[conditions[0]], names[conditions[0]], names[conditions[1]],
                                   names[conditions[1]]};
    QCOMPARE(experiment["run_conditions"].toArray(), runConditions);

    // Each run: its files as a run's, its panel its condition's, the listener's code, and its condition.
    for (int run = 1; run <= 4; ++run) {
        const QString name = stem + QString("_run%1_sinusoid_modulation depth").arg(run);
        QVERIFY2(QFile::exists(folder.filePath(name + ".txt")), qPrintable(name));
        const QJsonObject parameters = TestSupport::readJson(folder.filePath(name + ".json"));
        const QString condition = runConditions[run - 1].toString();
        QCOMPARE(parameters["condition"].toString(), condition);
        QCOMPARE(summary["runs"].toArray()[run - 1].toObject()["condition"].toString(), condition);
        const QJsonObject panel = parameters["panel"].toObject();
        const double hz = condition == "8 Hz" ? 8.0 : 32.0;
        QCOMPARE(panel["modulation_frequency_standard_hz"].toDouble(), hz);
        QCOMPARE(panel["modulation_frequency_deviant_hz"].toDouble(), hz);
        QCOMPARE(panel["subject_code"].toString(), "L7" + order);
        QCOMPARE(panel["session"].toInt(), session);
        QCOMPARE(panel["runs_in_session"].toInt(), 4);
        QCOMPARE(panel["duration_standard_ms"].toDouble(), 20.0);
        // A parameters file of an experiment's run loads as settings.
        QVERIFY(newerProgramProblems(parameters).isEmpty());
    }
    // The next listener: the experiment stays loaded, with an order of its own to draw.
    QVERIFY(window.labelExperiment->isVisible());
    QCOMPARE(window.session.runs(), 0);
    QCOMPARE(window.lineEditSesNum->text(), QString::number(session + 1));
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());
}

void ExperimentTest::breakSchedule_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<bool>("between");
    QTest::addColumn<int>("answered");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("afterTrial");   // a break now that `answered` trials are answered
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("beforeRun");   // a break before run `run` of `runs`

    QTest::newRow("none") << 0 << false << 3 << false << false << 2 << 4 << false;
    QTest::newRow("every 3, at 3") << 3 << false << 3 << false << true << 2 << 4 << false;
    QTest::newRow("every 3, at 6") << 3 << false << 6 << false << true << 1 << 4 << false;
    QTest::newRow("every 3, at 4") << 3 << false << 4 << false << false << 1 << 4 << false;
    QTest::newRow("every 3, at 3, the run ended") << 3 << false << 3 << true << false << 1 << 4 << false;
    QTest::newRow("every 3, none answered") << 3 << false << 0 << false << false << 1 << 4 << false;
    QTest::newRow("every 1") << 1 << false << 1 << false << true << 1 << 4 << false;
    QTest::newRow("between runs, the first") << 0 << true << 3 << false << false << 1 << 4 << false;
    QTest::newRow("between runs, the second") << 0 << true << 3 << false << false << 2 << 4 << true;
    QTest::newRow("between runs, the last") << 5 << true << 3 << false << false << 4 << 4 << true;
    QTest::newRow("between runs, past the last") << 0 << true << 3 << false << false << 5 << 4 << false;
}

void ExperimentTest::breakSchedule()
{
    QFETCH(int, every);
    QFETCH(bool, between);
    QFETCH(int, answered);
    QFETCH(bool, ended);
    QFETCH(bool, afterTrial);
    QFETCH(int, run);
    QFETCH(int, runs);
    QFETCH(bool, beforeRun);
    BreakSchedule schedule;
    schedule.everyTrials = every;
    schedule.betweenRuns = between;
    QCOMPARE(breakAfterTrial(schedule, answered, ended), afterTrial);
    QCOMPARE(breakBeforeRun(schedule, run, runs), beforeRun);
    QCOMPARE(schedule.any(), every > 0 || between);
}

// The schedule in a session's record of its experiment, the breaks in a journal, and a parameters
// file's "breaks" only for a run that had any.
void ExperimentTest::breaksInRecordJournalAndFiles()
{
    Experiment experiment;
    QJsonObject file = goodFile();
    file["breaks"] = QJsonObject{{"every_trials", 4}, {"between_runs", true}};
    QVERIFY(readExperiment(file, panelCheck, &experiment).isEmpty());
    const ExperimentPlan plan = experimentPlan(experiment, 7, 1);
    QJsonObject record = experimentRecord(experiment, plan, "/x/e.json", text(file));
    QCOMPARE(record["content"].toObject()["breaks"], file["breaks"]);
    Experiment again;
    ExperimentPlan planAgain;
    QVERIFY(readExperimentRecord(record, panelCheck, &again, &planAgain).isEmpty());
    QCOMPARE(again.breaks.everyTrials, 4);
    QCOMPARE(again.breaks.betweenRuns, true);
    // Without breaks the record is as it always was.
    QVERIFY(readExperiment(goodFile(), panelCheck, &experiment).isEmpty());
    QVERIFY(!experimentRecord(experiment, plan, "/x/e.json", text(goodFile()))["content"].toObject().contains("breaks"));

    // A journal: a break between runs, one after trial 2 ended, one after trial 3 the stop came in,
    // and an end line with no break begun (unreadable, skipped).
    RunRecord head;
    TrialRecord trial;
    trial.testedValue = 0.5;
    trial.stimPosition = 2;
    trial.response = 2;
    trial.correct = true;
    const QDateTime at = QDateTime::fromString("2026-12-31T10:00:00.000+01:00", Qt::ISODateWithMs);
    const QString t0 = "2026-12-31T10:00:01.000+01:00", t1 = "2026-12-31T10:00:02.000+01:00",
                  t2 = "2026-12-31T10:00:03.000+01:00", t3 = "2026-12-31T10:00:04.000+01:00";
    QByteArray journal = journalHeaderLine(head) + journalBreakEndLine(t0) + journalBreakLine({0, t0, {}}) +
                         journalBreakEndLine(t1) + journalTrialLine(trial, at, -1, 1) +
                         journalTrialLine(trial, at, -1, 2) + journalBreakLine({2, t2, {}}) +
                         journalBreakEndLine(t3) + journalTrialLine(trial, at, -1, 3) + journalBreakLine({3, t3, {}});
    RunRecord run;
    QVERIFY(parseJournal(journal, &run));
    QCOMPARE(run.trials.size(), 3);
    QCOMPARE(run.unreadLines, 1);
    QCOMPARE(run.breaks.size(), 3);
    QCOMPARE(run.breaks[0].afterTrial, 0);
    QCOMPARE(run.breaks[0].end, t1);
    QCOMPARE(run.breaks[1].afterTrial, 2);
    QCOMPARE(run.breaks[1].start, t2);
    QCOMPARE(run.breaks[1].end, t3);
    QCOMPARE(run.breaks[2].afterTrial, 3);
    QVERIFY(run.breaks[2].end.isEmpty());

    const QJsonObject parameters = QJsonDocument::fromJson(parametersText(run, "/x/r.txt")).object();
    const QJsonArray breaks = parameters["breaks"].toArray();
    QCOMPARE(breaks.size(), 3);
    QCOMPARE(breaks[1].toObject(), (QJsonObject{{"after_trial", 2}, {"start", t2}, {"end", t3}}));
    QVERIFY(breaks[2].toObject()["end"].isNull());   // cut by the stop
    QVERIFY(parametersFileKeys().contains("breaks"));
    run.breaks.clear();
    QVERIFY(!QJsonDocument::fromJson(parametersText(run, "/x/r.txt")).object().contains("breaks"));
}

// An experiment with a break after every 3 trials and between runs, through the real windows and
// sound server: the listener's window at each break, the experimenter's status line, nothing played
// or scored during it, the next trial one period after "I am ready", and the files.
void ExperimentTest::breaksThroughTheWindow()
{
    TestSupport::requireAudioSink();
    QTemporaryDir results;
    const QString path = results.filePath("breaks.json");
    QVERIFY(writeFile(path, breakExperiment(results.path())));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(window.experimentLoaded);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QCOMPARE(window.session.runs(), 2);
    QVector<SeenBreak> seen;
    {
        BreakListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 120000);
        seen = listener.seen;
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    checkBreaks(seen, results.filePath("EX_test001"), 2);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](const SeenBreak &b) { return b.answered == 0; }));
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](const SeenBreak &b) { return b.answered == 3; }));
    QVERIFY(window.subjectWindow->pushButtonIAmReady->isHidden());
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}

// An experiment's program killed on the break after its third trial: continued at the next start,
// the run is on that break again (the listener's window says so) until "I am ready", and its files
// keep the break, ended by that press.
void ExperimentTest::continuedOnABreak()
{
    TestSupport::requireAudioSink();
    TestSupport::DataHome home;
    QTemporaryDir results;
    const QString path = results.filePath("stopped.json");
    const QString stopped = runChildUntilStopped(path, breakExperiment(results.path()), true);
    QVERIFY2(stopped.isEmpty(), qPrintable(stopped));

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Retry);   // Retry is "Continue"
    window.offerUnfinishedRuns();
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.session.run(), 1);
    QCOMPARE(window.liveRun.track.trials.size(), 3);
    QVERIFY(window.liveRun.onBreak());
    QCOMPARE(window.liveRun.breaks.size(), 1);
    QCOMPARE(window.subjectWindow->labelThreshold->text(), SubjectWindow::breakText);
    QVERIFY(window.labelSession->text().contains("the listener is on a break"));
    QVector<SeenBreak> seen;
    {
        BreakListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 120000);
        seen = listener.seen;
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    // The break the stop came in is the first seen: its journal lines from before the stop.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().run, 1);
    QCOMPARE(seen.first().answered, 3);
    checkBreaks(seen, results.filePath("EX_test001"), 2);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}

// End session on a break ends the run there, as during a trial: its answered trials are saved, and
// the break ends with the run.
void ExperimentTest::endedOnABreak()
{
    TestSupport::requireAudioSink();
    QTemporaryDir results;
    const QString path = results.filePath("ended.json");
    QVERIFY(writeFile(path, breakExperiment(results.path())));
    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    {
        ScriptedListener listener(window);
        listener.pauseWhen = [&] { return window.liveRun.onBreak(); };
        QVERIFY(TestSupport::runEventLoopUntil([&] { return window.liveRun.onBreak(); }, 60000));
    }
    QCOMPARE(window.liveRun.track.trials.size(), 3);
    answerer.answerBox(QMessageBox::Yes);
    QTest::mouseClick(window.pushButtonEndSession, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(!window.liveRun.inProgress);
    const QJsonObject parameters =
        TestSupport::readJson(results.filePath("EX_test001_run1_sinusoid_modulation depth.json"));
    QCOMPARE(parameters["ended_early"].toBool(), true);
    QCOMPARE(parameters["number_of_trials"].toInt(), 3);
    const QJsonArray breaks = parameters["breaks"].toArray();
    QCOMPARE(breaks.size(), 1);
    QCOMPARE(breaks[0].toObject()["after_trial"].toInt(), 3);
    QCOMPARE(breaks[0].toObject()["end"], parameters["end_time"]);
}

// A two-condition interleaved experiment of two runs, each run holding a track of each condition:
// each trial's sounds its track's condition's, each run's files with their track column and one
// entry per track, the tracks' draws made again from the seed alone.
void ExperimentTest::interleavedThroughTheWindow_data()
{
    QTest::addColumn<bool>("frozenNoise");
    QTest::addColumn<bool>("breaks");   // after every 3 trials of the run, whichever tracks they were
    QTest::newRow("sinusoid") << false << false;
    QTest::newRow("frozen noise") << true << false;
    QTest::newRow("sinusoid, breaks") << false << true;
}

void ExperimentTest::interleavedThroughTheWindow()
{
    QFETCH(bool, frozenNoise);
    QFETCH(bool, breaks);
    TestSupport::requireAudioSink();
    QTemporaryDir own;
    const QString path = own.filePath("interleaved.json");
    QVERIFY(writeFile(path, interleavedExperiment(frozenNoise, own.path(), breaks)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(window.labelExperiment->isVisible());
    QVERIFY2(window.labelExperiment->text().startsWith(
                 "Experiment interleaved.json: 2 runs, each of 2 conditions interleaved"),
             qPrintable(window.labelExperiment->text()));
    window.lineEditSubCode->setText("IL");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QCOMPARE(window.session.runs(), 2);
    QCOMPARE(window.liveRun.interleaved.count(), 2);
    // Each trial of the first run plays its track's condition: its modulation rate, and the standard
    // and deviant its own SoundSet made for it, which a SoundSet made from the track's settings
    // matches.
    QSet<int> seen;
    int checked = -1;
    QTimer watch;
    watch.setInterval(1);
    bool soundsRight = true;
    QVector<QVector<double>> standards(2);
    connect(&watch, &QTimer::timeout, [&] {
        const int k = window.liveRun.interleaved.swappedIn();
        const int trial = window.liveRun.runTrials().size();
        if (k < 0 || !window.sequence->sequenceRunning || trial == checked || window.session.run() != 1)
            return;
        checked = trial;
        seen.insert(k);
        const double hz = k == 0 ? 8.0 : 32.0;
        standards[k] = window.soundSet->soundStd;
        soundsRight = soundsRight && window.params.modFreq == QVector<double>{hz, hz} &&
                      window.params.soundType == (frozenNoise ? NoiseCarrier : SinusoidCarrier) &&
                      soundsOf(window.params, window.soundSet->standardGeneratorState) ==
                          QVector<QVector<double>>{window.soundSet->soundStd, window.soundSet->soundDev};
    });
    watch.start();
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    watch.stop();
    QCOMPARE(seen.size(), 2);
    QVERIFY(soundsRight);
    QVERIFY(checked >= 4);
    // Each track its own sounds: a frozen token of its own (a sinusoid's standards, unmodulated, agree).
    QCOMPARE(standards[0] != standards[1], frozenNoise);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(window.liveRun.interleaved.swappedIn(), -1);
    // An answer that comes after the end is no track's: nothing is scored, saved or asked.
    const int answeredAtEnd = window.liveRun.runTrials().size();
    window.updateMainwindow(2);
    QCOMPARE(window.liveRun.runTrials().size(), answeredAtEnd);
    QCOMPARE(answerer.unexpected, 0);
    // The last run's trend: a line per track, their points the run's trials.
    QCOMPARE(window.trendChart->trackSeries.size(), 2);
    QCOMPARE(window.trendChart->trackSeries[0]->count() + window.trendChart->trackSeries[1]->count(),
             window.liveRun.runTrials().size());
    QCOMPARE(window.trendChart->trackSeries[1]->name(), QString("32 Hz"));

    const QString stem = own.filePath("IL_test001");
    const QString sound = frozenNoise ? "noise" : "sinusoid";
    for (int run = 1; run <= 2; ++run) {
        const QString name = stem + QString("_run%1_%2_modulation depth").arg(run).arg(sound);
        const QString problem = checkInterleavedRun(name);
        QVERIFY2(problem.isEmpty(), qPrintable(QString("run %1: %2").arg(run).arg(problem)));
        // The breaks: after every third trial of the run the run went on after.
        const QJsonObject parameters = TestSupport::readJson(name + ".json");
        QJsonArray expected;
        for (int t = 3; t < parameters["number_of_trials"].toInt(); t += 3)
            expected.append(t);
        QJsonArray after;
        for (const QJsonValue &b : parameters["breaks"].toArray())
            after.append(b.toObject()["after_trial"]);
        QCOMPARE(after, breaks ? expected : QJsonArray());
    }
    const QJsonObject first = TestSupport::readJson(stem + "_run1_" + sound + "_modulation depth.json");
    QCOMPARE(first["seed"].toDouble(), double(TestSupport::runSeed));
    const QJsonObject summary = TestSupport::readJson(stem + "_" + sound + "_modulation depth_summary.json");
    QCOMPARE(summary["runs_saved"].toInt(), 2);
    QCOMPARE(summary["experiment"].toObject()["run_conditions"].toArray(), (QJsonArray{QJsonValue(), QJsonValue()}));
    QCOMPARE(summary["experiment"].toObject()["condition_order"].toArray(), (QJsonArray{"8 Hz", "32 Hz"}));
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());

    // Its parameters file loads as its first condition's settings, and is not offered as a replay.
    answerer.answerSave(stem + "_run1_" + sound + "_modulation depth.json");
    answerer.answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonLoadSettings, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY2(answerer.seen.last().text.contains("It is an interleaved run of 2 tracks"),
             qPrintable(answerer.seen.last().text));
    QVERIFY(!window.labelReplay->isVisible());
    QCOMPARE(window.lineEditModFreqDev->text().toDouble(), 8.0);
}

// An interleaved run stopped (SIGKILL) mid-way is continued at the next start with every track
// where it stood: the saved run's rows follow each track's staircase and the draws from the seed
// across the stop.
void ExperimentTest::interleavedContinuedAfterAStop_data()
{
    interleavedThroughTheWindow_data();
}

void ExperimentTest::interleavedContinuedAfterAStop()
{
    QFETCH(bool, frozenNoise);
    TestSupport::requireAudioSink();
    TestSupport::DataHome home;
    QTemporaryDir results;
    const QString path = results.filePath("stopped.json");
    const QString stopped = runChildUntilStopped(path, interleavedExperiment(frozenNoise, results.path()));
    QVERIFY2(stopped.isEmpty(), qPrintable(stopped));

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Retry);   // Retry is "Continue"
    window.offerUnfinishedRuns();
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.session.run(), 2);
    QCOMPARE(window.liveRun.interleaved.count(), 2);
    QVERIFY(window.liveRun.runTrials().size() >= 2);
    // Every track's standard made again as Go made them: in track order from the generator's state
    // the journal keeps.
    quint32 state = window.interleavedStandardState;
    for (int k = 0; k < 2; ++k) {
        const SoundSet *trackSounds = window.trackSoundSets[k];
        QCOMPARE(trackSounds->standardGeneratorState, state);
        QCOMPARE(trackSounds->soundStd, soundsOf(window.liveRun.interleaved.parametersOf(k), state).first());
        SoundSet made;
        RandomGenerator generator;
        generator.restoreState(state);
        made.synthesize(window.liveRun.interleaved.parametersOf(k), 0, false, generator);
        state = generator.currentState();
    }
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    for (int run = 1; run <= 2; ++run) {
        const QString problem = checkInterleavedRun(results.filePath(
            QString("EX_test001_run%1_%2_modulation depth").arg(run).arg(frozenNoise ? "noise" : "sinusoid")));
        QVERIFY2(problem.isEmpty(), qPrintable(QString("run %1: %2 (%3)").arg(run).arg(problem, QDir(results.path()).entryList().join(", "))));
    }
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}

void ExperimentTest::childExperiment()
{
    const QString file = qEnvironmentVariable(childFileVariable);
    if (file.isEmpty())
        return;
    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(file);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QVERIFY(window.experimentLoaded);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    // Two answers into the second run, and there the program stops; or on the first break.
    const bool onBreak = qEnvironmentVariableIsSet(childOnBreakVariable);
    auto stopped = [&] {
        return onBreak ? window.liveRun.onBreak()
                       : window.session.run() == 2 && window.liveRun.runTrials().size() >= 2;
    };
    {
        ScriptedListener listener(window);
        listener.pauseWhen = stopped;
        QVERIFY(TestSupport::runEventLoopUntil(stopped, 120000));
    }
    QCoreApplication::processEvents();   // the journal's flush
    QCOMPARE(answerer.unexpected, 0);
    std::printf("stopped\n");
    std::fflush(stdout);
    QTest::qWait(120000);
}

// An experiment's program killed (SIGKILL) in its second run: continued at the next start, the run
// keeps its condition and the session goes on with the conditions of the order drawn before the
// stop, to its summary, which records that order.
void ExperimentTest::continuedAfterAStop()
{
    TestSupport::requireAudioSink();
    TestSupport::DataHome home;
    QTemporaryDir results;
    const QString path = results.filePath("stopped.json");
    const QString stopped = runChildUntilStopped(path, shortExperiment("blocked", results.path()));
    QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
    const QString stem = results.filePath("EX_test001");
    const QJsonObject first = TestSupport::readJson(stem + "_run1_sinusoid_modulation depth.json");
    QVERIFY(first["condition"].isString());

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Retry);   // Retry is "Continue"
    window.offerUnfinishedRuns();
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.session.run(), 2);
    QCOMPARE(window.session.runCondition(), first["condition"].toString());   // the run a condition runs twice
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);

    const QJsonObject summary = TestSupport::readJson(stem + "_sinusoid_modulation depth_summary.json");
    QCOMPARE(summary["runs_saved"].toInt(), 4);
    QCOMPARE(summary["session_ended"].toBool(), true);
    const QJsonObject experiment = summary["experiment"].toObject();
    QCOMPARE(experiment["file"].toString(), path);
    const QJsonArray runConditions = experiment["run_conditions"].toArray();
    QCOMPARE(runConditions.size(), 4);
    QCOMPARE(runConditions[0].toString(), first["condition"].toString());
    QVERIFY(runConditions[2].toString() != runConditions[0].toString());
    for (int run = 1; run <= 4; ++run) {
        const QJsonObject parameters =
            TestSupport::readJson(stem + QString("_run%1_sinusoid_modulation depth.json").arg(run));
        const QString condition = runConditions[run - 1].toString();
        QCOMPARE(parameters["condition"].toString(), condition);
        QCOMPARE(parameters["ended_early"].toBool(), false);
        QCOMPARE(parameters["panel"].toObject()["modulation_frequency_deviant_hz"].toDouble(),
                 condition == "8 Hz" ? 8.0 : 32.0);
    }
    // The experiment summary holds the run saved before the stop and those after it.
    window.finishSummaryFits();
    const QString problem = experimentSummaryProblem(results.path(), bytesOf(path), "EX_test001_sinusoid_modulation depth_summary.txt");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}

// An experiment's session ended between its runs (End session) is continued at a later start from
// its summary: Load experiment with the summary's .json, and View and Go run the runs still to do, in
// the order drawn on the first day, into the same summary.
void ExperimentTest::continuedAnotherDay()
{
    TestSupport::requireAudioSink();
    QTemporaryDir results;
    const QString path = results.filePath("later.json");
    QVERIFY(writeFile(path, shortExperiment("blocked", results.path())));
    const QString summaryPath = results.filePath("EX_test001_sinusoid_modulation depth_summary.json");
    QJsonArray runConditions;
    {
        MainWindow window;
        window.show();
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(path);
        QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
        QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
        QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
        auto third = [&] { return window.session.run() == 3; };
        {
            ScriptedListener listener(window);
            listener.pauseWhen = third;
            QVERIFY(TestSupport::runEventLoopUntil(third, 120000));
        }
        answerer.answerBox(QMessageBox::Yes);
        QTest::mouseClick(window.pushButtonEndSession, Qt::LeftButton);
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected, 0);
        const QJsonObject summary = TestSupport::readJson(summaryPath);
        QCOMPARE(summary["runs_saved"].toInt(), 2);
        QCOMPARE(summary["session_ended"].toBool(), true);
        runConditions = summary["experiment"].toObject()["run_conditions"].toArray();
        // Two runs of one condition, none of the other yet.
        window.finishSummaryFits();
        const QString problem =
            experimentSummaryProblem(results.path(), bytesOf(path), "EX_test001_sinusoid_modulation depth_summary.txt");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(summaryPath);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(window.labelExperiment->text(),
             QString("Experiment later.json continued from EX_test001_sinusoid_modulation depth_summary.json: runs 3 "
                     "to 4; View and Go run them"));
    QCOMPARE(window.lineEditSubCode->text(), QString("EX"));
    QCOMPARE(window.lineEditModFreqDev->text().toDouble(), runConditions[2].toString() == "8 Hz" ? 8.0 : 32.0);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QCOMPARE(window.session.run(), 3);
    QCOMPARE(window.session.runCondition(), runConditions[2].toString());
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    const QJsonObject summary = TestSupport::readJson(summaryPath);
    QCOMPARE(summary["runs_saved"].toInt(), 4);
    QCOMPARE(summary["session_ended"].toBool(), true);
    QCOMPARE(summary["experiment"].toObject()["run_conditions"].toArray(), runConditions);
    for (int run = 1; run <= 4; ++run) {
        const QJsonObject parameters =
            TestSupport::readJson(results.filePath(QString("EX_test001_run%1_sinusoid_modulation depth.json").arg(run)));
        QCOMPARE(parameters["condition"].toString(), runConditions[run - 1].toString());
        QCOMPARE(summary["runs"].toArray()[run - 1].toObject()["run"].toInt(), run);
    }
    // The same experiment summary, the other day's runs in it.
    window.finishSummaryFits();
    const QString problem =
        experimentSummaryProblem(results.path(), bytesOf(path), "EX_test001_sinusoid_modulation depth_summary.txt");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(window.experimentChart && window.experimentChart->chartViewExperiment->isVisible());
    QCOMPARE(window.experimentChart->seriesRuns->count(), 4);
    // Nothing of it is left loaded: the next Go is the panel's own.
    QVERIFY(!window.experimentLoaded);
    QVERIFY(!window.labelExperiment->isVisible());
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());

    // A summary whose runs are all saved has nothing to continue.
    answerer.answerSave(summaryPath);
    answerer.answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY2(answerer.seen.last().text.contains("every run of it is saved (4 of 4)"), qPrintable(answerer.seen.last().text));
    QVERIFY(!window.experimentLoaded);
}

void ExperimentTest::experimentSummaryOfFiles_data()
{
    QTest::addColumn<QVector<FixtureRun>>("runs");
    auto one = [](const QString &condition, double threshold, int from, int count) {
        return FixtureRun{FixtureTrack{condition, threshold > 0.0, threshold, from, count}};
    };
    QTest::newRow("blocked") << QVector<FixtureRun>{one("8 Hz", 5.0, 0, 14), one("8 Hz", 7.0, 14, 12),
                                                    one("32 Hz", 3.0, 30, 13), one("32 Hz", 4.5, 3, 11)};
    // The conditions' rows stay in the file's order, whichever ran first.
    QTest::newRow("latin") << QVector<FixtureRun>{one("32 Hz", 3.0, 30, 13), one("32 Hz", 4.5, 3, 11),
                                                  one("8 Hz", 5.0, 0, 14), one("8 Hz", 7.0, 14, 12)};
    QTest::newRow("interleaved, a track ended early")
        << QVector<FixtureRun>{FixtureRun{{"8 Hz", true, 5.0, 0, 12}, {"32 Hz", true, 2.5, 20, 15}},
                               FixtureRun{{"8 Hz", true, 6.0, 5, 14}, {"32 Hz", false, 0.0, 9, 6}}};
    // Its answers count in the fit, not its threshold.
    QTest::newRow("a run ended early") << QVector<FixtureRun>{one("8 Hz", 5.0, 0, 14), one("8 Hz", 0.0, 14, 7),
                                                              one("32 Hz", 3.0, 30, 13)};
    QTest::newRow("a condition with no threshold yet") << QVector<FixtureRun>{one("8 Hz", 5.0, 0, 14)};
    QTest::newRow("no run yet") << QVector<FixtureRun>{};
}

// The summary made of a known set of run files: each condition's thresholds in run order, their mean,
// SD (n - 1) and n, and the fit of every answer of its runs (or tracks) pooled.
void ExperimentTest::experimentSummaryOfFiles()
{
    QFETCH(QVector<FixtureRun>, runs);
    QTemporaryDir own;
    QVector<ExperimentRunFile> files;
    for (int r = 0; r < runs.size(); ++r)
        files << ExperimentRunFile{r + 1, writeFixtureRun(own.path(), r + 1, runs[r])};
    const Experiment experiment = twoConditions();
    const ExperimentSummary summary = experimentSummaryFromFiles(experiment, files, "%");
    QCOMPARE(summary.rows.size(), 2);
    QCOMPARE(summary.runsPerCondition, 2);
    const QList<QByteArray> lines = experimentSummaryText(summary).split('\n');
    QCOMPARE(lines.size(), 4);   // header, two rows, the empty rest after the last line end
    QCOMPARE(lines[0], QByteArray("condition\tvaried\tvaried key\tvaried value\truns\tthreshold 1 (%)\tthreshold 2 (%)\t"
                                  "mean (%)\tSD (%)\tn\tfit threshold (%)\tfit ci95 low (%)\tfit ci95 high (%)\t"
                                  "fit trials\r"));
    const QJsonObject json = QJsonDocument::fromJson(experimentSummaryJson(summary, "S_summary.txt")).object();
    QCOMPARE(json["session_summary"].toString(), QString("S_summary.txt"));
    QCOMPARE(json["threshold_unit"].toString(), QString("%"));
    for (int c = 0; c < 2; ++c) {
        const QString name = experiment.conditions[c].name;
        const double hz = c == 0 ? 8.0 : 32.0;
        QVector<double> thresholds;
        QStringList runNumbers;
        QVector<TrialRecord> answers;
        for (int r = 0; r < runs.size(); ++r)
            for (const FixtureTrack &t : runs[r])
                if (t.condition == name) {
                    runNumbers << QString::number(r + 1);
                    if (t.hasThreshold)
                        thresholds << t.threshold;
                    answers += fixtureAnswers(t.answersFrom, t.count);
                }
        const ExperimentConditionRow &row = summary.rows[c];
        QCOMPARE(row.name, name);
        QCOMPARE(row.variedKey, QString("modulation_frequency_standard_hz"));
        QCOMPARE(row.variedValue, hz);
        QCOMPARE(row.runs.size(), runNumbers.size());
        QCOMPARE(row.statistics.count, thresholds.size());
        double mean = 0.0;
        for (double t : thresholds)
            mean += t / thresholds.size();
        double squares = 0.0;
        for (double t : thresholds)
            squares += (t - mean) * (t - mean);
        const PsychometricFit fit = answers.isEmpty() ? PsychometricFit() : fitPsychometric(answers, 2.0 / 3.0);
        QCOMPARE(row.fit.fitted, fit.fitted);
        QCOMPARE(row.fit.trials, answers.size());
        QCOMPARE(row.fit.threshold, fit.threshold);
        QCOMPARE(row.fit.ciLowOpen, fit.ciLowOpen);
        QCOMPARE(row.fit.ciLow, fit.ciLow);
        QCOMPARE(row.fit.ciHigh, fit.ciHigh);

        // The text file's row, cell by cell.
        const QList<QByteArray> cells = lines[c + 1].trimmed().split('\t');
        QCOMPARE(cells.size(), 14);
        QCOMPARE(cells[0], name.toUtf8());
        QCOMPARE(cells[1], QString("modulation_frequency_deviant_hz = %1; modulation_frequency_standard_hz = %1").arg(hz).toUtf8());
        QCOMPARE(cells[2], QByteArray("modulation_frequency_standard_hz"));
        QCOMPARE(cells[3].toDouble(), hz);
        QCOMPARE(QString::fromUtf8(cells[4]), runNumbers.join(' '));
        int slot = 5;
        for (int r = 0; r < runs.size(); ++r)
            for (const FixtureTrack &t : runs[r])
                if (t.condition == name)
                    QCOMPARE(cells[slot++], t.hasThreshold ? QString::asprintf("%.6f", t.threshold).toUtf8() : QByteArray());
        for (; slot < 7; ++slot)
            QCOMPARE(cells[slot], QByteArray());   // a run not done yet
        QCOMPARE(cells[7], thresholds.isEmpty() ? QByteArray() : QString::asprintf("%.6f", mean).toUtf8());
        QCOMPARE(cells[8], thresholds.size() < 2 ? QByteArray()
                                                 : QString::asprintf("%.6f", std::sqrt(squares / (thresholds.size() - 1))).toUtf8());
        QCOMPARE(cells[9].toInt(), thresholds.size());
        QCOMPARE(cells[10], fit.fitted ? QString::asprintf("%.6f", fit.threshold).toUtf8() : QByteArray());
        QCOMPARE(cells[11], fit.fitted && !fit.ciLowOpen ? QString::asprintf("%.6f", fit.ciLow).toUtf8() : QByteArray());
        QCOMPARE(cells[12], fit.fitted && !fit.ciHighOpen ? QString::asprintf("%.6f", fit.ciHigh).toUtf8() : QByteArray());
        QCOMPARE(cells[13].toInt(), answers.size());

        // The JSON's condition: its runs, figures and the fit keyed as a parameters file's.
        const QJsonObject j = json["conditions"].toArray()[c].toObject();
        QCOMPARE(j["condition"].toString(), name);
        QCOMPARE(j["varied"].toObject(), experiment.conditions[c].panel);
        QCOMPARE(j["varied_value"].toDouble(), hz);
        QCOMPARE(j["runs"].toArray().size(), runNumbers.size());
        QCOMPARE(j["thresholds_averaged"].toInt(), thresholds.size());
        QCOMPARE(j["threshold_mean"].isNull(), thresholds.isEmpty());
        QCOMPARE(j["threshold_sd"].isNull(), thresholds.size() < 2);
        const QJsonObject jfit = j["fit"].toObject();
        QCOMPARE(jfit["threshold"].isNull(), !fit.fitted);
        if (fit.fitted)
            QCOMPARE(jfit["ci95"].toArray()[0].isNull(), fit.ciLowOpen);
        QCOMPARE(jfit["trials"].toInt(), answers.size());
        if (answers.isEmpty())
            QCOMPARE(jfit["reason"].toString(), QString("no answered trials yet"));
        for (const QJsonValue &r : j["runs"].toArray()) {
            const QJsonObject run = r.toObject();
            QCOMPARE(run["track"].isNull(), runs[run["run"].toInt() - 1].size() == 1);
        }
    }
}

// The chart's points on logarithmic axes: each run's threshold at its condition's value, the means in
// the order of that value, a spread whose low end is at or below 0 drawn to the axis's bottom.
void ExperimentTest::experimentChartPoints()
{
    ExperimentSummary summary;
    summary.unit = "%";
    for (double hz : {32.0, 8.0}) {
        ExperimentConditionRow row;
        row.variedKey = "modulation_frequency_standard_hz";
        row.hasVariedValue = true;
        row.variedValue = hz;
        summary.rows << row;
    }
    ExperimentChartData data = experimentChartData(summary);
    QVERIFY(!data.hasThreshold);
    QVERIFY(data.runs.isEmpty() && data.means.isEmpty());
    QVERIFY(data.yLow > 0.0 && data.yHigh > data.yLow && data.xLow > 0.0 && data.xLow < 8.0 && data.xHigh > 32.0);

    summary.rows[0].runs = {{1, "a", 0, true, 2.0}, {2, "b", 0, true, 10.0}};
    summary.rows[0].statistics = {2, true, 6.0, true, 8.0};   // mean - SD below 0
    summary.rows[1].runs = {{3, "c", 0, false, 0.0}, {4, "d", 0, true, 5.0}};
    summary.rows[1].statistics = {1, true, 5.0, false, 0.0};
    data = experimentChartData(summary);
    QVERIFY(data.hasThreshold);
    QCOMPARE(data.xTitle, QString("modulation_frequency_standard_hz"));
    QCOMPARE(data.runs, (QVector<QPointF>{{32.0, 2.0}, {32.0, 10.0}, {8.0, 5.0}}));
    QCOMPARE(data.means, (QVector<QPointF>{{8.0, 5.0}, {32.0, 6.0}}));
    QCOMPARE(data.bars.size(), 1);
    for (const QPointF &p : data.bars[0])
        QVERIFY(p.x() > 0.0 && p.y() > 0.0 && std::isfinite(p.y()));
    QCOMPARE(data.bars[0][0].y(), data.yLow);
    QCOMPARE(data.bars[0][3].y(), 14.0);
    QVERIFY(data.yLow <= 2.0 && data.yHigh >= 14.0);
}

void ExperimentTest::experimentVariedKey_data()
{
    QTest::addColumn<QJsonArray>("panels");
    QTest::addColumn<QString>("key");
    QTest::newRow("a TMTF: the standard's rate, not the deviant's")
        << QJsonArray{QJsonObject{{"modulation_frequency_deviant_hz", 4}, {"modulation_frequency_standard_hz", 4}},
                      QJsonObject{{"modulation_frequency_deviant_hz", 8}, {"modulation_frequency_standard_hz", 8}}}
        << "modulation_frequency_standard_hz";
    QTest::newRow("a key the same in every condition varies nothing")
        << QJsonArray{QJsonObject{{"level_db_fs", -20}, {"number_of_reversals", 6}},
                      QJsonObject{{"level_db_fs", -20}, {"number_of_reversals", 8}}}
        << "number_of_reversals";
    QTest::newRow("texts only") << QJsonArray{QJsonObject{{"ear", "left"}}, QJsonObject{{"ear", "right"}}} << "";
    QTest::newRow("a key one condition does not set")
        << QJsonArray{QJsonObject{{"carrier_frequency_standard_hz", 500}}, QJsonObject{{"ramp_ms", 5}}} << "";
    QTest::newRow("one condition: its number") << QJsonArray{QJsonObject{{"ramp_ms", 5}}} << "ramp_ms";
}

void ExperimentTest::experimentVariedKey()
{
    QFETCH(QJsonArray, panels);
    QFETCH(QString, key);
    Experiment experiment;
    for (int i = 0; i < panels.size(); ++i)
        experiment.conditions << ExperimentCondition{QString::number(i), panels[i].toObject()};
    QCOMPARE(::experimentVariedKey(experiment), key);
    // Without a key the chart puts the conditions at 1, 2, ... in the file's order.
    ExperimentSummary summary = experimentSummaryGathered(experiment, {}, "Hz");
    for (ExperimentConditionRow &row : summary.rows) {
        row.runs = {{1, "f", 0, true, 3.0}};
        row.statistics = {1, true, 3.0, false, 0.0};
    }
    const ExperimentChartData data = experimentChartData(summary);
    QCOMPARE(data.xTitle, key.isEmpty() ? QString("Condition") : key);
    QCOMPARE(data.runs.size(), panels.size());
    for (int i = 0; i < panels.size(); ++i)
        QCOMPARE(data.runs[i].x(), key.isEmpty() ? i + 1.0 : panels[i].toObject()[key].toDouble());
}

void ExperimentTest::experimentSummaryThroughTheWindow_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("blocked") << "blocked";
    QTest::newRow("interleaved") << "interleaved";
}

// A short experiment through the real window: the experiment summary written after its runs is the one
// made again from the run files alone, its chart is shown during and after the experiment, and a
// single run after it hides it.
void ExperimentTest::experimentSummaryThroughTheWindow()
{
    QFETCH(QString, order);
    TestSupport::requireAudioSink();
    QTemporaryDir own;
    const QString path = own.filePath("am.json");
    const QByteArray bytes = shortExperiment(order, own.path());
    QVERIFY(writeFile(path, bytes));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(!window.experimentChart);   // none before an experiment runs
    const int fitsHere = fitsMadeOnThread(std::this_thread::get_id());
    window.lineEditSubCode->setText("XS");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    // From the experiment's start: no threshold yet.
    QVERIFY(window.experimentChart);
    QVERIFY(window.experimentChart->chartViewExperiment->isVisible());
    QVERIFY(window.experimentChart->labelNoThreshold->isVisible());
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(window.experimentChart->chartViewExperiment->isVisible());   // after the experiment too
    QVERIFY(!window.experimentChart->labelNoThreshold->isVisible());
    const int pointsShown = window.experimentChart->seriesRuns->count();
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());

    // A single run of the panel alone: no experiment chart, though the experiment's last fits (which
    // Go waits for) draw it once more.
    window.unloadExperiment();
    window.lineEditRunsInSession->setText("1");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.liveRun.inProgress);
    QVERIFY(!window.experimentChart->chartViewExperiment->isVisible());
    answerer.answerBox(QMessageBox::Yes);    // End run, before any answer: nothing to save
    QTest::mouseClick(window.pushButtonEndRun, Qt::LeftButton);
    QTRY_VERIFY(!window.liveRun.inProgress);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    window.finishSummaryFits();
    QVERIFY(!window.experimentChart->chartViewExperiment->isVisible());
    QCOMPARE(fitsMadeOnThread(std::this_thread::get_id()), fitsHere);   // none on the window's thread

    const QString stem = own.filePath("XS_test001_sinusoid_modulation depth");
    const QString written = stem + "_experiment.txt";
    QVERIFY2(QFile::exists(written), qPrintable(QDir(own.path()).entryList().join(", ")));
    Experiment experiment;
    QVERIFY(readExperimentText(bytes, panelCheck, &experiment).isEmpty());
    const QVector<ExperimentRunFile> runs = savedRuns(own.path());
    QCOMPARE(runs.size(), order == "interleaved" ? 2 : 4);
    const ExperimentSummary made = experimentSummaryFromFiles(experiment, runs, "%");
    QCOMPARE(bytesOf(written), experimentSummaryText(made));
    QCOMPARE(bytesOf(stem + "_experiment.json"),
             experimentSummaryJson(made, "XS_test001_sinusoid_modulation depth_summary.txt"));
    // Every condition had its runs, and its fit (not "being made").
    int thresholds = 0;
    for (const ExperimentConditionRow &row : made.rows) {
        QCOMPARE(row.runs.size(), 2);
        QVERIFY(!row.fit.reason.startsWith("being made"));
        QVERIFY(row.fit.trials > 0);
        for (const ExperimentRunThreshold &run : row.runs)
            thresholds += run.hasThreshold;
    }
    QVERIFY(thresholds > 0);
    QCOMPARE(pointsShown, thresholds);   // a point per run's threshold
}

// An experiment summary that cannot be written (a folder in its place) is told after each saved run
// (the runs' own files and the session summary are saved), and the session goes on.
void ExperimentTest::experimentSummaryNotWritten()
{
    TestSupport::requireAudioSink();
    QTemporaryDir own;
    const QString path = own.filePath("am.json");
    QVERIFY(writeFile(path, shortExperiment("interleaved", own.path())));
    const QString blocked = own.filePath("NW_test001_sinusoid_modulation depth_experiment.txt");
    QVERIFY(QDir().mkpath(blocked));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    QTest::mouseClick(window.pushButtonLoadExperiment, Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    window.lineEditSubCode->setText("NW");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    answerer.answerBox(QMessageBox::Ok);
    answerer.answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    {
        ScriptedListener listener(window);
        QTRY_VERIFY_WITH_TIMEOUT(window.subjectWindow->pushButtonDone->isVisible(), 240000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.seen.size(), 3);   // the file dialog, then a warning after each of the two runs
    for (int i = 1; i < 3; ++i)
        QVERIFY2(answerer.seen[i].text.startsWith("The experiment summary could not be written:\r\n" + blocked),
                 qPrintable(answerer.seen[i].text));
    QCOMPARE(TestSupport::readJson(own.filePath("NW_test001_sinusoid_modulation depth_summary.json"))["runs_saved"].toInt(), 2);
    window.finishSummaryFits();   // a fit's write that fails again is not told again
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(QFileInfo(blocked).isDir());
    QTest::keyClick(window.subjectWindow->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!window.subjectWindow->isVisible());
}

// An experiment's run whose program stopped, saved from its journal at the next start (ended early):
// the experiment summary has it, its answers in its condition's fit, no threshold of it.
void ExperimentTest::experimentRunSavedFromItsJournal()
{
    TestSupport::requireAudioSink();
    TestSupport::DataHome home;
    QTemporaryDir results;
    const QString path = results.filePath("stopped.json");
    const QString stopped = runChildUntilStopped(path, shortExperiment("blocked", results.path()));
    QVERIFY2(stopped.isEmpty(), qPrintable(stopped));

    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Save);
    answerer.answerSaveAsProposed();
    window.offerUnfinishedRuns();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    window.finishSummaryFits();
    const QString session = "EX_test001_sinusoid_modulation depth_summary.txt";
    const QString problem = experimentSummaryProblem(results.path(), bytesOf(path), session);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QJsonObject summary = TestSupport::readJson(results.filePath("EX_test001_sinusoid_modulation depth_experiment.json"));
    int runs = 0, thresholds = 0;
    for (const QJsonValue &condition : summary["conditions"].toArray()) {
        runs += condition.toObject()["runs"].toArray().size();
        thresholds += condition.toObject()["thresholds_averaged"].toInt();
    }
    QCOMPARE(runs, 2);         // the run saved before the stop, and the one saved from its journal
    QCOMPARE(thresholds, 1);   // which ended early
}

PELMORA_TEST_MAIN(ExperimentTest)
#include "tst_experiment.moc"
