#include "mainwindow.h"

#include <QPushButton>

void MainWindow::on_pushButtonView_clicked()
{
    followDeviceRate();
    // A refused panel has already been reported; nothing is synthesized and "Go" stays as it was.
    if (!readParameters())
        return;
    pushButtonGo->setEnabled(true);
    previewRun();
}
