#include "testsupport.h"

#include "experimenter/cover.h"
#include "experimenter/mainwindow.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// The screen the listener's window had when it was first shown, and whether it was full screen
// then: where it was first mapped.
class FirstShow : public QObject
{
public:
    FirstShow() { qApp->installEventFilter(this); }
    ~FirstShow() override { qApp->removeEventFilter(this); }

    QScreen *screen = nullptr;
    bool fullScreen = false;
    int shows = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *listener = qobject_cast<SubjectWindow *>(object);
        if (listener && event->type() == QEvent::Show && shows++ == 0) {
            screen = listener->windowHandle() ? listener->windowHandle()->screen() : nullptr;
            fullScreen = listener->windowState() & Qt::WindowFullScreen;
        }
        return false;
    }
};

// The managed windows of the first X screen from the bottom up, as the window manager stacks them
// (its _NET_CLIENT_LIST_STACKING, read by xprop).
QList<WId> stacking()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    if (!xprop.waitForFinished(5000))
        return {};
    // "_NET_CLIENT_LIST_STACKING: window id # 0x200003, 0x40000b"
    const QString listed = QString::fromLatin1(xprop.readAllStandardOutput()).section('#', 1);
    QList<WId> ids;
    for (const QString &id : listed.split(',', Qt::SkipEmptyParts))
        ids << WId(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// Whether the windows come to be stacked in this order from the bottom up (others between them
// or not), within 2 s: the window manager restacks in its own time. Events go on meanwhile.
bool stackedInOrder(const QList<const QWidget *> &bottomUp, QString *seen)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QList<WId> ids = stacking();
        int last = -1;
        bool inOrder = true;
        QStringList places;
        for (const QWidget *widget : bottomUp) {
            const int place = widget ? ids.indexOf(widget->winId()) : -1;
            places << QString::number(place);
            inOrder = inOrder && place > last;
            last = place;
        }
        *seen = places.join(", ") + " of " + QString::number(ids.size());
        if (inOrder || waited.elapsed() > 2000)
            return inOrder;
        QTest::qWait(20);
    }
}

int screenIndex(const QWidget *widget)
{
    const QWindow *handle = widget ? widget->windowHandle() : nullptr;
    return handle ? QGuiApplication::screens().indexOf(handle->screen()) : -1;
}

} // namespace

// The listener's window on the screen chosen for it, made there before it is first shown: full
// screen on a screen of its own, with the boxes on the experimenter's screen; on the experimenter's
// screen a window or full screen, the experimenter window's deviant column and charts covered until
// "Show", the boxes above the listener's window, which asks the listener to wait.
// Run by scripts/with-x-screens.sh: two separate X screens (:N.0, :N.1), alike in name, a window
// manager on the first.
class ListenerScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listenerWindowOnItsScreen_data();
    void listenerWindowOnItsScreen();
};

void ListenerScreensTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    TestSupport::requireAudioSink();
    if (QGuiApplication::platformName() != "xcb" || QGuiApplication::screens().size() < 2)
        QFAIL(qPrintable(QString("this test needs an X server with two screens (scripts/with-x-screens.sh); it has "
                                 "the %1 platform with %2 screen(s)")
                             .arg(QGuiApplication::platformName())
                             .arg(QGuiApplication::screens().size())));
}

void ListenerScreensTest::listenerWindowOnItsScreen_data()
{
    QTest::addColumn<int>("chosen");          // the Listener screen's entry
    QTest::addColumn<bool>("fullScreenTicked");
    QTest::newRow("the second X screen") << 1 << false;
    QTest::newRow("the experimenter's screen, a window") << 0 << false;
    QTest::newRow("the experimenter's screen, full screen") << 0 << true;
}

void ListenerScreensTest::listenerWindowOnItsScreen()
{
    QFETCH(int, chosen);
    QFETCH(bool, fullScreenTicked);
    const QList<QScreen *> screens = QGuiApplication::screens();
    const bool shared = chosen == 0;
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(screenIndex(&window), 0);
    QVERIFY(window.comboBoxListenerScreen->isVisibleTo(&window));
    window.comboBoxListenerScreen->setCurrentIndex(chosen);
    QCOMPARE(window.listenerScreen(), screens[chosen]);
    window.checkBoxListenerFullScreen->setChecked(fullScreenTicked);
    TestSupport::fillPanel(window, {"DurationStd=20", "DurationDev=20", "SilentInterval=60", "NumReversals=1",
                                    "ReversalsToCalc=1", "Filepath=" + results.path()});
    window.checkBoxSaveData->setChecked(true);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);

    FirstShow first;
    window.pushButtonGo->click();
    QPointer<SubjectWindow> listener = window.subjectWindow;
    QVERIFY(listener);
    QVERIFY(QTest::qWaitForWindowExposed(listener));
    QCOMPARE(first.shows, 1);
    QCOMPARE(QGuiApplication::screens().indexOf(first.screen), chosen);
    const bool fullScreen = !shared || fullScreenTicked;
    QCOMPARE(first.fullScreen, fullScreen);
    QCOMPARE(screenIndex(listener), chosen);
    QCOMPARE(listener->isFullScreen(), fullScreen);
    if (fullScreen)
        QTRY_COMPARE(listener->geometry(), screens[chosen]->geometry());
    else
        QVERIFY(listener->geometry().width() < screens[chosen]->geometry().width());

    // The keys go to it (on the X11 platform the activation comes from the server's focus).
    QTRY_VERIFY(listener->isActiveWindow());

    // Covered while the listener shares the screen: the deviant's fields and every chart.
    QCOMPARE(window.coverCharts->isVisible(), shared);
    QCOMPARE(window.coverDeviant->isVisible(), shared);
    QCOMPARE(window.pushButtonShowCovered->isVisible(), shared);
    if (shared) {
        QTRY_COMPARE(window.coverCharts->geometry(), window.gridLayoutCharts->geometry());
        QVERIFY(window.coverDeviant->geometry().contains(window.lineEditDurationDev->geometry()));
        QVERIFY(window.coverDeviant->geometry().contains(window.labelDeviant->geometry()));
        QVERIFY(!window.coverDeviant->geometry().intersects(window.lineEditDurationStd->geometry()));
        // Above the charts and the fields, also those made after it.
        const QObjectList children = window.centralWidget->children();
        QVERIFY(children.indexOf(window.coverCharts) > children.indexOf(window.lineEditDurationDev));
        QWidget late(window.centralWidget);   // as a chart made anew
        const QObjectList after = window.centralWidget->children();
        QVERIFY(after.indexOf(window.coverCharts) > after.indexOf(&late));
        QVERIFY(after.indexOf(window.coverDeviant) > after.indexOf(&late));
        QVERIFY(window.pushButtonShowCovered->isEnabled());
    }

    // A box while a trial sounds: on the experimenter's screen, the listener's window left where it
    // is; on a shared screen over the listener's window (off until the answer phase), which says the
    // run is paused; either way it can be answered.
    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    listener->pushButtonIAmReady->click();
    // Waits while a trial plays run the event loop itself: QTest's waits sleep between passes and
    // would hold the lights back.
    QVERIFY(TestSupport::runEventLoopUntil([&] { return !playing.isEmpty(); }, 20000));
    const QList<QVariant> answerPhase{int(ListenerProtocol::LastSoundHeard)};
    if (!playing.contains(answerPhase))   // a loaded machine may have let the whole trial pass
        QVERIFY(!listener->isEnabled());
    // The box once the trial's sounds are heard: one opened while its lights are still to come
    // takes the GUI thread (a native window made and mapped) long enough, under the sanitizer on a
    // loaded machine, for a light to come late, and the trial then fails as it should; that path
    // is tested elsewhere, this test is about where the box goes.
    QVERIFY(TestSupport::runEventLoopUntil([&] { return playing.contains(answerPhase); }, 20000));
    TestSupport::ModalAnswerer answerer;
    bool boxEnabled = false;
    int boxScreen = -1;
    QWidget *boxParent = nullptr;
    QString listenerText;
    bool listenerUp = false;
    bool boxStacked = false;
    QString boxStacking;
    answerer.answerBoxAfter(QMessageBox::No, 50, [&] {
        QWidget *box = QApplication::activeModalWidget();
        // On a shared screen the listener's window between the experimenter window and the box.
        boxStacked = stackedInOrder(shared ? QList<const QWidget *>{&window, listener, box}
                                           : QList<const QWidget *>{&window, box},
                                    &boxStacking);
        boxScreen = screenIndex(box);
        boxEnabled = box && box->isEnabled();
        boxParent = box ? box->parentWidget() : nullptr;
        listenerText = listener->labelThreshold->isVisible() ? listener->labelThreshold->text() : QString();
        listenerUp = listener->isVisible() && listener->isFullScreen() == fullScreen && screenIndex(listener) == chosen;
    });
    QTest::mouseClick(window.pushButtonEndRun, Qt::LeftButton);
    QVERIFY(TestSupport::runEventLoopUntil([&] { return answerer.pending() == 0; }, 20000));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QString("End run"));
    QCOMPARE(boxScreen, 0);
    QVERIFY(boxEnabled);
    QVERIFY2(boxStacked, qPrintable(boxStacking));
    QCOMPARE(boxParent, shared ? static_cast<QWidget *>(listener) : static_cast<QWidget *>(&window));
    QVERIFY(listenerUp);
    QCOMPARE(listenerText, SubjectWindow::pausedText);
    QVERIFY(!listener->labelThreshold->isVisible());   // the run goes on: the notice gone
    QVERIFY(window.liveRun.inProgress);
    QVERIFY(TestSupport::runEventLoopUntil([&] { return playing.contains(answerPhase); }, 20000));

    // The run's end: its save dialog comes as the box did; on a shared screen the listener's
    // window says "Please wait" instead of the result while it is up, and the result after.
    const QString path = results.filePath("run.txt");
    QString textWhileUp;
    bool doneOffered = true;
    int dialogScreen = -1;
    QWidget *dialogParent = nullptr;
    bool dialogExposed = false;
    bool dialogStacked = false;
    QString dialogStacking;
    Dialogs::Answer save;
    save.fileDialog = true;
    save.inDialog = [&](QDialog *dialog) {
        dialogExposed = QTest::qWaitForWindowExposed(dialog);
        dialogStacked = stackedInOrder(shared ? QList<const QWidget *>{&window, listener, dialog}
                                              : QList<const QWidget *>{&window, dialog},
                                       &dialogStacking);
        textWhileUp = listener->labelThreshold->text();
        doneOffered = listener->pushButtonDone->isEnabled();
        dialogScreen = screenIndex(dialog);
        dialogParent = dialog->parentWidget();
        TestSupport::chooseFile(static_cast<QFileDialog *>(dialog), path);
        dialog->accept();
    };
    Dialogs::setNextAnswer(save);
    for (int i = 0; i < 100 && window.liveRun.inProgress; ++i)
        TestSupport::answerNow(window, i % 2 == 0);
    QVERIFY(!window.liveRun.inProgress);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.seen.last().kind, QString("save"));
    QVERIFY(QFile::exists(path));
    QVERIFY(dialogExposed);
    QCOMPARE(dialogScreen, 0);
    QVERIFY2(dialogStacked, qPrintable(dialogStacking));
    QCOMPARE(dialogParent, shared ? static_cast<QWidget *>(listener) : static_cast<QWidget *>(&window));
    QCOMPARE(textWhileUp == SubjectWindow::waitText, shared);
    QCOMPARE(doneOffered, !shared);
    QVERIFY(listener->labelThreshold->text().startsWith("Modulation Threshold"));
    QVERIFY(listener->pushButtonDone->isVisible() && listener->pushButtonDone->isEnabled());

    // Covered until the experimenter uncovers, or the listener's part ends.
    QCOMPARE(window.coverCharts->isVisible(), shared);
    if (shared)
        QTest::mouseClick(window.pushButtonShowCovered, Qt::LeftButton);
    for (QWidget *gone : {static_cast<QWidget *>(window.coverCharts), static_cast<QWidget *>(window.coverDeviant),
                          static_cast<QWidget *>(window.pushButtonShowCovered)})
        QVERIFY(!gone->isVisible());
    QTest::mouseClick(listener->pushButtonDone, Qt::LeftButton);
    QVERIFY(window.centralWidget->isEnabled());
    QVERIFY(!window.coverCharts->isVisible());
}

PELMORA_TEST_MAIN(ListenerScreensTest)
#include "tst_listenerscreens.moc"
