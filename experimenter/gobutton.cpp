#include "mainwindow.h"

#include "subject/subjectwindow.h"

#include <QPushButton>

void MainWindow::on_pushButtonGo_clicked()
{
    pushButtonGo->setEnabled(false);
    pushButtonView->setEnabled(true);
    setEnabled(false);

    // A refused panel has already been reported; the experimenter may correct it and try again.
    if (!readParameters()) {
        setEnabled(true);
        pushButtonGo->setEnabled(true);
        return;
    }

    // Every sound of a run must be made at one rate and the panel's lengths: sounds of the last
    // "View" made at another rate or length are made again (and shown). With an unchanged panel
    // the run plays exactly the sounds the charts show.
    if (soundSamplingRate != params.samplingRate || soundStd.size() != params.nSamples[0] ||
        soundDev.size() != params.nSamples[1]) {
        synthesizeSounds();
        setupWaveformCharts();
        computeSpectra();
        setupSpectrumCharts();
    }

    // Earlier runs' windows stay hidden (and connected) until this window is destroyed.
    subjectWindow = new SubjectWindow(this);
    connect(subjectWindow, SIGNAL(subjectResponded(int)), this, SLOT(updateMainwindow(int)));
    connect(subjectWindow, SIGNAL(subjectWindowClosed()), this, SLOT(refreshMainWindow()));
    connect(this, SIGNAL(soundPlaying(int)), subjectWindow, SLOT(updateSubjectWindow(int)));
    connect(this, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)), subjectWindow,
            SLOT(finishExperiment(qreal, qreal, qint32, qreal)));
    subjectWindow->show();
}

// Stops nothing: a sequence still playing plays to its end.
void MainWindow::refreshMainWindow()
{
    setEnabled(true);
    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);
}
