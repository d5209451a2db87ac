/*
 * Turns an experiment file's breaks into a BreakSchedule and back, and tells from a schedule
 * whether a break falls now. Reader and writer share the two key constants below. The two
 * predicates keep no state: the caller passes its own counts.
 */
#include "runbreaks.h"

#include <cmath>

namespace {
const QString everyKey = QStringLiteral("every_trials");
const QString betweenKey = QStringLiteral("between_runs");
} // namespace

QStringList readBreakSchedule(const QJsonValue &value, BreakSchedule *schedule)
{
    if (!value.isObject())
        return {"\"breaks\": an object, {\"every_trials\": N, \"between_runs\": true or false}"};
    const QJsonObject object = value.toObject();
    QStringList problems;
    // Filled apart from *schedule, so a valid key beside a bad one never reaches the caller.
    BreakSchedule read;
    for (const QString &key : object.keys()) {
        if (key != everyKey && key != betweenKey)
            problems << "\"breaks\": \"" + key + "\": not a key of the breaks (\"every_trials\", \"between_runs\")";
    }
    if (object.contains(everyKey)) {
        const QJsonValue every = object.value(everyKey);
        const double n = every.toDouble(0.0);
        // 2.5 fails the floor test; the upper bound also keeps int(n) in range.
        if (!every.isDouble() || n != std::floor(n) || n < 1 || n > mostTrialsBetweenBreaks)
            problems << QString("\"breaks\": \"every_trials\": a whole number of trials, 1 to %1")
                            .arg(mostTrialsBetweenBreaks);
        else
            read.everyTrials = int(n);
    }
    if (object.contains(betweenKey)) {
        if (!object.value(betweenKey).isBool())
            problems << "\"breaks\": \"between_runs\": true or false";
        else
            read.betweenRuns = object.value(betweenKey).toBool();
    }
    if (problems.isEmpty())
        *schedule = read;
    return problems;
}

QJsonObject breakScheduleObject(const BreakSchedule &schedule)
{
    QJsonObject object;
    // A 0 is left out because readBreakSchedule refuses an every_trials below 1.
    if (schedule.everyTrials > 0)
        object[everyKey] = schedule.everyTrials;
    if (schedule.betweenRuns)
        object[betweenKey] = true;
    return object;
}

bool breakAfterTrial(const BreakSchedule &schedule, int answered, bool runEnded)
{
    // With everyTrials 20, answers 20 and 40 bring a break, 30 none. Testing everyTrials first
    // keeps % from dividing by zero; answered > 0 is needed since 0 % 20 is 0 too.
    return !runEnded && schedule.everyTrials > 0 && answered > 0 && answered % schedule.everyTrials == 0;
}

bool breakBeforeRun(const BreakSchedule &schedule, int run, int runs)
{
    return schedule.betweenRuns && run > 1 && run <= runs;
}
