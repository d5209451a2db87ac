#include "experimenter/mainwindow.h"

void MainWindow::synthesizeSounds() {}
void MainWindow::updateDisplaySampleCounts() {}
double MainWindow::rms(QVector<double>) { return 0.0; }
