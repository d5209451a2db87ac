#include "subjectwindow.h"

#include "experimenter/mainwindow.h"

#include <QCloseEvent>

const QString SubjectWindow::stylePlaying =
    " QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} ";
const QString SubjectWindow::stylePlayedOuter = " QPushButton {background-color: rgb(190, 190, 190); border: none;} ";
const QString SubjectWindow::stylePlayedAnswer =
    " QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} ";
const QString SubjectWindow::styleAnswerPhase = "QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}";

SubjectWindow::SubjectWindow(MainWindow *parent) : QMainWindow(parent) {}
SubjectWindow::~SubjectWindow() {}
void SubjectWindow::on_pushButtonIAmReady_clicked() {}
void SubjectWindow::updateSubjectWindow(int) {}
void SubjectWindow::on_pushButtonChoice2_clicked() {}
void SubjectWindow::on_pushButtonChoice3_clicked() {}
void SubjectWindow::finishExperiment(qreal, qreal, qint32, qreal) {}
void SubjectWindow::closeEvent(QCloseEvent *event) { event->accept(); }
void SubjectWindow::setupLayout() {}
void SubjectWindow::setWindowGeometry(bool, double, double) {}
void SubjectWindow::disableChoiceButtons() {}
