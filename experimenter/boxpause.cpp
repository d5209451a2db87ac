#include "mainwindow.h"

#include "subject/subjectwindow.h"

// The box may stay up for minutes: nothing of the run may go on under it (see
// TrialSequence::pauseForBox()); the listener's window shows that the run is paused.
void MainWindow::pauseForBox()
{
    bool dropOutput = false;
    if (!sequence || !sequence->pauseForBox(liveRun.inProgress, &dropOutput))
        return;
    if (dropOutput)
        closeRunOutput();
    if (subjectWindow)
        subjectWindow->showPaused(true);
}

void MainWindow::resumeAfterBox()
{
    if (!sequence || !sequence->resumeAfterBox())
        return;
    if (subjectWindow)
        subjectWindow->showPaused(false);
    if (!liveRun.inProgress)
        return;   // the run ended in a box
    bringListenerWindowToFront();
    // Once the box's answer has had its effect: an answer that ends the run plays nothing more.
    if (sequence->resumeRun())
        QMetaObject::invokeMethod(this, "playTrialAfterBox", Qt::QueuedConnection);
}

QWidget *MainWindow::boxParent(QWidget *asked)
{
    if (!sequence || !sequence->runPaused || !subjectWindow || !subjectWindow->isVisible() || asked == subjectWindow)
        return asked;
    // On a screen of its own the listener's window is left in front there, and the box comes up on
    // the experimenter's screen; on a shared one the box stacks over the listener's window, so that
    // nothing of the experimenter's window (the deviant's values, the charts) comes up with it.
    if (subjectWindow->screen() != screen())
        return asked ? asked : this;
    return subjectWindow;
}
