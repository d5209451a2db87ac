#pragma once

#include "procedure/calibrationtable.h"
#include "procedure/experiment.h"
#include "procedure/liverun.h"
#include "procedure/runfitworker.h"
#include "procedure/runrecord.h"
#include "procedure/session.h"
#include "procedure/sessionparameters.h"
#include "audio/pulseoutput.h"
#include "audio/trialsequence.h"

#include <QAudio>
#include <QAudioFormat>
#include <QDateTime>
#include <QFont>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <list>

class PulseOutput;
class QByteArray;
class JournalFile;
class Cover;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QElapsedTimer;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QScrollArea;
class FitChart;
class QShowEvent;
class QTimer;
class SessionChart;
class ExperimentChart;
struct ExperimentSummary;
class SoundCharts;
class SoundSet;
class StatusText;
class SubjectWindow;
class TrendChart;
class TrialStream;
struct PanelReading;

// The experimenter window: the parameter panel, the charts, the boxes and the lights. What a run,
// its trial sequence and its session are and do lives in their own objects (liveRun, sequence,
// session, soundSet); the members below are the entry points that hand them what they need.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void showEvent(QShowEvent *event) override;

signals:
    void soundPlaying(int index);   // an interval 1 to 4, or a code of ListenerProtocol (subject/listenerprotocol.h)
    void stateChanged(QAudio::State audioState);
    void doneDataCollection(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    void feedbackDue(int interval, bool correct, int durationMs);   // "Feedback" ticked: after each answer

public slots:
    void on_pushButtonView_clicked();
    void on_pushButtonGo_clicked();
    void on_pushButtonEndRun_clicked();
    void updateMainwindow(int response);
    void playOneSound();
    void doNothing();
    void handleStateChanged(QAudio::State audioState);
    void outputDeviceChanged();   // the server moved the run's output, suspended its device, or changed its rate
    void on_comboBoxSesType_currentIndexChanged(int index);
    void on_comboBoxSoundType_currentIndexChanged(int index);
    void on_comboBoxMainParameter_currentIndexChanged(int index);
    void on_lineEditSubCode_textChanged(QString arg1);
    void on_lineEditSesNum_textChanged(QString arg1);
    // The level in dB SPL beside the dB FS figure, and the calibration tone (experimenter/calibrationtone.cpp)
    void on_lineEditLevel_textChanged(QString arg1);
    void on_lineEditCalibration_textChanged(QString arg1);
    void on_pushButtonCalibrationTone_clicked();
    // The calibration table: the tone's frequency, the Ear and the figure entered, or all cleared
    void on_pushButtonEnterCalibration_clicked();
    void on_pushButtonClearCalibration_clicked();
    void calibrationChoiceChanged();   // the Ear or the Sound type: the level in dB SPL shown again
    void refreshMainWindow();   // the listener's window closed: a run going on ends (listenerwindow.cpp)
    void listenerAskedToClose();   // the listener's window asked to close mid-run: the experimenter decides
    // Runs left by journals, offered at the start (experimenter/runrecovery.cpp); the journal
    // (experimenter/journaling.cpp) and window closing (experimenter/windowclosing.cpp)
    void offerUnfinishedRuns();
    void syncJournal();
    void warnJournalFailed();
    void listenerWindowGone(QObject *window);
    // The sound charts' lines thinned again for a plot of a new width (experimenter/soundsandcharts.cpp)
    void fitChartLines();
    // The status line's "End session", beside "End run" (experimenter/gobutton.cpp)
    void on_pushButtonEndSession_clicked();
    // Settings kept in a file (experimenter/settings.cpp)
    void on_pushButtonSaveSettings_clicked();
    void on_pushButtonLoadSettings_clicked();
    void on_pushButtonLoadExperiment_clicked();
    // The listener's window: its screen, one at a time, kept in front (experimenter/listenerwindow.cpp)
    void updateListenerScreens();
    // "Show" in the status line: what the covers hide during a run comes back (experimenter/windowstate.cpp)
    void on_pushButtonShowCovered_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

public:
    // Window, panel and placement (experimenter/mainwindow.cpp)
    void setWindowGeometry(bool centre, double widthRatio, double heightRatio);
    void setupLayout();

    // Panel reading and writing (experimenter/panel.cpp)
    bool readParameters();   // false when a value was refused; params then keep their last good values
    void writeField(QLineEdit *MainWindow::*edit);   // the record's value into the field, as its table row says
    // The panel's sounds that reach half of deviceRate (Hz, the sound device's own rate), one line each.
    QStringList deviceRateRefusals(int deviceRate) const;
    // True when the panel's sounds, made at `rate` (Hz) instead of its Sampling rate, are all accepted.
    bool soundsFitRate(int rate) const;
    void resetDeviant();
    void composeFilename();
    void advanceSessionNumber();   // after a saved run, so that no later run proposes its name
    PanelReading panelReading() const;   // the panel's values, nothing checked or stored
    bool panelRecord(SessionParameters *record);   // the panel as a record, nothing stored; false: refused (warned)

    // Settings files (experimenter/settings.cpp): the panel as JSON; a run's parameters file loads too
    bool saveSettings(const QString &path);
    bool loadSettings(const QString &path, QJsonObject *loaded = nullptr);   // false: refused with a warning, the panel unchanged
    void offerReplay(const QString &path, const QJsonObject &file);   // a run's parameters file: play it again?
    // A settings file's panel checked as the panel checks its own: the lines of what is refused, or
    // none, with *p the panel's record and *texts each field's text (panelFields() order).
    static QStringList panelFileProblems(const QJsonObject &panel, SessionParameters *p, QStringList *texts);
    // The same for an experiment's panels, each refused field named by its key.
    static QStringList experimentPanelProblems(const QJsonObject &panel);
    // A checked record and its fields' texts into the panel's widgets; with keepListener the
    // listener's and session's keys (experimentListenerKeys()) stay as the panel has them.
    void showPanelValues(const SessionParameters &p, const QStringList &texts, bool keepListener);
    // An experiment file (experimenter/settings.cpp): false, refused with a warning, nothing changed.
    bool loadExperiment(const QString &path);
    // An experiment's session summary (its .json): the session continued with its runs still to do.
    bool resumeExperiment(const QString &path, const QJsonObject &summary);
    void unloadExperiment();

    // Start-up initialisation (experimenter/startup.cpp); the session-choice slots are in
    // experimenter/sessionchoices.cpp, View in experimenter/viewbutton.cpp
    void initMainWindow();

    // Staircase and trial flow (experimenter/runcontrol.cpp, delegating to liveRun.track), and the
    // choice after a trial whose sound failed (askAfterSoundFailure)
    void startTrial();
    void chooseStimPosition();
    int trialPeriodMs() const;   // one interval's period (ms): silent interval + the longer sound
    int randomInt(int min, int max);
    void nextTrial();
    void nextInterleavedTrial();   // nextTrial() of an interleaved run
    void countReversal();   // the last answer's step direction and, on a change of correctness, its reversal
    void applyStep();

    // A run prepared (experimenter/runpreparation.cpp): its seed, a clean track and trend; View's
    // steps once the panel is read (View, and each run of a session)
    void resetRun();
    void setNextRunSeed(std::uint32_t seed);   // the next Go seeds with this instead of the system's entropy
    void seedRun();                            // at Go: the generator seeded, the seed in liveRun.seed
    void seedRunSounds();                      // seedRun(), then a frozen token drawn from that seed
    void previewRun();                         // the sounds and their charts made again, the run cleared

    // End of a run and results file (experimenter/runresults.cpp; the record from liveRun)
    void finishRun();
    void computeResults();
    bool saveResults();   // true when the run's files were written (false: discarded)
    Q_INVOKABLE void endRunEarly();   // ends a run in the middle and keeps its scored trials
    void setRunAside();               // ends a run without a save; its journal stays, to be continued
    bool saveRunFiles(const RunRecord &run, QString *savedPath);   // false: the experimenter discarded the data
    // The run's files under their composed name (filepath/filename), no dialog; false, with nothing
    // written, when either file exists, or told, when the folder or a file could not be written.
    bool saveUnderComposedName(const RunRecord &run, QString *savedPath);

    // What the window shows of the run's state (experimenter/windowstate.cpp)
    void setRunControls(bool running);   // the panel off and "End run" on while a run goes on
    void showIdleControls();             // no run going on: the panel on, View on, Go off
    void bringListenerWindowToFront();
    bool listenerWindowInUse() const;   // a run (or a session between its runs) needs the listener's window
    QScreen *listenerScreen() const;   // the screen chosen for the listener's window; null: the primary screen
    // The listener's window is (or, before it is shown, is to be) on the experimenter window's screen.
    bool listenerSharesScreen() const;
    // The deviant's column and the charts covered, "Show" offered, while the listener may see this
    // window during a run (a shared screen); uncovered, "Show" gone.
    void coverRunDetails(bool cover);

    // The listener's window (experimenter/listenerwindow.cpp)
    void openListenerWindow();

    // A session of several runs (experimenter/sessioncontrol.cpp; the session itself in procedure/session.h,
    // its chart in charts/sessionchart.cpp)
    void beginSession();
    void nextRunOfSession();   // after a run of the session has ended and been saved
    void recordSessionRun(const RunRecord &run, const QString &savedPath);
    void rejoinSession(const RunRecord &run);   // a run of a session continued from its journal
    void summarizeRecoveredSessionRun(const RunRecord &run, const QString &savedPath);   // saved from its journal
    void writeSessionSummary();
    // A summary written with its session fit being made: the fit made on a worker, the summary (of
    // that name, as the panel named it when it was written) written again with it when it is done
    // (deliverFits()).
    void fitSessionSummaryLater(const QString &summaryName);
    // Every session fit still being made waited for and its summary written again: before the
    // session's record changes for another session or a single run, and before the window goes.
    void finishSummaryFits();
    // An experiment's summary (procedure/experimentsummary.h) beside its session summary at
    // sessionSummaryPath, made again from its runs' files; each condition's pooled fit made on a
    // worker, and the summary written again as each is done. tell: a write that fails is told.
    void writeExperimentSummary(const QString &sessionSummaryPath, bool tell);
    void updateExperimentChart(const ExperimentSummary &summary);
    void endSession();
    void showSessionStatus();
    // With an experiment loaded and no session going on: its runs' order for the panel's listener
    // and session, and its first run's panel in the panel (View, Go).
    bool prepareExperiment();
    // The panel of the session's run `run` (from 1) of its experiment; false (told) when it cannot be made.
    bool showExperimentRun(int run);
    void setupSessionChart();
    void updateSessionChart();
    // The fit chart of a run's trials, tested quantity mainParameter at carrier cfStd (experimenter/runresults.cpp).
    void updateFitChart(const PsychometricFit &fit, const QVector<TrialRecord> &trials, int mainParameter, double cfStd);

    // The listener's breaks of an experiment (experimenter/breaks.cpp; where they fall in
    // procedure/runbreaks.h): the run waits for the listener's "I am ready", the journal keeps each.
    BreakSchedule breakSchedule() const;   // the experiment session's; none for any other run
    bool breakAfterAnswer();               // true when the trial just answered is followed by a break, now begun
    void beginBreak(int afterTrial);       // the listener's window on a break, the journal told
    bool endBreak();                       // "I am ready" ended it: true when the run was under way (a trial answered)
    QString breakStatusText() const;       // what the status line adds while the listener is on a break

    // An interleaved experiment's run (experimenter/interleavedrun.cpp; its tracks in
    // liveRun.interleaved): one track per condition, the one playing swapped into liveRun.track,
    // params and soundSet for its trial.
    bool interleavedExperiment() const;   // the experiment loaded, or the session's, is interleaved
    // Each condition's settings as the panel reads them, one track each, the panel left showing the
    // first condition; none (true) for any other run. False, told, when a condition cannot be read.
    bool buildInterleavedTracks();
    void startInterleavedRun();    // after the run's seed: the draws seeded, each track's sounds made in order
    void makeTrackSounds();        // each track's standard and first deviant, in track order, from the generator
    void swapTrackIn(int index);
    void swapTrackOut();
    void swapNextTrackIn();        // the next trial's track drawn among the unfinished and swapped in
    // The answered trial's track: its reversal, its step and next deviant (or its results, once it
    // has ended), its trend, and swapped out. False once every track has ended.
    bool stepInterleavedTrack();
    void clearInterleavedRun();
    QString interleavedThresholdsText() const;   // each track's condition and threshold, for the status line
    // A run continued from its journal (runrecovery.cpp): every track where its answers left it,
    // its sounds made again; false, told, when the journal's experiment or trials do not fit.
    bool restoreInterleavedRun(const RunRecord &run);

    // Run journal (experimenter/journaling.cpp; the lines and the file in liveRun), and the record
    // the journal and the run's files are made from
    RunRecord currentRunRecord() const;
    QJsonObject runStartRecord(const QDateTime &now) const;   // the parameters file's fixed part, from Go's panel
    RunDevice firstRunDevice() const;   // the first of the run's devices, or the output's before any
    void beginRun();
    void journalTrial();
    // The last failed trial's outcome: "played again", "run ended" or "continued later"
    void settleFailure(const QString &outcome);
    bool appendToJournal(const QByteArray &line);   // false: no journal, or it failed now (then told)
    void noteJournalFailed(const QString &error);   // the journal given up: logged, and the warning queued
    void endJournal(bool finished);
    void closeJournal(bool removeFile);
    void retireJournal(JournalFile &file, bool keep, QStringList *keptAside);   // (runrecovery.cpp)
    void continueRun(JournalFile *file, const RunRecord &run);   // takes the journal over (runrecovery.cpp)
    void continueOneTrack(const RunRecord &run);   // its staircase and sounds where the answers left them
    // The run's output and the listener's window (experimenter/gobutton.cpp); false (told, with
    // thenWhat to do) when no sound. With useDeviceRate the rate box also offers "Use the device's
    // rate" (a new run at Go): chosen, it is set true and the run does not start.
    bool startRunWindow(const QString &thenWhat, bool *useDeviceRate = nullptr);

    // The device's rate against the sounds' (experimenter/devicerate.cpp). False (told, output
    // closed) when the device's own rate cannot carry the panel's sounds, or when it differs from
    // the sounds' rate and the experimenter did not confirm the conversion.
    bool deviceRateAccepts(const QString &thenWhat, bool *useDeviceRate = nullptr);
    // While the Sampling rate field holds the rate the program put there, it takes the output
    // device's rate (asked of the server, waiting at most timeoutMs); a typed or loaded rate is kept.
    void followDeviceRate(int timeoutMs = 3000);
    void takeDeviceRate(int rate);   // the field set to `rate` (Hz), followed from now on

    // Synthesis (experimenter/soundsandcharts.cpp, handing the record to soundSet, synthesis/soundset.h)
    void synthesizeSounds();
    void makeTrialSounds();                  // the four intervals' sounds of the trial about to start
    bool noiseTokensPerTrial() const;        // running noise in a run: every interval's token drawn at its trial
    QString clippingRefusal();               // why the sounds of params would clip at its level; empty if not
    void updateDisplaySampleCounts();
    double rms(QVector<double> v);

    // Playback and the interval sequence (experimenter/playbackcontrol.cpp, over audio/trialsequence.h)
    void setupAudio();
    void setPlaybackRate(double samplingRate);
    bool openRunOutput(QString *reason);   // false, with what failed, when no output could start
    int outputBufferBytes(int rate) const; // what an output (a run's, the tone's) holds ahead, in bytes at `rate` Hz
    QAudioFormat outputFormat() const;     // float32 stereo at the sequence's playback rate
    void closeRunOutput();
    void scheduleTrial();
    qint64 heardNowNs(int k) const;
    bool lightInStep(int k, qint64 shownNs);
    // What became of the run output's device since the run last looked (outputDevice): empty while
    // it plays on as it did; otherwise the change as the experimenter is told it, outputDevice
    // then being the device now in use.
    QString takeDeviceChange();
    void noteRunDevice();          // a trial goes to outputDevice: added to the run's devices if new
    void stopSequence();
    void showLevelSpl();          // the panel's level in dB SPL by its calibration, or nothing
    void showCalibrationTable();  // the table's figures under the panel, and the level in dB SPL again
    // The figure the calibration table gives the run a reading describes (its standard carrier, or
    // noiseCalibrationHz for noise, at its Ear), the frequency looked up in *frequencyHz.
    CalibrationFigure tableCalibration(const PanelReading &reading, double *frequencyHz) const;
    // Fades the calibration tone out over its ramp; `quick` (Go, the window closing) over at most the
    // stop fade, so that nothing of it sounds into what follows.
    void stopCalibrationTone(bool quick = false);
    void abandonSequence();
    void endSequence();
    void startReactionClock();

    // A box the experimenter must answer, mid-run (experimenter/boxpause.cpp; Dialogs calls these
    // around every box, as the window asked it to): no trial starts and no reaction time runs while
    // it is up.
    void pauseForBox();
    void resumeAfterBox();
    // The listener's window while it is shown on a shared screen; else asked, or this window for none.
    QWidget *boxParent(QWidget *asked);
public slots:
    void soundFailed(const QString &what);
    void beginAnswerPhase();      // the answer buttons on, the reaction clock started (or waiting)
    void lastSoundDue();
    void startIntervalTimer();
    void askAfterSoundFailure();
    void playTrialAfterBox();   // the trial a box held back, one period from now
    // The fits made on workers handed, on this thread, to what waits for them (the fit chart of a run
    // not saved, a summary written again); polled every few ms while any is pending.
    void deliverFits();
public:

    // Charts (experimenter/soundsandcharts.cpp, handing the record to the chart objects of charts/);
    // refreshOutOfDateCharts brings the charts a hidden window left behind up to date (on show)
    void setupTrendChart();
    void updateTrendChart();
    void clearTrendChart();          // the trend's points, marks and threshold gone, axes as at start-up
    void setupWaveformCharts();
    void refreshWaveformCharts();
    void computeSpectraGeometry();
    void computeSpectra();
    void setupSpectrumCharts();
    void refreshSpectrumCharts();
    void refreshOutOfDateCharts();
    // The sequences of the sound charts: the sounds made again and their
    // charts set up for them ("View", "Go" after an edit, start-up); their charts redrawn (each trial)
    void remakeSoundsAndCharts();
    void refreshSoundCharts();

    // ---- Panel widgets and layouts (experimenter/) ----
    QLabel *labelSesType = nullptr;
    QLabel *labelSoundType = nullptr;
    QLabel *labelMainParameter = nullptr;
    QLabel *labelStandard = nullptr;
    QLabel *labelDeviant = nullptr;
    QLabel *labelCarrierFreq = nullptr;
    QLabel *labelModFreq = nullptr;
    QLabel *labelModDepth = nullptr;
    QLabel *labelFreqDiff = nullptr;
    QLabel *labelDuration = nullptr;
    QLabel *labelNumReversals = nullptr;
    QLabel *labelReversalsToCalc = nullptr;
    QLabel *labelSilentInterval = nullptr;
    QLabel *labelSamplingRate = nullptr;
    QLabel *labelNoise = nullptr;
    QLabel *labelEar = nullptr;
    QLabel *labelRule = nullptr;
    QLabel *labelRamp = nullptr;
    QLabel *labelLevel = nullptr;
    QLabel *labelLevelSpl = nullptr;
    QLabel *labelCalibration = nullptr;
    QLabel *labelSubCode = nullptr;
    QLabel *labelSesNum = nullptr;
    QLabel *labelFilepath = nullptr;
    QLabel *labelFilename = nullptr;
    QComboBox *comboBoxSesType = nullptr;
    QComboBox *comboBoxSoundType = nullptr;
    QComboBox *comboBoxMainParameter = nullptr;
    QComboBox *comboBoxNoise = nullptr;
    QComboBox *comboBoxEar = nullptr;
    QComboBox *comboBoxRule = nullptr;
    QLineEdit *lineEditCarrierFreqStd = nullptr;
    QLineEdit *lineEditModFreqStd = nullptr;
    QLineEdit *lineEditModDepthStd = nullptr;
    QLineEdit *lineEditFreqDiffStd = nullptr;
    QLineEdit *lineEditDurationStd = nullptr;
    QLineEdit *lineEditCarrierFreqDev = nullptr;
    QLineEdit *lineEditModFreqDev = nullptr;
    QLineEdit *lineEditModDepthDev = nullptr;
    QLineEdit *lineEditFreqDiffDev = nullptr;
    QLineEdit *lineEditDurationDev = nullptr;
    QLineEdit *lineEditNumReversals = nullptr;
    QLineEdit *lineEditReversalsToCalc = nullptr;
    QLineEdit *lineEditSilentInterval = nullptr;
    QLineEdit *lineEditSamplingRate = nullptr;
    QLineEdit *lineEditRamp = nullptr;
    QLineEdit *lineEditLevel = nullptr;
    QLineEdit *lineEditCalibration = nullptr;
    QPushButton *pushButtonCalibrationTone = nullptr;
    QLabel *labelToneFrequency = nullptr;
    QLineEdit *lineEditToneFrequency = nullptr;     // the calibration tone's frequency (Hz)
    QPushButton *pushButtonEnterCalibration = nullptr;
    QPushButton *pushButtonClearCalibration = nullptr;
    QHBoxLayout *hBoxLayoutCalibration = nullptr;
    QLabel *labelCalibrationTable = nullptr;
    QLineEdit *lineEditSubCode = nullptr;
    QLineEdit *lineEditSesNum = nullptr;
    QString defaultFilepath;
    QLineEdit *lineEditFilepath = nullptr;
    QLineEdit *lineEditFilename = nullptr;
    QPushButton *pushButtonView = nullptr;
    QPushButton *pushButtonGo = nullptr;
    QPushButton *pushButtonQuit = nullptr;
    QPushButton *pushButtonEndRun = nullptr;   // in the status line; the one control on while a run goes on
    QCheckBox *checkBoxSaveData = nullptr;
    QCheckBox *checkBoxResetMdFd = nullptr;
    QLabel *labelRunsInSession = nullptr;
    QLineEdit *lineEditRunsInSession = nullptr;
    QCheckBox *checkBoxFeedback = nullptr;
    QPushButton *pushButtonSaveSettings = nullptr;
    QPushButton *pushButtonLoadSettings = nullptr;
    QHBoxLayout *hBoxLayoutSettings = nullptr;
    QLabel *labelListenerScreen = nullptr;          // shown only with more than one screen
    QComboBox *comboBoxListenerScreen = nullptr;
    // On the experimenter's screen the listener's window fills it when ticked, else it is a window
    // (on a screen of its own it always fills it). Not kept in settings or parameters files.
    QCheckBox *checkBoxListenerFullScreen = nullptr;
    QPushButton *pushButtonShowCovered = nullptr;   // in the status line while the covers are on
    Cover *coverDeviant = nullptr;                  // over the deviant's column of the panel
    Cover *coverCharts = nullptr;                   // over the charts
    QHBoxLayout *hBoxLayoutButtons = nullptr;
    QHBoxLayout *hBoxLayoutFilepath = nullptr;
    QHBoxLayout *hBoxLayoutFilename = nullptr;
    QGridLayout *gridLayoutPanel = nullptr;
    QGridLayout *gridLayoutCharts = nullptr;
    QGridLayout *gridLayoutMain = nullptr;
    QWidget *centralWidget = nullptr;
    QScrollArea *scrollAreaMain = nullptr;   // holds centralWidget: on a small screen every part stays reachable

    // ---- The record: the panel's values and the staircase's settings (procedure/) ----
    SessionParameters params;

    // ---- Sounds (synthesis/) ----
    SoundSet *soundSet = nullptr;            // the standard, the deviant and the trial's sounds (from start-up)

    // ---- Chart objects (charts/) ----
    SoundCharts *soundCharts = nullptr;      // the two sounds' waveforms and spectra (from start-up)
    TrendChart *trendChart = nullptr;        // the run's answers, reversals and threshold (from the first set-up)
    bool chartsOutOfDate = false;            // trials answered while hidden wait for a redraw of the charts on show

    // ---- Listener's window (subject/) ----
    SubjectWindow *subjectWindow = nullptr;

    // ---- The run in progress, its journal and its parameters file (procedure/) ----
    // Its generator, staircase track and records, seed, times and journal.
    LiveRun liveRun{&params};
    RunFitWorker runFitWorker;               // the ended run's psychometric fit, for its parameters file
    std::list<RunFitWorker> summaryFits;     // session fits for summaries written before them
    FitChart *fitChart = nullptr;            // that fit, drawn once a run has ended

    // ---- The session of several runs (procedure/) ----
    Session session;                         // its runs, each run's seed (a single run's too), its summary
    StatusText *labelSession = nullptr;      // in the status bar, shown once a session has begun
    StatusText *labelReplay = nullptr;       // in the status bar while the next or present run is a replay
    StatusText *statusMessage = nullptr;     // the status line's own text: a run's threshold and file, a note
    QPushButton *pushButtonEndSession = nullptr;
    SessionChart *sessionChart = nullptr;    // the saved runs' thresholds, once a session has saved one
    ExperimentChart *experimentChart = nullptr;   // an experiment's thresholds by condition, once one runs
    QVector<SessionFitMade> experimentFits;  // conditions' pooled fits asked for (made once made is true)

    // ---- An experiment file loaded (procedure/experiment.h): View and Go run it as a session ----
    bool experimentLoaded = false;
    Experiment experiment;
    QString experimentPath;
    QByteArray experimentBytes;              // the file as read, for its digest
    std::uint32_t experimentOrderSeed = 0;   // the next listener's blocked order is drawn from it
    ExperimentPlan experimentRuns;           // the order of the session's runs (the one going on, or next)
    bool experimentSession = false;          // the session going on runs experimentRuns
    QString experimentResume;                // the summary (.txt) of a session Go continues; empty: a new one
    int experimentResumeRun = 0;             // the run it continues with
    QPushButton *pushButtonLoadExperiment = nullptr;
    StatusText *labelExperiment = nullptr;   // in the status bar while an experiment is loaded

    // ---- An interleaved run's tracks' sounds (each track's SoundSet, swapped with soundSet) ----
    QVector<SoundSet *> trackSoundSets;
    quint32 interleavedStandardState = 0;    // the generator's state when the tracks' sounds were made

    // ---- Interval sequence (audio/) ----
    TrialSequence *sequence = nullptr;       // the trial's lights, its last sound and the reaction clock

    // ---- Chart fonts (charts/) ----
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;

    // ---- The Sampling rate the program follows; the calibration tone's output ----
    QString followedRateText;                // the Sampling rate text the program wrote; empty once typed or loaded
    PulseOutput *toneOutput = nullptr;       // the calibration tone's, while it plays
    // dB SPL at 0 dB FS by frequency and ear, entered from the tone; empty: the single figure
    // ("dB SPL at 0 dB FS") calibrates every run. Kept in settings files.
    CalibrationTable calibrationTable;
    qint64 toneRampFrames = 0;               // its ramps (frames), the panel's when it started
    qint64 toneQuickFrames = 0;              // its fall when cut short: at most stopFadeFrames()

    // ---- Window placement (experimenter/) ----
    bool centreWindow = true;
    double windowWidthRatio = 0.8;
    double windowHeightRatio = 0.9;
};
