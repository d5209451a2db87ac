/*
 * Keeps one append-only file open under an exclusive flock and moves text to the disk in two
 * stages: append() hands it to the kernel, sync() flushes it. create() or open() sets the
 * descriptor and path that the other members work on, and both first close whatever the object
 * held before. The flags unsynced and newEntry carry from a write to the next sync() what still
 * has to be flushed, the file's data and its folder's entry. close() and remove() return the
 * object to its empty state, ready for another file.
 */
#include "journalfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString suffix = QStringLiteral(".journal");

// Reads errno, so call it straight after the failed call, before another one can change it.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a new directory entry durable.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

JournalFile::~JournalFile()
{
    close();
}

QString JournalFile::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/journals";
}

QStringList JournalFile::existing()
{
    QDir dir(folder());
    QStringList paths;
    // Names are matched at their end, so one that keepAside() renamed to "x.journal.damaged" is no
    // longer listed.
    for (const QString &name :
         dir.entryList({"*" + suffix}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                       QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

bool JournalFile::create(const QString &startUtc, const QByteArray &text, QString *error)
{
    close();
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        *error = "the folder " + dir + " could not be created";
        return false;
    }
    // The journal tells the next interval: its folder is its owner's alone, also one made earlier
    // with wider rights.
    if (::chmod(QFile::encodeName(dir).constData(), S_IRWXU) != 0) {
        *error = "the folder " + dir + " could not be made private: " + systemReason();
        return false;
    }
    // Two runs of one process may start in the same millisecond.
    for (int n = 1; n < 1000; ++n) {
        // With startUtc 20260102T030405006 and process 4321 the first try is
        // run-20260102T030405006-4321-1.journal, the next ends in -2.
        const QString candidate = QString("%1/run-%2-%3-%4%5")
                                      .arg(dir, startUtc)
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(n)
                                      .arg(suffix);
        // O_EXCL makes the test for an existing name and the creation one step, so an existing
        // journal is never opened here; EEXIST moves on to the next number.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                              0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *error = candidate + ": " + systemReason();
            return false;
        }
        ::flock(fd, LOCK_EX | LOCK_NB);
        ::fchmod(fd, S_IRUSR | S_IWUSR);   // whatever the umask did to the mode asked for
        descriptor = fd;
        filePath = candidate;
        if (!append(text)) {
            *error = candidate + ": " + systemReason();
            return false;
        }
        newEntry = true;   // its folder's entry goes to the disk with the first sync()
        return true;
    }
    *error = "no free journal name in " + dir;
    return false;
}

QString JournalFile::keepAside(const QString &path, const QString &tag, QString *error)
{
    for (int n = 1; n < 1000; ++n) {
        // For "x.journal" and the tag "damaged": first "x.journal.damaged", then
        // "x.journal.damaged-2". A dangling link counts as taken too, although exists() is false
        // for it, because rename() would replace it.
        const QString target = n == 1 ? path + "." + tag : QString("%1.%2-%3").arg(path, tag).arg(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
            syncFolder(QFileInfo(target).absolutePath());
            return target;
        }
        *error = systemReason();
        return QString();
    }
    *error = "no free name beside it";
    return QString();
}

bool JournalFile::open(const QString &path, QString *failure)
{
    close();
    if (failure)
        failure->clear();
    const QByteArray name = QFile::encodeName(path);
    // Not a plain file (a folder, a device, a pipe): nothing to read, and a pipe must not block.
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink()) {
        if (failure)
            *failure = "not a plain file";
        return false;
    }
    // O_NOFOLLOW and O_NONBLOCK cover a path that is swapped for a link or a pipe after the check
    // above.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (failure)
            *failure = systemReason();
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere gives EWOULDBLOCK and leaves failure empty, which is how the
        // caller tells it from an error. errno is read before ::close() can change it.
        if (failure && errno != EWOULDBLOCK)
            *failure = systemReason();
        ::close(fd);
        return false;
    }
    // A journal written with wider rights (an older version, a copy) is its owner's alone from now on.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    descriptor = fd;
    filePath = path;
    return true;
}

bool JournalFile::append(const QByteArray &text)
{
    if (descriptor < 0)
        return false;
    qint64 done = 0;
    // write() may take only part of the text: if 60 of 100 bytes go in, the next pass writes 40
    // from offset 60. Empty text succeeds without a write.
    while (done < text.size()) {
        const ssize_t n = ::write(descriptor, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lastFailure = n < 0 ? systemReason() : QString("nothing could be written");
            return false;
        }
        done += n;
        // Set after each part, so that a partly failed append is still flushed by the next sync().
        unsynced = true;
    }
    return true;
}

bool JournalFile::sync()
{
    if (descriptor < 0 || !unsynced)
        return true;
    unsynced = false;
    const bool synced = ::fsync(descriptor) == 0;
    if (!synced)
        lastFailure = systemReason();
    // A new file's name lives in its folder, so the folder needs its own fsync, once per created
    // file.
    if (newEntry) {
        newEntry = false;
        syncFolder(QFileInfo(filePath).absolutePath());
    }
    return synced;
}

QByteArray JournalFile::readAll() const
{
    // Reads through a second handle; closing it leaves the lock in place, since flock belongs to
    // the open file behind descriptor.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool JournalFile::remove()
{
    if (filePath.isEmpty())
        return true;
    // Deleted while still locked, so no other program can take the lock under this name in
    // between.
    const bool removed = QFile::remove(filePath);
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    unsynced = false;
    newEntry = false;
    filePath.clear();
    return removed;
}

void JournalFile::close()
{
    if (descriptor >= 0) {
        sync();
        ::close(descriptor);
    }
    descriptor = -1;
    unsynced = false;
    newEntry = false;
    // path() is empty from here on, so a caller that still needs it must copy it first.
    filePath.clear();
}
