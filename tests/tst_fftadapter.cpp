#include "coretestsupport.h"

#include "charts/fftadapter.h"

#include <QThread>
#include <QVector>

#include <memory>

#include <cmath>
#include <random>

namespace {

const double twoPi = 6.283185307179586;
const long double pi = 3.14159265358979323846264338327950288L;

// x[n] uniform in -1 ... 1, the same for every run.
QVector<double> randomSignal(int n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    QVector<double> x(n);
    for (double &v : x)
        v = uniform(engine);
    return x;
}

// The transform in the adapter's layout, summed directly in long double.
QVector<double> directDft(const QVector<double> &x)
{
    const int n = x.size();
    QVector<double> out(n, 0.0);
    for (int m = 0; m <= n / 2; ++m) {
        long double re = 0.0L;
        long double im = 0.0L;
        for (int t = 0; t < n; ++t) {
            // (m * t) mod n keeps the angle small and exact.
            const long double angle = -2.0L * pi * ((long long)m * t % n) / n;
            re += x[t] * std::cos(angle);
            im += x[t] * std::sin(angle);
        }
        out[m] = double(re);
        if (m >= 1 && m < n / 2)
            out[n / 2 + m] = double(-im);
    }
    return out;
}

double maxDifference(const double *a, const double *b, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace

class FftAdapterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }

    void matchesDirectDft_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("arrays");
        for (int n : {2, 4, 8, 16, 64, 512}) {
            for (const char *arrays : {"own buffers", "unaligned", "same array"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(n).arg(arrays))) << n << QString(arrays);
        }
    }

    // Every output value, in the layout the spectra read, for input held in the adapter's own
    // arrays, in caller arrays of other alignment (one double off), and transformed in place.
    void matchesDirectDft()
    {
        QFETCH(int, length);
        QFETCH(QString, arrays);
        // A new signal for every row, so that no row can pass on what an earlier one left behind.
        const QVector<double> x = randomSignal(length, unsigned(length) + unsigned(qHash(arrays)));
        const QVector<double> expected = directDft(x);

        FftAdapter fft;
        QVERIFY(fft.setup(length));
        QCOMPARE(fft.length(), length);

        QVector<double> storage(2 * length + 2, 0.0);
        const double *input = nullptr;
        double *output = nullptr;
        if (arrays == "own buffers") {
            std::copy(x.begin(), x.end(), fft.inputBuffer());
            input = fft.inputBuffer();
            output = fft.outputBuffer();
        } else if (arrays == "unaligned") {
            // 8 bytes off the 16-byte alignment FFTW plans for, so the input takes the copying path.
            double *in = storage.data() + (quintptr(storage.data()) % 16 == 8 ? 0 : 1);
            QCOMPARE(int(quintptr(in) % 16), 8);
            std::copy(x.begin(), x.end(), in);
            input = in;
            output = in + length + 1;
        } else {
            std::copy(x.begin(), x.end(), storage.data());
            input = output = storage.data();
        }
        QVERIFY(fft.forward(input, output));

        const double difference = maxDifference(output, expected.constData(), length);
        QVERIFY2(difference < 1e-11, qPrintable(QString("largest difference %1").arg(difference)));
        if (input != output)
            QCOMPARE(maxDifference(input, x.constData(), length), 0.0);   // input left as it was
    }

    void sinusoidPeak_data()
    {
        QTest::addColumn<double>("bin");      // frequency in bins; .5 falls midway between two bins
        QTest::addColumn<double>("phase");    // rad; 0 a sine, pi/2 a cosine
        QTest::addColumn<double>("amplitude");
        QTest::newRow("sine on bin 1024") << 1024.0 << 0.0 << 0.7;
        QTest::newRow("cosine on bin 1024") << 1024.0 << twoPi / 4 << 0.7;
        QTest::newRow("sine on bin 16383") << 16383.0 << 0.0 << 1.0;
        QTest::newRow("sine between bins 819 and 820") << 819.5 << 0.0 << 1.0;
    }

    // A sinusoid of amplitude a filling all 32768 samples: a full-height peak a N/2 on its bin and
    // nothing elsewhere, with the sign convention of the layout (a sine's bin is -i a N/2, so its
    // negated imaginary part is +a N/2); between two bins the peak is split and lower.
    void sinusoidPeak()
    {
        QFETCH(double, bin);
        QFETCH(double, phase);
        QFETCH(double, amplitude);
        const int n = 32768;
        const int half = n / 2;

        FftAdapter fft(n);
        QVERIFY(fft.isReady());
        double *x = fft.inputBuffer();
        for (int t = 0; t < n; ++t)
            x[t] = amplitude * std::sin(twoPi * bin * t / n + phase);
        double *out = fft.outputBuffer();
        QVERIFY(fft.forward(x, out));

        auto magnitude = [&](int m) {
            const double im = (m == 0 || m == half) ? 0.0 : out[half + m];
            return std::sqrt(out[m] * out[m] + im * im) / half;
        };
        int peak = 0;
        for (int m = 1; m < half; ++m) {
            if (magnitude(m) > magnitude(peak))
                peak = m;
        }
        const int below = int(std::floor(bin));
        if (bin == below) {
            QCOMPARE(peak, below);
            QVERIFY(std::abs(magnitude(peak) - amplitude) < 1e-9);
            // x = a sin(2 pi k t / N + phase) has bin k = (a N / 2) (sin(phase) - i cos(phase)).
            QVERIFY(std::abs(out[peak] / half - amplitude * std::sin(phase)) < 1e-9);
            QVERIFY(std::abs(out[half + peak] / half - amplitude * std::cos(phase)) < 1e-9);
            for (int m = 0; m < half; ++m) {
                if (m != peak)
                    QVERIFY2(magnitude(m) < 1e-9, qPrintable(QString("bin %1: %2").arg(m).arg(magnitude(m))));
            }
        } else {
            // Midway the two neighbours share the peak, at 2 / pi of the amplitude each.
            QVERIFY(peak == below || peak == below + 1);
            const double split = amplitude * 2.0 / (twoPi / 2);
            QVERIFY(std::abs(magnitude(below) - split) < 1e-3);
            QVERIFY(std::abs(magnitude(below + 1) - split) < 1e-3);
        }
    }

    void refusesLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("0") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("3") << 3;
        QTest::newRow("24000") << 24000;
        QTest::newRow("-8") << -8;
        QTest::newRow("2^31 - 1") << 2147483647;
        QTest::newRow("-2^31") << int(-2147483647 - 1);
    }

    // A length that is no power of two from 2 on gives no transform, and forward then touches
    // nothing; a transform set up before is released, not kept under the refused length.
    void refusesLength()
    {
        QFETCH(int, length);
        FftAdapter fft(8);
        QVERIFY(fft.isReady());
        QVERIFY(!fft.setup(length));
        QVERIFY(!fft.isReady());
        QCOMPARE(fft.length(), 0);
        QVERIFY(fft.inputBuffer() == nullptr);
        QVERIFY(fft.outputBuffer() == nullptr);
        QVector<double> in(8, 1.0);
        QVector<double> out(8, 42.0);
        QVERIFY(!fft.forward(in.constData(), out.data()));
        QCOMPARE(out, QVector<double>(8, 42.0));
    }

    // Setting up again, releasing and setting up the same length (as every trial does), and two
    // transforms of one length alive together: each result stays exact and the two never share
    // working arrays, while a released transform's arrays are handed back to the next setup.
    void reuse()
    {
        const QVector<double> x64 = randomSignal(64, 1);
        const QVector<double> x128 = randomSignal(128, 2);
        const QVector<double> y64 = randomSignal(64, 3);
        QVector<double> out(128);

        FftAdapter a;
        QVERIFY(a.setup(64));
        QVERIFY(a.forward(x64.constData(), out.data()));
        QVERIFY(maxDifference(out.constData(), directDft(x64).constData(), 64) < 1e-11);
        QVERIFY(a.setup(128));
        QVERIFY(a.forward(x128.constData(), out.data()));
        QVERIFY(maxDifference(out.constData(), directDft(x128).constData(), 128) < 1e-11);

        QVERIFY(a.setup(64));
        const double *arrays = a.inputBuffer();
        a.releaseTransform();
        QVERIFY(!a.isReady());
        QVERIFY(a.setup(64));
        QCOMPARE(a.inputBuffer(), arrays);

        FftAdapter b(64);
        QVERIFY(b.inputBuffer() != a.inputBuffer());
        QVERIFY(b.outputBuffer() != a.outputBuffer());
        std::copy(x64.begin(), x64.end(), a.inputBuffer());
        std::copy(y64.begin(), y64.end(), b.inputBuffer());
        QVERIFY(a.forward(a.inputBuffer(), a.outputBuffer()));
        QVERIFY(b.forward(b.inputBuffer(), b.outputBuffer()));
        QVERIFY(maxDifference(a.outputBuffer(), directDft(x64).constData(), 64) < 1e-11);
        QVERIFY(maxDifference(b.outputBuffer(), directDft(y64).constData(), 64) < 1e-11);
    }

    // Adapters on several threads at once, setting up, transforming and releasing lengths in turn
    // (planning and the kept transform shared between them): every result stays exact, so no two
    // ever share a transform's arrays.
    void severalThreads()
    {
        const int lengths[] = {64, 128, 256};
        QVector<double> inputs[3];
        QVector<double> expected[3];
        for (int i = 0; i < 3; ++i) {
            inputs[i] = randomSignal(lengths[i], unsigned(10 + i));
            expected[i] = directDft(inputs[i]);
        }
        const int threadCount = 4;
        double worst[threadCount] = {};
        int done[threadCount] = {};
        std::unique_ptr<QThread> threads[threadCount];
        for (int t = 0; t < threadCount; ++t) {
            threads[t].reset(QThread::create([&, t]() {
                QVector<double> out(256);
                for (int round = 0; round < 300; ++round) {
                    const int i = (round + t) % 3;
                    FftAdapter fft;
                    if (!fft.setup(lengths[i]) || !fft.forward(inputs[i].constData(), out.data()))
                        return;
                    worst[t] = std::max(worst[t], maxDifference(out.constData(), expected[i].constData(), lengths[i]));
                    ++done[t];
                }
            }));
            threads[t]->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        for (int t = 0; t < threadCount; ++t) {
            QCOMPARE(done[t], 300);
            QVERIFY2(worst[t] < 1e-11, qPrintable(QString::number(worst[t])));
        }
    }
};

PELMORA_CORE_TEST_MAIN(FftAdapterTest)
#include "tst_fftadapter.moc"
