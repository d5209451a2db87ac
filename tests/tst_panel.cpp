/*
 * Checks how the main window's parameter panel is read into the session record: the tests type
 * into the fields, press View or Go, then compare the record, the field texts, the charts and the
 * warning boxes with what is expected. Most tests are driven by tables of "Field=text" edits that
 * a companion _data function lists. Boxes are answered by a helper made new for each row, and an
 * answer has to be queued before the click that raises the box. Many tests share one reused window
 * and ask for it afresh, while others build a window of their own. The refusal tests take
 * snapshots of the record and the panel before the click and demand that both are unchanged after
 * it.
 */
#include "testsupport.h"
#include "reusedwindow.h"

#include "charts/trendchart.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelformats.h"
#include "experimenter/panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/trackrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <cmath>

// Reading the parameter panel into the session record, the deviant's reset, the results file
// name, and the refusal of values that cannot make a valid run.
class PanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    // Qt Test calls this after the last test function, inside the test run. The windows are let go
    // here and not left to this object's destructor, because widgets need a living QApplication.
    void cleanupTestCase() { reused.clear(); }
    void init();
    void cleanup();

    // Qt Test runs the slots in the order of declaration and pairs a test with its table by name:
    // the same name plus _data. The two declarations may therefore stand apart, as with
    // refusesValuesThatCannotMakeARun, but renaming one without the other leaves the test without
    // its columns, and its QFETCH then fails.
    void readsPanelIntoRecord_data();
    void readsPanelIntoRecord();
    void readsTextsChecksAndSelections();
    void limitsReversalsToCalc_data();
    void limitsReversalsToCalc();
    void reversalValuesFollowTheNumberOfReversals_data();
    void reversalValuesFollowTheNumberOfReversals();
    void resetDeviantStartsTheTest_data();
    void resetDeviantStartsTheTest();
    void fileNames_data();
    void fileNames();
    void viewEnablesGo();
    void viewShowsTheReadPanelAndClearsTheRun();
    void refusesValuesThatCannotMakeARun_data();
    void homeFolderTilde_data();
    void homeFolderTilde();
    void refusesValuesThatCannotMakeARun();
    void oneWarningNamesEveryRefusedField();
    void acceptsTheEdgesOfEveryRange_data();
    void acceptsTheEdgesOfEveryRange();
    void refusesSoundsAtHalfTheSamplingRate_data();
    void refusesSoundsAtHalfTheSamplingRate();
    void goRefusesWhatViewRefuses_data();
    void refusesStartsThatCannotMove_data();
    void refusesStartsThatCannotMove();
    void frequencyRunPlaysTheRecordedDifference_data();
    void frequencyRunPlaysTheRecordedDifference();
    void calibrationAndLevelInDbSpl_data();
    void calibrationAndLevelInDbSpl();
    void goRefusesWhatViewRefuses();
    void calibrationTableCalibratesTheRun_data();
    void calibrationTableCalibratesTheRun();
    void calibrationTableEntries();
    void namesStayInTheFolder_data();
    void namesStayInTheFolder();
    void refusesNamesLongerThanTheFileSystemTakes_data();
    void refusesNamesLongerThanTheFileSystemTakes();

private:
    // Answers the boxes a test queues; any other box fails the test instead of blocking it.
    TestSupport::ModalAnswerer *answerer = nullptr;
    // Outlives the single test functions, so a test that takes its window from here must not count
    // on changes made by an earlier row. It asks for the window through reusedWindow() and sets
    // the fields it depends on itself.
    ReusedWindows reused;
    // Tests that check that a refused View leaves Go disabled pass true. An earlier row may have
    // ended in a good View, which enables Go, and the check would then fail for a reason that has
    // nothing to do with the refusal.
    MainWindow &reusedWindow(bool goAsAtStartUp = false) { return reused.fresh(goAsAtStartUp); }
    // Returns the result instead of checking it inside, because a failed QVERIFY only returns from
    // the function it stands in. Wrapped in the caller's QVERIFY, a surprise box ends the test
    // itself and is reported at the caller's line.
    bool viewWithoutBox(MainWindow &window);
    // The body of the tests whose rows list a panel and the warning's lines that name fields.
    void refusesAsListed();
};

namespace {
// Lets a table row name one number of the record by text. Index 0 is the standard sound and index
// 1 the deviant. Whole-number entries such as the sample counts are converted to double, which
// holds an int exactly, so one column of type double serves them too.
double quantity(const MainWindow &w, const QString &name)
{
    const SessionParameters &p = w.params;
    const QHash<QString, double> values{
        {"duration0", p.duration[0]},       {"duration1", p.duration[1]},
        {"carrierFreq0", p.carrierFreq[0]}, {"carrierFreq1", p.carrierFreq[1]},
        {"modFreq0", p.modFreq[0]},         {"modFreq1", p.modFreq[1]},
        {"modDepth0", p.modDepth[0]},       {"modDepth1", p.modDepth[1]},
        {"freqDiff0", p.freqDiff[0]},       {"freqDiff1", p.freqDiff[1]},
        {"nSamples0", p.nSamples[0]},       {"nSamples1", p.nSamples[1]},
        {"nReversals", p.nReversals},       {"nReversalsToCalc", p.nReversalsToCalc},
        {"silentInterval", p.silentInterval}, {"samplingRate", p.samplingRate},
        {"sesNum", p.sesNum}};
    // QHash::value() gives 0.0 for a missing key, so a misspelt name in a row would look like a
    // record value of 0. Stopping the whole run makes the typing error plain.
    if (!values.contains(name))
        qFatal("no record quantity %s", qPrintable(name));
    return values.value(name);
}

// Everything a panel reading may change, written exactly, to compare before and after.
QString recordState(const MainWindow &w)
{
    const SessionParameters &p = w.params;
    // 17 significant digits are enough to tell two different doubles apart, so a change in the
    // last bit alters the text. Comparing texts also lets a NaN match itself, which a comparison
    // of the numbers would not.
    auto n = [](double v) { return QString::number(v, 'g', 17); };
    QStringList s;
    // The trial count and the number of reversal values are included because a successful reading
    // sets them anew: the count goes back to 0 and the list takes the length of the number of
    // reversals. A refused reading that had already done this would show up here.
    s << n(w.liveRun.track.trialCount) << n(p.samplingRate) << n(p.silentInterval) << n(p.nReversals)
      << n(p.nReversalsToCalc) << n(w.liveRun.track.reversalValues.size()) << n(p.sesType) << n(p.soundType)
      << n(p.mainParameter) << n(p.sesNum) << n(p.resetMdFd) << n(p.saveData) << p.subCode
      << p.filepath << p.filename;
    // Both sounds are written out, standard first. The sample counts and the display counts are
    // derived from duration and rate, so a reading that stored just one of those two inputs would
    // also be noticed through them.
    for (int k = 0; k < 2; ++k)
        s << n(p.duration[k]) << n(p.nSamples[k]) << n(p.nDisplaySamples[k]) << n(p.carrierFreq[k])
          << n(p.modFreq[k]) << n(p.modDepth[k]) << n(p.freqDiff[k]);
    return s.join(' ');
}

// The fields' texts exactly as they stand, to notice a reading that rewrites the panel. A good
// reading may do so: it replaces the deviant's fields when the reset is ticked and cuts the
// reversals to calculate to the limit. A field has to be in this list before the refusal tests can
// see it change.
QString panelTexts(MainWindow &w)
{
    QStringList s;
    for (const char *name : {"CarrierFreqStd", "ModFreqStd", "ModDepthStd", "FreqDiffStd", "DurationStd",
                             "CarrierFreqDev", "ModFreqDev", "ModDepthDev", "FreqDiffDev", "DurationDev",
                             "NumReversals", "ReversalsToCalc", "SilentInterval", "SamplingRate", "SesNum",
                             "SubCode", "Filepath", "Filename"})
        s << TestSupport::panelEdit(w, name)->text();
    return s.join('|');
}


} // namespace

// Qt Test calls init() before each row of a table, not just once per function. The list of seen
// boxes thus starts empty for the row, which is why the tests can compare its size with a plain 0,
// 1 or 2.
void PanelTest::init()
{
    answerer = new TestSupport::ModalAnswerer;
}

// Runs after a failed row too, since a failed check merely returns from the test function. A
// queued answer that was not used up is thereby kept from reaching the next row.
void PanelTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
}

// Clicks "View" and checks that no box came up.
bool PanelTest::viewWithoutBox(MainWindow &window)
{
    // The count is compared with the one before the click and not with 0, so this also works late
    // in a test. calibrationTableEntries() calls it after seven boxes have been answered. click()
    // runs the connected slots before it returns, so a box raised by View has been counted by
    // then.
    const int before = answerer->seen.size();
    window.pushButtonView->click();
    return answerer->seen.size() == before;
}

void PanelTest::readsPanelIntoRecord_data()
{
    // "edits" holds "Field=text" pairs put on top of the start-up panel, "reset" is the state of
    // the "Reset md/fd" box, and "quantity" is a key of the table in quantity(). An empty list of
    // edits tests the start-up values themselves.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("expected");

    // The start-up panel has 600 ms at 40000 Hz, and 0.6 s * 40000 Hz = 24000 samples. Other
    // tables build on these start-up values, so changing them in the window shifts expected
    // numbers in several tests.
    QTest::newRow("600 ms at 40000 Hz") << QStringList() << true << "nSamples0" << 24000.0;
    // 44100 * 0.7 is 30869.999999999996, rounded down.
    QTest::newRow("700 ms at 44100 Hz, standard") << QStringList{"SamplingRate=44100", "DurationStd=700"} << true
                                                  << "nSamples0" << 30869.0;
    QTest::newRow("700 ms at 44100 Hz, deviant") << QStringList{"SamplingRate=44100", "DurationDev=700"} << true
                                                 << "nSamples1" << 30869.0;
    // The panel takes times in ms and the record keeps them in seconds: 700 ms becomes 0.7.
    // Percentages are kept as fractions in the same way, so a depth of 20 % becomes 0.2.
    QTest::newRow("deviant duration in s") << QStringList{"DurationDev=700"} << true << "duration1" << 0.7;
    QTest::newRow("standard duration in s") << QStringList{"DurationStd=250"} << true << "duration0" << 0.25;
    QTest::newRow("sampling rate") << QStringList{"SamplingRate=44100"} << true << "samplingRate" << 44100.0;
    QTest::newRow("standard carrier") << QStringList{"CarrierFreqStd=2000"} << true << "carrierFreq0" << 2000.0;
    // A frequency difference is typed in Hz but recorded as a fraction of the standard carrier: 10
    // Hz / 2000 Hz = 0.005. Both fields are edited so that a reading that used the start-up
    // carrier of 1000 Hz would give 0.01 and fail.
    QTest::newRow("standard difference against its carrier")
        << QStringList{"CarrierFreqStd=2000", "FreqDiffStd=10"} << true
                                                             << "freqDiff0" << 0.005;
    QTest::newRow("standard modulation frequency") << QStringList{"ModFreqStd=8"} << true << "modFreq0" << 8.0;
    QTest::newRow("deviant modulation frequency") << QStringList{"ModFreqDev=16"} << true << "modFreq1" << 16.0;
    QTest::newRow("standard depth in %") << QStringList{"ModDepthStd=20"} << true << "modDepth0" << 0.2;
    QTest::newRow("silent interval in s") << QStringList{"SilentInterval=250"} << true << "silentInterval" << 0.25;
    QTest::newRow("blanks around a number") << QStringList{"ModFreqStd= 12 "} << true << "modFreq0" << 12.0;
    QTest::newRow("number of reversals") << QStringList{"NumReversals=20"} << true << "nReversals" << 20.0;
    QTest::newRow("session number") << QStringList{"SesNum=12"} << true << "sesNum" << 12.0;

    // This row and the next type the same 25 % and differ in the tick alone. Unticked, the typed
    // depth is recorded as 0.25; ticked, the start value of a modulation run, 0.5, takes its
    // place.
    QTest::newRow("unticked: deviant depth read") << QStringList{"ModDepthDev=25"} << false << "modDepth1" << 0.25;
    QTest::newRow("ticked: deviant depth reset") << QStringList{"ModDepthDev=25"} << true << "modDepth1" << 0.5;
    // The deviant's difference is also divided by the standard's carrier, not by its own: 30 Hz /
    // 500 Hz = 0.06. Against the deviant's start-up carrier the result would differ.
    QTest::newRow("unticked: deviant difference against the standard carrier")
        << QStringList{"CarrierFreqStd=500", "FreqDiffDev=30"} << false << "freqDiff1" << 0.06;
    // The start-up panel is a modulation run, where the deviant's carrier field counts as typed.
    // In a frequency run it does not: frequencyRunPlaysTheRecordedDifference() shows the carrier
    // being worked out from the difference.
    QTest::newRow("unticked: deviant carrier as typed")
        << QStringList{"CarrierFreqStd=500", "FreqDiffDev=30", "CarrierFreqDev=1234.5"}
                                                        << false << "carrierFreq1" << 1234.5;
    QTest::newRow("ticked: deviant carrier reset")
        << QStringList{"CarrierFreqStd=500", "CarrierFreqDev=1234.5"} << true << "carrierFreq1" << 500.0;
}

void PanelTest::readsPanelIntoRecord()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(QString, quantity);
    QFETCH(double, expected);

    MainWindow &window = reusedWindow();
    window.checkBoxResetMdFd->setChecked(reset);
    TestSupport::fillPanel(window, edits);
    QVERIFY(viewWithoutBox(window));
    // The leading :: is needed because QFETCH has made a local variable named quantity, which
    // hides the function of that name.
    const double actual = ::quantity(window, quantity);
    // Compared with == because QCOMPARE takes two doubles as equal when they differ by about one
    // part in 10^12. The expected column must therefore hold the very double the reading yields.
    // On failure both values are printed with 17 digits, so even a last-bit difference can be
    // seen.
    QVERIFY2(actual == expected, qPrintable(QString("%1 is %2, not %3")
                                                .arg(quantity)
                                                .arg(actual, 0, 'g', 17)
                                                .arg(expected, 0, 'g', 17)));
}

void PanelTest::readsTextsChecksAndSelections()
{
    MainWindow window;
    // Stale record values that a reading must replace.
    window.liveRun.track.trialCount = 5;
    // The panel's choices stand at index 1 at start-up, so 0 in the record is a value the reading
    // has to overwrite. Without this the later checks for 1 could pass although nothing was read.
    window.params.sesType = 0;
    window.params.soundType = 0;
    window.params.mainParameter = 0;
    // The blanks around the code must come through into the record. Texts are stored as typed, in
    // contrast to the numbers, where readsPanelIntoRecord() has " 12 " read as 12.
    window.lineEditSubCode->setText(" P 7 ");
    window.lineEditFilepath->setText("/tmp/some folder/");
    window.lineEditFilename->setText("typed name.dat");
    window.checkBoxSaveData->setChecked(true);
    window.checkBoxResetMdFd->setChecked(false);
    window.comboBoxRule->setCurrentIndex(TwoDownOneUpRule);
    QVERIFY(viewWithoutBox(window));

    // A reference, not a copy: after the second View further down, p shows the values of the
    // second reading.
    const SessionParameters &p = window.params;
    QCOMPARE(window.liveRun.track.trialCount, 0);
    QCOMPARE(p.rule, int(TwoDownOneUpRule));
    // The choice's items: the table's rules, each with its target.
    QCOMPARE(window.comboBoxRule->count(), trackRules().size());
    QCOMPARE(window.comboBoxRule->itemText(1), QString("2-down 1-up (70.7 %)"));
    QCOMPARE(window.comboBoxRule->itemText(2), QString("3-down 1-up (79.4 %)"));
    QCOMPARE(p.sesType, 1);
    QCOMPARE(p.soundType, 1);
    QCOMPARE(p.mainParameter, 1);
    QCOMPARE(p.subCode, QString(" P 7 "));
    QCOMPARE(p.filepath, QString("/tmp/some folder/"));
    QCOMPARE(p.filename, QString("typed name.dat"));
    QCOMPARE(p.saveData, true);
    QCOMPARE(p.resetMdFd, false);
    // The display counts follow the new sample counts.
    window.lineEditDurationStd->setText("20");
    // 20 ms at 40000 Hz make 0.02 * 40000 = 800 samples. With a sound this short the whole of it
    // is displayed, so both counts are 800; counts left over from the first View would not match.
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(p.nSamples[0], 800);
    QCOMPARE(p.nDisplaySamples[0], 800);
}

void PanelTest::limitsReversalsToCalc_data()
{
    QTest::addColumn<QString>("reversals");
    QTest::addColumn<QString>("toCalc");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("shown");

    // More reversals to calculate than the run has are cut to the run's number without a warning:
    // 20 of 14 becomes 14 in the record and in the field. Figures outside 1 to 1000 are a
    // different case and are refused with a box.
    QTest::newRow("20 of 14") << "14" << "20" << 14 << "14";
    QTest::newRow("8 of 14 unchanged") << "14" << "8" << 8 << "8";
    QTest::newRow("equal") << "5" << "5" << 5 << "5";
    QTest::newRow("1000 of 1") << "1" << "1000" << 1 << "1";
    // The typed text " 030" reads as 30, which is above 20, so the field is rewritten as a plain
    // "20" with neither the blank nor the leading zero.
    QTest::newRow("written back in base 10") << "20" << " 030" << 20 << "20";
}

void PanelTest::limitsReversalsToCalc()
{
    QFETCH(QString, reversals);
    QFETCH(QString, toCalc);
    QFETCH(int, expected);
    QFETCH(QString, shown);

    MainWindow &window = reusedWindow();
    window.lineEditNumReversals->setText(reversals);
    window.lineEditReversalsToCalc->setText(toCalc);
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.nReversalsToCalc, expected);
    QCOMPARE(window.params.nReversals, reversals.toInt());
    // An unlimited value stays as typed; a limited one is shown as the limit.
    QCOMPARE(window.lineEditReversalsToCalc->text(), toCalc.toInt() > expected ? shown : toCalc);
}

void PanelTest::reversalValuesFollowTheNumberOfReversals_data()
{
    QTest::addColumn<int>("reversals");
    QTest::newRow("fewer than 14") << 5;
    QTest::newRow("14") << 14;
    QTest::newRow("more than 14") << 20;
    // 1000 is the top of the accepted range; 1001 is a row of
    // refusesValuesThatCannotMakeARun_data().
    QTest::newRow("the largest") << 1000;
}

void PanelTest::reversalValuesFollowTheNumberOfReversals()
{
    // The staircase stores one value per reversal of the run, so every count must have its entry.
    QFETCH(int, reversals);
    MainWindow &window = reusedWindow();
    window.lineEditNumReversals->setText(QString::number(reversals));
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.nReversals, reversals);
    // The list must have exactly the new length. The window is shared between the rows, so a
    // length kept from an earlier row would be found here.
    QCOMPARE(window.liveRun.track.reversalValues.size(), reversals);
    // Values of an earlier run must not linger in the list. QCOMPARE's tolerance is relative to
    // the smaller number, so against 0.0 it accepts nothing but zero.
    for (double v : window.liveRun.track.reversalValues)
        QCOMPARE(v, 0.0);
}

void PanelTest::resetDeviantStartsTheTest_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("carrierStd");
    QTest::addColumn<QString>("depthShown");
    QTest::addColumn<QString>("differenceShown");
    QTest::addColumn<QString>("carrierShown");
    QTest::addColumn<double>("depth");
    QTest::addColumn<double>("difference");
    QTest::addColumn<double>("carrier");

    // In a frequency run the staircase starts at a difference of 5 % with no modulation. For 1000
    // Hz that is 1000 * 0.05 = 50 Hz, so the deviant plays 1000 * 0.95 = 950 Hz. The index 0 is
    // the sinusoid for the sound type and the carrier frequency for the main parameter.
    QTest::newRow("carrier frequency, 1000 Hz") << 0 << 0 << "1000" << "0.0000" << "50.0000" << "950.00" << 0.0
                                                << 0.05 << 950.0;
    // In a modulation run the roles are turned round: the depth starts at 50 %, the difference is
    // 0, and the deviant's carrier equals the standard's 500 Hz.
    QTest::newRow("modulation depth, 500 Hz") << 1 << 1 << "500" << "50.0000" << "0.0000" << "500.00" << 0.5
                                              << 0.0 << 500.0;
    // A carrier whose result does not fit the field's decimals: 333.33 * 0.95 = 316.6635 is shown
    // as 316.66. The expected record value is written as the same formula and not as a decimal, to
    // get the same double.
    QTest::newRow("carrier frequency, 333.33 Hz") << 0 << 0 << "333.33" << "0.0000" << "16.6665" << "316.66"
                                                  << 0.0 << 0.05 << 333.33 * (1.0 - 0.05);
}

void PanelTest::resetDeviantStartsTheTest()
{
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, carrierStd);
    QFETCH(QString, depthShown);
    QFETCH(QString, differenceShown);
    QFETCH(QString, carrierShown);
    QFETCH(double, depth);
    QFETCH(double, difference);
    QFETCH(double, carrier);

    MainWindow &window = reusedWindow();
    // The sound type is chosen before the main parameter, since the noise carrier together with
    // carrier frequency would be a conflict. The check on the seen boxes below makes sure the
    // choices raised none, so that a later failure is not blamed on View.
    window.comboBoxSoundType->setCurrentIndex(soundType);
    window.comboBoxMainParameter->setCurrentIndex(mainParameter);
    QCOMPARE(answerer->seen.size(), 0);
    // Whatever the deviant fields showed before.
    TestSupport::fillPanel(
        window, {"ModDepthDev=77.7", "FreqDiffDev=12", "CarrierFreqDev=4321", "CarrierFreqStd=" + carrierStd});
    window.checkBoxResetMdFd->setChecked(true);
    QVERIFY(viewWithoutBox(window));

    // The fields are rewritten with four decimals for depth and difference and two for the
    // carrier. They have to replace 77.7, 12 and 4321, which were typed just before.
    QCOMPARE(window.lineEditModDepthDev->text(), depthShown);
    QCOMPARE(window.lineEditFreqDiffDev->text(), differenceShown);
    QCOMPARE(window.lineEditCarrierFreqDev->text(), carrierShown);
    QCOMPARE(window.params.modDepth[1], depth);
    QCOMPARE(window.params.freqDiff[1], difference);
    // An exact comparison: the record must keep the unrounded carrier. A value read back from the
    // rounded field would be 316.66 where 316.6635 is due.
    QVERIFY(window.params.carrierFreq[1] == carrier);
}

void PanelTest::fileNames_data()
{
    QTest::addColumn<QString>("subCode");
    QTest::addColumn<int>("sesType");
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("expected");

    // The name is made of the subject code, the session type with its number filled with zeros to
    // three places, the sound type and the main parameter. Session 1 thus gives "test001".
    QTest::newRow("start-up") << "SUB001" << 1 << "1" << 1 << 1 << "SUB001_test001_noise_modulation depth.txt";
    QTest::newRow("practice 12") << "P7" << 0 << "12" << 0 << 0 << "P7_practice012_sinusoid_carrier frequency.txt";
    QTest::newRow("session 1234 is not cut") << "SUB001" << 1 << "1234" << 1 << 1
                                             << "SUB001_test1234_noise_modulation depth.txt";
    // The zeros are filled in front of the whole text, sign included: "-5" has two characters, so
    // one zero is added and the result is "0-5". View refuses such a session, but the name is
    // composed while typing and has to cope with it.
    QTest::newRow("minus sign counts toward the width") << "SUB001" << 1 << "-5" << 1 << 1
                                                        << "SUB001_test0-5_noise_modulation depth.txt";
    QTest::newRow("blank session") << "SUB001" << 1 << "" << 1 << 1 << "SUB001_test000_noise_modulation depth.txt";
    QTest::newRow("letters") << "SUB001" << 1 << "abc" << 1 << 1 << "SUB001_test000_noise_modulation depth.txt";
    QTest::newRow("blank subject") << "" << 0 << "2" << 0 << 1 << "_practice002_sinusoid_modulation depth.txt";
    // Nothing a subject code holds can make the name leave its folder, or hide it.
    const QString tail = "_test001_noise_modulation depth.txt";
    QTest::newRow("slash") << "a/b" << 1 << "1" << 1 << 1 << "a_b" + tail;
    // Dots at the very start and slashes anywhere each become an underscore. In "../../x" the
    // first two dots and the slash give "___", the inner dots stay, and the second slash gives
    // "_", which makes "___.._x".
    QTest::newRow("climbing out") << "../../x" << 1 << "1" << 1 << 1 << "___.._x" + tail;
    QTest::newRow("backslash") << "a\\b" << 1 << "1" << 1 << 1 << "a_b" + tail;
    // Put together from pieces because a C string literal would end at the NUL, and the test would
    // then see no more than "a".
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << 1 << "1" << 1 << 1 << "a_b" + tail;
    QTest::newRow("tab and delete") << QString("a\tb") + QChar(0x7f) << 1 << "1" << 1 << 1 << "a_b_" + tail;
    QTest::newRow("leading dot") << ".x" << 1 << "1" << 1 << 1 << "_x" + tail;
    QTest::newRow("two dots") << ".." << 1 << "1" << 1 << 1 << "__" + tail;
    QTest::newRow("dots inside stay") << "a..b.c" << 1 << "1" << 1 << 1 << "a..b.c" + tail;
    QTest::newRow("letters of any script stay") << QString::fromUtf8("Zoë_日本") << 1 << "1" << 1 << 1
                                                << QString::fromUtf8("Zoë_日本") + tail;
}

void PanelTest::fileNames()
{
    QFETCH(QString, subCode);
    QFETCH(int, sesType);
    QFETCH(QString, session);
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, expected);

    MainWindow &window = reusedWindow();
    window.comboBoxSesType->setCurrentIndex(sesType);
    // Sinusoid before carrier frequency, modulation depth before noise: no conflict on the way.
    if (soundType == 0)
        window.comboBoxSoundType->setCurrentIndex(0);
    window.comboBoxMainParameter->setCurrentIndex(mainParameter);
    window.comboBoxSoundType->setCurrentIndex(soundType);
    window.lineEditSubCode->setText(subCode);
    window.lineEditSesNum->setText(session);
    QCOMPARE(answerer->seen.size(), 0);
    // View has not been clicked yet: the name is composed anew as soon as a choice or a field
    // changes, in the field and in the record alike. The snapshots in the refusal tests are
    // therefore taken after the edits.
    QCOMPARE(window.lineEditFilename->text(), expected);
    QCOMPARE(window.params.filename, expected);
    // The reading takes the name from the (disabled) field unchanged; an empty subject code or a
    // session that is not a whole number are refused there (tested with the other refusals).
    if (subCode.isEmpty() || !PanelFormats::isCount(session))
        return;
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.filename, expected);
    QVERIFY(!window.lineEditFilename->isEnabled());
}

void PanelTest::viewEnablesGo()
{
    MainWindow window;
    window.show();
    QVERIFY(!window.pushButtonGo->isEnabled());
    // A mouse click is sent here instead of calling click(), so the button is driven through its
    // event handling as a user would do it. Go starts disabled, and a good View is what enables
    // it; View and the window have to be usable afterwards too.
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QVERIFY(window.pushButtonGo->isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());
    QVERIFY(window.isEnabled());
}

void PanelTest::viewShowsTheReadPanelAndClearsTheRun()
{
    MainWindow window;
    // What a finished run leaves behind.
    window.liveRun.track.trials.append(TrialRecord{0.05, 2, 3, false, 812.0});
    window.liveRun.track.trialCount = 1;
    window.liveRun.track.reversalCount = 3;
    window.liveRun.track.threshold = 0.1;
    window.trendChart->trendX = {0.0};
    window.trendChart->trendY = {40.0};
    window.trendChart->seriesTrend->append(0.0, 40.0);

    // The start-up sound has a noise carrier. The sinusoid is chosen so that the spectrum has a
    // peak at a known place, the carrier frequency.
    window.comboBoxSoundType->setCurrentIndex(0);
    TestSupport::fillPanel(window, {"CarrierFreqStd=500", "DurationStd=100"});
    QVERIFY(viewWithoutBox(window));

    // The sounds are made from the panel just read, and the charts are drawn from those sounds.
    QCOMPARE(window.soundSet->soundStd.size(), 4000);
    const QByteArray unlike =
        TestSupport::unlikeTheSamples(window.soundCharts->seriesWaveformStd->pointsVector(), window.soundSet->timeAxis, window.soundSet->soundStd, 2000);
    // The comparison helper returns an empty text when curve and samples agree and a description
    // of the mismatch when they do not, so its result serves as both the condition and the failure
    // message.
    QVERIFY2(unlike.isEmpty(), unlike);
    const QVector<QPointF> spectrum = window.soundCharts->seriesSpectrumStd->pointsVector();
    // Has to come before the search below: for an empty range max_element returns the end, which
    // must not be dereferenced.
    QVERIFY(!spectrum.isEmpty());
    const QPointF peak = *std::max_element(spectrum.begin(), spectrum.end(),
                                           [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    QVERIFY2(qAbs(peak.x() - 500.0) < 5.0, qPrintable(QString("spectrum peak at %1 Hz").arg(peak.x())));

    // The previous run is gone.
    QVERIFY(window.liveRun.track.trials.isEmpty());
    QCOMPARE(window.liveRun.track.trialCount, 0);
    QCOMPARE(window.liveRun.track.reversalCount, 0);
    QCOMPARE(window.liveRun.track.threshold, 0.0);
    QVERIFY(window.trendChart->trendX.isEmpty());
    QCOMPARE(window.trendChart->seriesTrend->count(), 0);
}

void PanelTest::refusesValuesThatCannotMakeARun_data()
{
    // In each row one field is at fault, and the expected line has to match a line of the warning
    // in full. The rows for the deviant's carrier, depth or difference leave the reset unticked,
    // because with the tick these fields are not used and a bad text in them is accepted.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("line");   // the warning's line for the refused field

    const QString cfStd = "Carrier frequency (Hz), Standard: more than 0, at most 1000000";
    QTest::newRow("standard carrier 0") << QStringList{"CarrierFreqStd=0"} << true << cfStd;
    QTest::newRow("standard carrier blank") << QStringList{"CarrierFreqStd="} << true << cfStd;
    QTest::newRow("standard carrier nan") << QStringList{"CarrierFreqStd=nan"} << true << cfStd;
    QTest::newRow("standard carrier inf") << QStringList{"CarrierFreqStd=inf"} << true << cfStd;
    QTest::newRow("standard carrier negative") << QStringList{"CarrierFreqStd=-1000"} << true << cfStd;
    QTest::newRow("standard carrier above 1 MHz") << QStringList{"CarrierFreqStd=1000000.5"} << true << cfStd;

    const QString cfDev = "Carrier frequency (Hz), Deviant: from 0 to 1000000";
    QTest::newRow("deviant carrier negative") << QStringList{"CarrierFreqDev=-1"} << false << cfDev;
    QTest::newRow("deviant carrier nan") << QStringList{"CarrierFreqDev=nan"} << false << cfDev;

    const QString mfStd = "Modulation frequency (Hz), Standard: from 0 to 1000000";
    QTest::newRow("standard modulation negative") << QStringList{"ModFreqStd=-1"} << true << mfStd;
    QTest::newRow("standard modulation nan") << QStringList{"ModFreqStd=NaN"} << true << mfStd;
    QTest::newRow("deviant modulation inf") << QStringList{"ModFreqDev=inf"} << true
                                            << "Modulation frequency (Hz), Deviant: from 0 to 1000000";

    const QString mdStd = "Modulation depth (%), Standard: from 0 to 100";
    QTest::newRow("standard depth above 100") << QStringList{"ModDepthStd=100.01"} << true << mdStd;
    QTest::newRow("standard depth negative") << QStringList{"ModDepthStd=-0.5"} << true << mdStd;
    QTest::newRow("standard depth nan") << QStringList{"ModDepthStd=nan"} << true << mdStd;
    // A text that is not a number is refused, never read as 0.
    QTest::newRow("standard depth with a comma") << QStringList{"ModDepthStd=12,5"} << true << mdStd;
    QTest::newRow("standard depth blank") << QStringList{"ModDepthStd="} << true << mdStd;
    QTest::newRow("silent interval letters")
        << QStringList{"SilentInterval=abc"} << true << "Silent interval (ms): from 0 to 60000";
    // The start-up panel is a modulation run, where the deviant's depth is the staircase's start.
    // For that reason 0 is refused here, although it is fine as the standard's depth.
    const QString mdDev = "Modulation depth (%), Deviant: more than 0, at most 100 (the staircase's start: never 0, "
                          "at most its cap of 100 %)";
    QTest::newRow("deviant depth above 100") << QStringList{"ModDepthDev=101"} << false << mdDev;
    QTest::newRow("deviant depth 0: a start no step moves") << QStringList{"ModDepthDev=0"} << false << mdDev;

    QTest::newRow("standard difference negative")
        << QStringList{"FreqDiffStd=-1"} << true
        << "Frequency difference (Hz), Standard: from 0 to 1000 (the standard carrier frequency)";
    // The upper limit is the standard's carrier as typed in the same panel, not the one in the
    // record from before. With 500 in the field the warning must say "from 0 to 500", and 500.5 is
    // just above it.
    QTest::newRow("standard difference above its carrier")
        << QStringList{"CarrierFreqStd=500", "FreqDiffStd=500.5"} << true
        << "Frequency difference (Hz), Standard: from 0 to 500 (the standard carrier frequency)";
    QTest::newRow("standard difference nan")
        << QStringList{"FreqDiffStd=nan"} << true
        << "Frequency difference (Hz), Standard: from 0 to 1000 (the standard carrier frequency)";
    QTest::newRow("deviant difference above the standard carrier")
        << QStringList{"FreqDiffDev=1000.5"} << false
        << "Frequency difference (Hz), Deviant: from 0 to 1000 (the standard carrier frequency)";
    QTest::newRow("deviant difference inf")
        << QStringList{"FreqDiffDev=inf"} << false
        << "Frequency difference (Hz), Deviant: from 0 to 1000 (the standard carrier frequency)";

    const QString durStd = "Duration (ms), Standard: from 1 to 10000";
    QTest::newRow("standard duration 0") << QStringList{"DurationStd=0"} << true << durStd;
    QTest::newRow("standard duration below 1 ms") << QStringList{"DurationStd=0.5"} << true << durStd;
    QTest::newRow("standard duration above 10 s") << QStringList{"DurationStd=10000.5"} << true << durStd;
    QTest::newRow("standard duration nan") << QStringList{"DurationStd=nan"} << true << durStd;
    const QString durDev = "Duration (ms), Deviant: from 1 to 10000";
    QTest::newRow("deviant duration inf") << QStringList{"DurationDev=inf"} << true << durDev;
    QTest::newRow("deviant duration blank") << QStringList{"DurationDev="} << true << durDev;

    // Counts have to be whole numbers: "12.5" is refused, not rounded. 99999999999 does not fit
    // into a 32-bit int, whose largest value is 2147483647, so it must be caught when the text is
    // read.
    const QString nRev = "Number of reversals: a whole number from 1 to 1000";
    QTest::newRow("reversals 0") << QStringList{"NumReversals=0"} << true << nRev;
    QTest::newRow("reversals blank") << QStringList{"NumReversals="} << true << nRev;
    QTest::newRow("reversals 12.5 reads 0") << QStringList{"NumReversals=12.5"} << true << nRev;
    QTest::newRow("reversals negative") << QStringList{"NumReversals=-3"} << true << nRev;
    QTest::newRow("reversals above 1000") << QStringList{"NumReversals=1001"} << true << nRev;
    QTest::newRow("reversals beyond int") << QStringList{"NumReversals=99999999999"} << true << nRev;
    const QString nCalc = "Reversals to calculate: a whole number from 1 to 1000";
    QTest::newRow("to calculate 0") << QStringList{"ReversalsToCalc=0"} << true << nCalc;
    QTest::newRow("to calculate above 1000") << QStringList{"ReversalsToCalc=1001"} << true << nCalc;

    const QString silent = "Silent interval (ms): from 0 to 60000";
    QTest::newRow("silent interval negative") << QStringList{"SilentInterval=-1"} << true << silent;
    QTest::newRow("silent interval above 60 s") << QStringList{"SilentInterval=60000.5"} << true << silent;
    QTest::newRow("silent interval nan") << QStringList{"SilentInterval=nan"} << true << silent;

    const QString rate = "Sampling rate: from 1000 to 192000";
    QTest::newRow("sampling rate 0") << QStringList{"SamplingRate=0"} << true << rate;
    QTest::newRow("sampling rate blank") << QStringList{"SamplingRate="} << true << rate;
    QTest::newRow("sampling rate letters") << QStringList{"SamplingRate=abc"} << true << rate;
    QTest::newRow("sampling rate below 1000") << QStringList{"SamplingRate=999.9"} << true << rate;
    QTest::newRow("sampling rate above 192000") << QStringList{"SamplingRate=192001"} << true << rate;
    // 1e9 Hz for 10 s would be 1e10 samples, far more than an int can count. Within the accepted
    // ranges the most is 192000 * 10 = 1920000.
    QTest::newRow("sampling rate 1e9 (int overflow)")
        << QStringList{"SamplingRate=1e9", "DurationStd=10000"} << true << rate;
    QTest::newRow("sampling rate inf") << QStringList{"SamplingRate=inf"} << true << rate;

    QTest::newRow("subject code empty") << QStringList{"SubCode="} << true << "Subject code: not empty";
    QTest::newRow("subject code blanks") << QStringList{"SubCode=  "} << true << "Subject code: not empty";
    // For the session and the results folder the warning also quotes what the field holds now, so
    // the expected line depends on the edit. An empty field appears as a pair of quotation marks
    // with nothing between them.
    const QString session = "Session: a whole number, 0 or more; now ";
    QTest::newRow("session letters") << QStringList{"SesNum=x"} << true << session + "\"x\"";
    QTest::newRow("session empty") << QStringList{"SesNum="} << true << session + "\"\"";
    QTest::newRow("session 1.5") << QStringList{"SesNum=1.5"} << true << session + "\"1.5\"";
    QTest::newRow("session negative") << QStringList{"SesNum=-5"} << true << session + "\"-5\"";
    const QString folder = "Filepath: a whole folder path, beginning with / (or ~ for the home folder); now ";
    QTest::newRow("results folder empty") << QStringList{"Filepath="} << true << folder + "\"\"";
    QTest::newRow("results folder relative") << QStringList{"Filepath=Results"} << true << folder + "\"Results\"";
    // A tilde followed by a name means another user's home folder to a shell. That form is
    // refused; the forms "~" and "~/..." are the ones homeFolderTilde_data() has accepted.
    QTest::newRow("results folder of another user") << QStringList{"Filepath=~lab/Results"} << true
                                                    << folder + "\"~lab/Results\"";
}

void PanelTest::homeFolderTilde_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("~") << "~" << QDir::homePath();
    QTest::newRow("~/Results") << "~/Results" << QDir::homePath() + "/Results";
    // A tilde counts at the start of the path and nowhere else, so this path must reach the record
    // unchanged.
    QTest::newRow("a ~ inside the path") << "/data/~/x" << "/data/~/x";
}

// A results folder beginning with ~ is in the home folder, as a shell would take it.
void PanelTest::homeFolderTilde()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    MainWindow &window = reusedWindow();
    TestSupport::fillPanel(window, {"Filepath=" + typed});
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.filepath, folder);
}

void PanelTest::refusesValuesThatCannotMakeARun()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(QString, line);

    MainWindow &window = reusedWindow(true);
    // A successful reading sets the trial count to 0. Starting from 3 makes such a reset visible
    // in the snapshot, which it would not be if the count were 0 already.
    window.liveRun.track.trialCount = 3;
    // Good changes elsewhere in the panel, which a reading that stores before it checks would take.
    TestSupport::fillPanel(window, {"DurationStd=300", "DurationDev=400", "SamplingRate=44100", "NumReversals=20",
                                    "ReversalsToCalc=30", "ModFreqStd=8", "SilentInterval=500", "ModDepthStd=10",
                                    "Filepath=/tmp/elsewhere"});
    window.checkBoxSaveData->setChecked(true);
    window.checkBoxResetMdFd->setChecked(reset);
    // The row's edits come last so that they win over the good values typed above: a row with
    // SamplingRate=0 replaces the 44100. ReversalsToCalc=30 above NumReversals=20 is also there on
    // purpose, since a reading that went on would cut the field to 20 and panelTexts() would show
    // it.
    TestSupport::fillPanel(window, edits);
    const QString recordBefore = recordState(window);
    const QString panelBefore = panelTexts(window);
    // QVector shares its data until one side is changed, so this copy is cheap and still keeps the
    // old samples if the window makes new sounds.
    const QVector<double> soundBefore = window.soundSet->soundStd;

    // The answer is queued first because the box is modal: the click below does not return until
    // the box has been closed.
    answerer->answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->unexpected, 0);
    QCOMPARE(answerer->seen[0].title, QString("Warning"));
    const QStringList lines = answerer->seen[0].text.split('\n');
    QVERIFY2(lines.contains(line), qPrintable(answerer->seen[0].text));
    // A line that names a field has the form "label: rule", so counting the lines with ": " counts
    // the fields named. A new text in the warning that contains a colon and a blank would upset
    // this count here and in the other refusal tests.
    QCOMPARE(lines.filter(": ").size(), 1);   // no other field is named

    // View went no further and nothing was stored or rewritten.
    QVERIFY(!window.pushButtonGo->isEnabled());
    QCOMPARE(recordState(window), recordBefore);
    QCOMPARE(panelTexts(window), panelBefore);
    QVERIFY(window.soundSet->soundStd == soundBefore);

    // The reading is now called directly, without the button, to check its return value. It raises
    // a second box, which needs a second answer in the queue and brings the count of seen boxes to
    // 2.
    answerer->answerBox(QMessageBox::Ok);
    QCOMPARE(window.readParameters(), false);
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(recordState(window), recordBefore);

}

void PanelTest::oneWarningNamesEveryRefusedField()
{
    MainWindow window;
    answerer->answerBox(QMessageBox::Ok);
    TestSupport::fillPanel(window, {"SamplingRate=0", "NumReversals=", "CarrierFreqStd=nan"});
    QCOMPARE(window.readParameters(), false);
    QCOMPARE(answerer->seen.size(), 1);
    const QStringList lines = answerer->seen[0].text.split('\n').filter(": ");
    // The fields are edited in another order than they are expected: the warning lists the carrier
    // first and the sampling rate last. The parentheses around the list are needed because the
    // preprocessor would otherwise split the macro's arguments at the commas inside the braces.
    QCOMPARE(lines, (QStringList{"Carrier frequency (Hz), Standard: more than 0, at most 1000000",
                                 "Number of reversals: a whole number from 1 to 1000",
                                 "Sampling rate: from 1000 to 192000"}));

    // Once they are mended the same panel is taken.
    TestSupport::fillPanel(window, {"SamplingRate=48000", "NumReversals=10", "CarrierFreqStd=500"});
    QCOMPARE(window.readParameters(), true);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(window.params.samplingRate, 48000.0);
    QCOMPARE(window.params.nReversals, 10);
    // The start-up figure of 8 reversals to calculate is below the new limit of 10 and so stays as
    // it is.
    QCOMPARE(window.params.nReversalsToCalc, 8);
    QCOMPARE(window.params.carrierFreq[0], 500.0);
    // The start-up 600 ms at the mended 48000 Hz give 0.6 * 48000 = 28800 samples for both sounds.
    QCOMPARE(window.params.nSamples, (QVector<int>{28800, 28800}));
}

void PanelTest::acceptsTheEdgesOfEveryRange_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("samples");

    // 1 ms at 1000 Hz is exactly one sample. Values that may be 0 are 0 here; the standard carrier
    // and the deviant depth must be above 0 and take a small positive number instead. The reset is
    // unticked so that the deviant's own fields are judged.
    QTest::newRow("lowest: one sample, 1 ms period")
        << QStringList{"SamplingRate=1000", "DurationStd=1",     "DurationDev=1",        "SilentInterval=0", "Ramp=0",
                       "NumReversals=1",    "ReversalsToCalc=1", "CarrierFreqStd=0.001", "FreqDiffStd=0",
                       "ModDepthStd=0",     "ModFreqStd=0",      "ModFreqDev=0",         "CarrierFreqDev=0",
                       "ModDepthDev=0.0001", "FreqDiffDev=0"}
        << false << 1;
    // The start-up noise carrier: its modulation frequencies just below half the sampling rate.
    QTest::newRow("highest") << QStringList{"SamplingRate=192000",    "DurationStd=10000",   "DurationDev=10000",
                                            "SilentInterval=60000",   "NumReversals=1000",   "ReversalsToCalc=1000",
                                            "CarrierFreqStd=1000000", "FreqDiffStd=1000000", "ModDepthStd=100",
                                            "ModFreqStd=95999.99",    "ModFreqDev=95999.99", "CarrierFreqDev=1000000",
                                            "ModDepthDev=100",        "FreqDiffDev=1000000"}
                             << false << 1920000;
    // With "Reset md/fd" ticked the deviant's carrier, depth and difference are not used.
    QTest::newRow("ticked: unused deviant fields")
        << QStringList{"CarrierFreqDev=nan", "ModDepthDev=-5", "FreqDiffDev=inf"} << true << 24000;
}

void PanelTest::acceptsTheEdgesOfEveryRange()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(int, samples);

    MainWindow window;
    window.checkBoxResetMdFd->setChecked(reset);
    TestSupport::fillPanel(window, edits);
    QVERIFY(viewWithoutBox(window));
    QVERIFY(window.pushButtonGo->isEnabled());
    const SessionParameters &p = window.params;
    QCOMPARE(p.nSamples, (QVector<int>{samples, samples}));
    // The interval period the trial start forms from these values is at least 1 ms.
    const double longer = p.duration[0] > p.duration[1] ? p.duration[0] : p.duration[1];
    // The conversion to int cuts off the fraction, so a sum slightly under 1 would give a period
    // of 0 ms. The lowest row has no silent interval and sounds of 1 ms, which is the tightest
    // case; the highest row gives 60000 + 10000 = 70000 ms.
    QVERIFY(int(1000.0 * p.silentInterval + 1000.0 * longer) >= 1);
    // Matters most for the row with the reset ticked: its deviant fields hold "nan" and "inf", and
    // the record must receive the reset's values in their place.
    for (double v : {p.carrierFreq[0], p.carrierFreq[1], p.freqDiff[0], p.freqDiff[1], p.modDepth[0],
                     p.modDepth[1], p.modFreq[0], p.modFreq[1]})
        QVERIFY(qIsFinite(v));
}

void PanelTest::refusesSoundsAtHalfTheSamplingRate_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("lines");   // the warning's lines naming fields; none: accepted

    // The start-up rate of 40000 Hz puts the limit at 20000 Hz. The limit itself is refused: rows
    // at exactly 20000 give a warning and rows at 19999.99 do not.
    const QString half = "less than half the sampling rate (20000 Hz)";
    const QString noise = " with a noise carrier";
    QTest::newRow("noise: standard modulation at the limit")
        << 1 << 1 << true << QStringList{"ModFreqStd=20000"}
        << QStringList{"Modulation frequency (Hz), Standard: " + half + noise};
    QTest::newRow("noise: deviant modulation above it")
        << 1 << 1 << true << QStringList{"ModFreqDev=25000"}
        << QStringList{"Modulation frequency (Hz), Deviant: " + half + noise};
    QTest::newRow("noise: just below") << 1 << 1 << true << QStringList{"ModFreqStd=19999.99", "ModFreqDev=19999.99"}
                                       << QStringList();
    // A noise carrier has no carrier frequency to play, so the carrier fields may exceed half the
    // rate here, where a sinusoid with the same values would be refused. The modulation
    // frequencies are judged alone.
    QTest::newRow("noise: the carrier field is not played")
        << 1 << 1 << false << QStringList{"CarrierFreqStd=1000000", "CarrierFreqDev=30000"} << QStringList();
    QTest::newRow("noise: the limit follows the rate")
        << 1 << 1 << true << QStringList{"SamplingRate=1000", "ModFreqStd=500"}
        << QStringList{"Modulation frequency (Hz), Standard: less than half the sampling rate (500 Hz)" + noise};

    // Reset ticked in a modulation run: the deviant's carrier is the standard's.
    QTest::newRow("sinusoid: carrier + modulation at the limit")
        << 0 << 1 << true << QStringList{"CarrierFreqStd=19960"}
        << QStringList{"Carrier frequency (Hz) + Modulation frequency (Hz), Standard: " + half
                           + " together; now 20000",
                       "Carrier frequency (Hz), Standard + Modulation frequency (Hz), Deviant: " + half
                           + " together; now 20000"};
    QTest::newRow("sinusoid: just below")
        << 0 << 1 << true << QStringList{"CarrierFreqStd=19959.99"} << QStringList();
    // Without the reset the deviant is judged by its own carrier: 30000 + 40 = 30040 Hz. The
    // standard's sum is still far below the limit, so one line is expected.
    QTest::newRow("sinusoid, unticked: the deviant's own carrier")
        << 0 << 1 << false << QStringList{"CarrierFreqDev=30000"}
        << QStringList{"Carrier frequency (Hz) + Modulation frequency (Hz), Deviant: " + half
                       + " together; now 30040"};
    QTest::newRow("sinusoid, ticked: the deviant's carrier field is replaced")
        << 0 << 1 << true << QStringList{"CarrierFreqDev=30000"} << QStringList();

    // A frequency run: the deviant starts 5 % lower (19550 Hz here, below the limit) but comes up
    // toward the standard as the difference shrinks.
    QTest::newRow("frequency run: the deviant comes up to the standard")
        << 0 << 0 << true << QStringList{"CarrierFreqStd=19000", "ModFreqDev=1500"}
        << QStringList{"Carrier frequency (Hz), Standard + Modulation frequency (Hz), Deviant: " + half +
                       " together, as the deviant's carrier comes up to the standard's; now 20500"};
    QTest::newRow("frequency run: just below")
        << 0 << 0 << true << QStringList{"CarrierFreqStd=19000", "ModFreqDev=999.99"} << QStringList();
    // The deviant's carrier field is not played in a frequency run: it is made from the difference.
    QTest::newRow("frequency run, unticked: a deviant typed above the standard")
        << 0 << 0 << false << QStringList{"CarrierFreqDev=21000"} << QStringList();
    // The deviant's carrier field holds "nan", yet no line is expected for it, because a frequency
    // run does not use that field. The one line is about the sum with the standard's carrier.
    QTest::newRow("frequency run, unticked: the deviant comes up to the standard")
        << 0 << 0 << false << QStringList{"CarrierFreqStd=19000", "ModFreqDev=1500", "CarrierFreqDev=nan"}
        << QStringList{"Carrier frequency (Hz), Standard + Modulation frequency (Hz), Deviant: " + half +
                       " together, as the deviant's carrier comes up to the standard's; now 20500"};

    // A value outside its range is named once, for its range.
    QTest::newRow("out of range is not judged again")
        << 1 << 1 << true << QStringList{"ModFreqStd=2000000"}
        << QStringList{"Modulation frequency (Hz), Standard: from 0 to 1000000"};
    // Without a valid rate there is no half to compare with, so the carrier of 30000 Hz must not
    // bring a second line.
    QTest::newRow("a refused rate judges no sound")
        << 0 << 1 << true << QStringList{"SamplingRate=500", "CarrierFreqStd=30000"}
        << QStringList{"Sampling rate: from 1000 to 192000"};
}

void PanelTest::refusesSoundsAtHalfTheSamplingRate()
{
    // The shared body may fetch the columns itself, since QFETCH looks them up by name in the
    // current row. A failed check in there returns to this function and not out of it, so code
    // added after the call would still run.
    refusesAsListed();
}

void PanelTest::refusesStartsThatCannotMove_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("lines");   // the warning's lines naming fields; none: accepted

    // The staircase starts from the parameter under test, so that one must be above 0 and no
    // higher than its cap. In a modulation run this is the deviant's depth, in a frequency run the
    // deviant's difference; the other of the two may be 0.
    const QString depth = "Modulation depth (%), Deviant: more than 0, at most 100 (the staircase's start: never 0, "
                          "at most its cap of 100 %)";
    QTest::newRow("modulation run: depth 0") << 1 << 1 << false << QStringList{"ModDepthDev=0"} << QStringList{depth};
    QTest::newRow("modulation run: depth blank") << 1 << 1 << false << QStringList{"ModDepthDev="} << QStringList{depth};
    QTest::newRow("modulation run: depth 100, the cap") << 1 << 1 << false << QStringList{"ModDepthDev=100"}
                                                        << QStringList();
    QTest::newRow("modulation run: a difference of 0 is no start")
        << 1 << 1 << false << QStringList{"FreqDiffDev=0"} << QStringList();
    // The cap is 99.99 % of the standard's carrier: 1000 * 0.9999 = 999.9 Hz. A difference as
    // large as the carrier would leave the deviant at 1000 * (1 - 1) = 0 Hz. The cap itself is
    // accepted, and 999.9001 is already too much.
    const QString difference = "Frequency difference (Hz), Deviant: more than 0, at most 999.9 (the staircase's "
                               "start: never 0, at most its cap of 99.99 % of the standard carrier frequency)";
    QTest::newRow("frequency run: difference 0") << 0 << 0 << false << QStringList{"FreqDiffDev=0"}
                                                 << QStringList{difference};
    QTest::newRow("frequency run: difference equal to the carrier")
        << 0 << 0 << false << QStringList{"FreqDiffDev=1000"} << QStringList{difference};
    QTest::newRow("frequency run: just above the cap") << 0 << 0 << false << QStringList{"FreqDiffDev=999.9001"}
                                                       << QStringList{difference};
    QTest::newRow("frequency run: at the cap") << 0 << 0 << false << QStringList{"FreqDiffDev=999.9"}
                                               << QStringList();
    // With a carrier of 500 Hz the cap is 500 * 0.9999 = 499.95 Hz, and 499.96 is just above it.
    // The figure in the warning must move with the carrier.
    QTest::newRow("frequency run: the cap follows the carrier")
        << 0 << 0 << false << QStringList{"CarrierFreqStd=500", "FreqDiffDev=499.96"}
        << QStringList{"Frequency difference (Hz), Deviant: more than 0, at most 499.95 (the staircase's start: "
                       "never 0, at most its cap of 99.99 % of the standard carrier frequency)"};
    QTest::newRow("frequency run: a depth of 0 is no start") << 0 << 0 << false << QStringList{"ModDepthDev=0"}
                                                             << QStringList();
    // With the reset ticked the run starts at 5 % of the carrier, whatever the field says, so the
    // typed 0 does no harm and View accepts it.
    QTest::newRow("ticked: the start is the reset's") << 0 << 0 << true << QStringList{"FreqDiffDev=0"}
                                                      << QStringList();
}

void PanelTest::refusesStartsThatCannotMove()
{
    refusesAsListed();
}

void PanelTest::refusesAsListed()
{
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(bool, reset);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, lines);

    MainWindow &window = reusedWindow(true);
    // Sinusoid before carrier frequency: no conflict on the way.
    window.comboBoxSoundType->setCurrentIndex(soundType);
    window.comboBoxMainParameter->setCurrentIndex(mainParameter);
    window.checkBoxResetMdFd->setChecked(reset);
    TestSupport::fillPanel(window, edits);
    // Taken after the choices and edits, because these already change the record, the results file
    // name for one. What is tested is that the click on View changes nothing more.
    const QString recordBefore = recordState(window);
    const QString panelBefore = panelTexts(window);

    // An empty list of lines marks a row that must be accepted. View then has to pass without a
    // box and enable Go, and the checks for a refusal below do not apply.
    if (lines.isEmpty()) {
        QVERIFY(viewWithoutBox(window));
        QVERIFY(window.pushButtonGo->isEnabled());
        return;
    }
    answerer->answerBox(QMessageBox::Ok);
    window.pushButtonView->click();
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->seen[0].title, QString("Warning"));
    // The two lists must agree in content, length and order, so a field named twice or one too
    // many fails the row just as a missing one does.
    QCOMPARE(answerer->seen[0].text.split('\n').filter(": "), lines);
    QVERIFY(!window.pushButtonGo->isEnabled());
    QCOMPARE(recordState(window), recordBefore);
    QCOMPARE(panelTexts(window), panelBefore);
}

void PanelTest::frequencyRunPlaysTheRecordedDifference_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<double>("carrierDev");   // Hz the first trial plays
    // The two fields contradict each other: a difference of 10 Hz means 1000 * (1 - 10 / 1000) =
    // 990 Hz, while the carrier field says 950. The difference must win.
    QTest::newRow("inconsistent fields: the difference counts")
        << QStringList{"FreqDiffDev=10", "CarrierFreqDev=950"} << 990.0;
    // The field can hold only two decimals: 1000 - 31.5479 = 968.4521 Hz is shown as 968.45. A run
    // started from the field would play a slightly different difference from the one recorded.
    QTest::newRow("a rounded field of a continued run") << QStringList{"FreqDiffDev=31.5479", "CarrierFreqDev=968.45"}
                                                        << 1000.0 * (1.0 - 31.5479 / 1000.0);
    QTest::newRow("a carrier field the panel would refuse") << QStringList{"FreqDiffDev=50", "CarrierFreqDev=nan"}
                                                            << 950.0;
}

// In a frequency run the deviant's carrier is made from the difference the record holds, whatever
// its own field says, and the field shows what is played.
void PanelTest::frequencyRunPlaysTheRecordedDifference()
{
    QFETCH(QStringList, edits);
    QFETCH(double, carrierDev);
    MainWindow window;
    window.comboBoxSoundType->setCurrentIndex(0);
    window.comboBoxMainParameter->setCurrentIndex(0);
    window.checkBoxResetMdFd->setChecked(false);
    TestSupport::fillPanel(window, edits);
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.carrierFreq[1], window.params.carrierFreq[0] * (1.0 - window.params.freqDiff[1]));
    // A tolerance of 1e-9 Hz allows for rounding in the arithmetic but is far smaller than the
    // 0.0021 Hz between 968.4521 and the rounded 968.45.
    QVERIFY(qAbs(window.params.carrierFreq[1] - carrierDev) < 1e-9);
    QCOMPARE(window.lineEditCarrierFreqDev->text(), QString::number(carrierDev, 'f', 2));
}

void PanelTest::calibrationAndLevelInDbSpl_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("calibration");
    QTest::addColumn<QString>("shown");      // beside the level
    QTest::addColumn<QString>("refused");    // the warning's line at View; empty: accepted
    QTest::newRow("uncalibrated, the default") << "-20" << "" << "" << "";
    // The two figures are added: -20 dB FS with 100 dB SPL at 0 dB FS gives 80 dB SPL. An empty
    // calibration means that none was given and is accepted, in contrast to the other number
    // fields, where a blank is refused.
    QTest::newRow("calibrated") << "-20" << "100" << "= 80.00 dB SPL" << "";
    QTest::newRow("blanks around it") << "-32.5" << " 94.25 " << "= 61.75 dB SPL" << "";
    QTest::newRow("a level the panel refuses shows nothing") << "5" << "100" << "" << "Level (dB FS): from -120 to 0";
    QTest::newRow("letters") << "-20" << "abc" << ""
                             << "dB SPL at 0 dB FS: empty (not given) or from 0 to 200";
    QTest::newRow("nan") << "-20" << "nan" << "" << "dB SPL at 0 dB FS: empty (not given) or from 0 to 200";
    QTest::newRow("above 200") << "-20" << "200.5" << "" << "dB SPL at 0 dB FS: empty (not given) or from 0 to 200";
}

// "dB SPL at 0 dB FS": empty by default (uncalibrated); given, the panel shows the level in dB SPL
// beside the dB FS figure, and the parameters file records the level, the figure and the dB SPL
// (null without a calibration).
void PanelTest::calibrationAndLevelInDbSpl()
{
    QFETCH(QString, level);
    QFETCH(QString, calibration);
    QFETCH(QString, shown);
    QFETCH(QString, refused);
    MainWindow &window = reusedWindow();
    // The window is shared between the rows, so the field and the label are first checked to be
    // empty. A calibration left by an earlier row would otherwise make the uncalibrated row
    // meaningless.
    QCOMPARE(window.lineEditCalibration->text(), QString());
    QCOMPARE(window.labelLevelSpl->text(), QString());
    TestSupport::fillPanel(window, {"Level=" + level, "Calibration=" + calibration});
    // Checked before View: the label follows the typing. A level or calibration out of range
    // leaves it empty, so that no sound level is shown for figures that View would refuse.
    QCOMPARE(window.labelLevelSpl->text(), shown);
    if (!refused.isEmpty()) {
        answerer->answerBox(QMessageBox::Ok);
        window.pushButtonView->click();
        QCOMPARE(answerer->seen.size(), 1);
        QVERIFY2(answerer->seen[0].text.split('\n').contains(refused), qPrintable(answerer->seen[0].text));
        return;
    }
    QVERIFY(viewWithoutBox(window));
    const QJsonObject panel = panelObject(window.params);
    const QJsonObject start = runStartObject(panel, 0, QDateTime::currentDateTime(), 40000, "sink", 40000);
    // "converted" tells whether the two rates passed in differ: 40000 with 40000 gives false, and
    // 40000 with 48000 gives true in the next check.
    QCOMPARE(start.value("converted"), QJsonValue(false));
    QCOMPARE(runStartObject(panel, 0, QDateTime::currentDateTime(), 40000, "sink", 48000).value("converted"),
             QJsonValue(true));
    QCOMPARE(panel.value("level_db_fs").toDouble(), level.toDouble());
    if (calibration.isEmpty()) {
        // The record holds NaN for "no calibration" and the JSON holds null. NaN is not equal even
        // to itself, so it has to be asked for with isnan(); code that compares the calibration
        // with a number gets false for it.
        QVERIFY(std::isnan(window.params.calibration));
        QVERIFY(panel.value("db_spl_at_0_db_fs").isNull());
        QVERIFY(start.value("level_db_spl").isNull());
    } else {
        QCOMPARE(panel.value("db_spl_at_0_db_fs").toDouble(), calibration.toDouble());
        QCOMPARE(start.value("level_db_spl").toDouble(), level.toDouble() + calibration.toDouble());
    }
    // Written back, the field shows what was read: empty stays empty.
    window.writeField(&MainWindow::lineEditCalibration);
    // Guards the way back from NaN to an empty field. Were it written out as a number, the field
    // would hold a text like "nan", which the next View would refuse.
    QCOMPARE(window.lineEditCalibration->text().isEmpty(), calibration.isEmpty());
}

void PanelTest::goRefusesWhatViewRefuses_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("line");   // how the warning's line begins
    QTest::newRow("modulation at half the rate") << QStringList{"ModFreqDev=20000"}
                                                 << "Modulation frequency (Hz), Deviant: less than half";
    // 300 characters are more than the 255 bytes the file name may have, whatever is added after
    // the code.
    QTest::newRow("a subject code too long for a file name") << QStringList{"SubCode=" + QString(300, 'x')}
                                                             << "Subject code: short enough";
}

void PanelTest::goRefusesWhatViewRefuses()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, line);

    MainWindow window;
    window.show();
    QVERIFY(viewWithoutBox(window));
    // Edited after View: Go reads the panel again and refuses it as View would.
    TestSupport::fillPanel(window, edits);
    answerer->answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->seen[0].title, QString("Warning"));
    // The expected text holds parentheses, as in "(Hz)", which a regular expression would take as
    // a group, so it is escaped. The ^ ties it to the start of the line, because the column gives
    // just the beginning.
    QCOMPARE(
        answerer->seen[0].text.split('\n').filter(QRegularExpression("^" + QRegularExpression::escape(line))).size(),
        1);
    // No run started, and the window is usable again.
    QVERIFY(!window.subjectWindow);
    QVERIFY(window.isEnabled());
    // Go stays enabled because the earlier View was good and a refusal at Go does not take that
    // back. This differs from a refusal at View, after which Go is still disabled in a fresh
    // window.
    QVERIFY(window.pushButtonGo->isEnabled());
}

namespace {

// The calibration tone's frequency and the ear chosen, the meter's figure typed, "Enter in table".
void enterFigure(MainWindow &window, const QString &hz, int ear, const QString &figure)
{
    // The three fields are set before the button is pressed, as it takes what they hold at that
    // moment. The ear and the calibration figure stay in the panel afterwards, so a test has to
    // set its own ear and figure after calling this.
    window.lineEditToneFrequency->setText(hz);
    window.comboBoxEar->setCurrentIndex(ear);
    window.lineEditCalibration->setText(figure);
    window.pushButtonEnterCalibration->click();
}

// Left: 84, 90 and 96.5 dB SPL at 250, 1000 and 4000 Hz; both ears: 88 at 1000 Hz.
void enterLabTable(MainWindow &window)
{
    // 4000 Hz is entered before 1000 Hz on purpose, so the order of the table shown later comes
    // from sorting and not from the order of entry. The last call leaves both ears and the figure
    // 88 in the panel.
    enterFigure(window, "250", LeftEar, "84");
    enterFigure(window, "4000", LeftEar, "96.5");
    enterFigure(window, "1000", LeftEar, "90");
    enterFigure(window, "1000", BothEars, "88");
}

} // namespace

void PanelTest::calibrationTableCalibratesTheRun_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("ear");
    QTest::addColumn<QString>("carrier");   // Hz, the standard's
    QTest::addColumn<double>("hz");         // where the table is read
    QTest::addColumn<double>("figure");     // dB SPL at 0 dB FS; NaN: refused
    QTest::addColumn<QString>("refusal");
    // NaN in the "figure" column marks a row that must be refused; the test then checks the
    // "refusal" text and expects no level.
    const double none = std::nan("");
    // 500 Hz is one octave above 250 and one below 1000, so on a log scale it lies in the middle:
    // (84 + 90) / 2 = 87 dB. Interpolating along plain Hz would give 84 + 6 * 250 / 750 = 86 dB
    // and fail.
    QTest::newRow("500 Hz, left: half-way from 250 to 1000 Hz in log frequency")
        << int(SinusoidCarrier) << int(LeftEar) << "500" << 500.0 << 87.0 << "";
    QTest::newRow("4000 Hz, left: the highest entry") << int(SinusoidCarrier) << int(LeftEar) << "4000" << 4000.0
                                                     << 96.5 << "";
    QTest::newRow("noise, left: the table at 1 kHz, whatever the carrier field")
        << int(NoiseCarrier) << int(LeftEar) << "500" << 1000.0 << 90.0 << "";
    // The left ear has 90 dB at the same frequency, so 88 proves that the entries are kept apart
    // by ear.
    QTest::newRow("1000 Hz, both ears: their own entry, not the left's")
        << int(SinusoidCarrier) << int(BothEars) << "1000" << 1000.0 << 88.0 << "";
    QTest::newRow("8000 Hz, left: above the table")
        << int(SinusoidCarrier) << int(LeftEar) << "8000" << 8000.0 << none
        << "8000 Hz is outside the calibration table's range for the ear \"left\" (250 to 4000 Hz); its figures "
           "are not extrapolated.";
    // With a single entry there is nothing to interpolate between, so the range is that one
    // frequency. The message says "1000 Hz only" in place of a range.
    QTest::newRow("1500 Hz, both ears: beside their single entry")
        << int(SinusoidCarrier) << int(BothEars) << "1500" << 1500.0 << none
        << "1500 Hz is outside the calibration table's range for the ear \"both\" (1000 Hz only); its figures are "
           "not extrapolated.";
    QTest::newRow("right ear: no figure")
        << int(SinusoidCarrier) << int(RightEar) << "1000" << 1000.0 << none
        << "1000 Hz: the calibration table has no figure for the ear \"right\" (it has figures for the ear "
           "\"both\", \"left\").";
}

// With a calibration table a run's dB SPL at 0 dB FS is the table's at its standard carrier (a
// noise carrier's at 1 kHz) and ear, whatever the single field holds: shown beside the level, and
// in the parameters file with the table and the frequency read. A carrier the table does not
// cover is refused at View and at Go, by its frequency and the table's range.
void PanelTest::calibrationTableCalibratesTheRun()
{
    QFETCH(int, soundType);
    QFETCH(int, ear);
    QFETCH(QString, carrier);
    QFETCH(double, hz);
    QFETCH(double, figure);
    QFETCH(QString, refusal);
    MainWindow window;
    window.show();
    enterLabTable(window);
    QCOMPARE(answerer->seen.size(), 0);
    window.lineEditCalibration->setText("100");   // the single figure: not the run's with a table
    window.comboBoxSoundType->setCurrentIndex(soundType);
    // Set after the table has been entered, because entering it leaves the panel's ear at both
    // ears.
    window.comboBoxEar->setCurrentIndex(ear);
    TestSupport::fillPanel(window, {"CarrierFreqStd=" + carrier, "Level=-20"});
    if (std::isnan(figure)) {
        QCOMPARE(window.labelLevelSpl->text(), QString());
        for (QPushButton *button : {window.pushButtonView, window.pushButtonGo}) {
            // Go is disabled until a View succeeds, and click() does nothing on a disabled button.
            // Enabling it by hand lets the test reach Go's own check and its box.
            button->setEnabled(true);
            answerer->answerBox(QMessageBox::Ok);
            button->click();
            QCOMPARE(answerer->seen.last().title, QString("Warning"));
            QVERIFY2(answerer->seen.last().text.contains(refusal), qPrintable(answerer->seen.last().text));
        }
        QCOMPARE(answerer->seen.size(), 2);
        QVERIFY(!window.subjectWindow);
        return;
    }
    // The level is -20 dB FS, so a table figure of 87 must be shown as "= 67.00 dB SPL". The
    // single figure typed above would give 80.00 instead.
    QCOMPARE(window.labelLevelSpl->text(), QString("= %1 dB SPL").arg(figure - 20.0, 0, 'f', 2));
    QVERIFY(viewWithoutBox(window));
    // The figure comes from an interpolation over logarithms, which may be off in the last digits,
    // so a very small tolerance is used instead of ==.
    QVERIFY2(std::fabs(window.params.calibration - figure) < 1e-12,
             qPrintable(QString::number(window.params.calibration, 'g', 17)));
    const QString results = QDir::temp().filePath("calibrated.txt");
    const QJsonObject file = QJsonDocument::fromJson(parametersText(window.currentRunRecord(), results)).object();
    QVERIFY(std::fabs(file.value("panel").toObject().value("db_spl_at_0_db_fs").toDouble() - figure) < 1e-12);
    QVERIFY(std::fabs(file.value("level_db_spl").toDouble() - (figure - 20.0)) < 1e-12);
    QCOMPARE(file.value("calibration_frequency_hz").toDouble(), hz);
    QCOMPARE(file.value("calibration_table").toArray(), calibrationTableJson(window.calibrationTable));
    // The file holds the whole table, with the entries of both ear choices, and not just the
    // entries used for this run: three for the left ear and one for both.
    QCOMPARE(file.value("calibration_table").toArray().size(), 4);
    QVERIFY(newerProgramProblems(file).isEmpty());
}

// "Enter in table" takes the tone's frequency, the ear and the typed figure; a second figure at a
// frequency and ear replaces the first; what cannot be a figure is refused by name, and nothing
// entered. "Clear table", confirmed, leaves the single figure to calibrate as before.
void PanelTest::calibrationTableEntries()
{
    MainWindow window;
    window.show();
    QCOMPARE(window.labelCalibrationTable->text(), QString("Calibration table: none"));
    enterLabTable(window);
    // There is already an entry of 84 for 250 Hz and the left ear. The new figure has to replace
    // it, so the table keeps four entries and the label shows 85.50.
    enterFigure(window, "250", LeftEar, "85.5");
    QCOMPARE(window.labelCalibrationTable->text(),
             QString("Calibration table:\nboth: 1000 Hz 88.00 dB SPL\nleft: 250 Hz 85.50, 1000 Hz 90.00, 4000 Hz 96.50 "
                     "dB SPL"));
    const CalibrationTable before = window.calibrationTable;
    QCOMPARE(before.size(), 4);
    struct Refused
    {
        QString hz, figure, line;
    };
    // One fault in each row: no figure, a figure above 200, a tone at half the 40000 Hz rate, a
    // tone of 0 and a tone that is not a number. An empty figure is fine for the single
    // calibration at View but not here, where an entry needs one.
    const QVector<Refused> refused{
        {"1000", "", "dB SPL at 0 dB FS: the meter's figure for the tone"},
        {"1000", "200.5", "dB SPL at 0 dB FS: empty (not given) or from 0 to 200"},
        {"20000", "90",
         "Tone frequency (Hz): more than 0 and less than half the sampling rate (20000 Hz); now \"20000\""},
        {"0", "90", "Tone frequency (Hz): more than 0"},
        {"abc", "90", "now \"abc\""}};
    for (const Refused &r : refused) {
        answerer->answerBox(QMessageBox::Ok);
        // The right ear has no entries, so a figure taken by mistake would raise the table's size
        // from 4 to 5. With the left ear at 1000 Hz it would replace an entry and the size check
        // would not notice.
        enterFigure(window, r.hz, RightEar, r.figure);
        QVERIFY2(answerer->seen.last().text.startsWith("Nothing was entered in the calibration table") &&
                     answerer->seen.last().text.contains(r.line),
                 qPrintable(answerer->seen.last().text));
        QCOMPARE(window.calibrationTable.size(), before.size());
    }
    // Cleared only once confirmed.
    answerer->answerBox(QMessageBox::No);
    window.pushButtonClearCalibration->click();
    QCOMPARE(window.calibrationTable.size(), 4);
    answerer->answerBox(QMessageBox::Yes);
    window.pushButtonClearCalibration->click();
    QVERIFY(window.calibrationTable.isEmpty());
    QCOMPARE(window.labelCalibrationTable->text(), QString("Calibration table: none"));
    // The single figure again, and no table in the parameters file.
    window.comboBoxEar->setCurrentIndex(LeftEar);
    // 8000 Hz lay outside the table's range and was refused while the table existed. Now it must
    // pass, and the single figure counts: 95 - 20 = 75 dB SPL.
    TestSupport::fillPanel(window, {"CarrierFreqStd=8000", "Calibration=95", "Level=-20"});
    QCOMPARE(window.labelLevelSpl->text(), QString("= 75.00 dB SPL"));
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.calibration, 95.0);
    const QJsonObject file =
        QJsonDocument::fromJson(parametersText(window.currentRunRecord(), QDir::temp().filePath("single.txt"))).object();
    // Without a table the two keys are left out altogether. A missing calibration is handled
    // differently: its key is there and holds null.
    QVERIFY(!file.contains("calibration_table") && !file.contains("calibration_frequency_hz"));
    QCOMPARE(file.value("level_db_spl").toDouble(), 75.0);
}

void PanelTest::namesStayInTheFolder_data()
{
    QTest::addColumn<QString>("subCode");
    QTest::newRow("climbing out") << "../../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
    QTest::newRow("dot") << ".";
    QTest::newRow("two dots") << "..";
    QTest::newRow("a whole path") << "/tmp/x";
}

// The composed name, joined to a folder, is one new file in that folder and nowhere else, and the
// parameters file beside it too.
void PanelTest::namesStayInTheFolder()
{
    QFETCH(QString, subCode);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The results folder is made inside a temporary parent that holds nothing else. A name that
    // climbed one level up would leave its file in the parent, where the last check lists the
    // entries.
    QVERIFY(QDir(parent.path()).mkdir("results"));
    const QString folder = parent.filePath("results");

    MainWindow &window = reusedWindow();
    window.lineEditSubCode->setText(subCode);
    window.lineEditFilepath->setText(folder);
    QVERIFY(viewWithoutBox(window));
    const QString name = window.lineEditFilename->text();
    QFileInfo info(folder + "/" + name);
    // A separator left in the name would add a folder to this path, so equality shows that the
    // name is a single part.
    QCOMPARE(info.absolutePath(), folder);
    QFile results(info.absoluteFilePath());
    QVERIFY2(results.open(QIODevice::WriteOnly), qPrintable(name));
    results.close();
    // completeBaseName() cuts at the last dot, so just ".txt" is removed and dots inside the
    // subject code stay. baseName() would cut at the first dot and give another file.
    QFile parameters(folder + "/" + info.completeBaseName() + ".json");
    QVERIFY2(parameters.open(QIODevice::WriteOnly), qPrintable(name));
    parameters.close();
    // Hidden entries are listed too, so that a file whose name began with a dot would be found.
    // The list is sorted by name, which puts ".json" before ".txt" in the comparison below.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(entries, (QStringList{info.completeBaseName() + ".json", name}));
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"results"});
}

void PanelTest::refusesNamesLongerThanTheFileSystemTakes_data()
{
    QTest::addColumn<QString>("subCode");
    QTest::addColumn<bool>("fits");

    // The longer of the two names is the parameters file's: what is left of 255 bytes after it.
    const int room = 255 - QString("_test001_noise_modulation depth.json").toUtf8().size();
    const QString two = QString::fromUtf8("ä");      // 2 bytes in UTF-8
    const QString three = QString::fromUtf8("€");    // 3 bytes
    const QString four = QString::fromUtf8("😀");     // 4 bytes, a surrogate pair in the line edit
    QTest::newRow("300 characters") << QString(300, 'x') << false;
    QTest::newRow("ASCII at the limit") << QString(room, 'x') << true;
    QTest::newRow("ASCII one byte over") << QString(room + 1, 'x') << false;
    // 219 is odd: 109 characters of 2 bytes and one "x" fill it exactly. 110 such characters would
    // need 220 bytes, which is the row after this one. The rows for 3 and 4 bytes are built alike,
    // with 73 characters and with 54 characters plus three "x".
    QTest::newRow("2-byte characters at the limit") << two.repeated(room / 2) + QString(room % 2, 'x') << true;
    QTest::newRow("2-byte characters, one over") << two.repeated(room / 2 + 1) << false;
    QTest::newRow("3-byte characters at the limit") << three.repeated(room / 3) + QString(room % 3, 'x') << true;
    QTest::newRow("3-byte characters, one over") << three.repeated(room / 3) + QString(room % 3, 'x') + "x" << false;
    QTest::newRow("4-byte characters at the limit") << four.repeated(room / 4) + QString(room % 4, 'x') << true;
    QTest::newRow("4-byte characters, one over") << four.repeated(room / 4 + 1) << false;
    // Fewer characters than the ASCII limit, more bytes than the file system takes.
    QTest::newRow("short in characters, long in bytes") << three.repeated(room / 2) << false;
}

void PanelTest::refusesNamesLongerThanTheFileSystemTakes()
{
    QFETCH(QString, subCode);
    QFETCH(bool, fits);

    MainWindow &window = reusedWindow(true);
    window.lineEditSubCode->setText(subCode);
    const QString name = window.lineEditFilename->text();
    QTemporaryDir folder;
    // The two files are declared after the folder and so are destroyed, and closed, before it; the
    // temporary folder can then be removed with nothing open in it.
    QVERIFY(folder.isValid());
    // What the file system itself says about the two names.
    QFile results(folder.filePath(name));
    QFile parameters(folder.filePath(QFileInfo(name).completeBaseName() + ".json"));
    // One byte over the limit, the results name still has 255 bytes and opens, and it is the
    // parameters file with 256 that fails. Both therefore have to be tried. The comparison below
    // checks the table's own arithmetic against the file system that holds the temporary folder.
    const bool created = results.open(QIODevice::WriteOnly) && parameters.open(QIODevice::WriteOnly);
    QCOMPARE(created, fits);

    if (fits) {
        QVERIFY(viewWithoutBox(window));
        // A name at the limit must reach the record whole. A name that is too long is refused and
        // not shortened, which the rest of the test checks.
        QCOMPARE(window.params.filename, name);
        return;
    }
    answerer->answerBox(QMessageBox::Ok);
    window.pushButtonView->click();
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->seen[0].title, QString("Warning"));
    const QStringList lines = answerer->seen[0].text.split('\n').filter(": ");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(
        lines[0].startsWith("Subject code: short enough that the results file name and its .json fit in 255 bytes"),
        qPrintable(lines[0]));
    QVERIFY(!window.pushButtonGo->isEnabled());
}

PELMORA_TEST_MAIN(PanelTest)
#include "tst_panel.moc"
