#include "session.h"

#include "parametersfile.h"
#include "resultsfile.h"
#include "runrecord.h"
#include "testedquantity.h"
#include "procedure/randomgenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>

#include <utility>

namespace {
// "Hz" or "%": the unit of the thresholds of runs testing mainParameter.
QString unitOf(int mainParameter)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    return (tested ? *tested : testedQuantities().last()).unit;
}

// A new summary beside folder, named after the session (its composed results name); never over a
// summary already there.
QString freeSummaryPath(const QString &folder, const QString &sessionFilename)
{
    QString path = folder + "/" + summaryFilename(sessionFilename);
    const int dot = path.lastIndexOf('.');
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(parametersPath(path)); ++n)
        path = path.left(dot) + "-" + QString::number(n) + path.mid(dot);
    return path;
}

// The summary at path, made from the session's saved runs (rows known, and those it records); false,
// with the failed file and the system's reason, when it cannot be written. rows becomes what was written.
// Its "fit" is known->fit when known was made from the same answers; else it is being made, *pending
// is true and *needed holds the answers to fit for the summary to be written again.
bool writeSummaryFiles(const QString &path, QVector<SessionRunRow> *rows, const QString &unit, const QJsonObject &panel,
                       int runsPlanned, bool ended, const QJsonObject &experiment, QString *failedPath, QString *reason,
                       const SessionFitMade *known, SessionFitInput *needed, bool *pending)
{
    // From the saved runs' own files, every time: runs the summary records (a stop between its two
    // files, a run continued after a crash) are kept, and what a run's files say is what it says.
    *rows = sessionRowsFromFiles(*rows, path);
    QJsonObject session;
    for (const char *key : {"subject_code", "session_type", "session", "sound_type", "main_parameter"})
        session[key] = panel.value(key);
    const SessionFitInput input = sessionFitInput(*rows);
    const bool made = known && known->made && sameSessionFitInput(known->input, input);
    const PsychometricFit fit = made ? known->fit : sessionFitBeingMade(input);
    *needed = input;
    *pending = !made;
    return writeFiles({{path, summaryText(*rows, unit)},
                       {parametersPath(path), summaryJson(*rows, unit, session, runsPlanned, ended, experiment, &fit)}},
                      failedPath, reason);
}
} // namespace

Session::Session(std::function<std::uint32_t()> entropySource)
    : entropy(entropySource ? std::move(entropySource) : std::function<std::uint32_t()>(&RandomGenerator::entropySeed))
{
}

void Session::askSeed(std::uint32_t seed)
{
    askedSeed = seed;
    asked = true;
}

void Session::askReplay(std::uint32_t seed, const QString &of)
{
    askSeed(seed);
    askedReplayOf = of;
}

void Session::forgetAskedSeed()
{
    asked = false;
    askedReplayOf.clear();
}

RunSeed Session::drawRunSeed()
{
    // A run nobody can learn: a fresh seed at every start, unless a replay (or a test) asked for one.
    lastDraw.seed = asked ? askedSeed : entropy();
    lastDraw.replayOf = asked ? askedReplayOf : QString();
    lastDrawAsked = asked;
    forgetAskedSeed();
    if (active)
        seeds[current] = lastDraw.seed;
    return lastDraw;
}

void Session::restoreAskedSeed()
{
    if (lastDrawAsked)
        askReplay(lastDraw.seed, lastDraw.replayOf);
}

void Session::plan(int runsPlanned, int mainParameter, std::uint32_t firstSeed)
{
    active = true;
    planned = runsPlanned;
    current = 1;
    over = false;
    summaryRows.clear();
    path.clear();
    firstPanel = QJsonObject();
    thresholdUnit = unitOf(mainParameter);
    seeds = {{1, firstSeed}};
    experimentRec = QJsonObject();
}

void Session::setExperiment(const QJsonObject &record)
{
    experimentRec = record;
}

QString Session::runCondition() const
{
    return active ? experimentRec.value("run_conditions").toArray().at(current - 1).toString() : QString();
}

void Session::beginSingleRun()
{
    active = false;
    experimentRec = QJsonObject();
    current = 0;
}

void Session::rejoin(const RunRecord &run)
{
    active = true;
    planned = run.sessionRuns;
    current = run.sessionRun;
    over = false;
    path = run.sessionSummary;
    summaryRows = path.isEmpty() ? QVector<SessionRunRow>() : sessionRowsFromFiles({}, path);
    firstPanel = run.start.value("panel").toObject();
    thresholdUnit = unitOf(run.mainParameter);
    experimentRec = run.record.value("experiment").toObject();
    // The runs before it were drawn in the program that stopped; the run goes on with its own.
    seeds.clear();
    const QJsonValue seed = run.start.value("seed");
    if (seed.isDouble())
        seeds[current] = std::uint32_t(seed.toDouble());
}

bool Session::resume(const QString &summaryPath, std::uint32_t firstSeed)
{
    QFile file(parametersPath(summaryPath));
    const QJsonObject json = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    const QVector<SessionRunRow> rows = sessionRowsFromFiles({}, summaryPath);
    const int next = rows.isEmpty() ? 1 : rows.last().run + 1;
    const int runsPlanned = json.value("runs_planned").toInt();
    if (json.isEmpty() || next > runsPlanned)
        return false;
    active = true;
    planned = runsPlanned;
    current = next;
    over = false;
    path = summaryPath;
    summaryRows = rows;
    firstPanel = json.value("session").toObject();
    thresholdUnit = json.value("threshold_unit").toString();
    experimentRec = json.value("experiment").toObject();
    seeds = {{current, firstSeed}};
    return true;
}

bool Session::nextRun()
{
    if (!active || current >= planned)
        return false;
    ++current;
    return true;
}

void Session::recordRun(const RunRecord &run, const QString &savedPath)
{
    summaryRows << sessionRunRow(run, current, savedPath);
    if (firstPanel.isEmpty())
        firstPanel = run.start.value("panel").toObject();
}

bool Session::writeSummary(const QString &sessionFilename, QString *failedPath, QString *reason)
{
    if (summaryRows.isEmpty())
        return true;
    // Beside the first saved run.
    if (path.isEmpty())
        path = freeSummaryPath(QFileInfo(summaryRows.first().path).absolutePath(), sessionFilename);
    return writeSummaryFiles(path, &summaryRows, thresholdUnit, firstPanel, planned, over, experimentRec, failedPath,
                             reason, &fitMade, &fitNeeded, &fitPending);
}

bool Session::sessionFitToMake(SessionFitInput *input)
{
    if (!fitPending || (fitAskedFor && sameSessionFitInput(fitAsked, fitNeeded)))
        return false;
    fitAsked = fitNeeded;
    fitAskedFor = true;
    *input = fitNeeded;
    return true;
}

void Session::setSessionFit(const SessionFitInput &input, const PsychometricFit &fit)
{
    fitMade.input = input;
    fitMade.fit = fit;
    fitMade.made = true;
    if (sameSessionFitInput(input, fitNeeded))
        fitPending = false;
}

bool Session::conclude(const QString &sessionFilename, QString *failedPath, QString *reason)
{
    if (!active)
        return true;
    over = true;
    const bool written = writeSummary(sessionFilename, failedPath, reason);
    active = false;
    current = 0;
    return written;
}

QString Session::statusText() const
{
    QString text;
    const SessionStatistics s = sessionStatistics(summaryRows);
    if (over)
        text = QString("Session ended: %1 of %2 runs saved").arg(summaryRows.size()).arg(planned);
    else
        text = QString("Session: run %1 of %2; %3 saved").arg(current).arg(planned).arg(summaryRows.size());
    if (s.hasMean)
        text += QString("; mean threshold %1 %2").arg(QString::asprintf("%g", s.mean), thresholdUnit);
    if (s.hasSd)
        text += QString(", SD %1").arg(QString::asprintf("%g", s.sd));
    if (over && !path.isEmpty())
        text += "; summary: " + path;
    return text;
}

bool Session::summarizeRecoveredRun(const RunRecord &run, const QString &savedPath, const QString &sessionFilename,
                                    QString *failedPath, QString *reason, QString *summaryPath,
                                    const SessionFitMade *known, SessionFitInput *needed, bool *pending)
{
    if (run.sessionRuns <= 0)
        return true;
    const QString summary = summaryPath && !summaryPath->isEmpty() ? *summaryPath
                            : !run.sessionSummary.isEmpty()
                                ? run.sessionSummary
                                : freeSummaryPath(QFileInfo(savedPath).absolutePath(), sessionFilename);
    if (summaryPath)
        *summaryPath = summary;
    QVector<SessionRunRow> rows{sessionRunRow(run, run.sessionRun, savedPath)};
    SessionFitInput wanted;
    bool waiting = false;
    const bool written =
        writeSummaryFiles(summary, &rows, unitOf(run.mainParameter), run.start.value("panel").toObject(),
                          run.sessionRuns, true, run.record.value("experiment").toObject(), failedPath, reason, known,
                          &wanted, &waiting);
    if (needed && pending) {
        *needed = wanted;
        *pending = waiting;
        return written;
    }
    if (!waiting || !written)
        return written;
    // No one else to make the fit: made here, and the summary written again with it.
    SessionFitMade made;
    made.input = wanted;
    made.fit = sessionFit(wanted);
    made.made = true;
    return writeSummaryFiles(summary, &rows, unitOf(run.mainParameter), run.start.value("panel").toObject(),
                             run.sessionRuns, true, run.record.value("experiment").toObject(), failedPath, reason,
                             &made, &wanted, &waiting);
}
