#include "coretestsupport.h"

#include "procedure/journal.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/runrecord.h"
#include "procedure/runsummary.h"
#include "procedure/session.h"
#include "procedure/sessionsummary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// A session stepped run by run without a window: its runs, the seed each starts with, the summary
// beside the runs' files, and a session rejoined from a run continued after a stop.
class SessionCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void runByRun_data();
    void runByRun();
    void rejoinedSession_data();
    void rejoinedSession();
    void recoveredRunEndsItsSession();
    void askedSeeds();
    void summaryWriteFails();
    void sessionFitPoolsItsRuns();
};

namespace {

const QString sessionName = QStringLiteral("T1_test001_noise_modulation depth.txt");

// Fresh seeds 1001, 1002, ... in the order runs ask for them.
struct CountingEntropy
{
    std::uint32_t next = 1000;
    std::uint32_t operator()() { return ++next; }
};

// A run of modulation depth: finished (six trials, three reversals, threshold from the last two)
// or ended early after three trials; `shift` makes each run's values its own.
RunRecord makeRun(bool finished, double shift, std::uint32_t seed, int sessionRun = 0, int sessionRuns = 0)
{
    RunRecord run;
    run.mainParameter = 1;
    run.cfStd = 1000.0;
    run.nReversals = 3;
    run.nReversalsToCalc = 2;
    QJsonObject panel{{"subject_code", "T1"}, {"session_type", 1}, {"session", 1}, {"sound_type", 1},
                      {"main_parameter", 1}};
    run.start = QJsonObject{{"panel", panel}, {"seed", double(seed)}};
    const QVector<bool> correct{true, true, false, true, false, true};
    for (int i = 0; i < (finished ? 6 : 3); ++i) {
        TrialRecord trial;
        trial.testedValue = shift / (i + 1);
        trial.stimPosition = 2;
        trial.response = correct[i] ? 2 : 3;
        trial.correct = correct[i];
        trial.reactionTime = 400.0 + 25.0 * i;
        run.trials << trial;
    }
    run.reversalValues = reversalValuesOf(run.trials, run.nReversals);
    run.finished = finished;
    if (finished)
        summarizeRun(run.reversalValues, run.nReversals, run.nReversalsToCalc, run.trials, &run.threshold,
                     &run.reactionTime);
    run.sessionRun = sessionRun;
    run.sessionRuns = sessionRuns;
    return run;
}

// The run's results and parameters files, as a save writes them.
bool saveRun(const RunRecord &run, const QString &path)
{
    QString failedPath, reason;
    return writeFiles({{path, resultsText(run.trials, run.mainParameter, run.cfStd)},
                       {parametersPath(path), parametersText(run, path)}},
                      &failedPath, &reason);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The run numbers of the summary's .json rows, and of its .txt's, which must agree.
QVector<int> summaryRuns(const QString &summary)
{
    QVector<int> runs;
    for (const QJsonValue &row : readJson(parametersPath(summary)).value("runs").toArray())
        runs << row.toObject().value("run").toInt();
    QVector<int> textRuns;
    const QList<QByteArray> lines = readAll(summary).split('\n');
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            textRuns << lines[i].split('\t').value(0).toInt();
    return textRuns == runs ? runs : QVector<int>{-1};
}

} // namespace

void SessionCoreTest::runByRun_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("outcomes");   // each run that starts: f finished and saved, e ended early and
                                             // saved, d discarded; fewer than runs: "End session" after the last
    QTest::addColumn<qint64>("firstSeed");   // asked for the first run; -1: none asked
    QTest::newRow("three runs, all finished") << 3 << "fff" << qint64(2549261110u);
    QTest::newRow("two runs, no seed asked") << 2 << "ff" << qint64(-1);
    QTest::newRow("the second ended early, the session with it") << 3 << "fe" << qint64(7);
    QTest::newRow("the first discarded") << 3 << "dff" << qint64(0);
    QTest::newRow("the last discarded") << 2 << "fd" << qint64(4294967295u);
    QTest::newRow("every run discarded") << 2 << "dd" << qint64(5);
    QTest::newRow("ended in its first run, unsaved") << 4 << "d" << qint64(-1);
    QTest::newRow("ended early only") << 2 << "ee" << qint64(11);
}

// Go draws the first run's seed and begins the session; each run then ends saved or not and the next
// draws its own; the summary follows every saved run and says at the end that the session has ended.
void SessionCoreTest::runByRun()
{
    QFETCH(int, runs);
    QFETCH(QString, outcomes);
    QFETCH(qint64, firstSeed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CountingEntropy entropy;
    Session session(std::ref(entropy));
    QCOMPARE(session.runs(), 0);
    if (firstSeed >= 0)
        session.askSeed(std::uint32_t(firstSeed));
    const RunSeed first = session.drawRunSeed();
    QCOMPARE(first.seed, firstSeed >= 0 ? std::uint32_t(firstSeed) : 1001u);
    QVERIFY(first.replayOf.isEmpty());
    session.plan(runs, 1, first.seed);
    QCOMPARE(session.statusText(), QString("Session: run 1 of %1; 0 saved").arg(runs));

    QMap<int, std::uint32_t> seeds{{1, first.seed}};
    QVector<int> saved;
    const QString summary = dir.filePath("T1_test001_noise_modulation depth_summary.txt");
    for (int k = 1; k <= outcomes.size(); ++k) {
        QCOMPARE(session.runs(), runs);
        QCOMPARE(session.run(), k);
        const QChar outcome = outcomes[k - 1];
        if (outcome != 'd') {
            const RunRecord run = makeRun(outcome == 'f', 0.5 + 0.01 * k, seeds[k]);
            const QString path = dir.filePath(QString("T1_test001_run%1_noise_modulation depth.txt").arg(k));
            QVERIFY(saveRun(run, path));
            session.recordRun(run, path);
            QString failedPath, reason;
            QVERIFY2(session.writeSummary(sessionName, &failedPath, &reason), qPrintable(failedPath + ": " + reason));
            saved << k;
            // On the disk after every saved run: a stop now leaves it.
            QCOMPARE(session.summaryPath(), summary);
            QCOMPARE(summaryRuns(summary), saved);
            const QJsonObject json = readJson(parametersPath(summary));
            QCOMPARE(json.value("session_ended").toBool(true), false);
            QCOMPARE(json.value("runs_planned").toInt(), runs);
            QCOMPARE(json.value("session").toObject().value("subject_code").toString(), QString("T1"));
            QCOMPARE(session.rows().last().endedEarly, outcome == 'e');
        }
        const QString status = session.statusText();
        QVERIFY2(status.startsWith(QString("Session: run %1 of %2; %3 saved").arg(k).arg(runs).arg(saved.size())),
                 qPrintable(status));
        QVERIFY(!status.contains("summary"));
        if (k < outcomes.size()) {
            QVERIFY(session.nextRun());
            seeds[k + 1] = session.drawRunSeed().seed;
        }
    }
    if (outcomes.size() == runs)
        QVERIFY(!session.nextRun());   // the last run: the session ends
    QCOMPARE(session.run(), outcomes.size());

    QString failedPath, reason;
    QVERIFY2(session.conclude(sessionName, &failedPath, &reason), qPrintable(failedPath + ": " + reason));
    QCOMPARE(session.runs(), 0);
    QCOMPARE(session.run(), 0);
    QVERIFY(session.ended());
    QVERIFY(!session.nextRun());
    QString otherPath;
    QVERIFY(session.conclude(sessionName, &otherPath, &reason));   // once
    QVERIFY(otherPath.isEmpty());

    // Each later run a fresh seed of its own, in order.
    for (int k = 2; k <= outcomes.size(); ++k)
        QCOMPARE(seeds[k], 1000u + (firstSeed >= 0 ? k - 1 : k));
    QCOMPARE(session.runSeeds(), seeds);

    QVector<int> rowRuns;
    for (const SessionRunRow &row : session.rows())
        rowRuns << row.run;
    QCOMPARE(rowRuns, saved);
    const QString status = session.statusText();
    QVERIFY2(status.startsWith(QString("Session ended: %1 of %2 runs saved").arg(saved.size()).arg(runs)),
             qPrintable(status));
    const int finished = outcomes.count('f');
    QCOMPARE(status.contains("; mean threshold "), finished > 0);
    QCOMPARE(status.contains(" %"), finished > 0);
    QCOMPARE(status.contains(", SD "), finished > 1);
    if (saved.isEmpty()) {
        // Nothing saved, nothing written.
        QVERIFY(session.summaryPath().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        return;
    }
    QVERIFY2(status.endsWith("; summary: " + summary), qPrintable(status));
    QCOMPARE(summaryRuns(summary), saved);
    const QJsonObject json = readJson(parametersPath(summary));
    QCOMPARE(json.value("session_ended").toBool(), true);
    QCOMPARE(json.value("runs_planned").toInt(), runs);
    QCOMPARE(json.value("runs_saved").toInt(), saved.size());
    QCOMPARE(json.value("thresholds_averaged").toInt(), finished);
    QVERIFY(readAll(summary).startsWith("run\tfile\tthreshold (%)\t"));
}

void SessionCoreTest::rejoinedSession_data()
{
    QTest::addColumn<int>("stopIn");   // the run continued from its journal
    QTest::newRow("in run 2 of 3, the summary holding run 1") << 2;
    QTest::newRow("in run 1 of 3, no summary yet") << 1;
    QTest::newRow("in run 3 of 3") << 3;
}

// A program stopped in the middle of a run of a session; the run continued at the next start rejoins
// the session with its summary's rows, is saved into the same summary, and the session goes on.
void SessionCoreTest::rejoinedSession()
{
    QFETCH(int, stopIn);
    QTemporaryDir dir;
    CountingEntropy entropy;
    QString summary;
    {
        Session before(std::ref(entropy));
        before.plan(3, 1, before.drawRunSeed().seed);
        for (int k = 1; k < stopIn; ++k) {
            const RunRecord run = makeRun(true, 0.5 + 0.01 * k, before.runSeeds().value(k));
            const QString path = dir.filePath(QString("run%1.txt").arg(k));
            QVERIFY(saveRun(run, path));
            before.recordRun(run, path);
            QString failedPath, reason;
            QVERIFY(before.writeSummary(sessionName, &failedPath, &reason));
            QVERIFY(before.nextRun());
            before.drawRunSeed();
        }
        summary = before.summaryPath();
    }
    QCOMPARE(summary.isEmpty(), stopIn == 1);

    // The run as its journal holds it.
    RunRecord continued = makeRun(true, 0.7, 424242u, stopIn, 3);
    continued.sessionSummary = summary;
    Session session(std::ref(entropy));
    session.rejoin(continued);
    QCOMPARE(session.runs(), 3);
    QCOMPARE(session.run(), stopIn);
    QVERIFY(!session.ended());
    QCOMPARE(session.rows().size(), stopIn - 1);
    QCOMPARE(session.summaryPath(), summary);
    QCOMPARE(session.unit(), QString("%"));
    QCOMPARE(session.panel().value("subject_code").toString(), QString("T1"));
    QCOMPARE(session.runSeeds(), (QMap<int, std::uint32_t>{{stopIn, 424242u}}));
    QVERIFY(session.statusText().startsWith(QString("Session: run %1 of 3; %2 saved").arg(stopIn).arg(stopIn - 1)));

    const QString path = dir.filePath(QString("run%1.txt").arg(stopIn));
    QVERIFY(saveRun(continued, path));
    session.recordRun(continued, path);
    QString failedPath, reason;
    QVERIFY(session.writeSummary(sessionName, &failedPath, &reason));
    if (stopIn == 1)
        QCOMPARE(session.summaryPath(), dir.filePath("T1_test001_noise_modulation depth_summary.txt"));
    else
        QCOMPARE(session.summaryPath(), summary);
    QVector<int> expected;
    for (int k = 1; k <= stopIn; ++k)
        expected << k;
    QCOMPARE(summaryRuns(session.summaryPath()), expected);
    // The session goes on to its last run, each with a fresh seed.
    for (int k = stopIn + 1; k <= 3; ++k) {
        QVERIFY(session.nextRun());
        const std::uint32_t seed = session.drawRunSeed().seed;
        QCOMPARE(session.runSeeds().value(k), seed);
        const RunRecord run = makeRun(false, 0.9, seed);
        const QString next = dir.filePath(QString("run%1.txt").arg(k));
        QVERIFY(saveRun(run, next));
        session.recordRun(run, next);
        QVERIFY(session.writeSummary(sessionName, &failedPath, &reason));
        expected << k;
    }
    QVERIFY(!session.nextRun());
    QVERIFY(session.conclude(sessionName, &failedPath, &reason));
    QCOMPARE(summaryRuns(session.summaryPath()), expected);
    QCOMPARE(readJson(parametersPath(session.summaryPath())).value("session_ended").toBool(), true);
}

// A run of a session saved from its journal instead of continued joins its summary, which says the
// session has ended; a session without a summary gets one beside the run, never over another's.
void SessionCoreTest::recoveredRunEndsItsSession()
{
    QTemporaryDir dir;
    QString failedPath, reason;
    // A single run is no session's: nothing is written.
    const RunRecord single = makeRun(true, 0.5, 1);
    QVERIFY(saveRun(single, dir.filePath("single.txt")));
    QVERIFY(Session::summarizeRecoveredRun(single, dir.filePath("single.txt"), sessionName, &failedPath, &reason));
    QCOMPARE(QDir(dir.path()).entryList({"*summary*"}, QDir::Files), QStringList());

    // A summary of another session of that name is already there.
    const QString taken = dir.filePath("T1_test001_noise_modulation depth_summary.txt");
    QFile other(taken);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("another session's\r\n");
    other.close();
    const RunRecord run = makeRun(false, 0.5, 2, 2, 3);
    const QString path = dir.filePath("run2.txt");
    QVERIFY(saveRun(run, path));
    QVERIFY(Session::summarizeRecoveredRun(run, path, sessionName, &failedPath, &reason));
    QCOMPARE(readAll(taken), QByteArray("another session's\r\n"));
    const QString made = dir.filePath("T1_test001_noise_modulation depth_summary-2.txt");
    QCOMPARE(summaryRuns(made), QVector<int>{2});
    const QJsonObject json = readJson(parametersPath(made));
    QCOMPARE(json.value("session_ended").toBool(), true);
    QCOMPARE(json.value("runs_planned").toInt(), 3);
    QCOMPARE(json.value("runs").toArray().at(0).toObject().value("ended_early").toBool(), true);
}

// The seed a run starts with: asked for (a test, a replay) or fresh, the ask used up by one run, and
// given back when that run did not start.
void SessionCoreTest::askedSeeds()
{
    CountingEntropy entropy;
    Session session(std::ref(entropy));
    QVERIFY(!session.seedAsked());
    QCOMPARE(session.drawRunSeed().seed, 1001u);
    session.restoreAskedSeed();   // a fresh seed is not kept
    QVERIFY(!session.seedAsked());

    session.askReplay(77u, "a.json");
    QVERIFY(session.seedAsked());
    RunSeed drawn = session.drawRunSeed();
    QCOMPARE(drawn.seed, 77u);
    QCOMPARE(drawn.replayOf, QString("a.json"));
    QVERIFY(!session.seedAsked());
    session.restoreAskedSeed();   // the replay did not start: the next Go plays it again
    QVERIFY(session.seedAsked());
    drawn = session.drawRunSeed();
    QCOMPARE(drawn.seed, 77u);
    QCOMPARE(drawn.replayOf, QString("a.json"));
    drawn = session.drawRunSeed();
    QCOMPARE(drawn.seed, 1002u);
    QVERIFY(drawn.replayOf.isEmpty());

    // New settings forget a replay chosen before.
    session.askReplay(78u, "b.json");
    session.forgetAskedSeed();
    drawn = session.drawRunSeed();
    QCOMPARE(drawn.seed, 1003u);
    QVERIFY(drawn.replayOf.isEmpty());

    // A single run's seed is no session's.
    QVERIFY(session.runSeeds().isEmpty());
    session.plan(2, 0, 5u);
    QCOMPARE(session.unit(), QString("Hz"));
    session.beginSingleRun();
    QCOMPARE(session.runs(), 0);
    session.drawRunSeed();
    QCOMPARE(session.runSeeds(), (QMap<int, std::uint32_t>{{1, 5u}}));

    // The system's entropy by default: two draws are not the same seed but once in 2^32.
    Session system;
    const std::uint32_t a = system.drawRunSeed().seed;
    const std::uint32_t b = system.drawRunSeed().seed;
    QVERIFY(a != b);
}

// A summary that cannot be written says which file and why; the rows are kept, and the next write
// (after the next run) puts the whole summary down.
void SessionCoreTest::summaryWriteFails()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("results");
    Session session;
    session.plan(2, 1, 3u);
    const RunRecord run = makeRun(true, 0.5, 3u);
    const QString path = folder + "/run1.txt";
    QVERIFY(saveRun(run, path));
    session.recordRun(run, path);
    // The results folder is a file now: the summary beside the run cannot be made.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString failedPath, reason;
    QVERIFY(!session.writeSummary(sessionName, &failedPath, &reason));
    QCOMPARE(failedPath, folder + "/T1_test001_noise_modulation depth_summary.txt");
    QVERIFY(!reason.isEmpty());
    QCOMPARE(session.rows().size(), 1);

    QVERIFY(QFile::remove(folder));
    QVERIFY(session.nextRun());
    const RunRecord second = makeRun(true, 0.6, session.drawRunSeed().seed);
    QVERIFY(saveRun(second, folder + "/run2.txt"));
    session.recordRun(second, folder + "/run2.txt");
    QVERIFY(session.conclude(sessionName, &failedPath, &reason));
    QCOMPARE(summaryRuns(session.summaryPath()), (QVector<int>{1, 2}));
}

// The session's fit pools every answer of its runs, as read back from their saved files: two runs
// that split the answers of one data set give the fit of the whole set.
void SessionCoreTest::sessionFitPoolsItsRuns()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QVector<double> values{0.05, 0.1, 0.2};   // fractions: 5, 10 and 20 %
    const QVector<int> correct{12, 16, 19};         // of 20 at each
    QVector<SessionRunRow> rows;
    for (int part = 0; part < 2; ++part) {
        RunRecord run;
        run.mainParameter = 1;
        run.cfStd = 1000.0;
        run.finished = false;
        for (int v = 0; v < values.size(); ++v)
            for (int i = part * 10; i < part * 10 + 10; ++i) {
                TrialRecord trial;
                trial.testedValue = values[v];
                trial.stimPosition = 2;
                trial.correct = i < correct[v];
                trial.response = trial.correct ? 2 : 3;
                trial.reactionTime = 400.0;
                run.trials.append(trial);
            }
        const QString path = folder.filePath(QString("run%1.txt").arg(part + 1));
        QString failed, reason;
        QVERIFY(writeFiles({{path, resultsText(run.trials, run.mainParameter, run.cfStd)},
                            {parametersPath(path), parametersText(run, path)}}, &failed, &reason));
        SessionRunRow row;
        row.run = part + 1;
        row.path = path;
        QVERIFY(readSessionRunFiles(&row));
        QCOMPARE(row.targetP, 2.0 / 3.0);
        rows << row;
    }
    QVector<StimulusLevel> whole;
    for (int v = 0; v < values.size(); ++v)
        whole.append({100.0 * values[v], 20, correct[v]});
    const PsychometricFit expected = fitPsychometric(whole, 2.0 / 3.0);
    const PsychometricFit pooled = sessionFit(rows);
    QVERIFY2(pooled.fitted, qPrintable(pooled.reason));
    QCOMPARE(pooled.trials, 60);
    QVERIFY(std::fabs(pooled.threshold / expected.threshold - 1.0) < 1e-6);
    QVERIFY(std::fabs(pooled.ciHigh / expected.ciHigh - 1.0) < 1e-6);
    const QJsonObject json = QJsonDocument::fromJson(summaryJson(rows, "%", {}, 2, true)).object();
    QVERIFY(std::fabs(json.value("fit").toObject().value("threshold").toDouble() / expected.threshold - 1.0) < 1e-6);

    // A run whose files are gone has no answers and no say; runs fitted at different targets no fit.
    SessionRunRow gone;
    gone.run = 3;
    QVERIFY(sessionFit(rows + QVector<SessionRunRow>{gone}).fitted);
    rows[1].targetP = 0.7071;
    QVERIFY(!sessionFit(rows).fitted);
    QVERIFY(!sessionFit(rows).reason.isEmpty());
}

PELMORA_CORE_TEST_MAIN(SessionCoreTest)
#include "tst_sessioncore.moc"
