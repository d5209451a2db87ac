#include "coretestsupport.h"

#include "procedure/journal.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/liverun.h"
#include "procedure/sessionparameters.h"
#include "procedure/trackrule.h"
#include "procedure/trackrules.h"
#include "procedure/randomgenerator.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// One staircase track stepped answer by answer with no window: its rule, its records, its
// generator, and the files made from it.
class StaircaseTrackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void followsTheRule_data();
    void followsTheRule();
    void drawsTheDeviantsIntervalFromTheSeed();
    void failuresAreRecordedNotScored();
    void filesFromTheTrack();
    void ruleFollowsTheRecord();
    void journalReplaysTheRunsRule();
};

namespace {

// A modulation-depth run from 50 %, steps of 2, 2, then 1 dB, ending at nReversals.
void prepare(SessionParameters &p, int nReversals, int toCalc)
{
    p.mainParameter = 1;
    p.modDepth = {0.0, 0.5};
    p.stepSizes = {2, 2, 1, 1};
    p.nReversals = nReversals;
    p.nReversalsToCalc = toCalc;
}

// value × 10^(steps × dB / 20), written out.
double step(double value, int steps, int dB)
{
    return value * std::pow(10.0, steps * dB / 20.0);
}

// Plays `script` ('c' correct, 'w' wrong) as the window does: a trial started, its deviant
// interval drawn, answered, counted, and stepped unless the track is finished. Stops at the end.
int play(StaircaseTrack &track, const QByteArray &script)
{
    int answered = 0;
    for (char c : script) {
        if (!track.startTrial())
            break;
        const int position = track.chooseStimPosition();
        track.answer(c == 'c' ? position : 1, 400.0 + 10 * answered);
        ++answered;
        track.countReversal();
        if (track.finished())
            break;
        track.applyStep();
    }
    return answered;
}

} // namespace

void StaircaseTrackTest::followsTheRule_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<int>("answered");           // answers taken before the track finished (or all)
    QTest::addColumn<QVector<int>>("reversals"); // trial numbers (from 1) whose answer was a reversal
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("direction");          // the last answer's step direction

    const int weighted = WeightedUpDownRule, twoDown = TwoDownOneUpRule, threeDown = ThreeDownOneUpRule;
    QTest::newRow("all correct: no reversal, steps down") << weighted << QByteArray("cccc") << 3 << 4 << QVector<int>{} << false << -1;
    QTest::newRow("a wrong answer after correct ones") << weighted << QByteArray("ccw") << 3 << 3 << QVector<int>{3} << false << 2;
    QTest::newRow("first answer wrong is no reversal") << weighted << QByteArray("wwc") << 3 << 3 << QVector<int>{3} << false << -1;
    QTest::newRow("ends at the third reversal; later answers unused")
        << weighted << QByteArray("cwwcwcc") << 3 << 5 << QVector<int>{2, 4, 5} << true << 2;
    QTest::newRow("alternating, two reversals") << weighted << QByteArray("cwc") << 2 << 3 << QVector<int>{2, 3} << true << -1;
    QTest::newRow("2-down: a lone correct answer leaves the value")
        << twoDown << QByteArray("cwc") << 3 << 3 << QVector<int>{} << false << 1;
    QTest::newRow("2-down: ends at the third reversal")
        << twoDown << QByteArray("wccwccw") << 3 << 6 << QVector<int>{3, 4, 6} << true << -1;
    QTest::newRow("3-down: two reversals") << threeDown << QByteArray("cccwccc") << 2 << 7 << QVector<int>{4, 7} << true << -1;
}

// Trial by trial the track's records are what the pure rule gives for the same answers, and the
// deviant's value is the rule's value for the next trial.
void StaircaseTrackTest::followsTheRule()
{
    QFETCH(int, rule);
    QFETCH(QByteArray, script);
    QFETCH(int, nReversals);
    QFETCH(int, answered);
    QFETCH(QVector<int>, reversals);
    QFETCH(bool, finished);
    QFETCH(int, direction);

    SessionParameters p;
    prepare(p, nReversals, 2);
    p.rule = rule;
    RandomGenerator generator;
    generator.seed(7);
    StaircaseTrack track(&p, &generator);

    const StaircaseRule steps = staircaseRule(p);
    StaircaseState expected;
    expected.value = 0.5;
    QVector<int> reversedAt;
    for (char c : script) {
        if (expected.finished)
            break;
        QVERIFY(track.startTrial());
        const int position = track.chooseStimPosition();
        QCOMPARE(p.modDepth[1], expected.value);   // the value played
        const bool correct = c == 'c';
        const bool reversal = track.rule().isReversal(track.stepState(), correct);
        QCOMPARE(reversal, nextStaircaseState(steps, expected, correct).reversalValues.size() >
                               expected.reversalValues.size());
        if (rule == WeightedUpDownRule)   // each change of correctness
            QCOMPARE(reversal, expected.answered >= 1 && expected.lastCorrect != correct);
        track.answer(correct ? position : 1, 500.0);
        QCOMPARE(track.trials.last().correct, correct);
        QCOMPARE(track.trials.last().testedValue, expected.value);
        track.countReversal();
        const int before = expected.reversalValues.size();
        expected = nextStaircaseState(steps, expected, correct);
        if (expected.reversalValues.size() > before)
            reversedAt << expected.answered;
        QCOMPARE(track.stepDirection, expected.stepDirection);
        QCOMPARE(track.correctRun, expected.correctRun);
        QCOMPARE(track.steps, expected.steps);
        QCOMPARE(track.reachedReversals(), expected.reversalValues);
        QCOMPARE(track.finished(), expected.finished);
        if (!track.finished())
            QVERIFY(track.applyStep());
    }
    QCOMPARE(track.trials.size(), answered);
    QCOMPARE(reversedAt, reversals);
    QCOMPARE(track.finished(), finished);
    QCOMPARE(track.startTrial(), !finished);   // no trial is played after the last reversal
    QCOMPARE(track.stepDirection, direction);
    if (!finished)
        QCOMPARE(p.modDepth[1], expected.value);

    // The threshold: the mean of the last two reversals reached.
    track.computeResults();
    const QVector<double> used = track.reachedReversals().mid(qMax(0, track.reachedReversals().size() - 2));
    double mean = 0.0;
    for (double v : used)
        mean += v / used.size();
    if (finished)
        QCOMPARE(track.threshold, mean);
    QCOMPARE(track.reactionTime, track.trials.isEmpty() ? 0.0 : 500.0);
}

// The deviant's interval takes one value of the shared generator per trial, 2 + the value's
// parity: a seed names the positions, and anything else drawing from the generator in between
// (the noise) moves them on.
void StaircaseTrackTest::drawsTheDeviantsIntervalFromTheSeed()
{
    SessionParameters p;
    prepare(p, 14, 8);
    RandomGenerator generator;
    generator.seed(20261231);
    StaircaseTrack track(&p, &generator);
    // The generator's sequence written out: state × 1103515245 + 12345 (mod 2^32), bits 16..30.
    quint32 state = 20261231u;
    QVector<int> positions, expected;
    for (int i = 0; i < 12; ++i) {
        state = state * 1103515245u + 12345u;
        expected << 2 + int((state >> 16) & 0x7FFFu) % 2;
        positions << track.chooseStimPosition();
        QCOMPARE(track.stimPosition, positions.last());
    }
    QCOMPARE(positions, expected);
    QVERIFY(positions.contains(2) && positions.contains(3));
    QCOMPARE(generator.currentState(), state);

    generator.next();   // a draw of the sounds between two trials
    state = state * 1103515245u + 12345u;
    state = state * 1103515245u + 12345u;
    QCOMPARE(track.chooseStimPosition(), 2 + int((state >> 16) & 0x7FFFu) % 2);
}

// A trial whose sound failed is counted as a trial but not scored; a second failure while the first
// is undecided is the same trial; the decided failures go into the record and the journal.
void StaircaseTrackTest::failuresAreRecordedNotScored()
{
    SessionParameters p;
    prepare(p, 3, 2);
    LiveRun run(&p);
    run.go(QDateTime::fromString("2026-12-31T10:00:00.000+01:00", Qt::ISODateWithMs));
    StaircaseTrack &track = run.track;
    track.reset();

    QVERIFY(!track.settleFailure("played again"));   // none to settle
    QVERIFY(track.startTrial());
    track.chooseStimPosition();
    track.recordFailure({1, "the sound stopped", "2026-12-31T10:00:01.000+01:00", QString(), {"sink", 48000}});
    track.recordFailure({1, "again", "2026-12-31T10:00:02.000+01:00", QString(), {}});
    QCOMPARE(track.failures.size(), 1);
    QCOMPARE(track.failures[0].what, QString("the sound stopped"));
    QVERIFY(track.settleFailure("played again"));
    QVERIFY(!track.settleFailure("run ended"));
    QCOMPARE(track.failures[0].outcome, QString("played again"));
    QVERIFY(track.trials.isEmpty());
    QCOMPARE(track.reversalCount, 0);

    // Played again: the trial counts twice, the answer once.
    QVERIFY(track.startTrial());
    const int position = track.chooseStimPosition();
    track.answer(position, 450.0);
    track.countReversal();
    QCOMPARE(track.trialCount, 2);
    QCOMPARE(track.trials.size(), 1);

    const RunRecord record = run.record(QJsonObject{{"program", "x"}});
    QCOMPARE(record.failures.size(), 1);
    QCOMPARE(record.trials.size(), 1);
    RunRecord back;
    QVERIFY(parseJournal(run.journalText(record, QDateTime::currentDateTime()), &back));
    QCOMPARE(back.failures.size(), 1);
    QCOMPARE(back.failures[0].outcome, QString("played again"));
    QCOMPARE(back.trials.size(), 1);

    // A new run: every record of the last one gone.
    run.go(QDateTime::currentDateTime());
    track.reset();
    QVERIFY(track.failures.isEmpty() && track.trials.isEmpty());
    QCOMPARE(track.trialCount, 0);
    QCOMPARE(track.stimPosition, 0);
}

// The results file, the parameters file and the journal of a finished track hold its trials,
// reversals and threshold; the journal read back gives the same record.
void StaircaseTrackTest::filesFromTheTrack()
{
    SessionParameters p;
    prepare(p, 3, 2);
    LiveRun run(&p);
    RandomGenerator &generator = run.generator;
    generator.seed(99);
    run.go(QDateTime::fromString("2026-12-31T10:00:00.000+01:00", Qt::ISODateWithMs));
    run.track.reset();
    QCOMPARE(play(run.track, "ccwcw"), 5);
    QVERIFY(run.track.finished());
    run.track.computeResults();
    run.inProgress = false;
    run.finished = true;
    run.endTime = QDateTime::fromString("2026-12-31T10:05:00.000+01:00", Qt::ISODateWithMs);

    run.devices = {{"sink", 48000}};
    const RunRecord record = run.record(QJsonObject{{"program", "Pelmora"}});
    // From 0.5 two steps down at 2 dB; the wrong third answer reverses there and goes two up at
    // 2 dB; the fourth reverses and goes one down at 1 dB (two reversals so far); the fifth ends it.
    const double third = step(0.5, -2, 2);
    const double fourth = step(third, 2, 2);
    const double fifth = step(fourth, -1, 1);
    QCOMPARE(record.reversalValues, (QVector<double>{third, fourth, fifth}));
    QCOMPARE(record.threshold, (fourth + fifth) / 2);
    QCOMPARE(record.reactionTime, 420.0);
    QVERIFY(record.finished);

    const QStringList rows = QString::fromUtf8(resultsText(record.trials, 1, p.carrierFreq[0])).split("\r\n");
    QCOMPARE(rows.size(), 7);   // header, five trials, nothing after the last line end
    QCOMPARE(rows[0], resultsHeader(1).trimmed());
    QVERIFY2(rows[3].startsWith(QString::number(third * 100, 'f', 6) + "\t"), qPrintable(rows[3]));
    QVERIFY(rows[3].endsWith("\t0\t420"));

    const QJsonObject parameters = QJsonDocument::fromJson(parametersText(record, "/tmp/run.txt")).object();
    QCOMPARE(parameters.value("number_of_trials").toInt(), 5);
    QCOMPARE(parameters.value("reversal_values").toArray().size(), 3);
    QCOMPARE(parameters.value("end_time").toString(), QString("2026-12-31T10:05:00.000+01:00"));

    RunRecord back;
    QByteArray journal = run.journalText(record, run.startTime);
    journal += journalEndLine(run.endTime, true);
    QVERIFY(parseJournal(journal, &back));
    QCOMPARE(back.trials.size(), 5);
    QCOMPARE(back.reversalValues, record.reversalValues);
    QCOMPARE(back.threshold, record.threshold);
    QVERIFY(back.finished);
    QCOMPARE(back.generatorState, qint64(generator.currentState()));
    QCOMPARE(resultsText(back.trials, 1, p.carrierFreq[0]), resultsText(record.trials, 1, p.carrierFreq[0]));
    // The last trial's own line is the journal's last trial line.
    QVERIFY(journal.contains(run.lastTrialLine(run.startTime)));
}

// The track steps by the rule its record chooses at each call: a rule chosen for the next run is
// the next run's, and an index outside the table is the weighted up-down.
void StaircaseTrackTest::ruleFollowsTheRecord()
{
    SessionParameters p;
    prepare(p, 14, 8);
    RandomGenerator generator;
    generator.seed(3);
    StaircaseTrack track(&p, &generator);
    for (int rule : {int(TwoDownOneUpRule), 7, int(WeightedUpDownRule), int(ThreeDownOneUpRule)}) {
        p.modDepth[1] = 0.5;
        track.reset();
        p.rule = rule;
        QCOMPARE(play(track, "c"), 1);
        // One correct answer: one step down of 2 dB for the weighted rule, none for the others.
        const bool weighted = !trackRuleInfo(rule) || trackRuleInfo(rule)->weighted;
        QCOMPARE(p.modDepth[1], weighted ? step(0.5, -1, 2) : 0.5);
        QCOMPARE(track.correctRun, weighted ? 0 : 1);
    }
}

// A transformed run's journal read back gives the reversals the run reached, by the rule its panel
// names; a journal whose panel names a rule this program does not know is not read as a run.
void StaircaseTrackTest::journalReplaysTheRunsRule()
{
    SessionParameters p;
    prepare(p, 3, 2);
    p.rule = TwoDownOneUpRule;
    LiveRun run(&p);
    run.generator.seed(11);
    run.go(QDateTime::fromString("2026-12-31T10:00:00.000+01:00", Qt::ISODateWithMs));
    run.track.reset();
    QCOMPARE(play(run.track, "wccwccw"), 6);
    QVERIFY(run.track.finished());
    run.track.computeResults();
    run.finished = true;
    const QJsonObject start{{"program", "Pelmora"}, {"panel", QJsonObject{{"rule", "2-down 1-up"}}}};
    const RunRecord record = run.record(start);
    QCOMPARE(record.reversalValues.size(), 3);

    RunRecord back;
    const QByteArray journal = run.journalText(record, run.startTime);
    QVERIFY(parseJournal(journal, &back));
    QCOMPARE(back.reversalValues, record.reversalValues);
    QVERIFY(back.finished);
    QCOMPARE(back.threshold, record.threshold);

    QByteArray unknown = journal;
    unknown.replace("\"2-down 1-up\"", "\"5-down 1-up\"");
    QVERIFY(unknown != journal);
    QVERIFY(!parseJournal(unknown, &back));
    QVERIFY(back.trials.isEmpty());
}

PELMORA_CORE_TEST_MAIN(StaircaseTrackTest)
#include "tst_staircasetrack.moc"

