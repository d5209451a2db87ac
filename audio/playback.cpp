#include "experimenter/mainwindow.h"
#include "pcm.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// How long past its nominal end the last sound of a trial may take to report that it has been
// played out before the sequence ends without that report (ms). The report normally comes some
// 20 ms after the end; a device with deep buffers may take a few hundred.
const int idleGraceMs = 2000;
} // namespace

void MainWindow::setupAudio()
{
    deviantInInterval.fill(false, qMax(nIntervals, 0));

    intervalTimer = new QTimer(this);
    // A coarse timer may fire up to 5 % of its period early; a trial's intervals must start
    // exactly one period apart.
    intervalTimer->setTimerType(Qt::PreciseTimer);
    connect(intervalTimer, SIGNAL(timeout()), this, SLOT(playOneSound()));

    reactionTimer = new QElapsedTimer;

    sequenceWatchdog = new QTimer(this);
    sequenceWatchdog->setSingleShot(true);
    sequenceWatchdog->setTimerType(Qt::PreciseTimer);
    connect(sequenceWatchdog, SIGNAL(timeout()), this, SLOT(lastSoundDue()));

    audioFormat.setSampleRate(playbackSampleRate(params.samplingRate));
    audioFormat.setChannelCount(1);
    audioFormat.setSampleSize(32);
    audioFormat.setCodec("audio/pcm");
    audioFormat.setByteOrder(QAudioFormat::LittleEndian);
    audioFormat.setSampleType(QAudioFormat::Float);
    if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(audioFormat))
        qWarning("Raw audio format not supported by backend, cannot play audio.");
}

// The format follows the rate the sounds were made at: played at any other rate they would
// change pitch and length. The device is asked again whenever the rate changes.
void MainWindow::setPlaybackRate(double samplingRate)
{
    const int rate = playbackSampleRate(samplingRate);
    if (rate == audioFormat.sampleRate())
        return;
    audioFormat.setSampleRate(rate);
    if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(audioFormat))
        qWarning("Raw audio format not supported by backend, cannot play audio.");
}

void MainWindow::playOneSound()
{
    // A time-out after the last interval has started plays nothing: the sequence ends when that
    // sound has been played out, or by the watchdog.
    if (intervalIndex < 0 || intervalIndex >= nIntervals)
        return;

    // The previous sound has not reported its end (a silent interval shorter than the output's
    // latency, or an output that stopped with an error).
    if (audioOutput) {
        if (audioOutput->state() == QAudio::ActiveState) {
            // Still playing out its last milliseconds: it goes on alone and is released at its end.
            if (audioBuffer)
                audioBuffer->setParent(audioOutput);
            audioBuffer = nullptr;
            audioOutput = nullptr;
            delete audioBytes;   // the buffer holds its own reference to the data
            audioBytes = nullptr;
        } else {
            releaseAudioObjects();
        }
    }

    const bool deviant = deviantInInterval.value(intervalIndex, false);
    const int k = deviant ? 1 : 0;
    setPlaybackRate(soundSamplingRate > 0.0 ? soundSamplingRate : params.samplingRate);

    // A private copy: a synthesis during playback cannot change the sound in progress.
    audioBytes = new QByteArray(float32LittleEndian(deviant ? soundDev : soundStd, params.nSamples.value(k)));
    const qint64 playedSamples = audioBytes->size() / 4;
    if (audioBytes->isEmpty()) {
        // Nothing to play; an output started on no data would never go idle.
        delete audioBytes;
        audioBytes = nullptr;
    } else {
        audioBuffer = new QBuffer;
        audioBuffer->setData(*audioBytes);
        audioBuffer->open(QIODevice::ReadOnly);
        audioOutput = new QAudioOutput(audioFormat, this);
        connect(audioOutput, SIGNAL(stateChanged(QAudio::State)), this, SLOT(handleStateChanged(QAudio::State)));
        QAudioOutput *output = audioOutput;
        output->start(audioBuffer);
        // Without any device the start fails without a notification; with one, a failure inside
        // start() has already been handled and the objects released.
        if (audioOutput == output && output->state() == QAudio::StoppedState && output->error() != QAudio::NoError) {
            qWarning("Audio stopped unexpectedly");
            releaseAudioObjects();
        }
    }

    if (intervalIndex == 0)
        sequenceRunning = true;
    ++intervalIndex;
    if (intervalIndex == nIntervals) {
        // The end of the sequence is normally the last sound's idle report; this ends it at the
        // sound's nominal end when the sound could not play, and a grace period later when the
        // report never comes.
        lastSoundOverdue = false;
        sequenceWatchdog->start(soundDurationMs(playedSamples, audioFormat.sampleRate()));
    }
    emit soundPlaying(intervalIndex);
}

void MainWindow::doNothing() {}

void MainWindow::handleStateChanged(QAudio::State audioState)
{
    QAudioOutput *output = qobject_cast<QAudioOutput *>(sender());
    if (!output)
        output = audioOutput;
    if (!output)
        return;
    const bool current = output == audioOutput;

    if (audioState == QAudio::StoppedState) {
        if (output->error() == QAudio::NoError)
            return;
        qWarning("Audio stopped unexpectedly");
        if (!current) {
            releaseFinishedOutput(output);
            return;
        }
        releaseAudioObjects();
        // The last sound failed after its nominal end: nothing more is awaited. Before that end
        // the watchdog ends the sequence on time.
        if (sequenceRunning && intervalIndex == nIntervals && lastSoundOverdue)
            endSequence();
    } else if (audioState == QAudio::IdleState) {
        if (!current) {
            releaseFinishedOutput(output);
            return;
        }
        releaseAudioObjects();
        if (sequenceRunning && intervalIndex == nIntervals)
            endSequence();
    }
}

// Releases the objects of the interval now playing. The output may be the one whose notification
// is being handled, even from inside its own start(): it is stopped at once but deleted only once
// control is back in the event loop, and its buffer goes with it.
void MainWindow::releaseAudioObjects()
{
    QAudioOutput *output = audioOutput;
    audioOutput = nullptr;
    if (output) {
        output->disconnect(this);
        output->stop();
    }
    if (audioBuffer) {
        audioBuffer->close();
        if (output)
            audioBuffer->setParent(output);
        else
            delete audioBuffer;
        audioBuffer = nullptr;
    }
    delete audioBytes;
    audioBytes = nullptr;
    if (output)
        output->deleteLater();
}

// An earlier interval's output that was left to play out on its own; its buffer is its child.
void MainWindow::releaseFinishedOutput(QAudioOutput *output)
{
    output->disconnect(this);
    output->stop();
    output->deleteLater();
}

// Ends a sequence without its end: no reaction clock, no soundPlaying(-1), nothing left playing.
void MainWindow::abandonSequence()
{
    sequenceRunning = false;
    lastSoundOverdue = false;
    if (sequenceWatchdog)
        sequenceWatchdog->stop();
    if (intervalTimer)
        intervalTimer->stop();
    releaseAudioObjects();
    const QList<QAudioOutput *> outputs = findChildren<QAudioOutput *>(QString(), Qt::FindDirectChildrenOnly);
    for (QAudioOutput *output : outputs)
        releaseFinishedOutput(output);
}

void MainWindow::lastSoundDue()
{
    if (!sequenceRunning)
        return;
    if (audioOutput && audioOutput->state() != QAudio::StoppedState && !lastSoundOverdue) {
        lastSoundOverdue = true;
        sequenceWatchdog->start(idleGraceMs);
        return;
    }
    if (audioOutput) {
        if (audioOutput->state() == QAudio::StoppedState)
            qWarning("Audio stopped unexpectedly");
        else
            qWarning("Audio did not report the end of the last sound; the sequence was ended without it");
        releaseAudioObjects();
    }
    endSequence();
}

void MainWindow::endSequence()
{
    if (!sequenceRunning)
        return;
    sequenceRunning = false;
    lastSoundOverdue = false;
    sequenceWatchdog->stop();
    intervalTimer->stop();
    if (completedSequences == 0)
        reactionTimer->start();
    else
        reactionTimer->restart();
    ++completedSequences;
    emit soundPlaying(-1);
}
