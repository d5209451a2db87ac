#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include <QDebug>

void MainWindow::startTrial()
{
    chooseStimPosition();
    // A sequence still running here (an answer given before its end) must neither overlap this
    // trial nor end it.
    stopSequence();
    trialFailed = false;
    if (params.reversalCount < params.nReversals)
        scheduleTrial();
    ++params.trialCount;
}

void MainWindow::chooseStimPosition()
{
    params.stimPosition = randomInt(2, 3);
    qDebug().nospace() << "stimPosition: " << params.stimPosition;
    if (deviantInInterval.size() != nIntervals)
        deviantInInterval.resize(qMax(nIntervals, 0));
    deviantInInterval.fill(false);
    const int index = params.stimPosition - 1;
    if (index >= 0 && index < deviantInInterval.size())
        deviantInInterval[index] = true;
}

int MainWindow::randomInt(int min, int max)
{
    if (min > max) {
        Dialogs::warning(nullptr, "Warning", "min cannot be larger than max");
        // Nothing sensible to draw from: min, and the shared sequence is left where it was.
        return min;
    }
    const qint64 span = qint64(max) - qint64(min) + 1;   // up to 2^32, never overflows
    return int(min + randomGenerator.next() % span);
}
