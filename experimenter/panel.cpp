#include "mainwindow.h"

bool MainWindow::readParameters() { return true; }
void MainWindow::resetDeviant() {}
void MainWindow::composeFilename() {}
