#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "pcm.h"
#include "procedure/journal.h"
#include "procedure/journalfile.h"
#include "pulseoutput.h"
#include "procedure/trialtiming.h"
#include "trialstream.h"
#include "subject/subjectwindow.h"
#include "synthesis/soundset.h"
#include "subject/listenerprotocol.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
// How much sound the server holds ahead of what is heard (ms). The output is fed from the GUI
// thread; after each answer that thread is busy for some 10 ms (charts, their repaint, the
// journal), and the feeding keeps the buffer full to within a few ms, so 200 ms keep a busy moment
// (of well over 100 ms) from running the device dry. Its only other effect is the earliest moment after an answer a trial can start.
const int outputBufferMs = 200;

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

// A device the server suspended while idle wakes as a stream starts on it; one that stays suspended
// longer than this (ms) was suspended on purpose and plays nothing.
const int deviceWakeMs = 500;

int msUntil(qint64 ns)
{
    const qint64 left = ns - TrialStream::nowNs();
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

// What the experimenter is told an output's error means.
QString describeAudioError(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return "the audio device could not be opened";
    case QAudio::IOError:
        return "writing to the audio device failed";
    case QAudio::UnderrunError:
        return "the audio output ran out of data (an underrun)";
    case QAudio::FatalError:
        return "the audio device or the sound server went away";
    case QAudio::NoError:
        break;
    }
    return "the audio output stopped";
}

bool sameDevice(const OutputDevice &a, const OutputDevice &b)
{
    return a.name == b.name && a.sampleRate == b.sampleRate;
}

QString describeDevice(const OutputDevice &device)
{
    return QString("%1 at %2 Hz").arg(device.name).arg(device.sampleRate);
}
} // namespace

void MainWindow::setupAudio()
{
    deviantInInterval.fill(false, qMax(nIntervals, 0));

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

    // Holds the lights back when a trial had to start later than one period after the answer, or
    // when the clock learnt that the next sound comes later than the interval timer would light it.
    sequenceStartTimer = new QTimer(this);
    sequenceStartTimer->setSingleShot(true);
    sequenceStartTimer->setTimerType(Qt::PreciseTimer);
    connect(sequenceStartTimer, SIGNAL(timeout()), this, SLOT(startIntervalTimer()));

    audioFormat.setSampleRate(playbackSampleRate(params.samplingRate));
    // Two channels, so that a sound can go to one ear alone (the other then gets exact zeros).
    audioFormat.setChannelCount(2);
    audioFormat.setSampleSize(32);
    audioFormat.setCodec("audio/pcm");
    audioFormat.setByteOrder(QAudioFormat::LittleEndian);
    audioFormat.setSampleType(QAudioFormat::Float);
}

// The format follows the rate the sounds were made at: played at any other rate they would
// change pitch and length. The server converts it to the device's own rate.
void MainWindow::setPlaybackRate(double samplingRate)
{
    audioFormat.setSampleRate(playbackSampleRate(samplingRate));
}

int MainWindow::outputBufferBytes(int rate) const
{
    return int(qint64(rate) * 4 * audioFormat.channelCount() * outputBufferMs / 1000);
}

bool MainWindow::openRunOutput(QString *reason)
{
    closeRunOutput();
    // Asked afresh every time: the server may have come back, or another device become the default.
    outputDevice = PulseOutput::defaultDevice();
    if (!outputDevice.reachable || outputDevice.sampleRate <= 0) {
        *reason = outputDevice.error.isEmpty() ? QString("no audio output device was found") : outputDevice.error;
        return false;
    }
    setPlaybackRate(soundSet->soundSamplingRate > 0.0 ? soundSet->soundSamplingRate : params.samplingRate);
    const int rate = audioFormat.sampleRate();
    if (rate <= 0) {
        *reason = "the sampling rate cannot be played";
        return false;
    }

    PulseOutput *output = new PulseOutput(audioFormat, this);
    output->setBufferSize(outputBufferBytes(rate));
    TrialStream *stream = new TrialStream(rate, output);
    QVector<bool> playing = earChannels(params.ear);
    playing.resize(audioFormat.channelCount());
    stream->setChannels(playing);
    stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Connected only once started: a failure inside start() is read from the output below.
    output->start(stream);
    if (output->state() == QAudio::StoppedState || output->error() != QAudio::NoError) {
        *reason = describeAudioError(output->error());
        output->stop();
        output->deleteLater();
        return false;
    }
    // The device the server gave the stream (not always its default), asked once the stream plays:
    // a server may switch an idle device to the stream's rate (PulseAudio's alternate rate, 48000 Hz
    // beside 44100 Hz), and then converts nothing.
    output->refreshDevice();
    for (int waited = 0; output->deviceSuspended() && waited < deviceWakeMs; waited += 10) {
        QThread::msleep(10);
        output->refreshDevice();
    }
    if (!output->device().name.isEmpty())
        outputDevice = output->device();
    if (output->deviceSuspended()) {
        *reason = "the sound device " + describeDevice(outputDevice) + " is suspended";
        output->stop();
        output->deleteLater();
        return false;
    }
    outputSuspended = false;
    stream->setCapacity(output->bufferSize());
    stream->setHeardProbe([output](qint64 *atNs, qint64 *heardFrame) { return output->heardPosition(atNs, heardFrame); });
    audioOutput = output;
    audioStream = stream;
    connect(audioOutput, SIGNAL(stateChanged(QAudio::State)), this, SLOT(handleStateChanged(QAudio::State)));
    connect(audioOutput, SIGNAL(deviceChanged()), this, SLOT(outputDeviceChanged()));
    audioFailure.clear();
    return true;
}

// Nothing of the run's output stays audible: what the server still holds fades out at once
// (stopFadeFrames()), without the click of a sound cut mid-wave, and the output then deletes
// itself (once control is back in the event loop: it may be the one whose notification is being
// handled).
void MainWindow::closeRunOutput()
{
    PulseOutput *output = audioOutput;
    audioOutput = nullptr;
    audioStream = nullptr;   // the output's child
    if (!output)
        return;
    output->disconnect(this);
    output->fadeOutAndDelete(stopFadeFrames(audioFormat.sampleRate()));
}

void MainWindow::scheduleTrial()
{
    // A box is up: the trial is placed once it has been answered (see pauseForBox()).
    if (liveRun.inProgress && runPaused) {
        trialWaitingForBox = true;
        return;
    }
    const int period = trialPeriodMs();
    sequenceRunning = true;
    intervalIndex = 0;
    trialHeardNs.fill(0, nIntervals + 1);
    lightShownNs.fill(0, nIntervals);
    const qint64 now = TrialStream::nowNs();
    // The timer's lights come one period after the answer, each sound a lead later (see playOneSound()).
    const qint64 wanted = now + qint64(period) * 1'000'000 + (liveRun.inProgress ? qint64(lightLeadMs) * 1'000'000 : 0);

    if (!liveRun.inProgress) {
        // No run output (a trial started without Go): the sequence runs on its nominal times.
        for (int k = 0; k < nIntervals; ++k)
            trialHeardNs[k] = wanted + qint64(k) * period * 1'000'000;
        const int rate = qMax(1, playbackSampleRate(params.samplingRate));
        const int last = deviantInInterval.value(nIntervals - 1, false) ? 1 : 0;
        trialHeardNs[nIntervals] = trialHeardNs[qMax(0, nIntervals - 1)] +
                                   qint64(soundDurationMs(params.nSamples.value(last), rate)) * 1'000'000;
        intervalTimer->start(period);
        return;
    }

    if (!audioOutput) {
        QString reason;
        if (!openRunOutput(&reason)) {
            soundFailed(reason);
            return;
        }
    }
    // A trial plays only on the device the run's rate check let it play on: one the output was
    // moved to, or found when it was opened again, is checked at Retry first.
    if (!deviceChange.isEmpty() || !sameDevice(outputDevice, checkedDevice)) {
        const QString what = !deviceChange.isEmpty()
                                 ? deviceChange
                                 : "the output is now on another device, " + describeDevice(outputDevice);
        deviceChange.clear();
        soundFailed(what);
        return;
    }
    // Private copies: a synthesis during the trial cannot change the sounds in progress.
    const int rate = audioFormat.sampleRate();
    if (soundSet->trialSounds.size() != nIntervals)
        makeTrialSounds();
    QVector<PlacedSound> sounds;
    for (int k = 0; k < nIntervals; ++k) {
        const int sound = deviantInInterval.value(k, false) ? 1 : 0;
        sounds.append({intervalOnsetSample(k, period, rate), float32LittleEndian(soundSet->trialSounds[k], params.nSamples.value(sound))});
    }
    const qint64 start = audioStream->placeTrial(sounds, wanted);
    noteRunDevice();
    for (int k = 0; k < nIntervals; ++k)
        trialHeardNs[k] = audioStream->heardAtNs(start + sounds[k].onset);
    trialHeardNs[nIntervals] = audioStream->heardAtNs(audioStream->trialEnd());

    // The lights follow the sounds: when the trial could not start one period after the answer
    // (a period shorter than the output's buffer), they wait for it. The first light comes as that
    // timer fires, so it is set for the moment the first sound is heard.
    const qint64 late = trialHeardNs.value(0) - wanted;
    if (late > 500'000)
        sequenceStartTimer->start(msUntil(trialHeardNs.value(0) - qint64(lightLeadMs) * 1'000'000));
    else
        intervalTimer->start(period);
}

// When interval `k` (0-based, or nIntervals for the trial's end) of the placed trial is heard, by
// the clock as it stands now: the stream may have moved the trial, and the clock learns on.
qint64 MainWindow::heardNowNs(int k) const
{
    if (!audioStream || audioStream->trialStart() < 0)
        return trialHeardNs.value(k);
    if (k >= nIntervals)
        return audioStream->heardAtNs(audioStream->trialEnd());
    const int period = trialPeriodMs();
    return audioStream->heardAtNs(audioStream->trialStart() + intervalOnsetSample(k, period, audioFormat.sampleRate()));
}

// True when light k (0-based), shown at `shownNs`, came within the tolerance of its sound; otherwise
// the trial is failed: the listener saw another moment than the one heard.
bool MainWindow::lightInStep(int k, qint64 shownNs)
{
    const qint64 off = shownNs - heardNowNs(k);
    if (off >= -qint64(lightEarlyToleranceMs) * 1'000'000 && off <= qint64(lightLateToleranceMs) * 1'000'000)
        return true;
    soundFailed(QString("the light of interval %1 came %2 ms %3 its sound")
                    .arg(k + 1)
                    .arg(qAbs(off) / 1e6, 0, 'f', 1)
                    .arg(off > 0 ? "after" : "before"));
    return false;
}

void MainWindow::startIntervalTimer()
{
    if (!sequenceRunning)
        return;
    // The clock may have learnt meanwhile that the next sound comes later still.
    if (liveRun.inProgress && audioStream && audioStream->trialStart() >= 0) {
        const qint64 wake = heardNowNs(intervalIndex) - qint64(lightLeadMs) * 1'000'000;
        if (wake - TrialStream::nowNs() > 1'000'000) {
            sequenceStartTimer->start(msUntil(wake));
            return;
        }
    }
    intervalTimer->start(trialPeriodMs());
    playOneSound();
}

void MainWindow::playOneSound()
{
    // A time-out after the last interval has started lights nothing: the sequence ends when that
    // sound has been heard.
    if (!sequenceRunning || intervalIndex < 0 || intervalIndex >= nIntervals)
        return;
    if (liveRun.inProgress && audioStream && audioStream->trialStart() >= 0) {
        // The timer comes a lead before the sound: the light waits for it. When the clock has
        // learnt that the sound comes later still, the timer is set again for it.
        const qint64 due = heardNowNs(intervalIndex);
        if (due - TrialStream::nowNs() > qint64(lightLeadMs + 1) * 1'000'000) {
            intervalTimer->stop();
            sequenceStartTimer->start(msUntil(due - qint64(lightLeadMs) * 1'000'000));
            return;
        }
        TrialStream::waitUntilNs(due);
        const qint64 shown = TrialStream::nowNs();
        if (!lightInStep(intervalIndex, shown))
            return;
        lightShownNs[intervalIndex] = shown;
    }
    ++intervalIndex;
    if (intervalIndex == nIntervals) {
        if (liveRun.inProgress && audioStream && audioStream->trialEnd() >= 0)
            trialHeardNs[nIntervals] = audioStream->heardAtNs(audioStream->trialEnd());   // the clock's latest word
        lastSoundDeadlineNs = trialHeardNs.value(nIntervals) + qint64(lastSoundGraceMs) * 1'000'000;
        sequenceWatchdog->start(msUntil(trialHeardNs.value(nIntervals)));
    }
    emit soundPlaying(intervalIndex);
}

void MainWindow::doNothing() {}

void MainWindow::handleStateChanged(QAudio::State audioState)
{
    PulseOutput *output = qobject_cast<PulseOutput *>(sender());
    if (!output || output != audioOutput)
        return;
    if (audioState == QAudio::StoppedState && output->error() != QAudio::NoError) {
        qWarning("Audio stopped unexpectedly");
        soundFailed(describeAudioError(output->error()));
    } else if (audioState == QAudio::IdleState) {
        // The stream never ends: idle means the device ran dry for a moment, and the gap moved
        // what is heard when.
        if (audioStream)
            audioStream->resetClock();
        // Before any sample of the trial went to the device, the gap only moves when it is heard:
        // the trial is placed anew by the clock learnt afresh. Later it may have cut into a sound.
        const bool trialTouched = !audioStream || audioStream->trialStart() < 0 ||
                                  audioStream->handedOut() > audioStream->trialStart();
        if (sequenceRunning && trialTouched)
            soundFailed(describeAudioError(QAudio::UnderrunError));
    }
}

void MainWindow::outputDeviceChanged()
{
    PulseOutput *output = qobject_cast<PulseOutput *>(sender());
    if (!output || output != audioOutput)
        return;
    const QString what = takeDeviceChange();
    if (what.isEmpty() || !liveRun.inProgress)
        return;
    if (sequenceRunning)
        soundFailed(what);
    else
        deviceChange = what;   // nothing was playing: the next trial, which would play there, fails
}

QString MainWindow::takeDeviceChange()
{
    if (!audioOutput)
        return QString();
    audioOutput->refreshDevice();
    const OutputDevice now = audioOutput->device();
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
    else if (audioOutput->deviceSuspended() && !outputSuspended)
        what = "the sound server suspended the sound device " + describeDevice(now);
    outputSuspended = audioOutput->deviceSuspended();
    outputDevice = now;
    // A trial playing goes on to the new device: the run played on it.
    if (sequenceRunning && !what.isEmpty())
        noteRunDevice();
    return what;
}

void MainWindow::noteRunDevice()
{
    if (!liveRun.inProgress || outputDevice.name.isEmpty())
        return;
    const RunDevice device{outputDevice.name, outputDevice.sampleRate};
    if (!runDevices.isEmpty() && runDevices.last().name == device.name &&
        runDevices.last().samplingRate == device.samplingRate)
        return;
    runDevices.append(device);
    // A journal not made yet takes the list with its first line.
    appendToJournal(journalDeviceLine(device));
}

RunDevice MainWindow::firstRunDevice() const
{
    return runDevices.isEmpty() ? RunDevice{outputDevice.name, outputDevice.sampleRate} : runDevices.first();
}

void MainWindow::soundFailed(const QString &reported)
{
    // The failure may come from a change of device whose notice is still on its way: it is named.
    QString what = reported;
    const QString change = takeDeviceChange();
    if (!change.isEmpty())
        what = change + " (" + reported + ")";
    qWarning("Sound failed: %s", qPrintable(what));
    audioFailure = what;
    if (audioOutput && audioOutput->state() == QAudio::StoppedState)
        closeRunOutput();
    // Between trials nothing was lost: the next trial opens the output again (on a device changed
    // meanwhile, it fails).
    if (!sequenceRunning) {
        if (!change.isEmpty() && liveRun.inProgress)
            deviceChange = change;
        return;
    }
    trialFailed = true;
    // Kept for the parameters file: the trial, what failed, when and on which device; the outcome
    // once decided.
    TrialFailure failure;
    failure.trial = params.trialCount;
    failure.what = what;
    failure.time = isoTimeWithOffset(QDateTime::currentDateTime());
    if (outputDevice.reachable && !outputDevice.name.isEmpty())
        failure.device = {outputDevice.name, outputDevice.sampleRate};
    if (liveRun.inProgress)
        liveRun.track.recordFailure(failure);
    stopSequence();
    // Nothing more sounds until Retry: what the server still holds of the trial is dropped with the
    // output, and Retry opens a new one.
    closeRunOutput();
    emit soundPlaying(ListenerProtocol::SoundFailed);
    // Asked once control is back in the event loop: this may run inside the output's own call.
    QMetaObject::invokeMethod(this, "askAfterSoundFailure", Qt::QueuedConnection);
}

void MainWindow::askAfterSoundFailure()
{
    QString what = audioFailure;
    while (liveRun.inProgress && trialFailed) {
        // With a journal the run can also be set aside and continued at the next program start; not
        // with one that could not be written (a full disk, a size limit): it lacks answers.
        const bool journalled = liveRun.journal && !liveRun.journal->path().isEmpty() && !liveRun.journalFailed;
        QString text = QString("The sound of trial %1 did not play in full: %2.\n\n"
                               "The trial was not scored; the %3 trials answered before it are kept.\n"
                               "Retry: play the trial again at the same tested value, its deviant in a newly "
                               "drawn interval (the sound must work again first).\n"
                               "Abort: end the run and keep the answered trials.")
                           .arg(params.trialCount)
                           .arg(what)
                           .arg(params.trials.size());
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
        if (!liveRun.inProgress || !trialFailed)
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
        if (audioOutput || openRunOutput(&reason)) {
            // Another device than the run's is checked as Go checks it.
            if (!sameDevice(outputDevice, checkedDevice)) {
                const OutputDevice candidate = outputDevice;
                if (!deviceRateAccepts("switch the output to a device that can play them and choose Retry, or "
                                       "choose Abort")) {
                    closeRunOutput();
                    what = "the sound device " + describeDevice(candidate) + " cannot play these sounds";
                    continue;
                }
                checkedDevice = outputDevice;
            }
            if (!liveRun.inProgress || !trialFailed)
                return;
            trialFailed = false;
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

// Stops the sequence where it is: no more lights, nothing more of the trial placed in the stream.
void MainWindow::stopSequence()
{
    sequenceRunning = false;
    reactionClockWaiting = false;
    answerDue = false;
    trialWaitingForBox = false;
    if (sequenceWatchdog)
        sequenceWatchdog->stop();
    if (sequenceStartTimer)
        sequenceStartTimer->stop();
    if (intervalTimer)
        intervalTimer->stop();
    if (audioStream)
        audioStream->clearTrial();
}

// Ends a sequence without its end (no reaction clock, no soundPlaying(-1)) and the run's output
// with it: nothing is left playing.
void MainWindow::abandonSequence()
{
    stopSequence();
    closeRunOutput();
}

void MainWindow::lastSoundDue()
{
    if (!sequenceRunning)
        return;
    // Heard in full only if the output took every sample of the trial. While it runs it takes the
    // rest as the device plays (the clock may have learnt since that the end comes later); one that
    // has not taken it a grace period after the end was due has cut the sound short.
    // Heard only while the server still ran: one lost before the last sample was due to be heard
    // (it held the samples it had been handed, unplayed) cut the trial short.
    if (liveRun.inProgress && audioOutput && audioOutput->lostAtNs() != 0 &&
        audioOutput->lostAtNs() < trialHeardNs.value(nIntervals)) {
        soundFailed(describeAudioError(QAudio::FatalError));
        return;
    }
    if (liveRun.inProgress && (!audioStream || audioStream->handedOut() < audioStream->trialEnd())) {
        const qint64 now = TrialStream::nowNs();
        if (audioStream && audioOutput && audioOutput->state() != QAudio::StoppedState && now < lastSoundDeadlineNs) {
            sequenceWatchdog->start(std::max(10, msUntil(audioStream->heardAtNs(audioStream->trialEnd()))));
            return;
        }
        soundFailed("the last sound was cut short");
        return;
    }
    if (liveRun.inProgress && audioStream && audioStream->trialStart() >= 0) {
        // The clock may have learnt since the last light that the end comes later: the answer
        // buttons wait for it. And every light is judged again against the clock as it now
        // stands, so that a trial whose lights were not where its sounds were is not scored.
        const qint64 end = heardNowNs(nIntervals);
        if (end - TrialStream::nowNs() > 500'000) {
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

void MainWindow::endSequence()
{
    if (!sequenceRunning)
        return;
    sequenceRunning = false;
    sequenceWatchdog->stop();
    intervalTimer->stop();
    ++completedSequences;
    answerDue = true;
    // Under a box the answer phase begins once it has been answered (see resumeAfterBox()).
    if (!(liveRun.inProgress && runPaused))
        beginAnswerPhase();
}

void MainWindow::beginAnswerPhase()
{
    // No reaction time counts a moment the listener could not see the window: while it is hidden or
    // minimized the clock waits for it to be shown (see eventFilter).
    reactionClockWaiting = subjectWindow && liveRun.inProgress && (subjectWindow->isHidden() || subjectWindow->isMinimized());
    if (!reactionClockWaiting)
        startReactionClock();
    emit soundPlaying(ListenerProtocol::LastSoundHeard);
}

void MainWindow::startReactionClock()
{
    reactionClockWaiting = false;
    reactionPausedMs = 0;
    if (reactionTimer->isValid())
        reactionTimer->restart();
    else
        reactionTimer->start();
}
