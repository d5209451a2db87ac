#include "mainwindow.h"

void MainWindow::initMainWindow() {}
