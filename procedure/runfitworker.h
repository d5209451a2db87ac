#pragma once

#include "procedure/psychometricfit.h"

#include <QVector>

#include <future>

struct TrialRecord;

// The psychometric fit of a run's trials, made on a thread of its own from the moment the run ends
// (some 20 to 200 ms, by the number of trials), so that the window's thread goes on meanwhile; the
// save takes its result, waiting for what is left of it.
class RunFitWorker
{
public:
    // Starts the fit of a copy of trials at targetP (a fit not taken before is dropped).
    void start(const QVector<TrialRecord> &trials, double targetP);
    // True from start() until take().
    bool pending() const;
    // The fit started last, once it is done; a no-fit ("no fit started") when none is pending.
    PsychometricFit take();
    // What take() gave last; a no-fit before the first.
    const PsychometricFit &last() const;

private:
    std::future<PsychometricFit> result;
    PsychometricFit taken;
};
