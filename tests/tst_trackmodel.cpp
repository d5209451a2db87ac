#include "coretestsupport.h"

#include "procedure/randomgenerator.h"
#include "procedure/sessionparameters.h"
#include "procedure/staircasetrack.h"
#include "procedure/testedquantity.h"
#include "procedure/trackmodel.h"
#include "procedure/trackrules.h"

#include <cmath>
#include <functional>

// The staircase track of each rule against an exact model of it: every answer sequence up to a
// depth played through the real track and weighted by a listener's probabilities gives the model's
// state distribution after each trial; and the model's long run lands where the listener's
// probability correct is the rule's target.
class TrackModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void trackIsTheModel_data();
    void trackIsTheModel();
    void longRunAimsAtTheTarget_data();
    void longRunAimsAtTheTarget();
};

namespace {

// A two-interval listener (chance 1/2) whose probability correct rises as a logistic of the level in
// dB re `reference`, half way at `midDb`, with spread `spreadDb`.
std::function<double(double)> listener(double reference, double midDb, double spreadDb)
{
    return [=](double value) {
        const double level = 20.0 * std::log10(value / reference);
        return 0.5 + 0.5 / (1.0 + std::exp(-(level - midDb) / spreadDb));
    };
}

using Distribution = QMap<TrackModelState, double>;

// Every answer sequence up to `depth` trials through a real track, each weighted by the listener's
// probabilities of its answers at the values the track played: the probability of each state of the
// track after each trial (index 1 to depth), a finished sequence's state kept at every later trial.
class Enumeration
{
public:
    Enumeration(const SessionParameters &record, const TrackModel &model, std::function<double(double)> p, int depth)
        : settings(record), lattice(model), pCorrect(std::move(p)), deepest(depth), after(depth + 1)
    {
    }

    QVector<Distribution> run()
    {
        visit(QVector<bool>(), 1.0);
        return after;
    }

    bool unmatched = false;   // a value of the track that lies on neither lattice of the model

private:
    // The track after `answers`, played as the window plays them; its state (as the model keys it)
    // added at its depth with `weight`; then both answers to the next trial, unless it is finished.
    void visit(const QVector<bool> &answers, double weight)
    {
        SessionParameters p = settings;
        RandomGenerator generator;
        generator.seed(5);
        StaircaseTrack track(&p, &generator);
        track.reset();
        const TestedQuantity &tested = *testedQuantity(p.mainParameter);
        for (bool correct : answers) {
            QVERIFY(track.startTrial());
            const int position = track.chooseStimPosition();
            track.answer(correct ? position : 5 - position, 0.0);
            track.countReversal();
            if (track.finished())
                break;
            track.applyStep();
        }
        const int depth = answers.size();
        if (depth > 0) {
            const TrackModelState state = stateOf(track, deviantValue(tested, p));
            for (int d = depth; d <= (state.finished ? deepest : depth); ++d)
                after[d][state] += weight;
            if (state.finished)
                return;
        }
        if (depth == deepest)
            return;
        const double pc = pCorrect(deviantValue(tested, p));
        visit(answers + QVector<bool>{true}, weight * pc);
        visit(answers + QVector<bool>{false}, weight * (1.0 - pc));
    }

    // The model's key of the track's state: its value found on the start's or the cap's lattice.
    TrackModelState stateOf(const StaircaseTrack &track, double value)
    {
        TrackModelState s;
        s.reversals = track.reversalCount;
        s.correctRun = track.correctRun;
        s.direction = track.steps > 0 ? (track.stepDirection > 0 ? 1 : -1) : 0;
        s.finished = track.finished();
        for (bool fromCap : {false, true}) {
            s.fromCap = fromCap;
            s.db = 0;
            const double anchor = lattice.value(s);
            s.db = int(std::lround(20.0 * std::log10(value / anchor)));
            if (std::fabs(lattice.value(s) / value - 1.0) < 1e-9)
                return s;
        }
        unmatched = true;
        return s;
    }

    SessionParameters settings;
    const TrackModel &lattice;
    std::function<double(double)> pCorrect;
    int deepest;
    QVector<Distribution> after;
};

} // namespace

void TrackModelTest::trackIsTheModel_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("stepUp");       // the model's own step counts and run, from the rules' description
    QTest::addColumn<int>("stepDown");
    QTest::addColumn<int>("down");
    QTest::addColumn<double>("midDb");     // the listener's half-way level, dB re the start (50 %)
    QTest::addColumn<bool>("capReached");  // the row must reach the cap (100 %, 6 dB above the start)

    const struct
    {
        const char *name;
        int rule, up, down, run;
    } rules[] = {{"weighted up-down", WeightedUpDownRule, 2, -1, 1},
                 {"2-down 1-up", TwoDownOneUpRule, 1, -1, 2},
                 {"3-down 1-up", ThreeDownOneUpRule, 1, -1, 3}};
    for (const auto &r : rules) {
        QTest::newRow(qPrintable(QString(r.name) + ", near the cap")) << r.rule << r.up << r.down << r.run << 3.0 << true;
        QTest::newRow(qPrintable(QString(r.name) + ", below the start"))
            << r.rule << r.up << r.down << r.run << -6.0 << false;
    }
}

// Every answer sequence of up to 13 trials through the real track (a modulation-depth run from
// 50 %, steps of 2, 2, then 1 dB, 5 reversals), weighted by the listener's probabilities: after each
// trial the probability of every state (value, reversals, correct answers since the last step, the
// last step's direction, finished) is the model's within 1e-12.
void TrackModelTest::trackIsTheModel()
{
    QFETCH(int, rule);
    QFETCH(int, stepUp);
    QFETCH(int, stepDown);
    QFETCH(int, down);
    QFETCH(double, midDb);
    QFETCH(bool, capReached);

    SessionParameters p;
    p.mainParameter = ModulationDepth;
    p.modDepth = {0.0, 0.5};
    p.stepSizes = {2, 2, 1};
    p.nReversals = 5;
    p.nReversalsToCalc = 3;
    p.rule = rule;
    const double start = 0.5;
    const std::function<double(double)> pCorrect = listener(start, midDb, 3.0);
    TrackModel model(StaircaseRule{p.stepSizes, stepUp, stepDown, testedQuantity(ModulationDepth)->cap, p.nReversals, down},
                     start, pCorrect);

    const int depth = 13;
    Enumeration enumeration(p, model, pCorrect, depth);
    const QVector<Distribution> played = enumeration.run();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!enumeration.unmatched);
    bool cap = false, pendingRun = false;
    for (int t = 1; t <= depth; ++t) {
        model.step();
        Distribution both = model.distribution();
        for (auto it = played[t].cbegin(); it != played[t].cend(); ++it)
            both.insert(it.key(), 0.0);
        double total = 0.0;
        for (auto it = both.cbegin(); it != both.cend(); ++it) {
            const double expected = model.distribution().value(it.key());
            const double got = played[t].value(it.key());
            QVERIFY2(std::fabs(expected - got) <= 1e-12,
                     qPrintable(QString("trial %1, state (cap %2, %3 dB, %4 reversals, run %5, direction %6, "
                                        "finished %7): model %8, track %9")
                                    .arg(t).arg(it.key().fromCap).arg(it.key().db).arg(it.key().reversals)
                                    .arg(it.key().correctRun).arg(it.key().direction).arg(it.key().finished)
                                    .arg(expected, 0, 'g', 17).arg(got, 0, 'g', 17)));
            total += expected;
            cap = cap || (it.key().fromCap && expected > 0.0);
            pendingRun = pendingRun || (it.key().correctRun > 0 && expected > 0.0);
        }
        QVERIFY(std::fabs(total - 1.0) <= 1e-12);
    }
    // What the row is there for: the end, and the cap or its absence, and for the transformed rules
    // correct answers waiting for the rest of their run.
    double finished = 0.0;
    for (auto it = model.distribution().cbegin(); it != model.distribution().cend(); ++it)
        finished += it.key().finished ? it.value() : 0.0;
    QVERIFY2(finished > 0.001, qPrintable(QString::number(finished)));
    if (capReached)
        QVERIFY(cap);
    QCOMPARE(pendingRun, down > 1);
}

void TrackModelTest::longRunAimsAtTheTarget_data()
{
    QTest::addColumn<int>("rule");
    for (const TrackRuleInfo &info : trackRules())
        QTest::newRow(qPrintable(info.name)) << trackRuleIndex(info.name);
}

// The model of a track that never ends (its step 1 dB from the second reversal on), 600 trials
// in, then averaged over 600 more (a multiple of 3: the weighted rule's track returns to a value
// only after multiples of 3 trials, so its distribution cycles rather than settles). The listener's
// probability correct rises over some 20 dB (a logistic of spread 4 dB); the level x* where it is
// the rule's target lies 13 to 18 dB below the start for the three rules, 1.4 to 4.2 dB apart.
// - The mean level of the trials played and of the reversals lies within 1 dB of x*. One step: a
//   track on a 1 dB lattice cannot place its balance finer than that; what it does leave is the
//   curvature of the listener's function over the track's spread of some ±4 dB, under 0.7 dB here
//   (the weighted rule's, whose steps up are twice its steps down, the largest). A rule aiming at
//   another rule's target would be 1.4 dB off or more.
// - The mean probability correct of the trials played: for the weighted rule exactly 2/3 (a track
//   in its long run steps up as much as down: p × 1 = (1 − p) × 2 on average over its trials); for
//   the transformed rules, whose runs of 2 or 3 answers spread over more than one value, within
//   0.005 of the target (the nearest other rule's is 0.04 away).
void TrackModelTest::longRunAimsAtTheTarget()
{
    QFETCH(int, rule);
    const TrackRuleInfo &info = *trackRuleInfo(rule);
    const double start = 0.5, midDb = -15.0, spreadDb = 4.0;
    const std::function<double(double)> pCorrect = listener(start, midDb, spreadDb);
    const double f = 2.0 * info.target - 1.0;   // the logistic's share above chance at the target
    const double targetDb = midDb + spreadDb * std::log(f / (1.0 - f));

    const StaircaseRule steps{{2, 2, 1}, info.weighted ? 2 : 1, -1, 1.0, 0, info.down};
    TrackModel model(steps, start, pCorrect, true);
    const int settle = 600, averaged = 600;
    double playedDb = 0.0, reversalDb = 0.0, reversals = 0.0, meanP = 0.0;
    for (int t = 0; t < settle + averaged; ++t) {
        if (t >= settle) {
            const QMap<double, double> played = model.playedLevels();
            for (auto it = played.cbegin(); it != played.cend(); ++it) {
                playedDb += it.key() * it.value() / averaged;
                meanP += pCorrect(start * std::pow(10.0, it.key() / 20.0)) * it.value() / averaged;
            }
            const QMap<double, double> reversed = model.reversalLevels();
            for (auto it = reversed.cbegin(); it != reversed.cend(); ++it) {
                reversalDb += it.key() * it.value();
                reversals += it.value();
            }
        }
        model.step();
    }
    reversalDb /= reversals;
    QVERIFY2(model.lost() < 1e-9, qPrintable(QString::number(model.lost())));
    const QString figures = QString("x* %1 dB, played %2 dB, reversals %3 dB, mean p %4 (target %5)")
                                .arg(targetDb).arg(playedDb).arg(reversalDb).arg(meanP, 0, 'f', 6).arg(info.target, 0, 'f', 6);
    QVERIFY2(std::fabs(playedDb - targetDb) < 1.0, qPrintable(figures));
    QVERIFY2(std::fabs(reversalDb - targetDb) < 1.0, qPrintable(figures));
    if (info.weighted)
        QVERIFY2(std::fabs(meanP - info.target) < 1e-9, qPrintable(figures));
    else
        QVERIFY2(std::fabs(meanP - info.target) < 0.005, qPrintable(figures));
}

PELMORA_CORE_TEST_MAIN(TrackModelTest)
#include "tst_trackmodel.moc"
