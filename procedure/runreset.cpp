#include "experimenter/mainwindow.h"

void MainWindow::resetRun()
{
    // The trend's data and chart first: they belong to the run being cleared.
    clearTrendChart();
    params.trialCount = 0;
    params.reversalValues.fill(0.0);
    params.reversalCount = 0;
    params.trials.clear();
    params.stimPosition = 0;
    params.threshold = 0.0;
    params.reactionTime = 0.0;
}
