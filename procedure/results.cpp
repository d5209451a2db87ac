#include "experimenter/mainwindow.h"

void MainWindow::finishRun() {}
void MainWindow::computeResults() {}
void MainWindow::saveResults() {}
