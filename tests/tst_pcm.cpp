#include "coretestsupport.h"

#include "audio/pcm.h"
#include "procedure/trialtiming.h"
#include "synthesis/sample.h"

#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

// The pure arithmetic of playback: PCM bytes, the format's rate, durations, the interval period, the
// onsets of a trial's sounds and its samples as the stream plays them.
class PcmTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void sampleBytes_data();
    void sampleBytes();
    void convertsOnlyWhatExists_data();
    void convertsOnlyWhatExists();
    void playbackSampleRate_data();
    void playbackSampleRate();
    void soundDuration_data();
    void soundDuration();
    void intervalPeriod_data();
    void intervalPeriod();
    void intervalOnsets_data();
    void intervalOnsets();
    void trialBlocks();
    void rampsOfStartsAndStops_data();
    void rampsOfStartsAndStops();
    void fallOverABlock();
};

void PcmTest::sampleBytes_data()
{
    QTest::addColumn<double>("sample");
    QTest::addColumn<QByteArray>("bytes");   // little-endian, as hex

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0") << 0.0 << QByteArray("00000000");
    QTest::newRow("1") << 1.0 << QByteArray("0000803f");
    QTest::newRow("-1") << -1.0 << QByteArray("000080bf");
    QTest::newRow("0.1, nearest float") << 0.1 << QByteArray("cdcccc3d");
    // The nearest float ends in the byte ab; cutting off the extra bits would give aa.
    QTest::newRow("1/3 rounds up") << 1.0 / 3.0 << QByteArray("abaaaa3e");
    // The floats next to this value are 1 and 1 + 2^-23, with 1 + 2^-24 halfway between. The extra
    // 2^-40 puts it above the tie; a conversion that dropped it early would see a tie and return
    // 1.
    QTest::newRow("just above a half step rounds up, not down")
        << 1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40) << QByteArray("0100803f");
    QTest::newRow("half step rounds to even") << 1.0 + std::ldexp(1.0, -24) << QByteArray("0000803f");
    QTest::newRow("2.5 is not clipped") << 2.5 << QByteArray("00002040");
    // A subnormal float, which would come out as 0 if subnormals were flushed.
    QTest::newRow("smallest float") << std::ldexp(1.0, -149) << QByteArray("01000000");
    QTest::newRow("largest float") << double(FLT_MAX) << QByteArray("ffff7f7f");
    // Values no float can hold, and those that are not finite, become silence, not the largest
    // float or an infinity.
    QTest::newRow("beyond the float range") << 1e300 << QByteArray("00000000");
    QTest::newRow("-1e300") << -1e300 << QByteArray("00000000");
    QTest::newRow("infinity") << inf << QByteArray("00000000");
    QTest::newRow("NaN") << nan << QByteArray("00000000");
}

void PcmTest::sampleBytes()
{
    QFETCH(double, sample);
    QFETCH(QByteArray, bytes);
    // Between two known samples, so the position of every byte is checked too.
    const QByteArray pcm = float32LittleEndian({1.0, sample, -1.0}, 3);
    QCOMPARE(pcm.toHex(), QByteArray("0000803f") + bytes + QByteArray("000080bf"));
}

void PcmTest::convertsOnlyWhatExists_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bytes");

    QTest::newRow("all") << 3 << 12;
    QTest::newRow("fewer") << 2 << 8;
    // The count is only an upper limit: three samples of 4 bytes give 12, with no padding up to
    // 24000.
    QTest::newRow("more than the vector holds") << 24000 << 12;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -1 << 0;
}

// The sample count of the panel may differ from the vector's length; the vector is never read
// beyond its end.
void PcmTest::convertsOnlyWhatExists()
{
    QFETCH(int, count);
    QFETCH(int, bytes);
    const QByteArray pcm = float32LittleEndian({0.5, -0.5, 0.25}, count);
    QCOMPARE(pcm.size(), bytes);
    // Two hex digits per byte: for a count of 2, bytes is 8 and the first 16 digits remain, those
    // of 0.5 and -0.5.
    QCOMPARE(pcm.toHex(), QByteArray("0000003f000000bf0000803e").left(2 * bytes));
    QVERIFY(float32LittleEndian({}, 5).isEmpty());
}

void PcmTest::playbackSampleRate_data()
{
    QTest::addColumn<double>("samplingRate");
    QTest::addColumn<int>("rate");

    QTest::newRow("40000") << 40000.0 << 40000;
    QTest::newRow("truncated") << 44100.9 << 44100;
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("below 1") << 0.5 << 0;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("negative") << -40000.0 << 0;
    // 3e9 is above INT_MAX (2147483647). The result is 0, as for the other unusable rates, not a
    // clamped value.
    QTest::newRow("beyond int") << 3e9 << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void PcmTest::playbackSampleRate()
{
    QFETCH(double, samplingRate);
    QFETCH(int, rate);
    // The :: is needed: inside the class the plain name finds this test slot, which hides the
    // function under test.
    QCOMPARE(::playbackSampleRate(samplingRate), rate);
}

void PcmTest::soundDuration_data()
{
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ms");

    // The casts matter: Qt Test checks each value against its column's type at run time, and a
    // plain int does not match qint64.
    QTest::newRow("default sound") << qint64(24000) << 40000 << 600;
    // 40001 samples last 1000.025 ms; rounding up keeps the duration from ending before the sound
    // does.
    QTest::newRow("rounded up") << qint64(40001) << 40000 << 1001;
    QTest::newRow("one sample") << qint64(1) << 40000 << 1;
    QTest::newRow("no samples") << qint64(0) << 40000 << 0;
    QTest::newRow("no rate") << qint64(100) << 0 << 0;
    // 536870911 samples at 1 Hz are 536870911000 ms, far beyond int, so the result stops at
    // INT_MAX.
    QTest::newRow("longest sound") << qint64(INT_MAX / 4) << 1 << INT_MAX;
}

void PcmTest::soundDuration()
{
    QFETCH(qint64, samples);
    QFETCH(int, rate);
    QFETCH(int, ms);
    QCOMPARE(soundDurationMs(samples, rate), ms);
}

void PcmTest::intervalPeriod_data()
{
    QTest::addColumn<double>("silence");
    QTest::addColumn<double>("durationStd");
    QTest::addColumn<double>("durationDev");
    QTest::addColumn<int>("period");

    QTest::newRow("defaults") << 1.0 << 0.6 << 0.6 << 1600;
    // The longer of the two sounds sets the period: 1.0 + 0.8 s, whichever of them it is.
    QTest::newRow("longer deviant") << 1.0 << 0.6 << 0.8 << 1800;
    QTest::newRow("longer standard") << 1.0 << 0.8 << 0.6 << 1800;
    // 1.0015 + 0.6 s is 1601.5 ms, which rounding would turn into 1602.
    QTest::newRow("truncated, not rounded") << 1.0015 << 0.6 << 0.6 << 1601;
    QTest::newRow("no silence") << 0.0 << 0.05 << 0.05 << 50;
    QTest::newRow("below a millisecond") << 0.0 << 0.0009 << 0.0 << 0;
    QTest::newRow("negative") << -2.0 << 0.6 << 0.6 << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.6 << 0.6 << 0;
    // Too long a period is held at INT_MAX, whereas a negative or NaN sum gives 0.
    QTest::newRow("beyond int") << 1e9 << 0.6 << 0.6 << INT_MAX;
}

void PcmTest::intervalPeriod()
{
    QFETCH(double, silence);
    QFETCH(double, durationStd);
    QFETCH(double, durationDev);
    QFETCH(int, period);
    QCOMPARE(intervalPeriodMs(silence, durationStd, durationDev), period);
}

void PcmTest::intervalOnsets_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("onset");

    QTest::newRow("first interval") << 0 << 1600 << 40000 << qint64(0);
    QTest::newRow("defaults, interval 4") << 3 << 1600 << 40000 << qint64(192000);
    QTest::newRow("44.1 kHz, 1 ms") << 1 << 1 << 44100 << qint64(44);     // 44.1 rounds down
    QTest::newRow("rounds half up") << 1 << 1 << 44500 << qint64(45);    // 44.5
    // Rounding comes once, after multiplying by k: one period is 154.35 samples, and three periods
    // rounded singly would give 462.
    QTest::newRow("22.05 kHz, 3 periods of 7 ms") << 3 << 7 << 22050 << qint64(463);   // 463.05
    // The product before dividing by 1000 is about 1.2e15, so it needs 64-bit arithmetic.
    QTest::newRow("largest inputs stay exact") << 3 << INT_MAX << 192000 << qint64(1236950580672);
    QTest::newRow("negative k") << -1 << 1600 << 40000 << qint64(0);
    QTest::newRow("no period") << 2 << 0 << 40000 << qint64(0);
    QTest::newRow("no rate") << 2 << 1600 << 0 << qint64(0);
}

// Interval k starts at round(k x T x rate / 1000), computed without a rounding error of its own.
void PcmTest::intervalOnsets()
{
    QFETCH(int, k);
    QFETCH(int, periodMs);
    QFETCH(int, rate);
    QFETCH(qint64, onset);
    QCOMPARE(intervalOnsetSample(k, periodMs, rate), onset);
}

// A trial's samples, asked for in blocks of any size and at any position (before, across and after
// the trial): the same samples as one whole block, every sound at its onset, exact zeros elsewhere,
// a negative zero kept, and the overlap of two sounds their sum.
void PcmTest::trialBlocks()
{
    // Writes the samples as little-endian floats whatever the host's byte order. The array may
    // start uninitialized because the loop fills all of it.
    const auto pcm = [](const QVector<float> &samples) {
        QByteArray bytes(samples.size() * 4, Qt::Uninitialized);
        for (int i = 0; i < samples.size(); ++i)
            qToLittleEndian<float>(samples[i], bytes.data() + 4 * i);
        return bytes;
    };
    // Each entry is an onset in samples from the trial's start, then the bytes. The second sound
    // covers samples 5 to 7 and the third starts at 7, so sample 7 is 5.0 + 0.5 = 5.5.
    const QVector<PlacedSound> sounds{{0, pcm({1.0f, -0.0f, 2.0f})},
                                      {5, pcm({3.0f, 4.0f, 5.0f})},
                                      {7, pcm({0.5f, 6.0f})}};   // its first sample meets the last above
    // Index i stands for trial sample i - 2, so the 5.5 of sample 7 is at index 9. The last two
    // zeros lie past the trial's end.
    const QVector<float> expected{0, 0, 1.0f, -0.0f, 2.0f, 0, 0, 3.0f, 4.0f, 5.5f, 6.0f, 0, 0};
    const qint64 from = -2;   // two samples of silence before the trial

    // Size 1 puts a block boundary between all samples, and size 13 takes the whole stretch at
    // once.
    for (int block = 1; block <= expected.size(); ++block) {
        QVector<float> got(expected.size(), 99.0f);
        for (int at = 0; at < expected.size(); at += block) {
            // The last block may be shorter: size 5 gives blocks of 5, 5 and 3.
            const int n = std::min(block, expected.size() - at);
            // Left uninitialized, so the mixer has to write the silent samples too, not just add
            // sounds to what is there.
            QByteArray bytes(4 * n, Qt::Uninitialized);
            mixTrialBlock(reinterpret_cast<uchar *>(bytes.data()), from + at, n, sounds);
            for (int i = 0; i < n; ++i)
                got[at + i] = qFromLittleEndian<float>(bytes.constData() + 4 * i);
        }
        for (int i = 0; i < expected.size(); ++i) {
            // Bytes are compared because == treats -0.0 and 0.0 as equal. Adding -0.0 to a zeroed
            // buffer gives 0.0, which would fail here at index 3.
            QVERIFY2(std::memcmp(&got[i], &expected[i], 4) == 0,
                     qPrintable(QString("block %1, sample %2: %3, not %4").arg(block).arg(i).arg(got[i]).arg(expected[i])));
        }
    }
}

void PcmTest::rampsOfStartsAndStops_data()
{
    QTest::addColumn<int>("r");
    QTest::newRow("the 5 ms stop fade at 40000 Hz") << int(stopFadeFrames(40000));
    QTest::newRow("10 ms at 44100 Hz") << 441;
    QTest::newRow("one sample") << 1;
    QTest::newRow("abrupt") << 0;
}

// The output's rise and fall are a sound's ramps, sample for sample: the rise its first r samples,
// the fall its last r read from the fall's start (its last sample exactly 0); 1 before a fall and
// after a rise, 0 after a fall and before a rise; abrupt (r = 0) a step at frame 0.
void PcmTest::rampsOfStartsAndStops()
{
    QFETCH(int, r);
    const int n = 2 * r + 10;   // a sound with room between its ramps
    for (int i = 0; i < r + 3; ++i) {
        QCOMPARE(riseGain(i, r), rampGain(i, n, r));
        QCOMPARE(fallGain(i, r), i < r ? rampGain(n - r + i, n, r) : 0.0);
    }
    QCOMPARE(riseGain(-1, r), 0.0);
    QCOMPARE(fallGain(-1, r), 1.0);
    QCOMPARE(riseGain(r, r), 1.0);
    QCOMPARE(fallGain(std::max(r - 1, 0), r), 0.0);
    QCOMPARE(fallGain(qint64(1) << 40, r), 0.0);
    QCOMPARE(stopFadeFrames(40000), qint64(200));
    QCOMPARE(stopFadeFrames(44100), qint64(220));
    QCOMPARE(stopFadeFrames(0), qint64(0));
    QCOMPARE(stopFadeFrames(-48000), qint64(0));
}

// A fall over interleaved frames, begun before, inside or after a block: every channel of a frame
// times its gain, frames before the fall untouched bit for bit (a negative zero kept), the fall's
// end and everything after it exact positive zeros.
void PcmTest::fallOverABlock()
{
    const int channels = 2;
    const qint64 r = 4;
    QVector<float> samples;
    for (int f = 0; f < 8; ++f)
        samples << (f == 0 ? -0.0f : 0.5f + f) << -(0.25f + f);
    for (qint64 first : {qint64(-3), qint64(0), qint64(2), qint64(9)}) {
        QByteArray bytes(samples.size() * 4, Qt::Uninitialized);
        for (int i = 0; i < samples.size(); ++i)
            qToLittleEndian<float>(samples[i], bytes.data() + 4 * i);
        applyFall(reinterpret_cast<uchar *>(bytes.data()), 8, channels, first, r);
        for (int i = 0; i < samples.size(); ++i) {
            const double gain = fallGain(first + i / channels, r);
            const float expected = gain == 0.0 ? 0.0f : float(double(samples[i]) * gain);
            const float got = qFromLittleEndian<float>(bytes.constData() + 4 * i);
            QVERIFY2(std::memcmp(&got, &expected, 4) == 0,
                     qPrintable(QString("fall from %1, sample %2: %3, not %4").arg(first).arg(i).arg(got).arg(expected)));
        }
    }
}

PELMORA_CORE_TEST_MAIN(PcmTest)
#include "tst_pcm.moc"
