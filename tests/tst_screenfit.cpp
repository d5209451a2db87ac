#include "testsupport.h"

#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>

// At 200 % (a scale of 2, as a desktop's setting gives the program) every box, file dialog and the
// experimenter window itself lie within the screen's available geometry, and the status line keeps
// its window's width, its whole text in its tool tip.
class ScreenFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase() { TestSupport::releaseAnswerer(answerer); }
    void boxesFitTheScreen_data();
    void boxesFitTheScreen();
    void fileDialogsFitTheScreen_data();
    void fileDialogsFitTheScreen();
    void statusLineKeepsTheWindowWidth();

private:
    TestSupport::ModalAnswerer *answerer = nullptr;
};

namespace {
// Set before the application is made, as the desktop's setting would be.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString describe(const QRect &r)
{
    return QString("%1 x %2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The window, with its frame, within the screen's available geometry.
QByteArray outside(const QWidget *w)
{
    if (available().contains(w->frameGeometry()))
        return QByteArray();
    return (w->windowTitle() + ": " + describe(w->frameGeometry()) + " on a screen of " + describe(available()))
        .toUtf8();
}

// A sentence of the program's kind, n times over.
QString sentences(int n)
{
    QStringList all;
    for (int i = 0; i < n; ++i)
        all << QString("Sentence %1 of a long box: the sound device runs at another rate than the sounds.").arg(i + 1);
    return all.join(' ');
}
} // namespace

void ScreenFitTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    QVERIFY(scaled);
    // The offscreen screen (800 x 600 pixels) is 400 x 300 at a scale of 2: smaller still than a
    // 1366 x 768 laptop's 683 x 384.
    QVERIFY2(available().width() <= 683 && available().height() <= 384, qPrintable(describe(available())));
    answerer = new TestSupport::ModalAnswerer;
}

void ScreenFitTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
    answerer = new TestSupport::ModalAnswerer;
}

void ScreenFitTest::boxesFitTheScreen_data()
{
    QTest::addColumn<QString>("which");   // what opens the box: the program, or "asked" (the text below)
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("buttons");     // QMessageBox::StandardButtons, for "asked"
    QTest::addColumn<bool>("renamed");    // Yes and Apply renamed to long texts, as the device-rate box has them
    QTest::newRow("View refuses a value") << "view" << QString() << 0 << false;
    QTest::newRow("Load settings: play the run again?") << "replay" << QString() << 0 << false;
    QTest::newRow("a run's results folder cannot be made") << "folder" << QString() << 0 << false;
    QTest::newRow("Discard data") << "discard" << QString() << 0 << false;
    // Boxes as long as any the program may ask (a device-rate box lists every sound it refuses).
    QTest::newRow("six sentences, three long buttons")
        << "asked" << sentences(6) << int(QMessageBox::Yes | QMessageBox::Apply | QMessageBox::Cancel) << true;
    QTest::newRow("a long path")
        << "asked"
        << "The results folder /home/listener/" + QString("a-folder-of-a-long-name-").repeated(12) +
               "/results does not exist and could not be created:\r\nPermission denied\r\nChoose another folder."
        << int(QMessageBox::Ok) << false;
    QTest::newRow("forty lines") << "asked" << QString("A line of a long list of runs.\n").repeated(40).trimmed()
                                 << int(QMessageBox::Yes | QMessageBox::No) << false;
    QTest::newRow("forty sentences")
        << "asked" << sentences(40) << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << true;
}

// Shown for real over the experimenter window: the box with its frame, and every button, within the
// screen; a text longer than the screen scrolls within the box.
void ScreenFitTest::boxesFitTheScreen()
{
    QFETCH(QString, which);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(bool, renamed);
    QTemporaryDir folder;
    MainWindow window;
    window.lineEditFilepath->setText(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QByteArray problem = "the box did not come up";
    QString title;
    const auto measure = [&problem, &title]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        problem = outside(box);
        for (QAbstractButton *button : box->buttons())
            if (problem.isEmpty() && !box->rect().contains(QRect(button->mapTo(box, QPoint()), button->size())))
                problem = button->text().toUtf8() + " outside its box";
        // A text that scrolls is wrapped to the box's width, and what is wider still (a long path)
        // is reached by scrolling across.
        if (auto *scroll = box->findChild<QScrollArea *>()) {
            auto *label = qobject_cast<QLabel *>(scroll->widget());
            const int across = label ? label->width() - scroll->viewport()->width() : 0;
            if (problem.isEmpty() && (!label || !label->wordWrap()))
                problem = "the text in its scroll area is not wrapped";
            if (problem.isEmpty() && across > 0 && scroll->horizontalScrollBar()->maximum() < across)
                problem = "the text is wider than its scroll area reaches";
        }
    };
    // The box measured while it is up, then answered with `button`, by default its escape button.
    const auto measureBox = [&](QMessageBox::StandardButton button = QMessageBox::NoButton) {
        Dialogs::Answer answer;
        answer.delayMs = 100;
        answer.whileUp = measure;
        answer.choose = [button](const Dialogs::Shown &shown) {
            return button != QMessageBox::NoButton ? button : shown.escapeButton;
        };
        Dialogs::setNextAnswer(answer);
    };
    if (which == "view") {
        TestSupport::fillPanel(window, {"DurationStd=-5"});
        measureBox();
        window.pushButtonView->click();
    } else if (which == "replay") {
        const QString settings = folder.filePath("run.json");
        QVERIFY(window.saveSettings(settings));
        QJsonObject withSeed = TestSupport::readJson(settings);
        withSeed.insert("seed", 12345);
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(withSeed).toJson());
        file.close();
        answerer->answerSave(settings);   // the open dialog's answer
        measureBox();
        window.pushButtonLoadSettings->click();
    } else if (which == "folder" || which == "discard") {
        // A run's end: its trials, and its save dialog cancelled, then the box that asks.
        window.params.saveData = true;
        window.params.mainParameter = 1;
        window.params.filepath = which == "folder" ? "/proc/" + QString("no-such-folder-").repeated(8) : folder.path();
        window.params.filename = "SUB001_test001_noise_modulation depth.txt";
        window.liveRun.track.trials = {TestSupport::trial(0.5, 2, 2, 800), TestSupport::trial(0.4, 3, 2, 700)};
        if (which == "folder")
            measureBox();
        answerer->answerSave(QString());
        if (which == "discard")
            measureBox(QMessageBox::Yes);
        else
            answerer->answerBox(QMessageBox::Yes);
        QString saved;
        window.saveRunFiles(window.currentRunRecord(), &saved);
    } else {
        measureBox();
        QMap<QMessageBox::StandardButton, QString> names;
        if (renamed)
            names = {{QMessageBox::Yes, "Play converted"}, {QMessageBox::Apply, "Use the device's rate"}};
        Dialogs::question(&window, "Sampling rate", text, QMessageBox::StandardButtons(buttons), QMessageBox::NoButton,
                          names);
    }
    QVERIFY2(problem.isEmpty(), problem.constData());
    QVERIFY(!title.isEmpty());
}

void ScreenFitTest::fileDialogsFitTheScreen_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("Save settings") << "save settings";
    QTest::newRow("Load settings") << "load settings";
    QTest::newRow("a run's save dialog") << "save a run";
}

// The program's save and open dialogs, shown for real: within the screen, their buttons and the
// file type's choice too.
void ScreenFitTest::fileDialogsFitTheScreen()
{
    QFETCH(QString, which);
    QTemporaryDir folder;
    MainWindow window;
    window.lineEditFilepath->setText(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QByteArray problem = "the dialog did not come up";
    Dialogs::Answer answer;
    answer.fileDialog = true;
    answer.inDialog = [&problem](QDialog *dialog) {
        QTest::qWait(50);
        problem = outside(dialog);
        for (QWidget *part : dialog->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(part) || qobject_cast<QComboBox *>(part) ||
                                 qobject_cast<QLineEdit *>(part);
            if (problem.isEmpty() && control && part->isVisibleTo(dialog) &&
                !dialog->rect().contains(QRect(part->mapTo(dialog, QPoint()), part->size())))
                problem = part->objectName().toUtf8() + " outside its dialog";
        }
        dialog->reject();
    };
    Dialogs::setNextAnswer(answer);
    if (which == "save settings")
        window.pushButtonSaveSettings->click();
    else if (which == "load settings")
        window.pushButtonLoadSettings->click();
    else
        Dialogs::saveFileName(&window, "Save a file", folder.path() + "/SUB001_S1_R1.txt",
                              "All files (*.*);; Text files (*.txt)", "Text files (*.txt)");
    QVERIFY2(problem.isEmpty(), problem.constData());
}

// A status text longer than the window: the window keeps its size on the screen, the line shows the
// text's start and end with an ellipsis between, and its tool tip the whole text.
void ScreenFitTest::statusLineKeepsTheWindowWidth()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(outside(&window).isEmpty(), outside(&window).constData());
    const QRect before = window.geometry();
    const QString text = "Threshold 1.234 %; saved as /home/listener/" + QString("results-").repeated(20) +
                         "/SUB001_S1_R1.txt";
    window.statusMessage->setText(text);
    QCoreApplication::processEvents();
    QCOMPARE(window.geometry(), before);
    QVERIFY2(outside(&window).isEmpty(), outside(&window).constData());
    QCOMPARE(window.statusMessage->text(), text);
    QCOMPARE(window.statusMessage->toolTip(), text);
    const QString shown = window.statusMessage->shownText();
    QVERIFY2(shown.startsWith("Threshold 1") && shown.endsWith("R1.txt") && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    QVERIFY(window.statusMessage->geometry().right() < window.statusBar()->width());

    // A session's long text beside it: the two share the line, the window keeps its size.
    const QString session = "Session ended: 2 of 2 runs saved; mean threshold 1.5 %, SD 0.2; summary: /home/listener/" +
                            QString("results-").repeated(20) + "/SUB001_test002_noise_modulation depth_summary.txt";
    window.labelSession->setText(session);
    window.labelSession->show();
    QCoreApplication::processEvents();
    QCOMPARE(window.geometry(), before);
    QCOMPARE(window.labelSession->toolTip(), session);
    for (StatusText *part : {window.statusMessage, window.labelSession}) {
        QVERIFY2(part->width() >= part->minimumSizeHint().width() && part->shownText().contains(QChar(0x2026)),
                 qPrintable(part->shownText()));
        QVERIFY(part->geometry().right() < window.statusBar()->width());
    }
    QVERIFY2(window.labelSession->shownText().startsWith("Sess") && window.labelSession->shownText().endsWith(".txt"),
             qPrintable(window.labelSession->shownText()));
}

PELMORA_TEST_MAIN(ScreenFitTest)
#include "tst_screenfit.moc"
