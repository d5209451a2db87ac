#include "testsupport.h"

#include "charts/trendchart.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QGraphicsSimpleTextItem>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

// A window that is not on screen answers trials without drawing its charts and draws them when it
// is shown. Two windows answer the same trials side by side, one on screen and one hidden; every
// chart of the hidden one, once shown, must hold exactly what the other's holds.
class HiddenChartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
        QLoggingCategory::setFilterRules("default.debug=false");
    }
    void shownWindowCatchesUp_data();
    void shownWindowCatchesUp();
    void runEndedAndResetWhileHidden_data();
    void runEndedAndResetWhileHidden();
    void answersDrawOnlyTheDeviant_data();
    void answersDrawOnlyTheDeviant();
    void destroyedWithSpectrumInWork();
};

namespace {

using ChartState = QVector<QPair<QString, QVector<double>>>;

// Every point and axis of the five charts, and the chart data the window keeps.
ChartState chartState(const MainWindow &w)
{
    ChartState state;
    auto series = [&state](const char *name, QXYSeries *s) {
        QVector<double> v;
        for (const QPointF &p : s->pointsVector())
            v << p.x() << p.y();
        state.append({name, v});
    };
    auto axis = [&state](const char *name, QValueAxis *a) {
        state.append({name, {a->min(), a->max(), a->tickInterval(), a->tickAnchor()}});
    };
    auto points = [&state](const char *name, const QVector<QPointF> &p) {
        QVector<double> v;
        for (const QPointF &q : p)
            v << q.x() << q.y();
        state.append({name, v});
    };
    series("waveform std", w.soundCharts->seriesWaveformStd);
    series("waveform dev", w.soundCharts->seriesWaveformDev);
    series("spectrum std", w.soundCharts->seriesSpectrumStd);
    series("spectrum dev", w.soundCharts->seriesSpectrumDev);
    series("trend", w.trendChart->seriesTrend);
    series("correct", w.trendChart->seriesCorrect);
    series("wrong", w.trendChart->seriesWrong);
    series("reversals", w.trendChart->seriesReversals);
    series("threshold", w.trendChart->seriesThreshold);
    axis("time std", w.soundCharts->axisTimeStd);
    axis("time dev", w.soundCharts->axisTimeDev);
    axis("amplitude std", w.soundCharts->axisAmpStd);
    axis("amplitude dev", w.soundCharts->axisAmpDev);
    axis("frequency std", w.soundCharts->axisFreqStd);
    axis("frequency dev", w.soundCharts->axisFreqDev);
    axis("spectrum amplitude std", w.soundCharts->axisSpecAmpStd);
    axis("spectrum amplitude dev", w.soundCharts->axisSpecAmpDev);
    axis("trials", w.trendChart->axisTrials);
    axis("trend value", w.trendChart->axisTrendValue);
    QVector<double> valueTicks;
    for (const QString &label : w.trendChart->axisTrendValue->categoriesLabels())
        valueTicks << w.trendChart->axisTrendValue->endValue(label) << label.toDouble();
    state.append({"trend value ticks", valueTicks});
    state.append({"threshold label", {double(w.trendChart->labelThreshold->isVisible()), double(qHash(w.trendChart->labelThreshold->text()))}});
    points("waveform points std", w.soundCharts->waveformPointsStd);
    points("waveform points dev", w.soundCharts->waveformPointsDev);
    points("spectrum points std", w.soundCharts->spectrumPointsStd);
    points("spectrum points dev", w.soundCharts->spectrumPointsDev);
    state.append({"waveform ranges", w.soundCharts->waveformRangeStd + w.soundCharts->waveformRangeDev});
    state.append({"spectrum ranges", w.soundCharts->spectrumRangeStd + w.soundCharts->spectrumRangeDev});
    state.append({"spectra", w.soundCharts->spectrumFreq + w.soundCharts->spectrumAmpStd + w.soundCharts->spectrumAmpDev});
    state.append({"trend data", w.trendChart->trendX + w.trendChart->trendY + QVector<double>{w.trendChart->trendYMin, w.trendChart->trendYMax}});
    return state;
}

// The names of the entries in which the two states differ.
QStringList differences(const ChartState &a, const ChartState &b)
{
    QStringList names;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].second != b[i].second)
            names << a[i].first;
    return names;
}

// A run of 50 ms noise sounds, started as the experimenter and the listener would start it.
void startRun(MainWindow &w, const QString &reversals)
{
    w.lineEditDurationStd->setText("50");
    w.lineEditDurationDev->setText("50");
    w.lineEditNumReversals->setText(reversals);
    w.lineEditReversalsToCalc->setText("2");
    w.pushButtonView->click();
    QVERIFY(w.pushButtonGo->isEnabled());
    w.setNextRunSeed(1);   // both windows draw the same intervals and noise
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    w.subjectWindow->pushButtonIAmReady->click();
}

// One answer to the trial now waiting, given at once: the interval timer is stopped before it fires.
void answer(MainWindow &w, bool correct)
{
    TestSupport::answerNow(w, correct);
}

// The listener's window closed at the end of a run, as "Done" would close it.
void endRun(MainWindow &w)
{
    emit w.subjectWindow->subjectWindowClosed();
    w.subjectWindow->hide();
}

const bool pattern[] = {true, true, false, true, true, true, false, false, true, true, false, true};

} // namespace

void HiddenChartsTest::shownWindowCatchesUp_data()
{
    QTest::addColumn<int>("hiddenTrials");
    QTest::addColumn<bool>("background");   // the spectra after answers and on show on the worker
    // One trend point leaves the value axis at the run's starting range; more move it.
    QTest::newRow("one trial") << 1 << false;
    QTest::newRow("eight trials") << 8 << false;
    QTest::newRow("eight trials (worker)") << 8 << true;
}

void HiddenChartsTest::shownWindowCatchesUp()
{
    QFETCH(int, hiddenTrials);
    QFETCH(bool, background);
    MainWindow shown;
    MainWindow hidden;
    if (background) {
        shown.soundCharts->backgroundTransformLength = 2;
        hidden.soundCharts->backgroundTransformLength = 2;
    }
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    startRun(shown, "14");
    startRun(hidden, "14");
    // The same data; the sound charts' lines are thinned for plots the hidden window has not laid
    // out yet, so they are compared once it is shown.
    QStringList noTrialYet = differences(chartState(shown), chartState(hidden));
    for (const char *drawn : {"waveform std", "waveform dev", "spectrum std", "spectrum dev", "waveform points std",
                              "waveform points dev", "spectrum points std", "spectrum points dev"})
        noTrialYet.removeAll(drawn);
    QVERIFY2(noTrialYet.isEmpty(), qPrintable(noTrialYet.join(", ")));

    for (int i = 0; i < hiddenTrials; ++i) {
        answer(shown, pattern[i]);
        answer(hidden, pattern[i]);
    }
    QTRY_VERIFY(!shown.soundCharts->spectraPending());
    QVERIFY(!hidden.soundCharts->spectraPending());   // a hidden window's answers compute no chart
    QCOMPARE(hidden.liveRun.track.trials.size(), hiddenTrials);
    QCOMPARE(hidden.soundSet->soundDev, shown.soundSet->soundDev);
    QVERIFY(hidden.chartsOutOfDate && !shown.chartsOutOfDate);
    // Left as "I am ready" left them: the trend holds no point, the deviant's waveform is the first.
    const QStringList behind = differences(chartState(shown), chartState(hidden));
    for (const char *name : {"waveform dev", "spectrum dev", "trend"})
        QVERIFY2(behind.contains(name), name);
    QCOMPARE(hidden.trendChart->seriesTrend->count(), 0);

    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    QVERIFY(!hidden.chartsOutOfDate);
    QTRY_VERIFY(!hidden.soundCharts->spectraPending());
    QStringList left = differences(chartState(shown), chartState(hidden));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));

    // On screen, it draws after every trial again.
    for (int i = hiddenTrials; i < hiddenTrials + 2; ++i) {
        answer(shown, pattern[i]);
        answer(hidden, pattern[i]);
    }
    QVERIFY(!hidden.chartsOutOfDate);
    QTRY_VERIFY(!shown.soundCharts->spectraPending() && !hidden.soundCharts->spectraPending());
    left = differences(chartState(shown), chartState(hidden));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

// A hidden window's run ends (its threshold drawn across the trend) and "View" clears it for the
// next: shown before any answer, it still matches, with nothing of the ended run left.
void HiddenChartsTest::runEndedAndResetWhileHidden_data()
{
    QTest::addColumn<bool>("showAtTheEnd");
    QTest::newRow("shown after View") << false;
    QTest::newRow("shown at the end of the run, then after View") << true;
}

void HiddenChartsTest::runEndedAndResetWhileHidden()
{
    QFETCH(bool, showAtTheEnd);
    TestSupport::ModalAnswerer answerer;
    MainWindow shown;
    MainWindow hidden;
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    for (MainWindow *w : {&shown, &hidden})
        startRun(*w, "3");
    for (int i = 0; hidden.liveRun.track.reversalCount < 3; ++i) {
        QVERIFY(i < 40);
        answer(shown, pattern[i % 12]);
        answer(hidden, pattern[i % 12]);
    }
    QCOMPARE(shown.liveRun.track.threshold, hidden.liveRun.track.threshold);
    QCOMPARE(shown.trendChart->seriesThreshold->count(), 2);
    QStringList left;
    if (showAtTheEnd) {
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        left = differences(chartState(shown), chartState(hidden));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        hidden.hide();
    }
    for (MainWindow *w : {&shown, &hidden}) {
        endRun(*w);
        startRun(*w, "3");
    }
    QCOMPARE(hidden.chartsOutOfDate, !showAtTheEnd);
    QCOMPARE(shown.trendChart->axisTrials->max(), 10.0);
    QCOMPARE(shown.trendChart->seriesThreshold->count(), 0);

    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    // The shown window's lines fitted to its plots too: a new amplitude range (each run's sounds at
    // their level) may move a plot's edge, and the line is fitted again once control is back in
    // the event loop.
    QCoreApplication::processEvents();
    left = differences(chartState(shown), chartState(hidden));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    QCOMPARE(answerer.unexpected, 0);
}

// On screen, every answer of a run draws the deviant's charts again and leaves the standard's as
// they were drawn for the first trial: its points, spectrum and line are not even made again.
// After each answer all the charts hold what drawing all four afresh gives.
void HiddenChartsTest::answersDrawOnlyTheDeviant_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("noise");
    QTest::addColumn<bool>("background");   // every spectrum after an answer computed on the worker
    QTest::newRow("running noise") << int(NoiseCarrier) << int(RunningNoise) << false;
    QTest::newRow("frozen noise") << int(NoiseCarrier) << int(FrozenNoise) << false;
    QTest::newRow("sinusoid") << int(SinusoidCarrier) << int(RunningNoise) << false;
    QTest::newRow("running noise (worker)") << int(NoiseCarrier) << int(RunningNoise) << true;
    QTest::newRow("sinusoid (worker)") << int(SinusoidCarrier) << int(RunningNoise) << true;
}

void HiddenChartsTest::answersDrawOnlyTheDeviant()
{
    QFETCH(int, soundType);
    QFETCH(int, noise);
    QFETCH(bool, background);
    MainWindow w;
    if (background)
        w.soundCharts->backgroundTransformLength = 2;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.comboBoxMainParameter->setCurrentIndex(1);   // modulation depth: every step changes the deviant
    w.comboBoxNoise->setCurrentIndex(noise);
    startRun(w, "14");
    answer(w, pattern[0]);
    QTRY_VERIFY(!w.soundCharts->spectraPending());
    const QVector<QPointF> firstWaveform = w.soundCharts->seriesWaveformStd->pointsVector();
    const QVector<QPointF> firstSpectrum = w.soundCharts->seriesSpectrumStd->pointsVector();
    QVERIFY(!firstWaveform.isEmpty() && !firstSpectrum.isEmpty());

    int deviantDrawnAnew = 0;
    for (int i = 1; i < 8; ++i) {
        const QVector<QPointF> waveformPoints = w.soundCharts->waveformPointsStd;
        const QVector<QPointF> spectrumPoints = w.soundCharts->spectrumPointsStd;
        const QVector<double> spectrum = w.soundCharts->spectrumAmpStd;
        const QVector<QPointF> deviantLine = w.soundCharts->seriesSpectrumDev->pointsVector();
        answer(w, pattern[i]);
        QVERIFY(!w.chartsOutOfDate);
        QTRY_VERIFY(!w.soundCharts->spectraPending());
        QVERIFY(waveformPoints.isSharedWith(w.soundCharts->waveformPointsStd));
        QVERIFY(spectrumPoints.isSharedWith(w.soundCharts->spectrumPointsStd));
        QVERIFY(spectrum.isSharedWith(w.soundCharts->spectrumAmpStd));
        QCOMPARE(w.soundCharts->seriesWaveformStd->pointsVector(), firstWaveform);
        QCOMPARE(w.soundCharts->seriesSpectrumStd->pointsVector(), firstSpectrum);
        if (w.soundCharts->seriesSpectrumDev->pointsVector() != deviantLine)
            ++deviantDrawnAnew;

        const ChartState answered = chartState(w);
        w.refreshWaveformCharts();
        w.computeSpectra();
        w.refreshSpectrumCharts();
        const QStringList unlike = differences(answered, chartState(w));
        QVERIFY2(unlike.isEmpty(), qPrintable(QString("answer %1: %2").arg(i + 1).arg(unlike.join(", "))));
    }
    QVERIFY(deviantDrawnAnew >= 5);
}

// A window destroyed right after an answer whose spectrum is still to arrive from the charts'
// worker: the window goes, the delivery with it (the sanitizer build sees any use after free).
void HiddenChartsTest::destroyedWithSpectrumInWork()
{
    auto *w = new MainWindow;
    w->soundCharts->backgroundTransformLength = 2;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->comboBoxMainParameter->setCurrentIndex(1);   // modulation depth: every step changes the deviant
    startRun(*w, "14");
    answer(*w, pattern[0]);
    QVERIFY(w->soundCharts->spectraPending());
    delete w;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

PELMORA_TEST_MAIN(HiddenChartsTest)
#include "tst_hiddencharts.moc"
