// What the experimenter window shows of a run's state: its panel off while a run goes on, the
// listener's window kept in front of it, the screen chosen for that window, and the covers over
// what a listener sharing the screen must not read.
#include "experimenter/mainwindow.h"

#include "experimenter/cover.h"
#include "subject/subjectwindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

bool MainWindow::listenerWindowInUse() const   // between a session's runs too: the next one is prepared
{
    return liveRun.inProgress && subjectWindow && subjectWindow->isVisible();
}

QScreen *MainWindow::listenerScreen() const
{
    if (comboBoxListenerScreen->isHidden())
        return nullptr;
    // The entries are the screens in their order (remade as one comes or goes); the name alone
    // does not tell separate X screens apart, which may all be called alike ("screen").
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = comboBoxListenerScreen->currentIndex();
    const QString name = comboBoxListenerScreen->currentData().toString();
    if (index >= 0 && index < screens.size() && screens[index]->name() == name)
        return screens[index];
    for (QScreen *screen : screens) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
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
