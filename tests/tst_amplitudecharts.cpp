#include "testsupport.h"
#include "reusedwindow.h"

#include "charts/transformbins.h"
#include "charts/chartrecipes.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <climits>
#include <cmath>
#include <limits>

using namespace QtCharts;

namespace {

const double twoPi = 6.283185307179586;
const long double pi = 3.14159265358979323846264338327950288L;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

QVector<double> sinusoid(int n, double amplitude, double freq, double rate)
{
    QVector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(twoPi * freq * i / rate);
    return x;
}

int peakBin(const QVector<double> &amp)
{
    return int(std::max_element(amp.begin(), amp.end()) - amp.begin());
}

// Amplitude of bin m summed straight from the samples, as the spectrum defines it: the first n
// samples (zero beyond the sound), divided by half the sample count.
double directAmplitude(const QVector<double> &sound, int n, int sampleCount, int m)
{
    long double re = 0.0L;
    long double im = 0.0L;
    for (int t = 0; t < std::min(n, sound.size()); ++t) {
        const long double angle = -2.0L * pi * ((long long)m * t % n) / n;
        re += sound[t] * std::cos(angle);
        im += sound[t] * std::sin(angle);
    }
    return double(std::sqrt(re * re + im * im) / (sampleCount / 2));
}

void clickView(MainWindow &window)
{
    TestSupport::ModalAnswerer answerer;
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 0);   // the panel was accepted
}

// The spectra in linear amplitude, by their check box, as the experimenter unticks it.
void linearSpectra(MainWindow &window)
{
    if (window.soundCharts->checkBoxSpectraDb->isChecked())
        window.soundCharts->checkBoxSpectraDb->click();
    QVERIFY(!window.soundCharts->spectraInDb);
}

bool finite(const QVector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

} // namespace

class SpectraTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase() { reused.clear(); }

    // The transform length, the bins and the plotted band as the window starts.
    void startUpGeometry()
    {
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        QCOMPARE(window.soundCharts->fftLength, QVector<int>({32768, 32768}));
        QCOMPARE(window.soundCharts->fftDuration, QVector<double>({0.8192, 0.8192}));
        QVERIFY(window.soundCharts->freqResolution[0] == 1.220703125 && window.soundCharts->freqResolution[1] == 1.220703125);
        QCOMPARE(window.params.nSpectrumBins, QVector<int>({1638, 1638}));
        QCOMPARE(window.soundCharts->spectrumFreq.size(), 16384);
        QCOMPARE(window.soundCharts->spectrumAmpStd.size(), 16384);
        QCOMPARE(window.soundCharts->spectrumAmpDev.size(), 16384);
        QVERIFY(window.soundCharts->spectrumFreq[16383] == 16383 * 1.220703125);   // just under 20000 Hz
        QCOMPARE(window.soundCharts->spectrumRangeStd.size(), 2);
        QCOMPARE(window.soundCharts->spectrumRangeDev.size(), 2);

        // A line through the 1638 bins up to 1998.291015625 Hz, thinned to the plot's columns.
        for (QLineSeries *series : {window.soundCharts->seriesSpectrumStd, window.soundCharts->seriesSpectrumDev}) {
            QVERIFY(series);
            const QVector<double> &amp = series == window.soundCharts->seriesSpectrumStd ? window.soundCharts->spectrumAmpStd : window.soundCharts->spectrumAmpDev;
            const QByteArray unlike = TestSupport::unlikeTheSamples(series->pointsVector(), window.soundCharts->spectrumFreq, amp, 1638, true);
            QVERIFY2(unlike.isEmpty(), unlike);
            QVERIFY(series->at(0).x() < 20.0);
            QVERIFY(series->at(series->count() - 1).x() <= 1998.291015625);
            QVERIFY(series->at(series->count() - 1).x() > 1900.0);
        }
        QCOMPARE(window.soundCharts->spectrumPointsStd, window.soundCharts->seriesSpectrumStd->pointsVector());
        QCOMPARE(window.soundCharts->spectrumPointsDev, window.soundCharts->seriesSpectrumDev->pointsVector());
        // The start-up noise sounds have a spectrum, so the points are not all zero.
        QVERIFY(window.soundCharts->spectrumRangeStd[1] > 0.0 && window.soundCharts->spectrumRangeDev[1] > 0.0);
    }

    void chartsAsBuilt_data()
    {
        QTest::addColumn<int>("sound");
        QTest::newRow("standard") << 0;
        QTest::newRow("deviant") << 1;
    }

    // Titles, fonts, label format, axis ranges and placement in the chart grid.
    void chartsAsBuilt()
    {
        QFETCH(int, sound);
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QLineSeries *series = sound == 0 ? window.soundCharts->seriesSpectrumStd : window.soundCharts->seriesSpectrumDev;
        QValueAxis *freq = sound == 0 ? window.soundCharts->axisFreqStd : window.soundCharts->axisFreqDev;
        QValueAxis *amp = sound == 0 ? window.soundCharts->axisSpecAmpStd : window.soundCharts->axisSpecAmpDev;
        QChart *chart = sound == 0 ? window.soundCharts->chartSpectrumStd : window.soundCharts->chartSpectrumDev;
        QChartView *view = sound == 0 ? window.soundCharts->chartViewSpectrumStd : window.soundCharts->chartViewSpectrumDev;
        const QVector<double> &range = sound == 0 ? window.soundCharts->spectrumRangeStd : window.soundCharts->spectrumRangeDev;
        QVERIFY(series && freq && amp && chart && view);

        const char *title = sound == 0 ? "Amplitude Spectrum (standard)" : "Amplitude Spectrum (Deviant)";
        QCOMPARE(chart->title(), QString(title));
        QCOMPARE(chart->titleFont().pixelSize(), 12);
        QCOMPARE(chart->titleFont().weight(), 50);
        QVERIFY(!chart->legend()->isVisible());
        QCOMPARE(chart->margins(), QMargins(0, 0, 0, 0));
        // 200 px, or wider where the title needs it, and for the deviant's, the title clear of the
        // scale's check box over its corner.
        const int titleRoom = QFontMetrics(chart->titleFont()).horizontalAdvance(title) + chartTitlePadding;
        const int boxRoom = sound == 1 ? 2 * window.soundCharts->checkBoxSpectraDb->sizeHint().width() : 0;
        QCOMPARE(chart->minimumWidth(), qMax(200.0, double(titleRoom + boxRoom)));
        QCOMPARE(chart->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(chart->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(chart->series(), QList<QAbstractSeries *>({series}));
        QCOMPARE(chart->axes(Qt::Horizontal), QList<QAbstractAxis *>({freq}));
        QCOMPARE(chart->axes(Qt::Vertical), QList<QAbstractAxis *>({amp}));
        QCOMPARE(freq->alignment(), Qt::AlignBottom);
        QCOMPARE(amp->alignment(), Qt::AlignLeft);
        QCOMPARE(series->attachedAxes().size(), 2);

        QCOMPARE(freq->titleText(), QString("Frequency (Hz)"));
        QCOMPARE(freq->labelFormat(), QString("%.0f"));
        QCOMPARE(freq->min(), 0.0);
        QCOMPARE(freq->max(), 2000.0);
        QCOMPARE(amp->titleText(), QString("Amplitude"));
        QCOMPARE(freq->tickInterval(), 500.0);
        for (QValueAxis *axis : {freq, amp}) {
            QVERIFY2(TestSupport::unroundTicks(axis).isEmpty(), TestSupport::unroundTicks(axis));
            QCOMPARE(axis->labelsFont().pixelSize(), 10);
            QCOMPARE(axis->titleFont().pixelSize(), 10);
        }
        QCOMPARE(amp->min(), range[0]);
        QCOMPARE(amp->max(), range[1]);
        const QVector<double> &ampData = sound == 0 ? window.soundCharts->spectrumAmpStd : window.soundCharts->spectrumAmpDev;
        QCOMPARE(range[0], *std::min_element(ampData.begin(), ampData.end()));
        QCOMPARE(range[1], *std::max_element(ampData.begin(), ampData.end()));

        QVERIFY(view->chart() == chart);
        QVERIFY(view->renderHints() & QPainter::Antialiasing);
        const int index = window.gridLayoutCharts->indexOf(view);
        QVERIFY(index >= 0);
        int row, column, rowSpan, columnSpan;
        window.gridLayoutCharts->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}), QVector<int>({1, sound, 1, 1}));
    }

    // "View" (and any further setup) keeps the chart objects and the grid; every refresh hands each
    // series its whole point list in one replace.
    void laterCallsCreateNothing()
    {
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        auto objects = [&window] {
            return QVector<void *>{window.soundCharts->seriesSpectrumStd, window.soundCharts->seriesSpectrumDev, window.soundCharts->axisFreqStd,
                                   window.soundCharts->axisFreqDev, window.soundCharts->axisSpecAmpStd, window.soundCharts->axisSpecAmpDev,
                                   window.soundCharts->chartSpectrumStd, window.soundCharts->chartSpectrumDev,
                                   window.soundCharts->chartViewSpectrumStd, window.soundCharts->chartViewSpectrumDev};
        };
        const QVector<void *> before = objects();
        const int gridItems = window.gridLayoutCharts->count();

        QSignalSpy replaced(window.soundCharts->seriesSpectrumDev, SIGNAL(pointsReplaced()));
        QSignalSpy added(window.soundCharts->seriesSpectrumDev, SIGNAL(pointAdded(int)));
        clickView(window);
        QCOMPARE(replaced.count(), 1);
        // Unchanged spectra are not handed over again.
        window.setupSpectrumCharts();
        window.refreshSpectrumCharts();
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(added.count(), 0);

        QCOMPARE(objects(), before);
        QCOMPARE(window.gridLayoutCharts->count(), gridItems);
        for (QChart *chart : {window.soundCharts->chartSpectrumStd, window.soundCharts->chartSpectrumDev}) {
            QCOMPARE(chart->series().size(), 1);
            QCOMPARE(chart->axes().size(), 2);
        }

        // A new deviant reaches the chart on refresh, its peak read between the bins.
        window.soundSet->soundDev = sinusoid(window.params.nSamples[1], 0.3, 500.0, 40000.0);
        window.computeSpectra();
        window.refreshSpectrumCharts();
        const QByteArray unlike = TestSupport::unlikeTheSamples(window.soundCharts->seriesSpectrumDev->pointsVector(),
                                                                window.soundCharts->spectrumFreq, window.soundCharts->spectrumAmpDev, 1638, true);
        QVERIFY2(unlike.isEmpty(), unlike);
        QCOMPARE(window.soundCharts->spectrumPeaksDev.size(), 1);
        QVERIFY(std::abs(window.soundCharts->spectrumPeaksDev[0].amplitude - 0.3) < 1e-6);
        QCOMPARE(window.soundCharts->axisSpecAmpDev->max(), window.soundCharts->spectrumRangeDev[1]);
    }

    void sinusoidPeak_data()
    {
        QTest::addColumn<int>("samples");         // of each sound, at 40000 Hz
        QTest::addColumn<double>("freq");          // Hz
        QTest::addColumn<double>("lowest");        // peak / amplitude at least ...
        QTest::addColumn<double>("highest");       // ... and at most
        // 600 periods in 0.6 s, zero-padded to 32768: the peak falls between bins 819 and 820.
        QTest::newRow("24000 samples, 1000 Hz") << 24000 << 1000.0 << 0.95 << 1.0;
        const double bin1024 = 1024 * 1.220703125;   // 1250 Hz
        QTest::newRow("32768 samples, on bin 1024") << 32768 << bin1024 << 1.0 - 1e-9 << 1.0 + 1e-9;
        // 1250 Hz is bin 2048 of the 65536 points that hold all 40000 samples: the full height again.
        QTest::newRow("40000 samples, on bin 2048") << 40000 << bin1024 << 1.0 - 1e-9 << 1.0 + 1e-9;
    }

    // A sinusoid of amplitude a peaks near a at its frequency, in both spectra.
    void sinusoidPeak()
    {
        QFETCH(int, samples);
        QFETCH(double, freq);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        MainWindow &window = reused.fresh();
        linearSpectra(window);   // the amplitudes themselves drawn
        window.params.nSamples = {samples, samples};
        window.computeSpectraGeometry();
        window.soundSet->soundStd = sinusoid(samples, 0.8, freq, 40000.0);
        window.soundSet->soundDev = sinusoid(samples, 0.2, freq, 40000.0);
        window.computeSpectra();
        window.refreshSpectrumCharts();

        const QVector<double> amplitudes[] = {window.soundCharts->spectrumAmpStd, window.soundCharts->spectrumAmpDev};
        const double a[] = {0.8, 0.2};
        for (int k = 0; k < 2; ++k) {
            const int peak = peakBin(amplitudes[k]);
            QVERIFY2(std::abs(window.soundCharts->spectrumFreq[peak] - freq) < 1.220703125,
                     qPrintable(QString("peak at %1 Hz").arg(window.soundCharts->spectrumFreq[peak])));
            const double ratio = amplitudes[k][peak] / a[k];
            QVERIFY2(ratio >= lowest && ratio <= highest,
                     qPrintable(QString("peak / amplitude %1").arg(ratio, 0, 'g', 12)));
        }
        QCOMPARE(window.soundCharts->axisSpecAmpStd->max(), window.soundCharts->spectrumRangeStd[1]);
    }

    void decibelPeak_data()
    {
        QTest::addColumn<QString>("rate");       // Hz, the panel's sampling rate
        QTest::addColumn<QString>("duration");   // ms, both sounds
        QTest::addColumn<double>("freq");        // Hz, the sinusoid
        QTest::addColumn<double>("amplitude");   // of the standard; the deviant's is a tenth of it (-20 dB)
        QTest::newRow("full scale, 600 ms, 1000 Hz") << "40000" << "600" << 1000.0 << 1.0;
        QTest::newRow("-6.02 dB FS, half-way between bins") << "40000" << "50" << 51.5 * 40000.0 / 2048.0 << 0.5;
        QTest::newRow("-40 dB FS, 192 kHz, 20 ms") << "192000" << "20" << 1717.17 << 0.01;
        QTest::newRow("silence") << "40000" << "100" << 1000.0 << 0.0;
    }

    // In dB re full scale (the spectra's start-up scale) a sinusoid of amplitude a peaks at
    // 20 log10(a) dB FS within 0.1 dB, wherever it falls between the bins; nothing is drawn below
    // the floor (-120 dB FS) or beyond the axis, a silent sound lies on the floor, and the linear
    // scale and back give the same points again.
    void decibelPeak()
    {
        QFETCH(QString, rate);
        QFETCH(QString, duration);
        QFETCH(double, freq);
        QFETCH(double, amplitude);
        MainWindow &window = reused.fresh();
        QVERIFY(window.soundCharts->spectraInDb);
        QVERIFY(window.soundCharts->checkBoxSpectraDb->isChecked());
        QCOMPARE(window.soundCharts->checkBoxSpectraDb->text(), QString("dB"));
        window.comboBoxSoundType->setCurrentIndex(0);
        window.lineEditRamp->setText("0");
        window.lineEditSamplingRate->setText(rate);
        window.lineEditDurationStd->setText(duration);
        window.lineEditDurationDev->setText(duration);
        window.lineEditCarrierFreqStd->setText(QString::number(freq, 'g', 10));
        window.lineEditCarrierFreqDev->setText(QString::number(freq, 'g', 10));
        clickView(window);
        const double fs = rate.toDouble();
        const int n = window.params.nSamples[0];
        const double a[] = {amplitude, amplitude / 10.0};
        QVector<double> sounds[2] = {QVector<double>(n), QVector<double>(n)};
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < n; ++i)
                sounds[k][i] = a[k] * std::sin(twoPi * freq * i / fs + 0.7 * (k + 1));
        window.soundSet->soundStd = sounds[0];
        window.soundSet->soundDev = sounds[1];
        window.computeSpectra();
        window.refreshSpectrumCharts();

        const double resolution = fs / n;
        for (int k = 0; k < 2; ++k) {
            QLineSeries *series = k == 0 ? window.soundCharts->seriesSpectrumStd : window.soundCharts->seriesSpectrumDev;
            QValueAxis *axis = k == 0 ? window.soundCharts->axisSpecAmpStd : window.soundCharts->axisSpecAmpDev;
            QCOMPARE(axis->titleText(), QString("dB FS"));
            QVERIFY(axis->min() >= spectrumFloorDbFs && std::isfinite(axis->max()));
            QVERIFY2(TestSupport::unroundTicks(axis).isEmpty(), TestSupport::unroundTicks(axis));
            QPointF top(0.0, -1e9);
            for (const QPointF &p : series->pointsVector()) {
                QVERIFY2(std::isfinite(p.y()) && p.y() >= spectrumFloorDbFs && p.y() <= axis->max() + 1e-9,
                         qPrintable(QString::number(p.y())));
                if (std::abs(p.x() - freq) <= 3.0 * resolution && p.y() > top.y())
                    top = p;
            }
            if (amplitude == 0.0) {
                for (const QPointF &p : series->pointsVector())
                    QCOMPARE(p.y(), spectrumFloorDbFs);
                QCOMPARE(axis->min(), spectrumFloorDbFs);
                QCOMPARE(axis->max(), spectrumFloorDbFs + 20.0);
                continue;
            }
            const double expected = 20.0 * std::log10(a[k]);
            QVERIFY2(std::abs(top.y() - expected) <= 0.1,
                     qPrintable(QString("peak %1 dB FS for %2").arg(top.y(), 0, 'g', 8).arg(expected)));
            QVERIFY(axis->max() >= top.y());
        }
        const QVector<QPointF> inDb = window.soundCharts->seriesSpectrumDev->pointsVector();
        linearSpectra(window);
        QCOMPARE(window.soundCharts->axisSpecAmpDev->titleText(), QString("Amplitude"));
        if (amplitude > 0.0)
            QCOMPARE(window.soundCharts->axisSpecAmpDev->max(), window.soundCharts->spectrumRangeDev[1]);
        window.soundCharts->checkBoxSpectraDb->click();
        QCOMPARE(window.soundCharts->seriesSpectrumDev->pointsVector(), inDb);
    }

    void decibels()
    {
        QCOMPARE(amplitudeDbFs(1.0), 0.0);
        QVERIFY(std::abs(amplitudeDbFs(0.5) + 6.0205999) < 1e-6);
        for (const double below : {1e-7, 0.0, -1.0, notANumber, inf})
            QCOMPARE(amplitudeDbFs(below), spectrumFloorDbFs);
        QCOMPARE(dbFsRange(0.0, 0.0), QVector<double>({spectrumFloorDbFs, spectrumFloorDbFs + 20.0}));
        QCOMPARE(dbFsRange(0.0, 1.0), QVector<double>({spectrumFloorDbFs, 0.0}));
        QCOMPARE(dbFsRange(0.01, 0.1), QVector<double>({-40.0, -20.0}));
    }

    void plottedPeakReadsTheAmplitude_data()
    {
        QTest::addColumn<QString>("rate");       // Hz, the panel's sampling rate
        QTest::addColumn<QString>("duration");   // ms, both sounds
        QTest::addColumn<double>("freq");        // Hz, the sinusoid (also the panel's carriers)
        QTest::newRow("600 ms, 1000 Hz") << "40000" << "600" << 1000.0;
        QTest::newRow("600 ms, 1234.567 Hz") << "40000" << "600" << 1234.567;
        QTest::newRow("600 ms, 100.3 Hz") << "40000" << "600" << 100.3;
        QTest::newRow("600 ms, 1999.1 Hz, the band's end") << "40000" << "600" << 1999.1;
        QTest::newRow("600 ms, 5555.5 Hz, a wider band") << "40000" << "600" << 5555.5;
        QTest::newRow("50 ms, 1000 Hz") << "40000" << "50" << 1000.0;
        QTest::newRow("50 ms, half-way between bins") << "40000" << "50" << 51.5 * 40000.0 / 2048.0;
        QTest::newRow("5 ms, 600 Hz: 3 periods") << "40000" << "5" << 600.0;
        QTest::newRow("100 ms, 333.3 Hz") << "40000" << "100" << 333.3;
        QTest::newRow("333 ms, 777.7 Hz") << "40000" << "333" << 777.7;
        QTest::newRow("1000 ms, 1500.25 Hz") << "40000" << "1000" << 1500.25;
        QTest::newRow("5000 ms, 612.345 Hz") << "40000" << "5000" << 612.345;
        QTest::newRow("1000 Hz rate, 1000 ms, 123.4 Hz") << "1000" << "1000" << 123.4;
        QTest::newRow("192 kHz, 20 ms, 1717.17 Hz") << "192000" << "20" << 1717.17;
    }

    // Wherever a sinusoid falls between the transform's bins, the plotted spectrum's peak reads its
    // amplitude within 1 %, at its frequency, and the amplitude axis reaches it; the bins beside
    // it stay as computed.
    void plottedPeakReadsTheAmplitude()
    {
        QFETCH(QString, rate);
        QFETCH(QString, duration);
        QFETCH(double, freq);
        MainWindow &window = reused.fresh();
        linearSpectra(window);   // the amplitudes themselves drawn
        window.comboBoxSoundType->setCurrentIndex(0);
        window.lineEditRamp->setText("0");   // the sounds are set below; the shortest leave no room for ramps
        window.lineEditSamplingRate->setText(rate);
        window.lineEditDurationStd->setText(duration);
        window.lineEditDurationDev->setText(duration);
        window.lineEditCarrierFreqStd->setText(QString::number(freq, 'g', 10));
        window.lineEditCarrierFreqDev->setText(QString::number(freq, 'g', 10));
        clickView(window);
        // The sounds themselves, as the spectra take them: a sinusoid of amplitude 0.8 and one of
        // 0.2 at a phase of its own.
        const double fs = rate.toDouble();
        const int n = window.params.nSamples[0];
        QVector<double> soundStd(n), soundDev(n);
        for (int i = 0; i < n; ++i) {
            soundStd[i] = 0.8 * std::sin(twoPi * freq * i / fs + 0.7);
            soundDev[i] = 0.2 * std::sin(twoPi * freq * i / fs + 2.1);
        }
        window.soundSet->soundStd = soundStd;
        window.soundSet->soundDev = soundDev;
        window.computeSpectra();
        window.refreshSpectrumCharts();

        const double a[] = {0.8, 0.2};
        const double resolution = fs / n;   // Hz, the sound's own
        for (int k = 0; k < 2; ++k) {
            QLineSeries *series = k == 0 ? window.soundCharts->seriesSpectrumStd : window.soundCharts->seriesSpectrumDev;
            QPointF top(0.0, -1.0);
            for (const QPointF &p : series->pointsVector())
                if (std::abs(p.x() - freq) <= 3.0 * resolution && p.y() > top.y())
                    top = p;
            QVERIFY2(std::abs(top.y() / a[k] - 1.0) <= 0.01,
                     qPrintable(QString("peak %1 at %2 Hz for %3").arg(top.y(), 0, 'g', 8).arg(top.x()).arg(a[k])));
            QVERIFY2(std::abs(top.x() - freq) <= 0.05 * resolution, qPrintable(QString("at %1 Hz").arg(top.x())));
            QValueAxis *axis = k == 0 ? window.soundCharts->axisSpecAmpStd : window.soundCharts->axisSpecAmpDev;
            QVERIFY(axis->max() >= top.y());
            const QVector<double> &bins = k == 0 ? window.soundCharts->spectrumAmpStd : window.soundCharts->spectrumAmpDev;
            const QByteArray unlike = TestSupport::unlikeTheSamples(series->pointsVector(), window.soundCharts->spectrumFreq, bins,
                                                                    window.params.nSpectrumBins[k], true);
            QVERIFY2(unlike.isEmpty(), unlike);
        }
    }

    void wholeSoundTransformed_data()
    {
        QTest::addColumn<QString>("duration");   // ms, both sounds
        QTest::addColumn<QString>("rate");       // Hz
        QTest::addColumn<int>("length");
        QTest::newRow("1000 ms at 40000 Hz") << "1000" << "40000" << 65536;
        QTest::newRow("20 ms at 40000 Hz") << "20" << "40000" << 1024;
        QTest::newRow("600 ms at 96000 Hz") << "600" << "96000" << 65536;
        QTest::newRow("600 ms at 40000 Hz") << "600" << "40000" << 32768;
    }

    // After the duration or the rate changes on the panel, "View" gives the transform room for the
    // whole sound and scales it by the current sample count, so a sinusoid keeps its height; the
    // bins are summed here straight from the synthesized samples.
    void wholeSoundTransformed()
    {
        QFETCH(QString, duration);
        QFETCH(QString, rate);
        QFETCH(int, length);
        MainWindow &window = reused.fresh();
        window.comboBoxSoundType->setCurrentIndex(0);   // sinusoid
        window.lineEditRamp->setText("0");               // a pure sinusoid filling its sound
        window.lineEditDurationStd->setText(duration);
        window.lineEditDurationDev->setText(duration);
        window.lineEditSamplingRate->setText(rate);
        clickView(window);
        const int samples = window.params.nSamples[0];
        QCOMPARE(window.soundSet->soundStd.size(), samples);
        QCOMPARE(window.soundCharts->fftLength, QVector<int>({length, length}));
        QCOMPARE(window.soundCharts->spectrumAmpStd.size(), length / 2);
        QVERIFY(window.soundCharts->freqResolution[0] == rate.toDouble() / length);

        const int peak = peakBin(window.soundCharts->spectrumAmpStd);
        QVERIFY(std::abs(window.soundCharts->spectrumFreq[peak] - 1000.0) < window.soundCharts->freqResolution[0]);
        // The standard is a pure sinusoid; between two bins its peak loses at most 36 % (20 ms).
        const double a = std::max(-window.soundCharts->waveformRangeStd[0], window.soundCharts->waveformRangeStd[1]);
        QVERIFY2(window.soundCharts->spectrumAmpStd[peak] > 0.63 * a && window.soundCharts->spectrumAmpStd[peak] <= a * (1 + 1e-9),
                 qPrintable(QString("peak %1 of amplitude %2").arg(window.soundCharts->spectrumAmpStd[peak]).arg(a)));
        for (int m : {0, 3, std::max(0, peak - 33), peak - 1, peak, peak + 1, length / 2 - 1}) {
            const double expectedStd = directAmplitude(window.soundSet->soundStd, length, samples, m);
            const double expectedDev = directAmplitude(window.soundSet->soundDev, length, samples, m);
            QVERIFY(std::abs(window.soundCharts->spectrumAmpStd[m] - expectedStd) < 1e-9);
            QVERIFY(std::abs(window.soundCharts->spectrumAmpDev[m] - expectedDev) < 1e-9);
        }
    }

    void samplingRateChanged_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("length");          // for 600 ms sounds
        QTest::addColumn<double>("resolution");   // Hz per bin
        QTest::addColumn<int>("plotted");         // bins below 2000 Hz
        QTest::newRow("20000") << "20000" << 16384 << 1.220703125 << 1638;
        QTest::newRow("48000") << "48000" << 32768 << 1.46484375 << 1365;
        QTest::newRow("192000") << "192000" << 131072 << 1.46484375 << 1365;
        QTest::newRow("40000") << "40000" << 32768 << 1.220703125 << 1638;
    }

    // Whatever the rate, the transform holds the whole sound and the plotted band ends just below
    // the frequency axes' 2000 Hz.
    void samplingRateChanged()
    {
        QFETCH(QString, rate);
        QFETCH(int, length);
        QFETCH(double, resolution);
        QFETCH(int, plotted);
        MainWindow &window = reused.fresh();
        linearSpectra(window);   // the amplitudes themselves drawn
        window.lineEditSamplingRate->setText(rate);
        clickView(window);

        QCOMPARE(window.soundCharts->fftLength, QVector<int>({length, length}));
        QVERIFY(window.soundCharts->freqResolution[0] == resolution && window.soundCharts->freqResolution[1] == resolution);
        QCOMPARE(window.params.nSpectrumBins, QVector<int>({plotted, plotted}));
        QVERIFY(window.soundCharts->spectrumFreq.last() == (length / 2 - 1) * resolution);
        for (QLineSeries *series : {window.soundCharts->seriesSpectrumStd, window.soundCharts->seriesSpectrumDev}) {
            const QVector<double> &amp = series == window.soundCharts->seriesSpectrumStd ? window.soundCharts->spectrumAmpStd : window.soundCharts->spectrumAmpDev;
            const QByteArray unlike = TestSupport::unlikeTheSamples(series->pointsVector(), window.soundCharts->spectrumFreq, amp, plotted, true);
            QVERIFY2(unlike.isEmpty(), unlike);
            const double last = series->at(series->count() - 1).x();
            QVERIFY(last <= (plotted - 1) * resolution);
            QVERIFY(last > 0.95 * (plotted - 1) * resolution);
        }
        for (QValueAxis *axis : {window.soundCharts->axisFreqStd, window.soundCharts->axisFreqDev}) {
            QCOMPARE(axis->min(), 0.0);
            QCOMPARE(axis->max(), 2000.0);
        }
    }

    void bandCoversCarrier_data()
    {
        QTest::addColumn<int>("soundType");
        QTest::addColumn<QString>("carrier");   // Hz, both sounds
        QTest::addColumn<double>("bandTop");    // Hz, end of the frequency axes
        QTest::newRow("sinusoid 4000 Hz") << 0 << "4000" << 6000.0;
        QTest::newRow("sinusoid 1000 Hz") << 0 << "1000" << 2000.0;
        QTest::newRow("sinusoid 1700 Hz") << 0 << "1700" << 3000.0;
        QTest::newRow("sinusoid 15000 Hz") << 0 << "15000" << 19000.0;
        QTest::newRow("sinusoid 17000 Hz: up to Nyquist") << 0 << "17000" << 20000.0;
        QTest::newRow("noise") << 1 << "4000" << 2000.0;
    }

    // The plotted band reaches past a sinusoidal carrier and its modulation sidebands (the deviant
    // is modulated to 50 % at 40 Hz), never less than 0 to 2000 Hz: the carrier's peak and both
    // sidebands are among the plotted points.
    void bandCoversCarrier()
    {
        QFETCH(int, soundType);
        QFETCH(QString, carrier);
        QFETCH(double, bandTop);
        MainWindow &window = reused.fresh();
        linearSpectra(window);   // the amplitudes themselves drawn
        window.comboBoxSoundType->setCurrentIndex(soundType);
        window.lineEditCarrierFreqStd->setText(carrier);
        window.lineEditCarrierFreqDev->setText(carrier);
        clickView(window);
        QCOMPARE(window.soundCharts->spectrumBandTop, QVector<double>({bandTop, bandTop}));
        for (QValueAxis *axis : {window.soundCharts->axisFreqStd, window.soundCharts->axisFreqDev}) {
            QCOMPARE(axis->min(), 0.0);
            QCOMPARE(axis->max(), bandTop);
        }
        // Every bin below the band's end, and the line runs to the last plot column of them.
        const int bins = std::min(int(bandTop * window.soundCharts->fftDuration[0]), window.soundCharts->spectrumFreq.size());
        QCOMPARE(window.params.nSpectrumBins, QVector<int>({bins, bins}));
        for (QLineSeries *series : {window.soundCharts->seriesSpectrumStd, window.soundCharts->seriesSpectrumDev})
            QVERIFY(series->at(series->count() - 1).x() > 0.95 * (bins - 1) * window.soundCharts->freqResolution[0]);
        if (soundType != 0)
            return;

        // Highest plotted amplitude within `width` Hz of f.
        auto plottedNear = [](QLineSeries *series, double f, double width) {
            double top = 0.0;
            for (const QPointF &p : series->pointsVector())
                if (std::abs(p.x() - f) <= width)
                    top = std::max(top, p.y());
            return top;
        };
        const double fc = carrier.toDouble();
        QCOMPARE(plottedNear(window.soundCharts->seriesSpectrumStd, fc, 2.0), window.soundCharts->spectrumRangeStd[1]);
        const double peakDev = plottedNear(window.soundCharts->seriesSpectrumDev, fc, 2.0);
        QCOMPARE(peakDev, window.soundCharts->spectrumRangeDev[1]);
        for (double sideband : {fc - 40.0, fc + 40.0}) {
            const double height = plottedNear(window.soundCharts->seriesSpectrumDev, sideband, 2.0) / peakDev;
            QVERIFY2(height > 0.2 && height < 0.3, qPrintable(QString("sideband at %1 of the carrier").arg(height)));
        }
    }

    // A sound long enough for many more bins in the band than the plot has columns: the line runs
    // through the lowest and the highest bin of each column, so it still reaches the carrier's
    // peak (read between the bins) and the band's deepest trough, and every other point is a bin.
    void manyBinsPlottedAsGroupExtremes()
    {
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        window.comboBoxSoundType->setCurrentIndex(0);
        window.lineEditDurationStd->setText("4000");
        window.lineEditDurationDev->setText("4000");
        clickView(window);
        QCOMPARE(window.soundCharts->fftLength[0], 262144);
        const int bins = window.params.nSpectrumBins[0];
        QCOMPARE(bins, 13107);   // below 2000 Hz at 0.1526 Hz a bin
        const QVector<QPointF> points = window.soundCharts->seriesSpectrumStd->pointsVector();
        // Two points at most for each of the 512 columns of a plot not laid out yet.
        QVERIFY(points.size() <= 1024 && points.size() > 512);
        const double resolution = window.soundCharts->freqResolution[0];
        const QByteArray unlike =
            TestSupport::unlikeTheSamples(points, window.soundCharts->spectrumFreq, window.soundCharts->spectrumAmpStd, bins, true);
        QVERIFY2(unlike.isEmpty(), unlike);
        QVERIFY(points.last().x() > 2000.0 - 27 * resolution);   // in the last column of 26 bins
        auto lower = [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); };
        QCOMPARE(std::max_element(points.begin(), points.end(), lower)->y(), window.soundCharts->spectrumRangeStd[1]);
        QCOMPARE(std::min_element(points.begin(), points.end(), lower)->y(),
                 *std::min_element(window.soundCharts->spectrumAmpStd.begin(), window.soundCharts->spectrumAmpStd.begin() + bins));
    }

    // The amplitude axis spans every computed bin, also those above the plotted 2000 Hz: a
    // 10 kHz sinusoid put in the place of the 1000 Hz standard sets the top of the axis although no
    // plotted point comes near it.
    void amplitudeAxisSpansAllBins()
    {
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        window.comboBoxSoundType->setCurrentIndex(0);
        clickView(window);
        QCOMPARE(window.soundCharts->spectrumBandTop[0], 2000.0);
        window.soundSet->soundStd = sinusoid(window.params.nSamples[0], 1.0, 10000.0, 40000.0);
        window.computeSpectra();
        window.refreshSpectrumCharts();

        const int peak = peakBin(window.soundCharts->spectrumAmpStd);
        QVERIFY(window.soundCharts->spectrumFreq[peak] > 9990.0 && window.soundCharts->spectrumFreq[peak] < 10010.0);
        QCOMPARE(window.soundCharts->spectrumRangeStd[1], window.soundCharts->spectrumAmpStd[peak]);
        QCOMPARE(window.soundCharts->axisSpecAmpStd->max(), window.soundCharts->spectrumRangeStd[1]);
        double plottedTop = 0.0;
        for (const QPointF &p : window.soundCharts->seriesSpectrumStd->pointsVector())
            plottedTop = std::max(plottedTop, p.y());
        QVERIFY(plottedTop < 0.1 * window.soundCharts->axisSpecAmpStd->max());
    }

    void transformLength_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("length");
        QTest::newRow("0") << 0 << 2;
        QTest::newRow("negative") << -24000 << 2;
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("3") << 3 << 4;
        QTest::newRow("24000") << 24000 << 32768;
        QTest::newRow("32768") << 32768 << 32768;
        QTest::newRow("32769") << 32769 << 65536;
        QTest::newRow("2^22") << (1 << 22) << (1 << 22);
        QTest::newRow("2^24 + 1") << (1 << 24) + 1 << (1 << 24);
        QTest::newRow("largest int") << INT_MAX << (1 << 24);
    }

    // The smallest power of two not below the sample count, from 2 up to 2^24.
    void transformLength()
    {
        QFETCH(int, samples);
        QFETCH(int, length);
        QCOMPARE(::transformLength(samples), length);
    }

    void startUpCounts_data()
    {
        QTest::addColumn<QVector<int>>("samples");   // start-up sample counts, standard and deviant
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("plotted");
        QTest::newRow("equal") << QVector<int>({24000, 24000}) << 32768 << 1638;
        QTest::newRow("deviant longer") << QVector<int>({24000, 40000}) << 65536 << 3276;
        QTest::newRow("standard longer") << QVector<int>({40000, 2}) << 65536 << 3276;
        QTest::newRow("both empty") << QVector<int>({0, 0}) << 2 << 0;
        QTest::newRow("negative") << QVector<int>({-5, 3}) << 4 << 0;
    }

    // Start-up counts of any kind give one common power-of-two length, vectors that fit it, and
    // spectra of both sounds at their own frequency.
    void startUpCounts()
    {
        QFETCH(QVector<int>, samples);
        QFETCH(int, length);
        QFETCH(int, plotted);
        MainWindow window;
        linearSpectra(window);   // the amplitudes themselves drawn
        window.params.nSamples = samples;
        window.computeSpectraGeometry();
        QCOMPARE(window.soundCharts->fftLength, QVector<int>({length, length}));
        QCOMPARE(window.soundCharts->spectrumFreq.size(), length / 2);
        QCOMPARE(window.soundCharts->spectrumAmpStd.size(), length / 2);
        QCOMPARE(window.soundCharts->spectrumAmpDev.size(), length / 2);
        QCOMPARE(window.params.nSpectrumBins, QVector<int>({plotted, plotted}));

        window.soundSet->soundStd = sinusoid(std::max(0, samples[0]), 1.0, 1000.0, 40000.0);
        window.soundSet->soundDev = sinusoid(std::max(0, samples[1]), 1.0, 1500.0, 40000.0);
        window.computeSpectra();
        window.setupSpectrumCharts();
        for (int k = 0; k < 2; ++k) {
            const QByteArray unlike = TestSupport::unlikeTheSamples(
                (k == 0 ? window.soundCharts->seriesSpectrumStd : window.soundCharts->seriesSpectrumDev)->pointsVector(), window.soundCharts->spectrumFreq,
                k == 0 ? window.soundCharts->spectrumAmpStd : window.soundCharts->spectrumAmpDev, plotted, true);
            QVERIFY2(unlike.isEmpty(), unlike);
        }
        const double freq[] = {1000.0, 1500.0};
        const QVector<double> *amp[] = {&window.soundCharts->spectrumAmpStd, &window.soundCharts->spectrumAmpDev};
        for (int k = 0; k < 2; ++k) {
            QVERIFY(finite(*amp[k]));
            if (samples[k] >= 24000) {
                const int peak = peakBin(*amp[k]);
                QVERIFY(std::abs(window.soundCharts->spectrumFreq[peak] - freq[k]) < window.soundCharts->freqResolution[0]);
                QVERIFY((*amp[k])[peak] > 0.9 && (*amp[k])[peak] <= 1.0);
            }
        }
    }

    void unusableValues_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QVector<int>>("samples");     // params.nSamples
        QTest::addColumn<QVector<double>>("sound");    // both sounds
        QTest::addColumn<bool>("zeroSpectrum");
        const QVector<double> none;
        const QVector<int> four{4, 4};
        const QVector<double> pulse{1, 0, -1, 0};
        QTest::newRow("no samples") << 40000.0 << QVector<int>({0, 0}) << none << true;
        QTest::newRow("one sample") << 40000.0 << QVector<int>({1, 1}) << QVector<double>({0.5}) << true;
        QTest::newRow("count without sound") << 40000.0 << QVector<int>({24000, 24000}) << none << true;
        QTest::newRow("negative count") << 40000.0 << QVector<int>({-7, -7}) << none << true;
        QTest::newRow("rate 0") << 0.0 << QVector<int>({0, 0}) << none << true;
        QTest::newRow("rate 0 with a sound") << 0.0 << four << pulse << false;
        QTest::newRow("negative rate") << -40000.0 << four << pulse << false;
        QTest::newRow("NaN rate") << notANumber << four << pulse << false;
        QTest::newRow("infinite rate") << inf << four << pulse << false;
        QTest::newRow("tiny rate") << 1e-310 << four << pulse << false;
        QTest::newRow("largest rate") << std::numeric_limits<double>::max() << four << pulse << false;
        const QVector<int> full{24000, 24000};
        QTest::newRow("silence") << 40000.0 << full << QVector<double>(24000, 0.0) << true;
        QTest::newRow("NaN samples") << 40000.0 << four << QVector<double>({notANumber, 0, 0, 0}) << true;
        QTest::newRow("infinite sample") << 40000.0 << four << QVector<double>({inf, 0, 0, 0}) << true;
        QTest::newRow("huge samples") << 40000.0 << four << QVector<double>(4, 1e308) << true;
    }

    // Values the record can hold but no spectrum can use: everything computed and shown stays
    // finite, the axes keep a drawable range, and the window still paints.
    void unusableValues()
    {
        QFETCH(double, rate);
        QFETCH(QVector<int>, samples);
        QFETCH(QVector<double>, sound);
        QFETCH(bool, zeroSpectrum);
        MainWindow &window = reused.fresh();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.params.samplingRate = rate;
        window.params.nSamples = samples;
        window.soundSet->soundStd = sound;
        window.soundSet->soundDev = sound;
        window.computeSpectra();
        window.refreshSpectrumCharts();

        QVERIFY(finite(window.soundCharts->fftDuration) && finite(window.soundCharts->freqResolution));
        QVERIFY(finite(window.soundCharts->spectrumFreq));
        for (const QVector<double> *amp : {&window.soundCharts->spectrumAmpStd, &window.soundCharts->spectrumAmpDev}) {
            QCOMPARE(amp->size(), 16384);
            QVERIFY(finite(*amp));
            QVERIFY(std::all_of(amp->begin(), amp->end(), [](double a) { return a >= 0.0; }));
            if (zeroSpectrum)
                QVERIFY(std::all_of(amp->begin(), amp->end(), [](double a) { return a == 0.0; }));
            else
                QVERIFY(*std::max_element(amp->begin(), amp->end()) > 0.0);
        }
        QVERIFY(finite(window.soundCharts->spectrumRangeStd) && finite(window.soundCharts->spectrumRangeDev));
        for (QValueAxis *axis :
             {window.soundCharts->axisSpecAmpStd, window.soundCharts->axisSpecAmpDev, window.soundCharts->axisFreqStd, window.soundCharts->axisFreqDev}) {
            QVERIFY(std::isfinite(axis->min()) && std::isfinite(axis->max()));
            QVERIFY(axis->min() < axis->max());
        }
        for (QLineSeries *series : {window.soundCharts->seriesSpectrumStd, window.soundCharts->seriesSpectrumDev}) {
            // The band's 1638 bins, a flat stretch of them as one stroke.
            QVERIFY(series->count() >= 1 && series->at(0).x() >= 0.0 &&
                    series->at(0).x() <= 0.05 * std::max(1.0, series->at(series->count() - 1).x()));
            for (const QPointF &p : series->pointsVector())
                QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
        }
        QVERIFY(!window.grab().isNull());
    }

    void amplitudesFromLayout_data()
    {
        QTest::addColumn<int>("sampleCount");
        QTest::addColumn<int>("binCount");
        QTest::newRow("24000 samples, all bins") << 24000 << 32;
        QTest::newRow("odd bin count") << 24000 << 31;
        QTest::newRow("more bins than the transform has") << 24000 << 40;
        QTest::newRow("3 samples: divisor 1") << 3 << 32;
        QTest::newRow("1 sample: divisor 0") << 1 << 32;
    }

    // sqrt(re^2 + im^2) / (sampleCount / 2) exactly, for every bin the transform has, 0 beyond.
    void amplitudesFromLayout()
    {
        QFETCH(int, sampleCount);
        QFETCH(int, binCount);
        const int n = 64;
        QVector<double> transform(n);
        for (int i = 0; i < n; ++i)
            transform[i] = std::sin(1.7 * i + 0.3) * (i + 1);   // any values, signs mixed
        QVector<double> amplitudes(binCount, -1.0);
        amplitudeSpectrum(transform.constData(), n, sampleCount, amplitudes.data(), binCount);

        const int h = sampleCount / 2;
        for (int m = 0; m < binCount; ++m) {
            double expected = 0.0;
            if (h >= 1 && m < n / 2) {
                const double re = transform[m];
                const double im = m == 0 ? 0.0 : -transform[n / 2 + m];
                expected = std::sqrt(re * re + im * im) / double(h);
            }
            QVERIFY2(amplitudes[m] == expected,
                     qPrintable(QString("bin %1: %2, not %3").arg(m).arg(amplitudes[m]).arg(expected)));
        }
    }

    // A search that ends at a bin finds exactly the peaks a search of every bin finds below it:
    // the bins beyond still count in the mean (a loud component above the band lifts the
    // threshold below it) and as the neighbours of a peak at the end.
    void peaksBelowTheSearchEnd_data()
    {
        QTest::addColumn<QVector<int>>("tops");       // bins of the spectrum's peaks
        QTest::addColumn<QVector<double>>("heights");
        QTest::addColumn<int>("searchEnd");
        QTest::addColumn<int>("found");
        QTest::newRow("peaks either side") << QVector<int>{20, 90, 200} << QVector<double>{1.0, 1.0, 1.0} << 100 << 2;
        QTest::newRow("a peak just below the end") << QVector<int>{99} << QVector<double>{1.0} << 100 << 1;
        QTest::newRow("a peak at the end") << QVector<int>{100} << QVector<double>{1.0} << 100 << 0;
        QTest::newRow("higher neighbour beyond the end") << QVector<int>{99, 101} << QVector<double>{1.0, 2.0} << 100 << 0;
        // 0.05 stands below 4 times the mean the loud bin makes.
        QTest::newRow("a loud component beyond the band") << QVector<int>{30, 300} << QVector<double>{0.05, 400.0} << 100 << 0;
        QTest::newRow("end beyond the bins") << QVector<int>{30, 500} << QVector<double>{1.0, 1.0} << 100000 << 2;
        QTest::newRow("end at 0") << QVector<int>{30} << QVector<double>{1.0} << 0 << 0;
        QTest::newRow("negative end") << QVector<int>{30} << QVector<double>{1.0} << -5 << 0;
    }

    void peaksBelowTheSearchEnd()
    {
        QFETCH(QVector<int>, tops);
        QFETCH(QVector<double>, heights);
        QFETCH(int, searchEnd);
        QFETCH(int, found);
        const int bins = 512;
        QVector<double> amplitudes(bins);
        for (int m = 0; m < bins; ++m)
            amplitudes[m] = 0.001 * (1.0 + 0.5 * std::sin(0.91 * m));   // a floor of small values
        for (int i = 0; i < tops.size(); ++i) {
            amplitudes[tops[i]] = heights[i];
            amplitudes[tops[i] - 1] = 0.6 * heights[i];   // a sinusoid between two bins
        }
        const QVector<SpectralPeak> all = spectralPeaks(amplitudes.constData(), bins, 2 * bins, 2 * bins, 4.0);
        const QVector<SpectralPeak> below = spectralPeaks(amplitudes.constData(), bins, 2 * bins, 2 * bins, 4.0, searchEnd);
        QVector<SpectralPeak> expected;
        for (const SpectralPeak &p : all)
            if (p.bin < searchEnd)
                expected.append(p);
        QCOMPARE(below.size(), found);
        QCOMPARE(below.size(), expected.size());
        for (int i = 0; i < below.size(); ++i) {
            QCOMPARE(below[i].bin, expected[i].bin);
            QVERIFY(below[i].position == expected[i].position && below[i].amplitude == expected[i].amplitude);
        }
    }

    void bandTop_data()
    {
        QTest::addColumn<double>("highest");   // Hz, highest component
        QTest::addColumn<double>("rate");      // Hz
        QTest::addColumn<double>("top");       // Hz, from a floor of 2000
        QTest::newRow("1000 Hz carrier, 40 Hz modulation") << 1040.0 << 40000.0 << 2000.0;
        QTest::newRow("1600 Hz: exactly the floor") << 1600.0 << 40000.0 << 2000.0;
        QTest::newRow("just above") << 1600.5 << 40000.0 << 3000.0;
        QTest::newRow("4040 Hz") << 4040.0 << 40000.0 << 6000.0;
        QTest::newRow("beyond Nyquist") << 1e6 << 40000.0 << 20000.0;
        QTest::newRow("Nyquist below the floor") << 5000.0 << 1000.0 << 2000.0;
        QTest::newRow("noise: no component") << 0.0 << 40000.0 << 2000.0;
        QTest::newRow("NaN component") << notANumber << 40000.0 << 2000.0;
        QTest::newRow("infinite component") << inf << 40000.0 << 2000.0;
        QTest::newRow("rate 0") << 4040.0 << 0.0 << 2000.0;
        QTest::newRow("infinite rate") << 4040.0 << inf << 2000.0;
    }

    void bandTop()
    {
        QFETCH(double, highest);
        QFETCH(double, rate);
        QFETCH(double, top);
        QCOMPARE(spectrumBandTop(2000.0, highest, rate), top);
    }

    // Bins never exceed what exists, also for products that are no number.
    void plottedBinCount_data()
    {
        QTest::addColumn<double>("maxFreq");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("plotted");
        QTest::newRow("start-up") << 2000.0 << 0.8192 << 1638;
        QTest::newRow("band beyond the bins") << 2000.0 << 1e9 << 16384;
        QTest::newRow("no duration") << 2000.0 << 0.0 << 0;
        QTest::newRow("infinite") << inf << 1.0 << 16384;
        QTest::newRow("NaN") << notANumber << 1.0 << 0;
        QTest::newRow("negative") << -2000.0 << 0.8192 << 0;
    }

    void plottedBinCount()
    {
        QFETCH(double, maxFreq);
        QFETCH(double, duration);
        QFETCH(int, plotted);
        QCOMPARE(::plottedBinCount(maxFreq, duration, 16384), plotted);
    }

private:
    ReusedWindows reused;   // one window for each function's rows, its panel as at start-up
};

PELMORA_TEST_MAIN(SpectraTest)
#include "tst_amplitudecharts.moc"
