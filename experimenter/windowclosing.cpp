#include "mainwindow.h"

#include "dialogs.h"
#include "subject/subjectwindow.h"

#include <QCloseEvent>
#include <QPlatformSurfaceEvent>
#include <QWindow>

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (liveRun.inProgress) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, "Confirmation MessageBox",
            "A run is in progress. Closing this window ends the run; its answered trials are kept and can be "
            "saved.\nDo you want to close it?",
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        endRunEarly();
    }
    QMainWindow::closeEvent(event);
}

// The listener's native window going away while the widget lives on (the window system took it):
// nothing could be answered any more.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The answer was due while the listener's window was not shown: the clock starts as it is
    // (after any box that is up: see resumeAfterBox()).
    if (sequence && sequence->reactionClockWaiting && !sequence->runPaused && subjectWindow && watched == subjectWindow &&
        (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange ||
         event->type() == QEvent::WindowActivate) &&
        !subjectWindow->isHidden() && !subjectWindow->isMinimized())
        startReactionClock();
    if (event->type() == QEvent::PlatformSurface && liveRun.inProgress && subjectWindow &&
        watched == subjectWindow->windowHandle() &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        abandonSequence();
        // Not from inside the window's destruction: the save dialog runs an event loop of its own.
        QMetaObject::invokeMethod(this, "endRunEarly", Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::listenerWindowGone(QObject *window)
{
    if (!window || window != static_cast<QObject *>(subjectWindow))
        return;   // an earlier run's window
    subjectWindow = nullptr;
    if (!liveRun.inProgress)
        return;
    abandonSequence();
    QMetaObject::invokeMethod(this, "endRunEarly", Qt::QueuedConnection);
}
