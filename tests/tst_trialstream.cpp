#include "coretestsupport.h"

#include "audio/pcm.h"
#include "audio/trialstream.h"

#include <QMetaObject>

#include <algorithm>

// The run's stream and the clock it learns from the device, driven step by step with a clock the
// test holds and a model of a sound server: 1000 samples per second (one sample per ms), a device
// of 200 samples that asks for more in parts of 20 as it plays, as PulseAudio does.
class TrialStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void placement();
    void replacementBeforeTheFirstSample();
    void tieChoice_data();
    void tieChoice();
    void noTieWhileFillingUp();
    void underrunResetsTheClock();
    void serverMovesTheSound();
    void lateTrial();
    void placedBeforeTheDeviceWasHeard();
};

namespace {

const qint64 ms = 1'000'000;
const qint64 capacity = 200;   // samples the device holds when full
const qint64 part = 20;        // the device asks for more in parts of this many samples

// A sound server's device as the stream sees it through its room probe: it starts playing at
// `startNs` one sample per ms, and has asked for more at every whole part played.
struct Device
{
    qint64 now = 1'000'000 * ms;
    qint64 startNs = -1;       // -1: not playing yet
    qint64 askedExtra = 0;     // samples asked for beyond what was played (a server asking ahead)
    TrialStream stream{1000};
    qint64 waitInProbeNs = 0;  // the probe takes this long once (the program held up inside it)

    Device()
    {
        stream.setClock([this]() { return now; });
        stream.setRoomProbe([this]() { return probe(); }, capacity * 4);
        stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 played() const { return startNs < 0 || now < startNs ? 0 : (now - startNs) / ms; }
    qint64 room() const { return 4 * (capacity + played() / part * part + askedExtra - stream.handedOut()); }

    qint64 probe()
    {
        now += waitInProbeNs;
        waitInProbeNs = 0;
        return room();
    }

    // The output takes what the device has room for, in parts, as Qt's output does.
    void feed()
    {
        QByteArray block(int(part * 4), 0);
        while (room() >= part * 4)
            stream.read(block.data(), block.size());
    }
    void watch() { QMetaObject::invokeMethod(&stream, "watchRoom", Qt::DirectConnection); }

    // Runs the device for `forNs`, the stream looking every `stepNs` and fed whenever there is
    // room (a step longer than a ms: a busy program, whose looks come late).
    void run(qint64 forNs, qint64 stepNs = ms)
    {
        const qint64 until = now + forNs;
        while (now < until) {
            now += stepNs;
            watch();
            feed();
        }
    }

    // The output starts: the device is filled at once, starts playing 2 ms later and plays on for
    // `forNs`, the stream looking every `stepNs`.
    void startAndRun(qint64 forNs, qint64 stepNs = ms)
    {
        feed();
        startNs = now + 2 * ms;
        run(forNs, stepNs);
    }

    // When stream sample `sample` is truly heard.
    qint64 trulyHeardNs(qint64 sample) const { return startNs + sample * ms; }

    // The device stops for `pauseNs` (it ran dry, or the server held it) and then plays on from
    // where it was: every later sample is heard that much later.
    void pause(qint64 pauseNs)
    {
        now += pauseNs;
        startNs += pauseNs;
    }
};

QVector<PlacedSound> oneTrial()
{
    QVector<PlacedSound> sounds;
    for (int k = 0; k < 4; ++k)
        sounds.append({intervalOnsetSample(k, 100, 1000), QByteArray(4 * 50, '\x01')});
    return sounds;
}

} // namespace

// With the clock learnt, a trial is placed at the sample heard at the wanted moment, to the sample.
void TrialStreamTest::placement()
{
    Device d;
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
    QTest::addColumn<qint64>("learnNs");       // how long the clock learnt before the odd look
    QTest::addColumn<qint64>("stepNs");        // how often the stream looks meanwhile
    QTest::addColumn<qint64>("waitInProbeNs"); // the odd look: the probe itself is held up this long
    QTest::addColumn<qint64>("askedAhead");    // the odd look: the server seems to have asked ahead (samples)

    QTest::newRow("every look in time") << 400 * ms << ms << qint64(0) << qint64(0);
    QTest::newRow("a busy program: looks up to 7 ms late") << 400 * ms << 7 * ms << qint64(0) << qint64(0);
    QTest::newRow("held up between the room and the moment, few ties yet")
        << 50 * ms << ms << 30 * ms << qint64(0);
    QTest::newRow("one look that seems early, among many") << 400 * ms << ms << qint64(0) << qint64(60);
}

// The clock is the low end of its ties: late looks never move it, nor does a wait inside a look
// (the moment is read after the room), nor a single look that seems early among many.
void TrialStreamTest::tieChoice()
{
    QFETCH(qint64, learnNs);
    QFETCH(qint64, stepNs);
    QFETCH(qint64, waitInProbeNs);
    QFETCH(qint64, askedAhead);

    Device d;
    d.startAndRun(learnNs, stepNs);
    // The odd look, just before the device asks for more.
    while (d.played() % part != part - 1)
        d.run(ms);
    d.waitInProbeNs = waitInProbeNs;
    d.askedExtra = askedAhead;
    d.now += ms;
    d.watch();
    d.askedExtra = 0;
    const qint64 sample = d.stream.handedOut() + 1000;
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
    d.run(300 * ms, stepNs);
    QCOMPARE(d.stream.heardAtNs(sample), d.trulyHeardNs(sample));
}

// A server that asks for the device's room in parts before it plays anything gives no tie: the
// first sample is not heard yet however the room grows.
void TrialStreamTest::noTieWhileFillingUp()
{
    Device d;
    d.askedExtra = -150;   // asked for 50 samples first
    d.feed();
    QCOMPARE(d.stream.handedOut(), 40);
    d.now += 5 * ms;
    d.watch();
    d.askedExtra = 0;      // then for the rest
    d.now += 5 * ms;
    d.watch();
    d.feed();
    QCOMPARE(d.stream.handedOut(), capacity);
    d.now += 10 * ms;
    // Nothing heard: the device counts as playing from now, full.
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
