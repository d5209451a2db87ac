/*
 * Checks the experimenter window with Qt Test: panel grid, start-up texts and enabled states,
 * placement, scrolling on small screens, and "Quit". Slots ending in _data fill a table, and the
 * slot of the same name without the suffix runs once for each row. Tests that only look share one
 * window, built before the first test and never shown. Tests that show, move or operate a window
 * build their own, so no change leaks into the shared one. A new answerer surrounds each run and
 * stands in for the user whenever a message box opens.
 */
#include "testsupport.h"

#include "charts/chartrecipes.h"
#include "experimenter/mainwindow.h"
#include "procedure/sessionchoices.h"
#include "subject/windowgeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QScrollArea>
#include <QScrollBar>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

// The experimenter window as it is first shown, its placement and "Quit".
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots through the meta-object and gives these four names a special
    // role: the first two run once around the whole suite, init() and cleanup() around every test
    // function and again for every data row. The other slots run in the order they are declared
    // here.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithoutAnyBox();
    void panelCells_data();
    void panelCells();
    void panelTextsAfterStartUp_data();
    void panelTextsAfterStartUp();
    void layoutDetails();
    void enabledStatesAfterStartUp();
    void windowRectangle_data();
    void windowRectangle();
    void placesItselfOnThePrimaryScreen();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void quitEndsTheProgramWithExitCodeZero();
    void wheelScrollsThePanel_data();
    void wheelScrollsThePanel();

private:
    // Answers the boxes a test queues; any other box fails the test instead of blocking it.
    TestSupport::ModalAnswerer *answerer = nullptr;
    // The window as it starts, only looked at (never changed) by the tests of the start-up state.
    MainWindow *startUp = nullptr;
};

namespace {
// A position in a grid layout. The -1 defaults mean "not in the grid"; no expected cell uses them,
// so a widget that is missing from the layout compares unequal instead of matching by chance.
struct Cell
{
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    bool operator==(const Cell &o) const
    {
        return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan;
    }
};

// Readable form for failure messages: row 3, column 1, spans of one give "(3,1 span 1x1)", and a
// widget not found gives "(-1,-1 span -1x-1)".
QString show(const Cell &c)
{
    return QString("(%1,%2 span %3x%4)").arg(c.row).arg(c.column).arg(c.rowSpan).arg(c.columnSpan);
}

// The index comes from the grid's indexOf(), which is -1 for an item the grid does not hold
// itself; the cell then keeps its -1 defaults, and getItemPosition() is not called.
Cell cellOf(QGridLayout *grid, int index)
{
    Cell c;
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// Text a panel widget shows: label, line edit, button, check box or the combo's current item.
QString shownText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    // QAbstractButton is the common base of push buttons and check boxes, so one cast serves both.
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return QString();
}

// The desktop folder differs between machines and users, so the expected start-up path is asked of
// the system rather than written out in the table.
const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
} // namespace

void MainWindowTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    // init() has not run yet, so the member answerer is still null. This local one covers the
    // construction of the shared window, and it has to exist before the window does so that a box
    // opened by the constructor is answered and counted.
    TestSupport::ModalAnswerer boxes;
    startUp = new MainWindow;
    QCOMPARE(boxes.seen.size(), 0);
}

void MainWindowTest::cleanupTestCase()
{
    // A widget must be destroyed while the application object still exists, so the shared window
    // goes here and not in a static destructor.
    delete startUp;
    startUp = nullptr;
}

void MainWindowTest::init()
{
    // A new object for every run, so that the boxes seen in one test or data row are not counted
    // in the next.
    answerer = new TestSupport::ModalAnswerer;
}

void MainWindowTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
}

void MainWindowTest::startsWithoutAnyBox()
{
    // The start-up selections pass through the conflict checks of the session slots; none may fire.
    MainWindow window;
    window.show();
    // Runs the event loop for 20 ms, so that a box opened from a queued event or a very short
    // timer after show() is counted as well.
    QTest::qWait(20);
    QCOMPARE(answerer->seen.size(), 0);
    QCOMPARE(window.windowTitle(), QString("Zorvik Lab | Pelmora (v062) | Main Window"));
}

// Where each widget sits in the panel grid; a widget inside one of the rows' box layouts is
// checked for its box layout, its position in it and the box's cell.
void MainWindowTest::panelCells_data()
{
    // The name columns are declared as QString because Qt Test converts a streamed C string to
    // QString; the type given here must be the one that panelCells() fetches.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QString>("box");   // "" directly in the grid
    QTest::addColumn<int>("boxIndex");

    // The array index is the grid row and the position within the entry is the grid column;
    // nullptr leaves the cell empty. Inserting an entry moves all rows below it, and the loop
    // bound of 13 and the start value of row further down have to follow.
    const char *rows[][3] = {{"labelSesType", "comboBoxSesType", nullptr},
                             {"labelSoundType", "comboBoxSoundType", nullptr},
                             {"labelMainParameter", "comboBoxMainParameter", nullptr},
                             {nullptr, "labelStandard", "labelDeviant"},
                             {"labelCarrierFreq", "lineEditCarrierFreqStd", "lineEditCarrierFreqDev"},
                             {"labelModFreq", "lineEditModFreqStd", "lineEditModFreqDev"},
                             {"labelModDepth", "lineEditModDepthStd", "lineEditModDepthDev"},
                             {"labelFreqDiff", "lineEditFreqDiffStd", "lineEditFreqDiffDev"},
                             {"labelDuration", "lineEditDurationStd", "lineEditDurationDev"},
                             {"labelNumReversals", "lineEditNumReversals", nullptr},
                             {"labelReversalsToCalc", "lineEditReversalsToCalc", nullptr},
                             {"labelRule", "comboBoxRule", nullptr},
                             {"labelSilentInterval", "lineEditSilentInterval", nullptr}};
    for (int r = 0; r < 13; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (!rows[r][c])
                continue;
            // A combo box in column 1 also takes the deviant's column, hence a span of 2. Row 0
            // gives labelSesType at (0,0) with span 1 and comboBoxSesType at (0,1) with span 2;
            // row 4 has two line edits of span 1 in columns 1 and 2.
            const int span = (c == 1 && QString(rows[r][1]).startsWith("comboBox")) ? 2 : 1;
            QTest::newRow(rows[r][c]) << rows[r][c] << r << c << span << "" << -1;
        }
    }
    // The presentation's rows, each a label and a field (a combo box spans both columns).
    // The level's dB SPL and the calibration tone sit in the deviant's column beside their rows.
    const char *presentation[][3] = {{"labelRamp", "lineEditRamp", nullptr},
                                     {"labelLevel", "lineEditLevel", "labelLevelSpl"},
                                     {"labelCalibration", "lineEditCalibration", "pushButtonCalibrationTone"},
                                     {"labelNoise", "comboBoxNoise", nullptr},
                                     {"labelEar", "comboBoxEar", nullptr}};
    // Continues after rows 0 to 12 of the table above. The five entries below take rows 13 to 17,
    // which leaves row at 18 for the buttons; from there each group raises it by hand, down to the
    // filename in row 23.
    int row = 13;
    for (const auto &cells : presentation) {
        for (int c = 0; c < 3; ++c) {
            if (cells[c])
                QTest::newRow(cells[c]) << cells[c] << row << c
                                        << (c == 1 && QString(cells[1]).startsWith("comboBox") ? 2 : 1) << "" << -1;
        }
        ++row;
    }
    // The three buttons name the same cell, row 18 with a span of 3, because it is their box
    // layout that occupies the cell; only the index within the box tells them apart.
    QTest::newRow("pushButtonView") << "pushButtonView" << row << 0 << 3 << "hBoxLayoutButtons" << 0;
    QTest::newRow("pushButtonGo") << "pushButtonGo" << row << 0 << 3 << "hBoxLayoutButtons" << 1;
    QTest::newRow("pushButtonQuit") << "pushButtonQuit" << row << 0 << 3 << "hBoxLayoutButtons" << 2;
    ++row;
    QTest::newRow("labelSamplingRate") << "labelSamplingRate" << row << 0 << 1 << "" << -1;
    QTest::newRow("lineEditSamplingRate") << "lineEditSamplingRate" << row << 1 << 1 << "" << -1;
    QTest::newRow("checkBoxSaveData") << "checkBoxSaveData" << row << 2 << 1 << "" << -1;
    ++row;
    QTest::newRow("labelSubCode") << "labelSubCode" << row << 0 << 1 << "" << -1;
    QTest::newRow("lineEditSubCode") << "lineEditSubCode" << row << 1 << 1 << "" << -1;
    QTest::newRow("checkBoxResetMdFd") << "checkBoxResetMdFd" << row << 2 << 1 << "" << -1;
    ++row;
    QTest::newRow("labelSesNum") << "labelSesNum" << row << 0 << 1 << "" << -1;
    QTest::newRow("lineEditSesNum") << "lineEditSesNum" << row << 1 << 2 << "" << -1;
    ++row;
    QTest::newRow("labelFilepath") << "labelFilepath" << row << 0 << 3 << "hBoxLayoutFilepath" << 0;
    QTest::newRow("lineEditFilepath") << "lineEditFilepath" << row << 0 << 3 << "hBoxLayoutFilepath" << 1;
    ++row;
    QTest::newRow("labelFilename") << "labelFilename" << row << 0 << 3 << "hBoxLayoutFilename" << 0;
    QTest::newRow("lineEditFilename") << "lineEditFilename" << row << 0 << 3 << "hBoxLayoutFilename" << 1;
}

// Looks up one widget and compares its cell with the data row. For a widget in a box layout the
// cell is that of the box, since the grid's indexOf() knows only its own items and would give -1
// for the widget itself.
void MainWindowTest::panelCells()
{
    QFETCH(QString, widget);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    QFETCH(QString, box);
    QFETCH(int, boxIndex);

    MainWindow &window = *startUp;
    QWidget *w = TestSupport::panelWidget(window, widget);
    QVERIFY(w);
    QGridLayout *grid = window.gridLayoutPanel;
    Cell cell;
    if (box.isEmpty()) {
        cell = cellOf(grid, grid->indexOf(w));
    } else {
        // Any box name other than the first two selects the filename's layout, so a further box in
        // the data needs a branch of its own here.
        QHBoxLayout *layout = box == "hBoxLayoutButtons"    ? window.hBoxLayoutButtons
                              : box == "hBoxLayoutFilepath" ? window.hBoxLayoutFilepath
                                                            : window.hBoxLayoutFilename;
        QCOMPARE(layout->indexOf(w), boxIndex);
        QCOMPARE(layout->stretch(boxIndex), 0);
        cell = cellOf(grid, grid->indexOf(layout));
    }
    // The row span is fixed at 1: none of the data rows describes a widget that reaches over
    // several rows.
    const Cell expected{row, column, 1, columnSpan};
    QVERIFY2(cell == expected, qPrintable(show(cell) + " instead of " + show(expected)));
    // Holds for the widgets in box layouts too: a layout is not a widget, so what it arranges is
    // still a child of the central widget. The searches for direct children in other tests rely on
    // this.
    QCOMPARE(w->parentWidget(), window.centralWidget);
    QVERIFY(w->objectName().isEmpty());
}

void MainWindowTest::panelTextsAfterStartUp_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");

    // Some texts depend on others. The filename joins the subject code, the session type with the
    // session number padded to three digits, the sound type and the main parameter: SUB001, test
    // with 1 as 001, noise and modulation depth give "SUB001_test001_noise_modulation depth.txt".
    // A changed default in one of those fields therefore changes the filename's row as well.
    const QPair<const char *, QString> texts[] = {
        {"labelSesType", "Session type"}, {"labelSoundType", "Sound type"},
        {"labelMainParameter", "Main parameter"}, {"labelStandard", "Standard"}, {"labelDeviant", "Deviant"},
        {"labelCarrierFreq", "Carrier frequency (Hz)"}, {"labelModFreq", "Modulation frequency (Hz)"},
        {"labelModDepth", "Modulation depth (%)"}, {"labelFreqDiff", "Frequency difference (Hz)"},
        {"labelDuration", "Duration (ms)"}, {"labelNumReversals", "Number of reversals"},
        {"labelReversalsToCalc", "Reversals to calculate"}, {"labelSilentInterval", "Silent interval (ms)"},
        {"labelSamplingRate", "Sampling rate"}, {"labelSubCode", "Subject code"}, {"labelSesNum", "Session"},
        {"labelFilepath", "Filepath"}, {"labelFilename", "Filename"}, {"labelRamp", "Ramp (ms)"},
        {"labelLevel", "Level (dB FS)"}, {"labelNoise", "Noise"}, {"lineEditRamp", "10.00"},
        {"lineEditLevel", "-20.00"}, {"comboBoxNoise", "running"}, {"labelCalibration", "dB SPL at 0 dB FS"},
        {"lineEditCalibration", ""}, {"labelLevelSpl", ""}, {"labelEar", "Ear"}, {"comboBoxEar", "both"},
        {"labelRule", "Rule"}, {"comboBoxRule", "weighted up-down (66.7 %)"},
        {"pushButtonCalibrationTone", "Calibration tone"},
        {"comboBoxSesType", "test"}, {"comboBoxSoundType", "noise"},
        {"comboBoxMainParameter", "modulation depth"},
        {"lineEditCarrierFreqStd", "1000.00"}, {"lineEditCarrierFreqDev", "1000.00"},
        {"lineEditModFreqStd", "40.00"}, {"lineEditModFreqDev", "40.00"},
        {"lineEditModDepthStd", "0.0000"}, {"lineEditModDepthDev", "50.0000"},
        {"lineEditFreqDiffStd", "0.0000"}, {"lineEditFreqDiffDev", "0.0000"},
        {"lineEditDurationStd", "600.00"}, {"lineEditDurationDev", "600.00"},
        {"lineEditNumReversals", "14"}, {"lineEditReversalsToCalc", "8"},
        {"lineEditSilentInterval", "1000.00"}, {"lineEditSamplingRate", "40000"},
        {"lineEditSubCode", "SUB001"}, {"lineEditSesNum", "1"}, {"lineEditFilepath", desktop},
        {"lineEditFilename", "SUB001_test001_noise_modulation depth.txt"},
        {"pushButtonView", "View"}, {"pushButtonGo", "Go"}, {"pushButtonQuit", "Quit"},
        {"checkBoxSaveData", "Save data to file"}, {"checkBoxResetMdFd", "Reset md/fd"}};
    for (const auto &t : texts)
        QTest::newRow(t.first) << t.first << t.second;
}

void MainWindowTest::panelTextsAfterStartUp()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QCOMPARE(shownText(TestSupport::panelWidget(*startUp, widget)), text);
}

void MainWindowTest::layoutDetails()
{
    MainWindow &window = *startUp;

    // Combo items come from the record's name lists.
    QCOMPARE(window.comboBoxSesType->count(), 2);
    // Item 0 pins the order of each list, which matters because selections are made by index. It
    // is not the start-up selection: the main parameter starts at index 1, modulation depth.
    QCOMPARE(window.comboBoxSesType->itemText(0), QString("practice"));
    QCOMPARE(window.comboBoxSoundType->itemText(0), QString("sinusoid"));
    QCOMPARE(window.comboBoxMainParameter->itemText(0), QString("carrier frequency"));
    QCOMPARE(window.comboBoxMainParameter->currentIndex(), 1);
    QVERIFY(!window.checkBoxSaveData->isChecked());
    QVERIFY(window.checkBoxResetMdFd->isChecked());

    // Centred texts: the two column titles and the numeric fields of rows 4 to 13.
    QCOMPARE(int(window.labelStandard->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    QCOMPARE(int(window.labelDeviant->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    const QList<QLineEdit *> centred{window.lineEditCarrierFreqStd, window.lineEditModFreqStd,
                                     window.lineEditModDepthStd,    window.lineEditFreqDiffStd,
                                     window.lineEditDurationStd,    window.lineEditCarrierFreqDev,
                                     window.lineEditModFreqDev,     window.lineEditModDepthDev,
                                     window.lineEditFreqDiffDev,    window.lineEditDurationDev,
                                     window.lineEditNumReversals,   window.lineEditReversalsToCalc,
                                     window.lineEditSilentInterval, window.lineEditRamp,
                                     window.lineEditLevel};
    for (QLineEdit *edit : centred)
        QCOMPARE(int(edit->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    // An untouched line edit supplies the reference, so these fields are compared with Qt's own
    // default alignment rather than with a value written down here.
    const QLineEdit defaultEdit;
    for (QLineEdit *edit : {window.lineEditSamplingRate, window.lineEditSubCode, window.lineEditSesNum,
                            window.lineEditFilepath, window.lineEditFilename})
        QCOMPARE(int(edit->alignment()), int(defaultEdit.alignment()));

    // Size policies and minimum widths of the column titles.
    for (QLabel *label : {window.labelStandard, window.labelDeviant}) {
        QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(label->minimumWidth(), 100);
    }

    // No item of the panel grid carries an alignment of its own.
    for (int i = 0; i < window.gridLayoutPanel->count(); ++i)
        QCOMPARE(int(window.gridLayoutPanel->itemAt(i)->alignment()), 0);
    // 25 labels, 7 combo boxes, 20 line edits, 4 check boxes, the calibration tone's button, the
    // 4 box layouts, and under them the calibration table's row and its figures.
    QCOMPARE(window.gridLayoutPanel->count(), 25 + 7 + 20 + 4 + 1 + 4 + 2);

    // Panel left, charts right, one to two.
    QGridLayout *main = window.gridLayoutMain;
    // The nesting from outside in: the main window's central widget is the scroll area, which
    // holds the widget named centralWidget, which carries the main layout. The call is qualified
    // with QMainWindow because the member centralWidget hides the inherited function of that name.
    QCOMPARE(window.centralWidget->layout(), main);
    QCOMPARE(window.centralWidget, window.scrollAreaMain->widget());
    QCOMPARE(window.scrollAreaMain, window.QMainWindow::centralWidget());
    const Cell panel = cellOf(main, main->indexOf(window.gridLayoutPanel));
    const Cell charts = cellOf(main, main->indexOf(window.gridLayoutCharts));
    // The parentheses around Cell{...} keep the macro from taking the commas between the braces as
    // separators of its own arguments.
    QVERIFY2(panel == (Cell{0, 0, 1, 1}), qPrintable(show(panel)));
    QVERIFY2(charts == (Cell{0, 1, 1, 1}), qPrintable(show(charts)));
    // Stretch factors share out the width in proportion as far as the minimum widths allow: of 900
    // pixels the panel would get 300 and the charts 600.
    QCOMPARE(main->columnStretch(0), 1);
    QCOMPARE(main->columnStretch(1), 2);
}

void MainWindowTest::enabledStatesAfterStartUp()
{
    MainWindow window;
    window.show();
    // Checked first because isEnabled() of a child is also false when its window is disabled,
    // which would make the checks on the children meaningless.
    QVERIFY(window.isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());
    QVERIFY(!window.pushButtonGo->isEnabled());
    QVERIFY(!window.lineEditFilename->isEnabled());
    // Everything else in the panel can be used.
    for (QWidget *w : window.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == window.pushButtonGo || w == window.lineEditFilename)
            continue;
        QVERIFY2(w->isEnabled(), qPrintable(shownText(w)));
    }
}

void MainWindowTest::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");   // the screen in logical pixels: its size over the scaling
    QTest::newRow("1366 x 768 at 100 %") << QSize(1366, 768);
    QTest::newRow("1366 x 768 at 200 %") << QSize(683, 384);
    QTest::newRow("1920 x 1080 at 100 %") << QSize(1920, 1080);
    QTest::newRow("1920 x 1080 at 200 %") << QSize(960, 540);
}

// Whatever the screen, every field, button and chart keeps the size it needs (nothing squeezed or
// cut, no chart title wider than its chart) and can be scrolled into view.
void MainWindowTest::fitsTheScreen()
{
    QFETCH(QSize, screen);
    MainWindow window;
    // On the smallest screen, 683 x 384, 0.8 and 0.9 give 546.4 and 345.6, truncated to 546 x 345,
    // placed at (68, 19). The panel has to work in that space by scrolling.
    window.setGeometry(::windowRectangle(screen, 0.8, 0.9, true, QPoint()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    // The window itself stays as placed, on the screen; its content scrolls instead.
    QCOMPARE(window.geometry(), ::windowRectangle(screen, 0.8, 0.9, true, QPoint()));

    QList<QWidget *> parts;
    for (QWidget *w : window.centralWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Layouts give hidden widgets no place, so their geometry says nothing about the space
        // available.
        if (!w->isHidden())
            parts << w;
    }
    // The checks sit in a loop that would pass without testing anything if the search found no
    // widgets; this lower bound rules that out.
    QVERIFY(parts.size() > 40);
    for (QWidget *w : parts) {
        const QString name = shownText(w) + " " + w->metaObject()->className();
        // Two separate limits: minimumSizeHint() is what the widget works out from its content and
        // font, while minimumWidth() and minimumHeight(), tested next, are limits set explicitly,
        // such as the 100 pixels of the column titles.
        QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                 qPrintable(name + " squeezed"));
        QVERIFY2(w->width() >= w->minimumWidth() && w->height() >= w->minimumHeight(), qPrintable(name + " squeezed"));
        // Scrolling only reaches what lies within the content widget's rectangle; a part outside
        // it could not be brought into view at any scroll position.
        QVERIFY2(window.centralWidget->rect().contains(w->geometry()), qPrintable(name + " out of reach"));
    }
    // What the viewport does not show, the scroll bars reach.
    const QSize hidden = window.centralWidget->size() - window.scrollAreaMain->viewport()->size();
    QCOMPARE(window.scrollAreaMain->horizontalScrollBar()->maximum(), qMax(0, hidden.width()));
    QCOMPARE(window.scrollAreaMain->verticalScrollBar()->maximum(), qMax(0, hidden.height()));
    QVERIFY(window.centralWidget->width() >= window.centralWidget->minimumSizeHint().width());
    QVERIFY(window.centralWidget->height() >= window.centralWidget->minimumSizeHint().height());
    for (QtCharts::QChartView *view : window.centralWidget->findChildren<QtCharts::QChartView *>()) {
        QVERIFY(view->height() >= minimumChartHeight);
        const QFontMetrics metrics(view->chart()->titleFont());
        // The title is measured in its own font as a single line, and the padding is added because
        // the chart does not offer its full width to the title.
        QVERIFY2(view->chart()->size().width() >= metrics.horizontalAdvance(view->chart()->title()) + chartTitlePadding,
                 qPrintable(view->chart()->title() + " cut"));
    }
}

namespace {
// The panel's choices, by name.
const QVector<QPair<QString, QComboBox *MainWindow::*>> &panelChoices()
{
    // Pointers to members rather than to widgets, so one table built on first use serves whichever
    // window a test creates. The data function and the test both index this table, which keeps
    // every index in range.
    static const QVector<QPair<QString, QComboBox *MainWindow::*>> choices{
        {"Noise", &MainWindow::comboBoxNoise},
        {"Ear", &MainWindow::comboBoxEar},
        {"Rule", &MainWindow::comboBoxRule},
        {"Sound type", &MainWindow::comboBoxSoundType},
        {"Main parameter", &MainWindow::comboBoxMainParameter},
        {"Session type", &MainWindow::comboBoxSesType}};
    return choices;
}
} // namespace

void MainWindowTest::wheelScrollsThePanel_data()
{
    QTest::addColumn<int>("choice");
    // The row carries the position in the table, since a plain int needs no metatype registration
    // as a pointer to member would.
    for (int i = 0; i < panelChoices().size(); ++i)
        QTest::newRow(qPrintable(panelChoices()[i].first)) << i;
}

// The wheel over a choice the experimenter has not clicked or tabbed into scrolls the panel and
// leaves the choice as it was; once the choice has the focus the wheel changes it, as Qt's own do.
void MainWindowTest::wheelScrollsThePanel()
{
    QFETCH(int, choice);
    MainWindow window;
    // A sinusoid, for which every choice of each list is allowed (noise allows one main parameter).
    window.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
    // Applies the stored pointer to member to this test's own window.
    QComboBox *combo = window.*(panelChoices()[choice].second);
    QVERIFY(combo);
    // A window far smaller than the panel, so that the panel scrolls; the choice in view.
    window.setGeometry(QRect(0, 0, 420, 300));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.scrollAreaMain->ensureWidgetVisible(combo);
    // Lets the pending layout and resize events run, so that the scroll bar has its final range
    // before it is read.
    QCoreApplication::processEvents();
    QScrollBar *bar = window.scrollAreaMain->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // The middle leaves room to scroll both ways. The call after it may move the bar again to
    // bring the choice into view, possibly to an end, which is why the direction of the first
    // wheel step is chosen from the bar's actual value.
    bar->setValue(bar->maximum() / 2);
    window.scrollAreaMain->ensureWidgetVisible(combo);
    // Showing a window can give the focus to one of its widgets, so it is put on a button to make
    // sure that the choice starts without it.
    window.pushButtonView->setFocus();
    QVERIFY(!combo->hasFocus());
    // StrongFocus takes the focus by Tab and by click but, unlike WheelFocus, not by the wheel;
    // otherwise the first wheel step would focus the choice.
    QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);

    const int index = combo->currentIndex();
    const int scrolled = bar->value();
    const QPoint centre = combo->rect().center();
    // Sends one wheel event straight to the choice. If the choice ignores it, Qt passes it on to
    // the parents, which is how it reaches the scroll area. A step of 120 is one notch of an
    // ordinary mouse wheel; positive turns away from the user, towards smaller scroll values and
    // earlier items.
    auto wheel = [&](int delta) {
        QWheelEvent event(centre, combo->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(combo, &event);
        QCoreApplication::processEvents();
    };
    wheel(bar->value() > bar->minimum() ? 120 : -120);   // towards the end the panel can go
    QCOMPARE(combo->currentIndex(), index);
    QVERIFY2(bar->value() != scrolled, "the panel did not scroll");
    QVERIFY(!combo->hasFocus());

    // Focused, the wheel is the choice's.
    combo->setFocus();
    // Read again because the first step moved the bar; from here on it must stay where it is.
    const int before = bar->value();
    // Steps back if there is an earlier item and forward from item 0, because a step beyond the
    // end of the list would leave the index unchanged and fail the next check.
    wheel(combo->currentIndex() > 0 ? 120 : -120);
    QVERIFY(combo->currentIndex() != index);
    QCOMPARE(bar->value(), before);
}

void MainWindowTest::windowRectangle_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("widthRatio");
    QTest::addColumn<double>("heightRatio");
    QTest::addColumn<bool>("centre");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("expected");

    // The rectangle takes the ratios of the available size and centres the rest: 1920 * 0.8 = 1536
    // and 1040 * 0.9 = 936, so left is (1920 - 1536) / 2 = 192 and top is (1040 - 936) / 2 = 52.
    QTest::newRow("1920 x 1040") << QSize(1920, 1040) << 0.8 << 0.9 << true << QPoint(0, 0)
                                 << QRect(192, 52, 1536, 936);
    // 1092.8 and 655.2 are truncated; (728 - 655) / 2 = 36.
    QTest::newRow("1366 x 728 truncates") << QSize(1366, 728) << 0.8 << 0.9 << true << QPoint(0, 0)
                                          << QRect(137, 36, 1092, 655);
    QTest::newRow("ratio 1.5 is the full width") << QSize(1920, 1040) << 1.5 << 0.9 << true << QPoint(0, 0)
                                                 << QRect(0, 52, 1920, 936);
    // Ratios are limited to 0 to 1. With -0.2 taken as 0 the width is 0, and centring puts the
    // left edge at (1920 - 0) / 2 = 960.
    QTest::newRow("ratio -0.2 is width 0") << QSize(1920, 1040) << -0.2 << 0.9 << true << QPoint(0, 0)
                                           << QRect(960, 52, 0, 936);
    // NaN needs a row of its own because every ordered comparison with it is false, so a limit
    // made of plain comparisons could let it through.
    QTest::newRow("NaN ratio is 0") << QSize(1920, 1040) << qQNaN() << 0.9 << true << QPoint(0, 0)
                                    << QRect(960, 52, 0, 936);
    // Without centring the current position is kept, except that (0, 0) is replaced by (5, 40).
    QTest::newRow("not centred at (0, 0)") << QSize(1920, 1040) << 0.8 << 0.9 << false << QPoint(0, 0)
                                           << QRect(5, 40, 1536, 936);
    QTest::newRow("not centred keeps its place") << QSize(1920, 1040) << 0.8 << 0.9 << false << QPoint(300, 200)
                                                 << QRect(300, 200, 1536, 936);
    // One negative coordinate replaces the whole position: y was 10, yet the result is (5, 40) and
    // not (5, 10).
    QTest::newRow("not centred, negative place") << QSize(1920, 1040) << 0.5 << 0.5 << false
                                                 << QPoint(-100, 10) << QRect(5, 40, 960, 520);
}

void MainWindowTest::windowRectangle()
{
    QFETCH(QSize, available);
    QFETCH(double, widthRatio);
    QFETCH(double, heightRatio);
    QFETCH(bool, centre);
    QFETCH(QPoint, current);
    QFETCH(QRect, expected);
    // The leading :: is required: inside this class the plain name means the test slot, which
    // takes no arguments.
    QCOMPARE(::windowRectangle(available, widthRatio, heightRatio, centre, current), expected);
}

void MainWindowTest::placesItselfOnThePrimaryScreen()
{
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    const int w = int(available.width() * 0.8);
    const int h = int(available.height() * 0.9);

    MainWindow window;
    // The window is not shown before this check, so the constructor alone must have set size and
    // position, with the same truncation and integer halving as in the table of rectangles.
    QCOMPARE(window.geometry(), QRect((available.width() - w) / 2, (available.height() - h) / 2, w, h));

    // Moves the window to the one place that is not kept without centring, so the call that
    // follows has to give (5, 40).
    window.move(0, 0);
    window.setWindowGeometry(false, 0.5, 0.5);
    QCOMPARE(window.geometry(), QRect(5, 40, int(available.width() * 0.5), int(available.height() * 0.5)));
}

void MainWindowTest::quitEndsTheProgramWithExitCodeZero()
{
    // As in main(): one window, shown, and the event loop; "Quit" must end the loop with 0.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Queued, not called directly: the click must happen once exec() below is running, since a
    // quit request made before the loop starts would not end it.
    QTimer::singleShot(0, &window, [&window] { QTest::mouseClick(window.pushButtonQuit, Qt::LeftButton); });
    // Only so that a broken "Quit" fails instead of hanging the suite.
    QTimer guard;
    guard.setSingleShot(true);
    // The exit code 99 differs from the expected 0, so after 20 seconds without a working "Quit"
    // the comparison below fails and the suite goes on.
    connect(&guard, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!window.isVisible());
}

// The class is declared in a source file and not in a header, so the moc output has to be included
// after it; without it the meta-object that Qt Test reads the slots from would be undefined.
PELMORA_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
