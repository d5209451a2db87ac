#pragma once

#include "procedure/psychometricfit.h"

#include <QVector>

#include <functional>
#include <future>

struct TrialRecord;

// A psychometric fit made on a thread of its own (some 20 to 200 ms, by the number of trials), so that
// the window's thread goes on meanwhile: a run's fit from the moment the run ends, which its save
// takes (waiting for what is left of it), or a session's pooled fit, which the window hands to its
// summary when it is done (deliver()).
class RunFitWorker
{
public:
    // Starts the fit of a copy of trials (or of levels) at targetP; whenDone, if any, is what
    // deliver() hands the fit to. A fit not taken before is dropped.
    void start(const QVector<TrialRecord> &trials, double targetP,
               std::function<void(const PsychometricFit &)> whenDone = {});
    void start(const QVector<StimulusLevel> &levels, double targetP,
               std::function<void(const PsychometricFit &)> whenDone = {});
    // What deliver() hands the pending fit to, given after start().
    void deliverTo(std::function<void(const PsychometricFit &)> whenDone);
    // True from start() until take().
    bool pending() const;
    // Pending and done: take() would not wait.
    bool ready() const;
    // Blocks until the pending fit, if any, is done.
    void wait() const;
    // True while a fit with a whenDone is pending.
    bool awaitsDelivery() const;
    // The fit started last, once it is done; a no-fit ("no fit started") when none is pending.
    PsychometricFit take();
    // When the fit is ready and has a whenDone: takes it and hands it over (on the calling thread);
    // true then.
    bool deliver();
    // What take() gave last; a no-fit before the first.
    const PsychometricFit &last() const;
    // The trials the last start() with trials fitted (a copy); empty after a start with levels.
    const QVector<TrialRecord> &trials() const;

private:
    std::future<PsychometricFit> result;
    std::function<void(const PsychometricFit &)> handOver;
    QVector<TrialRecord> fitted;
    PsychometricFit taken;
};
