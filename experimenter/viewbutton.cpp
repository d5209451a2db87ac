#include "mainwindow.h"

void MainWindow::on_pushButtonView_clicked() {}
