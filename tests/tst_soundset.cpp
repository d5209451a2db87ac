#include "coretestsupport.h"

#include "experimenter/panelformats.h"
#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "synthesis/sample.h"
#include "synthesis/soundset.h"

#include <cmath>

// The run's sounds on their own, without a window: what they are made of and in which order they
// draw from the run's generator (a run made again from its seed must give the same samples).
class SoundSetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void drawOrder_data();
    void drawOrder();
    void runningNoiseTrialSounds();
    void unusableRate();
};

namespace {

// A short noise record (10 ms at 8 kHz, the deviant 5 ms), with the given noise.
SessionParameters noiseRecord(int noise)
{
    SessionParameters p;
    p.samplingRate = 8000.0;
    p.duration = {0.010, 0.005};
    for (int k = 0; k < 2; ++k)
        p.nSamples[k] = PanelFormats::sampleCount(p.samplingRate, p.duration[k]);
    p.displayDuration = {0.005, 0.005};
    for (int k = 0; k < 2; ++k)
        p.nDisplaySamples[k] = displaySampleCount(p.samplingRate, p.displayDuration[k], p.nSamples[k]);
    p.soundType = NoiseCarrier;
    p.noise = noise;
    p.rampDuration = 0.001;
    return p;
}

} // namespace

namespace {

// A sound made as a run makes it from a token, with wave tables of its own.
QVector<double> madeFrom(const SessionParameters &p, int k, const QVector<double> &token)
{
    WaveTable carrier(WaveTable::Sine);
    WaveTable modulator(WaveTable::Cosine);
    QVector<double> sound;
    makeSound(sound, p.nSamples[k], p, k, token, carrier, modulator);
    return sound;
}

bool allFinite(const QVector<double> &v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

} // namespace

// A prepared run draws the standard's token, then the deviant's; a frozen noise one token, long
// enough for both, from which both are made. The next trial's deviant draws again, the standard
// stays.
void SoundSetTest::drawOrder_data()
{
    QTest::addColumn<int>("noise");
    QTest::newRow("running noise, before a run") << int(RunningNoise);
    QTest::newRow("frozen noise") << int(FrozenNoise);
}

void SoundSetTest::drawOrder()
{
    QFETCH(int, noise);
    const bool frozen = noise == FrozenNoise;
    SessionParameters p = noiseRecord(noise);
    const std::uint32_t seed = 12345;
    RandomGenerator generator;
    generator.seed(seed);
    SoundSet sounds;
    sounds.synthesize(p, 0, false, generator);

    RandomGenerator expected;
    expected.seed(seed);
    QVector<double> standardToken, deviantToken;
    if (frozen) {
        drawNoiseToken(standardToken, std::max(p.nSamples[0], p.nSamples[1]), expected);
        deviantToken = standardToken;
    } else {
        drawNoiseToken(standardToken, p.nSamples[0], expected);
        drawNoiseToken(deviantToken, p.nSamples[1], expected);
    }
    QCOMPARE(sounds.standardGeneratorState, quint32(seed));
    QCOMPARE(sounds.soundStd, madeFrom(p, 0, standardToken));
    QCOMPARE(sounds.soundDev, madeFrom(p, 1, deviantToken));
    QCOMPARE(sounds.frozenToken, frozen ? standardToken : QVector<double>());
    QCOMPARE(generator.currentState(), expected.currentState());
    QCOMPARE(sounds.soundSamplingRate, 8000.0);
    QCOMPARE(sounds.timeAxis.size(), p.nDisplaySamples[0]);
    QCOMPARE(sounds.timeAxis.value(1), 0.125);   // ms

    // A later trial: the standard kept, the deviant made again (from a new token unless frozen).
    const QVector<double> standard = sounds.soundStd;
    sounds.synthesize(p, 1, false, generator);
    if (!frozen)
        drawNoiseToken(deviantToken, p.nSamples[1], expected);
    QCOMPARE(sounds.soundStd, standard);
    QCOMPARE(sounds.soundDev, madeFrom(p, 1, deviantToken));
    QCOMPARE(generator.currentState(), expected.currentState());
    QCOMPARE(sounds.standardGeneratorState, quint32(seed));
}

// Running noise in a run: each interval of a trial its own token, drawn in interval order, the
// deviant's where the trial puts it; from the second trial on the deviant's chart shows it. The
// clipping check draws from a generator of its own.
void SoundSetTest::runningNoiseTrialSounds()
{
    SessionParameters p = noiseRecord(RunningNoise);
    RandomGenerator generator;
    generator.seed(7);
    SoundSet sounds;
    sounds.synthesize(p, 0, true, generator);
    const std::uint32_t before = generator.currentState();
    QVERIFY(SoundSet::clippingRefusal(p, generator).isEmpty());
    QCOMPARE(generator.currentState(), before);

    sounds.synthesize(p, 1, true, generator);   // nothing drawn: the trial draws its own
    QCOMPARE(generator.currentState(), before);
    const QVector<bool> deviantIn{false, false, true, false};
    sounds.makeTrialSounds(p, 1, true, 4, deviantIn, generator);

    RandomGenerator expected;
    expected.restoreState(before);
    QCOMPARE(sounds.trialSounds.size(), 4);
    for (int k = 0; k < 4; ++k) {
        const int sound = deviantIn[k] ? 1 : 0;
        QVector<double> token;
        drawNoiseToken(token, p.nSamples[sound], expected);
        QCOMPARE(sounds.trialSounds[k], madeFrom(p, sound, token));
    }
    QCOMPARE(generator.currentState(), expected.currentState());
    QCOMPARE(sounds.soundDev, sounds.trialSounds[2]);

    // Without tokens per trial the intervals take the two sounds, and nothing is drawn.
    sounds.makeTrialSounds(p, 1, false, 4, deviantIn, generator);
    QCOMPARE(generator.currentState(), expected.currentState());
    QCOMPARE(sounds.trialSounds, (QVector<QVector<double>>{sounds.soundStd, sounds.soundStd, sounds.soundDev,
                                                           sounds.soundStd}));
    // A count of intervals below 0 makes none; deviant flags missing count as the standard.
    sounds.makeTrialSounds(p, 1, false, -1, deviantIn, generator);
    QVERIFY(sounds.trialSounds.isEmpty());
    sounds.makeTrialSounds(p, 1, false, 2, {}, generator);
    QCOMPARE(sounds.trialSounds, (QVector<QVector<double>>{sounds.soundStd, sounds.soundStd}));
}

// A rate no sound can be made at: no rate recorded, and nothing that is not a number.
void SoundSetTest::unusableRate()
{
    SessionParameters p = noiseRecord(FrozenNoise);
    p.soundType = SinusoidCarrier;
    p.samplingRate = 0.0;
    RandomGenerator generator;
    SoundSet sounds;
    sounds.synthesize(p, 0, false, generator);
    QCOMPARE(sounds.soundSamplingRate, 0.0);
    QVERIFY(allFinite(sounds.timeAxis));
    QVERIFY(allFinite(sounds.soundStd));
    QVERIFY(allFinite(sounds.soundDev));
}

PELMORA_CORE_TEST_MAIN(SoundSetTest)
#include "tst_soundset.moc"
