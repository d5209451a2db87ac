#include "mainwindow.h"

#include "audio/trialstream.h"
#include "subject/subjectwindow.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {
// A trial whose first sound is heard sooner than this when a box comes up plays on to its end (ms):
// taken back, its output would be stopped as the sound begins.
const qint64 withdrawMarginMs = 20;
} // namespace

// The box may stay up for minutes: nothing of the run may go on under it. A trial not yet heard is
// taken back whole and placed again once the boxes are answered (one period after that, as after an
// answer); a trial already sounding plays to its end, and its answer phase waits for them.
void MainWindow::pauseForBox()
{
    if (boxesUp++ > 0 || !liveRun.inProgress)
        return;
    runPaused = true;
    pausedAtNs = TrialStream::nowNs();
    answerDueAtPause = answerDue && !reactionClockWaiting;
    const bool placed = audioStream && audioStream->trialStart() >= 0;
    if (sequenceRunning && (!placed || heardNowNs(0) - pausedAtNs > withdrawMarginMs * 1'000'000)) {
        // Samples of it the server already holds are dropped with the output; the trial opens a new one.
        const bool handed = placed && audioStream->handedOut() > audioStream->trialStart();
        stopSequence();
        if (handed)
            closeRunOutput();
        trialWaitingForBox = true;
    }
    if (subjectWindow)
        subjectWindow->showPaused(true);
}

void MainWindow::resumeAfterBox()
{
    if (boxesUp > 0)
        --boxesUp;
    if (boxesUp > 0 || !runPaused)
        return;
    runPaused = false;
    if (subjectWindow)
        subjectWindow->showPaused(false);
    if (!liveRun.inProgress)
        return;   // the run ended in a box
    bringListenerWindowToFront();
    if (answerDue) {
        // The clock ran on under the box: its time is taken out of the reaction time. An answer
        // that became due under it has its answer phase now.
        if (answerDueAtPause)
            reactionPausedMs += (TrialStream::nowNs() - pausedAtNs) / 1'000'000;
        else
            beginAnswerPhase();
    } else if (trialWaitingForBox) {
        // Once the box's answer has had its effect: an answer that ends the run plays nothing more.
        QMetaObject::invokeMethod(this, "playTrialAfterBox", Qt::QueuedConnection);
    }
}

void MainWindow::playTrialAfterBox()
{
    if (!liveRun.inProgress || runPaused || !trialWaitingForBox || sequenceRunning || trialFailed)
        return;
    trialWaitingForBox = false;
    scheduleTrial();
}

QWidget *MainWindow::boxParent(QWidget *asked)
{
    if (!runPaused || !subjectWindow || !subjectWindow->isVisible() || asked == subjectWindow)
        return asked;
    // On a screen of its own the listener's window is left in front there, and the box comes up on
    // the experimenter's screen; on a shared one the box stacks over the listener's window, so that
    // nothing of the experimenter's window (the deviant's values, the charts) comes up with it.
    if (subjectWindow->screen() != screen())
        return asked ? asked : this;
    return subjectWindow;
}
