#include "runfitworker.h"

#include "procedure/trialrecord.h"

#include <chrono>
#include <utility>

void RunFitWorker::start(const QVector<TrialRecord> &trials, double targetP,
                         std::function<void(const PsychometricFit &)> whenDone)
{
    fitted = trials;
    handOver = std::move(whenDone);
    result = std::async(std::launch::async, [trials, targetP] { return fitPsychometric(trials, targetP); });
}

void RunFitWorker::start(const QVector<StimulusLevel> &levels, double targetP,
                         std::function<void(const PsychometricFit &)> whenDone)
{
    fitted.clear();
    handOver = std::move(whenDone);
    result = std::async(std::launch::async, [levels, targetP] { return fitPsychometric(levels, targetP); });
}

void RunFitWorker::deliverTo(std::function<void(const PsychometricFit &)> whenDone)
{
    handOver = std::move(whenDone);
}

bool RunFitWorker::pending() const
{
    return result.valid();
}

bool RunFitWorker::ready() const
{
    return result.valid() && result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void RunFitWorker::wait() const
{
    if (result.valid())
        result.wait();
}

bool RunFitWorker::awaitsDelivery() const
{
    return result.valid() && handOver;
}

PsychometricFit RunFitWorker::take()
{
    handOver = nullptr;
    if (!result.valid()) {
        PsychometricFit none;
        none.reason = QStringLiteral("no fit started");
        return none;
    }
    taken = result.get();
    return taken;
}

bool RunFitWorker::deliver()
{
    if (!handOver || !ready())
        return false;
    const std::function<void(const PsychometricFit &)> to = handOver;
    to(take());
    return true;
}

const PsychometricFit &RunFitWorker::last() const
{
    return taken;
}

const QVector<TrialRecord> &RunFitWorker::trials() const
{
    return fitted;
}
