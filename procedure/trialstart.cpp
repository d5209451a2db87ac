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
    sequence->trialFailed = false;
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
    if (sequence->deviantInInterval.size() != sequence->nIntervals)
        sequence->deviantInInterval.resize(qMax(sequence->nIntervals, 0));
    sequence->deviantInInterval.fill(false);
    const int index = params.stimPosition - 1;
    if (index >= 0 && index < sequence->deviantInInterval.size())
        sequence->deviantInInterval[index] = true;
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
    return sequence->periodMs();
}

void MainWindow::setNextRunSeed(std::uint32_t seed)
{
    nextRunSeed = seed;
    nextRunSeedSet = true;
}

void MainWindow::seedRun()
{
    // A run nobody can learn: a fresh seed from the system at every Go, unless a replay asked for
    // one. Recorded, so the run's intervals and noise can be made again from it.
    params.seed = nextRunSeedSet ? nextRunSeed : RandomGenerator::entropySeed();
    params.replayOf = nextRunSeedSet ? nextRunReplayOf : QString();
    nextRunSeedSet = false;
    nextRunReplayOf.clear();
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
        synthesizeSounds();
        setupWaveformCharts();
        computeSpectra();
        setupSpectrumCharts();
    }
}
