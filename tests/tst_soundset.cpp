#include "coretestsupport.h"

#include "experimenter/panelformats.h"
#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "synthesis/sample.h"
#include "synthesis/soundset.h"

#include <cmath>
#include <limits>
#include <utility>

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
    void checkedSoundsAreTheRunsSounds_data();
    void checkedSoundsAreTheRunsSounds();
    void refusalJudgesEachSoundApart_data();
    void refusalJudgesEachSoundApart();
    void deviantSharesTheStandardsTables();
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
    QVERIFY(sounds.clippingRefusal(p, generator).isEmpty());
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

namespace {

// A record of the given carrier and noise, the deviant deviantMs long, at level dB FS.
SessionParameters checkedRecord(int soundType, int noise, double deviantMs, double level)
{
    SessionParameters p = noiseRecord(noise);
    p.soundType = soundType;
    p.duration[1] = deviantMs / 1000.0;
    p.nSamples[1] = PanelFormats::sampleCount(p.samplingRate, p.duration[1]);
    p.nDisplaySamples[1] = displaySampleCount(p.samplingRate, p.displayDuration[1], p.nSamples[1]);
    p.level = level;
    return p;
}

} // namespace

// The clipping check makes the next run's two sounds: the synthesis that follows from the same
// generator state and record takes them, and they are exactly those a synthesis of its own makes,
// with the same draws. Until then the sounds held and the run's generator are as they were; a
// generator moved or a record changed in between makes them afresh.
void SoundSetTest::checkedSoundsAreTheRunsSounds_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("noise");
    QTest::addColumn<double>("deviantMs");
    QTest::addColumn<QString>("between");   // what happens between the check and the synthesis
    QTest::newRow("sinusoid") << int(SinusoidCarrier) << int(RunningNoise) << 5.0 << "";
    QTest::newRow("running noise") << int(NoiseCarrier) << int(RunningNoise) << 5.0 << "";
    QTest::newRow("running noise, the deviant longer") << int(NoiseCarrier) << int(RunningNoise) << 15.0 << "";
    QTest::newRow("frozen noise, the deviant longer") << int(NoiseCarrier) << int(FrozenNoise) << 15.0 << "";
    QTest::newRow("running noise, a draw between") << int(NoiseCarrier) << int(RunningNoise) << 5.0 << "draw";
    QTest::newRow("frozen noise, the level changed") << int(NoiseCarrier) << int(FrozenNoise) << 5.0 << "level";
    QTest::newRow("sinusoid, the deviant's depth changed") << int(SinusoidCarrier) << int(RunningNoise) << 5.0
                                                          << "depth";
}

void SoundSetTest::checkedSoundsAreTheRunsSounds()
{
    QFETCH(int, soundType);
    QFETCH(int, noise);
    QFETCH(double, deviantMs);
    QFETCH(QString, between);
    SessionParameters p = checkedRecord(soundType, noise, deviantMs, -20.0);
    RandomGenerator generator;
    generator.seed(99);
    SoundSet sounds;
    sounds.synthesize(noiseRecord(FrozenNoise), 0, false, generator);   // sounds held before the check
    const SoundSet held = sounds;
    const std::uint32_t before = generator.currentState();

    QVERIFY(sounds.clippingRefusal(p, generator, 1.0, "the cap").isEmpty());
    QCOMPARE(generator.currentState(), before);
    QCOMPARE(sounds.soundStd, held.soundStd);
    QCOMPARE(sounds.soundDev, held.soundDev);
    QCOMPARE(sounds.frozenToken, held.frozenToken);
    QCOMPARE(sounds.standardGeneratorState, held.standardGeneratorState);

    if (between == "draw")
        generator.next();
    else if (between == "level")
        p.level = -25.0;
    else if (between == "depth")
        p.modDepth[1] = 0.25;
    RandomGenerator expected;
    expected.restoreState(generator.currentState());
    SoundSet fresh;
    fresh.synthesize(p, 0, false, expected);

    sounds.synthesize(p, 0, false, generator);
    QCOMPARE(sounds.soundStd, fresh.soundStd);
    QCOMPARE(sounds.soundDev, fresh.soundDev);
    QCOMPARE(sounds.frozenToken, noise == FrozenNoise && soundType == NoiseCarrier ? fresh.frozenToken
                                                                                 : held.frozenToken);
    QCOMPARE(sounds.standardGeneratorState, fresh.standardGeneratorState);
    QCOMPARE(sounds.soundSamplingRate, fresh.soundSamplingRate);
    QCOMPARE(sounds.timeAxis, fresh.timeAxis);
    QCOMPARE(generator.currentState(), expected.currentState());

    // Taken once: a second preparation of the run (a frozen noise made again at Go) draws again.
    RandomGenerator again;
    again.restoreState(generator.currentState());
    fresh.synthesize(p, 0, false, again);
    sounds.synthesize(p, 0, false, generator);
    QCOMPARE(sounds.soundDev, fresh.soundDev);
    QCOMPARE(generator.currentState(), again.currentState());
}

namespace {

// The peak lines a refusal of p at state gives, judged on sounds each made on its own with tables of
// its own from one token of the longer sound's length drawn from state (the first draws serve both
// sounds, as a typical token): the standard, the deviant and, deeper than the deviant, the deviant at
// cap, each at its peak if that reaches 1.
QStringList judgedLines(const SessionParameters &p, std::uint32_t state, double cap)
{
    RandomGenerator probe;
    probe.seed(state);
    QVector<double> token;
    if (p.soundType == NoiseCarrier)
        drawNoiseToken(token, std::max(p.nSamples[0], p.nSamples[1]), probe);
    QStringList lines;
    const QVector<std::pair<QString, double>> depths{{"the standard", p.modDepth[0]},
                                                     {"the deviant", p.modDepth[1]},
                                                     {"the cap", p.modDepth[1] < cap ? cap : -1.0}};
    for (int j = 0; j < depths.size(); ++j) {
        if (depths[j].second < 0.0)
            continue;
        const int k = j == 0 ? 0 : 1;
        SessionParameters judged = p;
        judged.modDepth[k] = depths[j].second;
        const double peak = peakOf(madeFrom(judged, k, token));
        if (peak >= 1.0)
            lines << QString("%1: peak %2 (%3 dB FS)").arg(depths[j].first).arg(peak, 0, 'f', 4).arg(levelDbFs(peak), 0, 'f', 2);
    }
    return lines;
}

} // namespace

// A refusal names each sound that would reach full scale with its peak, judged as above whatever
// the sounds the check keeps for the run were drawn from; nothing else is named.
void SoundSetTest::refusalJudgesEachSoundApart_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("noise");
    QTest::addColumn<double>("deviantMs");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("cap");   // the deviant's deepest modulation; NaN for none
    QTest::addColumn<int>("refused");  // sounds named
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("sinusoid at -20 dB FS") << int(SinusoidCarrier) << int(RunningNoise) << 5.0 << -20.0 << 1.0 << 0;
    QTest::newRow("sinusoid at -1 dB FS") << int(SinusoidCarrier) << int(RunningNoise) << 5.0 << -1.0 << none << 2;
    QTest::newRow("sinusoid: the cap alone") << int(SinusoidCarrier) << int(RunningNoise) << 5.0 << -6.5 << 1.0 << 1;
    QTest::newRow("running noise at 0 dB FS") << int(NoiseCarrier) << int(RunningNoise) << 5.0 << 0.0 << 1.0 << 3;
    QTest::newRow("running noise, the deviant longer") << int(NoiseCarrier) << int(RunningNoise) << 15.0 << 0.0
                                                       << 1.0 << 3;
    QTest::newRow("frozen noise at 0 dB FS") << int(NoiseCarrier) << int(FrozenNoise) << 15.0 << 0.0 << 1.0 << 3;
}

void SoundSetTest::refusalJudgesEachSoundApart()
{
    QFETCH(int, soundType);
    QFETCH(int, noise);
    QFETCH(double, deviantMs);
    QFETCH(double, level);
    QFETCH(double, cap);
    QFETCH(int, refused);
    const SessionParameters p = checkedRecord(soundType, noise, deviantMs, level);
    RandomGenerator generator;
    generator.seed(2024);
    SoundSet sounds;
    const QStringList expected = judgedLines(p, generator.currentState(), cap);
    QCOMPARE(expected.size(), refused);

    const QString text = sounds.clippingRefusal(p, generator, cap, "the cap");
    QStringList named;
    for (const QString &line : text.split('\n'))
        if (line.contains(": peak "))
            named << line;
    QCOMPARE(named, expected);
    QCOMPARE(text.isEmpty(), refused == 0);
    QCOMPARE(generator.currentState(), std::uint32_t(2024));
}

// Sines and cosines the deviant has in common with the standard (a modulation run's carrier and
// modulator) are made once, for both; a later deviant of its own leaves the standard's as they were.
void SoundSetTest::deviantSharesTheStandardsTables()
{
    SessionParameters p = checkedRecord(SinusoidCarrier, RunningNoise, 10.0, -20.0);
    p.modDepth = {0.0, 0.5};
    RandomGenerator generator;
    SoundSet sounds;
    sounds.synthesize(p, 0, false, generator);
    const int n = p.nSamples[1];
    const double fs = p.samplingRate;
    QCOMPARE(sounds.deviantCarrierTable.values(n, p.carrierFreq[1], p.carrierPhase[1], fs),
             sounds.standardCarrierTable.values(n, p.carrierFreq[0], p.carrierPhase[0], fs));
    QCOMPARE(sounds.deviantModulatorTable.values(n, p.modFreq[1], p.modPhase[1], fs),
             sounds.standardModulatorTable.values(n, p.modFreq[0], p.modPhase[0], fs));
    const QVector<double> standard = sounds.soundStd;

    // A later trial's deviant at another carrier and modulator, then a new run of the first record.
    SessionParameters later = p;
    later.carrierFreq[1] = 900.0;
    later.modFreq[1] = 30.0;
    sounds.synthesize(later, 1, false, generator);
    QCOMPARE(sounds.soundDev, madeFrom(later, 1, {}));
    sounds.synthesize(p, 0, false, generator);
    QCOMPARE(sounds.soundStd, standard);
    QCOMPARE(sounds.soundStd, madeFrom(p, 0, {}));
    QCOMPARE(sounds.soundDev, madeFrom(p, 1, {}));
}

PELMORA_CORE_TEST_MAIN(SoundSetTest)
#include "tst_soundset.moc"
