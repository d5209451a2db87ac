#pragma once

#include <QStringList>

class QByteArray;
class QJsonObject;
class QString;

// Checks a saved run against its staircase rule from its two files alone, without the program's own
// stepping code: the results file's bytes and its parameters file's JSON. Every row must be a scored
// trial (positions 2 or 3, correctness the match of the two); the first row's value (Hz or %, 6
// decimals) is the panel's starting deviant; each later value follows from the earlier rows'
// correctness by the panel's `rule` (the weighted up-down steps s dB down after a correct answer and
// 2s up after a wrong one; 2-down and 3-down 1-up step s dB down after 2 or 3 correct answers in a
// row and s up after a wrong one), s 2 dB until the second reversal and 1 dB from then on, no value
// above the quantity's cap; the run ends at the panel's number of reversals (or has fewer, ended
// early); `reversal_values`, `reversal_values_used` and `threshold` (the mean of the last "Reversals
// to calculate") are those the rows make. A run with a `track` column is checked per track: each
// track's rows on their own, by its entry of `tracks` (the top panel with the keys the track changes).
// A track whose staircase depends on a key the first condition changes and it does not (its value is
// the experiment's base, in neither file) cannot be followed and is a problem too.
// A run saved from a damaged journal with `missing_trials` cannot be followed and is a problem.
// Returns one line per problem, each naming the row or track; empty when the run passes.
QStringList staircaseProblems(const QByteArray &resultsText, const QJsonObject &parameters);

// staircaseProblems of the results file at resultsPath and the parameters file beside it (the
// program's name for it); a file that cannot be read or parsed is a problem too.
QStringList staircaseFileProblems(const QString &resultsPath);
