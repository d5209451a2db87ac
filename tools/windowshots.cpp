// Pictures of the experimenter window after start-up as a small or scaled screen shows it: scrolled
// to its top left, its bottom left and its bottom right, each the whole window as drawn.
//   pelmora-windowshots OUTPUT_PREFIX      (writes OUTPUT_PREFIX-top.png, -bottom-left.png, -bottom-right.png)
// Needs a display; tools/screenshot.sh --scaled provides one.

#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

namespace {

void shoot(MainWindow &w, int x, int y, const QString &path)
{
    w.scrollAreaMain->horizontalScrollBar()->setValue(x);
    w.scrollAreaMain->verticalScrollBar()->setValue(y);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const bool saved = w.grab().save(path);
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << "\n";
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
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    QScrollBar *across = window.scrollAreaMain->horizontalScrollBar();
    QScrollBar *down = window.scrollAreaMain->verticalScrollBar();
    shoot(window, 0, 0, prefix + "-top.png");
    shoot(window, 0, down->maximum(), prefix + "-bottom-left.png");
    shoot(window, across->maximum(), down->maximum(), prefix + "-bottom-right.png");
    return 0;
}
