#include "trialsequence.h"

#include "monotonicclock.h"
#include "pcm.h"
#include "sequenceoutput.h"
#include "trialstream.h"
#include "procedure/sessionparameters.h"
#include "procedure/trialtiming.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {
// How long past its expected end the last sound may take to be handed to the device before it
// counts as cut short (ms): the expectation rests on the clock, which may still be learning.
const int lastSoundGraceMs = 2000;

// The lights are set to come this long before their sounds and then wait for them to the
// microsecond, so that a timer's rounding to whole ms and its wake-up cost nothing (ms).
const int lightLeadMs = 2;

// A light that came more than the first limit before its sound, or more than the second after it,
// showed the listener another moment than the one heard (the machine held the program up, or the
// server moved the sound): the trial is not scored (ms). Early, it lights up with the sound before:
// about one frame of a 60 Hz screen is allowed. Late, it still marks its own sound for a while; a
// busy machine delays a timer by some ms, a held-up one by far more.
const int lightEarlyToleranceMs = 15;
const int lightLateToleranceMs = 50;

// A trial whose first sound is heard sooner than this when a box comes up plays on to its end (ms):
// taken back, its output's fall would come after the sound begins. The fall's lead, and 20 ms for
// the question's round trip and the device's own hold.
const qint64 withdrawMarginMs = stopFadeLeadMs + 20;
} // namespace

TrialSequence::TrialSequence(const SessionParameters *parameters, QObject *parent)
    : QObject(parent), params(parameters), clock(&monotonicNs), waitUntil(&waitUntilMonotonicNs)
{
    deviantInInterval.fill(false, nIntervals);

    // Lights the interval buttons, one period apart, in step with the sounds placed in the stream.
    intervalTimer = new QTimer(this);
    intervalTimer->setTimerType(Qt::PreciseTimer);
    connect(intervalTimer, SIGNAL(timeout()), this, SLOT(playOneSound()));

    reactionTimer = new QElapsedTimer;

    // Ends the sequence when the last sound has been heard.
    sequenceWatchdog = new QTimer(this);
    sequenceWatchdog->setSingleShot(true);
    sequenceWatchdog->setTimerType(Qt::PreciseTimer);
    connect(sequenceWatchdog, SIGNAL(timeout()), this, SLOT(lastSoundDue()));

    // Starts the lights a lead before a trial's first sound when the interval timer, started as the
    // trial is placed, would not come then: after an answer whose next trial took part of the period
    // to make, or when a trial had to start later than it was wanted; and holds a light back when
    // the clock learnt that its sound comes later than the interval timer would light it.
    sequenceStartTimer = new QTimer(this);
    sequenceStartTimer->setSingleShot(true);
    sequenceStartTimer->setTimerType(Qt::PreciseTimer);
    connect(sequenceStartTimer, SIGNAL(timeout()), this, SLOT(startIntervalTimer()));
}

TrialSequence::~TrialSequence()
{
    delete reactionTimer;
}

void TrialSequence::useClock(std::function<qint64()> now, std::function<void(qint64)> wait)
{
    clock = std::move(now);
    waitUntil = std::move(wait);
}

int TrialSequence::periodMs() const
{
    return intervalPeriodMs(params->silentInterval, params->duration.value(0), params->duration.value(1));
}

void TrialSequence::takeOutput(SequenceOutput *runOutput, TrialStream *stream)
{
    answeredNs = -1;
    output = runOutput;
    trialStream = runOutput ? stream : nullptr;
    outputSuspended = false;
    audioFailure.clear();
}

void TrialSequence::closeOutput()
{
    SequenceOutput *closed = output;
    answeredNs = -1;
    output = nullptr;
    trialStream = nullptr;   // the output's
    if (closed)
        closed->fadeOutAndDelete(stopFadeFrames(playbackRate));
}

QString TrialSequence::takeDeviceChange()
{
    if (!output)
        return QString();
    output->refreshDevice();
    const OutputDevice now = output->device();
    if (now.name.isEmpty())
        return QString();
    QString what;
    if (now.name != outputDevice.name)
        what = "the sound server moved the output to another device, " + describeDevice(now);
    else if (now.sampleRate != outputDevice.sampleRate)
        what = QString("the sound device %1 changed its rate from %2 Hz to %3 Hz")
                   .arg(now.name)
                   .arg(outputDevice.sampleRate)
                   .arg(now.sampleRate);
    else if (output->deviceSuspended() && !outputSuspended)
        what = "the sound server suspended the sound device " + describeDevice(now);
    outputSuspended = output->deviceSuspended();
    outputDevice = now;
    return what;
}

int TrialSequence::msUntil(qint64 ns) const
{
    const qint64 left = ns - clock();
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

int TrialSequence::outputRate() const
{
    return trialStream ? trialStream->streamRate() : playbackSampleRate(params->samplingRate);
}

void TrialSequence::answerReceived()
{
    answeredNs = clock();
}

void TrialSequence::beginTrial(bool withOutput)
{
    const int period = periodMs();
    const qint64 answered = answeredNs;
    answeredNs = -1;
    withStream = withOutput;
    sequenceRunning = true;
    intervalIndex = 0;
    trialHeardNs.fill(0, nIntervals + 1);
    lightShownNs.fill(0, nIntervals);
    // After an answer the period runs from the answer: the journal line and the trial's sounds were
    // made within it. Otherwise the trial follows once it is made: the interval timer, started as it
    // is placed, comes one period later and the first sound a lead after that (see playOneSound()).
    timedFromAnswer = withOutput && answered >= 0;
    if (timedFromAnswer)
        wantedNs = answered + qint64(period) * 1'000'000;
    else
        wantedNs = clock() + qint64(period) * 1'000'000 + (withOutput ? qint64(lightLeadMs) * 1'000'000 : 0);
    if (withOutput)
        return;
    // No run output (a trial started without Go): the sequence runs on its nominal times.
    for (int k = 0; k < nIntervals; ++k)
        trialHeardNs[k] = wantedNs + qint64(k) * period * 1'000'000;
    const int nominalRate = qMax(1, playbackSampleRate(params->samplingRate));
    const int last = deviantInInterval.value(nIntervals - 1, false) ? 1 : 0;
    trialHeardNs[nIntervals] = trialHeardNs[qMax(0, nIntervals - 1)] +
                               qint64(soundDurationMs(params->nSamples.value(last), nominalRate)) * 1'000'000;
    intervalTimer->start(period);
}

void TrialSequence::placeSounds(const QVector<QVector<double>> &trialSounds)
{
    if (!sequenceRunning)
        return;
    if (!trialStream) {
        emit failed("no output was open to play the trial");
        return;
    }
    const int period = periodMs();
    // Private copies: a synthesis during the trial cannot change the sounds in progress.
    QVector<PlacedSound> sounds;
    for (int k = 0; k < nIntervals; ++k) {
        const int sound = deviantInInterval.value(k, false) ? 1 : 0;
        sounds.append({intervalOnsetSample(k, period, outputRate()),
                       float32LittleEndian(trialSounds.value(k), params->nSamples.value(sound))});
    }
    placedNs = clock();
    const qint64 start = trialStream->placeTrial(sounds, wantedNs);
    for (int k = 0; k < nIntervals; ++k)
        trialHeardNs[k] = trialStream->heardAtNs(start + sounds[k].onset);
    trialHeardNs[nIntervals] = trialStream->heardAtNs(trialStream->trialEnd());

    // The lights follow the sounds, the first timer a lead before the first sound. The interval
    // timer started now comes one period from now: when that is not then (the trial's making took
    // part of the period after the answer, or the trial could not start when wanted: a period
    // shorter than the output's buffer, or the making outlasted the period), the start timer
    // brings the first light, and the interval timer starts with it (startIntervalTimer()).
    // A trial that follows its making ("I am ready", Retry, a box) keeps the interval timer started
    // now unless the trial had to start later than wanted: its first sound is due one period and the
    // lead after it was begun, and the light waits for the sound as every light does.
    const qint64 firstTimerNs = trialHeardNs.value(0) - qint64(lightLeadMs) * 1'000'000;
    const qint64 off = timedFromAnswer ? firstTimerNs - (clock() + qint64(period) * 1'000'000)
                                       : trialHeardNs.value(0) - wantedNs;
    if (off > 500'000 || (timedFromAnswer && off < -500'000))
        sequenceStartTimer->start(msUntil(firstTimerNs));
    else
        intervalTimer->start(period);
}

qint64 TrialSequence::heardNowNs(int k) const
{
    if (!trialStream || trialStream->trialStart() < 0)
        return trialHeardNs.value(k);
    if (k >= nIntervals)
        return trialStream->heardAtNs(trialStream->trialEnd());
    return trialStream->heardAtNs(trialStream->trialStart() + intervalOnsetSample(k, periodMs(), outputRate()));
}

bool TrialSequence::lightInStep(int k, qint64 shownNs)
{
    const qint64 off = shownNs - heardNowNs(k);
    if (off >= -qint64(lightEarlyToleranceMs) * 1'000'000 && off <= qint64(lightLateToleranceMs) * 1'000'000)
        return true;
    emit failed(QString("the light of interval %1 came %2 ms %3 its sound")
                    .arg(k + 1)
                    .arg(qAbs(off) / 1e6, 0, 'f', 1)
                    .arg(off > 0 ? "after" : "before"));
    return false;
}

void TrialSequence::startIntervalTimer()
{
    if (!sequenceRunning)
        return;
    // The clock may have learnt meanwhile that the next sound comes later still.
    if (withStream && trialStream && trialStream->trialStart() >= 0) {
        const qint64 wake = heardNowNs(intervalIndex) - qint64(lightLeadMs) * 1'000'000;
        if (wake - clock() > 1'000'000) {
            sequenceStartTimer->start(msUntil(wake));
            return;
        }
    }
    intervalTimer->start(periodMs());
    playOneSound();
}

void TrialSequence::playOneSound()
{
    // A time-out after the last interval has started lights nothing: the sequence ends when that
    // sound has been heard.
    if (!sequenceRunning || intervalIndex < 0 || intervalIndex >= nIntervals)
        return;
    if (withStream && trialStream && trialStream->trialStart() >= 0) {
        // The timer comes a lead before the sound: the light waits for it. When the clock has
        // learnt that the sound comes later still, the timer is set again for it.
        const qint64 due = heardNowNs(intervalIndex);
        if (due - clock() > qint64(lightLeadMs + 1) * 1'000'000) {
            intervalTimer->stop();
            sequenceStartTimer->start(msUntil(due - qint64(lightLeadMs) * 1'000'000));
            return;
        }
        waitUntil(due);
        const qint64 shown = clock();
        if (!lightInStep(intervalIndex, shown))
            return;
        lightShownNs[intervalIndex] = shown;
    }
    ++intervalIndex;
    if (intervalIndex == nIntervals) {
        if (withStream && trialStream && trialStream->trialEnd() >= 0)
            trialHeardNs[nIntervals] = trialStream->heardAtNs(trialStream->trialEnd());   // the clock's latest word
        lastSoundDeadlineNs = trialHeardNs.value(nIntervals) + qint64(lastSoundGraceMs) * 1'000'000;
        sequenceWatchdog->start(msUntil(trialHeardNs.value(nIntervals)));
    }
    emit intervalLit(intervalIndex);
}

void TrialSequence::lastSoundDue()
{
    if (!sequenceRunning)
        return;
    // Heard in full only if the output took every sample of the trial. While it runs it takes the
    // rest as the device plays (the clock may have learnt since that the end comes later); one that
    // has not taken it a grace period after the end was due has cut the sound short.
    // Heard only while the server still ran: one lost before the last sample was due to be heard
    // (it held the samples it had been handed, unplayed) cut the trial short.
    if (withStream && output && output->lostAtNs() != 0 && output->lostAtNs() < trialHeardNs.value(nIntervals)) {
        emit failed(outputFaultText(OutputFault::ServerGone));
        return;
    }
    if (withStream && (!trialStream || trialStream->handedOut() < trialStream->trialEnd())) {
        const qint64 now = clock();
        if (trialStream && output && !output->outputStopped() && now < lastSoundDeadlineNs) {
            sequenceWatchdog->start(std::max(10, msUntil(trialStream->heardAtNs(trialStream->trialEnd()))));
            return;
        }
        emit failed("the last sound was cut short");
        return;
    }
    if (withStream && trialStream && trialStream->trialStart() >= 0) {
        // The clock may have learnt since the last light that the end comes later: the answer
        // buttons wait for it. And every light is judged again against the clock as it now
        // stands, so that a trial whose lights were not where its sounds were is not scored.
        const qint64 end = heardNowNs(nIntervals);
        if (end - clock() > 500'000) {
            sequenceWatchdog->start(msUntil(end));
            return;
        }
        for (int k = 0; k < nIntervals; ++k) {
            if (!lightInStep(k, lightShownNs.value(k)))
                return;
        }
    }
    endSequence();
}

void TrialSequence::stopSequence()
{
    sequenceRunning = false;
    reactionClockWaiting = false;
    answerDue = false;
    trialWaitingForBox = false;
    sequenceWatchdog->stop();
    sequenceStartTimer->stop();
    intervalTimer->stop();
    if (trialStream)
        trialStream->clearTrial();
}

void TrialSequence::endSequence()
{
    if (!sequenceRunning)
        return;
    sequenceRunning = false;
    sequenceWatchdog->stop();
    intervalTimer->stop();
    ++completedSequences;
    answerDue = true;
    // Under a box the answer phase begins once it has been answered (see resumeRun()).
    if (!runPaused)
        emit lastSoundHeard();
}

void TrialSequence::outputRanDry()
{
    // The stream never ends: idle means the device ran dry for a moment, and the gap moved what is
    // heard when.
    if (trialStream)
        trialStream->resetClock();
    // Before any sample of the trial went to the device, the gap only moves when it is heard: the
    // trial is placed anew by the clock learnt afresh. Later it may have cut into a sound.
    const bool trialTouched =
        !trialStream || trialStream->trialStart() < 0 || trialStream->handedOut() > trialStream->trialStart();
    if (sequenceRunning && trialTouched)
        emit failed(outputFaultText(OutputFault::Underrun));
}

void TrialSequence::beginAnswerPhase(bool windowHidden)
{
    // No reaction time counts a moment the listener could not see the window: while it is hidden or
    // minimized the clock waits for it to be shown.
    reactionClockWaiting = windowHidden;
    if (!reactionClockWaiting)
        startReactionClock();
}

void TrialSequence::startReactionClock()
{
    reactionClockWaiting = false;
    reactionPausedMs = 0;
    if (reactionTimer->isValid())
        reactionTimer->restart();
    else
        reactionTimer->start();
}

// The box may stay up for minutes: nothing of the run may go on under it. A trial not yet heard is
// taken back whole and placed again once the boxes are answered (one period after that, as after an
// answer); a trial already sounding plays to its end, and its answer phase waits for them.
bool TrialSequence::pauseForBox(bool runInProgress, bool *dropOutput)
{
    *dropOutput = false;
    if (boxesUp++ > 0 || !runInProgress)
        return false;
    runPaused = true;
    pausedAtNs = clock();
    answeredNs = -1;   // a trial taken back, or one not yet begun, follows the box's answer
    answerDueAtPause = answerDue && !reactionClockWaiting;
    const bool placed = trialStream && trialStream->trialStart() >= 0;
    if (sequenceRunning && (!placed || heardNowNs(0) - pausedAtNs > withdrawMarginMs * 1'000'000)) {
        // Samples of it the server already holds are dropped with the output; the trial opens a new one.
        *dropOutput = placed && trialStream->handedOut() > trialStream->trialStart();
        stopSequence();
        trialWaitingForBox = true;
    }
    return true;
}

bool TrialSequence::resumeAfterBox()
{
    if (boxesUp > 0)
        --boxesUp;
    if (boxesUp > 0 || !runPaused)
        return false;
    runPaused = false;
    return true;
}

bool TrialSequence::resumeRun()
{
    if (answerDue) {
        // The clock ran on under the box: its time is taken out of the reaction time. An answer
        // that became due under it has its answer phase now.
        if (answerDueAtPause)
            reactionPausedMs += (clock() - pausedAtNs) / 1'000'000;
        else
            emit lastSoundHeard();
        return false;
    }
    return trialWaitingForBox;
}
