#pragma once

#include <QMainWindow>

class QWidget;
class QCloseEvent;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScreen;
class QTimer;

// The listener's window: "I am ready", four interval buttons, the result and "Done".
class SubjectWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SubjectWindow(QWidget *parent);   // the experimenter window, as Qt parent
    ~SubjectWindow() override;

    // Style sheets of the interval buttons.
    static const QString stylePlaying;
    static const QString stylePlayedOuter;
    static const QString stylePlayedAnswer;
    static const QString styleAnswerPhase;
    static const QString soundFailedText;   // shown when a trial's sound failed
    static const QString pausedText;        // shown while a box the experimenter must answer pauses the run
    static const QString waitText;          // shown while such a box is up outside a run's trials
    static const QString breakText;         // shown on a break, with "I am ready"
    static const QString styleCorrect;      // feedback on the chosen button
    static const QString styleWrong;

    // The run paused (`notice`; nothing to answer or press) or going on again (the notice goes, and
    // the buttons that were on come back).
    void showPaused(bool paused, const QString &notice = pausedText);

    // Centres the window on that screen, in its own proportions (a booth's second screen).
    void placeOnScreen(QScreen *screen);
    // Shows the window on that screen (null: where the window system puts it), filling it or
    // centred in its own proportions. The native window is made on that screen before it is first
    // shown: a separate X screen cannot take a window mapped on another.
    void showOnScreen(QScreen *screen, bool fullScreen);

signals:
    void subjectResponded(int response);   // a code of ListenerProtocol (subject/listenerprotocol.h)
    void subjectWindowClosed();   // "Done", or the window closed once the result is shown
    // The window was asked to close (the window system's close control) before the result: the
    // listener is asked nothing, and the window stays until the experimenter decides.
    void closeAsked();

public slots:
    void on_pushButtonIAmReady_clicked();
    void updateSubjectWindow(int index);   // an interval 1 to 4, or a code of ListenerProtocol
    void on_pushButtonChoice2_clicked();
    void on_pushButtonChoice3_clicked();
    void finishExperiment(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    // The chosen button (2 or 3) says "correct" or "wrong" for durationMs, then looks as before.
    void showFeedback(int interval, bool correct, int durationMs);
    void clearFeedback();
    // A session's next run: "I am ready" again, the last run's result still shown.
    void offerNextRun();
    // A break: breakText (below the last run's result between runs) and "I am ready"; the answer
    // buttons stay off until it is pressed.
    void showBreak();

protected:
    void closeEvent(QCloseEvent *event) override;
    // "2" and "3" (main keys or keypad, as a response box sends them) answer; Space and Return
    // press "I am ready" or "Done". Only what can be clicked at that moment is pressed.
    void keyPressEvent(QKeyEvent *event) override;

public:
    QPushButton *pushButtonChoice1 = nullptr;
    QPushButton *pushButtonChoice2 = nullptr;
    QPushButton *pushButtonChoice3 = nullptr;
    QPushButton *pushButtonChoice4 = nullptr;
    QPushButton *pushButtonIAmReady = nullptr;
    QPushButton *pushButtonDone = nullptr;
    QLabel *labelThreshold = nullptr;
    QGridLayout *gridLayout = nullptr;
    QWidget *centralWidget = nullptr;
    bool centreWindow = true;
    double windowWidthRatio = 0.55;
    double windowHeightRatio = 0.3;

private:
    void setupLayout();
    void setWindowGeometry(bool centre, double widthRatio, double heightRatio);
    void disableChoiceButtons();
    void keepKeyboardFocus();

    QTimer *feedbackTimer = nullptr;
    QPushButton *feedbackButton = nullptr;   // the button showing feedback, null when none
    QString feedbackButtonStyle;             // its style sheet before the feedback
    bool paused = false;
    QString textBeforePause;                 // the notice shown when the pause began; empty: none
    QString pauseNotice;                     // the notice shown while paused
    bool answerOnBeforePause = false;        // the answer buttons were on then
};
