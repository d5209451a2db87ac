// An interleaved experiment's run in the window: one staircase track per condition, in
// liveRun.interleaved (procedure/interleavedtracks.h), each with its own settings, read by the panel
// as a run of that condition would be, and its own sounds (a SoundSet each). The window plays one
// track at a time: the trial's track is swapped into liveRun.track, params and soundSet, so that the
// trial flow, the sounds and the charts are those of a run of its condition, and swapped out after
// its answer.
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "charts/trendchart.h"
#include "charts/trendvalue.h"
#include "procedure/testedquantity.h"
#include "synthesis/soundset.h"

#include <QLineEdit>
#include <QStringList>

#include <utility>

bool MainWindow::interleavedExperiment() const
{
    return (experimentLoaded || experimentSession) && experiment.order == ExperimentOrder::Interleaved;
}

bool MainWindow::buildInterleavedTracks()
{
    clearInterleavedRun();
    if (!interleavedExperiment())
        return true;
    // Each condition through the panel, as its own run would be read; the first is shown last, so
    // that the panel and params hold it as Go read it.
    const int n = experiment.conditions.size();
    for (int pass = 0; pass <= n; ++pass) {
        const int condition = pass % n;
        SessionParameters p = params;
        QStringList texts;
        const QStringList problems = panelFileProblems(experiment.conditionPanel(condition), &p, &texts);
        if (!problems.isEmpty()) {
            Dialogs::warning(this, "Warning",
                             "Condition \"" + experiment.conditions[condition].name +
                                 "\" of the experiment cannot be made:\n" + problems.join("\n"));
            clearInterleavedRun();
            return false;
        }
        showPanelValues(p, texts, true);
        if (!readParameters()) {
            clearInterleavedRun();
            return false;
        }
        if (pass < n)
            liveRun.interleaved.addTrack(experiment.conditions[condition].name, experiment.conditions[condition].panel,
                                         params, &liveRun.generator);
    }
    return true;
}

void MainWindow::startInterleavedRun()
{
    if (!liveRun.interleaved.active())
        return;
    liveRun.interleaved.start(liveRun.seed);
    interleavedStandardState = liveRun.generator.currentState();
    makeTrackSounds();
}

void MainWindow::makeTrackSounds()
{
    while (trackSoundSets.size() < liveRun.interleaved.count())
        trackSoundSets.append(new SoundSet);
    // Each track's standard and first deviant, as View makes a run's: its trial count is 0.
    for (int k = 0; k < liveRun.interleaved.count(); ++k) {
        swapTrackIn(k);
        synthesizeSounds();
        swapTrackOut();
    }
}

void MainWindow::swapTrackIn(int index)
{
    swapTrackOut();
    if (index < 0 || index >= liveRun.interleaved.count() || index >= trackSoundSets.size())
        return;
    liveRun.interleaved.swapIn(index, &liveRun.track, &params);
    std::swap(soundSet, trackSoundSets[index]);
}

void MainWindow::swapTrackOut()
{
    const int index = liveRun.interleaved.swappedIn();
    if (index < 0)
        return;
    std::swap(soundSet, trackSoundSets[index]);
    liveRun.interleaved.swapOut();
}

void MainWindow::swapNextTrackIn()
{
    swapTrackOut();
    const int next = liveRun.interleaved.drawNext();
    if (next >= 0)
        swapTrackIn(next);
}

bool MainWindow::stepInterleavedTrack()
{
    const int index = liveRun.interleaved.swappedIn();
    if (index < 0 || liveRun.track.trials.isEmpty())
        return !liveRun.interleaved.allTracksFinished();
    const int before = liveRun.track.reversalCount;
    liveRun.track.countReversal();
    const bool reversal = liveRun.track.reversalCount > before;
    const TrialRecord answered = liveRun.track.trials.last();
    const double y = trendValue(params.mainParameter, answered.testedValue, params.carrierFreq[0]);
    if (liveRun.track.finished()) {
        liveRun.track.computeResults();
    } else {
        // Its next deviant now, as a run of one track makes it after the answer.
        liveRun.track.applyStep();
        synthesizeSounds();
    }
    if (!trendChart)
        setupTrendChart();
    const int trial = liveRun.runTrials().size();
    trendChart->addAnswer(trial, y, answered.correct, reversal, false, 0.0, !chartsOutOfDate);
    trendChart->addTrackPoint(index, liveRun.interleaved.track(index).condition, trial, y, !chartsOutOfDate);
    swapTrackOut();
    return !liveRun.interleaved.allTracksFinished();
}

void MainWindow::clearInterleavedRun()
{
    swapTrackOut();
    liveRun.interleaved.removeTracks();
    qDeleteAll(trackSoundSets);
    trackSoundSets.clear();
    if (trendChart)
        trendChart->clearTracks();
}

QString MainWindow::interleavedThresholdsText() const
{
    QStringList parts;
    for (int k = 0; k < liveRun.interleaved.count(); ++k) {
        const StaircaseTrack &track = liveRun.interleaved.staircaseOf(k);
        const SessionParameters &p = track.settings();
        parts << liveRun.interleaved.track(k).condition + ": " +
                     (track.finished() ? thresholdText(p.mainParameter, track.threshold, p.carrierFreq.value(0))
                                       : QString("not finished"));
    }
    return parts.join("; ");
}

bool MainWindow::restoreInterleavedRun(const RunRecord &run)
{
    auto refuse = [&](const QString &why) {
        Dialogs::warning(this, "Warning",
                         "The interleaved run cannot be continued from its journal:\n" + why +
                             "\nIts journal is kept; it can still be saved as it stands at the next start.");
        clearInterleavedRun();
        experimentSession = false;
        return false;
    };
    Experiment read;
    ExperimentPlan plan;
    const QStringList problems = readExperimentRecord(run.record.value("experiment").toObject(),
                                                      &MainWindow::experimentPanelProblems, &read, &plan);
    if (!problems.isEmpty())
        return refuse(problems.join("\n"));
    if (read.order != ExperimentOrder::Interleaved)
        return refuse("its experiment is not interleaved");
    experiment = read;
    experimentRuns = plan;
    experimentSession = true;
    // The conditions through the panel compose a name of their own: the run keeps its journal's.
    const QString filename = params.filename;
    if (!buildInterleavedTracks())
        return refuse("a condition of its experiment cannot be read");
    params.filename = filename;
    lineEditFilename->setText(filename);

    // The run's seed, its tracks' sounds made again from where the generator stood then, and every
    // track where its answers left it.
    liveRun.seed = std::uint32_t(run.start.value("seed").toDouble());
    resetRun();
    remakeSoundsAndCharts();
    setupTrendChart();
    liveRun.generator.restoreState(quint32(run.standardGeneratorState));
    liveRun.interleaved.start(liveRun.seed);
    interleavedStandardState = liveRun.generator.currentState();
    makeTrackSounds();
    QVector<bool> reversals;
    if (!liveRun.interleaved.restore(liveRun.seed, run.trials, &reversals))
        return refuse("its trials do not follow the tracks drawn from its seed");
    // Each track's deviant as its last answer stepped it; running noise draws every interval's
    // token as its trial starts, as in the run that stopped.
    for (int k = 0; k < liveRun.interleaved.count(); ++k) {
        if (liveRun.interleaved.staircaseOf(k).trials.isEmpty())
            continue;
        swapTrackIn(k);
        if (params.soundType != NoiseCarrier || params.noise != RunningNoise)
            synthesizeSounds();
        swapTrackOut();
    }
    for (int i = 0; i < run.trials.size(); ++i) {
        const int k = run.trials[i].track - 1;
        const SessionParameters &p = liveRun.interleaved.parametersOf(k);
        const double y = trendValue(p.mainParameter, run.trials[i].testedValue, p.carrierFreq[0]);
        trendChart->addAnswer(i + 1, y, run.trials[i].correct, reversals.value(i), false, 0.0, true);
        trendChart->addTrackPoint(k, liveRun.interleaved.track(k).condition, i + 1, y, true);
    }
    liveRun.generator.restoreState(quint32(run.generatorState));
    return true;
}
