/*
 * Defines the four spectrum steps with empty bodies, so calls do nothing.
 */
#include "experimenter/mainwindow.h"

void MainWindow::computeSpectraGeometry() {}
void MainWindow::computeSpectra() {}
void MainWindow::setupSpectrumCharts() {}
void MainWindow::refreshSpectrumCharts() {}
