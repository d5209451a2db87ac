// The listener's breaks in an experiment's session: at a break the listener's window waits for "I am
// ready", the experimenter's status line says so, and the run's journal keeps when each began and
// ended, so that a run continued after a stop knows it was on a break.
#include "mainwindow.h"

#include "procedure/journal.h"
#include "subject/subjectwindow.h"

BreakSchedule MainWindow::breakSchedule() const
{
    return experimentSession ? experiment.breaks : BreakSchedule();
}

bool MainWindow::breakAfterAnswer()
{
    // An interleaved run's trials are counted in the run, which ends when every track has.
    const bool interleaved = liveRun.interleaved.active();
    const int answered = liveRun.runTrials().size();
    const bool finished = interleaved ? liveRun.interleaved.allTracksFinished() : liveRun.track.finished();
    if (!liveRun.inProgress || !breakAfterTrial(breakSchedule(), answered, finished))
        return false;
    // Nothing of the answered trial goes on into the break: a sequence still running (an answer given
    // before its end) is stopped, as the next trial would have stopped it.
    stopSequence();
    beginBreak(answered);
    return true;
}

void MainWindow::beginBreak(int afterTrial)
{
    if (liveRun.onBreak())
        return;
    RunBreak pause;
    pause.afterTrial = afterTrial;
    pause.start = isoTimeWithOffset(QDateTime::currentDateTime());
    liveRun.breaks.append(pause);
    // A journal not made yet (no answer so far) takes the break with its first line.
    appendToJournal(journalBreakLine(pause));
    if (subjectWindow)
        subjectWindow->showBreak();
}

bool MainWindow::endBreak()
{
    if (!liveRun.onBreak())
        return false;
    RunBreak &pause = liveRun.breaks.last();
    pause.end = isoTimeWithOffset(QDateTime::currentDateTime());
    appendToJournal(journalBreakEndLine(pause.end));
    return pause.afterTrial > 0;
}

QString MainWindow::breakStatusText() const
{
    if (!liveRun.inProgress || !liveRun.onBreak())
        return QString();
    const RunBreak &pause = liveRun.breaks.last();
    const QString since = QDateTime::fromString(pause.start, Qt::ISODateWithMs).toString("HH:mm:ss");
    const QString where = pause.afterTrial > 0 ? QString("after trial %1").arg(pause.afterTrial)
                                               : QString("before this run");
    return QString("; the listener is on a break (since %1, %2) until they press \u201cI am ready\u201d")
        .arg(since, where);
}
