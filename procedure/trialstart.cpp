#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "trialtiming.h"

void MainWindow::startTrial()
{
    chooseStimPosition();
    makeTrialSounds();
    // A sequence still running here (an answer given before its end) must neither overlap this
    // trial nor end it.
    stopSequence();
    trialFailed = false;
    // Counted before it is scheduled: a trial that fails at once (no output, another device) is
    // recorded under its own number.
    ++params.trialCount;
    if (params.reversalCount < params.nReversals)
        scheduleTrial();
}

void MainWindow::chooseStimPosition()
{
    // Not written to the log here: a terminal the listener can see would give the answer away. It
    // is logged with the answer.
    params.stimPosition = randomInt(2, 3);
    if (deviantInInterval.size() != nIntervals)
        deviantInInterval.resize(qMax(nIntervals, 0));
    deviantInInterval.fill(false);
    const int index = params.stimPosition - 1;
    if (index >= 0 && index < deviantInInterval.size())
        deviantInInterval[index] = true;
}

int MainWindow::randomInt(int min, int max)
{
    if (min > max) {
        Dialogs::warning(nullptr, "Warning", "min cannot be larger than max");
        // Nothing sensible to draw from: min, and the shared sequence is left where it was.
        return min;
    }
    const qint64 span = qint64(max) - qint64(min) + 1;   // up to 2^32, never overflows
    return int(min + randomGenerator.next() % span);
}

int MainWindow::trialPeriodMs() const
{
    return intervalPeriodMs(params.silentInterval, params.duration.value(0), params.duration.value(1));
}

void MainWindow::setNextRunSeed(std::uint32_t seed)
{
    session.askSeed(seed);
}

void MainWindow::seedRun()
{
    // Recorded, so the run's intervals and noise can be made again from it.
    const RunSeed drawn = session.drawRunSeed();
    params.seed = drawn.seed;
    params.replayOf = drawn.replayOf;
    randomGenerator.seed(params.seed);
    // What the experimenter sees: the run going on plays another again, or it is a run of its own.
    labelReplay->setText(QString("Replay of %1 (seed %2)").arg(params.replayOf).arg(params.seed));
    labelReplay->setVisible(!params.replayOf.isEmpty());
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
