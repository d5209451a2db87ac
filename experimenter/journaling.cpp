// The window's side of the run's journal: the live run (procedure/liverun.h) makes its lines and
// keeps the file; this adds the panel's record to its first line, makes the record the journal and
// the run's files are written from, and tells the experimenter when the journal fails.
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "experimenter/panelfields.h"
#include "procedure/interleavedtracks.h"
#include "procedure/journal.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"
#include "subject/subjectwindow.h"
#include "synthesis/soundset.h"

#include <QTimer>
#include <QWindow>

namespace {
// The session record's values exactly as the run read them (record units, every bit), by the
// panel's own names: what a continued run is set up from.
QJsonObject sessionRecordObject(const SessionParameters &p)
{
    QJsonObject record;
    for (const PanelField &field : panelFields()) {
        const double value = recordValue(field, p);
        record[fieldName(field)] = field.optional && std::isnan(value) ? QJsonValue() : QJsonValue(value);
    }
    record["session_type"] = p.sesType;
    record["noise"] = p.noise;
    record["ear"] = p.ear;
    record["sound_type"] = p.soundType;
    record["main_parameter"] = p.mainParameter;
    record["subject_code"] = p.subCode;
    record["session"] = p.sesNum;
    record["filepath"] = p.filepath;
    record["filename"] = p.filename;
    record["save_data_to_file"] = p.saveData;
    record["reset_md_fd"] = p.resetMdFd;
    record["feedback"] = p.feedback;
    return record;
}

} // namespace

void MainWindow::beginRun()
{
    closeJournal(false);
    liveRun.go(QDateTime::currentDateTime());
    // The device the run's rate check accepted at its start; each device a trial goes to is listed.
    sequence->checkedDevice = sequence->outputDevice;
    liveRun.devices.clear();
    sequence->deviceChange.clear();
    if (QWindow *handle = subjectWindow->windowHandle())
        handle->installEventFilter(this);
    subjectWindow->installEventFilter(this);
}

void MainWindow::journalTrial()
{
    // Unticked "Save data to file": nothing of the run is to be kept, so nothing is written.
    if (!params.saveData || liveRun.track.trials.isEmpty() || liveRun.journalFailed)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QString error;
    if (!liveRun.journal) {
        // Read before the first step: the panel as "Go" read it.
        if (liveRun.start.isEmpty())
            liveRun.start = runStartRecord(now);
        RunRecord head = currentRunRecord();
        head.record = sessionRecordObject(params);
        // An interleaved run's tracks, so that the run saved from its journal has them.
        if (!head.tracks.isEmpty())
            head.record["tracks"] = journalTracks(head.tracks);
        // What the session's later runs are made from, should this one be continued after a stop.
        if (!session.experiment().isEmpty())
            head.record["experiment"] = session.experiment();
        // An interleaved run's: where its tracks' sounds were made from, in track order.
        head.standardGeneratorState =
            liveRun.interleaved.active() ? interleavedStandardState : soundSet->standardGeneratorState;
        if (session.runs() > 0) {
            head.sessionRun = session.run();
            head.sessionRuns = session.runs();
            head.sessionSummary = session.summaryPath();
        }
        liveRun.createJournal(liveRun.journalText(head, now), now, &error);
    } else if (!appendToJournal(liveRun.lastTrialLine(now))) {
        return;
    }
    if (liveRun.journalFailed) {
        noteJournalFailed(error);
        return;
    }
    // The line is in the kernel now, safe from a killed program. The disk's own flush takes
    // milliseconds, so it runs as soon as this answer's handling returns: the next trial's timer is
    // running by then and its first sound is a whole period away.
    QTimer::singleShot(0, this, SLOT(syncJournal()));
}

// The experimenter decided about the trial that failed last; the journal keeps it (a journal not
// made yet takes it with the first answer).
void MainWindow::settleFailure(const QString &outcome)
{
    if (liveRun.track.settleFailure(outcome))
        appendToJournal(journalFailureLine(liveRun.track.failures.last()));
}

bool MainWindow::appendToJournal(const QByteArray &line)
{
    // A line cut short (a full disk, a size limit) gives the journal up; the experimenter is told.
    QString failure;
    if (liveRun.appendToJournal(line, &failure))
        return true;
    if (!failure.isEmpty())
        noteJournalFailed(failure);
    return false;
}

void MainWindow::noteJournalFailed(const QString &error)
{
    qWarning("The run's journal could not be written (%s): its answers are kept in memory only until they are saved.",
             qPrintable(error));
    liveRun.journalError = error;
    // Told once control is back in the event loop, with the next trial placed; the box holds it
    // back until it is answered (MainWindow::pauseForBox()).
    QMetaObject::invokeMethod(this, "warnJournalFailed", Qt::QueuedConnection);
}

void MainWindow::warnJournalFailed()
{
    // The listener's window comes back in front after the box, before the next sound.
    Dialogs::warning(this, "Warning",
                     "The run's journal could not be written (" + liveRun.journalError +
                         ").\n\nThe run goes on and its answered trials can be saved at its end as usual, but "
                         "if the program or the machine stops before then, they are lost. Make the data folder "
                         "writable (or free space on its disk) for the next run.");
    bringListenerWindowToFront();
}

void MainWindow::syncJournal()
{
    QString error;
    if (!liveRun.syncJournal(&error))
        qWarning("The run's journal could not be flushed to the disk: %s", qPrintable(error));
}

void MainWindow::endJournal(bool finished)
{
    liveRun.endJournal(finished, QDateTime::currentDateTime());
}

void MainWindow::closeJournal(bool removeFile)
{
    liveRun.closeJournal(removeFile);
}

// The fixed part of the run's parameters file, as Go read the panel; `now` stands in for a start
// time not yet set.
QJsonObject MainWindow::runStartRecord(const QDateTime &now) const
{
    // An interleaved run's panel is its first track's (the panel Go showed); each track's own
    // changes are in its entry.
    const SessionParameters &p = liveRun.interleaved.active() ? liveRun.interleaved.parametersOf(0) : params;
    QJsonObject start = runStartObject(panelObject(p), liveRun.seed, liveRun.startTime.isValid() ? liveRun.startTime : now,
                                       sequence->playbackRate, firstRunDevice().name, firstRunDevice().samplingRate);
    // The parameters file this run played again with its seed; null for a run of its own.
    start["replay_of"] = liveRun.replayOf.isEmpty() ? QJsonValue() : QJsonValue(liveRun.replayOf);
    recordCalibrationTable(&start, p.calibrationTable, p.calibrationFrequency);
    // A run of an experiment: the condition its panel is.
    if (!session.runCondition().isEmpty())
        start["condition"] = session.runCondition();
    // An interleaved run's: the experiment's base panel, which each track's changes apply to, so
    // that its files alone tell each track's whole panel (the top "panel" is the first track's).
    if (liveRun.interleaved.active())
        start["experiment_base"] = session.experiment().value("content").toObject().value("base");
    return start;
}

RunRecord MainWindow::currentRunRecord() const
{
    return liveRun.record(liveRun.start.isEmpty() ? runStartRecord(QDateTime::currentDateTime()) : liveRun.start);
}

RunDevice MainWindow::firstRunDevice() const
{
    const OutputDevice &outputDevice = sequence->outputDevice;
    return liveRun.devices.isEmpty() ? RunDevice{outputDevice.name, outputDevice.sampleRate} : liveRun.devices.first();
}
