#include "mainwindow.h"

#include "cover.h"
#include "dialogs.h"
#include "statustext.h"
#include "wheelguard.h"

#include "procedure/version.h"
#include "panelfields.h"
#include "procedure/journalfile.h"
#include "charts/experimentchart.h"
#include "charts/fitchart.h"
#include "charts/sessionchart.h"
#include "charts/soundcharts.h"
#include "charts/trendchart.h"
#include "synthesis/soundset.h"
#include "subject/subjectwindow.h"
#include "subject/windowgeometry.h"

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
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtCharts/QChartView>

#include <algorithm>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    labelSesType = new QLabel("Session type");
    labelSoundType = new QLabel("Sound type");
    labelMainParameter = new QLabel("Main parameter");
    labelStandard = new QLabel(standardColumn);
    labelDeviant = new QLabel(deviantColumn);
    // The numeric fields and their rows' labels, captioned from the panel's table (the two columns of
    // a row share its label); the start-up fill writes their texts.
    for (const PanelField &field : panelFields()) {
        if (!(this->*field.label))
            this->*field.label = new QLabel(field.caption);
        this->*field.edit = new QLineEdit;
    }
    labelEar = new QLabel("Ear");
    labelRule = new QLabel("Rule");
    labelLevelSpl = new QLabel;
    labelSubCode = new QLabel("Subject code");
    labelSesNum = new QLabel("Session");
    labelFilepath = new QLabel("Filepath");
    labelFilename = new QLabel("Filename");
    comboBoxSesType = new QComboBox;
    comboBoxSoundType = new QComboBox;
    comboBoxMainParameter = new QComboBox;
    labelNoise = new QLabel("Noise");
    comboBoxNoise = new QComboBox;
    comboBoxEar = new QComboBox;
    comboBoxRule = new QComboBox;
    pushButtonCalibrationTone = new QPushButton("Calibration tone");
    pushButtonCalibrationTone->setCheckable(true);
    labelToneFrequency = new QLabel("Tone frequency (Hz)");
    lineEditToneFrequency = new QLineEdit("1000");
    pushButtonEnterCalibration = new QPushButton("Enter in table");
    pushButtonClearCalibration = new QPushButton("Clear table");
    hBoxLayoutCalibration = new QHBoxLayout;
    labelCalibrationTable = new QLabel;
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
    checkBoxFeedback = new QCheckBox("Feedback");
    pushButtonSaveSettings = new QPushButton("Save settings…");
    pushButtonLoadSettings = new QPushButton("Load settings…");
    pushButtonLoadExperiment = new QPushButton("Load experiment…");
    labelExperiment = new StatusText;
    hBoxLayoutSettings = new QHBoxLayout;
    labelListenerScreen = new QLabel("Listener screen");
    labelSession = new StatusText;
    labelReplay = new StatusText;
    statusMessage = new StatusText;
    pushButtonEndSession = new QPushButton("End session");
    comboBoxListenerScreen = new QComboBox;
    checkBoxListenerFullScreen = new QCheckBox("Listener full screen");
    checkBoxListenerFullScreen->setToolTip(
        "On this window's screen the listener's window fills the screen; unticked it is a window, and the "
        "deviant's values and the charts are covered during a run. On a screen of its own it always fills it.");
    pushButtonShowCovered = new QPushButton("Show");
    pushButtonShowCovered->setToolTip("Show the deviant's values and the charts: the listener may see them.");
    hBoxLayoutButtons = new QHBoxLayout;
    hBoxLayoutFilepath = new QHBoxLayout;
    hBoxLayoutFilename = new QHBoxLayout;
    gridLayoutPanel = new QGridLayout;
    gridLayoutCharts = new QGridLayout;
    gridLayoutMain = new QGridLayout;
    centralWidget = new QWidget;
    scrollAreaMain = new QScrollArea;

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
    connect(lineEditLevel, SIGNAL(textChanged(QString)), this, SLOT(on_lineEditLevel_textChanged(QString)));
    connect(lineEditCalibration, SIGNAL(textChanged(QString)), this,
            SLOT(on_lineEditCalibration_textChanged(QString)));
    connect(pushButtonCalibrationTone, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonCalibrationTone_clicked()));
    connect(pushButtonEnterCalibration, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonEnterCalibration_clicked()));
    connect(pushButtonClearCalibration, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonClearCalibration_clicked()));
    // With a table the level in dB SPL follows the carrier, the sound type and the ear.
    connect(lineEditCarrierFreqStd, SIGNAL(textChanged(QString)), this, SLOT(calibrationChoiceChanged()));
    connect(comboBoxEar, SIGNAL(currentIndexChanged(int)), this, SLOT(calibrationChoiceChanged()));
    connect(comboBoxSoundType, SIGNAL(currentIndexChanged(int)), this, SLOT(calibrationChoiceChanged()));

    connect(pushButtonEndSession, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonEndSession_clicked()));
    connect(pushButtonShowCovered, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonShowCovered_clicked()));
    connect(pushButtonSaveSettings, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonSaveSettings_clicked()));
    connect(pushButtonLoadSettings, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonLoadSettings_clicked()));
    connect(pushButtonLoadExperiment, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonLoadExperiment_clicked()));
    connect(qApp, SIGNAL(screenAdded(QScreen *)), this, SLOT(updateListenerScreens()));
    connect(qApp, SIGNAL(screenRemoved(QScreen *)), this, SLOT(updateListenerScreens()));

    setupLayout();
    showCalibrationTable();
    updateListenerScreens();
    // What a listener sharing this screen must not read during a run: the deviant's column (its
    // caption and the fields shown) and the whole chart grid.
    coverDeviant = new Cover(
        centralWidget,
        [this] {
            QRect covered = labelDeviant->geometry();
            for (const PanelField &field : panelFields())
                if (field.column == deviantColumn && (this->*field.edit)->isVisibleTo(centralWidget))
                    covered |= (this->*field.edit)->geometry();
            return covered;
        },
        "Covered during the run");
    coverCharts = new Cover(
        centralWidget, [this] { return gridLayoutCharts->geometry(); },
        "Covered during the run: the listener's window shares this screen, and the deviant's values and the "
        "charts would tell whether an answer was right. \"Show\" in the status line shows them.");
    // The panel scrolls under the wheel; a choice changes by it only once clicked or tabbed into.
    auto *wheelGuard = new WheelGuard(this);
    for (QComboBox *choice : {comboBoxSesType, comboBoxSoundType, comboBoxMainParameter, comboBoxNoise, comboBoxEar,
                              comboBoxRule, comboBoxListenerScreen})
        wheelGuard->guard(choice);

    initMainWindow();
    remakeSoundsAndCharts();
    setupTrendChart();

    // Every box the program shows pauses this window's run while it is up (boxpause.cpp).
    Dialogs::watchBoxes(this, {[this] { pauseForBox(); }, [this](QWidget *asked) { return boxParent(asked); },
                               [this] { resumeAfterBox(); }});
}

namespace {
// Deletes an object the window created and clears the pointer, so nothing is released twice.
template <class T> void deleteAndClear(T *&object)
{
    delete object;
    object = nullptr;
}
} // namespace

MainWindow::~MainWindow()
{
    // A box shown from here on leaves the window being destroyed alone.
    Dialogs::unwatchBoxes(this);
    // The listener's windows are destroyed with this one, after this destructor: they must not call
    // back into it. The journal of a run that is still going on stays on the disk for the next start.
    for (SubjectWindow *window : findChildren<SubjectWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        disconnect(window, nullptr, this, nullptr);
        window->removeEventFilter(this);
        if (QWindow *handle = window->windowHandle())
            handle->removeEventFilter(this);
    }
    closeJournal(false);
    // Stop the sequence first: a time-out of the interval timer must not start a sound in a
    // half-destroyed window.
    abandonSequence();
    // A summary written before its session's fit was made is written again with it before the
    // window goes; a fit chart still to come is not drawn.
    runFitWorker.deliverTo(nullptr);
    finishSummaryFits();
    stopCalibrationTone(true);
    // Outputs released earlier still wait for their deferred deletion: withdrawn, and each output
    // deleted now, guarded while the others go.
    QList<QPointer<PulseOutput>> outputs;
    for (PulseOutput *output : findChildren<PulseOutput *>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removePostedEvents(output, QEvent::DeferredDelete);
        outputs.append(output);
    }
    for (const QPointer<PulseOutput> &output : outputs)
        delete output.data();

    // Each chart object deletes its views, the views their charts, the charts their series and axes.
    deleteAndClear(soundCharts);
    deleteAndClear(trendChart);
    deleteAndClear(sessionChart);
    deleteAndClear(experimentChart);
    deleteAndClear(fitChart);

    clearInterleavedRun();   // soundSet is the window's own again
    deleteAndClear(soundSet);

    // The covers first: their areas are read from the widgets deleted below.
    deleteAndClear(coverDeviant);
    deleteAndClear(coverCharts);
    deleteAndClear(labelSesType);
    deleteAndClear(labelSoundType);
    deleteAndClear(labelMainParameter);
    deleteAndClear(comboBoxSesType);
    deleteAndClear(comboBoxSoundType);
    deleteAndClear(comboBoxMainParameter);
    deleteAndClear(comboBoxNoise);
    deleteAndClear(labelNoise);
    deleteAndClear(labelEar);
    deleteAndClear(comboBoxEar);
    deleteAndClear(labelRule);
    deleteAndClear(comboBoxRule);
    deleteAndClear(labelLevelSpl);
    deleteAndClear(pushButtonCalibrationTone);
    deleteAndClear(labelToneFrequency);
    deleteAndClear(lineEditToneFrequency);
    deleteAndClear(pushButtonEnterCalibration);
    deleteAndClear(pushButtonClearCalibration);
    deleteAndClear(hBoxLayoutCalibration);
    deleteAndClear(labelCalibrationTable);
    deleteAndClear(labelStandard);
    deleteAndClear(labelDeviant);
    for (const PanelField &field : panelFields()) {
        deleteAndClear(this->*field.label);   // a row's second column finds its label released already
        deleteAndClear(this->*field.edit);
    }
    deleteAndClear(labelSubCode);
    deleteAndClear(labelSesNum);
    deleteAndClear(labelFilepath);
    deleteAndClear(labelFilename);
    deleteAndClear(lineEditSubCode);
    deleteAndClear(lineEditSesNum);
    deleteAndClear(lineEditFilepath);
    deleteAndClear(lineEditFilename);
    deleteAndClear(pushButtonView);
    deleteAndClear(pushButtonGo);
    deleteAndClear(pushButtonQuit);
    deleteAndClear(pushButtonEndRun);
    deleteAndClear(checkBoxSaveData);
    deleteAndClear(checkBoxResetMdFd);
    deleteAndClear(checkBoxFeedback);
    deleteAndClear(pushButtonSaveSettings);
    deleteAndClear(pushButtonLoadSettings);
    deleteAndClear(pushButtonLoadExperiment);
    deleteAndClear(labelExperiment);
    deleteAndClear(hBoxLayoutSettings);
    deleteAndClear(labelSession);
    deleteAndClear(labelReplay);
    deleteAndClear(statusMessage);
    deleteAndClear(pushButtonEndSession);
    deleteAndClear(labelListenerScreen);
    deleteAndClear(comboBoxListenerScreen);
    deleteAndClear(checkBoxListenerFullScreen);
    deleteAndClear(pushButtonShowCovered);
    deleteAndClear(hBoxLayoutButtons);
    deleteAndClear(hBoxLayoutFilepath);
    deleteAndClear(hBoxLayoutFilename);
    deleteAndClear(gridLayoutCharts);
    deleteAndClear(gridLayoutPanel);
    deleteAndClear(gridLayoutMain);
    deleteAndClear(centralWidget);
    deleteAndClear(scrollAreaMain);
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

    // The numeric fields' rows come from the panel's table, in its order, a row per label, each in
    // its block: above the buttons, under them (beside the two check boxes) or among the session's rows.
    struct Row
    {
        QLabel *label;
        QVector<QWidget *> fields;   // standard (or only) column, then deviant
    };
    auto rowsIn = [this](PanelPlace place) {
        QVector<Row> rows;
        for (const PanelField &field : panelFields()) {
            if (field.place != place)
                continue;
            QLabel *label = this->*field.label;
            auto row = std::find_if(rows.begin(), rows.end(), [label](const Row &r) { return r.label == label; });
            if (row == rows.end())
                row = rows.insert(rows.end(), Row{label, {}});
            row->fields.append(this->*field.edit);
            if (place == PanelPlace::AboveButtons)
                (this->*field.edit)->setAlignment(Qt::AlignHCenter);
        }
        return rows;
    };
    // Each row's label, then its fields; a row's check box beside it in the last column, and a row
    // of one field without one spanning both columns.
    int gridRow = 4;
    auto place = [this, &gridRow](const QVector<Row> &rows, const QVector<QCheckBox *> &beside) {
        for (int i = 0; i < rows.size(); ++i, ++gridRow) {
            const Row &row = rows[i];
            gridLayoutPanel->addWidget(row.label, gridRow, 0, 1, 1);
            const bool checkBox = i < beside.size();
            const int span = checkBox || row.fields.size() > 1 ? 1 : 2;
            for (int column = 0; column < row.fields.size(); ++column)
                gridLayoutPanel->addWidget(row.fields[column], gridRow, 1 + column, 1, column == 0 ? span : 1);
            if (checkBox)
                gridLayoutPanel->addWidget(beside[i], gridRow, 2);
        }
    };
    // Above the buttons a one-column row leaves the deviant's column empty. The staircase's rule
    // follows its reversals, over both columns.
    for (const Row &row : rowsIn(PanelPlace::AboveButtons)) {
        gridLayoutPanel->addWidget(row.label, gridRow, 0, 1, 1);
        for (int column = 0; column < row.fields.size(); ++column)
            gridLayoutPanel->addWidget(row.fields[column], gridRow, 1 + column);
        ++gridRow;
        if (row.label == labelReversalsToCalc) {
            gridLayoutPanel->addWidget(labelRule, gridRow, 0, 1, 1);
            gridLayoutPanel->addWidget(comboBoxRule, gridRow++, 1, 1, 2);
        }
    }
    // The presentation's choices: a label and a combo box over both columns.
    gridLayoutPanel->addWidget(labelNoise, gridRow, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxNoise, gridRow++, 1, 1, 2);
    gridLayoutPanel->addWidget(labelEar, gridRow, 0, 1, 1);
    gridLayoutPanel->addWidget(comboBoxEar, gridRow++, 1, 1, 2);
    // In the deviant's column of two rows: the level in dB SPL beside the level, the tone that
    // calibrates it beside the calibration.
    auto beside = [this](QLineEdit *field, QWidget *widget) {
        int gridRowOf = 0, column = 0, rows = 0, columns = 0;
        gridLayoutPanel->getItemPosition(gridLayoutPanel->indexOf(field), &gridRowOf, &column, &rows, &columns);
        gridLayoutPanel->addWidget(widget, gridRowOf, 2);
    };
    beside(lineEditLevel, labelLevelSpl);
    beside(lineEditCalibration, pushButtonCalibrationTone);

    hBoxLayoutButtons->addWidget(pushButtonView);
    hBoxLayoutButtons->addWidget(pushButtonGo);
    hBoxLayoutButtons->addWidget(pushButtonQuit);
    // Each text of the status line is elided to the room it has, whole in its tool tip: a long one
    // (a results path at 200 %) never widens the window past its screen.
    statusBar()->addWidget(statusMessage, 1);
    // Outside the panel, which is off while a run goes on: whatever becomes of the listener's
    // window, the run can be ended from here, its answered trials kept.
    statusBar()->addPermanentWidget(pushButtonEndRun);
    pushButtonEndRun->hide();
    statusBar()->addPermanentWidget(pushButtonShowCovered);
    pushButtonShowCovered->hide();
    gridLayoutPanel->addLayout(hBoxLayoutButtons, gridRow++, 0, 1, 3);

    place(rowsIn(PanelPlace::UnderButtons) << Row{labelSubCode, {lineEditSubCode}} << Row{labelSesNum, {lineEditSesNum}},
          {checkBoxSaveData, checkBoxResetMdFd});

    hBoxLayoutFilepath->addWidget(labelFilepath);
    hBoxLayoutFilepath->addWidget(lineEditFilepath);
    gridLayoutPanel->addLayout(hBoxLayoutFilepath, gridRow++, 0, 1, 3);
    hBoxLayoutFilename->addWidget(labelFilename);
    hBoxLayoutFilename->addWidget(lineEditFilename);
    gridLayoutPanel->addLayout(hBoxLayoutFilename, gridRow++, 0, 1, 3);

    place(rowsIn(PanelPlace::Session) << Row{labelListenerScreen, {comboBoxListenerScreen}}, {checkBoxFeedback});
    gridLayoutPanel->addWidget(checkBoxListenerFullScreen, gridRow++, 1, 1, 2);
    hBoxLayoutSettings->addWidget(pushButtonSaveSettings);
    hBoxLayoutSettings->addWidget(pushButtonLoadSettings);
    hBoxLayoutSettings->addWidget(pushButtonLoadExperiment);
    gridLayoutPanel->addLayout(hBoxLayoutSettings, gridRow++, 0, 1, 3);
    // The calibration table's entry, last, so that the rows above keep their places.
    hBoxLayoutCalibration->addWidget(labelToneFrequency);
    hBoxLayoutCalibration->addWidget(lineEditToneFrequency);
    hBoxLayoutCalibration->addWidget(pushButtonEnterCalibration);
    hBoxLayoutCalibration->addWidget(pushButtonClearCalibration);
    gridLayoutPanel->addLayout(hBoxLayoutCalibration, gridRow++, 0, 1, 3);
    labelCalibrationTable->setWordWrap(true);
    gridLayoutPanel->addWidget(labelCalibrationTable, gridRow++, 0, 1, 3);

    gridLayoutMain->addLayout(gridLayoutPanel, 0, 0, 1, 1);
    gridLayoutMain->addLayout(gridLayoutCharts, 0, 1, 1, 1);
    centralWidget->setLayout(gridLayoutMain);
    // A window smaller than what the panel and the charts need (a laptop screen at 200 %) scrolls
    // instead of squeezing fields, buttons and axes out of sight; with room enough it shows no bar.
    scrollAreaMain->setWidgetResizable(true);
    scrollAreaMain->setFrameShape(QFrame::NoFrame);
    scrollAreaMain->setWidget(centralWidget);
    setCentralWidget(scrollAreaMain);

    labelStandard->setAlignment(Qt::AlignHCenter);
    labelDeviant->setAlignment(Qt::AlignHCenter);

    labelStandard->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    labelStandard->setMinimumWidth(100);
    labelDeviant->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    labelDeviant->setMinimumWidth(100);

    // Where a session stands, and its end, beside "End run": shown once a session has begun.
    statusBar()->addPermanentWidget(labelExperiment);
    statusBar()->addPermanentWidget(labelReplay);
    statusBar()->addPermanentWidget(labelSession, 1);
    statusBar()->addPermanentWidget(pushButtonEndSession);
    labelExperiment->hide();
    labelReplay->hide();
    labelSession->hide();
    pushButtonEndSession->hide();

    gridLayoutMain->setColumnStretch(0, 1);
    gridLayoutMain->setColumnStretch(1, 2);
}
