#include "experimenter/mainwindow.h"

void MainWindow::startTrial() {}
void MainWindow::chooseStimPosition() {}
int MainWindow::randomInt(int min, int) { return min; }
