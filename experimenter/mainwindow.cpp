#include "mainwindow.h"

#include "app/version.h"
#include "panelfields.h"
#include "procedure/journalfile.h"
#include "subject/subjectwindow.h"
#include "windowgeometry.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtCharts/QChartView>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    labelSesType = new QLabel("Session type");
    labelSoundType = new QLabel("Sound type");
    labelMainParameter = new QLabel("Main parameter");
    // The numeric fields' captions come from the panel's table; the start-up fill writes their texts.
    labelStandard = new QLabel(standardColumn);
    labelDeviant = new QLabel(deviantColumn);
    labelCarrierFreq = new QLabel(panelField(&MainWindow::lineEditCarrierFreqStd).caption);
    labelModFreq = new QLabel(panelField(&MainWindow::lineEditModFreqStd).caption);
    labelModDepth = new QLabel(panelField(&MainWindow::lineEditModDepthStd).caption);
    labelFreqDiff = new QLabel(panelField(&MainWindow::lineEditFreqDiffStd).caption);
    labelDuration = new QLabel(panelField(&MainWindow::lineEditDurationStd).caption);
    labelNumReversals = new QLabel(panelField(&MainWindow::lineEditNumReversals).caption);
    labelReversalsToCalc = new QLabel(panelField(&MainWindow::lineEditReversalsToCalc).caption);
    labelSilentInterval = new QLabel(panelField(&MainWindow::lineEditSilentInterval).caption);
    labelSamplingRate = new QLabel(panelField(&MainWindow::lineEditSamplingRate).caption);
    labelSubCode = new QLabel("Subject code");
    labelSesNum = new QLabel("Session");
    labelFilepath = new QLabel("Filepath");
    labelFilename = new QLabel("Filename");
    comboBoxSesType = new QComboBox;
    comboBoxSoundType = new QComboBox;
    comboBoxMainParameter = new QComboBox;
    lineEditCarrierFreqStd = new QLineEdit;
    lineEditModFreqStd = new QLineEdit;
    lineEditModDepthStd = new QLineEdit;
    lineEditFreqDiffStd = new QLineEdit;
    lineEditDurationStd = new QLineEdit;
    lineEditCarrierFreqDev = new QLineEdit;
    lineEditModFreqDev = new QLineEdit;
    lineEditModDepthDev = new QLineEdit;
    lineEditFreqDiffDev = new QLineEdit;
    lineEditDurationDev = new QLineEdit;
    lineEditNumReversals = new QLineEdit;
    lineEditReversalsToCalc = new QLineEdit;
    lineEditSilentInterval = new QLineEdit;
    lineEditSamplingRate = new QLineEdit;
    lineEditSubCode = new QLineEdit("SUB001");
    lineEditSesNum = new QLineEdit("1");
    defaultFilepath = QString("%1").arg(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    lineEditFilepath = new QLineEdit(defaultFilepath);
    lineEditFilename = new QLineEdit("SUB001.dat");
    pushButtonView = new QPushButton("View");
    pushButtonGo = new QPushButton("Go");
    pushButtonQuit = new QPushButton("Quit");
    pushButtonEndRun = new QPushButton("End run");
    checkBoxSaveData = new QCheckBox("Save data to file");
    checkBoxResetMdFd = new QCheckBox("Reset md/fd");
    labelRunsInSession = new QLabel(panelField(&MainWindow::lineEditRunsInSession).caption);
    lineEditRunsInSession = new QLineEdit;
    checkBoxFeedback = new QCheckBox("Feedback");
    pushButtonSaveSettings = new QPushButton("Save settings…");
    pushButtonLoadSettings = new QPushButton("Load settings…");
    hBoxLayoutSettings = new QHBoxLayout;
    labelListenerScreen = new QLabel("Listener screen");
    comboBoxListenerScreen = new QComboBox;
    hBoxLayoutButtons = new QHBoxLayout;
    hBoxLayoutFilepath = new QHBoxLayout;
    hBoxLayoutFilename = new QHBoxLayout;
    gridLayoutPanel = new QGridLayout;
    gridLayoutCharts = new QGridLayout;
    gridLayoutMain = new QGridLayout;
    centralWidget = new QWidget;

    connect(pushButtonView, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonView_clicked()));
    connect(pushButtonGo, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonGo_clicked()));
    connect(pushButtonQuit, SIGNAL(clicked(bool)), this, SLOT(close()));
    connect(pushButtonEndRun, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonEndRun_clicked()));
    connect(comboBoxSesType, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxSesType_currentIndexChanged(int)));
    connect(comboBoxSoundType, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxSoundType_currentIndexChanged(int)));
    connect(comboBoxMainParameter, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxMainParameter_currentIndexChanged(int)));
    connect(lineEditSubCode, SIGNAL(textChanged(QString)), this,
            SLOT(on_lineEditSubCode_textChanged(QString)));
    connect(lineEditSesNum, SIGNAL(textChanged(QString)), this,
            SLOT(on_lineEditSesNum_textChanged(QString)));

    connect(pushButtonSaveSettings, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonSaveSettings_clicked()));
    connect(pushButtonLoadSettings, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonLoadSettings_clicked()));
    connect(qApp, SIGNAL(screenAdded(QScreen *)), this, SLOT(updateListenerScreens()));
    connect(qApp, SIGNAL(screenRemoved(QScreen *)), this, SLOT(updateListenerScreens()));

    setupLayout();
    updateListenerScreens();

    initMainWindow();
    synthesizeSounds();
    setupWaveformCharts();
    computeSpectra();
    setupSpectrumCharts();
    setupTrendChart();
}

namespace {
// Deletes an object the window created and clears the pointer, so nothing is released twice.
template <class T> void release(T *&object)
{
    delete object;
    object = nullptr;
}
} // namespace

MainWindow::~MainWindow()
{
    // The listener's windows are destroyed with this one, after this destructor: they must not call
    // back into it. The journal of a run that is still going on stays on the disk for the next start.
    for (SubjectWindow *window : findChildren<SubjectWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        disconnect(window, nullptr, this, nullptr);
        if (QWindow *handle = window->windowHandle())
            handle->removeEventFilter(this);
    }
    closeJournal(false);
    // Stop the sequence first: a time-out of the interval timer must not start a sound in a
    // half-destroyed window.
    abandonSequence();
    // Outputs released earlier still wait for their deferred deletion: withdrawn, and each output
    // deleted now, guarded while the others go.
    QList<QPointer<PulseOutput>> outputs;
    for (PulseOutput *output : findChildren<PulseOutput *>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removePostedEvents(output, QEvent::DeferredDelete);
        outputs.append(output);
    }
    for (const QPointer<PulseOutput> &output : outputs)
        delete output.data();

    // The views own their charts, the charts their series and axes.
    release(chartViewWaveformStd);
    release(chartViewWaveformDev);
    release(chartViewSpectrumStd);
    release(chartViewSpectrumDev);
    release(chartViewTrend);
    chartWaveformStd = chartWaveformDev = chartSpectrumStd = chartSpectrumDev = chartTrend = nullptr;
    seriesWaveformStd = seriesWaveformDev = seriesSpectrumStd = seriesSpectrumDev = seriesTrend = nullptr;
    axisTimeStd = axisTimeDev = axisAmpStd = axisAmpDev = nullptr;
    axisFreqStd = axisFreqDev = axisSpecAmpStd = axisSpecAmpDev = nullptr;
    axisTrials = axisTrendValue = nullptr;
    seriesReversals = nullptr;
    seriesThreshold = nullptr;
    labelThreshold = nullptr;

    release(audioOutput);

    release(intervalTimer);
    release(reactionTimer);
    release(sequenceWatchdog);
    release(sequenceStartTimer);

    release(labelSesType);
    release(labelSoundType);
    release(labelMainParameter);
    release(comboBoxSesType);
    release(comboBoxSoundType);
    release(comboBoxMainParameter);
    release(labelStandard);
    release(labelDeviant);
    release(labelCarrierFreq);
    release(labelModFreq);
    release(labelModDepth);
    release(labelFreqDiff);
    release(labelDuration);
    release(labelNumReversals);
    release(labelReversalsToCalc);
    release(labelSilentInterval);
    release(labelSamplingRate);
    release(labelSubCode);
    release(labelSesNum);
    release(labelFilepath);
    release(labelFilename);
    release(lineEditCarrierFreqStd);
    release(lineEditModFreqStd);
    release(lineEditModDepthStd);
    release(lineEditFreqDiffStd);
    release(lineEditDurationStd);
    release(lineEditCarrierFreqDev);
    release(lineEditModFreqDev);
    release(lineEditModDepthDev);
    release(lineEditFreqDiffDev);
    release(lineEditDurationDev);
    release(lineEditNumReversals);
    release(lineEditReversalsToCalc);
    release(lineEditSilentInterval);
    release(lineEditSamplingRate);
    release(lineEditSubCode);
    release(lineEditSesNum);
    release(lineEditFilepath);
    release(lineEditFilename);
    release(pushButtonView);
    release(pushButtonGo);
    release(pushButtonQuit);
    release(pushButtonEndRun);
    release(checkBoxSaveData);
    release(checkBoxResetMdFd);
    release(labelRunsInSession);
    release(lineEditRunsInSession);
    release(checkBoxFeedback);
    release(pushButtonSaveSettings);
    release(pushButtonLoadSettings);
    release(hBoxLayoutSettings);
    release(labelListenerScreen);
    release(comboBoxListenerScreen);
    release(hBoxLayoutButtons);
    release(hBoxLayoutFilepath);
    release(hBoxLayoutFilename);
    release(gridLayoutCharts);
    release(gridLayoutPanel);
    release(gridLayoutMain);
    release(centralWidget);
}

void MainWindow::showEvent(QShowEvent *event)
{
    refreshOutOfDateCharts();
    QMainWindow::showEvent(event);
}

void MainWindow::setWindowGeometry(bool centre, double widthRatio, double heightRatio)
{
    // Without any screen there is nothing to fit; the window then keeps an empty rectangle.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize(0, 0);
    setGeometry(windowRectangle(available, widthRatio, heightRatio, centre, pos()));
}

void MainWindow::setupLayout()
{
    setWindowGeometry(centreWindow, windowWidthRatio, windowHeightRatio);
    setWindowTitle(
        QString("Zorvik Lab | %1 (%2) | Main Window").arg(Version::programName, Version::versionTag));

    gridLayoutPanel->addWidget(labelSesType, 0, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxSesType, 0, 1, 1, 2);
    gridLayoutPanel->addWidget(labelSoundType, 1, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxSoundType, 1, 1, 1, 2);
    gridLayoutPanel->addWidget(labelMainParameter, 2, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxMainParameter, 2, 1, 1, 2);
    gridLayoutPanel->addWidget(labelStandard, 3, 1, 1, 1);
    gridLayoutPanel->addWidget(labelDeviant, 3, 2, 1, 1);

    QLabel *rowLabels[] = {labelCarrierFreq, labelModFreq, labelModDepth, labelFreqDiff, labelDuration};
    QLineEdit *stdEdits[] = {lineEditCarrierFreqStd, lineEditModFreqStd, lineEditModDepthStd,
                             lineEditFreqDiffStd, lineEditDurationStd};
    QLineEdit *devEdits[] = {lineEditCarrierFreqDev, lineEditModFreqDev, lineEditModDepthDev,
                             lineEditFreqDiffDev, lineEditDurationDev};
    for (int i = 0; i < 5; ++i) {
        gridLayoutPanel->addWidget(rowLabels[i], 4 + i, 0, 1, 1);
        gridLayoutPanel->addWidget(stdEdits[i], 4 + i, 1);
        gridLayoutPanel->addWidget(devEdits[i], 4 + i, 2);
    }
    gridLayoutPanel->addWidget(labelNumReversals, 9, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditNumReversals, 9, 1);
    gridLayoutPanel->addWidget(labelReversalsToCalc, 10, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditReversalsToCalc, 10, 1);
    gridLayoutPanel->addWidget(labelSilentInterval, 11, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditSilentInterval, 11, 1);

    hBoxLayoutButtons->addWidget(pushButtonView);
    hBoxLayoutButtons->addWidget(pushButtonGo);
    hBoxLayoutButtons->addWidget(pushButtonQuit);
    // Outside the panel, which is off while a run goes on: whatever becomes of the listener's
    // window, the run can be ended from here, its answered trials kept.
    statusBar()->addPermanentWidget(pushButtonEndRun);
    pushButtonEndRun->hide();
    gridLayoutPanel->addLayout(hBoxLayoutButtons, 12, 0, 1, 3);

    gridLayoutPanel->addWidget(labelSamplingRate, 13, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditSamplingRate, 13, 1);
    gridLayoutPanel->addWidget(checkBoxSaveData, 13, 2);
    gridLayoutPanel->addWidget(labelSubCode, 14, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditSubCode, 14, 1);
    gridLayoutPanel->addWidget(checkBoxResetMdFd, 14, 2);
    gridLayoutPanel->addWidget(labelSesNum, 15, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditSesNum, 15, 1, 1, 2);

    hBoxLayoutFilepath->addWidget(labelFilepath);
    hBoxLayoutFilepath->addWidget(lineEditFilepath);
    gridLayoutPanel->addLayout(hBoxLayoutFilepath, 16, 0, 1, 3);
    hBoxLayoutFilename->addWidget(labelFilename);
    hBoxLayoutFilename->addWidget(lineEditFilename);
    gridLayoutPanel->addLayout(hBoxLayoutFilename, 17, 0, 1, 3);
    gridLayoutPanel->addWidget(labelRunsInSession, 18, 0, 1, 1);
    gridLayoutPanel->addWidget(lineEditRunsInSession, 18, 1);
    gridLayoutPanel->addWidget(checkBoxFeedback, 18, 2);
    gridLayoutPanel->addWidget(labelListenerScreen, 19, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxListenerScreen, 19, 1, 1, 2);
    hBoxLayoutSettings->addWidget(pushButtonSaveSettings);
    hBoxLayoutSettings->addWidget(pushButtonLoadSettings);
    gridLayoutPanel->addLayout(hBoxLayoutSettings, 20, 0, 1, 3);

    gridLayoutMain->addLayout(gridLayoutPanel, 0, 0, 1, 1);
    gridLayoutMain->addLayout(gridLayoutCharts, 0, 1, 1, 1);
    centralWidget->setLayout(gridLayoutMain);
    setCentralWidget(centralWidget);

    labelStandard->setAlignment(Qt::AlignHCenter);
    labelDeviant->setAlignment(Qt::AlignHCenter);
    QLineEdit *centred[] = {lineEditCarrierFreqStd, lineEditModFreqStd, lineEditModDepthStd,
                            lineEditFreqDiffStd, lineEditDurationStd, lineEditCarrierFreqDev,
                            lineEditModFreqDev, lineEditModDepthDev, lineEditFreqDiffDev,
                            lineEditDurationDev, lineEditNumReversals, lineEditReversalsToCalc,
                            lineEditSilentInterval};
    for (QLineEdit *edit : centred)
        edit->setAlignment(Qt::AlignHCenter);

    labelStandard->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    labelStandard->setMinimumWidth(100);
    labelDeviant->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    labelDeviant->setMinimumWidth(100);

    gridLayoutMain->setColumnStretch(0, 1);
    gridLayoutMain->setColumnStretch(1, 2);
}
