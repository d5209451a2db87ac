#include "testsupport.h"
#include "reusedwindow.h"

#include "charts/chartrecipes.h"
#include "charts/trendchart.h"
#include "charts/soundcharts.h"
#include "charts/waveformpoints.h"
#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace QtCharts;

// The two waveform charts and the chart recipes every chart of the window is built with.
class WaveformChartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase() { reused.clear(); }

    void chartObjects_data();
    void chartObjects();
    void recipesUseTheGivenFontsAndCell();
    void defaultSoundsAreShownInFull();
    void onePointListReplacePerSeries();
    void linesFitThePlotTheirRangesMake();
    void timeAxisTellsTheSpan_data();
    void timeAxisTellsTheSpan();
    void soundLengths_data();
    void soundLengths();
    void degenerateSounds_data();
    void degenerateSounds();
    void safeRanges_data();
    void safeRanges();
    void finiteRanges();
    void drawnLabels_data();
    void drawnLabels();
    void soundChartsAlone();
    void refreshDrawsOnlyWhatChanged_data();
    void refreshDrawsOnlyWhatChanged();
    void olderSpectrumDropped_data();
    void olderSpectrumDropped();
    void destroyedWhileTransforming();

private:
    ReusedWindows reused;   // one window for each function's rows, its panel as at start-up
};

namespace {
// Used as input only: NaN is unequal even to itself, so the expected values are finite numbers
// throughout.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// A place in a grid layout; -1 in all four means the widget is not in the grid, which no expected
// cell here equals.
struct Cell
{
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
};

// The index is checked first because indexOf gives -1 for a widget the layout does not hold; the
// cell then keeps its -1 values and the caller's comparison fails.
Cell cellOf(QGridLayout *grid, QWidget *widget)
{
    Cell c;
    const int index = grid->indexOf(widget);
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// One sound's chart as a set of borrowed pointers, valid while the window lives. The last two
// point at the window's own vectors, so they show the contents of the moment they are read, not of
// the moment chartOf was called.
struct WaveformChart
{
    QLineSeries *series;
    QValueAxis *time;
    QValueAxis *amplitude;
    QChart *chart;
    QChartView *view;
    const QVector<double> *sound;
    const QVector<QPointF> *points;
};

WaveformChart chartOf(MainWindow &w, int sound)
{
    if (sound == 0)
        return {w.soundCharts->seriesWaveformStd, w.soundCharts->axisTimeStd, w.soundCharts->axisAmpStd, w.soundCharts->chartWaveformStd, w.soundCharts->chartViewWaveformStd,
                &w.soundSet->soundStd, &w.soundCharts->waveformPointsStd};
    return {w.soundCharts->seriesWaveformDev, w.soundCharts->axisTimeDev, w.soundCharts->axisAmpDev, w.soundCharts->chartWaveformDev, w.soundCharts->chartViewWaveformDev,
            &w.soundSet->soundDev, &w.soundCharts->waveformPointsDev};
}

// Text for a failed check. It lists every box in seen, including those a test has arranged an
// answer for, not just the unexpected ones.
QByteArray unexpectedBoxes(const TestSupport::ModalAnswerer &boxes)
{
    QByteArray text = "unexpected boxes:";
    for (const auto &box : boxes.seen)
        text += " [" + box.title.toUtf8() + ": " + box.text.toUtf8() + "]";
    return text;
}

// True for an empty list, which the rows expecting 0 points rely on.
bool finitePoints(const QVector<QPointF> &points)
{
    for (const QPointF &p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

QByteArray range(const QValueAxis *axis)
{
    return QByteArray::number(axis->min(), 'g', 17) + " .. " + QByteArray::number(axis->max(), 'g', 17);
}

using NamedValues = QVector<QPair<QString, QVector<double>>>;

// Everything four sound charts show and hold: lines, axes, points, ranges, spectra and peaks.
NamedValues soundChartState(const SoundCharts &c)
{
    NamedValues state;
    auto points = [&state](const QString &name, const QVector<QPointF> &p) {
        QVector<double> v;
        for (const QPointF &q : p)
            v << q.x() << q.y();
        state.append({name, v});
    };
    auto axis = [&state](const QString &name, const QValueAxis *a) {
        state.append({name, {a->min(), a->max(), a->tickInterval(), a->tickAnchor()}});
    };
    auto peaks = [&state](const QString &name, const QVector<SpectralPeak> &p) {
        QVector<double> v;
        for (const SpectralPeak &q : p)
            v << q.bin << q.position << q.amplitude;
        state.append({name, v});
    };
    const QLineSeries *series[] = {c.seriesWaveformStd, c.seriesWaveformDev, c.seriesSpectrumStd, c.seriesSpectrumDev};
    const char *names[] = {"waveform std", "waveform dev", "spectrum std", "spectrum dev"};
    for (int i = 0; i < 4; ++i)
        points(QString("series ") + names[i], series[i]->pointsVector());
    axis("time std", c.axisTimeStd);
    axis("time dev", c.axisTimeDev);
    axis("amplitude std", c.axisAmpStd);
    axis("amplitude dev", c.axisAmpDev);
    axis("frequency std", c.axisFreqStd);
    axis("frequency dev", c.axisFreqDev);
    axis("spectrum amplitude std", c.axisSpecAmpStd);
    axis("spectrum amplitude dev", c.axisSpecAmpDev);
    points("waveform points std", c.waveformPointsStd);
    points("waveform points dev", c.waveformPointsDev);
    points("spectrum points std", c.spectrumPointsStd);
    points("spectrum points dev", c.spectrumPointsDev);
    state.append({"waveform range std", c.waveformRangeStd});
    state.append({"waveform range dev", c.waveformRangeDev});
    state.append({"spectrum range std", c.spectrumRangeStd});
    state.append({"spectrum range dev", c.spectrumRangeDev});
    state.append({"frequencies", c.spectrumFreq});
    state.append({"spectrum std", c.spectrumAmpStd});
    state.append({"spectrum dev", c.spectrumAmpDev});
    peaks("peaks std", c.spectrumPeaksStd);
    peaks("peaks dev", c.spectrumPeaksDev);
    state.append({"transform", {double(c.fftLength[0]), double(c.fftLength[1]), c.freqResolution[0],
                                c.freqResolution[1], c.spectrumBandTop[0], c.spectrumBandTop[1]}});
    return state;
}

// The names of the entries in which two states differ.
QStringList differences(const NamedValues &a, const NamedValues &b)
{
    QStringList names;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].second != b[i].second)
            names << a[i].first;
    return names;
}

// All four sound charts made afresh for the sounds and record given, as View makes them.
void drawAfresh(SoundCharts &charts, SessionParameters &p, const SoundSet &sounds)
{
    charts.place(nullptr, QFont(), QFont(), QFont());
    charts.showWaveforms(p, sounds, true);
    charts.computeGeometry(p);
    charts.computeSpectra(p, sounds);
    charts.showSpectra(p, true);
}
} // namespace

void WaveformChartsTest::chartObjects_data()
{
    QTest::addColumn<int>("sound");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("column");
    QTest::newRow("standard") << 0 << "Time Waveform (standard)" << 0;
    QTest::newRow("deviant") << 1 << "Time Waveform (Deviant)" << 1;
}

void WaveformChartsTest::chartObjects()
{
    QFETCH(int, sound);
    QFETCH(QString, title);
    QFETCH(int, column);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    const WaveformChart c = chartOf(w, sound);
    QVERIFY(c.series && c.time && c.amplitude && c.chart && c.view);

    QCOMPARE(c.chart->title(), title);
    QCOMPARE(c.chart->titleFont(), w.fontChartTitles);
    QVERIFY(!c.chart->legend()->isVisible());
    QCOMPARE(c.chart->margins(), QMargins(0, 0, 0, 0));
    QCOMPARE(c.chart->sizePolicy(), QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    // 200 px, or wider where the time axis's title needs it.
    QVERIFY(c.chart->minimumWidth() >= 200.0);
    QVERIFY(c.chart->minimumWidth() >= QFontMetrics(w.fontAxisTitles).horizontalAdvance(c.time->titleText()));
    QCOMPARE(c.chart->series(), QList<QAbstractSeries *>{c.series});
    QCOMPARE(c.chart->axes(Qt::Horizontal), QList<QAbstractAxis *>{c.time});
    QCOMPARE(c.chart->axes(Qt::Vertical), QList<QAbstractAxis *>{c.amplitude});
    QCOMPARE(c.time->alignment(), Qt::AlignBottom);
    QCOMPARE(c.amplitude->alignment(), Qt::AlignLeft);
    QCOMPARE(c.series->attachedAxes().size(), 2);

    QCOMPARE(c.time->titleText(), QString("Time (ms), first 50 ms of 600 ms"));   // the start-up sounds' opening
    QCOMPARE(c.amplitude->titleText(), QString("Amplitude"));
    for (QValueAxis *axis : {c.time, c.amplitude}) {
        QCOMPARE(axis->labelsFont(), w.fontAxisLabels);
        QCOMPARE(axis->titleFont(), w.fontAxisTitles);
        QVERIFY2(TestSupport::unroundTicks(axis).isEmpty(), TestSupport::unroundTicks(axis));
    }

    QCOMPARE(c.view->chart(), c.chart);
    QVERIFY(c.view->renderHints() & QPainter::Antialiasing);
    const Cell cell = cellOf(w.gridLayoutCharts, c.view);
    QCOMPARE(cell.row, 0);
    QCOMPARE(cell.column, column);
    QCOMPARE(cell.rowSpan, 1);
    QCOMPARE(cell.columnSpan, 1);

    // "View" and a further set-up create nothing new.
    const int items = w.gridLayoutCharts->count();
    w.pushButtonView->click();
    w.setupWaveformCharts();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    const WaveformChart again = chartOf(w, sound);
    QCOMPARE(again.series, c.series);
    QCOMPARE(again.time, c.time);
    QCOMPARE(again.amplitude, c.amplitude);
    QCOMPARE(again.chart, c.chart);
    QCOMPARE(again.view, c.view);
    QCOMPARE(w.gridLayoutCharts->count(), items);
    QCOMPARE(c.chart->series().size(), 1);
    QCOMPARE(c.chart->axes().size(), 2);
}

// Three different pixel sizes, so that a font handed to the wrong text shows up as the wrong
// number.
void WaveformChartsTest::recipesUseTheGivenFontsAndCell()
{
    QFont labels;
    labels.setPixelSize(17);
    QFont titles;
    titles.setPixelSize(19);
    QFont chartTitle;
    chartTitle.setPixelSize(23);
    QValueAxis *x = makeAxis("x title", labels, titles);
    QValueAxis *y = makeAxis("y title", labels, titles);
    QCOMPARE(x->labelsFont().pixelSize(), 17);
    QCOMPARE(x->titleFont().pixelSize(), 19);
    QCOMPARE(x->titleText(), QString("x title"));
    // The new axis belongs to nobody yet; makeChart is what ties both axes to the series.
    QVERIFY(!x->parent());

    auto *series = new QLineSeries;
    QChart *chart = makeChart(series, x, y, "chart title", chartTitle, 400);
    QCOMPARE(chart->titleFont().pixelSize(), 23);
    QCOMPARE(chart->title(), QString("chart title"));
    QCOMPARE(chart->minimumWidth(), 400.0);
    // The chart is not inside another graphics item; it gets its place on screen from the view
    // made below.
    QVERIFY(!chart->parentItem());
    QCOMPARE(series->attachedAxes().size(), 2);

    // On the stack and declared before the grid: its destruction takes the layout and the view
    // placed in it along, and the view owns its chart.
    QWidget holder;
    auto *grid = new QGridLayout(&holder);
    QChartView *view = makeView(chart, grid, 2, 0, 1, 2);
    const Cell cell = cellOf(grid, view);
    QCOMPARE(cell.row, 2);
    QCOMPARE(cell.column, 0);
    QCOMPARE(cell.rowSpan, 1);
    QCOMPARE(cell.columnSpan, 2);
    // No alignment flag means that the view fills its whole cell; with one it would be held to its
    // preferred size.
    QVERIFY(!grid->itemAt(grid->indexOf(view))->alignment());
}

// Defaults: a line through the 2000 samples over 0 to 50 ms, thinned to the plot's columns, the
// amplitude axis over the whole 0.6 s sound.
void WaveformChartsTest::defaultSoundsAreShownInFull()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    for (int sound = 0; sound < 2; ++sound) {
        const WaveformChart c = chartOf(w, sound);
        const QVector<QPointF> shown = c.series->pointsVector();
        QCOMPARE(*c.points, shown);
        const QByteArray unlike = TestSupport::unlikeTheSamples(shown, w.soundSet->timeAxis, *c.sound, 2000);
        QVERIFY2(unlike.isEmpty(), unlike);
        QVERIFY(shown.size() < 2000);
        QVERIFY(shown.first().x() < 0.5);
        QVERIFY(shown.last().x() > 49.0 && shown.last().x() <= 49.975);
        QCOMPARE(c.time->min(), 0.0);
        QCOMPARE(c.time->max(), 50.0);

        const auto extremes = std::minmax_element(c.sound->begin(), c.sound->end());
        const QVector<double> &kept = sound == 0 ? w.soundCharts->waveformRangeStd : w.soundCharts->waveformRangeDev;
        QCOMPARE(kept, (QVector<double>{*extremes.first, *extremes.second}));
        QCOMPARE(c.amplitude->min(), *extremes.first);
        QCOMPARE(c.amplitude->max(), *extremes.second);
    }
}

// Each refresh hands each series its whole point list in one replace, never point by point; the
// series may first be emptied in one go, so that the new axis ranges meet no points.
void WaveformChartsTest::onePointListReplacePerSeries()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    for (QLineSeries *series : {w.soundCharts->seriesWaveformStd, w.soundCharts->seriesWaveformDev}) {
        QSignalSpy replaced(series, SIGNAL(pointsReplaced()));
        QSignalSpy added(series, SIGNAL(pointAdded(int)));
        QSignalSpy removed(series, SIGNAL(pointsRemoved(int, int)));
        QSignalSpy replacedOne(series, SIGNAL(pointReplaced(int)));
        w.pushButtonView->click();
        QCOMPARE(replaced.count(), 1);
        const int points = series->count();
        w.liveRun.track.trialCount = 1;
        w.synthesizeSounds();
        w.refreshWaveformCharts();
        // A later trial's standard is the one of the run, at the same level: its line stays as drawn.
        QCOMPARE(replaced.count(), series == w.soundCharts->seriesWaveformDev ? 2 : 1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(replacedOne.count(), 0);
        QVERIFY(removed.count() <= 2);
        for (const QList<QVariant> &removal : removed)
            QVERIFY(removal == (QList<QVariant>{0, points}) || removal.at(0) == 0);
        // A refresh that changes nothing hands nothing over again.
        w.refreshWaveformCharts();
        QCOMPARE(replaced.count(), series == w.soundCharts->seriesWaveformDev ? 2 : 1);
    }
    QCOMPARE(w.soundCharts->seriesWaveformDev->pointsVector(), w.soundCharts->waveformPointsDev);
    const QByteArray unlike = TestSupport::unlikeTheSamples(w.soundCharts->waveformPointsDev, w.soundSet->timeAxis, w.soundSet->soundDev, 2000);
    QVERIFY2(unlike.isEmpty(), unlike);   // the new deviant
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
}

// A new amplitude range whose tick labels take another width moves the plot's left edge: each
// sound chart's line is fitted at once to the plot it is drawn in (two points at most for every
// 2 pixels of its width), handed over once, and left alone when the event loop lays the charts out.
void WaveformChartsTest::linesFitThePlotTheirRangesMake()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.resize(1536, 972);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Linear spectra, whose tick labels, as the waveforms', take the decimals a level needs.
    w.soundCharts->checkBoxSpectraDb->click();
    QTest::qWait(50);
    const QVector<QPair<QChart *, QLineSeries *>> charts{{w.soundCharts->chartWaveformStd, w.soundCharts->seriesWaveformStd},
                                                         {w.soundCharts->chartWaveformDev, w.soundCharts->seriesWaveformDev},
                                                         {w.soundCharts->chartSpectrumStd, w.soundCharts->seriesSpectrumStd},
                                                         {w.soundCharts->chartSpectrumDev, w.soundCharts->seriesSpectrumDev}};
    for (const char *level : {"-60", "-20"}) {
        QVector<QRectF> before;
        QList<QSignalSpy *> replaced;
        for (const auto &c : charts) {
            before.append(c.first->plotArea());
            replaced.append(new QSignalSpy(c.second, SIGNAL(pointsReplaced())));
        }
        w.lineEditLevel->setText(level);
        w.pushButtonView->click();
        QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
        QVector<QRectF> after;
        for (int i = 0; i < charts.size(); ++i) {
            const QRectF plot = charts[i].first->plotArea();
            after.append(plot);
            QVERIFY2(plot != before[i], qPrintable(charts[i].first->title()));
            const int points = charts[i].second->count();
            QVERIFY2(points <= 2 * std::lround(plot.width() / 2.0) && points > plot.width() / 2.0,
                     qPrintable(QString("%1: %2 points in a plot %3 pixels wide")
                                    .arg(charts[i].first->title()).arg(points).arg(plot.width())));
            QCOMPARE(replaced[i]->count(), 1);
        }
        QTest::qWait(50);
        for (int i = 0; i < charts.size(); ++i) {
            QCOMPARE(charts[i].first->plotArea(), after[i]);
            QCOMPARE(replaced[i]->count(), 1);
        }
        qDeleteAll(replaced);
    }
    const QByteArray unlike = TestSupport::unlikeTheSamples(w.soundCharts->seriesWaveformDev->pointsVector(), w.soundSet->timeAxis,
                                                            w.soundSet->soundDev, 2000);
    QVERIFY2(unlike.isEmpty(), unlike);
}

void WaveformChartsTest::timeAxisTellsTheSpan_data()
{
    QTest::addColumn<int>("displayed");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("title");
    QTest::newRow("opening of a long sound") << 2000 << 24000 << 40000.0 << "Time (ms), first 50 ms of 600 ms";
    QTest::newRow("the whole sound") << 800 << 800 << 40000.0 << "Time (ms), all 20 ms";
    QTest::newRow("at 44.1 kHz") << 2205 << 26460 << 44100.0 << "Time (ms), first 50 ms of 600 ms";
    QTest::newRow("fractions of a ms") << 20 << 100 << 40000.0 << "Time (ms), first 0.5 ms of 2.5 ms";
    QTest::newRow("no samples") << 0 << 0 << 40000.0 << "Time (ms)";
    QTest::newRow("no rate") << 10 << 20 << 0.0 << "Time (ms)";
    QTest::newRow("a rate not a number") << 10 << 20 << std::numeric_limits<double>::quiet_NaN() << "Time (ms)";
}

// The waveforms show the opening of each sound (50 ms): the time axis's title tells the span, and
// the window's charts carry it, for a sound longer than that and one shorter.
void WaveformChartsTest::timeAxisTellsTheSpan()
{
    QFETCH(int, displayed);
    QFETCH(int, total);
    QFETCH(double, rate);
    QFETCH(QString, title);
    QCOMPARE(waveformTimeTitle(displayed, total, rate), title);
    if (QByteArray(QTest::currentDataTag()) != "the whole sound")
        return;
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.lineEditDurationStd->setText("20");
    w.lineEditDurationDev->setText("700");
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.soundCharts->axisTimeStd->titleText(), QString("Time (ms), all 20 ms"));
    QCOMPARE(w.soundCharts->axisTimeDev->titleText(), QString("Time (ms), first 50 ms of 700 ms"));
}

// The points are rate * duration / 1000, cut off at the 50 ms display: 40000 * 20 / 1000 = 800
// points ending at 20 ms, while 600 ms gives 24000 samples, of which 2000 are shown, ending at 50
// ms. At 1000 samples per second, 1 ms is a single sample.
void WaveformChartsTest::soundLengths_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("standardMs");
    QTest::addColumn<QString>("deviantMs");
    QTest::addColumn<int>("pointsStd");
    QTest::addColumn<int>("pointsDev");
    QTest::addColumn<double>("endStd");
    QTest::addColumn<double>("endDev");
    QTest::newRow("standard shorter than the display")
        << "40000" << "20" << "600" << 800 << 2000 << 20.0 << 50.0;
    QTest::newRow("deviant shorter than the display")
        << "40000" << "600" << "10" << 2000 << 400 << 50.0 << 10.0;
    QTest::newRow("one sample each") << "1000" << "1" << "1" << 1 << 1 << 1.0 << 1.0;
}

// Each chart has its own display count, time range and amplitude range.
void WaveformChartsTest::soundLengths()
{
    QFETCH(QString, rate);
    QFETCH(QString, standardMs);
    QFETCH(QString, deviantMs);
    QFETCH(int, pointsStd);
    QFETCH(int, pointsDev);
    QFETCH(double, endStd);
    QFETCH(double, endDev);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.comboBoxSoundType->setCurrentIndex(0);
    w.lineEditCarrierFreqStd->setText("100");   // below half of every rate here
    w.lineEditRamp->setText("0");               // the shortest sounds have no room for ramps
    w.lineEditSamplingRate->setText(rate);
    w.lineEditDurationStd->setText(standardMs);
    w.lineEditDurationDev->setText(deviantMs);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QCOMPARE(w.soundCharts->axisTimeStd->max(), endStd);
    QCOMPARE(w.soundCharts->axisTimeDev->max(), endDev);
    for (int sound = 0; sound < 2; ++sound) {
        const WaveformChart c = chartOf(w, sound);
        const int displayed = sound == 0 ? pointsStd : pointsDev;
        const QByteArray unlike = TestSupport::unlikeTheSamples(c.series->pointsVector(), w.soundSet->timeAxis, *c.sound, displayed);
        QVERIFY2(unlike.isEmpty(), unlike);
        QVERIFY(c.series->count() <= displayed);
        const auto extremes = std::minmax_element(c.sound->begin(), c.sound->end());
        QVERIFY2(c.amplitude->min() <= *extremes.first && c.amplitude->max() >= *extremes.second,
                 range(c.amplitude));
        QVERIFY2(c.amplitude->min() < c.amplitude->max(), range(c.amplitude));
    }
}

// A rate of 0 or NaN gives no usable display count or sample time, so those rows expect an empty
// line and a time axis ending at 0. A carrier of 0 gives equal samples, hence a line of 2000
// points but no amplitude range of its own.
void WaveformChartsTest::degenerateSounds_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("samplesStd");
    QTest::addColumn<int>("samplesDev");
    QTest::addColumn<double>("displaySeconds");
    QTest::addColumn<double>("carrier");
    QTest::addColumn<int>("samplesLater");   // the record's count of both when the charts are refreshed
    QTest::addColumn<int>("pointsStd");
    QTest::addColumn<int>("pointsDev");
    QTest::addColumn<double>("timeEnd");
    QTest::newRow("display count 0") << 40000.0 << 24000 << 24000 << 0.0 << 1000.0 << 24000 << 0 << 0 << 0.0;
    QTest::newRow("no samples") << 40000.0 << 0 << 0 << 0.05 << 1000.0 << 0 << 0 << 0 << 0.0;
    QTest::newRow("sampling rate 0: 0 / 0")
        << 0.0 << 24000 << 24000 << 0.05 << 1000.0 << 24000 << 0 << 0 << 0.0;
    QTest::newRow("sampling rate NaN")
        << notANumber << 24000 << 24000 << 0.05 << 1000.0 << 24000 << 0 << 0 << 0.0;
    QTest::newRow("silent: all samples equal")
        << 40000.0 << 24000 << 24000 << 0.05 << 0.0 << 24000 << 2000 << 2000 << 50.0;
    // The time axis is as long as the deviant's display; the standard has only 800 samples.
    QTest::newRow("display count beyond the vectors")
        << 40000.0 << 800 << 24000 << 0.05 << 0.0 << 24000 << 800 << 2000 << 50.0;
}

// Record values the panel refuses, set straight into the record: nothing is read outside the
// samples, and every axis gets a finite range; a flat or empty sound's amplitude axis is -1 .. 1.
void WaveformChartsTest::degenerateSounds()
{
    QFETCH(double, rate);
    QFETCH(int, samplesStd);
    QFETCH(int, samplesDev);
    QFETCH(double, displaySeconds);
    QFETCH(double, carrier);
    QFETCH(int, samplesLater);
    QFETCH(int, pointsStd);
    QFETCH(int, pointsDev);
    QFETCH(double, timeEnd);
    MainWindow &w = reused.fresh();
    w.params.soundType = 0;
    w.liveRun.track.trialCount = 0;
    w.params.samplingRate = rate;
    w.params.nSamples = {samplesStd, samplesDev};
    w.params.displayDuration = {displaySeconds, displaySeconds};
    w.params.carrierFreq = {carrier, carrier};
    w.params.modDepth = {0.0, 0.0};
    w.params.equaliseRms = false;   // a bare sine of amplitude 1: its axis is -1 .. 1 as well
    w.updateDisplaySampleCounts();
    w.synthesizeSounds();
    w.params.nSamples = {samplesLater, samplesLater};
    w.setupWaveformCharts();

    for (int sound = 0; sound < 2; ++sound) {
        const WaveformChart c = chartOf(w, sound);
        const int displayed = sound == 0 ? pointsStd : pointsDev;
        const QByteArray unlike = TestSupport::unlikeTheSamples(c.series->pointsVector(), w.soundSet->timeAxis, *c.sound, displayed);
        QVERIFY2(unlike.isEmpty(), unlike);
        QVERIFY(finitePoints(c.series->pointsVector()));
        QCOMPARE(c.time->min(), 0.0);
        QCOMPARE(c.time->max(), timeEnd);
        QCOMPARE(c.amplitude->min(), -1.0);
        QCOMPARE(c.amplitude->max(), 1.0);
    }
}

// The expected values follow from a few rules. A bound that is not finite becomes 0, and bounds
// beyond 1e300 are pulled back to it. Reversed bounds are swapped. A flat range is widened on each
// side by 1 or by half its value's size, whichever is more: 0.3 gives -0.7 to 1.3, and 50 gives 25
// to 75.
void WaveformChartsTest::safeRanges_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("expectedMin");
    QTest::addColumn<double>("expectedMax");
    QTest::newRow("ordinary") << -0.5 << 0.75 << -0.5 << 0.75;
    QTest::newRow("reversed") << 2.0 << 1.0 << 1.0 << 2.0;
    QTest::newRow("zero width at 0") << 0.0 << 0.0 << -1.0 << 1.0;
    QTest::newRow("zero width at 0.3") << 0.3 << 0.3 << -0.7 << 1.3;
    QTest::newRow("zero width at 50") << 50.0 << 50.0 << 25.0 << 75.0;
    // Flatness is judged relative to the size of the bounds: these two differ only by rounding,
    // whereas 0 and 1e-300 in the next row stay distinct.
    QTest::newRow("equal but for rounding") << 49.99999999999999 << 50.0 << 25.0 << 75.0;
    QTest::newRow("tiny but distinct") << 0.0 << 1e-300 << 0.0 << 1e-300;
    QTest::newRow("NaN bound") << notANumber << 1.0 << 0.0 << 1.0;
    QTest::newRow("infinite bounds") << -infinity << infinity << -1.0 << 1.0;
    // Pulled back to 1e300 first, then widened by half of that, 5e299, on each side.
    QTest::newRow("huge flat") << 1e308 << 1e308 << 5e299 << 1.5e300;
    // Unlimited, the width would be 2e308, more than a double can hold, and would become infinite.
    QTest::newRow("huge wide") << -1e308 << 1e308 << -1e300 << 1e300;
}

void WaveformChartsTest::safeRanges()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, expectedMin);
    QFETCH(double, expectedMax);
    const QVector<double> r = safeRange(min, max);
    // QCOMPARE allows doubles a tiny relative difference, which is nothing at all where 0 is
    // expected.
    QCOMPARE(r[0], expectedMin);
    QCOMPARE(r[1], expectedMax);

    // The same bounds once more through a real axis, which must take over both ends unchanged.
    QValueAxis axis;
    setSafeRange(&axis, min, max);
    QCOMPARE(axis.min(), expectedMin);
    QCOMPARE(axis.max(), expectedMax);
    setSafeRange(nullptr, min, max);   // an axis not built yet
}

void WaveformChartsTest::finiteRanges()
{
    QCOMPARE(finiteRange({}), (QVector<double>{0.0, 0.0}));
    QCOMPARE(finiteRange({notANumber, infinity}), (QVector<double>{0.0, 0.0}));
    QCOMPARE(finiteRange({notANumber, 1.0, -2.0, infinity, 0.5}), (QVector<double>{-2.0, 1.0}));

    // Against the extremes taken one value at a time, of which the first of equal ones (0 and -0)
    // is kept: every length's last odd value, values that are not finite anywhere, zero extremes.
    auto inOrder = [](const QVector<double> &v) {
        bool any = false;
        double lo = 0.0, hi = 0.0;
        for (double x : v) {
            if (!std::isfinite(x))
                continue;
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, x) : x;
            any = true;
        }
        return QVector<double>{lo, hi};
    };
    const double largest = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const QVector<QVector<double>> cases{
        {-0.0, 0.0}, {0.0, -0.0}, {notANumber, -0.0, 0.0, 3.0}, {0.0, -1.0, -0.0}, {-0.0}, {2.0},
        {notANumber, notANumber, notANumber}, {-infinity, 5.0, infinity}, {largest, -largest, notANumber},
        {tiny, -tiny, 0.0, notANumber, 7.0}, {1.0, 2.0, 3.0, -infinity, -4.0}, {0.0, 0.0, 0.0, -0.0, 1.0},
        {-1.0, -0.0, 0.0, -2.0, notANumber, -0.0, 0.0}};
    for (const QVector<double> &v : cases) {
        const QVector<double> got = finiteRange(v);
        const QVector<double> want = inOrder(v);
        QCOMPARE(got, want);
        QCOMPARE(std::signbit(got[0]), std::signbit(want[0]));
        QCOMPARE(std::signbit(got[1]), std::signbit(want[1]));
    }
    // Long stretches, each value in turn made the only extreme.
    QVector<double> wave(1001);
    for (int i = 0; i < wave.size(); ++i)
        wave[i] = std::sin(0.37 * i);
    for (int at : {0, 1, 500, 999, 1000}) {
        QVector<double> v = wave;
        v[at] = -3.0;
        v[(at + 7) % v.size()] = infinity;
        QCOMPARE(finiteRange(v), inOrder(v));
        v[at] = 4.0;
        QCOMPARE(finiteRange(v), inOrder(v));
    }
}

// What the five charts of a shown window draw on their axes: only round numbers, each a whole
// multiple of its axis' step, and never a negative zero.
void WaveformChartsTest::drawnLabels_data()
{
    // -1 leaves the panel as it is at start-up, and the test then does not press "View" either.
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("duration");   // ms; empty: as at start-up
    QTest::newRow("start-up") << -1 << -1 << QString();
    QTest::newRow("noise, modulation") << int(NoiseCarrier) << int(ModulationDepth) << QString("600");
    QTest::newRow("sinusoid, modulation") << int(SinusoidCarrier) << int(ModulationDepth) << QString("600");
    QTest::newRow("sinusoid, frequency") << int(SinusoidCarrier) << int(FrequencyDifference) << QString("600");
    QTest::newRow("20 ms noise") << int(NoiseCarrier) << int(ModulationDepth) << QString("20");
}

void WaveformChartsTest::drawnLabels()
{
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, duration);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (soundType >= 0) {
        w.comboBoxSoundType->setCurrentIndex(soundType);
        w.comboBoxMainParameter->setCurrentIndex(mainParameter);
        w.lineEditDurationStd->setText(duration);
        w.lineEditDurationDev->setText(duration);
        w.pushButtonView->click();
    }
    QCOMPARE(boxes.unexpected, 0);

    const QVector<QPair<QChartView *, QVector<QValueAxis *>>> charts{
        {w.soundCharts->chartViewWaveformStd, {w.soundCharts->axisTimeStd, w.soundCharts->axisAmpStd}},
        {w.soundCharts->chartViewWaveformDev, {w.soundCharts->axisTimeDev, w.soundCharts->axisAmpDev}},
        {w.soundCharts->chartViewSpectrumStd, {w.soundCharts->axisFreqStd, w.soundCharts->axisSpecAmpStd}},
        {w.soundCharts->chartViewSpectrumDev, {w.soundCharts->axisFreqDev, w.soundCharts->axisSpecAmpDev}},
        {w.trendChart->chartViewTrend, {w.trendChart->axisTrials, w.trendChart->axisTrendValue}}};
    const QRegularExpression negativeZero("^-0([.,]0*)?$");
    for (const auto &chart : charts) {
        int numbers = 0;
        for (const QString &text : TestSupport::drawnTexts(chart.first)) {
            bool isNumber = false;
            const double value = text.toDouble(&isNumber);
            if (!isNumber)
                continue;
            ++numbers;
            QVERIFY2(!negativeZero.match(text).hasMatch(), qPrintable(chart.first->chart()->title() + ": " + text));
            bool onAStep = false;
            for (QValueAxis *axis : chart.second) {
                const double steps = value / axis->tickInterval();
                const QString format = axis->labelFormat();
                onAStep = onAStep || (std::abs(steps - std::round(steps)) < 1e-6 &&
                                      QString::asprintf(format.toLatin1().constData(), value) == text);
            }
            QVERIFY2(onAStep, qPrintable(chart.first->chart()->title() + ": " + text));
        }
        // Both axes are numbered.
        QVERIFY2(numbers >= 4, qPrintable(chart.first->chart()->title()));
    }
}

// A spectrum still in work when a newer one is asked for (a newer answer) or computed in the call
// (View) never reaches the chart, even when it arrives after the request: the chart ends as
// drawing the newest sounds afresh draws it, and says once that it is up to date.
void WaveformChartsTest::olderSpectrumDropped_data()
{
    QTest::addColumn<bool>("newerInBackground");
    QTest::newRow("a newer answer") << true;
    QTest::newRow("View meanwhile") << false;
}

namespace {
// A modulation record of two sounds of `seconds` s at the default rate, its sample counts made.
SessionParameters modulationRecord(double seconds)
{
    SessionParameters p;
    p.duration = {seconds, seconds};
    p.modDepth = {0.0, 0.5};
    for (int k = 0; k < 2; ++k) {
        p.nSamples[k] = int(std::floor(p.samplingRate * p.duration[k]));
        p.nDisplaySamples[k] = std::min(p.nSamples[k], int(std::floor(p.samplingRate * p.displayDuration[k])));
    }
    return p;
}
} // namespace

void WaveformChartsTest::olderSpectrumDropped()
{
    QFETCH(bool, newerInBackground);
    SessionParameters p = modulationRecord(0.1);
    RandomGenerator generator;
    SoundSet sounds;
    sounds.synthesize(p, 0, false, generator);
    SoundCharts charts;
    charts.backgroundTransformLength = 2;
    drawAfresh(charts, p, sounds);
    QSignalSpy upToDate(&charts, SIGNAL(spectraUpToDate()));

    p.modDepth[1] = 0.4;
    sounds.synthesize(p, 1, false, generator);
    charts.refresh(p, sounds);
    charts.waitForSpectra();   // the older spectrum is computed; its delivery waits in the queue
    QVERIFY(charts.spectraPending());
    p.modDepth[1] = 0.2;
    sounds.synthesize(p, 2, false, generator);
    if (newerInBackground) {
        charts.refresh(p, sounds);
        QVERIFY(charts.spectraPending());
    } else {
        drawAfresh(charts, p, sounds);
        QVERIFY(!charts.spectraPending());
    }
    const QVector<QPointF> newest = charts.seriesSpectrumDev->pointsVector();
    QTRY_VERIFY(!charts.spectraPending());
    charts.waitForSpectra();
    QCoreApplication::sendPostedEvents();   // every delivery still queued
    QCOMPARE(upToDate.count(), newerInBackground ? 1 : 0);
    if (!newerInBackground)
        QCOMPARE(charts.seriesSpectrumDev->pointsVector(), newest);

    SoundCharts afresh;
    drawAfresh(afresh, p, sounds);
    const QStringList unlike = differences(soundChartState(charts), soundChartState(afresh));
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(", ")));
}

// Charts destroyed while their worker transforms a long deviant wait for it and take its queued
// delivery with them (the sanitizer build sees any use after free).
void WaveformChartsTest::destroyedWhileTransforming()
{
    SessionParameters p = modulationRecord(5.0);   // a 2^18-point transform, several milliseconds
    RandomGenerator generator;
    SoundSet sounds;
    for (int queued = 1; queued <= 2; ++queued) {
        p.modDepth[1] = 0.5;
        sounds.synthesize(p, 0, false, generator);
        auto *charts = new SoundCharts;
        drawAfresh(*charts, p, sounds);
        QVERIFY(charts->fftLength[1] >= charts->backgroundTransformLength);
        for (int i = 0; i < queued; ++i) {
            p.modDepth[1] = 0.4 - 0.1 * i;
            sounds.synthesize(p, 1 + i, false, generator);
            charts->refresh(p, sounds);
            QVERIFY(charts->spectraPending());
        }
        delete charts;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

PELMORA_TEST_MAIN(WaveformChartsTest)
// The four sound charts on their own, without a window: made before any sound or spectrum exists
// (nothing read outside an empty vector, every axis finite), by the one set-up alike, with their
// views placed in the grid only once one is given, and never made twice.
void WaveformChartsTest::soundChartsAlone()
{
    QWidget holder;   // outlives the charts, which delete their views
    auto *grid = new QGridLayout(&holder);
    SessionParameters p;
    SoundSet sounds;
    SoundCharts charts;
    QFont labels;
    labels.setPixelSize(11);
    QFont titles;
    titles.setPixelSize(13);
    QFont chartTitles;
    chartTitles.setPixelSize(15);
    charts.place(nullptr, labels, titles, chartTitles);
    charts.showWaveforms(p, sounds, true);
    charts.computeSpectra(p, sounds);   // no geometry yet: no transform, no bins
    charts.showSpectra(p, true);
    const QVector<QChart *> made{charts.chartWaveformStd, charts.chartWaveformDev, charts.chartSpectrumStd,
                                 charts.chartSpectrumDev};
    const QStringList titlesMade{"Time Waveform (standard)", "Time Waveform (Deviant)",
                                 "Amplitude Spectrum (standard)", "Amplitude Spectrum (Deviant)"};
    for (int i = 0; i < made.size(); ++i) {
        QChart *chart = made[i];
        QVERIFY(chart);
        QCOMPARE(chart->title(), titlesMade[i]);
        QCOMPARE(chart->titleFont().pixelSize(), 15);
        QCOMPARE(chart->series().size(), 1);
        QCOMPARE(static_cast<QLineSeries *>(chart->series().first())->count(), 0);
        const QList<QAbstractAxis *> axes = chart->axes();
        QCOMPARE(axes.size(), 2);
        for (QAbstractAxis *axis : axes) {
            auto *values = static_cast<QValueAxis *>(axis);
            QCOMPARE(values->labelsFont().pixelSize(), 11);
            QCOMPARE(values->titleFont().pixelSize(), 13);
            QVERIFY(std::isfinite(values->min()) && std::isfinite(values->max()));
        }
        QCOMPARE(chart->axes(Qt::Horizontal).first()->titleText(),
                 QString(i < 2 ? "Time (ms)" : "Frequency (Hz)"));
        QCOMPARE(chart->axes(Qt::Vertical).first()->titleText(), QString(i < 2 ? "Amplitude" : "dB FS"));
    }
    QVERIFY(!charts.chartViewWaveformStd && !charts.chartViewWaveformDev && !charts.chartViewSpectrumStd &&
            !charts.chartViewSpectrumDev);

    // The sounds made, the geometry computed, a grid given: the views go into their cells, the
    // charts stay the ones made, and the lines show the sounds.
    RandomGenerator generator;
    sounds.synthesize(p, 0, false, generator);
    charts.computeGeometry(p);
    charts.computeSpectra(p, sounds);
    charts.place(grid, labels, titles, chartTitles);
    charts.showWaveforms(p, sounds, true);
    charts.showSpectra(p, true);
    QCOMPARE((QVector<QChart *>{charts.chartWaveformStd, charts.chartWaveformDev, charts.chartSpectrumStd,
                                charts.chartSpectrumDev}),
             made);
    const QVector<QChartView *> views{charts.chartViewWaveformStd, charts.chartViewWaveformDev,
                                      charts.chartViewSpectrumStd, charts.chartViewSpectrumDev};
    for (int i = 0; i < views.size(); ++i) {
        QVERIFY(views[i]);
        QCOMPARE(views[i]->chart(), made[i]);
        const Cell cell = cellOf(grid, views[i]);
        QCOMPARE(QVector<int>({cell.row, cell.column}), QVector<int>({i / 2, i % 2}));
    }
    QVERIFY(charts.seriesWaveformDev->count() > 0);
    QVERIFY(charts.seriesSpectrumDev->count() > 0);
    QCOMPARE(charts.axisFreqStd->max(), charts.spectrumBandTop[0]);
    // The four views and the spectra's scale box over the deviant's spectrum.
    QCOMPARE(grid->count(), 5);
    QVERIFY(charts.checkBoxSpectraDb);
    const Cell box = cellOf(grid, charts.checkBoxSpectraDb);
    QCOMPARE(QVector<int>({box.row, box.column}), QVector<int>({1, 1}));
}

// The charts after a change, brought up to date by refresh(), hold exactly what charts drawn afresh
// for the same sounds hold; a sound whose charts nothing changed keeps its very data (not even
// rewritten), so a run's standard is neither transformed nor drawn again after an answer.
void WaveformChartsTest::refreshDrawsOnlyWhatChanged_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("standardWaveformKept");
    QTest::addColumn<bool>("standardSpectrumKept");
    QTest::addColumn<bool>("background");
    // Each change with the spectra computed in the call, then with every one on the worker thread.
    for (const bool background : {false, true}) {
        const char *where = background ? " (worker)" : "";
        QTest::newRow(qPrintable(QString("the deviant stepped") + where)) << int(SinusoidCarrier) << "deviant" << true << true << background;
        QTest::newRow(qPrintable(QString("a noise deviant stepped") + where)) << int(NoiseCarrier) << "deviant" << true << true << background;
        QTest::newRow(qPrintable(QString("a trial's running-noise deviant") + where)) << int(NoiseCarrier) << "token" << true << true << background;
        QTest::newRow(qPrintable(QString("a standard made again") + where)) << int(NoiseCarrier) << "standard" << false << false << background;
        QTest::newRow(qPrintable(QString("another standard tone") + where)) << int(SinusoidCarrier) << "standard" << false << false << background;
        QTest::newRow(qPrintable(QString("another sampling rate") + where)) << int(SinusoidCarrier) << "rate" << false << false << background;
        QTest::newRow(qPrintable(QString("another spectrum band") + where)) << int(SinusoidCarrier) << "band" << true << false << background;
        QTest::newRow(qPrintable(QString("another display duration") + where)) << int(NoiseCarrier) << "display" << false << true << background;
        QTest::newRow(qPrintable(QString("nothing") + where)) << int(SinusoidCarrier) << "nothing" << true << true << background;
        QTest::newRow(qPrintable(QString("the same deviant made again") + where)) << int(SinusoidCarrier) << "same deviant" << true << true << background;
    }
}

void WaveformChartsTest::refreshDrawsOnlyWhatChanged()
{
    QFETCH(int, soundType);
    QFETCH(QString, change);
    QFETCH(bool, standardWaveformKept);
    QFETCH(bool, standardSpectrumKept);
    QFETCH(bool, background);
    SessionParameters p;
    p.soundType = soundType;
    p.duration = {0.1, 0.1};
    p.modDepth = {0.0, 0.5};
    auto counts = [&p]() {
        for (int k = 0; k < 2; ++k) {
            p.nSamples[k] = int(std::floor(p.samplingRate * p.duration[k]));
            p.nDisplaySamples[k] = std::min(p.nSamples[k], int(std::floor(p.samplingRate * p.displayDuration[k])));
        }
    };
    counts();
    RandomGenerator generator;
    SoundSet sounds;
    sounds.synthesize(p, 0, false, generator);
    SoundCharts charts;
    if (background)
        charts.backgroundTransformLength = 2;
    drawAfresh(charts, p, sounds);
    QVERIFY(!charts.spectraPending());   // View computes in the call
    // A trial's answer first, as a run gives it: the charts then stand as after any answer.
    p.modDepth[1] = 0.4;
    sounds.synthesize(p, 1, false, generator);
    charts.refresh(p, sounds);
    QCOMPARE(charts.spectraPending(), background);
    QTRY_VERIFY(!charts.spectraPending());

    const QVector<QPointF> waveformPoints = charts.waveformPointsStd;
    const QVector<double> waveformRange = charts.waveformRangeStd;
    const QVector<QPointF> spectrumPoints = charts.spectrumPointsStd;
    const QVector<double> spectrum = charts.spectrumAmpStd;
    const QVector<double> spectrumRange = charts.spectrumRangeStd;
    const QVector<QPointF> standardLine = charts.seriesWaveformStd->pointsVector();
    const QVector<QPointF> deviantSpectrum = charts.spectrumPointsDev;
    const QVector<QPointF> deviantWaveform = charts.waveformPointsDev;

    if (change == "deviant") {
        p.modDepth[1] = 0.3;
        sounds.synthesize(p, 2, false, generator);
    } else if (change == "token") {
        sounds.makeTrialSounds(p, 2, true, 4, {false, true, false, false}, generator);
    } else if (change == "standard") {
        p.carrierFreq[0] = 1100.0;   // a tone's standard differs; a noise's draws a new token
        sounds.synthesize(p, 0, false, generator);
    } else if (change == "rate") {
        p.samplingRate = 44100.0;
        counts();
        sounds.synthesize(p, 2, false, generator);
        charts.computeGeometry(p);
    } else if (change == "band") {
        p.spectrumMaxFreq = {4000.0, 4000.0};
        charts.computeGeometry(p);
    } else if (change == "display") {
        p.displayDuration = {0.02, 0.02};
        counts();
        sounds.synthesize(p, 2, false, generator);
    }
    charts.refresh(p, sounds);
    QTRY_VERIFY(!charts.spectraPending());

    SoundCharts afresh;
    drawAfresh(afresh, p, sounds);
    QStringList unlike = differences(soundChartState(charts), soundChartState(afresh));
    if (change == "band") {
        // A frequency axis takes its band when the charts are set up (View), not on refresh.
        unlike.removeAll("frequency std");
        unlike.removeAll("frequency dev");
    }
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(", ")));

    QCOMPARE(waveformPoints.isSharedWith(charts.waveformPointsStd), standardWaveformKept);
    QCOMPARE(waveformRange.isSharedWith(charts.waveformRangeStd), standardWaveformKept);
    QCOMPARE(spectrum.isSharedWith(charts.spectrumAmpStd), standardSpectrumKept);
    QCOMPARE(spectrumPoints.isSharedWith(charts.spectrumPointsStd), standardSpectrumKept);
    QCOMPARE(spectrumRange.isSharedWith(charts.spectrumRangeStd), standardSpectrumKept);
    if (standardWaveformKept)
        QCOMPARE(charts.seriesWaveformStd->pointsVector(), standardLine);
    else
        QVERIFY(charts.seriesWaveformStd->pointsVector() != standardLine);
    // The deviant's spectrum follows its sound.
    if (change == "deviant" || change == "token")
        QVERIFY(charts.spectrumPointsDev != deviantSpectrum);
    if (change == "nothing" || change == "same deviant") {
        QVERIFY(deviantSpectrum.isSharedWith(charts.spectrumPointsDev));
        QVERIFY(deviantWaveform.isSharedWith(charts.waveformPointsDev));
    }
}

#include "tst_waveformcharts.moc"
