/*
 * Pins the starting values of the session record, of a staircase track built on it and of a trial
 * record, first on bare objects and then inside a started main window. The bare-record tests need
 * no window, so a failure there points at the record itself, while a failure only in the window
 * test points at what start-up changes. QTest calls init() before each test function and cleanup()
 * after it, and the two share the answerer that deals with message boxes. A failed check returns
 * from its function at once, so the checks after it do not run.
 */
#include "testsupport.h"

#include "charts/trendchart.h"
#include "charts/soundcharts.h"
#include "experimenter/mainwindow.h"
#include "procedure/randomgenerator.h"
#include "procedure/sessionparameters.h"
#include "procedure/staircasetrack.h"
#include "procedure/trialrecord.h"

#include <QApplication>
#include <QStandardPaths>

// The session record's defaults and the values derived from them.
class SessionRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void init();
    void cleanup();
    void freshRecordDefaults();
    void freshRecordDerivedValues();
    void freshTrialRecord();
    void recordAfterStartUp();

private:
    // Answers the boxes a test queues; any other box fails the test instead of blocking it.
    TestSupport::ModalAnswerer *answerer = nullptr;
};

void SessionRecordTest::init()
{
    answerer = new TestSupport::ModalAnswerer;
}

void SessionRecordTest::cleanup()
{
    // Runs even when a check has failed and returned early, so the answerer from init() does not
    // stay on into the next test.
    TestSupport::releaseAnswerer(answerer);
}

void SessionRecordTest::freshRecordDefaults()
{
    SessionParameters p;
    // The track is given pointers to the record and the generator, so both are declared first and
    // are destroyed after it.
    RandomGenerator generator;
    // A fresh track on the fresh record: no trials, reversals or results yet.
    const StaircaseTrack track(&p, &generator);
    QCOMPARE(track.trialCount, 0);
    QCOMPARE(p.samplingRate, 40000.0);
    QCOMPARE(p.duration, (QVector<double>{0.6, 0.6}));
    QCOMPARE(p.displayDuration, (QVector<double>{0.05, 0.05}));
    QCOMPARE(p.spectrumMaxFreq, (QVector<double>{2000.0, 2000.0}));
    QCOMPARE(p.subCode, QString("SUB001"));
    QCOMPARE(p.sesTypeNames, (QStringList{"practice", "test"}));
    // An index into the name list checked above it: 0 is "practice". The sound type and main
    // parameter work the same way.
    QCOMPARE(p.sesType, 0);
    QCOMPARE(p.soundTypeNames, (QStringList{"sinusoid", "noise"}));
    QCOMPARE(p.soundType, 0);
    QCOMPARE(p.mainParameterNames, (QStringList{"carrier frequency", "modulation depth"}));
    QCOMPARE(p.mainParameter, 0);
    QCOMPARE(p.sesNum, 1);
    QCOMPARE(p.amplitude, (QVector<double>{1.0, 1.0}));
    QCOMPARE(p.modFreq, (QVector<double>{40.0, 40.0}));
    QCOMPARE(p.modDepth, (QVector<double>{0.0, 0.5}));
    QCOMPARE(p.freqDiff, (QVector<double>{0.0, 0.05}));
    QCOMPARE(p.carrierFreq, (QVector<double>{1000.0, 1000.0}));
    QCOMPARE(p.carrierPhaseDeg, (QVector<double>{0.0, 0.0}));
    QCOMPARE(p.modPhaseDeg, (QVector<double>{180.0, 180.0}));
    QCOMPARE(p.normaliseModulation, true);
    QCOMPARE(p.equaliseRms, true);
    // The step list below has 15 entries, one more than this, which leaves one for each reversal
    // count from 0 to 14.
    QCOMPARE(p.nReversals, 14);
    QCOMPARE(p.nReversalsToCalc, 8);
    QCOMPARE(p.silentInterval, 1.0);
    QCOMPARE(p.stepUp, 2);
    QCOMPARE(p.stepDown, -1);
    QCOMPARE(track.stepDirection, -1);
    QCOMPARE(track.reversalCount, 0);
    // 2 dB until the second reversal, then 1 dB.
    QCOMPARE(p.stepSizes, (QVector<int>{2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    QVERIFY(track.trials.isEmpty());
    QCOMPARE(track.stimPosition, 0);
    QCOMPARE(track.threshold, 0.0);
    QCOMPARE(track.reactionTime, 0.0);
    // Already 14 long with no reversal made, so its size does not tell how many have happened;
    // reversalCount does.
    QCOMPARE(track.reversalValues, QVector<double>(14, 0.0));
    QCOMPARE(p.resetMdFd, true);
    QCOMPARE(p.saveData, false);
}

void SessionRecordTest::freshRecordDerivedValues()
{
    const SessionParameters p;
    // Duration times sampling rate: 0.6 s at 40000 Hz is 24000 samples.
    QCOMPARE(p.nSamples, (QVector<int>{24000, 24000}));
    // 0.05 s at 40000 Hz is 2000 samples.
    QCOMPARE(p.nDisplaySamples, (QVector<int>{2000, 2000}));
    // Bins of a 0.6 s sound lie 1/0.6 Hz apart, so 2000 Hz spans 2000 × 0.6 = 1200 of them.
    QCOMPARE(p.nSpectrumBins, (QVector<int>{1200, 1200}));
    QCOMPARE(p.filepath, QString("%1").arg(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    QCOMPARE(p.filename, QString("SUB001.txt"));
    // Exact doubles: degrees times 0.017453292519943295.
    QVERIFY(p.carrierPhase[0] == 0.0 && p.carrierPhase[1] == 0.0);
    QVERIFY(p.modPhase[0] == 3.141592653589793 && p.modPhase[1] == 3.141592653589793);
    QCOMPARE(p.modPhase.size(), 2);
}

void SessionRecordTest::freshTrialRecord()
{
    // C++ accepts a const object without an initialiser only if its type has a constructor of its
    // own or defaults for its members.
    const TrialRecord t;
    QCOMPARE(t.testedValue, 0.0);
    QCOMPARE(t.stimPosition, 0);
    QCOMPARE(t.response, 0);
    QCOMPARE(t.correct, false);
    QCOMPARE(t.reactionTime, 0.0);
}

void SessionRecordTest::recordAfterStartUp()
{
    // The start-up selections store their indices, reset the deviant for "modulation depth" and
    // replace SUB001.txt by the composed name; the rest keeps its defaults.
    MainWindow window;
    // A reference, so the checks read the window's own record and not a copy.
    const SessionParameters &p = window.params;
    QCOMPARE(p.sesType, 1);
    QCOMPARE(p.soundType, 1);
    QCOMPARE(p.mainParameter, 1);
    // Subject code, session type with the session number padded to three digits, sound type and
    // main parameter, joined by underscores.
    QCOMPARE(p.filename, QString("SUB001_test001_noise_modulation depth.txt"));
    QCOMPARE(p.modDepth, (QVector<double>{0.0, 0.5}));
    // The deviant's difference was 0.05 on the bare record; the modulation depth above keeps its
    // 0.5.
    QCOMPARE(p.freqDiff, (QVector<double>{0.0, 0.0}));
    QCOMPARE(p.carrierFreq, (QVector<double>{1000.0, 1000.0}));
    QCOMPARE(p.nSamples, (QVector<int>{24000, 24000}));
    QCOMPARE(p.nDisplaySamples, (QVector<int>{2000, 2000}));
    QCOMPARE(window.liveRun.track.reversalValues, QVector<double>(14, 0.0));
    QCOMPARE(window.liveRun.track.trialCount, 0);
    QCOMPARE(window.sequence->nIntervals, 4);
    QCOMPARE(window.sequence->intervalIndex, 0);
    QCOMPARE(window.soundCharts->waveformRangeStd.size(), 2);
    QCOMPARE(window.soundCharts->waveformRangeDev.size(), 2);
    QCOMPARE(window.trendChart->trendX.size(), 0);
    // pixelSize() gives -1 for a font sized in points, so this also requires sizes set in pixels.
    for (const QFont *font : {&window.fontAxisLabels, &window.fontAxisTitles})
        QVERIFY(font->pixelSize() == 10 && font->weight() == 50);
    QVERIFY(window.fontChartTitles.pixelSize() == 12 && window.fontChartTitles.weight() == 50);
}

PELMORA_TEST_MAIN(SessionRecordTest)
#include "tst_sessionrecord.moc"
