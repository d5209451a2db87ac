// Pictures of the experimenter window after start-up as a small or scaled screen shows it: scrolled
// to its top left, its bottom left and its bottom right, each the whole window as drawn; then the
// whole screen with the window's status line holding a run's long text (as after a saved run), with
// the save dialog of a run up, and with a box of a long text up, each as the program opens them.
//   pelmora-windowshots OUTPUT_PREFIX
//     writes OUTPUT_PREFIX-top.png, -bottom-left.png, -bottom-right.png (the window), and
//     -status.png, -save-dialog.png, -box.png (the screen)
// Needs a display; tools/screenshot.sh --scaled provides one.

#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "procedure/testedquantity.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(bool saved, const QString &path)
{
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << "\n";
}

void shoot(MainWindow &w, int x, int y, const QString &path)
{
    w.scrollAreaMain->horizontalScrollBar()->setValue(x);
    w.scrollAreaMain->verticalScrollBar()->setValue(y);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    report(w.grab().save(path), path);
}

// The whole screen, as the experimenter sees it.
void shootScreen(const QString &path)
{
    settle(500);
    report(QGuiApplication::primaryScreen()->grabWindow(0).save(path), path);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: pelmora-windowshots OUTPUT_PREFIX\n";
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    MainWindow window;
    window.show();
    // Time to be mapped and laid out by the display.
    settle(1500);
    QScrollBar *across = window.scrollAreaMain->horizontalScrollBar();
    QScrollBar *down = window.scrollAreaMain->verticalScrollBar();
    shoot(window, 0, 0, prefix + "-top.png");
    shoot(window, 0, down->maximum(), prefix + "-bottom-left.png");
    shoot(window, across->maximum(), down->maximum(), prefix + "-bottom-right.png");
    across->setValue(0);
    down->setValue(0);

    // A results folder of a few runs' files, for the dialog to show.
    QTemporaryDir results;
    window.lineEditFilepath->setText(results.path());
    for (const char *name : {"SUB001_test001_noise_modulation depth", "SUB001_test002_run1_noise_modulation depth",
                                "SUB001_test002_run2_noise_modulation depth",
                                "SUB001_test002_noise_modulation depth_summary"})
        for (const char *extension : {".txt", ".json"}) {
            QFile file(results.filePath(QString(name) + extension));
            if (file.open(QIODevice::WriteOnly))
                file.write("\n");
        }

    // The status line as a saved run leaves it (a threshold of 9.5 %, the files under the panel's
    // folder and name), elided to the window's width.
    const QString saved = QDir::toNativeSeparators(window.lineEditFilepath->text() + "/" + window.lineEditFilename->text());
    window.statusMessage->setText(thresholdText(1, 0.095, 1000.0) + "; saved as " + saved);
    shootScreen(prefix + "-status.png");

    // A run's save dialog, as it comes up over the window; cancelled.
    Dialogs::Answer inDialog;
    inDialog.fileDialog = true;
    inDialog.inDialog = [&prefix](QDialog *dialog) {
        shootScreen(prefix + "-save-dialog.png");
        dialog->reject();
    };
    Dialogs::setNextAnswer(inDialog);
    Dialogs::saveFileName(&window, "Save a file", window.lineEditFilepath->text() + "/" + window.lineEditFilename->text(),
                          "All files (*.*);; Text files (*.txt)", "Text files (*.txt)");

    // A box of the longest kind: a question of several paragraphs, three buttons renamed.
    Dialogs::Answer boxUp;
    boxUp.button = QMessageBox::Cancel;
    boxUp.delayMs = 800;
    boxUp.whileUp = [&prefix]() { shootScreen(prefix + "-box.png"); };
    Dialogs::setNextAnswer(boxUp);
    QString text;
    for (int i = 1; i <= 12; ++i)
        text += QString("Paragraph %1 of a long box: what happened, what each answer does and what the run's "
                        "files will record of it.\n\n")
                    .arg(i);
    Dialogs::question(&window, "Sampling rate", text + "Choose an answer below.",
                      QMessageBox::Yes | QMessageBox::Apply | QMessageBox::Cancel, QMessageBox::Cancel,
                      {{QMessageBox::Yes, "Play converted"}, {QMessageBox::Apply, "Use the device's rate"}});
    return 0;
}
