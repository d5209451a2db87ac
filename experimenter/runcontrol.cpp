// The window's side of the staircase and the trial flow: the run's track (procedure/staircasetrack.h)
// steps, records and draws; this shows the panel's stepped fields, the trend, starts the trials, and
// asks what to do after a trial whose sound failed.
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "procedure/journalfile.h"
#include "procedure/testedquantity.h"
#include "procedure/trialtiming.h"
#include "subject/listenerprotocol.h"

#include <QElapsedTimer>

void MainWindow::updateMainwindow(int response)
{
    sequence->intervalIndex = 0;
    if (response == ListenerProtocol::ReadyResponse) {
        qDebug() << "Test just started";
        // After a break in the run the next trial comes one period after this press, as after an answer.
        if (liveRun.onBreak()) {
            if (endBreak())
                sequence->answerReceived();
            showSessionStatus();
        }
        // No chart is drawn here: the first light follows within a short period, and drawing the
        // charts (tens of milliseconds in a slow build) would hold it back. With running noise the
        // charts show the first trial's tokens from the first answer on.
        startTrial();
        return;
    }
    if (response < 1 || response > 4) {
        Dialogs::warning(nullptr, "Warning", "Invalid response");
        return;
    }
    // A trial whose sound did not play in full is not scored: it is played again or the run ends.
    // On a break nothing is scored either.
    if (sequence->trialFailed || liveRun.onBreak())
        return;
    // The next trial's first sound is due one period from now, whatever its making below takes.
    sequence->answerReceived();
    // Whole milliseconds since the last sound of the trial ended, less the time of any box that was
    // up meanwhile.
    const double reactionTime = sequence->reactionTimer && sequence->reactionTimer->isValid()
                                    ? double(qMax<qint64>(0, sequence->reactionTimer->elapsed() - sequence->reactionPausedMs))
                                    : 0.0;
    sequence->reactionPausedMs = 0;
    // The deviant's interval only now, with the answer: logged before, it would give the answer away.
    qDebug().nospace() << "response: " << response << ", stimPosition: " << liveRun.track.stimPosition;
    const TrialRecord record = liveRun.answer(response, reactionTime);
    journalTrial();
    // Inside the silence before the next trial's first sound, which comes one period from now.
    if (params.feedback) {
        const int shown = feedbackDurationMs(
            trialPeriodMs());
        if (shown > 0)
            emit feedbackDue(response, record.correct, shown);
    }
    // The trend gets the answered trial inside nextTrial(), once the next trial's timer runs.
    nextTrial();
}

void MainWindow::nextTrial()
{
    // The records themselves say which trial was just answered, so nothing is read outside them
    // even when an answer arrives without a started trial.
    const int answered = liveRun.track.trials.size();
    if (answered < 1)
        return;
    // A window that is not on screen (a study driving it offscreen) draws nothing: its charts are
    // brought up to date when it is shown.
    if (!isVisible())
        chartsOutOfDate = true;
    if (liveRun.interleaved.active()) {
        nextInterleavedTrial();
        return;
    }
    countReversal();
    if (liveRun.track.finished()) {
        abandonSequence();   // the run's output closes: nothing plays after the last answer
        updateTrendChart();
        finishRun();
        return;
    }
    applyStep();
    synthesizeSounds();
    // A break: the next trial waits for the listener's "I am ready"; the charts are drawn meanwhile.
    if (breakAfterAnswer()) {
        showSessionStatus();
        updateTrendChart();
        if (!chartsOutOfDate)
            refreshSoundCharts();
        return;
    }
    // The next trial is placed as soon as its sounds exist, its first sound one period after the
    // answer; the experimenter's charts (several milliseconds of chart layout) are brought up to
    // date inside that silent period, the answered trial's trend point first.
    startTrial();
    updateTrendChart();
    if (!chartsOutOfDate) {
        refreshSoundCharts();
    }
}

void MainWindow::nextInterleavedTrial()
{
    // An answer while no track plays (the run over, or an answer come late) is none of a track's.
    if (liveRun.interleaved.swappedIn() < 0)
        return;
    // The answered track stepped and swapped out; the next trial's drawn as startTrial() begins it.
    if (!stepInterleavedTrack()) {
        abandonSequence();
        finishRun();
        return;
    }
    // A break: the next trial's track is drawn after the listener's "I am ready".
    if (breakAfterAnswer()) {
        showSessionStatus();
        if (!chartsOutOfDate)
            refreshSoundCharts();
        return;
    }
    startTrial();
    if (!chartsOutOfDate)
        refreshSoundCharts();
}

void MainWindow::countReversal()
{
    liveRun.track.countReversal();
}

void MainWindow::applyStep()
{
    if (!liveRun.track.applyStep())
        return;
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    // The deviant's fields show the stepped value (and a lower tone's carrier).
    for (const PanelField &field : panelFields()) {
        const bool steppedField = field.member.pair == tested->values && field.member.index == 1;
        const bool carrierField = tested->deviantIsLowerTone && field.reset.kind == DeviantReset::LowerTone;
        if (steppedField || carrierField)
            writeField(field.edit);
    }
}

void MainWindow::startTrial()
{
    // An interleaved run's trial is its drawn track's; none once every track has ended.
    if (liveRun.interleaved.active() && liveRun.interleaved.swappedIn() < 0) {
        swapNextTrackIn();
        if (liveRun.interleaved.swappedIn() < 0)
            return;
    }
    chooseStimPosition();
    makeTrialSounds();
    // A sequence still running here (an answer given before its end) must neither overlap this
    // trial nor end it.
    stopSequence();
    sequence->trialFailed = false;
    // Counted before it is scheduled: a trial that fails at once (no output, another device) is
    // recorded under its own number.
    if (liveRun.track.startTrial())
        scheduleTrial();
}

void MainWindow::chooseStimPosition()
{
    // Not written to the log here: a terminal the listener can see would give the answer away. It
    // is logged with the answer.
    liveRun.track.chooseStimPosition();
    if (sequence->deviantInInterval.size() != sequence->nIntervals)
        sequence->deviantInInterval.resize(qMax(sequence->nIntervals, 0));
    sequence->deviantInInterval.fill(false);
    const int index = liveRun.track.stimPosition - 1;
    if (index >= 0 && index < sequence->deviantInInterval.size())
        sequence->deviantInInterval[index] = true;
}

int MainWindow::randomInt(int min, int max)
{
    if (min > max) {
        Dialogs::warning(nullptr, "Warning", "min cannot be larger than max");
        // Nothing sensible to draw from: min, and the shared sequence is left where it was.
        return min;
    }
    const qint64 span = qint64(max) - qint64(min) + 1;   // up to 2^32, never overflows
    return int(min + liveRun.generator.next() % span);
}

int MainWindow::trialPeriodMs() const
{
    return sequence->periodMs();
}

void MainWindow::askAfterSoundFailure()
{
    QString what = sequence->audioFailure;
    while (liveRun.inProgress && sequence->trialFailed) {
        // With a journal the run can also be set aside and continued at the next program start; not
        // with one that could not be written (a full disk, a size limit): it lacks answers.
        const bool journalled = liveRun.journal && !liveRun.journal->path().isEmpty() && !liveRun.journalFailed;
        QString text = QString("The sound of trial %1 did not play in full: %2.\n\n"
                               "The trial was not scored; the %3 trials answered before it are kept.\n"
                               "Retry: play the trial again at the same tested value, its deviant in a newly "
                               "drawn interval (the sound must work again first).\n"
                               "Abort: end the run and keep the answered trials.")
                           .arg(liveRun.interleaved.active() ? liveRun.runTrials().size() + 1 : liveRun.track.trialCount)
                           .arg(what)
                           .arg(liveRun.runTrials().size());
        if (journalled)
            text += "\nContinue later: end the run here without saving; its answered trials stay in its journal, and "
                    "the next start of the program offers to continue it from this trial (for a sound that only "
                    "comes back after the program is started again).";
        QMessageBox::StandardButtons buttons = QMessageBox::Retry | QMessageBox::Abort;
        if (journalled)
            buttons |= QMessageBox::Ignore;
        // Escape is Retry: ending the run takes a click on Abort.
        const QMessageBox::StandardButton answer =
            Dialogs::warningQuestion(this, "Warning", text, buttons, QMessageBox::Retry, QMessageBox::Retry,
                                     {{QMessageBox::Ignore, "Continue later"}});
        if (!liveRun.inProgress || !sequence->trialFailed)
            return;   // the run ended meanwhile
        if (answer == QMessageBox::Ignore && journalled) {
            settleFailure("continued later");
            setRunAside();
            return;
        }
        if (answer != QMessageBox::Retry) {
            settleFailure("run ended");
            endRunEarly();
            return;
        }
        QString reason;
        if (sequence->runOutput() || openRunOutput(&reason)) {
            // Another device than the run's is checked as Go checks it.
            if (!sameDevice(sequence->outputDevice, sequence->checkedDevice)) {
                const OutputDevice candidate = sequence->outputDevice;
                if (!deviceRateAccepts("switch the output to a device that can play them and choose Retry, or "
                                       "choose Abort")) {
                    closeRunOutput();
                    what = "the sound device " + describeDevice(candidate) + " cannot play these sounds";
                    continue;
                }
                sequence->checkedDevice = sequence->outputDevice;
            }
            if (!liveRun.inProgress || !sequence->trialFailed)
                return;
            sequence->trialFailed = false;
            settleFailure("played again");
            // The box had the experimenter's window in front: the listener's comes back first.
            bringListenerWindowToFront();
            // The listener may have heard part of the failed trial: its replay keeps the tested
            // value but draws the deviant's interval (and a noise deviant) afresh.
            chooseStimPosition();
            makeTrialSounds();
            scheduleTrial();
            return;
        }
        what = "the sound still does not work: " + reason;
    }
}
