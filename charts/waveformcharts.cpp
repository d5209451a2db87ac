#include "experimenter/mainwindow.h"

void MainWindow::setupWaveformCharts() {}
void MainWindow::refreshWaveformCharts() {}
