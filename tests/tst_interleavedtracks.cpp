#include "coretestsupport.h"

#include "procedure/experiment.h"
#include "procedure/interleavedtracks.h"
#include "procedure/journal.h"
#include "procedure/runrecord.h"
#include "procedure/randomgenerator.h"
#include "procedure/sessionparameters.h"
#include "procedure/trackrules.h"

#include <QJsonObject>

// The tracks of an interleaved run with no window: which plays next, each one's own staircase,
// the run's end, and a run continued from its answers.
class InterleavedTracksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void eachTrackIsItsOwnStaircase_data();
    void eachTrackIsItsOwnStaircase();
    void drawsAreEvenAndMadeAgainFromTheSeed();
    void restoreResumesEveryTrack_data();
    void restoreResumesEveryTrack();
    void savedFromItsJournal_data();
    void savedFromItsJournal();
    void sharedKeysMustAgree_data();
    void sharedKeysMustAgree();
};

namespace {

// A modulation-depth track from `start`, steps of 2, 2, then 1 dB, ending at nReversals, by `rule`
// (trackRules()).
SessionParameters trackParameters(double start, int nReversals, int rule = WeightedUpDownRule)
{
    SessionParameters p;
    p.rule = rule;
    p.mainParameter = 1;
    p.modDepth = {0.0, start};
    p.stepSizes = {2, 2, 1, 1, 1, 1, 1, 1};
    p.nReversals = nReversals;
    p.nReversalsToCalc = qMin(nReversals, 2);
    return p;
}

// A listener right unless the trial's number (from 1) in the run is a multiple of `wrongEvery`.
bool rightAt(int trial, int wrongEvery)
{
    return trial % wrongEvery != 0;
}

// Plays the tracks to their end (or `limit` trials): each trial drawn, its deviant's interval drawn
// from the run's generator, answered as the listener does. With `working`, each trial's track is
// swapped into it and its settings (as the window plays them) and out after the answer.
int playRun(InterleavedTracks &tracks, int wrongEvery, int limit = 10000, StaircaseTrack *working = nullptr,
            SessionParameters *workingParameters = nullptr)
{
    int played = 0;
    while (played < limit) {
        if (tracks.drawNext() < 0)
            break;
        if (working)
            tracks.swapIn(tracks.current(), working, workingParameters);
        if (!tracks.startCurrentTrack())
            break;
        const int position = tracks.staircaseOf(tracks.current()).chooseStimPosition();
        ++played;
        tracks.answer(rightAt(played, wrongEvery) ? position : 1, 300.0 + played);
        tracks.swapOut();
    }
    return played;
}

// Track i from 0.3 + 0.1 i, its reversals reversals[i], its rule rules[i] (the weighted up-down
// for those not given).
void makeTracks(InterleavedTracks &tracks, RandomGenerator &generator, const QVector<int> &reversals,
                const QVector<int> &rules = {})
{
    tracks.removeTracks();
    for (int i = 0; i < reversals.size(); ++i)
        tracks.addTrack("c" + QString::number(i + 1), QJsonObject{{"i", i}},
                        trackParameters(0.3 + 0.1 * i, reversals[i], rules.value(i, WeightedUpDownRule)), &generator);
}

Experiment experimentOf(const QVector<QJsonObject> &panels)
{
    Experiment e;
    e.base = QJsonObject{{"sampling_rate_hz", 44100}, {"level_db_fs", -20}, {"ear", 0},
                         {"silent_interval_ms", 500}, {"duration_standard_ms", 300},
                         {"duration_deviant_ms", 300}, {"modulation_frequency_standard_hz", 8}};
    e.order = ExperimentOrder::Interleaved;
    e.runsPerCondition = 1;
    for (int i = 0; i < panels.size(); ++i)
        e.conditions << ExperimentCondition{"c" + QString::number(i + 1), panels[i]};
    return e;
}

} // namespace

void InterleavedTracksTest::eachTrackIsItsOwnStaircase_data()
{
    QTest::addColumn<QVector<int>>("reversals");   // each track's number of reversals
    QTest::addColumn<int>("wrongEvery");
    QTest::addColumn<bool>("working");   // each trial's track swapped into one working staircase
    QTest::addColumn<QVector<int>>("rules");   // each track's rule (trackRules()); none: weighted up-down

    QTest::newRow("2 tracks, equal") << QVector<int>{4, 4} << 3 << false << QVector<int>{};
    QTest::newRow("2 tracks, one ends early") << QVector<int>{2, 8} << 3 << false << QVector<int>{};
    QTest::newRow("3 tracks, a harsh listener") << QVector<int>{3, 5, 4} << 2 << false << QVector<int>{};
    QTest::newRow("8 tracks") << QVector<int>{2, 3, 4, 5, 6, 2, 3, 4} << 4 << false << QVector<int>{};
    QTest::newRow("3 tracks, swapped in") << QVector<int>{3, 5, 4} << 2 << true << QVector<int>{};
    QTest::newRow("8 tracks, swapped in") << QVector<int>{2, 3, 4, 5, 6, 2, 3, 4} << 4 << true << QVector<int>{};
    QTest::newRow("three rules, swapped in") << QVector<int>{3, 4, 4} << 4 << true
                                             << QVector<int>{WeightedUpDownRule, 1, 2};
    QTest::newRow("2-down 1-up and 3-down 1-up") << QVector<int>{5, 5} << 5 << false << QVector<int>{2, 1};
}

// Every track ends at its own last reversal, is never drawn once ended, and holds exactly what a
// lone staircase given the same answers holds: its values, reversals and threshold.
void InterleavedTracksTest::eachTrackIsItsOwnStaircase()
{
    QFETCH(QVector<int>, reversals);
    QFETCH(int, wrongEvery);
    QFETCH(bool, working);
    QFETCH(QVector<int>, rules);
    RandomGenerator generator;
    generator.seed(77);
    // The working staircase's own settings and records, which the swaps must leave as they were.
    SessionParameters workingParameters = trackParameters(0.9, 6);
    StaircaseTrack workingTrack(&workingParameters, &generator);
    InterleavedTracks tracks;
    makeTracks(tracks, generator, reversals, rules);
    tracks.start(1234);
    const int played = working ? playRun(tracks, wrongEvery, 10000, &workingTrack, &workingParameters)
                               : playRun(tracks, wrongEvery);
    QVERIFY(played < 10000);
    QVERIFY(tracks.allTracksFinished());
    QCOMPARE(tracks.draws.size(), played);
    QCOMPARE(tracks.drawNext(), -1);
    QCOMPARE(tracks.draws.size(), played);

    const QVector<TrialRecord> all = tracks.trials();
    QCOMPARE(all.size(), played);
    for (int k = 0; k < tracks.count(); ++k) {
        StaircaseTrack &own = *tracks.track(k).staircase;
        QCOMPARE(own.reversalCount, reversals[k]);
        // Drawn once per trial of its own, never after its last one.
        QCOMPARE(int(std::count(tracks.draws.begin(), tracks.draws.end(), k)), own.trials.size());
        const int lastDraw = int(tracks.draws.lastIndexOf(k));
        QCOMPARE(all.at(lastDraw).track, k + 1);
        QCOMPARE(all.at(lastDraw).testedValue, own.trials.last().testedValue);

        // The same answers to a lone staircase of the same settings.
        SessionParameters alone = trackParameters(0.3 + 0.1 * k, reversals[k], rules.value(k, WeightedUpDownRule));
        RandomGenerator unused;
        StaircaseTrack lone(&alone, &unused);
        for (const TrialRecord &trial : own.trials) {
            QVERIFY(lone.startTrial());
            QCOMPARE(trial.track, k + 1);
            lone.stimPosition = trial.stimPosition;
            const TrialRecord &mine = lone.answer(trial.response, trial.reactionTime);
            QCOMPARE(mine.testedValue, trial.testedValue);
            lone.countReversal();
            if (!lone.finished())
                lone.applyStep();
        }
        QVERIFY(lone.finished());
        QCOMPARE(lone.reachedReversals(), own.reachedReversals());
        own.computeResults();
        lone.computeResults();
        QCOMPARE(own.threshold, lone.threshold);
        QVERIFY(std::isfinite(own.threshold) && own.threshold > 0);
        QCOMPARE(tracks.track(k).parameters.modDepth.at(1), alone.modDepth.at(1));
    }
    QCOMPARE(tracks.swappedIn(), -1);
    QVERIFY(workingTrack.trials.isEmpty());
    QCOMPARE(workingTrack.trialCount, 0);
    QCOMPARE(workingParameters.modDepth.at(1), 0.9);
    QCOMPARE(workingParameters.nReversals, 6);
}

// The draws depend on the run's seed alone (not on the run's generator), are even among the
// unfinished tracks, and differ between seeds.
void InterleavedTracksTest::drawsAreEvenAndMadeAgainFromTheSeed()
{
    RandomGenerator generator;
    InterleavedTracks a, b, c;
    makeTracks(a, generator, {500, 500, 500});
    makeTracks(b, generator, {500, 500, 500});
    makeTracks(c, generator, {500, 500, 500});
    a.start(99);
    b.start(99);
    c.start(100);
    QVector<int> counts(3, 0);
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        const int drawn = a.drawNext();
        generator.next();   // the run's own draws in between change nothing
        QCOMPARE(b.drawNext(), drawn);
        c.drawNext();
        ++counts[drawn];
    }
    QVERIFY(a.draws != c.draws);
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::abs(counts[k] - n / 3) < 100, qPrintable(QString::number(counts[k])));
}

void InterleavedTracksTest::restoreResumesEveryTrack_data()
{
    QTest::addColumn<int>("stopAfter");   // trials answered before the run stopped
    QTest::addColumn<int>("damaged");     // a trial whose track is changed in the journal; -1 none
    QTest::addColumn<bool>("restored");

    QTest::newRow("after one trial") << 1 << -1 << true;
    QTest::newRow("mid-run") << 17 << -1 << true;
    QTest::newRow("after a track ended") << 30 << -1 << true;
    QTest::newRow("a trial of another track") << 17 << 5 << false;
    QTest::newRow("a trial of no track") << 17 << 0 << false;
}

// A run continued from its answers stands exactly where the run that stopped stood: every track's
// records and deviant, and the next draws.
void InterleavedTracksTest::restoreResumesEveryTrack()
{
    QFETCH(int, stopAfter);
    QFETCH(int, damaged);
    QFETCH(bool, restored);
    RandomGenerator generator;
    generator.seed(5);
    InterleavedTracks whole;
    makeTracks(whole, generator, {3, 30});
    whole.start(4321);
    const int played = playRun(whole, 3, stopAfter);
    QCOMPARE(played, stopAfter);
    if (stopAfter == 30)
        QVERIFY(whole.track(0).staircase->finished());

    QVector<TrialRecord> answered = whole.trials();
    if (damaged >= 0)
        answered[damaged].track = damaged == 0 ? 0 : 3 - answered[damaged].track;
    RandomGenerator other;
    InterleavedTracks continued;
    makeTracks(continued, other, {3, 30});
    QCOMPARE(continued.restore(4321, answered), restored);
    if (!restored)
        return;
    QCOMPARE(continued.draws, whole.draws);
    for (int k = 0; k < 2; ++k) {
        const StaircaseTrack &a = *whole.track(k).staircase;
        const StaircaseTrack &b = *continued.track(k).staircase;
        QCOMPARE(b.trials.size(), a.trials.size());
        QCOMPARE(b.reachedReversals(), a.reachedReversals());
        QCOMPARE(b.stepDirection, a.stepDirection);
        QCOMPARE(b.finished(), a.finished());
        QCOMPARE(continued.track(k).parameters.modDepth, whole.track(k).parameters.modDepth);
    }
    for (int i = 0; i < 20; ++i)
        QCOMPARE(continued.drawNext(), whole.drawNext());
}

void InterleavedTracksTest::savedFromItsJournal_data()
{
    QTest::addColumn<int>("stopAfter");   // trials journaled before the program stopped; -1: once a track ended
    QTest::addColumn<QVector<int>>("rules");   // each track's rule, its condition's "rule" key
    QTest::newRow("mid-run") << 9 << QVector<int>{};
    QTest::newRow("one track ended") << -1 << QVector<int>{};
    QTest::newRow("every track ended") << 10000 << QVector<int>{};
    QTest::newRow("a 2-down 1-up track, mid-run") << 9 << QVector<int>{TwoDownOneUpRule, WeightedUpDownRule};
    QTest::newRow("a 3-down 1-up track, every track ended")
        << 10000 << QVector<int>{WeightedUpDownRule, ThreeDownOneUpRule};
}

// A run saved from its journal (after a crash) has each track's entry as the run would have made
// it: its reversals, whether it ended, its threshold; the run ended only once every track has.
void InterleavedTracksTest::savedFromItsJournal()
{
    QFETCH(int, stopAfter);
    QFETCH(QVector<int>, rules);
    RandomGenerator generator;
    generator.seed(3);
    InterleavedTracks tracks;
    makeTracks(tracks, generator, {3, 7}, rules);
    tracks.start(99);
    if (stopAfter < 0) {
        // playRun() from the start again with one trial more each time, until a track has ended.
        for (int n = 1; tracks.unfinished().size() == 2; ++n) {
            tracks.start(99);
            generator.seed(3);
            QCOMPARE(playRun(tracks, 3, n), n);
        }
        QCOMPARE(tracks.unfinished().size(), 1);
    } else {
        playRun(tracks, 3, stopAfter);
    }

    QVector<RunTrack> entries;
    for (int k = 0; k < 2; ++k) {
        const SessionParameters &p = tracks.track(k).parameters;
        RunTrack entry;
        entry.condition = tracks.track(k).condition;
        entry.panel = tracks.track(k).panel;
        // A condition that names its rule; the others take the base's (none: the weighted rule).
        if (rules.value(k, WeightedUpDownRule) != WeightedUpDownRule)
            entry.panel["rule"] = trackRuleInfo(rules[k])->name;
        entry.cfStd = 1000.0;
        entry.nReversals = p.nReversals;
        entry.nReversalsToCalc = p.nReversalsToCalc;
        entry.level = -20.0;
        entry.dbSplAtFullScale = k == 0 ? 100.0 : std::numeric_limits<double>::quiet_NaN();
        entries << entry;
    }
    RunRecord head;
    head.mainParameter = 1;
    head.nReversals = 3;
    head.nReversalsToCalc = 2;
    head.record["tracks"] = journalTracks(entries);
    QByteArray text = journalHeaderLine(head);
    const QVector<TrialRecord> answered = tracks.trials();
    for (int i = 0; i < answered.size(); ++i)
        text += journalTrialLine(answered[i], QDateTime::currentDateTime(), 1, i + 1);
    RunRecord run;
    QVERIFY(parseJournal(text, &run));
    QCOMPARE(run.trials.size(), answered.size());
    QCOMPARE(run.tracks.size(), 2);
    QCOMPARE(run.finished, tracks.allTracksFinished());
    QVERIFY(run.reversalValues.isEmpty());
    for (int k = 0; k < 2; ++k) {
        StaircaseTrack &own = *tracks.track(k).staircase;
        const RunTrack &saved = run.tracks[k];
        QCOMPARE(saved.condition, entries[k].condition);
        QCOMPARE(saved.panel, entries[k].panel);
        QCOMPARE(tracks.track(k).parameters.rule, rules.value(k, WeightedUpDownRule));
        QCOMPARE(saved.trials, own.trials.size());
        QCOMPARE(saved.reversalValues, own.reachedReversals());
        QCOMPARE(saved.finished, own.finished());
        QCOMPARE(saved.dbSplAtFullScale == 100.0, k == 0);
        QVERIFY(k == 0 || std::isnan(saved.dbSplAtFullScale));
        if (own.finished()) {
            own.computeResults();
            QCOMPARE(saved.threshold, own.threshold);
        }
    }
}

void InterleavedTracksTest::sharedKeysMustAgree_data()
{
    QTest::addColumn<QVector<QJsonObject>>("panels");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("differing in modulation frequency")
        << QVector<QJsonObject>{{{"modulation_frequency_standard_hz", 4}}, {{"modulation_frequency_standard_hz", 16}}}
        << QStringList();
    QTest::newRow("the same level written twice")
        << QVector<QJsonObject>{{{"level_db_fs", -20}}, {}} << QStringList();
    QTest::newRow("another level")
        << QVector<QJsonObject>{{}, {{"level_db_fs", -30}}}
        << QStringList{"level_db_fs: the same in every condition of an interleaved run (\"c2\" differ from \"c1\")"};
    QTest::newRow("another rate, ear and silence")
        << QVector<QJsonObject>{{{"sampling_rate_hz", 48000}, {"ear", 1}}, {}, {{"silent_interval_ms", 400}}}
        << QStringList{"sampling_rate_hz: the same in every condition of an interleaved run (\"c2\", \"c3\" differ from \"c1\")",
                       "silent_interval_ms: the same in every condition of an interleaved run (\"c3\" differ from \"c1\")",
                       "ear: the same in every condition of an interleaved run (\"c2\", \"c3\" differ from \"c1\")"};
    QTest::newRow("another sound's duration")
        << QVector<QJsonObject>{{}, {{"duration_deviant_ms", 200}}}
        << QStringList{"duration_deviant_ms: the same in every condition of an interleaved run (\"c2\" differ from \"c1\")"};
}

void InterleavedTracksTest::sharedKeysMustAgree()
{
    QFETCH(QVector<QJsonObject>, panels);
    QFETCH(QStringList, problems);
    QCOMPARE(interleavedSharedKeyProblems(experimentOf(panels)), problems);
}

QTEST_GUILESS_MAIN(InterleavedTracksTest)
#include "tst_interleavedtracks.moc"
