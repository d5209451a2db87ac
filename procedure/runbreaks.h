#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The listener's breaks of an experiment: after every N answered trials of a run, between its runs,
// or both, as its file's "breaks" says. Where they fall; no widget, no clock.

struct BreakSchedule
{
    int everyTrials = 0;        // a break after every this many answered trials of a run; 0: none
    bool betweenRuns = false;   // a break before each run but the first
    bool any() const { return everyTrials > 0 || betweenRuns; }
};

// A break of a run: after which answered trial (0: before its first, between runs), and when it
// began and ended (ISO 8601 with the UTC offset; end empty while it goes on, or when a stop cut it).
struct RunBreak
{
    int afterTrial = 0;
    QString start;
    QString end;
};

// The most trials "every_trials" may name: no run is that long.
constexpr int mostTrialsBetweenBreaks = 10000;

// Reads an experiment file's "breaks" ({"every_trials": 1 to mostTrialsBetweenBreaks,
// "between_runs": true or false}, each optional) into *schedule; one line per problem, each naming
// its key, and *schedule changed only when there is none.
QStringList readBreakSchedule(const QJsonValue &value, BreakSchedule *schedule);
// The schedule as a file's "breaks" writes it (only the keys that call for a break).
QJsonObject breakScheduleObject(const BreakSchedule &schedule);

// True when a break comes now that `answered` trials (1 or more) of a run are answered and the run
// goes on (not `runEnded`): every everyTrials-th answer.
bool breakAfterTrial(const BreakSchedule &schedule, int answered, bool runEnded);
// True when a break comes before run `run` (1-based) of `runs`: each but the first.
bool breakBeforeRun(const BreakSchedule &schedule, int run, int runs);
