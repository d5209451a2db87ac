// What the experimenter window shows of a run's state: its panel off while a run goes on, and the
// listener's window kept in front of it.
#include "experimenter/mainwindow.h"

#include "experimenter/cover.h"
#include "subject/subjectwindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

bool MainWindow::listenerWindowInUse() const   // between a session's runs too: the next one is prepared
{
    return liveRun.inProgress && subjectWindow && subjectWindow->isVisible();
}

bool MainWindow::listenerSharesScreen() const
{
    if (subjectWindow && subjectWindow->windowHandle())
        return subjectWindow->windowHandle()->screen() == screen();
    QScreen *chosen = listenerScreen();
    return (chosen ? chosen : QGuiApplication::primaryScreen()) == screen();
}

void MainWindow::coverRunDetails(bool cover)
{
    for (Cover *part : {coverDeviant, coverCharts}) {
        if (!part)
            continue;
        if (cover)
            part->follow();
        part->setVisible(cover);
    }
    pushButtonShowCovered->setVisible(cover);
}

void MainWindow::on_pushButtonShowCovered_clicked()
{
    coverRunDetails(false);
}

void MainWindow::bringListenerWindowToFront()
{
    if (!subjectWindow || !subjectWindow->isVisible())
        return;
    subjectWindow->raise();
    subjectWindow->activateWindow();
}

void MainWindow::setRunControls(bool running)
{
    centralWidget->setEnabled(!running);
    pushButtonEndRun->setVisible(running);
    pushButtonEndRun->setEnabled(running);
}

// No run going on: View may read the panel for the next one; Go waits for View.
void MainWindow::showIdleControls()
{
    setRunControls(false);
    coverRunDetails(false);
    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);
}
