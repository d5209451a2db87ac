#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "journal.h"
#include "journalfile.h"
#include "parametersfile.h"
#include "runrecord.h"
#include "subject/subjectwindow.h"

#include <QMetaObject>
#include <QJsonObject>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

void MainWindow::beginRun()
{
    closeJournal(false);
    runInProgress = true;
    runFinished = false;
    runStartTime = QDateTime::currentDateTime();
    runEndTime = QDateTime();
    runStart = QJsonObject();
    journalFailed = false;
    // Whatever takes the listener's window away must not strand this one.
    connect(subjectWindow, SIGNAL(destroyed(QObject *)), this, SLOT(listenerWindowGone(QObject *)));
    if (QWindow *handle = subjectWindow->windowHandle())
        handle->installEventFilter(this);
}

void MainWindow::journalTrial()
{
    // Unticked "Save data to file": nothing of the run is to be kept, so nothing is written.
    if (!params.saveData || params.trials.isEmpty() || journalFailed)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QString error;
    if (!journal) {
        // Read before the first step: the panel as "Go" read it.
        if (runStart.isEmpty())
            runStart = runStartObject(params, runStartTime.isValid() ? runStartTime : now, audioFormat.sampleRate(),
                                      outputDevice.name, outputDevice.sampleRate);
        QByteArray text = journalHeaderLine(currentRunRecord());
        for (const TrialRecord &trial : params.trials)
            text += journalTrialLine(trial, now);
        journal = new JournalFile;
        const QDateTime start = runStartTime.isValid() ? runStartTime : now;
        if (!journal->create(start.toUTC().toString("yyyyMMddTHHmmsszzz"), text, &error)) {
            delete journal;
            journal = nullptr;
            journalFailed = true;
        }
    } else if (!journal->append(journalTrialLine(params.trials.last(), now))) {
        error = journal->path() + ": " + journal->lastError();
        journalFailed = true;
    }
    if (journalFailed) {
        qWarning("The run's journal could not be written (%s): its answers are kept in memory only until they are saved.",
                 qPrintable(error));
        journalError = error;
        // Told once control is back in the event loop: the next trial is already on its way.
        QMetaObject::invokeMethod(this, "warnJournalFailed", Qt::QueuedConnection);
        return;
    }
    // The line is in the kernel now, safe from a killed program. The disk's own flush takes
    // milliseconds, so it runs as soon as this answer's handling returns: the next trial's timer is
    // running by then and its first sound is a whole period away.
    QTimer::singleShot(0, this, SLOT(syncJournal()));
}

void MainWindow::warnJournalFailed()
{
    Dialogs::warning(this, "Warning",
                     "The run's journal could not be written (" + journalError +
                         ").\n\nThe run goes on and its answered trials can be saved at its end as usual, but "
                         "if the program or the machine stops before then, they are lost. Make the data folder "
                         "writable (or free space on its disk) for the next run.");
}

void MainWindow::syncJournal()
{
    if (journal && !journal->sync())
        qWarning("The run's journal could not be flushed to the disk: %s: %s", qPrintable(journal->path()),
                 qPrintable(journal->lastError()));
}

void MainWindow::endJournal(bool finished)
{
    if (!journal)
        return;
    journal->append(journalEndLine(runEndTime.isValid() ? runEndTime : QDateTime::currentDateTime(), finished));
    journal->sync();
}

void MainWindow::closeJournal(bool removeFile)
{
    if (!journal)
        return;
    if (removeFile)
        journal->remove();
    else
        journal->close();
    delete journal;
    journal = nullptr;
}

namespace {
QString describeRun(const RunRecord &run)
{
    const QJsonObject panel = run.start.value("panel").toObject();
    QString text = "A run that was not saved was found:\n\n";
    text += "Subject code: " + panel.value("subject_code").toString() + "\n";
    text += "Session: " + panel.value("session_type").toString() + " " +
            QString::number(panel.value("session").toInt()) + "\n";
    text += "Test: " + panel.value("sound_type").toString() + ", " + panel.value("main_parameter").toString() + "\n";
    text += "Started: " + run.start.value("start_time").toString() + "\n";
    text += QString("Answered trials: %1 (%2)\n")
                .arg(run.trials.size())
                .arg(run.finished ? "the run was finished" : "the run ended early");
    if (run.unreadLines > 0)
        text += QString("Lines of its journal that could not be read: %1 (damaged; the answers they held are not "
                        "counted above, and the journal is kept, renamed, whatever you choose)\n")
                    .arg(run.unreadLines);
    text += "\nSave: choose where to save its results file.\nDiscard: delete its data.\n"
            "Cancel: decide at the next start.";
    return text;
}
// Renames a journal that cannot be read, so that it is named once and kept; says where it is.
QString setAside(const QString &path)
{
    QString error;
    const QString kept = JournalFile::keepAside(path, "unreadable", &error);
    return kept.isEmpty() ? "left as it is (it could not be renamed: " + error + ")" : "kept as " + kept;
}
} // namespace

// Done with a journal at start-up: deleted, or, while it holds what could not be read, renamed
// with `tag` so that it is kept but not offered again. The experimenter is told where it went.
void MainWindow::retireJournal(JournalFile &file, bool keep, QStringList *keptAside)
{
    const QString path = file.path();
    if (!keep) {
        file.remove();
        return;
    }
    QString error;
    const QString kept = JournalFile::keepAside(path, "damaged", &error);
    file.close();
    *keptAside << (kept.isEmpty() ? path + " (left as it is: it could not be renamed: " + error + ")" : kept);
}

void MainWindow::offerUnfinishedRuns()
{
    QStringList unreadable;   // one line each: the journal, why, and where it is kept
    QStringList keptAside;    // damaged journals renamed after the experimenter's answer
    for (const QString &path : JournalFile::existing()) {
        if (journal && journal->path() == path)
            continue;
        JournalFile file;
        QString failure;
        if (!file.open(path, &failure)) {
            // Held by a program that is still running its run: not ours to offer.
            if (failure.isEmpty())
                continue;
            unreadable << path + "\n    could not be opened: " + failure + "; " + setAside(path);
            continue;
        }
        const QByteArray text = file.readAll();
        RunRecord run;
        const bool parsed = parseJournal(text, &run);
        if (!parsed || run.trials.isEmpty()) {
            // Cut short before its first answer was complete: it holds no data.
            if (parsed && run.unreadLines == 0) {
                file.remove();
                continue;
            }
            const QString why = text.isEmpty() ? "it is empty"
                                : parsed       ? "none of its answer lines can be read"
                                               : "its first line is not a run journal's";
            file.close();
            unreadable << path + "\n    " + why + "; " + setAside(path);
            continue;
        }
        const QMessageBox::StandardButton answer =
            Dialogs::question(this, "Unfinished run", describeRun(run),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Save) {
            QString saved;
            saveRunFiles(run, &saved);   // saved, or discarded on the experimenter's word
            retireJournal(file, run.unreadLines > 0, &keptAside);
        } else if (answer == QMessageBox::Discard) {
            retireJournal(file, run.unreadLines > 0, &keptAside);
        }
    }
    if (!keptAside.isEmpty())
        Dialogs::warning(this, "Warning",
                         "These run journals hold lines that could not be read. They are kept, renamed so that "
                         "they are not offered again, for a look by hand:\n\n" + keptAside.join("\n"));
    if (!unreadable.isEmpty())
        Dialogs::warning(this, "Warning",
                         "These run journals could not be read, so no run could be offered from them. Nothing of "
                         "them was deleted:\n\n" + unreadable.join("\n"));
}
