#include "dialogs.h"
#include "mainwindow.h"

#include "subject/subjectwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScreen>

void MainWindow::openListenerWindow()
{
    // Only the current run's window exists: an earlier one, hidden since its run, goes with its
    // connections.
    delete subjectWindow;
    subjectWindow = new SubjectWindow(this);
    connect(subjectWindow, SIGNAL(subjectResponded(int)), this, SLOT(updateMainwindow(int)));
    connect(subjectWindow, SIGNAL(subjectWindowClosed()), this, SLOT(refreshMainWindow()));
    connect(subjectWindow, SIGNAL(closeAsked()), this, SLOT(listenerAskedToClose()));
    connect(this, SIGNAL(soundPlaying(int)), subjectWindow, SLOT(updateSubjectWindow(int)));
    connect(this, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)), subjectWindow,
            SLOT(finishExperiment(qreal, qreal, qint32, qreal)));
    connect(this, SIGNAL(feedbackDue(int, bool, int)), subjectWindow, SLOT(showFeedback(int, bool, int)));
    // Whatever takes the listener's window away must not strand this one.
    connect(subjectWindow, SIGNAL(destroyed(QObject *)), this, SLOT(listenerWindowGone(QObject *)));
    // Made on its screen before it is first shown. A screen of its own it fills; on the
    // experimenter's screen it fills it if the experimenter chose so, and what the experimenter
    // window shows of the run is covered either way until the experimenter uncovers it.
    QScreen *screen = listenerScreen();
    const bool shared = listenerSharesScreen();
    subjectWindow->showOnScreen(screen ? screen : QGuiApplication::primaryScreen(),
                                !shared || checkBoxListenerFullScreen->isChecked());
    coverRunDetails(shared);
}

// The choice is offered only when there is a choice; a screen that goes away takes its entry with it.
void MainWindow::updateListenerScreens()
{
    const QString chosen = comboBoxListenerScreen->currentData().toString();
    const int chosenIndex = comboBoxListenerScreen->currentIndex();
    const QList<QScreen *> screens = QGuiApplication::screens();
    comboBoxListenerScreen->clear();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens[i];
        const QRect area = screen->geometry();
        QString text = QString("%1: %2 (%3 x %4)").arg(i + 1).arg(screen->name()).arg(area.width()).arg(area.height());
        if (screen == QGuiApplication::primaryScreen())
            text += ", primary";
        comboBoxListenerScreen->addItem(text, screen->name());
    }
    // The same entry if it is still there (same place, same name), else the first of that name.
    int index = chosenIndex >= 0 && chosenIndex < screens.size() && screens[chosenIndex]->name() == chosen
                    ? chosenIndex
                    : comboBoxListenerScreen->findData(chosen);
    if (index < 0)
        index = screens.indexOf(QGuiApplication::primaryScreen());
    comboBoxListenerScreen->setCurrentIndex(qMax(0, index));
    const bool choice = screens.size() > 1;
    labelListenerScreen->setVisible(choice);
    comboBoxListenerScreen->setVisible(choice);
}

// Whatever the experimenter does to this window while the listener's is in use, the listener's
// window stays in front of it: a click here must not uncover the charts, which show the deviant.
void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && listenerWindowInUse() &&
        !QApplication::activeModalWidget())
        bringListenerWindowToFront();
}

// The listener's window was closed. In the middle of a run that ends the run, keeping its data.
void MainWindow::refreshMainWindow()
{
    if (liveRun.inProgress) {
        endRunEarly();
        return;
    }
    showIdleControls();
}

// The listener's window was asked to close in the middle of a run (the listener is asked nothing):
// the experimenter decides here whether the run ends.
void MainWindow::listenerAskedToClose()
{
    if (!liveRun.inProgress) {
        if (subjectWindow)
            subjectWindow->hide();
        refreshMainWindow();
        return;
    }
    if (Dialogs::question(this, "Confirmation MessageBox",
                          "The listener's window was asked to close. Closing it ends the run; its answered trials "
                          "are kept and can be saved.\nDo you want to close it?",
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes &&
        liveRun.inProgress)
        endRunEarly();
}
