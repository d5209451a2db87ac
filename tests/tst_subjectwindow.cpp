#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "subject/windowgeometry.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

using ListenerProtocol::LastSoundHeard;
using ListenerProtocol::ReadyResponse;

// The listener's window on its own: every state of a run, its styles, its texts and its close question.
class SubjectWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase();

    void startsWaiting();
    void iAmReadyStartsTheRun();
    void progress_data();
    void progress();
    void answers_data();
    void answers();
    void finishExperiment_data();
    void finishExperiment();
    void closing_data();
    void closing();
    void keys_data();
    void keys();
    void keysPressDone();
    void breakPage();
    void listenerScreen();
    void waitingForABox_data();
    void waitingForABox();
    void feedback_data();
    void feedback();
};

namespace {
// The experimenter window the listener's windows of the tests belong to: only their Qt parent here,
// which no test changes, so one serves every test (a new one would cost more than most tests).
MainWindow *experimenter = nullptr;
MainWindow &experimenterWindow()
{
    if (!experimenter)
        experimenter = new MainWindow;
    return *experimenter;
}

// A shown listener's window of its own, with the experimenter window as its parent.
struct Fixture
{
    MainWindow &main;
    SubjectWindow *window;
    QSignalSpy responded;
    QSignalSpy closed;
    QSignalSpy closeAsked;

    Fixture()
        : main(experimenterWindow()), window(new SubjectWindow(&main)),
          responded(window, SIGNAL(subjectResponded(int))), closed(window, SIGNAL(subjectWindowClosed())),
          closeAsked(window, SIGNAL(closeAsked()))
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    ~Fixture() { delete window; }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // Takes the number printed on the button, 1 to 4. Since 2 and 3 add up to 5, choice(5 -
    // button) is the other button that can be chosen.
    QPushButton *choice(int i) const
    {
        QPushButton *buttons[] = {window->pushButtonChoice1, window->pushButtonChoice2, window->pushButtonChoice3,
                                  window->pushButtonChoice4};
        return buttons[i - 1];
    }

    // The spy keeps one argument list per emission, in order, so this gives the response numbers
    // as they were sent: 0 for the start button, 2 or 3 for an answer.
    QList<int> responses() const
    {
        QList<int> r;
        for (const QList<QVariant> &args : responded)
            r << args.at(0).toInt();
        return r;
    }

    // The click sends response 0. It is dropped here so that later checks count only what comes
    // after the start.
    void ready()
    {
        QTest::mouseClick(window->pushButtonIAmReady, Qt::LeftButton);
        responded.clear();
    }

    // 1 to 4 mark the interval now playing and -1 opens the answer phase, so {1, 2, 3, 4, -1} is
    // one whole trial up to the answer.
    void indices(const QVector<int> &list)
    {
        for (int index : list)
            window->updateSubjectWindow(index);
    }
};

// Short names of the four style sheets, so a table row reads like the screen.
QString styleName(const QString &sheet)
{
    // A button without a style sheet of its own has an empty one.
    if (sheet.isEmpty())
        return "none";
    if (sheet == SubjectWindow::stylePlaying)
        return "playing";
    if (sheet == SubjectWindow::stylePlayedOuter)
        return "outer";
    if (sheet == SubjectWindow::stylePlayedAnswer)
        return "played";
    if (sheet == SubjectWindow::styleAnswerPhase)
        return "answer";
    // The full text is kept so that a failed comparison shows the sheet. The two feedback styles
    // end up here too, which is why feedback() compares them directly.
    return "other: " + sheet;
}
} // namespace

void SubjectWindowTest::cleanupTestCase()
{
    delete experimenter;
    experimenter = nullptr;
}

void SubjectWindowTest::startsWaiting()
{
    Fixture f;
    QCOMPARE(f.window->windowTitle(), QString("Zorvik Lab | Pelmora (v062) | Subject Window"));
    // It has a parent and is still a window of its own: the parent only owns it.
    QVERIFY(f.window->isWindow());
    QCOMPARE(f.window->parent(), &f.main);
    QCOMPARE(f.window->geometry(), windowRectangle(QGuiApplication::primaryScreen()->availableSize(), 0.55, 0.3,
                                                   true, QPoint()));
    QVERIFY(f.window->isEnabled());
    // isVisible() is true only when the window itself is shown, so these checks rely on the
    // Fixture having shown it.
    QVERIFY(f.window->pushButtonIAmReady->isVisible());
    QVERIFY(f.window->pushButtonIAmReady->isEnabled());
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!f.choice(i)->isVisible());
    QVERIFY(!f.window->pushButtonDone->isVisible());
    QVERIFY(!f.window->labelThreshold->isVisible());
    QCOMPARE(f.window->labelThreshold->text(), QString("Threshold = "));

    // The exact style sheet texts: the first three begin and end with one blank.
    QCOMPARE(SubjectWindow::stylePlaying,
             QString(" QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} "));
    QCOMPARE(SubjectWindow::stylePlayedOuter,
             QString(" QPushButton {background-color: rgb(190, 190, 190); border: none;} "));
    QCOMPARE(SubjectWindow::stylePlayedAnswer,
             QString(" QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} "));
    QCOMPARE(SubjectWindow::styleAnswerPhase,
             QString("QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}"));
}

void SubjectWindowTest::iAmReadyStartsTheRun()
{
    Fixture f;
    QTest::mouseClick(f.window->pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(f.responses(), QList<int>{ReadyResponse});
    QVERIFY(!f.window->isEnabled());
    QVERIFY(!f.window->pushButtonIAmReady->isVisible());
    QVERIFY(!f.window->pushButtonDone->isVisible());
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(f.choice(i)->isVisible());
        QVERIFY(!f.choice(i)->isEnabled());
        QCOMPARE(styleName(f.choice(i)->styleSheet()), QString("none"));
    }
    // The window is disabled: a second click sends nothing.
    QTest::mouseClick(f.choice(2), Qt::LeftButton);
    QCOMPARE(f.responses(), QList<int>{ReadyResponse});
}

void SubjectWindowTest::progress_data()
{
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<QStringList>("styles");    // buttons 1 to 4
    QTest::addColumn<bool>("answering");        // buttons 2 and 3 and the window enabled

    QTest::newRow("interval 1") << QVector<int>{1} << QStringList{"playing", "none", "none", "none"} << false;
    QTest::newRow("interval 2") << QVector<int>{1, 2} << QStringList{"outer", "playing", "none", "none"} << false;
    QTest::newRow("interval 3") << QVector<int>{1, 2, 3} << QStringList{"outer", "played", "playing", "none"}
                                << false;
    QTest::newRow("interval 4") << QVector<int>{1, 2, 3, 4} << QStringList{"outer", "played", "played", "playing"}
                                << false;
    QTest::newRow("answer due") << QVector<int>{1, 2, 3, 4, LastSoundHeard}
                                << QStringList{"outer", "answer", "answer", "outer"} << true;
    QTest::newRow("index 0") << QVector<int>{0} << QStringList{"none", "none", "none", "none"} << false;
    QTest::newRow("index 5") << QVector<int>{5} << QStringList{"none", "none", "none", "none"} << false;
    QTest::newRow("invalid index in the answer phase")
        << QVector<int>{1, 2, 3, 4, LastSoundHeard, 0} << QStringList{"outer", "answer", "answer", "outer"} << false;
    QTest::newRow("next trial") << QVector<int>{1, 2, 3, 4, LastSoundHeard, 1}
                                << QStringList{"playing", "answer", "answer", "outer"} << false;
    QTest::newRow("next trial, interval 2")
        << QVector<int>{1, 2, 3, 4, LastSoundHeard, 1, 2} << QStringList{"outer", "playing", "answer", "outer"} << false;
}

void SubjectWindowTest::progress()
{
    QFETCH(QVector<int>, indices);
    QFETCH(QStringList, styles);
    QFETCH(bool, answering);

    Fixture f;
    f.ready();
    f.indices(indices);
    QStringList shown;
    for (int i = 1; i <= 4; ++i)
        shown << styleName(f.choice(i)->styleSheet());
    QCOMPARE(shown, styles);
    QCOMPARE(f.window->isEnabled(), answering);
    // With the window enabled in the "answer due" row, only the button's own flag can make this
    // hold.
    QVERIFY(!f.choice(1)->isEnabled());
    QCOMPARE(f.choice(2)->isEnabled(), answering);
    QCOMPARE(f.choice(3)->isEnabled(), answering);
    QVERIFY(!f.choice(4)->isEnabled());
    // Updating the display sends no response by itself.
    QCOMPARE(f.responded.count(), 0);
}

void SubjectWindowTest::answers_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("2") << 2 << QList<int>{2};
    QTest::newRow("3") << 3 << QList<int>{3};
    QTest::newRow("1 is never clickable") << 1 << QList<int>{};
    QTest::newRow("4 is never clickable") << 4 << QList<int>{};
}

void SubjectWindowTest::answers()
{
    QFETCH(int, button);
    QFETCH(QList<int>, sent);

    Fixture f;
    f.ready();
    f.indices({1, 2, 3, 4, LastSoundHeard});
    QTest::mouseClick(f.choice(button), Qt::LeftButton);
    QCOMPARE(f.responses(), sent);
    if (sent.isEmpty())
        return;
    // Answered: the window is disabled, so the trial is answered exactly once.
    QVERIFY(!f.window->isEnabled());
    QTest::mouseClick(f.choice(button), Qt::LeftButton);
    QTest::mouseClick(f.choice(5 - button), Qt::LeftButton);
    QCOMPARE(f.responses(), sent);
}

void SubjectWindowTest::finishExperiment_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("reactionTime");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<double>("cfStd");
    QTest::addColumn<QString>("text");

    // The threshold is a fraction of the standard's frequency: 0.05 * 1000 = 50 Hz.
    QTest::newRow("frequency difference") << 0.05 << 812.0 << 0 << 1000.0
                                          << "Frequency Difference = 50 Hz,   Reaction Time = 812 ms";
    // Here the threshold becomes a percentage and cfStd plays no part: 0.1234567 * 100 = 12.34567,
    // shown with six digits as 12.3457.
    QTest::newRow("modulation depth, six significant digits")
        << 0.1234567 << 640.5 << 1 << 1000.0 << "Modulation Threshold = 12.3457 %,   Reaction Time = 640.5 ms";
    // 1.0e-7 * 100 = 1e-05, and 1234567 has seven digits, so six significant ones give
    // 1.23457e+06.
    QTest::newRow("exponent notation when shorter")
        << 1.0e-7 << 1234567.0 << 1 << 1000.0 << "Modulation Threshold = 1e-05 %,   Reaction Time = 1.23457e+06 ms";
    // Any text would name the wrong quantity, so the label is emptied, yet finishExperiment()
    // still expects it to be visible.
    QTest::newRow("other main parameter") << 0.05 << 812.0 << 2 << 1000.0 << "";
}

void SubjectWindowTest::finishExperiment()
{
    QFETCH(double, threshold);
    QFETCH(double, reactionTime);
    QFETCH(int, mainParameter);
    QFETCH(double, cfStd);
    QFETCH(QString, text);

    Fixture f;
    f.ready();
    f.indices({1, 2, 3, 4, LastSoundHeard});
    QTest::mouseClick(f.choice(2), Qt::LeftButton);
    f.window->finishExperiment(threshold, reactionTime, mainParameter, cfStd);
    QCOMPARE(f.window->labelThreshold->text(), text);
    QVERIFY(f.window->labelThreshold->isVisible());
    QVERIFY(f.window->pushButtonDone->isVisible());
    QVERIFY(f.window->pushButtonDone->isEnabled());
    QVERIFY(f.window->isEnabled());
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!f.choice(i)->isVisible());
}

void SubjectWindowTest::closing_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"Done", "close control after the result", "close control, mid-trial",
                            "close control, waiting"})
        QTest::newRow(how) << QString(how);
}

// The listener is asked nothing: once the result is shown, "Done" (or the close control) closes the
// window at once; before it, a close only tells the experimenter window, which decides, and the
// window stays as it was.
void SubjectWindowTest::closing()
{
    QFETCH(QString, how);

    Fixture f;
    QPointer<SubjectWindow> window = f.window;
    const bool afterResult = how == "Done" || how == "close control after the result";
    if (afterResult) {
        f.ready();
        f.indices({1, 2, 3, 4, LastSoundHeard});
        QTest::mouseClick(f.choice(3), Qt::LeftButton);
        f.window->finishExperiment(0.05, 812, 0, 1000);
    } else if (how == "close control, mid-trial") {
        f.ready();
        f.indices({1, 2});
    }
    const bool enabledBefore = f.window->isEnabled();
    const QString labelBefore = f.window->labelThreshold->text();
    f.responded.clear();

    TestSupport::ModalAnswerer answerer;
    if (how == "Done")
        QTest::mouseClick(f.window->pushButtonDone, Qt::LeftButton);
    else
        f.window->close();   // what the window system's close control does

    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(window);   // a closed window is hidden, never destroyed
    QCOMPARE(f.closed.count(), afterResult ? 1 : 0);
    QCOMPARE(f.closeAsked.count(), afterResult ? 0 : 1);
    QCOMPARE(f.window->isVisible(), !afterResult);
    if (!afterResult) {
        QCOMPARE(f.window->isEnabled(), enabledBefore);
        QCOMPARE(f.window->labelThreshold->text(), labelBefore);
        QVERIFY(!f.window->pushButtonDone->isVisible());
    }
    QCOMPARE(f.responded.count(), 0);
}

// A key as the window system delivers it: to whatever holds the focus in the listener's window.
void pressKey(SubjectWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sending to the native window leaves the choice of receiver to Qt's focus handling; a key
    // sent straight to a button would bypass it. The handle exists only once the window has been
    // shown.
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

void SubjectWindowTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("ready");    // what the key does while "I am ready" waits: its response, or -1
    QTest::addColumn<int>("answer");   // what it does in the answer phase

    QTest::newRow("2") << int(Qt::Key_2) << int(Qt::NoModifier) << -1 << 2;
    QTest::newRow("3") << int(Qt::Key_3) << int(Qt::NoModifier) << -1 << 3;
    QTest::newRow("keypad 2") << int(Qt::Key_2) << int(Qt::KeypadModifier) << -1 << 2;
    QTest::newRow("keypad 3") << int(Qt::Key_3) << int(Qt::KeypadModifier) << -1 << 3;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << ReadyResponse << -1;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << ReadyResponse << -1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << ReadyResponse << -1;
    QTest::newRow("1 answers nothing") << int(Qt::Key_1) << int(Qt::NoModifier) << -1 << -1;
    QTest::newRow("4 answers nothing") << int(Qt::Key_4) << int(Qt::NoModifier) << -1 << -1;
}

// Every key through the window system, in every phase of two trials: it acts only where the
// button it stands for can be clicked, and the focus stays in the window from trial to trial.
void SubjectWindowTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, ready);
    QFETCH(int, answer);
    const Qt::Key k = Qt::Key(key);
    const Qt::KeyboardModifiers m(modifiers);

    Fixture f;
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    pressKey(f.window, k, m);
    QCOMPARE(f.responses(), ready < 0 ? QList<int>{} : QList<int>{ready});
    if (ready < 0)
        pressKey(f.window, Qt::Key_Space);
    QCOMPARE(f.responses(), QList<int>{ReadyResponse});
    f.responded.clear();

    for (int trial = 0; trial < 2; ++trial) {
        // While the sounds play, no key does anything.
        for (int index : {1, 2, 3, 4}) {
            f.window->updateSubjectWindow(index);
            pressKey(f.window, k, m);
            pressKey(f.window, Qt::Key_2);
        }
        QCOMPARE(f.responded.count(), 0);
        f.window->updateSubjectWindow(LastSoundHeard);
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == f.window);
        pressKey(f.window, k, m);
        QCOMPARE(f.responses(), answer < 0 ? QList<int>{} : QList<int>{answer});
        if (answer < 0)
            pressKey(f.window, Qt::Key_3);
        QCOMPARE(f.responded.count(), 1);
        // Answered: further keys go nowhere until the next trial's answer phase.
        pressKey(f.window, Qt::Key_2);
        pressKey(f.window, Qt::Key_3);
        QCOMPARE(f.responded.count(), 1);
        f.responded.clear();
    }
}

void SubjectWindowTest::keysPressDone()
{
    Fixture f;
    f.ready();
    f.indices({1, 2, 3, 4, LastSoundHeard});
    pressKey(f.window, Qt::Key_3);
    f.window->finishExperiment(0.05, 812, 0, 1000);
    TestSupport::ModalAnswerer answerer;
    pressKey(f.window, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), 0);
    QCOMPARE(f.closed.count(), 1);
    QVERIFY(!f.window->isVisible());
}

// A break in a run and between runs: its text, the answer keys pressing nothing, Space "I am ready";
// a run ended on a break leaves Return to "Done".
void SubjectWindowTest::breakPage()
{
    Fixture f;
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    f.ready();
    f.indices({1, 2, 3, 4, LastSoundHeard});
    pressKey(f.window, Qt::Key_2);
    f.window->showBreak();
    QCOMPARE(f.window->labelThreshold->text(), QString("Break. Press \u201cI am ready\u201d when you want to go on."));
    QVERIFY(f.window->labelThreshold->isVisible());
    QVERIFY(f.window->pushButtonIAmReady->isVisible());
    pressKey(f.window, Qt::Key_2);
    pressKey(f.window, Qt::Key_3);
    QCOMPARE(f.responses(), (QList<int>{2}));
    pressKey(f.window, Qt::Key_Space);
    QCOMPARE(f.responses(), (QList<int>{2, ReadyResponse}));
    QVERIFY(f.window->labelThreshold->isHidden());
    QVERIFY(f.window->pushButtonIAmReady->isHidden());

    // Between runs: below the last run's result.
    f.indices({1, 2, 3, 4, LastSoundHeard});
    pressKey(f.window, Qt::Key_3);
    f.window->finishExperiment(0.05, 812, 0, 1000);
    const QString result = f.window->labelThreshold->text();
    f.window->offerNextRun();
    f.window->showBreak();
    QCOMPARE(f.window->labelThreshold->text(), result + "\n" + SubjectWindow::breakText);
    QVERIFY(f.window->pushButtonChoice2->isHidden());

    // The run ended on the break: "Done" alone.
    f.window->finishExperiment(0.05, 812, 0, 1000);
    QVERIFY(f.window->pushButtonIAmReady->isHidden());
    const int responses = f.responded.count();
    pressKey(f.window, Qt::Key_Return);
    QCOMPARE(f.responded.count(), responses);
    QCOMPARE(f.closed.count(), 1);
}

// The choice of screen: offered only when there is one; a second screen's area starts where the
// first ends, and the window is centred in it in its own proportions.
void SubjectWindowTest::listenerScreen()
{
    Fixture f;
    const bool several = QGuiApplication::screens().size() > 1;
    QCOMPARE(f.main.comboBoxListenerScreen->isHidden(), !several);
    QCOMPARE(f.main.labelListenerScreen->isHidden(), !several);
    QCOMPARE(f.main.comboBoxListenerScreen->count(), QGuiApplication::screens().size());
    if (!several)
        QVERIFY(!f.main.listenerScreen());   // one screen: placed as always

    QCOMPARE(centredOnScreen(QRect(1920, 0, 1366, 768), 0.55, 0.3), QRect(1920 + 307, 269, 751, 230));
    QCOMPARE(centredOnScreen(QRect(0, 27, 1920, 1053), 0.55, 0.3), QRect(432, 27 + 369, 1056, 315));
    f.window->placeOnScreen(QGuiApplication::primaryScreen());
    QCOMPARE(f.window->geometry(),
             centredOnScreen(QGuiApplication::primaryScreen()->availableGeometry(), 0.55, 0.3));

    // Full screen on the screen given, or back to a window centred in it.
    QScreen *screen = QGuiApplication::primaryScreen();
    f.window->showOnScreen(screen, true);
    QVERIFY(f.window->isFullScreen());
    QCOMPARE(f.window->windowHandle()->screen(), screen);
    QTRY_COMPARE(f.window->geometry(), screen->geometry());
    f.window->showOnScreen(screen, false);
    QVERIFY(!f.window->isFullScreen());
    QTRY_COMPARE(f.window->geometry(), centredOnScreen(screen->availableGeometry(), 0.55, 0.3));
}

void SubjectWindowTest::waitingForABox_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("runPaused");   // the box pauses a run's trials; else it comes outside them
    QTest::newRow("before I am ready") << "ready" << true;
    QTest::newRow("in the answer phase") << "answer" << true;
    QTest::newRow("the result shown (its save dialog)") << "result" << false;
    QTest::newRow("the result comes under the box") << "result under the box" << true;
    QTest::newRow("a session's next run offered") << "next run" << false;
}

// While a box is up the listener's window says so, and nothing in it can be pressed, by click or
// key; once it is answered the window is as before (or as the run left it meanwhile).
void SubjectWindowTest::waitingForABox()
{
    QFETCH(QString, state);
    QFETCH(bool, runPaused);
    Fixture f;
    if (state != "ready") {
        f.ready();
        f.indices({1, 2, 3, 4, LastSoundHeard});
    }
    if (state == "result" || state == "next run")
        f.window->finishExperiment(0.05, 812, 0, 1000);
    if (state == "next run")
        f.window->offerNextRun();
    const QString before = f.window->labelThreshold->isVisible() ? f.window->labelThreshold->text() : QString();
    const QString notice = runPaused ? SubjectWindow::pausedText : SubjectWindow::waitText;
    QVERIFY(notice.contains("Please wait"));

    f.window->showPaused(true, notice);
    if (state == "result under the box")
        f.window->finishExperiment(0.05, 812, 0, 1000);
    else
        QCOMPARE(f.window->labelThreshold->text(), notice);
    for (QPushButton *button : {f.choice(2), f.choice(3), f.window->pushButtonIAmReady, f.window->pushButtonDone})
        QVERIFY(!button->isEnabled());
    for (Qt::Key key : {Qt::Key_2, Qt::Key_3, Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(f.window, key);
    QCOMPARE(f.responses(), QList<int>());
    QCOMPARE(f.closed.count(), 0);

    f.window->showPaused(false);
    const bool result = state.startsWith("result");
    if (state == "result under the box")
        QCOMPARE(f.window->labelThreshold->text(), QString("Frequency Difference = 50 Hz,   Reaction Time = 812 ms"));
    else
        QCOMPARE(f.window->labelThreshold->isVisible() ? f.window->labelThreshold->text() : QString(), before);
    QCOMPARE(f.choice(2)->isVisible() && f.choice(2)->isEnabled(), state == "answer");
    QCOMPARE(f.window->pushButtonIAmReady->isVisible() && f.window->pushButtonIAmReady->isEnabled(),
             state == "ready" || state == "next run");
    QCOMPARE(f.window->pushButtonDone->isVisible() && f.window->pushButtonDone->isEnabled(), result);
}

void SubjectWindowTest::feedback_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<bool>("nextSound");   // the next trial's first sound comes before the time is up

    QTest::newRow("2 correct, its time runs out") << 2 << true << false;
    QTest::newRow("3 wrong, its time runs out") << 3 << false << false;
    QTest::newRow("2 wrong, the next sound takes it away") << 2 << false << true;
}

// Feedback shows on the chosen button for its time, then the button is as it was; a sound never
// plays beside it.
void SubjectWindowTest::feedback()
{
    QFETCH(int, button);
    QFETCH(bool, correct);
    QFETCH(bool, nextSound);

    Fixture f;
    f.ready();
    f.indices({1, 2, 3, 4, LastSoundHeard});
    QTest::mouseClick(f.choice(button), Qt::LeftButton);
    f.window->showFeedback(button, correct, nextSound ? 60000 : 80);
    QCOMPARE(f.choice(button)->text(), QString::number(button) + (correct ? "\ncorrect" : "\nwrong"));
    QCOMPARE(f.choice(button)->styleSheet(), correct ? SubjectWindow::styleCorrect : SubjectWindow::styleWrong);
    QCOMPARE(styleName(f.choice(5 - button)->styleSheet()), QString("answer"));
    if (nextSound) {
        f.window->updateSubjectWindow(1);
        QCOMPARE(f.choice(button)->text(), QString::number(button));
    } else {
        QTRY_COMPARE(f.choice(button)->text(), QString::number(button));
    }
    QCOMPARE(styleName(f.choice(button)->styleSheet()), QString("answer"));
    // Only 2 and 3 can be chosen; nothing else shows feedback.
    f.window->showFeedback(1, true, 1000);
    QCOMPARE(f.choice(1)->text(), QString("1"));
}

// The class with Q_OBJECT is defined in this .cpp, so the output of moc has to be included after
// it, or the test does not link.
PELMORA_TEST_MAIN(SubjectWindowTest)
#include "tst_subjectwindow.moc"
