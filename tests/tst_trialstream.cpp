#include "coretestsupport.h"
#include "modeldevice.h"

#include "audio/pcm.h"
#include "audio/trialstream.h"


#include <algorithm>

// The run's stream and the clock it learns from the device, driven step by step with a clock the
// test holds and a model of a sound server (modeldevice.h).
class TrialStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void placement_data();
    void placement();
    void replacementBeforeTheFirstSample();
    void tieChoice_data();
    void tieChoice();
    void noTieBeforePlaying();
    void underrunResetsTheClock();
    void serverMovesTheSound();
    void lateTrial();
    void placedBeforeTheDeviceWasHeard();
};

namespace {

using Device = ModelDevice;
const qint64 ms = ModelDevice::ms;
const qint64 capacity = ModelDevice::capacity;
const qint64 part = ModelDevice::part;

QVector<PlacedSound> oneTrial()
{
    QVector<PlacedSound> sounds;
    for (int k = 0; k < 4; ++k)
        sounds.append({intervalOnsetSample(k, 100, 1000), QByteArray(4 * 50, '\x01')});
    return sounds;
}

} // namespace

void TrialStreamTest::placement_data()
{
    QTest::addColumn<qint64>("deviceHeld");
    QTest::newRow("a device that holds nothing beyond the queue") << qint64(0);
    // What the server has taken from the queue is not heard yet: a clock that took it for heard
    // put the lights 50 ms before their sounds.
    QTest::newRow("a device that holds 50 ms more") << qint64(50);
}

// With the clock learnt, a trial is placed at the sample heard at the wanted moment, to the sample.
void TrialStreamTest::placement()
{
    QFETCH(qint64, deviceHeld);
    Device d;
    d.deviceHeld = deviceHeld;
    d.startAndRun(500 * ms);
    const qint64 wanted = d.now + 300 * ms;
    const qint64 start = d.stream.placeTrial(oneTrial(), wanted);
    QCOMPARE(d.trulyHeardNs(start), wanted);
    QCOMPARE(d.stream.heardAtNs(start), wanted);
    QCOMPARE(d.stream.sampleHeardAt(wanted), start);
    QCOMPARE(d.stream.trialEnd(), start + 350);
}

// Placed before the device was heard at all, the trial follows the clock as it learns, until its
// first sample is handed out; from then on it stays.
void TrialStreamTest::replacementBeforeTheFirstSample()
{
    Device d;
    d.feed();
    const qint64 wanted = d.now + 400 * ms;
    const qint64 first = d.stream.placeTrial(oneTrial(), wanted);
    d.startNs = d.now + 30 * ms;   // the device starts later than a full device would let it
    d.run(150 * ms);
    QVERIFY(d.stream.trialStart() != first);
    QCOMPARE(d.trulyHeardNs(d.stream.trialStart()), wanted);
    d.run(400 * ms);
    const qint64 kept = d.stream.trialStart();
    QVERIFY(d.stream.handedOut() > kept);
    d.run(100 * ms);
    QCOMPARE(d.stream.trialStart(), kept);
}

void TrialStreamTest::tieChoice_data()
{
    QTest::addColumn<qint64>("learnNs");       // how long the clock learnt before the odd word
    QTest::addColumn<qint64>("stepNs");        // how often the stream looks meanwhile
    QTest::addColumn<qint64>("wordDelayNs");   // the odd word: it arrives this late
    QTest::addColumn<qint64>("wordAhead");     // the odd word: it tells of a later sample than heard

    QTest::newRow("every word in time") << 400 * ms << ms << qint64(0) << qint64(0);
    QTest::newRow("a busy program: looks up to 7 ms late") << 400 * ms << 7 * ms << qint64(0) << qint64(0);
    QTest::newRow("a word held up for 30 ms, few ties yet") << 50 * ms << ms << 30 * ms << qint64(0);
    QTest::newRow("one word that seems early, among many") << 400 * ms << ms << qint64(0) << qint64(60);
}

// The clock is the low end of its ties: late looks never move it, nor does a word that arrives
// late, nor a single word that seems early among many.
void TrialStreamTest::tieChoice()
{
    QFETCH(qint64, learnNs);
    QFETCH(qint64, stepNs);
    QFETCH(qint64, wordDelayNs);
    QFETCH(qint64, wordAhead);

    Device d;
    d.startAndRun(learnNs, stepNs);
    d.wordDelayNs = wordDelayNs;
    d.wordAhead = wordAhead;
    d.now += ms;
    d.watch();
    d.wordDelayNs = 0;
    d.wordAhead = 0;
    const qint64 sample = d.stream.handedOut() + 1000;
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
    d.run(300 * ms, stepNs);
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
}

// Before the device plays, the server tells nothing and nothing ties: the device counts as
// playing from now, full.
void TrialStreamTest::noTieBeforePlaying()
{
    Device d;
    d.feed();
    QCOMPARE(d.stream.handedOut(), capacity);
    d.run(10 * ms);
    QCOMPARE(d.stream.heardAtNs(capacity), d.now + capacity * ms);
}

// After an underrun the device starts again at another moment: the ties from before are gone and
// the clock learns the new start.
void TrialStreamTest::underrunResetsTheClock()
{
    Device d;
    d.startAndRun(300 * ms);
    d.pause(250 * ms);
    d.stream.resetClock();
    d.run(300 * ms);
    const qint64 sample = d.stream.handedOut() + 100;
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
}

// The server moves what the device plays later (another program asked for another latency): once
// every tie of half a second says so, the clock follows; a busy stretch shorter than that does not
// move it.
void TrialStreamTest::serverMovesTheSound()
{
    Device d;
    d.startAndRun(2000 * ms);
    const qint64 sample = d.stream.handedOut() + 1000;
    const qint64 before = d.stream.heardAtNs(sample);

    d.run(400 * ms, 10 * ms);   // a busy stretch: every look up to 10 ms late
    d.run(50 * ms);
    QCOMPARE(d.stream.heardAtNs(sample), before);

    d.pause(100 * ms);          // from now on every sample is heard 100 ms later
    d.run(300 * ms);
    QCOMPARE(d.stream.heardAtNs(sample), before);   // not yet: less than half a second of it
    d.run(300 * ms);
    QCOMPARE(d.stream.heardAtNs(sample), before + 100 * ms);
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
}

// A trial wanted sooner than the device lets it start begins with the next sample handed out.
void TrialStreamTest::lateTrial()
{
    Device d;
    d.startAndRun(300 * ms);
    const qint64 wanted = d.now + 50 * ms;   // less than the 200 ms the device holds
    const qint64 start = d.stream.placeTrial(oneTrial(), wanted);
    QCOMPARE(start, d.stream.handedOut());
    QVERIFY(d.stream.heardAtNs(start) > wanted + 100 * ms);
    QCOMPARE(d.stream.heardAtNs(start), d.trulyHeardNs(start));
    // Its samples go out as placed, and the stream is silent again after them.
    QByteArray block(int(part * 4), 0);
    d.now += 20 * ms;
    QCOMPARE(d.stream.read(block.data(), block.size()), qint64(block.size()));
    QCOMPARE(block.at(0), '\x01');
}

// "I am ready" at once after the output started: nothing heard yet, so the trial goes beyond what
// the device is filled with first, and is then heard exactly when it said at placement, however late
// the device starts.
void TrialStreamTest::placedBeforeTheDeviceWasHeard()
{
    Device d;
    d.feed();
    const qint64 start = d.stream.placeTrial(oneTrial(), d.now + 50 * ms);
    QVERIFY(start >= d.stream.handedOut() + capacity);
    const qint64 planned = d.stream.heardAtNs(start);
    d.startNs = d.now + 13 * ms;
    d.run(300 * ms);
    QVERIFY(d.stream.handedOut() > d.stream.trialStart());
    QCOMPARE(d.trulyHeardNs(d.stream.trialStart()), planned);
}

PELMORA_CORE_TEST_MAIN(TrialStreamTest)
#include "tst_trialstream.moc"
