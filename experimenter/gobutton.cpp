#include "mainwindow.h"

void MainWindow::on_pushButtonGo_clicked() {}
void MainWindow::refreshMainWindow() {}
