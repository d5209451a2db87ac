/*
 * Reads an experiment's JSON into a checked Experiment, lays out which condition each run takes,
 * and writes and reads back the record a session keeps of both. Text goes through
 * readExperimentText() to readExperiment(), which asks the caller's PanelCheck about every panel
 * it builds and hands over a result only when no problem was found. experimentPlan() then turns
 * the experiment, with a seed or a session number, into condition indices. experimentRecord()
 * stores those as condition names, and readExperimentRecord() maps the names back to indices after
 * checking the content again. The functions keep no state between calls; what they share is the
 * key lists and names below.
 */
#include "experiment.h"

#include "procedure/randomgenerator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {
// The panel key that belongs to the experiment: conditionPanel() overwrites it with runs(), and
// readExperiment() refuses it in a condition.
const QString runsKey = QStringLiteral("runs_in_session");
const QStringList fileKeys{"base", "conditions", "runs_per_condition", "order", "breaks"};
const QStringList conditionKeys{"name", "panel"};
// In the order of the ExperimentOrder values: the position here is cast to the enum when reading
// and back when naming, so the two lists must change together.
const QStringList orderNames{"blocked", "latin", "interleaved"};
// Tracks one interleaved run holds.
constexpr int fewestInterleaved = 2;
// Both bounds are inclusive: 2 and 8 conditions pass, 1 and 9 are refused.
constexpr int mostInterleaved = 8;

QString quoted(const QString &text)
{
    return "\"" + text + "\"";
}

// An empty list gives an empty list, so a panel that passes its check adds nothing to the
// problems.
QStringList prefixed(const QString &where, const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << where + ": " + line;
    return out;
}

// A whole number >= 1 in a JSON value; 0 otherwise.
int positiveWhole(const QJsonValue &value)
{
    const double d = value.toDouble(0.0);
    // 3 and 3.0 give 3; 0, 2.5, the text "3" and 1000001 give 0. The upper bound, tested before
    // the conversion, keeps the value within an int.
    return value.isDouble() && d >= 1 && d <= 1e6 && d == std::floor(d) ? int(d) : 0;
}
} // namespace

int Experiment::runs() const
{
    // Three conditions at 4 runs each make 12 runs when blocked or latin, but 4 when interleaved,
    // since there one run holds a track of all three.
    return order == ExperimentOrder::Interleaved ? runsPerCondition : runsPerCondition * int(conditions.size());
}

QJsonObject Experiment::conditionPanel(int index) const
{
    // Works on a copy of the base. An override replaces the base's whole value for its key, nested
    // objects included, with no deeper merging. An index outside the conditions gives the base's
    // settings with the experiment's run count.
    QJsonObject panel = base;
    if (index >= 0 && index < conditions.size()) {
        const QJsonObject &overrides = conditions[index].panel;
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            panel[it.key()] = it.value();
    }
    // Set after the overrides, so that the experiment's count stands whatever the base or the
    // condition holds for this key.
    panel[runsKey] = runs();
    return panel;
}

const QStringList &experimentListenerKeys()
{
    static const QStringList keys{"subject_code", "session", "filepath", "filename", "save_data_to_file"};
    return keys;
}

QString experimentOrderName(ExperimentOrder order)
{
    // value() gives an empty text for a number outside the list instead of failing.
    return orderNames.value(int(order));
}

QStringList readExperiment(const QJsonObject &file, const PanelCheck &check, Experiment *experiment)
{
    // Problems are gathered instead of returning at the first, so that one reading reports as many
    // as it can. Everything goes into the local `read`; the checks near the end that need a
    // complete experiment run only while the list is still empty.
    QStringList problems;
    Experiment read;
    for (const QString &key : file.keys()) {
        if (!fileKeys.contains(key))
            problems << quoted(key) + ": not a key of an experiment file (" + quoted(fileKeys.join("\", \"")) + ")";
    }

    // The order first: what the conditions may be depends on it.
    const int orderIndex = orderNames.indexOf(file.value("order").toString());
    // A missing key, a value that is not a text and an unknown name are told apart here. In each
    // of these cases `read.order` keeps its default, which does no harm because the problem stops
    // `read` from being handed over.
    if (!file.contains("order"))
        problems << "\"order\": missing";
    else if (!file.value("order").isString() || orderIndex < 0)
        problems << "\"order\": one of " + quoted(orderNames.join("\", \""));
    else
        read.order = ExperimentOrder(orderIndex);

    // 0 stands for any value positiveWhole() refuses, so the missing key has to be tested first to
    // get its own line.
    read.runsPerCondition = positiveWhole(file.value("runs_per_condition"));
    if (!file.contains("runs_per_condition"))
        problems << "\"runs_per_condition\": missing";
    else if (read.runsPerCondition == 0)
        problems << "\"runs_per_condition\": a whole number, 1 or more";

    // The one optional key: without it the schedule keeps its default.
    if (file.contains("breaks"))
        problems << readBreakSchedule(file.value("breaks"), &read.breaks);

    // True once the base has passed its check. The conditions rely on it: with a refused base
    // neither their unknown keys nor their merged panels can be judged.
    bool baseRead = false;
    if (!file.contains("base")) {
        problems << "\"base\": missing";
    } else if (!file.value("base").isObject()) {
        problems << "\"base\": an object, the \"panel\" of a settings file";
    } else {
        read.base = file.value("base").toObject();
        QJsonObject probe = read.base;
        probe[runsKey] = 1;   // the experiment sets it; the base's own value is not used
        // The probe carries a run count of 1 because the real count depends on the conditions,
        // which are not read yet; the total is checked at the end.
        const QStringList refused = check(probe);
        problems << prefixed("base", refused);
        baseRead = refused.isEmpty();
    }

    const QJsonValue conditions = file.value("conditions");
    if (!file.contains("conditions")) {
        problems << "\"conditions\": missing";
    } else if (!conditions.isArray() || conditions.toArray().isEmpty()) {
        problems << "\"conditions\": a list of one condition or more, each {\"name\": …, \"panel\": {…}}";
    } else {
        const QJsonArray list = conditions.toArray();
        for (int i = 0; i < list.size(); ++i) {
            QString where = "condition " + QString::number(i + 1);
            if (!list.at(i).isObject()) {
                problems << where + ": an object {\"name\": …, \"panel\": {…}}";
                continue;
            }
            const QJsonObject object = list.at(i).toObject();
            ExperimentCondition condition;
            // Trimmed before it is compared and stored, so "a" and " a " count as the same name.
            condition.name = object.value("name").toString().trimmed();
            if (!object.value("name").isString() || condition.name.isEmpty()) {
                problems << where + ": \"name\": a text, not empty";
            } else {
                where += " " + quoted(condition.name);
                // Names must be unique because the record stores conditions by name and
                // readExperimentRecord() takes the first match; a second condition of the same
                // name could not be found again. Case matters in the comparison.
                for (int j = 0; j < read.conditions.size(); ++j) {
                    if (read.conditions[j].name == condition.name)
                        problems << where + ": \"name\": already the name of another condition";
                }
            }
            for (const QString &key : object.keys()) {
                if (!conditionKeys.contains(key))
                    problems << where + ": " + quoted(key) + ": not a key of a condition (\"name\", \"panel\")";
            }
            if (!object.value("panel").isObject()) {
                problems << where + ": \"panel\": an object of the base's keys it changes";
                // Kept even though it is refused, so that a later condition with the same name is
                // still reported.
                read.conditions << condition;
                continue;
            }
            condition.panel = object.value("panel").toObject();
            // The base with the keys a condition may change; the whole panel checked once the base is
            // good (a refused base would refuse every condition for the base's own keys).
            QJsonObject probe = read.base;
            // A refused key gets its line here and is left out of the probe, so the panel check
            // below does not report it a second time.
            for (auto it = condition.panel.begin(); it != condition.panel.end(); ++it) {
                const QString &key = it.key();
                if (experimentListenerKeys().contains(key))
                    problems << where + ": " + key + ": the listener's and the session's, set in the panel, not by a condition";
                else if (key == runsKey)
                    problems << where + ": " + key + ": set by \"runs_per_condition\", not by a condition";
                else if (baseRead && !read.base.contains(key))
                    // With a good base every setting is in it: a key it lacks is none.
                    problems << where + ": " + key + ": not a setting of this program";
                else
                    probe[key] = it.value();
            }
            read.conditions << condition;
            // The merged panel is checked as a whole, since a value that is good by itself may not
            // suit the base's other values. The run count is again 1 for now.
            if (baseRead) {
                probe[runsKey] = 1;
                problems << prefixed(where, check(probe));
            }
        }
    }

    // Waits for an empty list because the number of conditions read is the file's number only when
    // none was skipped.
    if (problems.isEmpty() && read.order == ExperimentOrder::Interleaved &&
        (read.conditions.size() < fewestInterleaved || read.conditions.size() > mostInterleaved))
        problems << QString("\"conditions\": an interleaved run holds %1 to %2 of them; now %3")
                        .arg(fewestInterleaved)
                        .arg(mostInterleaved)
                        .arg(read.conditions.size());
    // Comes after the count check, so there are at least two conditions to compare.
    if (problems.isEmpty() && read.order == ExperimentOrder::Interleaved)
        problems << interleavedSharedKeyProblems(read);
    // Two conditions at 1 run each pass when blocked (2 runs) and are refused when interleaved (1
    // run).
    if (problems.isEmpty() && read.runs() < 2)
        problems << "\"runs_per_condition\": an experiment has 2 runs or more (one run is a run, not an experiment)";
    // The runs of the whole experiment are those of one session: checked as the panel's own field.
    if (problems.isEmpty()) {
        // Now the total is known: 3 conditions at 4 blocked runs put 12 into the probe, and the
        // panel's own limit on that field decides.
        QJsonObject probe = read.base;
        probe[runsKey] = read.runs();
        problems << prefixed("\"runs_per_condition\"", check(probe));
    }
    // The one place that writes to the caller's experiment, which therefore keeps its former
    // content after any problem.
    if (problems.isEmpty())
        *experiment = read;
    return problems;
}

// Adds two refusals of its own ahead of readExperiment(): text that does not parse, with the
// parser's reason and offset, and valid JSON whose top level is not an object, such as a list.
QStringList readExperimentText(const QByteArray &text, const PanelCheck &check, Experiment *experiment)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return {QString("not a JSON file (%1 at character %2)").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject())
        return {"not an experiment file (no JSON object)"};
    return readExperiment(document.object(), check, experiment);
}

QVector<QVector<int>> balancedLatinSquare(int n)
{
    QVector<QVector<int>> rows;
    if (n < 1)
        return rows;
    // Williams' first row 0, 1, n-1, 2, n-2, ...; row r adds r to each (mod n).
    QVector<int> first;
    // Odd positions count up from 1, even ones count down from n. For n = 4 this gives 0, 1, 3, 2;
    // the final % n turns the n of position 0 into 0.
    for (int j = 0; j < n; ++j)
        first << (j % 2 == 1 ? (j + 1) / 2 : (n - j / 2) % n);
    // Adding r to a whole row leaves the steps between neighbours unchanged (mod n). For n = 4 the
    // steps are 1, 2 and 3, all different, so no ordered pair comes twice: 0 1 3 2, 1 2 0 3, 2 3 1
    // 0, 3 0 2 1.
    for (int r = 0; r < n; ++r) {
        QVector<int> row;
        for (int value : first)
            row << (value + r) % n;
        rows << row;
    }
    // With an odd n the steps repeat: for n = 3 the rows 0 1 2, 1 2 0, 2 0 1 contain 0 then 1
    // twice but 1 then 0 not at all. The reversed rows supply the missing direction. A single
    // condition is left out, as its reversed row would be the same row again.
    if (n % 2 == 1 && n > 1) {
        // Runs to n and not to rows.size(), which grows inside the loop.
        for (int r = 0; r < n; ++r) {
            QVector<int> reversed = rows[r];
            std::reverse(reversed.begin(), reversed.end());
            rows << reversed;
        }
    }
    return rows;
}

int latinRowForSession(int rows, int session)
{
    if (rows < 1)
        return 0;
    // In C++ the remainder of a negative number is negative or 0, so rows is added before the
    // second %. With 4 rows, session 0 gives (-1 + 4) % 4 = 3, session 1 gives 0 and session 5
    // gives 0 again.
    return ((session - 1) % rows + rows) % rows;
}

QVector<int> drawnConditionOrder(int n, std::uint32_t seed)
{
    QVector<int> order;
    for (int i = 0; i < n; ++i)
        order << i;
    // A generator of its own, seeded here, so the order follows from n and the seed and draws made
    // elsewhere do not shift it.
    RandomGenerator generator;
    generator.seed(seed);
    // Fisher–Yates; a draw at or above the largest multiple of i + 1 is drawn again, so that every
    // index is equally likely.
    for (int i = n - 1; i > 0; --i) {
        const int span = i + 1;
        // Were there 10 possible draws and a span of 3, limit would be 9: draw 9 is thrown away,
        // since otherwise 0 would come from four draws (0, 3, 6, 9) and 1 and 2 from three each.
        // The span must not exceed the number of possible draws, or limit would be 0 and the loop
        // below could not end.
        const int limit = (RandomGenerator::maxValue + 1) / span * span;
        int draw = generator.next();
        while (draw >= limit)
            draw = generator.next();
        std::swap(order[i], order[draw % span]);
    }
    return order;
}

// The seed matters for a blocked order and the session for a latin one; the plan's fields for the
// way not taken stay at 0.
ExperimentPlan experimentPlan(const Experiment &experiment, std::uint32_t orderSeed, int session)
{
    ExperimentPlan plan;
    plan.order = experiment.order;
    const int n = experiment.conditions.size();
    if (experiment.order == ExperimentOrder::Blocked) {
        plan.orderSeed = orderSeed;
        plan.conditionOrder = drawnConditionOrder(n, orderSeed);
    } else if (experiment.order == ExperimentOrder::Latin) {
        const QVector<QVector<int>> square = balancedLatinSquare(n);
        plan.latinRows = square.size();
        plan.latinRow = latinRowForSession(plan.latinRows, session);
        // value() gives an empty order when there are no conditions and so no rows, which leaves
        // the plan without runs.
        plan.conditionOrder = square.value(plan.latinRow);
    } else {
        // Every run holds every condition, each one's track; the panel shows the first's.
        for (int i = 0; i < n; ++i)
            plan.conditionOrder << i;
        // Returns before the loop below, which would repeat the runs for each condition and so
        // disagree with Experiment::runs().
        plan.runConditions.fill(0, experiment.runsPerCondition);
        return plan;
    }
    // An order of 2, 0, 1 with 2 runs per condition becomes 2, 2, 0, 0, 1, 1.
    for (int condition : plan.conditionOrder) {
        for (int r = 0; r < experiment.runsPerCondition; ++r)
            plan.runConditions << condition;
    }
    return plan;
}

QJsonObject experimentRecord(const Experiment &experiment, const ExperimentPlan &plan, const QString &path,
                             const QByteArray &fileBytes)
{
    // Written with the keys readExperiment() accepts, because readExperimentRecord() passes this
    // object back through it; a key added here must be known there too.
    QJsonObject content;
    content["base"] = experiment.base;
    QJsonArray conditions;
    for (const ExperimentCondition &condition : experiment.conditions)
        conditions.append(QJsonObject{{"name", condition.name}, {"panel", condition.panel}});
    content["conditions"] = conditions;
    content["runs_per_condition"] = experiment.runsPerCondition;
    content["order"] = experimentOrderName(experiment.order);
    // Only a schedule that calls for breaks: the record of an experiment without them stays as it was.
    if (experiment.breaks.any())
        content["breaks"] = breakScheduleObject(experiment.breaks);

    QJsonObject record;
    record["file"] = path;
    // Taken over the bytes given and not over the content below, so a change of spacing alone in
    // the file gives another hash.
    record["sha256"] = QString::fromLatin1(QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex());
    record["content"] = content;
    record["order"] = experimentOrderName(plan.order);
    // A double holds any 32-bit seed exactly, while a signed int could not hold the upper half of
    // them.
    if (plan.order == ExperimentOrder::Blocked)
        record["order_seed"] = double(plan.orderSeed);
    if (plan.order == ExperimentOrder::Latin) {
        record["latin_square_row"] = plan.latinRow + 1;
        record["latin_square_rows"] = plan.latinRows;
    }
    QJsonArray order;
    for (int condition : plan.conditionOrder)
        order.append(experiment.conditions.value(condition).name);
    record["condition_order"] = order;
    QJsonArray runs;
    for (int condition : plan.runConditions) {
        // An interleaved run is of no one condition: null.
        if (plan.order == ExperimentOrder::Interleaved)
            runs.append(QJsonValue());
        else
            runs.append(experiment.conditions.value(condition).name);
    }
    record["run_conditions"] = runs;
    return record;
}

QStringList readExperimentRecord(const QJsonObject &record, const PanelCheck &check, Experiment *experiment,
                                 ExperimentPlan *plan)
{
    Experiment read;
    // The content goes through the same reading as an experiment file, so a record whose panels
    // the given check now refuses is refused too.
    QStringList problems = readExperiment(record.value("content").toObject(), check, &read);
    if (!problems.isEmpty())
        return problems;
    ExperimentPlan made;
    made.order = read.order;
    made.orderSeed = std::uint32_t(record.value("order_seed").toDouble());
    // The record counts rows from 1. A record without the key gives 0 - 1 = -1, which is raised to
    // 0, the plan's default.
    made.latinRow = qMax(0, record.value("latin_square_row").toInt() - 1);
    made.latinRows = record.value("latin_square_rows").toInt();
    // Turns a list of names into indices and stops at the first unknown name. A null among an
    // interleaved experiment's runs becomes 0, the index experimentPlan() gives such runs;
    // elsewhere a null is looked up as an empty name, which no condition has.
    auto indices = [&](const QString &key, QVector<int> *out) {
        for (const QJsonValue &name : record.value(key).toArray()) {
            if (read.order == ExperimentOrder::Interleaved && key == "run_conditions" && name.isNull()) {
                *out << 0;
                continue;
            }
            const auto found = std::find_if(read.conditions.begin(), read.conditions.end(),
                                            [&](const ExperimentCondition &c) { return c.name == name.toString(); });
            if (found == read.conditions.end()) {
                problems << quoted(key) + ": " + quoted(name.toString()) + " is no condition of the experiment";
                return;
            }
            *out << int(found - read.conditions.begin());
        }
    };
    indices("condition_order", &made.conditionOrder);
    indices("run_conditions", &made.runConditions);
    // Three conditions at 2 blocked runs need 6 entries; a list of another length would not match
    // the runs the experiment announces.
    if (problems.isEmpty() && made.runConditions.size() != read.runs())
        problems << QString("\"run_conditions\": %1 runs, the experiment has %2")
                        .arg(made.runConditions.size())
                        .arg(read.runs());
    // Experiment and plan are handed over together, so the caller's pair stays untouched unless
    // both were read.
    if (problems.isEmpty()) {
        *experiment = read;
        *plan = made;
    }
    return problems;
}

const QStringList &interleavedSharedKeys()
{
    static const QStringList keys{"sampling_rate_hz", "silent_interval_ms", "duration_standard_ms",
                                  "duration_deviant_ms", "level_db_fs", "ear", "main_parameter"};
    return keys;
}

QStringList interleavedSharedKeyProblems(const Experiment &experiment)
{
    QStringList problems;
    if (experiment.conditions.isEmpty())
        return problems;
    // Compares complete panels and not just overrides: a condition that repeats the base's value
    // agrees with one that leaves the key out. The first condition is the reference, so when it is
    // the odd one out the line names the others.
    const QJsonObject first = experiment.conditionPanel(0);
    for (const QString &key : interleavedSharedKeys()) {
        QStringList differing;
        for (int i = 1; i < experiment.conditions.size(); ++i) {
            if (experiment.conditionPanel(i).value(key) != first.value(key))
                differing << "\"" + experiment.conditions[i].name + "\"";
        }
        if (!differing.isEmpty())
            problems << key + ": the same in every condition of an interleaved run (" + differing.join(", ") +
                            " differ from \"" + experiment.conditions[0].name + "\")";
    }
    return problems;
}
