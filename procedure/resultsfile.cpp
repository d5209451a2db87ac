/*
 * Turns a run's trials into tab-separated text and, separately, puts finished texts on the disk.
 * runResultsText() picks the plain or the per-track form; both build on resultsHeader() and
 * resultsRow() and give empty bytes when there is nothing valid to write. writeFiles() knows
 * nothing of trials: it makes folders through makeFolder(), writes a temporary copy of every file,
 * then commits them in order and reads each back. Failures come back as false with a reason text.
 */
#include "resultsfile.h"

#include "procedure/runrecord.h"
#include "procedure/trialrecord.h"
#include "testedquantity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const QString lineEnd = QStringLiteral("\r\n");
const QString separator = QStringLiteral("\t");
} // namespace

QString resultsHeader(int mainParameter)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    if (!tested)
        return QString();
    QStringList columns;
    columns << tested->resultsHeader;
    columns << "stimulus position" << "response position" << "correctness" << "reaction time (ms)";
    return columns.join(separator) + lineEnd;
}

QString resultsRow(const TrialRecord &trial, int mainParameter, double cfStd)
{
    // A main parameter that names no quantity is written as the last one is.
    const TestedQuantity *tested = testedQuantity(mainParameter);
    const double shown = shownValue(tested ? *tested : testedQuantities().last(), trial.testedValue, cfStd);
    // QString's own printf never uses the system's decimal comma.
    return QString::asprintf("%.6f", shown) + separator + QString::number(trial.stimPosition) + separator +
           QString::number(trial.response) + separator + QString(trial.correct ? "1" : "0") + separator +
           QString::asprintf("%g", trial.reactionTime) + lineEnd;
}

QByteArray resultsText(const QVector<TrialRecord> &trials, int mainParameter, double cfStd)
{
    if (trials.isEmpty() || !testedQuantity(mainParameter))
        return QByteArray();
    QString text = resultsHeader(mainParameter);
    for (const TrialRecord &trial : trials)
        text += resultsRow(trial, mainParameter, cfStd);
    return text.toLatin1();
}

QByteArray trackResultsText(const QVector<TrialRecord> &trials, int mainParameter, const QVector<double> &cfStds)
{
    if (trials.isEmpty() || !testedQuantity(mainParameter))
        return QByteArray();
    QString header = resultsHeader(mainParameter);
    // The line end comes off so that the extra column lands before it: a row ending "12.5\r\n" on
    // track 3 becomes "12.5", tab, "3\r\n".
    header.chop(lineEnd.size());
    QString text = header + separator + "track" + lineEnd;
    for (const TrialRecord &trial : trials) {
        // Tracks count from 1, so track 3 reads cfStds.at(2). One trial outside 1..size gives up
        // the whole text, not just its row.
        if (trial.track < 1 || trial.track > cfStds.size())
            return QByteArray();
        QString row = resultsRow(trial, mainParameter, cfStds.at(trial.track - 1));
        row.chop(lineEnd.size());
        text += row + separator + QString::number(trial.track) + lineEnd;
    }
    return text.toLatin1();
}

QByteArray runResultsText(const RunRecord &run)
{
    if (run.tracks.isEmpty())
        return resultsText(run.trials, run.mainParameter, run.cfStd);
    // Kept in the order of run.tracks, because trackResultsText() finds a trial's carrier by
    // position.
    QVector<double> cfStds;
    for (const RunTrack &track : run.tracks)
        cfStds << track.cfStd;
    return trackResultsText(run.trials, run.mainParameter, cfStds);
}

void splitResultsPath(const QString &path, QString *folder, QString *name)
{
    // "/data/run1.txt" gives "/data" and "run1.txt". For "/run1.txt" the slash is at 0 and left(0)
    // would be empty, the same as for a bare name, so the root is kept as "/".
    const int slash = path.lastIndexOf('/');
    if (slash < 0) {
        *folder = QString();
        *name = path;
        return;
    }
    *folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    *name = path.mid(slash + 1);
}

bool makeFolder(const QString &folder, QStringList *created, QString *reason)
{
    // An absolute path without "." or ".." lets the loop rebuild it from the root: "/data/x" is
    // tried as "/data", then "/data/x".
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = absolute.split('/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += "/" + part;
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        if (info.exists()) {
            *reason = path + " is a file, not a folder";
            return false;
        }
        // The process umask narrows 0777. EEXIST is tolerated because the folder may appear
        // between the check above and this call.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        created->append(path);
    }
    return true;
}

void removeEmptyFolders(const QStringList &created)
{
    // Parents come first in created, so walking backwards empties a parent of its subfolder before
    // its own turn.
    for (int i = created.size() - 1; i >= 0; --i)
        ::rmdir(QFile::encodeName(created.at(i)).constData());   // refused when not empty
}

bool writeFiles(const QVector<FileText> &files, QString *failedPath, QString *reason)
{
    // Holds the finished copies uncommitted. An early return destroys them, and a QSaveFile
    // destroyed without commit() discards its temporary file.
    std::vector<std::unique_ptr<QSaveFile>> written;
    for (const FileText &file : files) {
        *failedPath = file.path;
        if (file.path.isEmpty()) {
            *reason = "no file name";
            return false;
        }
        QStringList created;
        if (!makeFolder(QFileInfo(file.path).absolutePath(), &created, reason))
            return false;
        // Binary mode: the line ends are written as they are, on every platform.
        auto saveFile = std::make_unique<QSaveFile>(file.path);
        if (!saveFile->open(QIODevice::WriteOnly)) {
            *reason = saveFile->errorString();
            return false;
        }
        // QSaveFile::commit() does not notice a failed flush, so flush first: on failure the
        // unfinished copy is discarded and the old file stays.
        errno = 0;
        if (saveFile->write(file.text) != file.text.size() || !saveFile->flush()) {
            // Qt's own text for a failed flush is often "Unknown error"; the system's is exact.
            const int error = errno;
            *reason = error ? QString::fromLocal8Bit(std::strerror(error)) : saveFile->errorString();
            saveFile->cancelWriting();
            return false;
        }
        written.push_back(std::move(saveFile));
    }
    // Starts only once every copy is written and flushed, so an error in the loop above has
    // replaced no old file.
    for (size_t i = 0; i < written.size(); ++i) {
        *failedPath = files.at(int(i)).path;
        if (!written[i]->commit()) {
            *reason = written[i]->errorString();
            return false;
        }
        // What counts is what is on the disk now.
        QFile check(files.at(int(i)).path);
        if (!check.open(QIODevice::ReadOnly) || check.readAll() != files.at(int(i)).text) {
            *reason = "the file does not hold what was written";
            return false;
        }
    }
    // failedPath was set ahead of each attempt and still names the last file here, so success has
    // to clear it.
    failedPath->clear();
    reason->clear();
    return true;
}
