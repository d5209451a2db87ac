#pragma once

#include "outputdevice.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class QElapsedTimer;
class QTimer;
class SequenceOutput;
class TrialStream;
struct SessionParameters;

// One trial's sequence of four intervals, with no widget: the trial placed in the run's stream,
// the moments its lights come (each in step with its sound as the stream's clock says it is heard),
// the end of its last sound, and the reaction clock of the answer that follows, paused while a box
// is up. It reports upward by its signals only and never asks anything itself.
//
// Times are monotonic ns on the sequence's clock (useClock(); the real one by default), periods ms.
class TrialSequence : public QObject
{
    Q_OBJECT

public:
    // `parameters` (the run's, read as each trial starts) outlives the sequence.
    explicit TrialSequence(const SessionParameters *parameters, QObject *parent = nullptr);
    ~TrialSequence() override;

    // The clock the sequence reads and the wait for a moment on it (a test passes its own, so that
    // a trial runs in simulated time); the stream's clock is set apart (TrialStream::setClock()).
    void useClock(std::function<qint64()> now, std::function<void(qint64)> waitUntil);
    qint64 clockNs() const { return clock(); }

    // One interval's period (ms): the silent interval and the longer of the two sounds.
    int periodMs() const;

    // The run's output, started on `stream` (which goes with it) and playing on outputDevice: the
    // sequence holds it from now on, until closeOutput().
    void takeOutput(SequenceOutput *output, TrialStream *stream);
    // Nothing of the run's output stays audible: what the server still holds fades out at once
    // (stopFadeFrames()), without the click of a sound cut mid-wave, and the output then deletes
    // itself.
    void closeOutput();
    SequenceOutput *runOutput() const { return output; }   // null while the run has none
    TrialStream *stream() const { return trialStream; }
    // What became of the output's device since the sequence last looked (outputDevice): empty while
    // it plays on as it did; otherwise the change as the experimenter is told it, outputDevice then
    // being the device now in use.
    QString takeDeviceChange();

    // The listener answered now: the next trial's first sound is due one period from this moment,
    // whatever making it takes (beginTrial()). Forgotten once that trial begins, and when a box
    // comes up or the run's output is taken or closed: those trials are timed from when they begin.
    void answerReceived();
    // A trial begins: with an output (a run) its first sound is due one period after the answer, or
    // (no answer before it: "I am ready", Retry, after a box) one period and the lights' 2 ms lead
    // from now, and its lights wait for placeSounds(); without one (a trial started without Go) they
    // run at once, on the nominal times one period from now.
    void beginTrial(bool withOutput);
    // The trial's sounds (one per interval, at the parameters' rate and counts) placed in the stream
    // for the moment beginTrial() chose (as soon as the stream allows when that has gone), and the
    // lights set to follow them.
    void placeSounds(const QVector<QVector<double>> &sounds);
    // When interval k (0-based, or nIntervals for the trial's end) is heard, by the clock as it
    // stands now: the stream may have moved the trial, and the clock learns on.
    qint64 heardNowNs(int k) const;
    // True when light k (0-based), shown at `shownNs`, came at most 15 ms before and 50 ms after its
    // sound; otherwise failed() is emitted: the listener saw another moment than the one heard.
    bool lightInStep(int k, qint64 shownNs);
    void stopSequence();   // no more lights, nothing more of the trial in the stream
    void endSequence();    // the last sound heard: the answer is due
    // The output ran dry for a moment: the clock is learnt afresh, and a trial it cut into fails.
    void outputRanDry();

    // The answer phase: the reaction clock starts, or waits while the listener's window is hidden.
    void beginAnswerPhase(bool windowHidden);
    void startReactionClock();

    // A box came up (`runInProgress`: a run goes on). True when it is the first, and so pauses the
    // run; then *dropOutput tells whether a trial taken back had samples in the output already.
    bool pauseForBox(bool runInProgress, bool *dropOutput);
    // A box was answered; true when it was the last of those that paused the run.
    bool resumeAfterBox();
    // The run goes on after its boxes: the boxes' time leaves the running reaction clock, or an
    // answer that became due under them has its answer phase now (lastSoundHeard()). True when a
    // trial held back waits to be played.
    bool resumeRun();

    QTimer *intervalTimer = nullptr;         // the lights, one period apart
    QElapsedTimer *reactionTimer = nullptr;
    QTimer *sequenceWatchdog = nullptr;      // ends the sequence when the last sound has been heard
    QTimer *sequenceStartTimer = nullptr;    // holds the lights back for a trial (or a sound) that comes late
    int completedSequences = 0;
    int nIntervals = 4;
    int intervalIndex = 0;
    bool sequenceRunning = false;            // from a trial's start to the end of its last sound
    bool reactionClockWaiting = false;       // the answer is due while the listener's window is not shown
    bool answerDue = false;                  // from the end of a trial's last sound to its answer
    qint64 reactionPausedMs = 0;             // the boxes' time within the running reaction clock (ms)
    int boxesUp = 0;                         // boxes and dialogs open now (one may open from another)
    bool runPaused = false;                  // a run was in progress when the first of them came up
    qint64 pausedAtNs = 0;                   // when
    bool answerDueAtPause = false;           // the reaction clock was running then
    bool trialWaitingForBox = false;         // the trial to play once the boxes are answered
    QVector<bool> deviantInInterval;
    QVector<qint64> trialHeardNs;            // when each sound of the trial is heard, then its end
    QVector<qint64> lightShownNs;            // when each light of the trial was shown
    qint64 placedNs = 0;                     // when the trial's sounds were placed in the stream
    qint64 lastSoundDeadlineNs = 0;          // after this the last sound counts as cut short if not all played
    int playbackRate = 0;                    // Hz the run's output plays at: the rate the sounds were made at
    OutputDevice outputDevice;               // the device the run's output plays on (Go, Retry, and as the server moves it)
    bool outputSuspended = false;            // the server suspended that device (told once)
    OutputDevice checkedDevice;              // the device the rate check last let the run play on (Go, Retry)
    QString deviceChange;                    // the device changed between trials: the next trial fails with it
    bool trialFailed = false;                // the current trial's sound did not play in full: not scored
    QString audioFailure;                    // what failed last, as the experimenter is told

signals:
    void intervalLit(int k);                 // the light of interval k (1 to 4) is on, as its sound is heard
    void lastSoundHeard();                   // the answer phase may begin
    void failed(const QString &reason);      // the trial's sound or lights went wrong: it is not scored

public slots:
    void playOneSound();
    void startIntervalTimer();
    void lastSoundDue();

private:
    int msUntil(qint64 ns) const;
    int outputRate() const;

    const SessionParameters *params;
    std::function<qint64()> clock;
    std::function<void(qint64)> waitUntil;
    TrialStream *trialStream = nullptr;
    SequenceOutput *output = nullptr;
    bool withStream = false;                 // the trial playing goes to the stream
    qint64 wantedNs = 0;                     // when its first sound and light should come
    qint64 answeredNs = -1;                  // when the answer the next trial follows came; -1: none
    bool timedFromAnswer = false;            // the trial begun last is timed from an answer's moment
};
