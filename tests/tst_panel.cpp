#include "testsupport.h"

#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtCharts/QLineSeries>

#include <algorithm>

// Reading the parameter panel into the session record, the deviant's reset, the results file
// name, and the refusal of values that cannot make a valid run.
class PanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void init();
    void cleanup();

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
    void refusesValuesThatCannotMakeARun();
    void oneWarningNamesEveryRefusedField();
    void acceptsTheEdgesOfEveryRange_data();
    void acceptsTheEdgesOfEveryRange();

private:
    // Answers the boxes a test queues; any other box fails the test instead of blocking it.
    TestSupport::ModalAnswerer *answerer = nullptr;
    bool viewWithoutBox(MainWindow &window);
};

namespace {
// Short names of the panel's line edits, as the tables below use them ("cfStd=2000").
QLineEdit *field(MainWindow &w, const QString &name)
{
    const QHash<QString, QLineEdit *> fields{
        {"cfStd", w.lineEditCarrierFreqStd}, {"mfStd", w.lineEditModFreqStd},
        {"mdStd", w.lineEditModDepthStd},    {"fdStd", w.lineEditFreqDiffStd},
        {"durStd", w.lineEditDurationStd},   {"cfDev", w.lineEditCarrierFreqDev},
        {"mfDev", w.lineEditModFreqDev},     {"mdDev", w.lineEditModDepthDev},
        {"fdDev", w.lineEditFreqDiffDev},    {"durDev", w.lineEditDurationDev},
        {"nRev", w.lineEditNumReversals},    {"nCalc", w.lineEditReversalsToCalc},
        {"silent", w.lineEditSilentInterval}, {"rate", w.lineEditSamplingRate},
        {"sub", w.lineEditSubCode},          {"ses", w.lineEditSesNum},
        {"path", w.lineEditFilepath},        {"file", w.lineEditFilename}};
    QLineEdit *edit = fields.value(name);
    if (!edit)
        qFatal("no panel field %s", qPrintable(name));
    return edit;
}

void fill(MainWindow &w, const QStringList &edits)
{
    for (const QString &edit : edits) {
        const int eq = edit.indexOf('=');
        field(w, edit.left(eq))->setText(edit.mid(eq + 1));
    }
}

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
    if (!values.contains(name))
        qFatal("no record quantity %s", qPrintable(name));
    return values.value(name);
}

// Everything a panel reading may change, written exactly, to compare before and after.
QString recordState(const MainWindow &w)
{
    const SessionParameters &p = w.params;
    auto n = [](double v) { return QString::number(v, 'g', 17); };
    QStringList s;
    s << n(p.trialCount) << n(p.samplingRate) << n(p.silentInterval) << n(p.nReversals)
      << n(p.nReversalsToCalc) << n(p.reversalValues.size()) << n(p.sesType) << n(p.soundType)
      << n(p.mainParameter) << n(p.sesNum) << n(p.resetMdFd) << n(p.saveData) << p.subCode
      << p.filepath << p.filename;
    for (int k = 0; k < 2; ++k)
        s << n(p.duration[k]) << n(p.nSamples[k]) << n(p.nDisplaySamples[k]) << n(p.carrierFreq[k])
          << n(p.modFreq[k]) << n(p.modDepth[k]) << n(p.freqDiff[k]);
    return s.join(' ');
}

QString panelTexts(MainWindow &w)
{
    QStringList s;
    for (const char *name : {"cfStd", "mfStd", "mdStd", "fdStd", "durStd", "cfDev", "mfDev", "mdDev", "fdDev",
                             "durDev", "nRev", "nCalc", "silent", "rate", "ses", "sub", "path", "file"})
        s << field(w, name)->text();
    return s.join('|');
}

} // namespace

void PanelTest::init()
{
    answerer = new TestSupport::ModalAnswerer;
}

void PanelTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
}

// Clicks "View" and checks that no box came up.
bool PanelTest::viewWithoutBox(MainWindow &window)
{
    const int before = answerer->seen.size();
    window.pushButtonView->click();
    return answerer->seen.size() == before;
}

void PanelTest::readsPanelIntoRecord_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("expected");

    QTest::newRow("600 ms at 40000 Hz") << QStringList() << true << "nSamples0" << 24000.0;
    // 44100 * 0.7 is 30869.999999999996, rounded down.
    QTest::newRow("700 ms at 44100 Hz, standard") << QStringList{"rate=44100", "durStd=700"} << true
                                                  << "nSamples0" << 30869.0;
    QTest::newRow("700 ms at 44100 Hz, deviant") << QStringList{"rate=44100", "durDev=700"} << true
                                                 << "nSamples1" << 30869.0;
    QTest::newRow("deviant duration in s") << QStringList{"durDev=700"} << true << "duration1" << 0.7;
    QTest::newRow("standard duration in s") << QStringList{"durStd=250"} << true << "duration0" << 0.25;
    QTest::newRow("sampling rate") << QStringList{"rate=44100"} << true << "samplingRate" << 44100.0;
    QTest::newRow("standard carrier") << QStringList{"cfStd=2000"} << true << "carrierFreq0" << 2000.0;
    QTest::newRow("standard difference against its carrier") << QStringList{"cfStd=2000", "fdStd=10"} << true
                                                             << "freqDiff0" << 0.005;
    QTest::newRow("standard modulation frequency") << QStringList{"mfStd=8"} << true << "modFreq0" << 8.0;
    QTest::newRow("deviant modulation frequency") << QStringList{"mfDev=16"} << true << "modFreq1" << 16.0;
    QTest::newRow("standard depth in %") << QStringList{"mdStd=20"} << true << "modDepth0" << 0.2;
    QTest::newRow("silent interval in s") << QStringList{"silent=250"} << true << "silentInterval" << 0.25;
    QTest::newRow("blanks around a number") << QStringList{"mfStd= 12 "} << true << "modFreq0" << 12.0;
    QTest::newRow("comma does not parse") << QStringList{"mdStd=12,5"} << true << "modDepth0" << 0.0;
    QTest::newRow("number of reversals") << QStringList{"nRev=20"} << true << "nReversals" << 20.0;
    QTest::newRow("session number") << QStringList{"ses=12"} << true << "sesNum" << 12.0;
    QTest::newRow("session letters read 0") << QStringList{"ses=x"} << true << "sesNum" << 0.0;

    QTest::newRow("unticked: deviant depth read") << QStringList{"mdDev=25"} << false << "modDepth1" << 0.25;
    QTest::newRow("ticked: deviant depth reset") << QStringList{"mdDev=25"} << true << "modDepth1" << 0.5;
    QTest::newRow("unticked: deviant difference against the standard carrier")
        << QStringList{"cfStd=500", "fdDev=30"} << false << "freqDiff1" << 0.06;
    QTest::newRow("unticked: deviant carrier as typed") << QStringList{"cfStd=500", "fdDev=30", "cfDev=1234.5"}
                                                        << false << "carrierFreq1" << 1234.5;
    QTest::newRow("ticked: deviant carrier reset") << QStringList{"cfStd=500", "cfDev=1234.5"} << true
                                                   << "carrierFreq1" << 500.0;
}

void PanelTest::readsPanelIntoRecord()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(QString, quantity);
    QFETCH(double, expected);

    MainWindow window;
    window.checkBoxResetMdFd->setChecked(reset);
    fill(window, edits);
    QVERIFY(viewWithoutBox(window));
    const double actual = ::quantity(window, quantity);
    QVERIFY2(actual == expected, qPrintable(QString("%1 is %2, not %3")
                                                .arg(quantity)
                                                .arg(actual, 0, 'g', 17)
                                                .arg(expected, 0, 'g', 17)));
}

void PanelTest::readsTextsChecksAndSelections()
{
    MainWindow window;
    // Stale record values that a reading must replace.
    window.params.trialCount = 5;
    window.params.sesType = 0;
    window.params.soundType = 0;
    window.params.mainParameter = 0;
    window.lineEditSubCode->setText(" P 7 ");
    window.lineEditFilepath->setText("/tmp/some folder/");
    window.lineEditFilename->setText("typed name.dat");
    window.checkBoxSaveData->setChecked(true);
    window.checkBoxResetMdFd->setChecked(false);
    QVERIFY(viewWithoutBox(window));

    const SessionParameters &p = window.params;
    QCOMPARE(p.trialCount, 0);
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

    QTest::newRow("20 of 14") << "14" << "20" << 14 << "14";
    QTest::newRow("8 of 14 unchanged") << "14" << "8" << 8 << "8";
    QTest::newRow("equal") << "5" << "5" << 5 << "5";
    QTest::newRow("1000 of 1") << "1" << "1000" << 1 << "1";
    QTest::newRow("written back in base 10") << "20" << " 030" << 20 << "20";
}

void PanelTest::limitsReversalsToCalc()
{
    QFETCH(QString, reversals);
    QFETCH(QString, toCalc);
    QFETCH(int, expected);
    QFETCH(QString, shown);

    MainWindow window;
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
    QTest::newRow("the largest") << 1000;
}

void PanelTest::reversalValuesFollowTheNumberOfReversals()
{
    // The staircase stores one value per reversal of the run, so every count must have its entry.
    QFETCH(int, reversals);
    MainWindow window;
    window.lineEditNumReversals->setText(QString::number(reversals));
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.nReversals, reversals);
    QCOMPARE(window.params.reversalValues.size(), reversals);
    for (double v : window.params.reversalValues)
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

    QTest::newRow("carrier frequency, 1000 Hz") << 0 << 0 << "1000" << "0.0000" << "50.0000" << "950.00" << 0.0
                                                << 0.05 << 950.0;
    QTest::newRow("modulation depth, 500 Hz") << 1 << 1 << "500" << "50.0000" << "0.0000" << "500.00" << 0.5
                                              << 0.0 << 500.0;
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

    MainWindow window;
    window.comboBoxSoundType->setCurrentIndex(soundType);
    window.comboBoxMainParameter->setCurrentIndex(mainParameter);
    QCOMPARE(answerer->seen.size(), 0);
    // Whatever the deviant fields showed before.
    fill(window, {"mdDev=77.7", "fdDev=12", "cfDev=4321", "cfStd=" + carrierStd});
    window.checkBoxResetMdFd->setChecked(true);
    QVERIFY(viewWithoutBox(window));

    QCOMPARE(window.lineEditModDepthDev->text(), depthShown);
    QCOMPARE(window.lineEditFreqDiffDev->text(), differenceShown);
    QCOMPARE(window.lineEditCarrierFreqDev->text(), carrierShown);
    QCOMPARE(window.params.modDepth[1], depth);
    QCOMPARE(window.params.freqDiff[1], difference);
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

    QTest::newRow("start-up") << "SUB001" << 1 << "1" << 1 << 1 << "SUB001_test001_noise_modulation depth.txt";
    QTest::newRow("practice 12") << "P7" << 0 << "12" << 0 << 0 << "P7_practice012_sinusoid_carrier frequency.txt";
    QTest::newRow("session 1234 is not cut") << "SUB001" << 1 << "1234" << 1 << 1
                                             << "SUB001_test1234_noise_modulation depth.txt";
    QTest::newRow("minus sign counts toward the width") << "SUB001" << 1 << "-5" << 1 << 1
                                                        << "SUB001_test0-5_noise_modulation depth.txt";
    QTest::newRow("blank session") << "SUB001" << 1 << "" << 1 << 1 << "SUB001_test000_noise_modulation depth.txt";
    QTest::newRow("letters") << "SUB001" << 1 << "abc" << 1 << 1 << "SUB001_test000_noise_modulation depth.txt";
    QTest::newRow("blank subject") << "" << 0 << "2" << 0 << 1 << "_practice002_sinusoid_modulation depth.txt";
}

void PanelTest::fileNames()
{
    QFETCH(QString, subCode);
    QFETCH(int, sesType);
    QFETCH(QString, session);
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, expected);

    MainWindow window;
    window.comboBoxSesType->setCurrentIndex(sesType);
    // Sinusoid before carrier frequency, modulation depth before noise: no conflict on the way.
    if (soundType == 0)
        window.comboBoxSoundType->setCurrentIndex(0);
    window.comboBoxMainParameter->setCurrentIndex(mainParameter);
    window.comboBoxSoundType->setCurrentIndex(soundType);
    window.lineEditSubCode->setText(subCode);
    window.lineEditSesNum->setText(session);
    QCOMPARE(answerer->seen.size(), 0);
    QCOMPARE(window.lineEditFilename->text(), expected);
    QCOMPARE(window.params.filename, expected);
    // The reading takes the name from the (disabled) field unchanged.
    QVERIFY(viewWithoutBox(window));
    QCOMPARE(window.params.filename, expected);
    QVERIFY(!window.lineEditFilename->isEnabled());
}

void PanelTest::viewEnablesGo()
{
    MainWindow window;
    window.show();
    QVERIFY(!window.pushButtonGo->isEnabled());
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QVERIFY(window.pushButtonGo->isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());
    QVERIFY(window.isEnabled());
}

void PanelTest::viewShowsTheReadPanelAndClearsTheRun()
{
    MainWindow window;
    // What a finished run leaves behind.
    window.params.trials.append(TrialRecord{0.05, 2, 3, false, 812.0});
    window.params.trialCount = 1;
    window.params.reversalCount = 3;
    window.params.threshold = 0.1;
    window.trendX = {0.0};
    window.trendY = {40.0};
    window.seriesTrend->append(0.0, 40.0);

    window.comboBoxSoundType->setCurrentIndex(0);
    fill(window, {"cfStd=500", "durStd=100"});
    QVERIFY(viewWithoutBox(window));

    // The sounds are made from the panel just read, and the charts are drawn from those sounds.
    QCOMPARE(window.soundStd.size(), 4000);
    const QVector<QPointF> wave = window.seriesWaveformStd->pointsVector();
    QCOMPARE(wave.size(), 2000);
    for (int i = 0; i < wave.size(); ++i)
        QVERIFY2(wave[i].y() == window.soundStd[i], qPrintable(QString("sample %1").arg(i)));
    const QVector<QPointF> spectrum = window.seriesSpectrumStd->pointsVector();
    QVERIFY(!spectrum.isEmpty());
    const QPointF peak = *std::max_element(spectrum.begin(), spectrum.end(),
                                           [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    QVERIFY2(qAbs(peak.x() - 500.0) < 5.0, qPrintable(QString("spectrum peak at %1 Hz").arg(peak.x())));

    // The previous run is gone.
    QVERIFY(window.params.trials.isEmpty());
    QCOMPARE(window.params.trialCount, 0);
    QCOMPARE(window.params.reversalCount, 0);
    QCOMPARE(window.params.threshold, 0.0);
    QVERIFY(window.trendX.isEmpty());
    QCOMPARE(window.seriesTrend->count(), 0);
}

void PanelTest::refusesValuesThatCannotMakeARun_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("line");   // the warning's line for the refused field

    const QString cfStd = "Carrier frequency (Hz), Standard: more than 0, at most 1000000";
    QTest::newRow("standard carrier 0") << QStringList{"cfStd=0"} << true << cfStd;
    QTest::newRow("standard carrier blank") << QStringList{"cfStd="} << true << cfStd;
    QTest::newRow("standard carrier nan") << QStringList{"cfStd=nan"} << true << cfStd;
    QTest::newRow("standard carrier inf") << QStringList{"cfStd=inf"} << true << cfStd;
    QTest::newRow("standard carrier negative") << QStringList{"cfStd=-1000"} << true << cfStd;
    QTest::newRow("standard carrier above 1 MHz") << QStringList{"cfStd=1000000.5"} << true << cfStd;

    const QString cfDev = "Carrier frequency (Hz), Deviant: from 0 to 1000000";
    QTest::newRow("deviant carrier negative") << QStringList{"cfDev=-1"} << false << cfDev;
    QTest::newRow("deviant carrier nan") << QStringList{"cfDev=nan"} << false << cfDev;

    const QString mfStd = "Modulation frequency (Hz), Standard: from 0 to 1000000";
    QTest::newRow("standard modulation negative") << QStringList{"mfStd=-1"} << true << mfStd;
    QTest::newRow("standard modulation nan") << QStringList{"mfStd=NaN"} << true << mfStd;
    QTest::newRow("deviant modulation inf") << QStringList{"mfDev=inf"} << true
                                            << "Modulation frequency (Hz), Deviant: from 0 to 1000000";

    const QString mdStd = "Modulation depth (%), Standard: from 0 to 100";
    QTest::newRow("standard depth above 100") << QStringList{"mdStd=100.01"} << true << mdStd;
    QTest::newRow("standard depth negative") << QStringList{"mdStd=-0.5"} << true << mdStd;
    QTest::newRow("standard depth nan") << QStringList{"mdStd=nan"} << true << mdStd;
    QTest::newRow("deviant depth above 100") << QStringList{"mdDev=101"} << false
                                             << "Modulation depth (%), Deviant: from 0 to 100";

    QTest::newRow("standard difference negative")
        << QStringList{"fdStd=-1"} << true
        << "Frequency difference (Hz), Standard: from 0 to 1000 (the standard carrier frequency)";
    QTest::newRow("standard difference above its carrier")
        << QStringList{"cfStd=500", "fdStd=500.5"} << true
        << "Frequency difference (Hz), Standard: from 0 to 500 (the standard carrier frequency)";
    QTest::newRow("standard difference nan")
        << QStringList{"fdStd=nan"} << true
        << "Frequency difference (Hz), Standard: from 0 to 1000 (the standard carrier frequency)";
    QTest::newRow("deviant difference above the standard carrier")
        << QStringList{"fdDev=1000.5"} << false
        << "Frequency difference (Hz), Deviant: from 0 to 1000 (the standard carrier frequency)";
    QTest::newRow("deviant difference inf")
        << QStringList{"fdDev=inf"} << false
        << "Frequency difference (Hz), Deviant: from 0 to 1000 (the standard carrier frequency)";

    const QString durStd = "Duration (ms), Standard: from 1 to 10000";
    QTest::newRow("standard duration 0") << QStringList{"durStd=0"} << true << durStd;
    QTest::newRow("standard duration below 1 ms") << QStringList{"durStd=0.5"} << true << durStd;
    QTest::newRow("standard duration above 10 s") << QStringList{"durStd=10000.5"} << true << durStd;
    QTest::newRow("standard duration nan") << QStringList{"durStd=nan"} << true << durStd;
    const QString durDev = "Duration (ms), Deviant: from 1 to 10000";
    QTest::newRow("deviant duration inf") << QStringList{"durDev=inf"} << true << durDev;
    QTest::newRow("deviant duration blank") << QStringList{"durDev="} << true << durDev;

    const QString nRev = "Number of reversals: a whole number from 1 to 1000";
    QTest::newRow("reversals 0") << QStringList{"nRev=0"} << true << nRev;
    QTest::newRow("reversals blank") << QStringList{"nRev="} << true << nRev;
    QTest::newRow("reversals 12.5 reads 0") << QStringList{"nRev=12.5"} << true << nRev;
    QTest::newRow("reversals negative") << QStringList{"nRev=-3"} << true << nRev;
    QTest::newRow("reversals above 1000") << QStringList{"nRev=1001"} << true << nRev;
    QTest::newRow("reversals beyond int") << QStringList{"nRev=99999999999"} << true << nRev;
    const QString nCalc = "Reversals to calculate: a whole number from 1 to 1000";
    QTest::newRow("to calculate 0") << QStringList{"nCalc=0"} << true << nCalc;
    QTest::newRow("to calculate above 1000") << QStringList{"nCalc=1001"} << true << nCalc;

    const QString silent = "Silent interval (ms): from 0 to 60000";
    QTest::newRow("silent interval negative") << QStringList{"silent=-1"} << true << silent;
    QTest::newRow("silent interval above 60 s") << QStringList{"silent=60000.5"} << true << silent;
    QTest::newRow("silent interval nan") << QStringList{"silent=nan"} << true << silent;

    const QString rate = "Sampling rate: from 1000 to 192000";
    QTest::newRow("sampling rate 0") << QStringList{"rate=0"} << true << rate;
    QTest::newRow("sampling rate blank") << QStringList{"rate="} << true << rate;
    QTest::newRow("sampling rate letters") << QStringList{"rate=abc"} << true << rate;
    QTest::newRow("sampling rate below 1000") << QStringList{"rate=999.9"} << true << rate;
    QTest::newRow("sampling rate above 192000") << QStringList{"rate=192001"} << true << rate;
    QTest::newRow("sampling rate 1e9 (int overflow)") << QStringList{"rate=1e9", "durStd=10000"} << true << rate;
    QTest::newRow("sampling rate inf") << QStringList{"rate=inf"} << true << rate;
}

void PanelTest::refusesValuesThatCannotMakeARun()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(QString, line);

    MainWindow window;
    window.params.trialCount = 3;
    // Good changes elsewhere in the panel, which a reading that stores before it checks would take.
    fill(window, {"durStd=300", "durDev=400", "rate=44100", "nRev=20", "nCalc=30", "mfStd=8", "silent=500",
                  "mdStd=10", "path=/tmp/elsewhere"});
    window.checkBoxSaveData->setChecked(true);
    window.checkBoxResetMdFd->setChecked(reset);
    fill(window, edits);
    const QString recordBefore = recordState(window);
    const QString panelBefore = panelTexts(window);
    const QVector<double> soundBefore = window.soundStd;

    answerer->answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->unexpected, 0);
    QCOMPARE(answerer->seen[0].title, QString("Warning"));
    const QStringList lines = answerer->seen[0].text.split('\n');
    QVERIFY2(lines.contains(line), qPrintable(answerer->seen[0].text));
    QCOMPARE(lines.filter(": ").size(), 1);   // no other field is named

    // View went no further and nothing was stored or rewritten.
    QVERIFY(!window.pushButtonGo->isEnabled());
    QCOMPARE(recordState(window), recordBefore);
    QCOMPARE(panelTexts(window), panelBefore);
    QVERIFY(window.soundStd == soundBefore);

    answerer->answerBox(QMessageBox::Ok);
    QCOMPARE(window.readParameters(), false);
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(recordState(window), recordBefore);

}

void PanelTest::oneWarningNamesEveryRefusedField()
{
    MainWindow window;
    answerer->answerBox(QMessageBox::Ok);
    fill(window, {"rate=0", "nRev=", "cfStd=nan"});
    QCOMPARE(window.readParameters(), false);
    QCOMPARE(answerer->seen.size(), 1);
    const QStringList lines = answerer->seen[0].text.split('\n').filter(": ");
    QCOMPARE(lines, (QStringList{"Carrier frequency (Hz), Standard: more than 0, at most 1000000",
                                 "Number of reversals: a whole number from 1 to 1000",
                                 "Sampling rate: from 1000 to 192000"}));

    // Once they are mended the same panel is taken.
    fill(window, {"rate=48000", "nRev=10", "cfStd=500"});
    QCOMPARE(window.readParameters(), true);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(window.params.samplingRate, 48000.0);
    QCOMPARE(window.params.nReversals, 10);
    QCOMPARE(window.params.nReversalsToCalc, 8);
    QCOMPARE(window.params.carrierFreq[0], 500.0);
    QCOMPARE(window.params.nSamples, (QVector<int>{28800, 28800}));
}

void PanelTest::acceptsTheEdgesOfEveryRange_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("samples");

    QTest::newRow("lowest: one sample, 1 ms period")
        << QStringList{"rate=1000", "durStd=1", "durDev=1", "silent=0", "nRev=1", "nCalc=1", "cfStd=0.001",
                       "fdStd=0", "mdStd=0", "mfStd=0", "mfDev=0", "cfDev=0", "mdDev=0", "fdDev=0"}
        << false << 1;
    // The start-up noise carrier: its modulation frequencies just below half the sampling rate.
    QTest::newRow("highest")
        << QStringList{"rate=192000", "durStd=10000", "durDev=10000", "silent=60000", "nRev=1000",
                       "nCalc=1000", "cfStd=1000000", "fdStd=1000000", "mdStd=100", "mfStd=95999.99",
                       "mfDev=95999.99", "cfDev=1000000", "mdDev=100", "fdDev=1000000"}
        << false << 1920000;
    // With "Reset md/fd" ticked the deviant's carrier, depth and difference are not used.
    QTest::newRow("ticked: unused deviant fields")
        << QStringList{"cfDev=nan", "mdDev=-5", "fdDev=inf"} << true << 24000;
}

void PanelTest::acceptsTheEdgesOfEveryRange()
{
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(int, samples);

    MainWindow window;
    window.checkBoxResetMdFd->setChecked(reset);
    fill(window, edits);
    QVERIFY(viewWithoutBox(window));
    QVERIFY(window.pushButtonGo->isEnabled());
    const SessionParameters &p = window.params;
    QCOMPARE(p.nSamples, (QVector<int>{samples, samples}));
    // The interval period the trial start forms from these values is at least 1 ms.
    const double longer = p.duration[0] > p.duration[1] ? p.duration[0] : p.duration[1];
    QVERIFY(int(1000.0 * p.silentInterval + 1000.0 * longer) >= 1);
    for (double v : {p.carrierFreq[0], p.carrierFreq[1], p.freqDiff[0], p.freqDiff[1], p.modDepth[0],
                     p.modDepth[1], p.modFreq[0], p.modFreq[1]})
        QVERIFY(qIsFinite(v));
}

PELMORA_TEST_MAIN(PanelTest)
#include "tst_panel.moc"
