/*
 * Replays a saved run's staircase from its recorded answers and reports where the saved figures
 * differ from the replay. staircaseFileProblems reads the two files and hands them to
 * staircaseProblems, which checks the form of the text, sorts its rows by track and works out each
 * track's panel. checkTrack then steps an exact value from row to row and holds the rows,
 * reversals and threshold against it. Damage to the form of the results ends the check before any
 * replay, since a replay over bad rows would mean nothing; findings about separate tracks are
 * gathered into one list.
 */
#include "staircaseoracle.h"

#include "parametersfile.h"
#include "testedquantity.h"
#include "trackrules.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <cmath>

namespace {

// Filled from a row's cells and kept only when they parse and the correctness fits the interval
// and the response, so checkTrack does not test that again.
struct OracleRow
{
    int line = 0;         // line of the results file, 1 the header
    double value = 0.0;   // Hz or %
    int correct = 0;
};

// Two values (Hz or %) of which the first went through the results file's 6 decimals.
bool sameShown(double shown, double exact)
{
    // Rounding to 6 decimals moves a value by at most 5e-7; the rest is slack for binary
    // fractions. So 39.716412 passes for an exact 39.7164117, 3e-7 away, while 39.716413 fails,
    // 1.3e-6 away.
    return std::abs(shown - exact) <= 5.01e-7 + 1e-12 * std::abs(exact);
}

bool sameExact(double a, double b)
{
    // A relative tolerance, as no rounding to decimals is allowed for here: near 50 the two may
    // differ by about 5e-8. The absolute 1e-12 lets values at or next to 0 match.
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)) + 1e-12;
}

// The designed step, dB, with `reversals` reversals so far: 2 until the second, then 1.
int designedStepDb(int reversals)
{
    return reversals < 2 ? 2 : 1;
}

// One track's rows by the rule of `panel`; `entry` holds its reversal_values, reversal_values_used,
// threshold and ended_early. Problems are prefixed with `name` (empty for a single-track run).
QStringList checkTrack(const QVector<OracleRow> &rows, const QJsonObject &panel, const QJsonObject &entry,
                       const TestedQuantity &quantity, const QString &name)
{
    QStringList problems;
    const auto problem = [&](const QString &text) { problems << (name.isEmpty() ? text : name + ": " + text); };
    const int ruleIndex = panelTrackRule(panel);
    const TrackRuleInfo *rule = trackRuleInfo(ruleIndex);
    if (!rule) {
        problem("rule: not a rule of the table");
        return problems;
    }
    // toInt(-1) makes a missing or non-integer entry fail the range check. That check also keeps
    // the index nReversals - toCalc, used further down, from going negative.
    const int nReversals = panel.value("number_of_reversals").toInt(-1);
    const int toCalc = panel.value("reversals_to_calculate").toInt(-1);
    if (nReversals < 1 || toCalc < 1 || toCalc > nReversals) {
        problem("number_of_reversals, reversals_to_calculate: not a valid pair");
        return problems;
    }
    const QString startKey = quantity.perStandardCarrier ? "frequency_difference_deviant_hz" : "modulation_depth_deviant_percent";
    if (!panel.value(startKey).isDouble()) {
        problem(startKey + ": missing");
        return problems;
    }
    const double carrier = panel.value("carrier_frequency_standard_hz").toDouble();
    // The quantity's cap is a fraction while the rows are in Hz or %, so it is brought to the
    // rows' unit: 0.9999 with a 1000 Hz carrier is 999.9 Hz.
    const double cap = quantity.cap * (quantity.perStandardCarrier ? carrier : quantity.scale);
    const bool endedEarly = entry.value("ended_early").toBool();

    // The staircase as the rule makes it from the start: the exact value of each trial.
    double value = panel.value(startKey).toDouble();
    // lastStep 0 means that no step was made yet, so the first step cannot count as a reversal.
    int correctRun = 0, lastStep = 0;
    QVector<double> reversals;
    for (int i = 0; i < rows.size(); ++i) {
        const OracleRow &row = rows[i];
        if (reversals.size() >= nReversals) {
            problem(QString("line %1: a trial after the last reversal").arg(row.line));
            break;
        }
        // The comparison is with the unrounded replay, so the rounding of the shown values does
        // not add up over the rows. The loop ends at the first mismatch, as the rows after it
        // build on a value already in doubt.
        if (!sameShown(row.value, value)) {
            problem(QString("line %1: %2, the rule gives %3").arg(row.line).arg(row.value, 0, 'f', 6).arg(value, 0, 'f', 6));
            break;
        }
        correctRun = row.correct ? correctRun + 1 : 0;
        // A signed multiple of the designed step: a wrong answer gives +2 (weighted) or +1, a
        // correct one -1 once the run is long enough. With down 2, two correct answers in a row
        // give 0 and then -1.
        const int step = !row.correct ? (rule->weighted ? 2 : 1) : correctRun >= rule->down ? -1 : 0;
        if (step == 0)
            continue;
        // Recorded before value changes, so it is the value played, and before the step size is
        // looked up, so the second reversal's own step is already on 1 dB. Weighted with down 1,
        // from 50 %: correct gives 39.716; wrong turns there and adds 4 dB, giving 62.946; correct
        // turns there and takes off 1 dB, giving 56.101.
        if (lastStep != 0 && (step > 0) != (lastStep > 0))
            reversals.append(value);
        lastStep = step;
        correctRun = 0;
        value = std::min(cap, value * std::pow(10.0, step * designedStepDb(reversals.size()) / 20.0));
    }
    // The replay stopped partway, so its reversals are incomplete and cannot be held against the
    // saved ones.
    if (!problems.isEmpty())
        return problems;

    if (!endedEarly && reversals.size() != nReversals)
        problem(QString("%1 reversals, the panel sets %2").arg(reversals.size()).arg(nReversals));
    // A missing array reads as empty and so matches a replay without reversals. The sizes are
    // compared first, which keeps the loop from indexing past the saved values.
    const QJsonArray saved = entry.value("reversal_values").toArray();
    bool same = saved.size() == reversals.size();
    for (int i = 0; same && i < reversals.size(); ++i)
        same = sameExact(saved[i].toDouble(), reversals[i]);
    if (!same)
        problem(QString("reversal_values: %1 in the file, the rows make %2").arg(saved.size()).arg(reversals.size()));
    // The key must be there and hold null: a missing key is undefined, not null, and is reported
    // too.
    if (endedEarly) {
        if (!entry.value("threshold").isNull())
            problem("threshold: a run ended early has none");
        return problems;
    }
    // The wrong count is already reported, and with too few reversals the indexes below would run
    // out of range.
    if (reversals.size() != nReversals)
        return problems;
    double sum = 0.0;
    const QJsonArray used = entry.value("reversal_values_used").toArray();
    same = used.size() == toCalc;
    // Takes the last toCalc reversals: with 8 reversals and 6 to calculate, indexes 2 to 7. The
    // sum goes on after a mismatch because the threshold check needs all of them.
    for (int i = 0; i < toCalc; ++i) {
        const double reversal = reversals[nReversals - toCalc + i];
        sum += reversal;
        if (same)
            same = sameExact(used[i].toDouble(), reversal);
    }
    if (!same)
        problem("reversal_values_used: not the last reversals_to_calculate reversals");
    if (!entry.value("threshold").isDouble() || !sameExact(entry.value("threshold").toDouble(), sum / toCalc))
        problem(QString("threshold: %1 in the file, the reversals give %2")
                    .arg(entry.value("threshold").toDouble(), 0, 'g', 10)
                    .arg(sum / toCalc, 0, 'g', 10));
    return problems;
}

} // namespace

QStringList staircaseProblems(const QByteArray &resultsText, const QJsonObject &parameters)
{
    QStringList problems;
    // Text that ends in a line feed leaves an empty last piece, which is dropped below. Empty text
    // also gives one empty piece, so it gets past this test and ends at the missing header.
    QList<QByteArray> lines = resultsText.split('\n');
    if (lines.isEmpty() || !lines.last().isEmpty())
        return {"results: the last line has no line end"};
    lines.removeLast();
    for (QByteArray &line : lines) {
        if (!line.endsWith('\r'))
            return {"results: a line without a carriage return"};
        line.chop(1);
    }
    if (lines.isEmpty())
        return {"results: no header"};
    const QList<QByteArray> header = lines.first().split('\t');
    const TestedQuantity *quantity = nullptr;
    // The pointer stays valid after the loop because testedQuantities returns a reference to a
    // static table.
    for (const TestedQuantity &q : testedQuantities()) {
        if (header.value(0) == q.resultsHeader.toLatin1())
            quantity = &q;
    }
    if (!quantity)
        return {"results: the header names no tested quantity"};
    const bool tracked = header.size() == 6 && header.last() == "track";
    if (header.size() != (tracked ? 6 : 5))
        return {"results: not the columns of a results file"};

    // Each value depends on all the answers before it, so a gap would make the rows after it look
    // wrong.
    if (!parameters.value("missing_trials").toArray().isEmpty())
        return {"missing_trials: trials are in no row, so the staircase cannot be followed"};
    const QJsonObject panel = parameters.value("panel").toObject();
    const QJsonArray tracks = parameters.value("tracks").toArray();
    if (tracked != !tracks.isEmpty())
        return {tracked ? "results: a track column, and no tracks in the parameters file"
                        : "parameters: tracks, and no track column in the results"};
    QMap<int, QVector<OracleRow>> byTrack;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split('\t');
        // The sixth flag starts true without a track column, so one test below serves both
        // layouts.
        bool ok[6] = {false, false, false, false, false, !tracked};
        OracleRow row;
        row.line = i + 1;
        // The cell count is tested before any cell is read; a short or long row falls through to
        // the problem below.
        if (cells.size() == header.size()) {
            row.value = cells[0].toDouble(&ok[0]);
            const int position = cells[1].toInt(&ok[1]);
            const int response = cells[2].toInt(&ok[2]);
            row.correct = cells[3].toInt(&ok[3]);
            cells[4].toDouble(&ok[4]);
            const int track = tracked ? cells[5].toInt(&ok[5]) : 1;
            if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && ok[5] && (position == 2 || position == 3)
                && (response == 2 || response == 3) && row.correct == (position == response ? 1 : 0)
                && track >= 1 && track <= std::max(1, int(tracks.size()))) {
                byTrack[track].append(row);
                continue;
            }
        }
        problems << QString("line %1: not a scored trial").arg(row.line);
    }
    // Replaying without the rejected rows would shift every later answer, so no track is followed.
    if (!problems.isEmpty())
        return problems;
    if (parameters.value("number_of_trials").toInt(-1) != lines.size() - 1)
        problems << QString("number_of_trials: %1, the results have %2 rows")
                        .arg(parameters.value("number_of_trials").toInt(-1))
                        .arg(lines.size() - 1);
    // A single-track run keeps its reversals and threshold at the top level, so the parameters
    // object itself serves as the entry.
    if (!tracked)
        return problems + checkTrack(byTrack.value(1), panel, parameters, *quantity, QString());
    if (!parameters.value("threshold").isNull() || !parameters.value("reversal_values").toArray().isEmpty())
        problems << "threshold, reversal_values: a run of tracks has none of its own";
    for (int t = 0; t < tracks.size(); ++t) {
        const QJsonObject entry = tracks[t].toObject();
        // The track's whole panel: its changes over the experiment's base, where the file has it.
        const bool based = parameters.value("experiment_base").isObject();
        // Without a saved base the top panel stands in for it, although it already carries the
        // first condition's changes; the unknown-key test below deals with that.
        QJsonObject trackPanel = based ? parameters.value("experiment_base").toObject() : panel;
        const QJsonObject changes = entry.value("panel").toObject();
        for (auto key = changes.begin(); key != changes.end(); ++key)
            trackPanel[key.key()] = key.value();
        const QString name = QString("track %1").arg(t + 1);
        // A key the first condition changes and this one does not has the base's value, which neither
        // file holds (the top panel is the first condition's).
        const QJsonObject firstChanges = tracks[0].toObject().value("panel").toObject();
        QStringList unknown;
        for (const QString &key : {QString("rule"), QString("number_of_reversals"), QString("reversals_to_calculate"),
                                   QString("modulation_depth_deviant_percent"), QString("frequency_difference_deviant_hz"),
                                   QString("carrier_frequency_standard_hz")}) {
            // If the first track changes the rule and the second does not, the top panel shows the
            // first track's rule, and the second would be replayed by the wrong one. Track 1 is
            // exempt because the top panel is its own.
            if (!based && t > 0 && firstChanges.contains(key) && !changes.contains(key))
                unknown << key;
        }
        if (!unknown.isEmpty()) {
            problems << name + ": " + unknown.join(", ") +
                            ": the base's value is in neither file (the first condition changes it, this track does not)";
            continue;
        }
        if (entry.value("track").toInt() != t + 1)
            problems << name + ": its entry is not in its place";
        // A track without rows yields an empty list, so its entry must then say 0; a missing count
        // reads as -1 and is reported.
        if (entry.value("number_of_trials").toInt(-1) != byTrack.value(t + 1).size())
            problems << name + ": number_of_trials is not its rows";
        problems += checkTrack(byTrack.value(t + 1), trackPanel, entry, *quantity, name);
    }
    return problems;
}

QStringList staircaseFileProblems(const QString &resultsPath)
{
    QFile results(resultsPath);
    // Opened without the Text flag, so the carriage returns that staircaseProblems demands are not
    // stripped on reading.
    if (!results.open(QIODevice::ReadOnly))
        return {resultsPath + ": " + results.errorString()};
    QFile parameters(parametersPath(resultsPath));
    if (!parameters.open(QIODevice::ReadOnly))
        return {parameters.fileName() + ": " + parameters.errorString()};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(parameters.readAll(), &error);
    // Valid JSON can still be an array, in which case there is no parse error to quote.
    if (!document.isObject())
        return {parameters.fileName() + ": " + (error.error ? error.errorString() : QString("not an object"))};
    return staircaseProblems(results.readAll(), document.object());
}
