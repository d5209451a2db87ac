#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

struct TrialRecord;

// Header line of the results file for a run kind (0 frequency difference, 1 modulation depth),
// tab-separated and ended by carriage return and line feed; empty for any other kind.
QString resultsHeader(int mainParameter);

// One row: tested value in Hz (x cfStd, frequency run) or % (x 100, modulation run) with 6 decimals,
// deviant interval, chosen interval, correctness 1/0, reaction time in ms as printf "%g".
QString resultsRow(const TrialRecord &trial, int mainParameter, double cfStd);

// The whole file: header and one row per trial; empty when there is no trial or the kind is unknown.
QByteArray resultsText(const QVector<TrialRecord> &trials, int mainParameter, double cfStd);

// Splits a chosen path into its folder (empty for a bare or empty name) and its last component.
void splitResultsPath(const QString &path, QString *folder, QString *name);

// Writes text to path, creating missing folders. The file is replaced only once everything has been
// written, so a failure leaves an existing file as it was. False when anything fails.
bool writeResultsFile(const QString &path, const QByteArray &text);
