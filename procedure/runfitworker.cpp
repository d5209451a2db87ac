/*
 * Fits a run's trials on another thread through one std::future, whose validity alone tells
 * whether a fit is pending.
 */
#include "runfitworker.h"

#include "procedure/trialrecord.h"

void RunFitWorker::start(const QVector<TrialRecord> &trials, double targetP)
{
    result = std::async(std::launch::async, [trials, targetP] { return fitPsychometric(trials, targetP); });
}

bool RunFitWorker::pending() const
{
    return result.valid();
}

PsychometricFit RunFitWorker::take()
{
    if (!result.valid()) {
        PsychometricFit none;
        none.reason = QStringLiteral("no fit started");
        return none;
    }
    // get() waits for the thread and leaves result invalid, so pending() turns false.
    taken = result.get();
    return taken;
}

const PsychometricFit &RunFitWorker::last() const
{
    return taken;
}
