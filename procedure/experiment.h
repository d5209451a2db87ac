#pragma once

#include "procedure/runbreaks.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

// An experiment file: a base panel (a settings file's "panel"), conditions that each override
// some of its keys, the runs of each condition and the order they run in. Reading and checking it,
// and the order of its runs for a listener and session; no widget, no file access.

// "blocked": each condition's runs in a row, the conditions in an order drawn from a seed;
// "latin": blocked, the conditions in the order of a row of a balanced Latin square, chosen by the
// session number; "interleaved": one run holding a staircase of each condition.
enum class ExperimentOrder { Blocked, Latin, Interleaved };

struct ExperimentCondition
{
    QString name;        // not empty, unique in its experiment
    QJsonObject panel;   // the keys of the base it overrides, with their values
};

struct Experiment
{
    QJsonObject base;
    QVector<ExperimentCondition> conditions;
    int runsPerCondition = 0;   // 1 or more
    ExperimentOrder order = ExperimentOrder::Blocked;
    BreakSchedule breaks;       // the file's "breaks"; none without it

    // The runs of the experiment: runsPerCondition of each condition (interleaved: runsPerCondition,
    // each holding every condition).
    int runs() const;
    // The panel of a run of condition index (0-based): the base with the condition's keys, and
    // "runs_in_session" the experiment's runs.
    QJsonObject conditionPanel(int index) const;
};

// Checks a panel as the panel checks its own settings: one line per refused key ("key: what it
// accepts"), none when the panel can run.
using PanelCheck = std::function<QStringList(const QJsonObject &panel)>;

// The panel's keys that are the listener's and the session's (who, which session, where the files
// go, whether they are kept): the experimenter sets them in the panel, no condition does.
const QStringList &experimentListenerKeys();

// "blocked", "latin", "interleaved".
QString experimentOrderName(ExperimentOrder order);

// Reads an experiment file's object into *experiment. Every problem is one line naming where it is
// ("base", condition number and name, the key); *experiment is changed only when there is none.
QStringList readExperiment(const QJsonObject &file, const PanelCheck &check, Experiment *experiment);
// The same from a file's text (UTF-8 JSON).
QStringList readExperimentText(const QByteArray &text, const PanelCheck &check, Experiment *experiment);

// The rows of a balanced Latin square of n conditions (indices 0..n-1): every condition once in
// every row and in every position, and every condition immediately followed by every other equally
// often. n rows for an even n (each ordered pair once); 2n for an odd n (the n rows, then each of
// them reversed: each ordered pair twice). None for n < 1.
QVector<QVector<int>> balancedLatinSquare(int n);

// The row of the square for a session number (0 or more): session 1 the first row, session 2 the
// second, ..., and round again after the last (session 0 is the last row). 0-based.
int latinRowForSession(int rows, int session);

// A random order of n conditions (a permutation of 0..n-1) drawn from seed with the program's
// generator (procedure/randomgenerator.h), each of the n! orders equally likely.
QVector<int> drawnConditionOrder(int n, std::uint32_t seed);

// The order of an experiment's runs for a session: the conditions' order (indices), each condition
// as many times in a row as runsPerCondition, and how it was chosen.
struct ExperimentPlan
{
    ExperimentOrder order = ExperimentOrder::Blocked;
    std::uint32_t orderSeed = 0;   // blocked: the seed the order was drawn from
    int latinRow = 0;              // latin: the square's row (0-based) and its number of rows
    int latinRows = 0;
    QVector<int> conditionOrder;   // condition indices, in the order their runs come
    QVector<int> runConditions;    // the condition index of each run, from the first
};

// The plan of a blocked or latin experiment: blocked from orderSeed, latin from the session
// number. An interleaved one's runs each hold every condition: the conditions in their file's order,
// and 0 (the first, whose panel the window shows) for every run.
ExperimentPlan experimentPlan(const Experiment &experiment, std::uint32_t orderSeed, int session);

// What a session records of its experiment (its summary, each run's journal): the file's path, the
// SHA-256 of its bytes (hex), its content, the order, the seed or the square's row (1-based) it
// came from, the conditions' names in their order and each run's condition.
QJsonObject experimentRecord(const Experiment &experiment, const ExperimentPlan &plan, const QString &path,
                             const QByteArray &fileBytes);
// The experiment and plan of such a record, the content checked again; the problems otherwise
// (nothing changed).
QStringList readExperimentRecord(const QJsonObject &record, const PanelCheck &check, Experiment *experiment,
                                 ExperimentPlan *plan);

// The keys every track of an interleaved run shares (the rate, the period's silence and sounds,
// the level, the ear, and the tested quantity): one stream, one trial period, one loudness and one
// results file's unit for all of them.
const QStringList &interleavedSharedKeys();

// The keys of interleavedSharedKeys() whose value differs between the experiment's conditions, one
// line each ("key: the same in every condition of an interleaved run (...)"); none when they agree.
QStringList interleavedSharedKeyProblems(const Experiment &experiment);
