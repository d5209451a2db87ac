#include "resultsfile.h"

#include "experimenter/sessionchoices.h"
#include "experimenter/trialrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {
const QString lineEnd = QStringLiteral("\r\n");
const QString separator = QStringLiteral("\t");
} // namespace

QString resultsHeader(int mainParameter)
{
    QStringList columns;
    if (mainParameter == FrequencyDifference)
        columns << "frequency difference (Hz)";
    else if (mainParameter == ModulationDepth)
        columns << "modulation depth (%)";
    else
        return QString();
    columns << "stimulus position" << "response position" << "correctness" << "reaction time (ms)";
    return columns.join(separator) + lineEnd;
}

QString resultsRow(const TrialRecord &trial, int mainParameter, double cfStd)
{
    const double shown = mainParameter == FrequencyDifference ? trial.testedValue * cfStd : trial.testedValue * 100.0;
    // QString's own printf never uses the system's decimal comma.
    return QString::asprintf("%.6f", shown) + separator + QString::number(trial.stimPosition) + separator +
           QString::number(trial.response) + separator + QString(trial.correct ? "1" : "0") + separator +
           QString::asprintf("%g", trial.reactionTime) + lineEnd;
}

QByteArray resultsText(const QVector<TrialRecord> &trials, int mainParameter, double cfStd)
{
    if (trials.isEmpty() || (mainParameter != FrequencyDifference && mainParameter != ModulationDepth))
        return QByteArray();
    QString text = resultsHeader(mainParameter);
    for (const TrialRecord &trial : trials)
        text += resultsRow(trial, mainParameter, cfStd);
    return text.toLatin1();
}

void splitResultsPath(const QString &path, QString *folder, QString *name)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) {
        *folder = QString();
        *name = path;
        return;
    }
    *folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    *name = path.mid(slash + 1);
}

bool writeResultsFile(const QString &path, const QByteArray &text)
{
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    // Binary mode: the line ends are written as they are, on every platform.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile::commit() does not notice a failed flush, so flush first: on failure the unfinished
    // copy is discarded and the old file stays.
    if (file.write(text) != text.size() || !file.flush())
        return false;
    if (!file.commit())
        return false;
    // What counts is what is on the disk now.
    QFile written(path);
    return written.open(QIODevice::ReadOnly) && written.readAll() == text;
}
