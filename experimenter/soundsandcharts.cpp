#include "mainwindow.h"

#include "charts/sessionchart.h"
#include "charts/soundcharts.h"
#include "charts/trendchart.h"
#include "charts/trendvalue.h"
#include "procedure/runsummary.h"
#include "procedure/testedquantity.h"
#include "synthesis/sample.h"
#include "synthesis/soundset.h"

#include <algorithm>

// The window's entry points to its sounds (synthesis/) and its charts (charts/): they hand the
// record and the chart grid to the objects that make and draw them.

void MainWindow::setupTrendChart()
{
    if (!trendChart)
        trendChart = new TrendChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    trendChart->setUp(params.mainParameter, gridLayoutCharts);
}

void MainWindow::updateTrendChart()
{
    if (!trendChart)
        setupTrendChart();
    // The answered trial is the last record: its number and the value it was played at. (Right after
    // the answer these equal the trial count and the deviant's current value; reading the record lets
    // the point be added after the next trial has already started.) Without a record, the current
    // trial count (at least 1) and the deviant's current value serve, drawn as a correct answer.
    int t = std::max(liveRun.track.trialCount, 1);
    double y = trendValue(params);
    bool correct = true;
    if (!liveRun.track.trials.isEmpty()) {
        t = liveRun.track.trials.size();
        y = trendValue(params.mainParameter, liveRun.track.trials.last().testedValue, params.carrierFreq[0]);
        correct = liveRun.track.trials.last().correct;
    }
    // The staircase has counted this answer's reversal, if it was one, before the trend is drawn.
    const bool reversal = liveRun.track.reversalCount > trendChart->trendReversals.size();
    // The answer that makes the last reversal ends the run: its threshold, the mean of the last
    // reversals the panel asks for, goes across the chart.
    const bool ended = params.nReversals > 0 && liveRun.track.reversalCount >= params.nReversals;
    const double threshold =
        ended ? trendValue(params.mainParameter,
                           meanOfLastReversals(liveRun.track.reversalValues, params.nReversals, params.nReversalsToCalc),
                           params.carrierFreq[0])
              : 0.0;
    trendChart->mainParameter = params.mainParameter;
    // Charts out of date are drawn afresh from the trend data when the window is shown.
    trendChart->addAnswer(t, y, correct, reversal, ended, threshold, !chartsOutOfDate);
}

void MainWindow::clearTrendChart()
{
    if (trendChart) {
        trendChart->clearRun();   // the last run's fit interval too
        trendChart->clearTracks();
    }
}

void MainWindow::refreshOutOfDateCharts()
{
    // The trials a window answered while hidden left their data, not their charts. The sound charts
    // depend on the latest sounds alone, the trend on its points, so one refresh shows exactly what
    // drawing after each trial would have shown.
    if (!chartsOutOfDate)
        return;
    chartsOutOfDate = false;
    if (trendChart) {
        trendChart->mainParameter = params.mainParameter;
        trendChart->redraw();
        trendChart->redrawTracks();
    }
    refreshSoundCharts();
}

// The chart exists only once a session has saved a run, so a window that never runs a session
// looks as it always did.
void MainWindow::setupSessionChart()
{
    if (!sessionChart)
        sessionChart = new SessionChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    sessionChart->setUp(gridLayoutCharts);
}

void MainWindow::updateSessionChart()
{
    setupSessionChart();
    sessionChart->show(session.rows(), session.runs(), session.unit());
}

bool MainWindow::noiseTokensPerTrial() const
{
    return liveRun.inProgress && params.soundType == NoiseCarrier && params.noise == RunningNoise;
}

void MainWindow::synthesizeSounds()
{
    soundSet->synthesize(params, liveRun.track.trialCount, noiseTokensPerTrial(), liveRun.generator);
}

void MainWindow::makeTrialSounds()
{
    soundSet->makeTrialSounds(params, liveRun.track.trialCount, noiseTokensPerTrial(), sequence->nIntervals,
                             sequence->deviantInInterval, liveRun.generator);
}

QString MainWindow::clippingRefusal()
{
    // A modulation run's deviant is also judged at the staircase's cap.
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    if (tested && tested->values == &SessionParameters::modDepth)
        return soundSet->clippingRefusal(params, liveRun.generator, tested->cap,
                                         QString("the deviant at the staircase's cap (%1 %2 modulation depth)")
                                             .arg(tested->cap * tested->scale)
                                             .arg(tested->unit));
    return soundSet->clippingRefusal(params, liveRun.generator);
}

void MainWindow::updateDisplaySampleCounts()
{
    for (int k = 0; k < 2; ++k)
        params.nDisplaySamples[k] =
            displaySampleCount(params.samplingRate, params.displayDuration[k], params.nSamples[k]);
}

double MainWindow::rms(QVector<double> v)
{
    return rootMeanSquare(v);
}

void MainWindow::setupWaveformCharts()
{
    updateDisplaySampleCounts();
    soundCharts->place(gridLayoutCharts, fontAxisLabels, fontAxisTitles, fontChartTitles);
    soundCharts->showWaveforms(params, *soundSet, true);
}

void MainWindow::refreshWaveformCharts()
{
    updateDisplaySampleCounts();
    soundCharts->showWaveforms(params, *soundSet, false);
}

void MainWindow::computeSpectraGeometry()
{
    soundCharts->computeGeometry(params);
}

void MainWindow::computeSpectra()
{
    soundCharts->computeSpectra(params, *soundSet);
}

void MainWindow::setupSpectrumCharts()
{
    soundCharts->place(gridLayoutCharts, fontAxisLabels, fontAxisTitles, fontChartTitles);
    soundCharts->showSpectra(params, true);
}

void MainWindow::refreshSpectrumCharts()
{
    soundCharts->showSpectra(params, false);
}

// The two sounds made again from the record, and their waveform and spectrum charts set up for them.
void MainWindow::remakeSoundsAndCharts()
{
    synthesizeSounds();
    setupWaveformCharts();
    computeSpectraGeometry();
    computeSpectra();
    setupSpectrumCharts();
}

// The waveform and spectrum charts brought up to date with the sounds held, their axes kept: after
// an answer, the deviant's alone, the run's standard left as drawn.
void MainWindow::refreshSoundCharts()
{
    updateDisplaySampleCounts();
    soundCharts->refresh(params, *soundSet);
}

void MainWindow::fitChartLines()
{
    // The lines are thinned for the plots' widths; a plot laid out anew (the window shown or
    // resized, an axis's labels grown) gets its line again, and lines that come out the same are
    // left as they are. A hidden window draws when shown.
    if (chartsOutOfDate || soundCharts->linesFitPlots())
        return;
    refreshWaveformCharts();
    refreshSpectrumCharts();
}
