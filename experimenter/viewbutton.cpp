#include "mainwindow.h"

#include <QPushButton>

void MainWindow::on_pushButtonView_clicked()
{
    followDeviceRate();
    // A refused panel has already been reported; nothing is synthesized and "Go" stays as it was.
    if (!prepareExperiment() || !readParameters())
        return;
    pushButtonGo->setEnabled(true);
    previewRun();
}
