#include "mainwindow.h"

#include "subject/subjectwindow.h"

// The box may stay up for minutes: nothing of the run may go on under it (see
// TrialSequence::pauseForBox()); the listener's window shows that the run is paused. Outside a
// run's trials (its save dialog, between a session's runs) a box stacked over the listener's window
// on a shared screen asks the listener to wait as well.
void MainWindow::pauseForBox()
{
    if (!sequence)
        return;
    bool dropOutput = false;
    const bool runPaused = sequence->pauseForBox(liveRun.inProgress, &dropOutput);
    if (dropOutput)
        closeRunOutput();
    if (!subjectWindow || sequence->boxesUp != 1)
        return;   // the first box tells the listener; the ones it asks in turn are under the same notice
    if (runPaused)
        subjectWindow->showPaused(true);
    else if (subjectWindow->isVisible() && listenerSharesScreen())
        subjectWindow->showPaused(true, SubjectWindow::waitText);
}

void MainWindow::resumeAfterBox()
{
    if (!sequence)
        return;
    const bool resumed = sequence->resumeAfterBox();
    if (subjectWindow && sequence->boxesUp == 0)
        subjectWindow->showPaused(false);
    if (!resumed)
        return;
    if (!liveRun.inProgress)
        return;   // the run ended in a box
    bringListenerWindowToFront();
    // Once the box's answer has had its effect: an answer that ends the run plays nothing more.
    if (sequence->resumeRun())
        QMetaObject::invokeMethod(this, "playTrialAfterBox", Qt::QueuedConnection);
}

QWidget *MainWindow::boxParent(QWidget *asked)
{
    // A box asked with no window of its own comes over this one, on the experimenter's screen.
    if (!subjectWindow || !subjectWindow->isVisible())
        return asked ? asked : this;
    // On a screen of its own the listener's window is left in front there, and the box comes up on
    // the experimenter's screen, over this window; on a shared one the box stacks over the
    // listener's window, brought up first, so that nothing of the experimenter's window (the
    // deviant's values, the charts) comes up with it. So also after a run (its save dialog) and
    // between a session's runs, while the listener's window is there.
    if (!listenerSharesScreen())
        return asked && asked != subjectWindow ? asked : this;
    subjectWindow->raise();
    return subjectWindow;
}
