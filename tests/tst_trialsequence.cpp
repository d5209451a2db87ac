#include "coretestsupport.h"
#include "modeldevice.h"

#include "audio/pcm.h"
#include "audio/sequenceoutput.h"
#include "audio/trialsequence.h"
#include "audio/trialstream.h"
#include "procedure/sessionparameters.h"

#include <QSignalSpy>

#include <cmath>
#include <QTimer>

// A trial's sequence in simulated time: a clock the test holds, and a model of a sound server and
// its device (modeldevice.h: one sample per ms, 200 of them queued). The sequence's timers never fire
// by themselves: the test calls what they call, at the moment the sequence set them for.
class TrialSequenceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void period_data();
    void period();
    void lightsOfATrial();
    void earlyTimerWaitsForItsSound();
    void onePeriodAfterTheAnswer_data();
    void onePeriodAfterTheAnswer();
    void answerTimesOnlyTheTrialAfterIt_data();
    void answerTimesOnlyTheTrialAfterIt();
    void shortPeriodWaitsForTheTrial_data();
    void shortPeriodWaitsForTheTrial();
    void inStep_data();
    void inStep();
    void lateLight();
    void stallOfTheFeeding_data();
    void stallOfTheFeeding();
    void underrun_data();
    void underrun();
    void deviceFails_data();
    void deviceFails();
    void trialWithoutOutput();
    void deviceChange_data();
    void deviceChange();
    void boxPausesTheReactionClock();
    void boxTakesBackATrialNotHeardYet();
    void boxOverASoundingTrial_data();
    void boxOverASoundingTrial();
};

namespace {

const qint64 ms = ModelDevice::ms;
const int periodMs = 300;      // the parameters below: 250 ms of silence and sounds of 50 ms

// The run's output over a model device, started and the clock learnt.
struct Device : ModelDevice
{
    void start() { startAndRun(500 * ms); }
};

// The sequence over a model device, with its parameters: 1000 Hz, sounds of 50 samples, a period
// of 300 ms (longer than what the server holds), the deviant in interval 3.
struct Fixture
{
    SessionParameters params;
    Device device;
    TrialSequence sequence{&params};
    QVector<QVector<double>> sounds;

    Fixture()
    {
        params.samplingRate = 1000.0;
        params.duration = {0.05, 0.05};
        params.nSamples = {50, 50};
        params.silentInterval = 0.25;
        sequence.useClock([this]() { return device.now; }, [this](qint64 ns) { device.runTo(ns); });
        sequence.deviantInInterval = {false, false, true, false};
        sounds = QVector<QVector<double>>(4, QVector<double>(50, 0.25));
    }

    // A run's trial placed one period from now on the learnt clock.
    void placeTrial()
    {
        device.start();
        sequence.outputDevice = device.playing;
        sequence.takeOutput(&device, &device.stream);
        sequence.beginTrial(true);
        sequence.placeSounds(sounds);
    }

    // The interval timer's time-out for light k (0-based): as the sequence sets it, a lead of 2 ms
    // before its sound.
    void timerForLight(int k, qint64 lateNs = 0)
    {
        device.runTo(sequence.heardNowNs(k) - 2 * ms + lateNs);
        sequence.playOneSound();
    }

    void playLights()
    {
        for (int k = 0; k < 4; ++k)
            timerForLight(k);
    }
};

QString lateText(int interval, double msOff, const char *side)
{
    return QString("the light of interval %1 came %2 ms %3 its sound").arg(interval).arg(msOff, 0, 'f', 1).arg(side);
}

} // namespace

void TrialSequenceTest::period_data()
{
    QTest::addColumn<double>("silentInterval");
    QTest::addColumn<double>("durationStd");
    QTest::addColumn<double>("durationDev");
    QTest::addColumn<int>("period");
    QTest::newRow("equal sounds") << 0.05 << 0.05 << 0.05 << 100;
    QTest::newRow("the deviant longer") << 0.5 << 0.3 << 0.45 << 950;
    QTest::newRow("the standard longer") << 0.5 << 0.6 << 0.25 << 1100;
    QTest::newRow("no silence") << 0.0 << 0.2 << 0.2 << 200;
}

// The period is the silent interval and the longer sound, whichever of the two it is.
void TrialSequenceTest::period()
{
    QFETCH(double, silentInterval);
    QFETCH(double, durationStd);
    QFETCH(double, durationDev);
    QFETCH(int, period);
    SessionParameters params;
    params.silentInterval = silentInterval;
    params.duration = {durationStd, durationDev};
    TrialSequence sequence(&params);
    QCOMPARE(sequence.periodMs(), period);
}

// Each light comes the moment its sound is heard, one period apart, and once the last sound has
// been heard the answer is due.
void TrialSequenceTest::lightsOfATrial()
{
    Fixture f;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    const qint64 answeredNs = f.device.now;
    f.placeTrial();
    QVERIFY(f.sequence.sequenceRunning);
    QVERIFY(f.sequence.intervalTimer->isActive());
    QCOMPARE(f.sequence.intervalTimer->interval(), periodMs);

    const qint64 start = f.device.stream.trialStart();
    QCOMPARE(f.device.trulyHeardNs(start), answeredNs + 500 * ms + (periodMs + 2) * ms);
    f.playLights();
    QCOMPARE(lit.count(), 4);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(lit.at(k).at(0).toInt(), k + 1);
        QCOMPARE(f.sequence.lightShownNs.at(k), f.device.trulyHeardNs(start + qint64(k) * periodMs));
    }
    QVERIFY(f.sequence.sequenceWatchdog->isActive());
    QVERIFY(heard.isEmpty());

    // The end: the last sound's 50 samples after its onset.
    QCOMPARE(f.sequence.heardNowNs(4), f.device.trulyHeardNs(start + 3 * periodMs + 50));
    f.device.runTo(f.sequence.heardNowNs(4));
    f.sequence.lastSoundDue();
    QCOMPARE(heard.count(), 1);
    QVERIFY(failed.isEmpty());
    QVERIFY(f.sequence.answerDue);
    QVERIFY(!f.sequence.sequenceRunning);
    QCOMPARE(f.sequence.completedSequences, 1);
}

// A time-out that comes well before its sound (the clock learnt that the sound comes later) lights
// nothing and sets the start timer for the sound.
void TrialSequenceTest::earlyTimerWaitsForItsSound()
{
    Fixture f;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    f.placeTrial();
    f.timerForLight(0, -20 * ms);
    QVERIFY(lit.isEmpty());
    QVERIFY(!f.sequence.intervalTimer->isActive());
    QVERIFY(f.sequence.sequenceStartTimer->isActive());
    QCOMPARE(f.sequence.sequenceStartTimer->interval(), 20);
    f.device.runTo(f.sequence.heardNowNs(0) - 2 * ms);
    f.sequence.startIntervalTimer();
    QCOMPARE(lit.count(), 1);
    QCOMPARE(f.sequence.lightShownNs.at(0), f.sequence.heardNowNs(0));
    QVERIFY(f.sequence.intervalTimer->isActive());
}

void TrialSequenceTest::onePeriodAfterTheAnswer_data()
{
    QTest::addColumn<double>("silentInterval");   // s, beside the sounds' 50 ms
    QTest::addColumn<int>("makingMs");            // from the answer to the trial placed
    QTest::addColumn<bool>("onTime");             // the first sound one period after the answer
    QTest::newRow("made at once") << 0.25 << 0 << true;
    QTest::newRow("made in most of the period") << 1.0 << 800 << true;
    // The server holds 200 ms: from 100 ms on, the moment one period after the answer is already
    // in its hands.
    QTest::newRow("made too late for what the server holds") << 0.25 << 150 << false;
    QTest::newRow("made in longer than the period") << 0.25 << 450 << false;
    QTest::newRow("made in ten periods") << 0.25 << 3000 << false;
}

// The next trial's first sound is heard one period after the answer, however long its making took;
// when that moment is gone (or in the server's hands) it comes as soon as the stream allows. Either
// way every light comes as its sound is heard.
void TrialSequenceTest::onePeriodAfterTheAnswer()
{
    QFETCH(double, silentInterval);
    QFETCH(int, makingMs);
    QFETCH(bool, onTime);
    Fixture f;
    f.params.silentInterval = silentInterval;
    const int period = int(std::lround(silentInterval * 1000.0)) + 50;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    f.device.start();
    f.sequence.outputDevice = f.device.playing;
    f.sequence.takeOutput(&f.device, &f.device.stream);
    const qint64 answeredNs = f.device.now;
    f.sequence.answerReceived();
    f.device.runTo(answeredNs + makingMs * ms);
    const qint64 handed = f.device.stream.handedOut();
    f.sequence.beginTrial(true);
    f.sequence.placeSounds(f.sounds);

    const qint64 start = f.device.stream.trialStart();
    const qint64 firstNs = f.device.trulyHeardNs(start);
    if (onTime) {
        QCOMPARE(firstNs, answeredNs + period * ms);
    } else {
        QCOMPARE(start, handed);   // the first sample the server has not taken yet
        QVERIFY(firstNs > answeredNs + period * ms);
    }
    QVERIFY(firstNs > f.device.now);
    // The first light's timer a lead before the first sound, whatever the interval timer would do.
    QVERIFY(!f.sequence.intervalTimer->isActive());
    QVERIFY(f.sequence.sequenceStartTimer->isActive());
    QCOMPARE(qint64(f.sequence.sequenceStartTimer->interval()), (firstNs - 2 * ms - f.device.now + ms - 1) / ms);
    f.device.runTo(firstNs - 2 * ms);
    f.sequence.startIntervalTimer();
    QCOMPARE(f.sequence.intervalTimer->interval(), period);
    for (int k = 1; k < 4; ++k)
        f.timerForLight(k);
    QCOMPARE(lit.count(), 4);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(f.sequence.lightShownNs.at(k), f.device.trulyHeardNs(start + qint64(k) * period));
    f.device.runTo(f.sequence.heardNowNs(4));
    f.sequence.lastSoundDue();
    QCOMPARE(heard.count(), 1);
    QVERIFY(failed.isEmpty());
}

void TrialSequenceTest::answerTimesOnlyTheTrialAfterIt_data()
{
    QTest::addColumn<QString>("between");   // what came between the answer and the trial
    QTest::newRow("the trial after it began") << "trial";
    QTest::newRow("a box") << "box";
    QTest::newRow("the output opened again") << "output";
    QTest::newRow("a trial without the output") << "no output";
}

// A trial that does not follow an answer directly (played again, after a box, on an output opened
// again at Retry) comes one period and the lights' lead after it begins, its interval timer started
// as it is placed; one without the output on its nominal times from then.
void TrialSequenceTest::answerTimesOnlyTheTrialAfterIt()
{
    QFETCH(QString, between);
    Fixture f;
    f.device.start();
    f.sequence.outputDevice = f.device.playing;
    f.sequence.takeOutput(&f.device, &f.device.stream);
    f.sequence.answerReceived();
    f.device.runTo(f.device.now + 50 * ms);
    bool drop = true;
    if (between == "trial") {
        f.sequence.beginTrial(true);
        f.sequence.placeSounds(f.sounds);
        f.sequence.stopSequence();
    } else if (between == "box") {
        QVERIFY(f.sequence.pauseForBox(true, &drop));
        f.device.runTo(f.device.now + 1000 * ms);
        QVERIFY(f.sequence.resumeAfterBox());
        QVERIFY(!f.sequence.resumeRun());
    } else if (between == "output") {
        f.sequence.takeOutput(&f.device, &f.device.stream);
    } else {
        const qint64 now = f.device.now;
        f.sequence.beginTrial(false);
        QCOMPARE(f.sequence.trialHeardNs.at(0), now + periodMs * ms);
        f.sequence.stopSequence();
    }
    f.device.runTo(f.device.now + 30 * ms);
    const qint64 beganNs = f.device.now;
    f.sequence.beginTrial(true);
    f.sequence.placeSounds(f.sounds);
    QCOMPARE(f.device.trulyHeardNs(f.device.stream.trialStart()), beganNs + (periodMs + 2) * ms);
    QVERIFY(f.sequence.intervalTimer->isActive());
    QVERIFY(!f.sequence.sequenceStartTimer->isActive());
}

void TrialSequenceTest::shortPeriodWaitsForTheTrial_data()
{
    QTest::addColumn<double>("silentInterval");   // s
    QTest::addColumn<int>("soundSamples");        // at 1000 Hz: ms
    QTest::newRow("a period of 100 ms") << 0.05 << 50;
    QTest::newRow("no silence") << 0.0 << 50;
    QTest::newRow("1 ms of silence") << 0.001 << 50;
    QTest::newRow("very short sounds, no silence") << 0.0 << 5;
}

// A period shorter than what the server holds: the trial cannot start one period after the answer,
// and the lights wait for it, the first coming as its sound is heard and each of the others as its
// own sound is heard, one period apart, however short the period.
void TrialSequenceTest::shortPeriodWaitsForTheTrial()
{
    QFETCH(double, silentInterval);
    QFETCH(int, soundSamples);
    Fixture f;
    f.params.silentInterval = silentInterval;
    f.params.duration = {soundSamples / 1000.0, soundSamples / 1000.0};
    f.params.nSamples = {soundSamples, soundSamples};
    f.sounds = QVector<QVector<double>>(4, QVector<double>(soundSamples, 0.25));
    const int period = int(std::lround(silentInterval * 1000.0)) + soundSamples;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    f.placeTrial();
    const qint64 start = f.device.stream.trialStart();
    const qint64 firstNs = f.device.trulyHeardNs(start);
    QVERIFY(firstNs - f.device.now > 150 * ms);
    QVERIFY(!f.sequence.intervalTimer->isActive());
    QVERIFY(f.sequence.sequenceStartTimer->isActive());
    QCOMPARE(qint64(f.sequence.sequenceStartTimer->interval()), (firstNs - 2 * ms - f.device.now + ms - 1) / ms);
    f.device.runTo(firstNs - 2 * ms);
    f.sequence.startIntervalTimer();
    QCOMPARE(lit.count(), 1);
    QCOMPARE(f.sequence.lightShownNs.at(0), firstNs);
    QCOMPARE(f.sequence.intervalTimer->interval(), period);
    for (int k = 1; k < 4; ++k)
        f.timerForLight(k);
    QCOMPARE(lit.count(), 4);
    QVERIFY(failed.isEmpty());
    for (int k = 0; k < 4; ++k)
        QCOMPARE(f.sequence.lightShownNs.at(k), f.device.trulyHeardNs(start + qint64(k) * period));
    QCOMPARE(f.sequence.heardNowNs(4), f.device.trulyHeardNs(start + 3 * period + soundSamples));
}

void TrialSequenceTest::inStep_data()
{
    QTest::addColumn<qint64>("offNs");   // the light's moment less its sound's
    QTest::addColumn<QString>("failure");
    QTest::newRow("with its sound") << qint64(0) << QString();
    QTest::newRow("15 ms early") << -15 * ms << QString();
    QTest::newRow("more than 15 ms early") << -15 * ms - 100'000 << lateText(2, 15.1, "before");
    QTest::newRow("50 ms late") << 50 * ms << QString();
    QTest::newRow("more than 50 ms late") << 50 * ms + 100'000 << lateText(2, 50.1, "after");
}

// A light at most 15 ms before or 50 ms after its sound is in step; any other fails the trial.
void TrialSequenceTest::inStep()
{
    QFETCH(qint64, offNs);
    QFETCH(QString, failure);
    Fixture f;
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    f.placeTrial();
    QCOMPARE(f.sequence.lightInStep(1, f.sequence.heardNowNs(1) + offNs), failure.isEmpty());
    QCOMPARE(failed.count(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed.at(0).at(0).toString(), failure);
}

// A time-out that comes 60 ms after its sound (the machine held the program up) fails the trial
// and lights nothing.
void TrialSequenceTest::lateLight()
{
    Fixture f;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    f.placeTrial();
    f.timerForLight(0);
    f.timerForLight(1, 62 * ms);
    QCOMPARE(lit.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), lateText(2, 60.0, "after"));
}

void TrialSequenceTest::stallOfTheFeeding_data()
{
    QTest::addColumn<qint64>("stallNs");
    QTest::addColumn<QString>("failure");
    // The server holds 200 ms: a stall within the silence before the second sound costs nothing.
    QTest::newRow("a stall that ends before the sound") << 40 * ms << QString();
    // One that ends 70 ms after it: the sound was heard on time, its light was not.
    QTest::newRow("a stall past the sound") << 170 * ms << lateText(2, 70.0, "after");
}

// The program's thread is held up 100 ms before the second sound (no feeding, no look at the
// device): the device plays on from what the server holds, and the light comes when the thread is back.
void TrialSequenceTest::stallOfTheFeeding()
{
    QFETCH(qint64, stallNs);
    QFETCH(QString, failure);
    Fixture f;
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    f.placeTrial();
    const qint64 start = f.device.stream.trialStart();
    f.timerForLight(0);
    f.device.runTo(f.sequence.heardNowNs(1) - 100 * ms);
    f.device.stalled = true;
    f.device.runTo(f.device.now + stallNs);
    f.device.stalled = false;
    // The timer that came due during the stall fires now.
    f.device.runTo(qMax(f.device.now, f.sequence.heardNowNs(1) - 2 * ms));
    f.sequence.playOneSound();
    // Nothing ran dry: the sound is heard where it was placed.
    QCOMPARE(f.sequence.heardNowNs(1), f.device.trulyHeardNs(start + periodMs));
    if (!failure.isEmpty()) {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), failure);
        return;
    }
    f.timerForLight(2);
    f.timerForLight(3);
    f.device.runTo(f.sequence.heardNowNs(4));
    f.sequence.lastSoundDue();
    QVERIFY(failed.isEmpty());
    QCOMPARE(heard.count(), 1);
}

void TrialSequenceTest::underrun_data()
{
    QTest::addColumn<bool>("trialHandedOut");
    QTest::addColumn<bool>("fails");
    QTest::newRow("before the trial went to the device") << false << false;
    QTest::newRow("after its first samples went") << true << true;
}

// The device ran dry: the clock is learnt afresh. Before any sample of the trial went to the device
// the trial only moves; once it had, the gap may have cut into a sound, and the trial fails.
void TrialSequenceTest::underrun()
{
    QFETCH(bool, trialHandedOut);
    QFETCH(bool, fails);
    Fixture f;
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    f.placeTrial();
    if (trialHandedOut)
        f.device.runTo(f.sequence.heardNowNs(0) - 150 * ms);
    QCOMPARE(f.device.stream.handedOut() > f.device.stream.trialStart(), trialHandedOut);
    f.sequence.outputRanDry();
    QCOMPARE(failed.count(), fails ? 1 : 0);
    if (fails)
        QCOMPARE(failed.at(0).at(0).toString(), QString("the audio output ran out of data (an underrun)"));
    QCOMPARE(f.sequence.sequenceRunning, true);   // the failure's receiver stops it
}

void TrialSequenceTest::deviceFails_data()
{
    QTest::addColumn<bool>("serverLost");
    QTest::addColumn<qint64>("lateNs");   // how long after the trial's end its last sound is looked at
    QTest::addColumn<QString>("failure");
    QTest::newRow("the server gone before the last sample was heard")
        << true << qint64(0) << QString("the audio device or the sound server went away");
    QTest::newRow("the output stopped: the rest never handed out") << false << 2100 * ms
                                                                   << QString("the last sound was cut short");
}

// The output fails after the trial's first light: the end of its last sound is never heard in full.
void TrialSequenceTest::deviceFails()
{
    QFETCH(bool, serverLost);
    QFETCH(qint64, lateNs);
    QFETCH(QString, failure);
    Fixture f;
    QSignalSpy failed(&f.sequence, SIGNAL(failed(QString)));
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    f.placeTrial();
    f.timerForLight(0);
    f.device.stopped = true;   // the output takes nothing more from here on
    if (serverLost)
        f.device.lost = f.device.now;
    for (int k = 1; k < 4; ++k)
        f.timerForLight(k);
    QVERIFY(f.device.stream.handedOut() < f.device.stream.trialEnd());
    const qint64 end = f.sequence.heardNowNs(4);
    f.device.runTo(end + lateNs);
    f.sequence.lastSoundDue();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), failure);
    QVERIFY(heard.isEmpty());
}

// Without a run's output (a trial started without Go) the lights run on the nominal times.
void TrialSequenceTest::trialWithoutOutput()
{
    Fixture f;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    const qint64 now = f.device.now;
    f.sequence.beginTrial(false);
    QCOMPARE(f.sequence.trialHeardNs.at(0), now + periodMs * ms);
    QCOMPARE(f.sequence.trialHeardNs.at(3), now + 4 * periodMs * ms);
    QCOMPARE(f.sequence.trialHeardNs.at(4), now + 4 * periodMs * ms + 50 * ms);
    QVERIFY(f.sequence.intervalTimer->isActive());
    for (int k = 0; k < 4; ++k)
        f.sequence.playOneSound();
    QCOMPARE(lit.count(), 4);
    f.sequence.stopSequence();
}

void TrialSequenceTest::deviceChange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<QString>("change");
    QTest::newRow("as it was") << "model" << 1000 << false << QString();
    QTest::newRow("moved") << "other" << 48000 << false
                           << "the sound server moved the output to another device, other at 48000 Hz";
    QTest::newRow("another rate") << "model" << 2000 << false
                                  << "the sound device model changed its rate from 1000 Hz to 2000 Hz";
    QTest::newRow("suspended") << "model" << 1000 << true
                               << "the sound server suspended the sound device model at 1000 Hz";
}

// What became of the output's device is told once, and the device then in use is the run's.
void TrialSequenceTest::deviceChange()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(bool, suspended);
    QFETCH(QString, change);
    Fixture f;
    f.placeTrial();
    f.device.nowPlaying = {true, name, rate, QString()};
    f.device.nowSuspended = suspended;
    QCOMPARE(f.sequence.takeDeviceChange(), change);
    QCOMPARE(f.sequence.outputDevice.name, name);
    QCOMPARE(f.sequence.outputDevice.sampleRate, rate);
    QCOMPARE(f.sequence.takeDeviceChange(), QString());
    // Ended, the output fades once and is let go, and its stream with it.
    f.sequence.closeOutput();
    QCOMPARE(f.device.fades, 1);
    QVERIFY(!f.sequence.runOutput());
    QVERIFY(!f.sequence.stream());
    QCOMPARE(f.sequence.takeDeviceChange(), QString());
}

// A box up during the answer phase takes its time out of the reaction time; a second box over the
// first counts once.
void TrialSequenceTest::boxPausesTheReactionClock()
{
    Fixture f;
    f.placeTrial();
    f.playLights();
    f.device.runTo(f.sequence.heardNowNs(4));
    f.sequence.lastSoundDue();
    f.sequence.beginAnswerPhase(false);
    QVERIFY(f.sequence.reactionTimer->isValid());
    f.device.runTo(f.device.now + 300 * ms);

    bool drop = true;
    QVERIFY(f.sequence.pauseForBox(true, &drop));
    QVERIFY(!drop);
    QVERIFY(f.sequence.runPaused);
    f.device.runTo(f.device.now + 1000 * ms);
    QVERIFY(!f.sequence.pauseForBox(true, &drop));   // a box opened from the first
    f.device.runTo(f.device.now + 2000 * ms);
    QVERIFY(!f.sequence.resumeAfterBox());
    f.device.runTo(f.device.now + 500 * ms);
    QVERIFY(f.sequence.resumeAfterBox());
    QVERIFY(!f.sequence.runPaused);
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    QVERIFY(!f.sequence.resumeRun());
    QCOMPARE(f.sequence.reactionPausedMs, qint64(3500));
    QVERIFY(heard.isEmpty());

    // With no run going on a box pauses nothing.
    f.sequence.reactionPausedMs = 0;
    QVERIFY(!f.sequence.pauseForBox(false, &drop));
    QVERIFY(!f.sequence.runPaused);
    QVERIFY(!f.sequence.resumeAfterBox());
    QCOMPARE(f.sequence.boxesUp, 0);
}

// A box that comes up before the trial's first sound takes the whole trial back; it is played once
// the box has been answered.
void TrialSequenceTest::boxTakesBackATrialNotHeardYet()
{
    Fixture f;
    QSignalSpy lit(&f.sequence, SIGNAL(intervalLit(int)));
    f.placeTrial();
    f.device.runTo(f.sequence.heardNowNs(0) - 100 * ms);
    QVERIFY(f.device.stream.handedOut() > f.device.stream.trialStart());
    bool drop = false;
    QVERIFY(f.sequence.pauseForBox(true, &drop));
    QVERIFY(drop);   // the server holds samples of it: the output goes with them
    QVERIFY(!f.sequence.sequenceRunning);
    QVERIFY(f.sequence.trialWaitingForBox);
    QCOMPARE(f.device.stream.trialStart(), qint64(-1));
    QVERIFY(!f.sequence.intervalTimer->isActive());
    QVERIFY(f.sequence.resumeAfterBox());
    QVERIFY(f.sequence.resumeRun());
    QVERIFY(lit.isEmpty());
}

void TrialSequenceTest::boxOverASoundingTrial_data()
{
    QTest::addColumn<int>("msBefore");   // the box comes up this long before the first sound is heard
    QTest::newRow("as the first sound begins") << 10;
    // Taken back, the output's fall (written this far ahead of the server) would come after the onset.
    QTest::newRow("within the stop fade's lead") << stopFadeLeadMs + 10;
}

// A box that comes up as the first sound begins (or so close before it that the output could not
// be faded first) lets the trial play to its end; the answer phase waits for the box.
void TrialSequenceTest::boxOverASoundingTrial()
{
    QFETCH(int, msBefore);
    Fixture f;
    QSignalSpy heard(&f.sequence, SIGNAL(lastSoundHeard()));
    f.placeTrial();
    f.device.runTo(f.sequence.heardNowNs(0) - msBefore * ms);
    bool drop = true;
    QVERIFY(f.sequence.pauseForBox(true, &drop));
    QVERIFY(!drop);
    QVERIFY(f.sequence.sequenceRunning);
    f.playLights();
    f.device.runTo(f.sequence.heardNowNs(4));
    f.sequence.lastSoundDue();
    QVERIFY(f.sequence.answerDue);
    QVERIFY(heard.isEmpty());
    f.device.runTo(f.device.now + 1000 * ms);
    QVERIFY(f.sequence.resumeAfterBox());
    QVERIFY(!f.sequence.resumeRun());
    QCOMPARE(heard.count(), 1);
}

PELMORA_CORE_TEST_MAIN(TrialSequenceTest)
#include "tst_trialsequence.moc"
