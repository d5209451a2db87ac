#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "experimenter/panelformats.h"
#include "staircasestep.h"
#include "testedquantity.h"
#include "trialtiming.h"
#include "subject/listenerprotocol.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLineEdit>

void MainWindow::updateMainwindow(int response)
{
    sequence->intervalIndex = 0;
    if (response == ListenerProtocol::ReadyResponse) {
        qDebug() << "Test just started";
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
    if (sequence->trialFailed)
        return;
    // Whole milliseconds since the last sound of the trial ended, less the time of any box that was
    // up meanwhile.
    const double reactionTime = sequence->reactionTimer && sequence->reactionTimer->isValid()
                                    ? double(qMax<qint64>(0, sequence->reactionTimer->elapsed() - sequence->reactionPausedMs))
                                    : 0.0;
    sequence->reactionPausedMs = 0;
    // The deviant's interval only now, with the answer: logged before, it would give the answer away.
    qDebug().nospace() << "response: " << response << ", stimPosition: " << params.stimPosition;
    TrialRecord record;
    // Read before any step: the value that was played.
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    record.testedValue = tested ? deviantValue(*tested, params) : 0.0;
    record.stimPosition = params.stimPosition;
    record.response = response;
    record.correct = params.stimPosition == response;
    record.reactionTime = reactionTime;
    params.trials.append(record);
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
    const int answered = params.trials.size();
    if (answered < 1)
        return;
    // A window that is not on screen (a study driving it offscreen) draws nothing: its charts are
    // brought up to date when it is shown.
    if (!isVisible())
        chartsOutOfDate = true;
    countReversal();
    if (params.reversalCount >= params.nReversals) {
        abandonSequence();   // the run's output closes: nothing plays after the last answer
        updateTrendChart();
        finishRun();
        return;
    }
    applyStep();
    synthesizeSounds();
    // The next trial's timer starts as soon as its sounds exist, so its first interval begins one
    // period after the answer; the experimenter's charts (several milliseconds of chart layout) are
    // brought up to date inside that silent period, the answered trial's trend point first.
    startTrial();
    updateTrendChart();
    if (!chartsOutOfDate) {
        refreshSoundCharts();
    }
}

void MainWindow::countReversal()
{
    const int answered = params.trials.size();
    if (answered < 1)
        return;
    const TrialRecord &cur = params.trials.at(answered - 1);
    StaircaseState before;
    before.value = cur.testedValue;
    before.answered = answered - 1;
    before.lastCorrect = answered >= 2 && params.trials.at(answered - 2).correct;
    before.stepDirection = params.stepDirection;
    before.reversalValues = params.reversalValues.mid(0, qBound(0, params.reversalCount, params.reversalValues.size()));
    const StaircaseState next = nextStaircaseState(staircaseRule(params), before, cur.correct);
    params.stepDirection = next.stepDirection;
    if (next.reversalValues.size() > before.reversalValues.size()) {
        // One entry per reversal of the run; more if the count was lowered during a run.
        if (params.reversalCount >= params.reversalValues.size())
            params.reversalValues.resize(params.reversalCount + 1);
        params.reversalValues[params.reversalCount] = next.reversalValues.last();
        ++params.reversalCount;
    }
}

void MainWindow::applyStep()
{
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    if (!tested)
        return;
    setDeviantValue(*tested, params,
                    steppedValue(staircaseRule(params), deviantValue(*tested, params), params.stepDirection,
                                 params.reversalCount));
    // The deviant's fields show the stepped value (and a lower tone's carrier).
    for (const PanelField &field : panelFields()) {
        const bool steppedField = field.member.pair == tested->values && field.member.index == 1;
        const bool carrierField = tested->deviantIsLowerTone && field.reset.kind == DeviantReset::LowerTone;
        if (steppedField || carrierField)
            writeField(field.edit);
    }
}
