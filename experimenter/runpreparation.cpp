// A run made ready before its first trial: its seed drawn (or the replay's taken), its track and
// trend cleared, and, for View and each run of a session, its sounds and their charts made again.
#include "mainwindow.h"
#include "statustext.h"

#include <QLabel>

void MainWindow::setNextRunSeed(std::uint32_t seed)
{
    session.askSeed(seed);
}

void MainWindow::seedRun()
{
    // Recorded, so the run's intervals and noise can be made again from it.
    const RunSeed drawn = session.drawRunSeed();
    liveRun.seed = drawn.seed;
    liveRun.replayOf = drawn.replayOf;
    liveRun.generator.seed(liveRun.seed);
    // What the experimenter sees: the run going on plays another again, or it is a run of its own.
    labelReplay->setText(QString("Replay of %1 (seed %2)").arg(liveRun.replayOf).arg(liveRun.seed));
    labelReplay->setVisible(!liveRun.replayOf.isEmpty());
}

void MainWindow::seedRunSounds()
{
    seedRun();
    // A frozen noise drawn before the seed (View's preview, the last run's) could not be made again
    // from it: the run's token is drawn from the seeded generator. Running noise draws its tokens
    // trial by trial.
    if (params.soundType == NoiseCarrier && params.noise == FrozenNoise) {
        remakeSoundsAndCharts();
    }
}

void MainWindow::resetRun()
{
    // The trend's data and chart first: they belong to the run being cleared.
    clearTrendChart();
    liveRun.track.reset();
}

void MainWindow::previewRun()
{
    remakeSoundsAndCharts();
    resetRun();
    setupTrendChart();
}
