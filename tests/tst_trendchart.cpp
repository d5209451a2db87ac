#include "testsupport.h"

#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <limits>

using namespace QtCharts;

// The response trend: its chart, one point per answered trial with the axis rules, and the run reset.
class TrendChartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }

    void chartObjects();
    void valueAxisTitleFollowsTheMainParameter();
    void answers_data();
    void answers();
    void answerBeforeAnyTrialStarted();
    void viewClearsThePreviousRun();
};

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();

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
    if (mainParameter == 0)
        w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(mainParameter);
    w.pushButtonView->click();
}

// One answered trial at the tested value shown (Hz or %), as the trial flow records it before the
// staircase moves on.
void answerAt(MainWindow &w, double shown)
{
    ++w.params.trialCount;
    if (w.params.mainParameter == 0)
        w.params.freqDiff[1] = shown / w.params.carrierFreq[0];
    else
        w.params.modDepth[1] = shown / 100.0;
    TrialRecord record;
    record.testedValue = w.params.mainParameter == 0 ? w.params.freqDiff[1] : w.params.modDepth[1];
    record.stimPosition = 2;
    record.response = 2;
    record.correct = true;
    w.params.trials.append(record);
    w.updateTrendChart();
}

QByteArray range(const QValueAxis *axis)
{
    return QByteArray::number(axis->min(), 'g', 17) + " .. " + QByteArray::number(axis->max(), 'g', 17);
}
} // namespace

void TrendChartTest::chartObjects()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    QVERIFY(w.seriesTrend && w.axisTrials && w.axisTrendValue && w.chartTrend && w.chartViewTrend);

    QCOMPARE(w.seriesTrend->name(), QString("trend"));
    QVERIFY(w.seriesTrend->pointsVisible());
    QCOMPARE(w.seriesTrend->count(), 0);

    QCOMPARE(w.axisTrials->titleText(), QString("Number of Trials"));
    QVERIFY(!w.axisTrials->labelsVisible());
    QCOMPARE(w.axisTrials->tickCount(), 2);
    QVERIFY(std::isfinite(w.axisTrials->min()) && std::isfinite(w.axisTrials->max()));

    QCOMPARE(w.axisTrendValue->titleText(), QString("Modulation Depth (%)"));
    QCOMPARE(w.axisTrendValue->labelFormat(), QString("%.0f"));
    QCOMPARE(w.axisTrendValue->min(), 0.0);
    QCOMPARE(w.axisTrendValue->max(), 100.0);
    for (QValueAxis *axis : {w.axisTrials, w.axisTrendValue}) {
        QCOMPARE(axis->labelsFont(), w.fontAxisLabels);
        QCOMPARE(axis->titleFont(), w.fontAxisTitles);
    }

    QCOMPARE(w.chartTrend->title(), QString("Response Trend"));
    QCOMPARE(w.chartTrend->titleFont(), w.fontChartTitles);
    QCOMPARE(w.chartTrend->minimumWidth(), 400.0);
    QVERIFY(!w.chartTrend->legend()->isVisible());
    QCOMPARE(w.chartTrend->margins(), QMargins(0, 0, 0, 0));
    QCOMPARE(w.chartTrend->axes(Qt::Horizontal), QList<QAbstractAxis *>{w.axisTrials});
    QCOMPARE(w.chartTrend->axes(Qt::Vertical), QList<QAbstractAxis *>{w.axisTrendValue});
    QCOMPARE(w.axisTrials->alignment(), Qt::AlignBottom);
    QCOMPARE(w.axisTrendValue->alignment(), Qt::AlignLeft);
    QCOMPARE(w.seriesTrend->attachedAxes().size(), 2);

    QCOMPARE(w.chartViewTrend->chart(), w.chartTrend);
    QVERIFY(w.chartViewTrend->renderHints() & QPainter::Antialiasing);
    int row, column, rowSpan, columnSpan;
    w.gridLayoutCharts->getItemPosition(w.gridLayoutCharts->indexOf(w.chartViewTrend), &row, &column, &rowSpan,
                                        &columnSpan);
    QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}), QVector<int>({2, 0, 1, 2}));

    // "View" and a further set-up create nothing new.
    QtCharts::QLineSeries *series = w.seriesTrend;
    QtCharts::QValueAxis *trials = w.axisTrials;
    QtCharts::QValueAxis *values = w.axisTrendValue;
    QtCharts::QChart *chart = w.chartTrend;
    QtCharts::QChartView *view = w.chartViewTrend;
    const int items = w.gridLayoutCharts->count();
    w.pushButtonView->click();
    w.setupTrendChart();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.seriesTrend, series);
    QCOMPARE(w.axisTrials, trials);
    QCOMPARE(w.axisTrendValue, values);
    QCOMPARE(w.chartTrend, chart);
    QCOMPARE(w.chartViewTrend, view);
    QCOMPARE(w.gridLayoutCharts->count(), items);
    QCOMPARE(w.chartTrend->series().size(), 1);
    QCOMPARE(w.chartTrend->axes().size(), 2);
}

void TrendChartTest::valueAxisTitleFollowsTheMainParameter()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    prepareRun(w, 0);
    QCOMPARE(w.axisTrendValue->titleText(), QString("Frequency difference (Hz)"));
    prepareRun(w, 1);
    QCOMPARE(w.axisTrendValue->titleText(), QString("Modulation Depth (%)"));
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
}

void TrendChartTest::answers_data()
{
    QTest::addColumn<int>("mainParameter");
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

    for (int n = 1; n <= shown.size(); ++n) {
        answerAt(w, shown[n - 1]);
        const QVector<QPointF> points = w.seriesTrend->pointsVector();
        QCOMPARE(points.size(), n);
        QCOMPARE(points.last().x(), double(n - 1));
        QCOMPARE(points.last().y(), plotted[n - 1]);
        QCOMPARE(w.trendX.size(), n);
        QCOMPARE(w.trendY.size(), n);
        QCOMPARE(w.trendX.last(), double(n - 1));
        QCOMPARE(w.trendY.last(), plotted[n - 1]);

        // A tick and a grid line at every trial index from 0 to n.
        QCOMPARE(w.axisTrials->min(), 0.0);
        QCOMPARE(w.axisTrials->max(), double(n));
        QCOMPARE(w.axisTrials->tickCount(), n + 1);
        QVERIFY(!w.axisTrials->labelsVisible());

        const QPointF expected = valueRanges[n - 1];
        QVERIFY2(std::abs(w.axisTrendValue->min() - expected.x()) < 1e-9 &&
                     std::abs(w.axisTrendValue->max() - expected.y()) < 1e-9,
                 "after answer " + QByteArray::number(n) + ": " + range(w.axisTrendValue));
    }
}

// A call with no trial started yet is taken as the first trial's answer.
void TrendChartTest::answerBeforeAnyTrialStarted()
{
    MainWindow w;
    w.params.trialCount = 0;
    w.updateTrendChart();
    QCOMPARE(w.seriesTrend->pointsVector(), QVector<QPointF>{QPointF(0, 50)});
    QCOMPARE(w.axisTrials->max(), 1.0);
    QCOMPARE(w.axisTrials->tickCount(), 2);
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
    const int reversalSlots = w.params.reversalValues.size();
    QVERIFY(reversalSlots >= 3);
    w.params.reversalValues[0] = 0.7;
    w.params.reversalValues[2] = 0.3;
    w.params.reversalCount = 3;
    w.params.stimPosition = 3;
    w.params.threshold = 0.42;
    w.params.reactionTime = 480.0;

    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.params.trialCount, 0);
    QCOMPARE(w.params.reversalValues, QVector<double>(reversalSlots, 0.0));
    QCOMPARE(w.params.reversalCount, 0);
    QVERIFY(w.params.trials.isEmpty());
    QCOMPARE(w.params.stimPosition, 0);
    QCOMPARE(w.params.threshold, 0.0);
    QCOMPARE(w.params.reactionTime, 0.0);
    QVERIFY(w.trendX.isEmpty());
    QVERIFY(w.trendY.isEmpty());
    QCOMPARE(w.seriesTrend->count(), 0);
    QCOMPARE(w.trendYMin, 0.0);
    QCOMPARE(w.trendYMax, 100.0);
    QCOMPARE(w.axisTrendValue->min(), 0.0);
    QCOMPARE(w.axisTrendValue->max(), 100.0);
    // The trial axis keeps the last run's range until the first answer of the new one.
    QCOMPARE(w.axisTrials->max(), 3.0);
    QCOMPARE(w.axisTrials->tickCount(), 4);

    answerAt(w, 60);
    QCOMPARE(w.seriesTrend->pointsVector(), QVector<QPointF>{QPointF(0, 60)});
    QCOMPARE(w.axisTrials->max(), 1.0);
    QCOMPARE(w.axisTrials->tickCount(), 2);
    QCOMPARE(w.axisTrendValue->min(), 0.0);
    QCOMPARE(w.axisTrendValue->max(), 100.0);
}

PELMORA_TEST_MAIN(TrendChartTest)
#include "tst_trendchart.moc"
