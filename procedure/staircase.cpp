#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"

#include <QDebug>
#include <QElapsedTimer>

void MainWindow::updateMainwindow(int response)
{
    intervalIndex = 0;
    if (response == 0) {
        qDebug() << "Test just started";
        startTrial();
        return;
    }
    if (response < 1 || response > 4) {
        Dialogs::warning(nullptr, "Warning", "Invalid response");
        return;
    }
    const double reactionTime = double(reactionTimer->elapsed());
    qDebug() << "response: " << response;
    TrialRecord record;
    record.testedValue = params.mainParameter == 0   ? params.freqDiff[1]
                         : params.mainParameter == 1 ? params.modDepth[1]
                                                     : 0.0;
    record.stimPosition = params.stimPosition;
    record.response = response;
    record.correct = params.stimPosition == response;
    record.reactionTime = reactionTime;
    params.trials.append(record);
    updateTrendChart();
    nextTrial();
}

void MainWindow::nextTrial() {}
void MainWindow::applyStep() {}
