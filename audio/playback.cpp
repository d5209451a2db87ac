#include "experimenter/mainwindow.h"

void MainWindow::playOneSound() {}
void MainWindow::doNothing() {}
void MainWindow::handleStateChanged(QAudio::State) {}
void MainWindow::setupAudio() {}
void MainWindow::endSequence() {}
