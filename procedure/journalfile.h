#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One journal file on the disk, held open and locked (flock) while this object has it, so that a
// second program start never offers a run that is still going on. The lock goes with the process,
// however it ends.
class JournalFile
{
public:
    JournalFile() = default;
    ~JournalFile();   // closes the file, written data synced first; the file stays
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // The folder of the journals: "journals" in the user's application-data folder (Qt's standard
    // paths, so XDG_DATA_HOME moves it).
    static QString folder();

    // Journals in folder(), oldest first (their names begin with the start time); also entries of
    // that name that are not plain files, which cannot be read.
    static QStringList existing();

    // Renames a journal that is to be kept but not offered again: "<path>.<tag>", or with a number
    // added when that exists. The new path, or empty (and why in error) when it cannot be renamed.
    static QString keepAside(const QString &path, const QString &tag, QString *error);

    // Creates a new journal for a run started at startUtc ("yyyyMMddTHHmmsszzz"), locked, with text
    // as its first content; the file is readable by its owner only (0600), and so is folder() (0700,
    // tightened when it exists with wider rights). False (and why in error) when it cannot be made.
    bool create(const QString &startUtc, const QByteArray &text, QString *error);

    // Opens an existing journal, locks it and makes it its owner's only (0600). False when it cannot
    // be opened (why in failure) or another program holds it (failure then left empty).
    bool open(const QString &path, QString *failure = nullptr);

    // Appends text at the end with one write; the data are in the kernel (safe from a killed
    // process) when it returns. sync() then puts them on the disk.
    bool append(const QByteArray &text);
    bool sync();                       // fsync when something was written since the last sync
    QString lastError() const { return lastFailure; }   // the system's reason of the last failed append or sync

    QByteArray readAll() const;
    bool remove();                     // deletes the file and lets it go
    void close();                      // lets the file go and keeps it
    QString path() const { return filePath; }

private:
    int descriptor = -1;
    bool unsynced = false;
    bool newEntry = false;
    QString filePath;
    QString lastFailure;
};
