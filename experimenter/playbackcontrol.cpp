#include "dialogs.h"
#include "mainwindow.h"

#include "audio/pcm.h"
#include "audio/pulseoutput.h"
#include "audio/sequenceoutput.h"
#include "audio/trialsequence.h"
#include "audio/trialstream.h"
#include "procedure/journal.h"
#include "synthesis/soundset.h"
#include "subject/subjectwindow.h"
#include "subject/listenerprotocol.h"

#include <QThread>

namespace {
// How much sound the server holds ahead of what is heard (ms). The output is fed from the GUI
// thread; after each answer that thread is busy for some 10 ms (charts, their repaint, the
// journal), and the feeding keeps the buffer full to within a few ms, so 200 ms keep a busy moment
// (of well over 100 ms) from running the device dry. Its only other effect is the earliest moment after an answer a trial can start.
const int outputBufferMs = 200;

// A device the server suspended while idle wakes as a stream starts on it; one that stays suspended
// longer than this (ms) was suspended on purpose and plays nothing.
const int deviceWakeMs = 500;

// What the experimenter is told an output's error means.
QString describeAudioError(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return outputFaultText(OutputFault::OpenFailed);
    case QAudio::IOError:
        return outputFaultText(OutputFault::WriteFailed);
    case QAudio::UnderrunError:
        return outputFaultText(OutputFault::Underrun);
    case QAudio::FatalError:
        return outputFaultText(OutputFault::ServerGone);
    case QAudio::NoError:
        break;
    }
    return outputFaultText(OutputFault::Stopped);
}

// Two channels, so that a sound can go to one ear alone (the other then gets exact zeros).
const int outputChannels = 2;
} // namespace

void MainWindow::setupAudio()
{
    connect(sequence, SIGNAL(intervalLit(int)), this, SIGNAL(soundPlaying(int)));
    connect(sequence, SIGNAL(lastSoundHeard()), this, SLOT(beginAnswerPhase()));
    connect(sequence, SIGNAL(failed(QString)), this, SLOT(soundFailed(QString)));

    sequence->playbackRate = playbackSampleRate(params.samplingRate);
}

QAudioFormat MainWindow::outputFormat() const
{
    QAudioFormat format;
    format.setSampleRate(sequence->playbackRate);
    format.setChannelCount(outputChannels);
    format.setSampleSize(32);
    format.setCodec("audio/pcm");
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::Float);
    return format;
}

// The format follows the rate the sounds were made at: played at any other rate they would
// change pitch and length. The server converts it to the device's own rate.
void MainWindow::setPlaybackRate(double samplingRate)
{
    sequence->playbackRate = playbackSampleRate(samplingRate);
}

int MainWindow::outputBufferBytes(int rate) const
{
    return int(qint64(rate) * 4 * outputChannels * outputBufferMs / 1000);
}

bool MainWindow::openRunOutput(QString *reason)
{
    closeRunOutput();
    // Asked afresh every time: the server may have come back, or another device become the default.
    OutputDevice &outputDevice = sequence->outputDevice;
    outputDevice = PulseOutput::defaultDevice();
    if (!outputDevice.reachable || outputDevice.sampleRate <= 0) {
        *reason = outputDevice.error.isEmpty() ? QString("no audio output device was found") : outputDevice.error;
        return false;
    }
    setPlaybackRate(soundSet->soundSamplingRate > 0.0 ? soundSet->soundSamplingRate : params.samplingRate);
    const int rate = sequence->playbackRate;
    if (rate <= 0) {
        *reason = "the sampling rate cannot be played";
        return false;
    }

    PulseOutput *output = new PulseOutput(outputFormat(), this);
    output->setBufferSize(outputBufferBytes(rate));
    TrialStream *stream = new TrialStream(rate, output);
    QVector<bool> playing = earChannels(params.ear);
    playing.resize(outputChannels);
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
    stream->setCapacity(output->bufferSize());
    stream->setHeardProbe([output](qint64 *atNs, qint64 *heardFrame) { return output->heardPosition(atNs, heardFrame); });
    sequence->takeOutput(output, stream);
    connect(output, SIGNAL(stateChanged(QAudio::State)), this, SLOT(handleStateChanged(QAudio::State)));
    connect(output, SIGNAL(deviceChanged()), this, SLOT(outputDeviceChanged()));
    return true;
}

// Nothing of the run's output stays audible: what the server still holds fades out at once
// (stopFadeFrames()), without the click of a sound cut mid-wave, and the output then deletes
// itself (once control is back in the event loop: it may be the one whose notification is being
// handled).
void MainWindow::closeRunOutput()
{
    if (auto *output = dynamic_cast<PulseOutput *>(sequence->runOutput()))
        output->disconnect(this);
    sequence->closeOutput();
}

void MainWindow::scheduleTrial()
{
    // A box is up: the trial is placed once it has been answered (see pauseForBox()).
    if (liveRun.inProgress && sequence->runPaused) {
        sequence->trialWaitingForBox = true;
        return;
    }
    sequence->beginTrial(liveRun.inProgress);
    if (!liveRun.inProgress)
        return;

    if (!sequence->runOutput()) {
        QString reason;
        if (!openRunOutput(&reason)) {
            soundFailed(reason);
            return;
        }
    }
    // A trial plays only on the device the run's rate check let it play on: one the output was
    // moved to, or found when it was opened again, is checked at Retry first.
    if (!sequence->deviceChange.isEmpty() || !sameDevice(sequence->outputDevice, sequence->checkedDevice)) {
        const QString what = !sequence->deviceChange.isEmpty()
                                 ? sequence->deviceChange
                                 : "the output is now on another device, " + describeDevice(sequence->outputDevice);
        sequence->deviceChange.clear();
        soundFailed(what);
        return;
    }
    if (soundSet->trialSounds.size() != sequence->nIntervals)
        makeTrialSounds();
    sequence->placeSounds(soundSet->trialSounds);
    noteRunDevice();
}

qint64 MainWindow::heardNowNs(int k) const
{
    return sequence->heardNowNs(k);
}

bool MainWindow::lightInStep(int k, qint64 shownNs)
{
    return sequence->lightInStep(k, shownNs);
}

void MainWindow::startIntervalTimer()
{
    sequence->startIntervalTimer();
}

void MainWindow::playOneSound()
{
    sequence->playOneSound();
}

void MainWindow::doNothing() {}

void MainWindow::handleStateChanged(QAudio::State audioState)
{
    PulseOutput *output = qobject_cast<PulseOutput *>(sender());
    if (!output || static_cast<SequenceOutput *>(output) != sequence->runOutput())
        return;
    if (audioState == QAudio::StoppedState && output->error() != QAudio::NoError) {
        qWarning("Audio stopped unexpectedly");
        soundFailed(describeAudioError(output->error()));
    } else if (audioState == QAudio::IdleState) {
        sequence->outputRanDry();
    }
}

void MainWindow::outputDeviceChanged()
{
    PulseOutput *output = qobject_cast<PulseOutput *>(sender());
    if (!output || static_cast<SequenceOutput *>(output) != sequence->runOutput())
        return;
    const QString what = takeDeviceChange();
    if (what.isEmpty() || !liveRun.inProgress)
        return;
    if (sequence->sequenceRunning)
        soundFailed(what);
    else
        sequence->deviceChange = what;   // nothing was playing: the next trial, which would play there, fails
}

QString MainWindow::takeDeviceChange()
{
    const QString what = sequence->takeDeviceChange();
    // A trial playing goes on to the new device: the run played on it.
    if (sequence->sequenceRunning && !what.isEmpty())
        noteRunDevice();
    return what;
}

void MainWindow::noteRunDevice()
{
    const OutputDevice &outputDevice = sequence->outputDevice;
    if (!liveRun.inProgress || outputDevice.name.isEmpty())
        return;
    const RunDevice device{outputDevice.name, outputDevice.sampleRate};
    if (!liveRun.devices.isEmpty() && liveRun.devices.last().name == device.name &&
        liveRun.devices.last().samplingRate == device.samplingRate)
        return;
    liveRun.devices.append(device);
    // A journal not made yet takes the list with its first line.
    appendToJournal(journalDeviceLine(device));
}

void MainWindow::soundFailed(const QString &reported)
{
    // The failure may come from a change of device whose notice is still on its way: it is named.
    QString what = reported;
    const QString change = takeDeviceChange();
    if (!change.isEmpty())
        what = change + " (" + reported + ")";
    qWarning("Sound failed: %s", qPrintable(what));
    sequence->audioFailure = what;
    if (sequence->runOutput() && sequence->runOutput()->outputStopped())
        closeRunOutput();
    // Between trials nothing was lost: the next trial opens the output again (on a device changed
    // meanwhile, it fails).
    if (!sequence->sequenceRunning) {
        if (!change.isEmpty() && liveRun.inProgress)
            sequence->deviceChange = change;
        return;
    }
    sequence->trialFailed = true;
    // Kept for the parameters file: the trial, what failed, when and on which device; the outcome
    // once decided.
    TrialFailure failure;
    // An interleaved run's trials are numbered in the run, not in their track.
    failure.trial = liveRun.interleaved.active() ? liveRun.runTrials().size() + 1 : liveRun.track.trialCount;
    failure.what = what;
    failure.time = isoTimeWithOffset(QDateTime::currentDateTime());
    const OutputDevice &outputDevice = sequence->outputDevice;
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

// Stops the sequence where it is: no more lights, nothing more of the trial placed in the stream.
void MainWindow::stopSequence()
{
    sequence->stopSequence();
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
    sequence->lastSoundDue();
}

void MainWindow::endSequence()
{
    sequence->endSequence();
}

void MainWindow::beginAnswerPhase()
{
    // No reaction time counts a moment the listener could not see the window: while it is hidden or
    // minimized the clock waits for it to be shown (see eventFilter).
    sequence->beginAnswerPhase(subjectWindow && liveRun.inProgress && (subjectWindow->isHidden() || subjectWindow->isMinimized()));
    emit soundPlaying(ListenerProtocol::LastSoundHeard);
}

void MainWindow::startReactionClock()
{
    sequence->startReactionClock();
}

void MainWindow::playTrialAfterBox()
{
    if (!liveRun.inProgress || sequence->runPaused || !sequence->trialWaitingForBox || sequence->sequenceRunning ||
        sequence->trialFailed)
        return;
    sequence->trialWaitingForBox = false;
    scheduleTrial();
}
