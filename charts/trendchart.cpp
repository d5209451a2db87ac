#include "experimenter/mainwindow.h"

void MainWindow::setupTrendChart() {}
void MainWindow::updateTrendChart() {}
void MainWindow::resetRun() {}
