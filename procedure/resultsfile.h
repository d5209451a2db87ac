#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct RunRecord;
struct TrialRecord;

// Header line of the results file for a run kind (0 frequency difference, 1 modulation depth),
// tab-separated and ended by carriage return and line feed; empty for any other kind.
QString resultsHeader(int mainParameter);

// One row: tested value in Hz (x cfStd, frequency run) or % (x 100, modulation run) with 6 decimals,
// deviant interval, chosen interval, correctness 1/0, reaction time in ms as printf "%g".
QString resultsRow(const TrialRecord &trial, int mainParameter, double cfStd);

// The whole file: header and one row per trial; empty when there is no trial or the kind is unknown.
QByteArray resultsText(const QVector<TrialRecord> &trials, int mainParameter, double cfStd);

// The same for an interleaved run: a last column "track" (1 to 8), and each row's tested value in Hz
// by its own track's standard carrier (cfStds, one per track, in order); empty as resultsText() is,
// or when a trial names no track of cfStds.
QByteArray trackResultsText(const QVector<TrialRecord> &trials, int mainParameter, const QVector<double> &cfStds);

// The results file of a run's record: resultsText(), or trackResultsText() for an interleaved run's
// (each track's standard carrier from its entry).
QByteArray runResultsText(const RunRecord &run);

// Splits a chosen path into its folder (empty for a bare or empty name) and its last component.
void splitResultsPath(const QString &path, QString *folder, QString *name);

// Creates folder with every missing parent. The folders it made are appended to created, outermost
// first. False, with the system's reason, when one cannot be made.
bool makeFolder(const QString &folder, QStringList *created, QString *reason);

// Removes the folders in created that are empty, innermost first (those makeFolder made and nothing
// was saved in).
void removeEmptyFolders(const QStringList &created);

// One file to write: path and contents.
struct FileText
{
    QString path;
    QByteArray text;
};

// Writes every file, creating missing folders. Each is first written in full beside its final name;
// only when all are on the disk does each replace its old file, so a failure in writing leaves
// every old file as it was. False when anything fails, with the path and the system's reason.
bool writeFiles(const QVector<FileText> &files, QString *failedPath, QString *reason);
