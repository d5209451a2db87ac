#include "subjectwindow.h"

#include "procedure/version.h"
#include "windowgeometry.h"
#include "procedure/testedquantity.h"
#include "listenerprotocol.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

const QString SubjectWindow::stylePlaying =
    " QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} ";
const QString SubjectWindow::stylePlayedOuter = " QPushButton {background-color: rgb(190, 190, 190); border: none;} ";
const QString SubjectWindow::stylePlayedAnswer =
    " QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} ";
// showPaused() compares the label with this text to tell that a failure is being shown, so both
// must use this one constant.
const QString SubjectWindow::soundFailedText =
    "The sound did not play properly, so there is nothing to answer.\nPlease wait for the experimenter.";
const QString SubjectWindow::pausedText = "Paused. Please wait for the experimenter.";
const QString SubjectWindow::waitText = "Please wait for the experimenter.";
// The ready button's slot looks for this at the end of the label's text, so whatever is shown with
// it must come before it.
const QString SubjectWindow::breakText = "Break. Press \u201cI am ready\u201d when you want to go on.";
const QString SubjectWindow::styleCorrect =
    " QPushButton {background-color: rgb(60, 140, 255); color: white; border: 1px solid rgb(180, 180, 180);} ";
const QString SubjectWindow::styleWrong =
    " QPushButton {background-color: rgb(230, 60, 60); color: white; border: 1px solid rgb(180, 180, 180);} ";
// Only the hover look is set, so a button open for an answer otherwise has its normal appearance.
const QString SubjectWindow::styleAnswerPhase = "QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}";

SubjectWindow::SubjectWindow(QWidget *parent)
    : QMainWindow(parent)
{
    pushButtonChoice1 = new QPushButton("1");
    pushButtonChoice2 = new QPushButton("2");
    pushButtonChoice3 = new QPushButton("3");
    pushButtonChoice4 = new QPushButton("4");
    pushButtonIAmReady = new QPushButton("I am ready");
    pushButtonDone = new QPushButton("Done");
    labelThreshold = new QLabel("Threshold = ");
    gridLayout = new QGridLayout;
    centralWidget = new QWidget;
    feedbackTimer = new QTimer(this);
    feedbackTimer->setSingleShot(true);
    // These connections are matched by name at run time: renaming a slot without its string here
    // still compiles, but the connection then fails.
    connect(feedbackTimer, SIGNAL(timeout()), this, SLOT(clearFeedback()));

    // Set before setupLayout(), which sizes the window from them; placeOnScreen() uses the two
    // ratios again.
    centreWindow = true;
    windowWidthRatio = 0.55;
    windowHeightRatio = 0.3;

    connect(pushButtonIAmReady, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonIAmReady_clicked()));
    // close() goes through closeEvent(), which accepts it because this button is then on show.
    connect(pushButtonDone, SIGNAL(clicked(bool)), this, SLOT(close()));
    // Buttons 1 and 4 get no slot: they only show their intervals' sounds, as the deviant is in
    // interval 2 or 3.
    connect(pushButtonChoice2, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonChoice2_clicked()));
    connect(pushButtonChoice3, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonChoice3_clicked()));

    setupLayout();
}

SubjectWindow::~SubjectWindow()
{
    // The layout has made the buttons and the label children of centralWidget, which deletes its
    // children. They go first, each leaving its parent as it is deleted, so nothing is deleted
    // twice. The timer is left to its parent, this window.
    delete pushButtonChoice1;
    pushButtonChoice1 = nullptr;
    delete pushButtonChoice2;
    pushButtonChoice2 = nullptr;
    delete pushButtonChoice3;
    pushButtonChoice3 = nullptr;
    delete pushButtonChoice4;
    pushButtonChoice4 = nullptr;
    delete pushButtonIAmReady;
    pushButtonIAmReady = nullptr;
    delete pushButtonDone;
    pushButtonDone = nullptr;
    delete labelThreshold;
    labelThreshold = nullptr;
    delete gridLayout;
    gridLayout = nullptr;
    delete centralWidget;
    centralWidget = nullptr;
}

void SubjectWindow::setupLayout()
{
    setWindowGeometry(centreWindow, windowWidthRatio, windowHeightRatio);
    setWindowTitle(
        QString("Zorvik Lab | %1 (%2) | Subject Window").arg(Version::programName, Version::versionTag));

    gridLayout->addWidget(pushButtonChoice1, 0, 0, 1, 1);
    gridLayout->addWidget(pushButtonChoice2, 0, 1, 1, 1);
    gridLayout->addWidget(pushButtonChoice3, 0, 2, 1, 1);
    gridLayout->addWidget(pushButtonChoice4, 0, 3, 1, 1);
    gridLayout->addWidget(labelThreshold, 1, 0, 1, 4);
    gridLayout->addWidget(pushButtonIAmReady, 2, 1, 1, 2);
    gridLayout->addWidget(pushButtonDone, 3, 1, 1, 2);

    centralWidget->setLayout(gridLayout);
    setCentralWidget(centralWidget);

    for (QPushButton *button : {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The label keeps its own height, so the spare height of the window goes to the interval
    // buttons.
    labelThreshold->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelThreshold->setAlignment(Qt::AlignHCenter);
    labelThreshold->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The keys are the window's, not a button's: a focused button would take Space for itself (an
    // answer nobody meant), and disabling a focused button between trials would lose the focus.
    for (QPushButton *button : {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4,
                                pushButtonIAmReady, pushButtonDone})
        button->setFocusPolicy(Qt::NoFocus);
    // The central widget holds the focus and does nothing with the keys itself, so they pass up to
    // this window's keyPressEvent().
    centralWidget->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(centralWidget);

    pushButtonChoice1->hide();
    pushButtonChoice2->hide();
    pushButtonChoice3->hide();
    pushButtonChoice4->hide();
    pushButtonIAmReady->show();
    pushButtonDone->hide();
    labelThreshold->hide();
}

void SubjectWindow::keepKeyboardFocus()
{
    // Disabling the window between trials takes the focus from it; the keys must reach it again.
    centralWidget->setFocus(Qt::OtherFocusReason);
}

void SubjectWindow::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats: only the press itself counts.
    if (event->isAutoRepeat() || !isEnabled()) {
        event->ignore();
        return;
    }
    // A key does no more than a mouse click could: a hidden or disabled button refuses it, and the
    // caller learns that nothing was pressed.
    auto press = [](QPushButton *button) {
        if (!button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        return true;
    };
    bool pressed = false;
    switch (event->key()) {
    case Qt::Key_2:
        pressed = press(pushButtonChoice2);
        break;
    case Qt::Key_3:
        pressed = press(pushButtonChoice3);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The first press that works ends the expression, so one key press never triggers both
        // buttons.
        pressed = press(pushButtonIAmReady) || press(pushButtonDone);
        break;
    default:
        break;
    }
    if (pressed)
        event->accept();
    else
        QMainWindow::keyPressEvent(event);
}

void SubjectWindow::setWindowGeometry(bool centre, double widthRatio, double heightRatio)
{
    // The available size leaves out the space that the system keeps for panels and task bars.
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    setGeometry(windowRectangle(available, widthRatio, heightRatio, centre, pos()));
}

void SubjectWindow::placeOnScreen(QScreen *screen)
{
    if (!screen)
        return;
    setGeometry(centredOnScreen(screen->availableGeometry(), windowWidthRatio, windowHeightRatio));
    // There is no window handle until the native window exists; the geometry alone then has to
    // place it.
    if (QWindow *handle = windowHandle())
        handle->setScreen(screen);
}

void SubjectWindow::showOnScreen(QScreen *screen, bool fullScreen)
{
    if (screen) {
        // A screen that is not a sibling of the one the native window was made on (another X
        // screen) makes it anew there; a sibling (another head) only takes the geometry.
        winId();
        // winId() has just forced the native window into being, so windowHandle() is not null
        // here. Screen and geometry are set before showing, so that the window opens on the chosen
        // screen.
        windowHandle()->setScreen(screen);
        if (fullScreen)
            setGeometry(screen->geometry());
        else
            placeOnScreen(screen);
    }
    // Without a screen the window is shown wherever it already stands.
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
}

void SubjectWindow::showPaused(bool pause, const QString &notice)
{
    // A second pause in a row would save the already disabled buttons and the pause notice as the
    // state to return to, so only a change gets through.
    if (pause == paused)
        return;
    paused = pause;
    if (pause) {
        // Ends the feedback now, so that its timer does not restyle a button during the pause.
        clearFeedback();
        // Only the buttons: a disabled window would disable the box stacked over it.
        answerOnBeforePause = pushButtonChoice2->isEnabled();
        disableChoiceButtons();
        pushButtonIAmReady->setEnabled(false);
        pushButtonDone->setEnabled(false);
        // An empty string stands for a hidden label, and resuming hides it again.
        textBeforePause = labelThreshold->isHidden() ? QString() : labelThreshold->text();
        pauseNotice = notice;
        // A sound failure's notice says more, and asks the listener to wait as well.
        if (textBeforePause != soundFailedText) {
            labelThreshold->setText(pauseNotice);
            labelThreshold->show();
        }
        return;
    }
    // Only the pause turns these two off; whether they are offered is their visibility.
    pushButtonIAmReady->setEnabled(true);
    pushButtonDone->setEnabled(true);
    // The label still showing the pause notice means that nothing else wrote to it during the
    // pause; only then are the old text and the answer buttons restored.
    if (labelThreshold->text() != pauseNotice)
        return;   // the failure's notice stays; or the run ended meanwhile, and its result is shown
    if (textBeforePause.isEmpty())
        labelThreshold->hide();
    else
        labelThreshold->setText(textBeforePause);
    // Paused while an answer was due: the same trial can be answered again. Paused during the
    // sounds, the buttons stay off until the last sound has ended.
    if (answerOnBeforePause) {
        pushButtonChoice2->setEnabled(true);
        pushButtonChoice3->setEnabled(true);
    }
}

void SubjectWindow::disableChoiceButtons()
{
    pushButtonChoice1->setEnabled(false);
    pushButtonChoice2->setEnabled(false);
    pushButtonChoice3->setEnabled(false);
    pushButtonChoice4->setEnabled(false);
}

void SubjectWindow::on_pushButtonIAmReady_clicked()
{
    // endsWith(), not equality, because between runs showBreak() puts the break text below the
    // previous result. A label without it stays as it is.
    if (labelThreshold->text().endsWith(breakText))
        labelThreshold->hide();
    // Off until the last sound of the trial is heard, so a second click or key cannot report ready
    // twice.
    setEnabled(false);
    disableChoiceButtons();
    pushButtonChoice1->show();
    pushButtonChoice2->show();
    pushButtonChoice3->show();
    pushButtonChoice4->show();
    pushButtonIAmReady->hide();
    pushButtonDone->hide();
    // Sent last: a slot that runs at once finds the window already set up for the trial and may
    // change it further.
    emit subjectResponded(ListenerProtocol::ReadyResponse);
}

void SubjectWindow::showFeedback(int interval, bool correct, int durationMs)
{
    // Earlier feedback must go first, or its colour would be saved below as the button's own
    // style.
    clearFeedback();
    QPushButton *button = interval == 2 ? pushButtonChoice2 : interval == 3 ? pushButtonChoice3 : nullptr;
    // Intervals other than 2 and 3 have no feedback, nor do hidden buttons or a duration of 0.
    if (!button || !button->isVisible() || durationMs <= 0)
        return;
    feedbackButton = button;
    feedbackButtonStyle = button->styleSheet();
    button->setStyleSheet(correct ? styleCorrect : styleWrong);
    // Interval 3 answered wrongly reads "3" with "wrong" on the line below, on red.
    button->setText(QString::number(interval) + "\n" + (correct ? "correct" : "wrong"));
    feedbackTimer->start(durationMs);
}

void SubjectWindow::offerNextRun()
{
    clearFeedback();
    for (QPushButton *button : {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4}) {
        button->hide();
        // The colours of the last trial go, so the next run starts with plain buttons. The label
        // is not touched, so a result stays readable.
        button->setStyleSheet(QString());
    }
    pushButtonDone->hide();
    pushButtonIAmReady->show();
    setEnabled(true);
    // Comes after setEnabled(true), since Qt gives no focus to a disabled widget.
    keepKeyboardFocus();
}

void SubjectWindow::showBreak()
{
    // The answered trial's feedback keeps its time: the buttons stay, off, until "I am ready".
    disableChoiceButtons();
    // Hidden interval buttons with a visible label mean that a run is over and its result may be
    // on show, so the break text is added below it. Within a run it replaces the label's text.
    const bool betweenRuns = pushButtonChoice2->isHidden() && !labelThreshold->isHidden();
    labelThreshold->setText(betweenRuns ? labelThreshold->text() + "\n" + breakText : breakText);
    labelThreshold->show();
    pushButtonDone->hide();
    pushButtonIAmReady->show();
    setEnabled(true);
    keepKeyboardFocus();
}

void SubjectWindow::clearFeedback()
{
    // Also called before the time is up, so the timer is stopped: a late timeout would cut the
    // next feedback short.
    feedbackTimer->stop();
    if (!feedbackButton)
        return;
    feedbackButton->setStyleSheet(feedbackButtonStyle);
    // showFeedback() picks button 2 or 3 only, so these two texts cover every case.
    feedbackButton->setText(feedbackButton == pushButtonChoice2 ? "2" : "3");
    feedbackButton = nullptr;
}

void SubjectWindow::updateSubjectWindow(int index)
{
    // Whatever its timer, no feedback outlasts the silence: the next sound takes it away.
    clearFeedback();
    // Each index starts with answering off; only LastSoundHeard turns it on again, and an unknown
    // index leaves it off.
    setEnabled(false);
    disableChoiceButtons();
    // Each sound restyles the button before it as played and its own as playing: at index 3,
    // button 2 turns light grey and button 3 green. The indices must therefore come in order, or a
    // button keeps an old colour.
    switch (index) {
    case 1:
        if (!paused)
            labelThreshold->hide();   // a replayed trial: the failure notice goes
        pushButtonChoice1->setStyleSheet(stylePlaying);
        break;
    case 2:
        pushButtonChoice1->setStyleSheet(stylePlayedOuter);
        pushButtonChoice2->setStyleSheet(stylePlaying);
        break;
    case 3:
        pushButtonChoice2->setStyleSheet(stylePlayedAnswer);
        pushButtonChoice3->setStyleSheet(stylePlaying);
        break;
    case 4:
        pushButtonChoice3->setStyleSheet(stylePlayedAnswer);
        pushButtonChoice4->setStyleSheet(stylePlaying);
        break;
    case ListenerProtocol::LastSoundHeard:
        pushButtonChoice4->setStyleSheet(stylePlayedOuter);
        pushButtonChoice2->setStyleSheet(styleAnswerPhase);
        pushButtonChoice3->setStyleSheet(styleAnswerPhase);
        pushButtonChoice1->setEnabled(false);
        // Both levels are needed: the button, switched off at each sound, and the window, switched
        // on below.
        pushButtonChoice2->setEnabled(true);
        pushButtonChoice3->setEnabled(true);
        pushButtonChoice4->setEnabled(false);
        setEnabled(true);
        keepKeyboardFocus();
        break;
    case ListenerProtocol::SoundFailed:
        // The sound did not play in full: nothing to answer; the experimenter decides what follows.
        for (QPushButton *button : {pushButtonChoice1, pushButtonChoice2, pushButtonChoice3, pushButtonChoice4})
            button->setStyleSheet(stylePlayedAnswer);
        // The window stays disabled, so this notice remains until a replayed trial's first sound
        // or another call changes the label.
        labelThreshold->setText(soundFailedText);
        labelThreshold->show();
        break;
    default:
        break;
    }
}

void SubjectWindow::on_pushButtonChoice2_clicked()
{
    // Switched off before the signal, so one trial gives one answer however fast the listener
    // clicks or presses.
    setEnabled(false);
    emit subjectResponded(2);
}

void SubjectWindow::on_pushButtonChoice3_clicked()
{
    setEnabled(false);
    emit subjectResponded(3);
}

void SubjectWindow::finishExperiment(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd)
{
    clearFeedback();
    pushButtonChoice1->hide();
    pushButtonChoice2->hide();
    pushButtonChoice3->hide();
    pushButtonChoice4->hide();
    pushButtonIAmReady->hide();   // a run ended on a break

    // The text is empty when mainParameter names no quantity; the reaction time is then left out
    // too, and the label shows nothing.
    QString text = thresholdText(mainParameter, threshold, cfStd);
    // %g keeps six significant digits: 523.4567 is shown as 523.457.
    if (!text.isEmpty())
        text += ",   Reaction Time = " + QString::asprintf("%g", reactionTime) + " ms";

    labelThreshold->setText(text);
    labelThreshold->show();
    // Showing "Done" also changes what closing does: from here on closeEvent() lets the window
    // close.
    pushButtonDone->show();
    setEnabled(true);
    keepKeyboardFocus();
}

void SubjectWindow::closeEvent(QCloseEvent *event)
{
    // Once the result is shown the listener's part is over: "Done" (or the close control) closes
    // without a question. Before it, ending the run is the experimenter's decision, asked in the
    // experimenter window: the listener is asked nothing.
    if (!pushButtonDone->isHidden()) {
        // isHidden() asks whether the button itself was hidden, so the test also holds while the
        // whole window is not visible.
        emit subjectWindowClosed();
        event->accept();
        return;
    }
    // The window stays open, and the request is passed on by the signal.
    event->ignore();
    emit closeAsked();
}
