#include "mainwindow.h"

void MainWindow::on_comboBoxSesType_currentIndexChanged(int) {}
void MainWindow::on_comboBoxSoundType_currentIndexChanged(int) {}
void MainWindow::on_comboBoxMainParameter_currentIndexChanged(int) {}
void MainWindow::on_lineEditSubCode_textChanged(QString) {}
void MainWindow::on_lineEditSesNum_textChanged(QString) {}
