#include "testsupport.h"

#include "charts/trendchart.h"
#include "experimenter/mainwindow.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QtCharts/QCategoryAxis>
#include <QSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <limits>

using namespace QtCharts;

// The response trend: its chart, one point per answered trial with the axis rules, the marks of a
// whole run (reversals, threshold), and the run reset.
class TrendChartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();   // whole runs go through "Go", which opens the output
        // Silences qDebug output of the default category only; warnings still come through.
        QLoggingCategory::setFilterRules("default.debug=false");
    }

    void chartObjects();
    void valueAxisTitleFollowsTheMainParameter();
    void answers_data();
    void answers();
    void logarithmicAxis_data();
    void logarithmicAxis();
    void answerBeforeAnyTrialStarted();
    void trialAxisGrowsInRoundSteps_data();
    void trialAxisGrowsInRoundSteps();
    void viewClearsThePreviousRun();
    void wholeRunMarks_data();
    void wholeRunMarks();
    void chartAloneRedrawsAsDrawn_data();
    void chartAloneRedrawsAsDrawn();
    void fitInterval_data();
    void fitInterval();
    void tracksEachInTheirColour_data();
    void tracksEachInTheirColour();
};

namespace {
// Dividing by 100 in answerAt leaves NaN as it is, so it reaches the tested depth and the trial
// record unchanged.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Failure text for QVERIFY2. It lists the entries of boxes.seen, while the checks themselves use
// the separate count boxes.unexpected.
QByteArray unexpectedBoxes(const TestSupport::ModalAnswerer &boxes)
{
    QByteArray text = "unexpected boxes:";
    for (const auto &box : boxes.seen)
        text += " [" + box.title.toUtf8() + ": " + box.text.toUtf8() + "]";
    return text;
}

// "View" for the given test: 0 frequency discrimination (sinusoid), 1 modulation detection.
void prepareRun(MainWindow &w, int mainParameter)
{
    // Chosen before the main parameter, and only for frequency discrimination; for 1 the sound
    // type stays as the window has it.
    if (mainParameter == 0)
        w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(mainParameter);
    w.pushButtonView->click();
}

// One answered trial at the tested value shown (Hz or %), as the trial flow records it before the
// staircase moves on.
void answerAt(MainWindow &w, double shown)
{
    ++w.liveRun.track.trialCount;
    if (w.params.mainParameter == 0)
        w.params.freqDiff[1] = shown / w.params.carrierFreq[0];
    else
        w.params.modDepth[1] = shown / 100.0;
    TrialRecord record;
    record.testedValue = w.params.mainParameter == 0 ? w.params.freqDiff[1] : w.params.modDepth[1];
    record.stimPosition = 2;
    record.response = 2;
    record.correct = true;
    w.liveRun.track.trials.append(record);
    w.updateTrendChart();
}

// The value axis linear, by its check box, as the experimenter unticks it.
void chooseLinear(MainWindow &w)
{
    QVERIFY(w.trendChart->checkBoxLogarithmic->isChecked());
    w.trendChart->checkBoxLogarithmic->click();
    QVERIFY(!w.trendChart->logarithmic);
}

// The value axis's labelled ticks as (position on the axis, label).
QVector<QPair<double, QString>> ticks(QCategoryAxis *axis)
{
    QVector<QPair<double, QString>> t;
    for (const QString &label : axis->categoriesLabels())
        t.append({axis->endValue(label), label});
    return t;
}

// What is wrong with a logarithmic axis's ticks: each label a round value (1, 1.5, 2, 3, 4, 5, 6, 8 or
// 1 x 10^n), at its log10, inside the axis; empty when nothing is.
QByteArray unroundLogTicks(QCategoryAxis *axis)
{
    for (const auto &tick : ticks(axis)) {
        bool isNumber = false;
        const double value = tick.second.toDouble(&isNumber);
        if (!isNumber || !(value > 0.0))
            return "label " + tick.second.toUtf8();
        const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-12));
        bool round = false;
        for (double m : {1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0})
            round = round || std::abs(mantissa - m) < 1e-9;
        if (!round)
            return "not round: " + tick.second.toUtf8();
        if (std::abs(tick.first - std::log10(value)) > 1e-12)
            return tick.second.toUtf8() + " at " + QByteArray::number(tick.first, 'g', 17);
        if (tick.first < axis->min() - 1e-12 || tick.first > axis->max() + 1e-12)
            return tick.second.toUtf8() + " outside the axis";
    }
    return QByteArray();
}

// Seventeen significant digits tell any two doubles apart, so a mismatch just over the 1e-9
// tolerance still shows in the message.
QByteArray range(const QValueAxis *axis)
{
    return QByteArray::number(axis->min(), 'g', 17) + " .. " + QByteArray::number(axis->max(), 'g', 17);
}
} // namespace

void TrendChartTest::chartObjects()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    QVERIFY(w.trendChart->seriesTrend && w.trendChart->axisTrials && w.trendChart->axisTrendValue && w.trendChart->chartTrend && w.trendChart->chartViewTrend);

    QCOMPARE(w.trendChart->seriesTrend->name(), QString("trend"));
    QVERIFY(!w.trendChart->seriesTrend->pointsVisible());   // the answers' own marks show them
    QCOMPARE(w.trendChart->seriesTrend->count(), 0);

    QCOMPARE(w.trendChart->axisTrials->titleText(), QString("Number of Trials"));
    QVERIFY(w.trendChart->axisTrials->labelsVisible());
    QCOMPARE(w.trendChart->axisTrials->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrials->max(), 10.0);
    QCOMPARE(w.trendChart->axisTrials->tickInterval(), 1.0);
    QVERIFY2(TestSupport::unroundTicks(w.trendChart->axisTrials).isEmpty(), TestSupport::unroundTicks(w.trendChart->axisTrials));

    // Logarithmic at start-up, 1 to 100 (Hz or %), labelled at round values.
    QCOMPARE(w.trendChart->axisTrendValue->titleText(), QString("Modulation Depth (%)"));
    QVERIFY(w.trendChart->logarithmic);
    QCOMPARE(w.trendChart->axisTrendValue->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrendValue->max(), 2.0);
    QCOMPARE(w.trendChart->axisTrendValue->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    QCOMPARE(w.trendChart->axisTrendValue->categoriesLabels(), QStringList({"1", "2", "5", "10", "20", "50", "100"}));
    QVERIFY2(unroundLogTicks(w.trendChart->axisTrendValue).isEmpty(), unroundLogTicks(w.trendChart->axisTrendValue));
    for (QValueAxis *axis : {w.trendChart->axisTrials, static_cast<QValueAxis *>(w.trendChart->axisTrendValue)}) {
        QCOMPARE(axis->labelsFont(), w.fontAxisLabels);
        QCOMPARE(axis->titleFont(), w.fontAxisTitles);
    }
    // The scale's check box over the chart's top right corner, and the linear axis it gives.
    QCheckBox *scale = w.trendChart->checkBoxLogarithmic;
    QVERIFY(scale);
    QCOMPARE(scale->text(), QString("Log scale"));
    QVERIFY(scale->isChecked());
    QCOMPARE(scale->parentWidget(), w.trendChart->chartViewTrend->parentWidget());
    QVERIFY(w.gridLayoutCharts->indexOf(scale) >= 0);
    chooseLinear(w);
    QCOMPARE(w.trendChart->axisTrendValue->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrendValue->max(), 100.0);
    QCOMPARE(w.trendChart->axisTrendValue->tickInterval(), 20.0);
    QCOMPARE(w.trendChart->axisTrendValue->labelFormat(), QString("%.0f"));
    QCOMPARE(w.trendChart->axisTrendValue->categoriesLabels(), QStringList({"0", "20", "40", "60", "80", "100"}));
    for (const auto &tick : ticks(w.trendChart->axisTrendValue))
        QCOMPARE(tick.first, tick.second.toDouble());
    QVERIFY2(TestSupport::unroundTicks(w.trendChart->axisTrendValue).isEmpty(), TestSupport::unroundTicks(w.trendChart->axisTrendValue));
    scale->click();
    QVERIFY(w.trendChart->logarithmic);
    QCOMPARE(w.trendChart->axisTrendValue->max(), 2.0);

    // The marks, empty until a run gives them something to mark, on the same axes, over the line.
    QCOMPARE(w.trendChart->seriesCorrect->count(), 0);
    QCOMPARE(w.trendChart->seriesWrong->count(), 0);
    QCOMPARE(w.trendChart->seriesReversals->count(), 0);
    QCOMPARE(w.trendChart->seriesThreshold->count(), 0);
    QVERIFY(!w.trendChart->labelThreshold->isVisible());
    QCOMPARE(w.trendChart->chartTrend->series(),
             QList<QAbstractSeries *>({w.trendChart->seriesTrend, w.trendChart->seriesThreshold, w.trendChart->seriesCorrect,
                                       w.trendChart->seriesWrong, w.trendChart->seriesReversals}));
    for (QAbstractSeries *mark : {static_cast<QAbstractSeries *>(w.trendChart->seriesReversals),
                                  static_cast<QAbstractSeries *>(w.trendChart->seriesCorrect),
                                  static_cast<QAbstractSeries *>(w.trendChart->seriesWrong),
                                  static_cast<QAbstractSeries *>(w.trendChart->seriesThreshold)})
        QCOMPARE(mark->attachedAxes(), QList<QAbstractAxis *>({w.trendChart->axisTrials, w.trendChart->axisTrendValue}));
    // Correct answers filled, wrong ones open, each word in the legend; the line has none.
    QCOMPARE(w.trendChart->seriesCorrect->brush().color(), w.trendChart->seriesCorrect->pen().color());
    QCOMPARE(w.trendChart->seriesWrong->brush().color(), QColor(Qt::white));
    QCOMPARE(w.trendChart->seriesWrong->pen().color(), w.trendChart->seriesCorrect->pen().color());
    QCOMPARE(w.trendChart->seriesReversals->brush().style(), Qt::NoBrush);
    QVERIFY(w.trendChart->seriesReversals->markerSize() > w.trendChart->seriesCorrect->markerSize());
    QStringList legend;
    for (QLegendMarker *marker : w.trendChart->chartTrend->legend()->markers())
        if (marker->isVisible())
            legend << marker->label();
    QCOMPARE(legend, QStringList({"threshold", "correct", "wrong", "reversal"}));

    QCOMPARE(w.trendChart->chartTrend->title(), QString("Response Trend"));
    QCOMPARE(w.trendChart->chartTrend->titleFont(), w.fontChartTitles);
    QCOMPARE(w.trendChart->chartTrend->minimumWidth(), 400.0);
    QCOMPARE(w.trendChart->chartTrend->legend()->alignment(), Qt::AlignRight);
    QCOMPARE(w.trendChart->chartTrend->margins(), QMargins(0, 0, 0, 0));
    QCOMPARE(w.trendChart->chartTrend->axes(Qt::Horizontal), QList<QAbstractAxis *>{w.trendChart->axisTrials});
    QCOMPARE(w.trendChart->chartTrend->axes(Qt::Vertical), QList<QAbstractAxis *>{w.trendChart->axisTrendValue});
    QCOMPARE(w.trendChart->axisTrials->alignment(), Qt::AlignBottom);
    QCOMPARE(w.trendChart->axisTrendValue->alignment(), Qt::AlignLeft);
    QCOMPARE(w.trendChart->seriesTrend->attachedAxes().size(), 2);

    QCOMPARE(w.trendChart->chartViewTrend->chart(), w.trendChart->chartTrend);
    QVERIFY(w.trendChart->chartViewTrend->renderHints() & QPainter::Antialiasing);
    int row, column, rowSpan, columnSpan;
    w.gridLayoutCharts->getItemPosition(w.gridLayoutCharts->indexOf(w.trendChart->chartViewTrend), &row, &column, &rowSpan,
                                        &columnSpan);
    QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}), QVector<int>({2, 0, 1, 2}));

    // "View" and a further set-up create nothing new.
    QtCharts::QLineSeries *series = w.trendChart->seriesTrend;
    QtCharts::QValueAxis *trials = w.trendChart->axisTrials;
    QtCharts::QCategoryAxis *values = w.trendChart->axisTrendValue;
    QtCharts::QChart *chart = w.trendChart->chartTrend;
    QtCharts::QChartView *view = w.trendChart->chartViewTrend;
    const int items = w.gridLayoutCharts->count();
    w.pushButtonView->click();
    w.setupTrendChart();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.trendChart->seriesTrend, series);
    QCOMPARE(w.trendChart->axisTrials, trials);
    QCOMPARE(w.trendChart->axisTrendValue, values);
    QCOMPARE(w.trendChart->chartTrend, chart);
    QCOMPARE(w.trendChart->chartViewTrend, view);
    QCOMPARE(w.gridLayoutCharts->count(), items);
    QCOMPARE(w.trendChart->chartTrend->series().size(), 5);
    QCOMPARE(w.trendChart->chartTrend->axes().size(), 2);
    QCOMPARE(w.trendChart->checkBoxLogarithmic, scale);
}

void TrendChartTest::valueAxisTitleFollowsTheMainParameter()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    prepareRun(w, 0);
    QCOMPARE(w.trendChart->axisTrendValue->titleText(), QString("Frequency difference (Hz)"));
    prepareRun(w, 1);
    QCOMPARE(w.trendChart->axisTrendValue->titleText(), QString("Modulation Depth (%)"));
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
}

// The value axis stays at 0 to 100 until two different values have been plotted, then spans
// exactly the lowest to the highest so far. For 50, 50, 40, 60, 45 the third answer gives 40 to
// 50, the fourth widens it to 40 to 60, and the fifth lies inside and changes nothing. A lone 150
// does not move it either.
void TrendChartTest::answers_data()
{
    QTest::addColumn<int>("mainParameter");
    // The three vectors of a row need one entry per answer, since the test reads them all at the
    // same index.
    QTest::addColumn<QVector<double>>("shown");         // tested value of each answer, Hz or %
    QTest::addColumn<QVector<double>>("plotted");
    QTest::addColumn<QVector<QPointF>>("valueRanges");  // value axis (min, max) after each answer
    QTest::newRow("first answer, depth 0.5") << 1 << QVector<double>{50} << QVector<double>{50}
                                             << QVector<QPointF>{{0, 100}};
    QTest::newRow("first answer, 0.05 of 1000 Hz") << 0 << QVector<double>{50} << QVector<double>{50}
                                                   << QVector<QPointF>{{0, 100}};
    QTest::newRow("first answer above 100") << 1 << QVector<double>{150} << QVector<double>{150}
                                            << QVector<QPointF>{{0, 100}};
    QTest::newRow("larger second") << 1 << QVector<double>{50, 70} << QVector<double>{50, 70}
                                   << QVector<QPointF>{{0, 100}, {50, 70}};
    QTest::newRow("smaller second") << 0 << QVector<double>{50, 30} << QVector<double>{50, 30}
                                    << QVector<QPointF>{{0, 100}, {30, 50}};
    QTest::newRow("all equal") << 1 << QVector<double>{50, 50, 50, 50} << QVector<double>{50, 50, 50, 50}
                               << QVector<QPointF>{{0, 100}, {0, 100}, {0, 100}, {0, 100}};
    QTest::newRow("equal, then down, then up")
        << 1 << QVector<double>{50, 50, 40, 60, 45} << QVector<double>{50, 50, 40, 60, 45}
        << QVector<QPointF>{{0, 100}, {0, 100}, {40, 50}, {40, 60}, {40, 60}};
    // The substituted 0 counts towards the range like any other value, hence 0 to 50 after the
    // second answer.
    QTest::newRow("a value that is not a number is plotted as 0")
        << 1 << QVector<double>{50, notANumber} << QVector<double>{50, 0}
        << QVector<QPointF>{{0, 100}, {0, 50}};
}

void TrendChartTest::answers()
{
    QFETCH(int, mainParameter);
    QFETCH(QVector<double>, shown);
    QFETCH(QVector<double>, plotted);
    QFETCH(QVector<QPointF>, valueRanges);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    prepareRun(w, mainParameter);
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    chooseLinear(w);

    for (int n = 1; n <= shown.size(); ++n) {
        answerAt(w, shown[n - 1]);
        const QVector<QPointF> points = w.trendChart->seriesTrend->pointsVector();
        QCOMPARE(points.size(), n);
        QCOMPARE(points.last().x(), double(n));   // the trial's number
        QCOMPARE(points.last().y(), plotted[n - 1]);
        QCOMPARE(w.trendChart->trendX.size(), n);
        QCOMPARE(w.trendChart->trendY.size(), n);
        QCOMPARE(w.trendChart->trendX.last(), double(n - 1));
        QCOMPARE(w.trendChart->trendY.last(), plotted[n - 1]);

        // Trials numbered at whole steps; the first nine on an axis of 10.
        QCOMPARE(w.trendChart->axisTrials->min(), 0.0);
        QCOMPARE(w.trendChart->axisTrials->max(), 10.0);
        QCOMPARE(w.trendChart->axisTrials->tickInterval(), 1.0);
        QVERIFY(w.trendChart->axisTrials->labelsVisible());
        QVERIFY2(TestSupport::unroundTicks(w.trendChart->axisTrendValue).isEmpty(), TestSupport::unroundTicks(w.trendChart->axisTrendValue));

        const QPointF expected = valueRanges[n - 1];
        QVERIFY2(std::abs(w.trendChart->axisTrendValue->min() - expected.x()) < 1e-9 &&
                     std::abs(w.trendChart->axisTrendValue->max() - expected.y()) < 1e-9,
                 "after answer " + QByteArray::number(n) + ": " + range(w.trendChart->axisTrendValue));
    }
}

void TrendChartTest::logarithmicAxis_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QVector<double>>("shown");   // tested value of each answer, Hz or %
    QTest::addColumn<double>("low");              // the axis's bounds after the last answer, Hz or %
    QTest::addColumn<double>("high");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("modulation down to 1.5 %")
        << 1 << QVector<double>{50, 40, 30, 20, 10, 5, 3, 2, 1.5, 2, 1.5} << 1.0 << 100.0
        << QStringList{"1", "2", "5", "10", "20", "50", "100"};
    QTest::newRow("one answer") << 1 << QVector<double>{50} << 20.0 << 100.0
                                << QStringList{"20", "30", "40", "50", "60", "80", "100"};
    QTest::newRow("tiny frequency differences") << 0 << QVector<double>{5, 1, 0.1, 0.02, 0.003} << 0.002 << 10.0
                                                << QStringList{"0.01", "0.1", "1", "10"};
    QTest::newRow("a threshold of 0.03 %") << 1 << QVector<double>{0.05, 0.04, 0.03, 0.035, 0.03} << 0.02 << 0.1
                                           << QStringList{"0.02", "0.03", "0.04", "0.05", "0.06", "0.08", "0.1"};
    QTest::newRow("in kHz") << 0 << QVector<double>{2000, 1500} << 1000.0 << 5000.0
                            << QStringList{"1000", "1500", "2000", "3000", "4000", "5000"};
    QTest::newRow("a value of 0 at the lower end") << 1 << QVector<double>{10, 0, 5} << 2.0 << 20.0
                                                   << QStringList{"2", "3", "5", "10", "20"};
    QTest::newRow("only values of 0 or not a number") << 1 << QVector<double>{0, notANumber} << 1.0 << 100.0
                                                      << QStringList{"1", "2", "5", "10", "20", "50", "100"};
}

// The logarithmic axis from a real window's chart: it spans every answer with a little room, its
// ticks at round values labelled as they are; a value of 0 or below, which it cannot show, sits on
// its lower end; no point or bound that is not a finite number.
void TrendChartTest::logarithmicAxis()
{
    QFETCH(int, mainParameter);
    QFETCH(QVector<double>, shown);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QStringList, labels);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    prepareRun(w, mainParameter);
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    for (double value : shown)
        answerAt(w, value);
    TrendChart &c = *w.trendChart;
    QVERIFY(c.logarithmic);
    QVERIFY2(std::abs(c.axisTrendValue->min() - std::log10(low)) < 1e-12 &&
                 std::abs(c.axisTrendValue->max() - std::log10(high)) < 1e-12,
             range(c.axisTrendValue));
    QCOMPARE(c.axisTrendValue->categoriesLabels(), labels);
    QVERIFY2(unroundLogTicks(c.axisTrendValue).isEmpty(), unroundLogTicks(c.axisTrendValue));
    const QVector<QPointF> points = c.seriesTrend->pointsVector();
    QCOMPARE(points.size(), shown.size());
    for (int i = 0; i < points.size(); ++i) {
        const double expected = shown[i] > 0.0 ? std::log10(shown[i]) : c.axisTrendValue->min();
        QVERIFY2(std::abs(points[i].y() - expected) < 1e-12, qPrintable(QString::number(points[i].y())));
        QVERIFY(points[i].y() >= c.axisTrendValue->min() && points[i].y() <= c.axisTrendValue->max());
    }
    // Drawn as labelled: the chart shows each label.
    const QStringList drawn = TestSupport::drawnTexts(c.chartViewTrend);
    for (const QString &label : labels)
        QVERIFY2(drawn.contains(label), qPrintable(label + " not drawn: " + drawn.join(" | ")));
    // The same points on the linear axis, and back.
    const QStringList logarithmic = c.axisTrendValue->categoriesLabels();
    chooseLinear(w);
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(c.seriesTrend->at(i).y(), std::isfinite(shown[i]) ? shown[i] : 0.0);
    c.checkBoxLogarithmic->click();
    QCOMPARE(c.seriesTrend->pointsVector(), points);
    QCOMPARE(c.axisTrendValue->categoriesLabels(), logarithmic);
}

// A call with no trial started yet is taken as the first trial's answer.
void TrendChartTest::answerBeforeAnyTrialStarted()
{
    MainWindow w;
    w.liveRun.track.trialCount = 0;
    w.updateTrendChart();
    QCOMPARE(w.trendChart->seriesTrend->pointsVector(), QVector<QPointF>{QPointF(1, std::log10(50.0))});
    QCOMPARE(w.trendChart->seriesCorrect->count(), 1);
    QCOMPARE(w.trendChart->axisTrials->max(), 10.0);
}

// The end lies strictly beyond the last answer: 9 gives 10, but 10 gives 20. In these rows the
// step is the smallest of 1, 2, 5, 10, 20, 50 that divides the axis into at most ten parts. An end
// of 30 would need 15 parts at step 2, so it takes 5 and has 6; likewise 60 takes 10 and 300 takes
// 50.
void TrendChartTest::trialAxisGrowsInRoundSteps_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("step");
    QTest::newRow("9 answers") << 9 << 10.0 << 1.0;
    QTest::newRow("10 answers") << 10 << 20.0 << 2.0;
    QTest::newRow("19 answers") << 19 << 20.0 << 2.0;
    QTest::newRow("20 answers") << 20 << 30.0 << 5.0;
    QTest::newRow("49 answers") << 49 << 50.0 << 5.0;
    QTest::newRow("58 answers") << 58 << 60.0 << 10.0;
    QTest::newRow("99 answers") << 99 << 100.0 << 10.0;
    // From 100 answers on the end moves by hundreds, so one answer more than the row above doubles
    // the axis.
    QTest::newRow("100 answers") << 100 << 200.0 << 20.0;
    QTest::newRow("250 answers") << 250 << 300.0 << 50.0;
}

// The trial axis ends at the next multiple of 10 trials beyond the last answer (of 100 beyond 100
// trials), so that it changes once every ten answers, not with every answer; its ticks at round
// whole trials.
void TrendChartTest::trialAxisGrowsInRoundSteps()
{
    QFETCH(int, answers);
    QFETCH(double, end);
    QFETCH(double, step);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    prepareRun(w, 1);
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    for (int n = 1; n <= answers; ++n)
        answerAt(w, 40.0 + n % 7);
    QCOMPARE(w.trendChart->seriesTrend->count(), answers);
    QCOMPARE(w.trendChart->axisTrials->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrials->max(), end);
    QCOMPARE(w.trendChart->axisTrials->tickInterval(), step);
    QCOMPARE(w.trendChart->axisTrials->tickAnchor(), 0.0);
    QVERIFY2(TestSupport::unroundTicks(w.trendChart->axisTrials).isEmpty(), TestSupport::unroundTicks(w.trendChart->axisTrials));
}

void TrendChartTest::viewClearsThePreviousRun()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    prepareRun(w, 1);
    answerAt(w, 50);
    answerAt(w, 70);
    answerAt(w, 30);
    // What the staircase and the end of the run leave behind.
    const int reversalSlots = w.liveRun.track.reversalValues.size();
    QVERIFY(reversalSlots >= 3);
    w.liveRun.track.reversalValues[0] = 0.7;
    w.liveRun.track.reversalValues[2] = 0.3;
    w.liveRun.track.reversalCount = 3;
    w.liveRun.track.stimPosition = 3;
    w.liveRun.track.threshold = 0.42;
    w.liveRun.track.reactionTime = 480.0;

    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.liveRun.track.trialCount, 0);
    QCOMPARE(w.liveRun.track.reversalValues, QVector<double>(reversalSlots, 0.0));
    QCOMPARE(w.liveRun.track.reversalCount, 0);
    QVERIFY(w.liveRun.track.trials.isEmpty());
    QCOMPARE(w.liveRun.track.stimPosition, 0);
    QCOMPARE(w.liveRun.track.threshold, 0.0);
    QCOMPARE(w.liveRun.track.reactionTime, 0.0);
    QVERIFY(w.trendChart->trendX.isEmpty());
    QVERIFY(w.trendChart->trendY.isEmpty());
    QCOMPARE(w.trendChart->seriesTrend->count(), 0);
    QCOMPARE(w.trendChart->trendYMin, 0.0);
    QCOMPARE(w.trendChart->trendYMax, 100.0);
    QCOMPARE(w.trendChart->axisTrendValue->min(), 0.0);   // 1 to 100 on the logarithmic axis
    QCOMPARE(w.trendChart->axisTrendValue->max(), 2.0);
    QCOMPARE(w.trendChart->seriesCorrect->count() + w.trendChart->seriesWrong->count(), 0);
    // No trace of the last run: the trial axis as at start-up.
    QCOMPARE(w.trendChart->axisTrials->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrials->max(), 10.0);

    answerAt(w, 60);
    QCOMPARE(w.trendChart->seriesTrend->pointsVector(), QVector<QPointF>{QPointF(1, std::log10(60.0))});
    QCOMPARE(w.trendChart->axisTrials->max(), 10.0);
    QCOMPARE(w.trendChart->axisTrendValue->min(), std::log10(50.0));
    QCOMPARE(w.trendChart->axisTrendValue->max(), 2.0);
}

void TrendChartTest::wholeRunMarks_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::newRow("modulation detection") << 1;
    QTest::newRow("frequency discrimination") << 0;
}

// A whole run, answered at once by a fixed pattern: a ring on the point of every reversal as it
// happens, the threshold the listener is shown as a line across the chart with its value when the
// run ends, and nothing of it left after "View".
void TrendChartTest::wholeRunMarks()
{
    QFETCH(int, mainParameter);
    TestSupport::requireAudioSink();
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (mainParameter == 0)
        w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(mainParameter);
    w.lineEditDurationStd->setText("50");
    w.lineEditDurationDev->setText("50");
    w.lineEditNumReversals->setText("6");
    w.lineEditReversalsToCalc->setText("4");
    w.pushButtonView->click();
    w.setNextRunSeed(TestSupport::runSeed);
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    w.subjectWindow->pushButtonIAmReady->click();

    const bool pattern[] = {true, true, false, true, true, true, false, false, true, true, false, true};
    QVector<QPointF> reversals;   // (trial number, value) where the answer's correctness changed
    for (int i = 0; w.liveRun.track.reversalCount < 6; ++i) {
        QVERIFY(i < 60);
        w.sequence->intervalTimer->stop();
        w.sequence->reactionTimer->start();
        const int position = w.liveRun.track.stimPosition;
        w.updateMainwindow(pattern[i % 12] ? position : 5 - position);
        w.sequence->intervalTimer->stop();
        const QVector<TrialRecord> &trials = w.liveRun.track.trials;
        if (trials.size() >= 2 && trials.last().correct != trials.at(trials.size() - 2).correct)
            reversals.append(w.trendChart->seriesTrend->pointsVector().last());
        QCOMPARE(w.trendChart->seriesReversals->pointsVector(), reversals);
        // Each answer's point filled where it was right, open where it was wrong.
        QVector<QPointF> correct, wrong;
        for (int n = 0; n < trials.size(); ++n)
            (trials[n].correct ? correct : wrong) << w.trendChart->seriesTrend->at(n);
        QCOMPARE(w.trendChart->seriesCorrect->pointsVector(), correct);
        QCOMPARE(w.trendChart->seriesWrong->pointsVector(), wrong);
        if (w.liveRun.track.reversalCount < 6) {
            QCOMPARE(w.trendChart->seriesThreshold->count(), 0);
            QVERIFY(!w.trendChart->labelThreshold->isVisible());
        }
    }
    QCOMPARE(reversals.size(), 6);
    // The trial axis reaches at least one trial beyond the last, at a whole tick step.
    const double trials = w.liveRun.track.trials.size();
    QVERIFY(w.trendChart->axisTrials->max() >= trials + 1);
    QCOMPARE(std::fmod(w.trendChart->axisTrials->max(), w.trendChart->axisTrials->tickInterval()), 0.0);

    // The threshold in Hz or %, across the whole trial axis, and its value as the listener reads it.
    const double factor = mainParameter == 0 ? w.params.carrierFreq[0] : 100.0;
    const double threshold = w.liveRun.track.threshold * factor;
    QVERIFY(threshold > 0.0);
    const QVector<QPointF> line = w.trendChart->seriesThreshold->pointsVector();
    QCOMPARE(line.size(), 2);
    QCOMPARE(line[0], QPointF(w.trendChart->axisTrials->min(), std::log10(threshold)));
    QCOMPARE(line[1], QPointF(w.trendChart->axisTrials->max(), std::log10(threshold)));
    QVERIFY(w.trendChart->seriesWrong->count() > 0 && w.trendChart->seriesCorrect->count() > 0);
    const QString value = QString::asprintf("%g", threshold);
    QCOMPARE(w.trendChart->labelThreshold->text(), "Threshold " + value + (mainParameter == 0 ? " Hz" : " %"));
    QVERIFY(w.subjectWindow->findChildren<QLabel *>().size() > 0);
    bool listenerShowsIt = false;
    for (QLabel *label : w.subjectWindow->findChildren<QLabel *>())
        listenerShowsIt = listenerShowsIt || label->text().contains("= " + value + " ");
    QVERIFY(listenerShowsIt);
    QVERIFY(TestSupport::drawnTexts(w.trendChart->chartViewTrend).contains(w.trendChart->labelThreshold->text()));
    // Inside the plot, beside one end of the line, whatever the window's size.
    for (const QSize size : {w.size(), QSize(900, 700)}) {
        w.resize(size);
        QVERIFY(TestSupport::runEventLoopUntil([&w] { return !w.trendChart->chartTrend->plotArea().isEmpty(); }, 2000));
        QCoreApplication::sendPostedEvents();
        const QRectF plot = w.trendChart->chartTrend->plotArea();
        const QRectF label = w.trendChart->labelThreshold->mapRectToParent(w.trendChart->labelThreshold->boundingRect());
        const QPointF end = w.trendChart->chartTrend->mapToPosition(line[1], w.trendChart->seriesThreshold);
        QVERIFY2(plot.contains(label), qPrintable(QString("label %1,%2 %3x%4 outside the plot %5,%6 %7x%8")
                                                      .arg(label.x()).arg(label.y()).arg(label.width())
                                                      .arg(label.height()).arg(plot.x()).arg(plot.y())
                                                      .arg(plot.width()).arg(plot.height())));
        QVERIFY(std::abs(label.right() - plot.right()) < 5.0 || std::abs(label.left() - plot.left()) < 5.0);
        QVERIFY(std::abs(label.bottom() - end.y()) < 5.0 || std::abs(label.top() - end.y()) < 5.0);
    }

    emit w.subjectWindow->subjectWindowClosed();
    w.pushButtonView->click();
    QCOMPARE(w.trendChart->seriesTrend->count(), 0);
    QCOMPARE(w.trendChart->seriesReversals->count(), 0);
    QCOMPARE(w.trendChart->seriesThreshold->count(), 0);
    QCOMPARE(w.trendChart->seriesCorrect->count() + w.trendChart->seriesWrong->count(), 0);
    QVERIFY(!w.trendChart->labelThreshold->isVisible());
    QVERIFY(!w.trendChart->labelThresholdBack->isVisible());
    QCOMPARE(w.trendChart->axisTrials->max(), 10.0);
    QCOMPARE(w.trendChart->axisTrendValue->min(), 0.0);
    QCOMPARE(w.trendChart->axisTrendValue->max(), 2.0);
    QVERIFY(!TestSupport::drawnTexts(w.trendChart->chartViewTrend).join(" ").contains("Threshold"));
    QCOMPARE(boxes.unexpected, 0);
}

PELMORA_TEST_MAIN(TrendChartTest)
namespace {
// What a trend chart shows: its line, its rings, its threshold line and label, and both axes (as
// text, so that a point that is not a number compares equal to itself).
QStringList shownTrend(const TrendChart &c)
{
    QVector<double> shown;
    for (const QXYSeries *series : {static_cast<const QXYSeries *>(c.seriesTrend),
                                    static_cast<const QXYSeries *>(c.seriesCorrect),
                                    static_cast<const QXYSeries *>(c.seriesWrong),
                                    static_cast<const QXYSeries *>(c.seriesReversals),
                                    static_cast<const QXYSeries *>(c.seriesThreshold)}) {
        shown << -1.0 - series->count();   // a count apart from the points
        for (const QPointF &p : series->pointsVector())
            shown << p.x() << p.y();
    }
    shown << c.axisTrials->min() << c.axisTrials->max() << c.axisTrials->tickInterval() << c.axisTrials->tickAnchor();
    // The value axis draws its ticks where its categories end.
    shown << c.axisTrendValue->min() << c.axisTrendValue->max();
    for (const auto &tick : ticks(c.axisTrendValue))
        shown << tick.first;
    QStringList text;
    for (double x : shown)
        text << QString::number(x, 'g', 17);
    return text << c.axisTrendValue->categoriesLabels() << QString::number(c.labelThreshold->isVisible())
                << c.labelThreshold->text();
}
} // namespace

// A track's answers handed to the chart on its own, with no window: drawn answer by answer, or
// kept and drawn once (a hidden window's chart on show), it shows the same; cleared, nothing of
// the run stays.
void TrendChartTest::chartAloneRedrawsAsDrawn_data()
{
    QTest::addColumn<QVector<double>>("values");       // each answer's tested value (Hz or %)
    QTest::addColumn<QVector<int>>("reversals");       // the answers (from 0) that were reversals
    QTest::addColumn<bool>("ended");                  // the last answer ended the run
    QTest::addColumn<bool>("logarithmic");
    for (const bool logarithmic : {true, false}) {
        const QByteArray scale = logarithmic ? ", logarithmic" : ", linear";
        QTest::newRow("one answer" + scale) << QVector<double>{40.0} << QVector<int>{} << false << logarithmic;
        QTest::newRow("flat run" + scale) << QVector<double>{20.0, 20.0, 20.0} << QVector<int>{1} << false << logarithmic;
        QTest::newRow("a whole run" + scale)
            << QVector<double>{50.0, 40.0, 30.0, 40.0, 30.0, 35.0, 30.0, 25.0, 30.0, 27.5, 30.0, 32.5}
            << QVector<int>{2, 3, 4, 5, 7, 8} << true << logarithmic;
        QTest::newRow("past a hundred trials" + scale) << QVector<double>(120, 3.0) << QVector<int>{0, 119} << true
                                                       << logarithmic;
        QTest::newRow("not finite" + scale)
            << QVector<double>{10.0, notANumber, std::numeric_limits<double>::infinity(), 5.0} << QVector<int>{1, 2}
            << true << logarithmic;
        QTest::newRow("0 and below, the lower end moving" + scale)
            << QVector<double>{0.0, 10.0, -3.0, 1.0, 0.01} << QVector<int>{2} << true << logarithmic;
    }
}

void TrendChartTest::chartAloneRedrawsAsDrawn()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, reversals);
    QFETCH(bool, ended);
    QFETCH(bool, logarithmic);
    const QFont font;
    TrendChart drawn(font, font, font);
    TrendChart kept(font, font, font);
    TrendChart fresh(font, font, font);
    for (TrendChart *c : {&drawn, &kept, &fresh}) {
        c->setUp(1, nullptr);
        c->setLogarithmic(logarithmic);
    }
    QVERIFY(!drawn.chartViewTrend);
    const QStringList atStart = shownTrend(fresh);
    const double threshold = 28.75;
    int wrong = 0;
    for (int i = 0; i < values.size(); ++i) {
        const bool last = ended && i == values.size() - 1;
        const bool correct = i % 3 != 2;
        wrong += correct ? 0 : 1;
        drawn.addAnswer(i + 1, values[i], correct, reversals.contains(i), last, threshold, true);
        kept.addAnswer(i + 1, values[i], correct, reversals.contains(i), last, threshold, false);
    }
    QCOMPARE(shownTrend(kept), atStart);   // nothing drawn yet
    kept.redraw();
    QCOMPARE(shownTrend(kept), shownTrend(drawn));
    // Shown on the other scale and back, the same again.
    kept.setLogarithmic(!logarithmic);
    QVERIFY(shownTrend(kept) != shownTrend(drawn));
    kept.setLogarithmic(logarithmic);
    QCOMPARE(shownTrend(kept), shownTrend(drawn));
    QCOMPARE(drawn.seriesTrend->count(), values.size());
    QCOMPARE(drawn.seriesWrong->count(), wrong);
    QCOMPARE(drawn.seriesCorrect->count(), values.size() - wrong);
    QCOMPARE(drawn.seriesReversals->count(), reversals.size());
    QCOMPARE(drawn.seriesThreshold->count(), ended ? 2 : 0);
    QCOMPARE(drawn.labelThreshold->text(), ended ? QString("Threshold 28.75 %") : QString());
    // Every axis bound and point finite and on the axis, whatever the values.
    for (const QValueAxis *axis : {static_cast<const QValueAxis *>(drawn.axisTrials), static_cast<const QValueAxis *>(drawn.axisTrendValue)})
        QVERIFY(std::isfinite(axis->min()) && std::isfinite(axis->max()) && axis->min() < axis->max());
    if (logarithmic) {
        for (const QXYSeries *series : {static_cast<const QXYSeries *>(drawn.seriesTrend),
                                        static_cast<const QXYSeries *>(drawn.seriesThreshold)})
            for (const QPointF &p : series->pointsVector())
                QVERIFY2(p.y() >= drawn.axisTrendValue->min() && p.y() <= drawn.axisTrendValue->max(),
                         qPrintable(QString::number(p.y())));
    }
    QVERIFY(drawn.axisTrials->max() > values.size());

    drawn.clearRun();
    QCOMPARE(shownTrend(drawn), atStart);
    QVERIFY(drawn.trendX.isEmpty() && drawn.trendReversals.isEmpty() && !drawn.trendEnded);
}

// The fit's interval as a bar at the last trial, on either scale: a closed interval within the value
// axis (the axis widened for it), an open side to the axis's end without widening it, bounds that are
// not a finite interval drawing nothing; a new run clears it.
void TrendChartTest::fitInterval_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("lowOpen");
    QTest::addColumn<bool>("highOpen");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("within the points") << 20.0 << 40.0 << false << false << true;
    QTest::newRow("beyond them") << 3.0 << 400.0 << false << false << true;
    QTest::newRow("open below") << 0.3 << 40.0 << true << false << true;
    QTest::newRow("open above") << 20.0 << 5000.0 << false << true << true;
    QTest::newRow("not finite") << 20.0 << notANumber << false << false << false;
    QTest::newRow("low above high") << 40.0 << 20.0 << false << false << false;
}

void TrendChartTest::fitInterval()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, lowOpen);
    QFETCH(bool, highOpen);
    QFETCH(bool, drawn);
    const QFont font;
    TrendChart chart(font, font, font);
    chart.setUp(1, nullptr);
    const QVector<double> values{50.0, 40.0, 30.0, 35.0, 30.0, 25.0, 30.0};
    for (int i = 0; i < values.size(); ++i)
        chart.addAnswer(i + 1, values[i], i % 2 == 0, i > 1, i == values.size() - 1, 30.0, true);
    chart.showInterval(true, low, high, lowOpen, highOpen);
    for (const bool logarithmic : {true, false}) {
        chart.setLogarithmic(logarithmic);
        const QVector<QPointF> bar = chart.seriesInterval ? chart.seriesInterval->pointsVector() : QVector<QPointF>();
        QCOMPARE(bar.size(), drawn ? 2 : 0);
        if (!drawn)
            continue;
        const auto *axis = static_cast<const QValueAxis *>(chart.axisTrendValue);
        QCOMPARE(bar[0].x(), double(values.size()));
        QCOMPARE(bar[0].y(), lowOpen ? axis->min() : chart.plotY(low));
        QCOMPARE(bar[1].y(), highOpen ? axis->max() : chart.plotY(high));
        QVERIFY(axis->min() <= bar[0].y() && bar[1].y() <= axis->max());
        // An open side leaves the axis to the points: it never reaches a decade beyond them.
        if (lowOpen)
            QVERIFY(axis->min() > chart.plotY(low));
        if (highOpen)
            QVERIFY(axis->max() < chart.plotY(high));
    }
    chart.clearRun();
    QVERIFY(!chart.seriesInterval || chart.seriesInterval->count() == 0);
}

void TrendChartTest::tracksEachInTheirColour_data()
{
    QTest::addColumn<QVector<int>>("tracks");   // each answer's track (from 0)
    QTest::newRow("two tracks") << QVector<int>{1, 0, 0, 1, 1, 0};
    QTest::newRow("eight tracks, one answer each") << QVector<int>{7, 6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("a ninth track") << QVector<int>{0, 8, 8};
}

// An interleaved run's trend: each track's answers on a line of its own, in its own colour, at the
// run's trial numbers; kept points redraw the same, and a new run has none.
void TrendChartTest::tracksEachInTheirColour()
{
    QFETCH(QVector<int>, tracks);
    const QFont font;
    TrendChart drawn(font, font, font);
    TrendChart kept(font, font, font);
    for (TrendChart *c : {&drawn, &kept})
        c->setUp(1, nullptr);
    const int ownSeries = drawn.chartTrend->series().size();
    for (int i = 0; i < tracks.size(); ++i) {
        const double value = 10.0 * (tracks[i] + 1) + i;
        const QString name = "c" + QString::number(tracks[i] + 1);
        drawn.addTrackPoint(tracks[i], name, i + 1, value, true);
        kept.addTrackPoint(tracks[i], name, i + 1, i == 1 ? notANumber : value, false);
    }
    int most = 0;
    for (int track : tracks)
        most = std::max(most, track + 1);
    QCOMPARE(drawn.trackSeries.size(), most);
    QVERIFY(!drawn.seriesTrend->isVisible());
    QSet<QRgb> colours;
    for (int k = 0; k < most; ++k) {
        QVector<QPointF> expected;
        for (int i = 0; i < tracks.size(); ++i)
            if (tracks[i] == k)
                expected << QPointF(i + 1, drawn.plotY(10.0 * (k + 1) + i));
        QCOMPARE(drawn.trackSeries[k]->pointsVector(), expected);
        QCOMPARE(drawn.trackSeries[k]->attachedAxes().size(), 2);
        colours.insert(drawn.trackSeries[k]->pen().color().rgb());
        if (!expected.isEmpty())
            QCOMPARE(drawn.trackSeries[k]->name(), "c" + QString::number(k + 1));
    }
    QCOMPARE(colours.size(), std::min(most, 8));
    // Kept, then redrawn: the same points, a value that is no number at 0.
    QCOMPARE(kept.trackSeries.value(tracks[0])->count(), 0);
    kept.redrawTracks();
    for (int k = 0; k < most; ++k) {
        for (const QPointF &p : kept.trackSeries[k]->pointsVector())
            QVERIFY(std::isfinite(p.y()));
        QCOMPARE(kept.trackSeries[k]->count(), drawn.trackSeries[k]->count());
    }
    drawn.clearTracks();
    QVERIFY(drawn.trackSeries.isEmpty() && drawn.trackPoints.isEmpty());
    QVERIFY(drawn.seriesTrend->isVisible());
    QCOMPARE(drawn.chartTrend->series().size(), ownSeries);
    // The other scale: the tracks' points on it too.
    kept.setLogarithmic(false);
    QCOMPARE(kept.trackSeries[tracks[0]]->at(0).y(), 10.0 * (tracks[0] + 1));
}

#include "tst_trendchart.moc"
