#include "testsupport.h"
#include "reusedwindow.h"

#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "procedure/randomgenerator.h"
#include "synthesis/sample.h"
#include "synthesis/wavetable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <limits>

// The standard and deviant sounds, their ramps and level, the shared generator, the time axis and
// the display counts.
class SynthesisTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase() { reused.clear(); }

    void workedExample_data();
    void workedExample();
    void envelopeAndNormalisation_data();
    void envelopeAndNormalisation();
    void noiseIsTheSameAfterEveryStart();
    void noiseDrawsStandardThenDeviantFromTheSharedGenerator();
    void laterTrialsKeepTheStandard_data();
    void laterTrialsKeepTheStandard();
    void laterDeviantsMatchAFreshSynthesis_data();
    void laterDeviantsMatchAFreshSynthesis();
    void rateChangedSinceTheStandardMakesBothAtTheNewRate();
    void displayCountsAndTimeAxis_data();
    void displayCountsAndTimeAxis();
    void silentDeviantDoesNotSilenceTheRun();
    void degenerateRecordValues_data();
    void degenerateRecordValues();
    void displayCountLimits_data();
    void displayCountLimits();
    void levelArithmetic();
    void rampsFollowCosSquared_data();
    void rampsFollowCosSquared();
    void everySoundAtTheLevel_data();
    void everySoundAtTheLevel();
    void refusesSoundsThatWouldClip_data();
    void refusesSoundsThatWouldClip();
    void refusesRampsThatDoNotFit_data();
    void refusesRampsThatDoNotFit();
    void oscillatorFollowsTheDirectExpression_data();
    void oscillatorFollowsTheDirectExpression();
    void envelopeIsTheSampleFormulaExactly_data();
    void envelopeIsTheSampleFormulaExactly();

private:
    ReusedWindows reused;   // one window for each function's rows, its panel as at start-up
};

namespace {
const double defaultLevelRms = 0.1;   // -20 dB FS
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

bool near(double a, double b, double tolerance = 1e-12)
{
    return std::abs(a - b) <= tolerance;
}

QByteArray show(double a, double b)
{
    return QByteArray::number(a, 'g', 17) + " expected " + QByteArray::number(b, 'g', 17);
}

bool allFinite(const QVector<double> &v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

bool allZero(const QVector<double> &v)
{
    for (double x : v)
        if (x != 0.0)
            return false;
    return true;
}

// Largest deviation of b[i] / a[i] from one common factor, relative to it; the factor in *factor.
double shapeDeviation(const QVector<double> &a, const QVector<double> &b, double *factor)
{
    int reference = 0;
    while (reference < a.size() && a[reference] == 0.0)
        ++reference;
    const double k = b[reference] / a[reference];
    double worst = 0.0;
    for (int i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(b[i] - a[i] * k) / std::abs(k));
    *factor = k;
    return worst;
}

// Durations without ramps, which must fit inside the shorter sound.
void typeDurations(MainWindow &w, const QString &standardMs, const QString &deviantMs)
{
    w.lineEditRamp->setText("0");
    w.lineEditDurationStd->setText(standardMs);
    w.lineEditDurationDev->setText(deviantMs);
}

// The boxes a test did not expect, for its failure message.
QByteArray unexpectedBoxes(const TestSupport::ModalAnswerer &boxes)
{
    QByteArray text = "unexpected boxes:";
    for (const auto &box : boxes.seen)
        text += " [" + box.title.toUtf8() + ": " + box.text.toUtf8() + "]";
    return text;
}

// Deviant modulation depth as typed, kept by the panel reading ("Reset md/fd" unticked).
// View, then both sounds made afresh with the deviant's depth (the panel refuses a start of 0 %,
// which the staircase could never move, so the record is set directly).
void viewWithDeviantDepth(MainWindow &w, double percent)
{
    w.pushButtonView->click();
    w.params.rampDuration = 0.0;
    w.params.modDepth[1] = percent / 100.0;
    w.liveRun.track.trialCount = 0;
    w.synthesizeSounds();
}
} // namespace

void SynthesisTest::workedExample_data()
{
    QTest::addColumn<bool>("equalise");
    QTest::newRow("equalised") << true;
    QTest::newRow("not equalised") << false;
}

// Default parameters without ramps, sinusoidal carrier, depths 0 and 0.5 (the panel's start-up test is
// modulation depth), unscaled and at the level.
void SynthesisTest::workedExample()
{
    QFETCH(bool, equalise);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.comboBoxSoundType->setCurrentIndex(0);
    w.lineEditRamp->setText("0");
    w.params.equaliseRms = equalise;
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QCOMPARE(w.soundSet->soundStd.size(), 24000);
    QCOMPARE(w.soundSet->soundDev.size(), 24000);
    QCOMPARE(w.soundSet->soundSamplingRate, 40000.0);
    // Unscaled, the deviant's RMS is 0.5 and the standard's, sin(π i / 20), √0.5; each is then scaled
    // to the level's RMS on its own.
    const double gDev = equalise ? defaultLevelRms / 0.5 : 1.0;
    const double gStd = equalise ? defaultLevelRms / std::sqrt(0.5) : 1.0;
    QCOMPARE(w.soundSet->soundDev[0], 0.0);
    QVERIFY2(near(w.soundSet->soundDev[10], 0.33399109052390946 * gDev), show(w.soundSet->soundDev[10], 0.33399109052390946 * gDev));
    QVERIFY2(near(w.rms(w.soundSet->soundDev), 0.5 * gDev), show(w.rms(w.soundSet->soundDev), 0.5 * gDev));
    QVERIFY2(near(w.soundSet->soundStd[10], gStd), show(w.soundSet->soundStd[10], gStd));
    QVERIFY2(near(w.rms(w.soundSet->soundStd), std::sqrt(0.5) * gStd), show(w.rms(w.soundSet->soundStd), std::sqrt(0.5) * gStd));
}

void SynthesisTest::envelopeAndNormalisation_data()
{
    QTest::addColumn<QString>("depthPercent");
    QTest::addColumn<double>("expectedRms");
    // RMS of the normalised sound: √(0.5 (1 + m²/2)) / (1 + m) over whole carrier and modulator periods.
    QTest::newRow("depth 0: the bare carrier") << "0" << 0.7071067811865476;
    QTest::newRow("depth 50 %") << "50" << 0.5;
    QTest::newRow("depth 100 %: envelope down to 0") << "100" << 0.4330127018922193;
}

void SynthesisTest::envelopeAndNormalisation()
{
    QFETCH(QString, depthPercent);
    QFETCH(double, expectedRms);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.comboBoxSoundType->setCurrentIndex(0);
    w.params.equaliseRms = false;
    viewWithDeviantDepth(w, depthPercent.toDouble());
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QVERIFY2(near(w.rms(w.soundSet->soundDev), expectedRms), show(w.rms(w.soundSet->soundDev), expectedRms));
    // With normalisation the peak stays at the amplitude 1 whatever the depth.
    double peak = 0.0;
    for (double s : w.soundSet->soundDev)
        peak = std::max(peak, std::abs(s));
    QVERIFY2(peak <= 1.0 + 1e-12 && peak > 0.999, QByteArray::number(peak, 'g', 17));
}

// The generator starts from one fixed state in every new window (the charts' sounds before any run;
// every Go seeds it afresh).
void SynthesisTest::noiseIsTheSameAfterEveryStart()
{
    TestSupport::ModalAnswerer boxes;
    QVector<double> firstStd, firstDev, viewedStd;
    {
        MainWindow w;
        QCOMPARE(w.params.soundType, 1);   // the start-up sound is noise
        firstStd = w.soundSet->soundStd;
        firstDev = w.soundSet->soundDev;
        w.pushButtonView->click();
        viewedStd = w.soundSet->soundStd;
        QVERIFY(viewedStd != firstStd);    // the generator moved on
        w.pushButtonView->click();
        QVERIFY(w.soundSet->soundStd != viewedStd);
    }
    MainWindow again;
    QCOMPARE(again.soundSet->soundStd, firstStd);
    QCOMPARE(again.soundSet->soundDev, firstDev);
    QVERIFY(firstStd != firstDev);
    again.pushButtonView->click();
    QCOMPARE(again.soundSet->soundStd, viewedStd);
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
}

// Two fresh windows make the same draws; sounds of different lengths cut the one sequence
// differently, so the concatenation shows the order and that nothing else draws in between.
void SynthesisTest::noiseDrawsStandardThenDeviantFromTheSharedGenerator()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow a;
    MainWindow b;
    for (MainWindow *w : {&a, &b})
        w->params.equaliseRms = false;   // depth 0 then leaves every sample equal to its carrier draw
    typeDurations(a, "20", "20");   // 800 + 800 draws
    typeDurations(b, "1", "39");    // 40 + 1560 draws
    viewWithDeviantDepth(a, 0.0);
    viewWithDeviantDepth(b, 0.0);
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(a.soundSet->soundStd + a.soundSet->soundDev, b.soundSet->soundStd + b.soundSet->soundDev);

    // Every sample is 2 r / 32767 − 1 for a 15-bit r.
    for (double s : a.soundSet->soundStd + a.soundSet->soundDev) {
        QVERIFY(s >= -1.0 && s <= 1.0);
        const double r = (s + 1.0) / 2.0 * 32767.0;
        QVERIFY2(near(r, std::round(r), 1e-6), QByteArray::number(s, 'g', 17));
    }
    QCOMPARE(noiseCarrier(0), -1.0);
    QCOMPARE(noiseCarrier(32767), 1.0);

    // A later trial draws only the deviant; the deviant's interval takes one draw of the same generator.
    a.liveRun.track.trialCount = 1;
    b.liveRun.track.trialCount = 1;
    const QVector<double> standardA = a.soundSet->soundStd;
    const int position = a.randomInt(2, 3);
    QVERIFY(position == 2 || position == 3);
    a.synthesizeSounds();
    b.synthesizeSounds();
    QCOMPARE(a.soundSet->soundStd, standardA);
    QCOMPARE(a.soundSet->soundDev.size(), 800);
    QCOMPARE(a.soundSet->soundDev, b.soundSet->soundDev.mid(1, 800));
}

void SynthesisTest::laterTrialsKeepTheStandard_data()
{
    QTest::addColumn<int>("soundType");
    QTest::newRow("sinusoid") << 0;
    QTest::newRow("noise") << 1;
}

// A later trial's deviant leaves the standard exactly as it was: both are at the level of the run,
// the standard is not rescaled to each new deviant.
void SynthesisTest::laterTrialsKeepTheStandard()
{
    QFETCH(int, soundType);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    const QVector<double> time = w.soundSet->timeAxis;
    const QVector<double> standard = w.soundSet->soundStd;
    const QVector<double> deviant = w.soundSet->soundDev;

    // What the staircase does between trials: a new deviant depth. A changed standard carrier must
    // not reach the standard, which is made only when a run is prepared.
    w.liveRun.track.trialCount = 1;
    w.params.modDepth[1] = 0.25;
    w.params.carrierFreq[0] = 500.0;
    w.synthesizeSounds();

    QCOMPARE(w.soundSet->timeAxis, time);
    QVERIFY(w.soundSet->soundDev != deviant);
    QCOMPARE(w.soundSet->soundStd, standard);
    QVERIFY2(near(w.rms(w.soundSet->soundStd), defaultLevelRms), show(w.rms(w.soundSet->soundStd), defaultLevelRms));
    QVERIFY2(near(w.rms(w.soundSet->soundDev), defaultLevelRms), show(w.rms(w.soundSet->soundDev), defaultLevelRms));
}

void SynthesisTest::laterDeviantsMatchAFreshSynthesis_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("depth 25 %") << "depth" << 25.0;
    QTest::newRow("carrier 950 Hz") << "carrier" << 950.0;
    QTest::newRow("modulation 10 Hz") << "modulation" << 10.0;
    QTest::newRow("deviant 20 ms") << "duration" << 20.0;
}

// The deviant keeps its sines and cosines from trial to trial: whatever changed, a later trial's
// deviant is exactly the one made from tables that have no history.
void SynthesisTest::laterDeviantsMatchAFreshSynthesis()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.comboBoxSoundType->setCurrentIndex(0);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    w.liveRun.track.trialCount = 1;
    if (field == "depth")
        w.params.modDepth[1] = value / 100.0;
    else if (field == "carrier")
        w.params.carrierFreq[1] = value;
    else if (field == "modulation")
        w.params.modFreq[1] = value;
    else
        w.params.nSamples[1] = int(value * 40.0);
    w.synthesizeSounds();

    WaveTable carrier(WaveTable::Sine);
    WaveTable modulator(WaveTable::Cosine);
    QVector<double> fresh;
    makeSound(fresh, w.params.nSamples[1], w.params, 1, QVector<double>(), carrier, modulator);
    QCOMPARE(w.soundSet->soundDev.size(), w.params.nSamples[1]);
    QCOMPARE(w.soundSet->soundDev, fresh);
}

// A record whose rate changed since the standard was made (no "View" in between) must not leave
// the standard at the old rate beside deviants at the new one.
void SynthesisTest::rateChangedSinceTheStandardMakesBothAtTheNewRate()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.soundSet->soundSamplingRate, 40000.0);

    w.params.samplingRate = 20000.0;
    w.params.nSamples = {12000, 12000};
    w.updateDisplaySampleCounts();
    w.liveRun.track.trialCount = 1;   // a later trial's synthesis
    w.synthesizeSounds();
    QCOMPARE(w.soundSet->soundSamplingRate, 20000.0);
    QCOMPARE(w.soundSet->soundStd.size(), 12000);
    QCOMPARE(w.soundSet->soundDev.size(), 12000);
    QCOMPARE(w.soundSet->timeAxis.size(), 1000);
    QCOMPARE(w.soundSet->timeAxis[1], 0.05);
    // A 1000 Hz sine at 20000 Hz is at +1 at sample 5 and at -1 at sample 15 of each period (at 40000 Hz
    // both 0.707); past the ramp.
    QVERIFY2(near(w.soundSet->soundStd[6005] / w.soundSet->soundStd[6015], -1.0), show(w.soundSet->soundStd[6005] / w.soundSet->soundStd[6015], -1.0));
    QVERIFY(near(w.rms(w.soundSet->soundStd), w.rms(w.soundSet->soundDev)));
}

void SynthesisTest::displayCountsAndTimeAxis_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("standardMs");
    QTest::addColumn<QString>("deviantMs");
    QTest::addColumn<int>("samplesStd");
    QTest::addColumn<int>("displayStd");
    QTest::addColumn<int>("displayDev");
    QTest::addColumn<double>("lastTime");
    QTest::newRow("defaults") << "40000" << "600" << "600" << 24000 << 2000 << 2000 << 49.975;
    QTest::newRow("standard shorter than the display")
        << "40000" << "20" << "600" << 800 << 800 << 2000 << 49.975;
    QTest::newRow("both shorter") << "40000" << "20" << "10" << 800 << 800 << 400 << 19.975;
    QTest::newRow("44100 Hz, 700 ms") << "44100" << "700" << "700" << 30869 << 2205 << 2205
                                      << 2204.0 / 44100.0 * 1000.0;
    QTest::newRow("one sample") << "1000" << "1" << "1" << 1 << 1 << 1 << 0.0;
}

void SynthesisTest::displayCountsAndTimeAxis()
{
    QFETCH(QString, rate);
    QFETCH(QString, standardMs);
    QFETCH(QString, deviantMs);
    QFETCH(int, samplesStd);
    QFETCH(int, displayStd);
    QFETCH(int, displayDev);
    QFETCH(double, lastTime);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.lineEditSamplingRate->setText(rate);
    typeDurations(w, standardMs, deviantMs);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QCOMPARE(w.soundSet->soundStd.size(), samplesStd);
    QCOMPARE(w.params.nDisplaySamples[0], displayStd);
    QCOMPARE(w.params.nDisplaySamples[1], displayDev);
    QCOMPARE(w.soundSet->timeAxis.size(), std::max(displayStd, displayDev));
    QCOMPARE(w.soundSet->timeAxis[0], 0.0);
    QVERIFY2(near(w.soundSet->timeAxis.last(), lastTime), show(w.soundSet->timeAxis.last(), lastTime));
}

// A deviant carrier of 0 Hz (the panel lets it through) is silent: it stays silent (no level can be
// set on it, and nothing is divided by its RMS), and the standard stays at the level.
void SynthesisTest::silentDeviantDoesNotSilenceTheRun()
{
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.checkBoxResetMdFd->setChecked(false);
    w.lineEditCarrierFreqDev->setText("0");
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    QCOMPARE(w.params.carrierFreq[1], 0.0);
    QVERIFY(allZero(w.soundSet->soundDev));
    QVERIFY2(near(w.rms(w.soundSet->soundStd), defaultLevelRms), "a silent deviant leaves the standard's level");

    const QVector<double> standard = w.soundSet->soundStd;
    w.liveRun.track.trialCount = 1;
    w.params.carrierFreq[1] = 1000.0;
    w.synthesizeSounds();
    QVERIFY(allFinite(w.soundSet->soundDev));
    QCOMPARE(w.soundSet->soundStd, standard);
    QVERIFY2(near(w.rms(w.soundSet->soundDev), defaultLevelRms), show(w.rms(w.soundSet->soundDev), defaultLevelRms));
}

void SynthesisTest::degenerateRecordValues_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("nStd");
    QTest::addColumn<int>("nDev");
    QTest::addColumn<double>("carrierStd");
    QTest::addColumn<double>("carrierDev");
    QTest::addColumn<double>("depthDev");
    QTest::addColumn<int>("sizeStd");
    QTest::addColumn<int>("sizeDev");
    QTest::addColumn<double>("rmsStd");
    QTest::addColumn<double>("rmsDev");
    const double bare = defaultLevelRms;   // a sound that is not silent is at the level
    QTest::newRow("silent standard")
        << 40000.0 << 24000 << 24000 << 0.0 << 1000.0 << 0.5 << 24000 << 24000 << 0.0 << bare;
    QTest::newRow("empty standard")
        << 40000.0 << 0 << 24000 << 1000.0 << 1000.0 << 0.5 << 0 << 24000 << 0.0 << bare;
    QTest::newRow("empty deviant")
        << 40000.0 << 24000 << 0 << 1000.0 << 1000.0 << 0.5 << 24000 << 0 << bare << 0.0;
    QTest::newRow("both empty") << 40000.0 << 0 << 0 << 1000.0 << 1000.0 << 0.5 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("negative counts")
        << 40000.0 << -5 << -1 << 1000.0 << 1000.0 << 0.5 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("rate 0") << 0.0 << 24000 << 24000 << 1000.0 << 1000.0 << 0.5 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("rate NaN")
        << notANumber << 24000 << 24000 << 1000.0 << 1000.0 << 0.5 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("negative rate")
        << -40000.0 << 24000 << 24000 << 1000.0 << 1000.0 << 0.5 << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("deviant carrier NaN")
        << 40000.0 << 24000 << 24000 << 1000.0 << notANumber << 0.5 << 24000 << 24000 << bare << 0.0;
    QTest::newRow("deviant carrier infinite")
        << 40000.0 << 24000 << 24000 << 1000.0 << infinity << 0.5 << 24000 << 24000 << bare << 0.0;
    QTest::newRow("depth -100 %: normaliser 1 / 0")
        << 40000.0 << 24000 << 24000 << 1000.0 << 1000.0 << -1.0 << 24000 << 24000 << bare << 0.0;
}

// Values the panel refuses, set straight into the record: no NaN or infinity comes out, and a silent
// or empty sound stays so while the other is at the level.
void SynthesisTest::degenerateRecordValues()
{
    QFETCH(double, rate);
    QFETCH(int, nStd);
    QFETCH(int, nDev);
    QFETCH(double, carrierStd);
    QFETCH(double, carrierDev);
    QFETCH(double, depthDev);
    QFETCH(int, sizeStd);
    QFETCH(int, sizeDev);
    QFETCH(double, rmsStd);
    QFETCH(double, rmsDev);
    MainWindow &w = reused.fresh();
    w.params.soundType = 0;
    w.liveRun.track.trialCount = 0;
    w.params.samplingRate = rate;
    w.params.nSamples = {nStd, nDev};
    w.params.carrierFreq = {carrierStd, carrierDev};
    w.params.modDepth = {0.0, depthDev};
    w.updateDisplaySampleCounts();
    w.synthesizeSounds();

    QCOMPARE(w.soundSet->soundStd.size(), sizeStd);
    QCOMPARE(w.soundSet->soundDev.size(), sizeDev);
    QVERIFY(allFinite(w.soundSet->soundStd));
    QVERIFY(allFinite(w.soundSet->soundDev));
    QVERIFY(allFinite(w.soundSet->timeAxis));
    QVERIFY(std::isfinite(w.soundSet->soundSamplingRate));
    QVERIFY2(near(w.rms(w.soundSet->soundStd), rmsStd), show(w.rms(w.soundSet->soundStd), rmsStd));
    QVERIFY2(near(w.rms(w.soundSet->soundDev), rmsDev), show(w.rms(w.soundSet->soundDev), rmsDev));
    for (int k = 0; k < 2; ++k)
        QVERIFY(w.params.nDisplaySamples[k] >= 0
                && w.params.nDisplaySamples[k] <= std::max(0, w.params.nSamples[k]));
    QVERIFY(w.soundSet->timeAxis.size() <= std::max(w.params.nDisplaySamples[0], w.params.nDisplaySamples[1]));
}

void SynthesisTest::displayCountLimits_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("displaySeconds");
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<int>("expected");
    QTest::newRow("floor, not rounding") << 44100.0 << 0.05 << 30869 << 2205;
    QTest::newRow("cut to the sound") << 40000.0 << 0.05 << 800 << 800;
    QTest::newRow("empty sound") << 40000.0 << 0.05 << 0 << 0;
    QTest::newRow("rate 0") << 0.0 << 0.05 << 24000 << 0;
    QTest::newRow("rate NaN") << notANumber << 0.05 << 24000 << 0;
    QTest::newRow("rate infinite") << infinity << 0.05 << 24000 << 0;
    QTest::newRow("rate beyond int") << 1e300 << 0.05 << 24000 << 24000;
    QTest::newRow("negative display") << 40000.0 << -0.05 << 24000 << 0;
}

void SynthesisTest::displayCountLimits()
{
    QFETCH(double, rate);
    QFETCH(double, displaySeconds);
    QFETCH(int, nSamples);
    QFETCH(int, expected);
    MainWindow &w = reused.fresh();
    w.params.samplingRate = rate;
    w.params.displayDuration = {displaySeconds, displaySeconds};
    w.params.nSamples = {nSamples, 24000};
    w.updateDisplaySampleCounts();
    QCOMPARE(w.params.nDisplaySamples[0], expected);
}

void SynthesisTest::levelArithmetic()
{
    MainWindow w;
    QCOMPARE(w.rms({}), 0.0);
    QCOMPARE(w.rms({3.0, -4.0}), std::sqrt(12.5));
    // Re full scale: a full-scale sinusoid (RMS √0.5) is −3.01 dB FS.
    QVERIFY2(near(levelDbFs(std::sqrt(0.5)), -3.0102999566398121), show(levelDbFs(std::sqrt(0.5)), -3.0103));
    QCOMPARE(levelRms(0.0), 1.0);
    QVERIFY(near(levelRms(-20.0), 0.1));
    QVector<double> v{3.0, -4.0};
    setLevel(v, -20.0);
    QVERIFY(near(w.rms(v), 0.1));
    QVERIFY(near(v[0] / v[1], -0.75));
    QVector<double> silent{0.0, 0.0};
    setLevel(silent, -20.0);
    QCOMPARE(silent, (QVector<double>{0.0, 0.0}));
    QVector<double> empty;
    setLevel(empty, -20.0);
    QVERIFY(empty.isEmpty());
    QVector<double> tiny{1e-320, 0.0};   // a factor that overflows leaves the sound alone
    setLevel(tiny, 0.0);
    QVERIFY(allFinite(tiny));
    QCOMPARE(peakOf({0.5, -0.75}), 0.75);
    QCOMPARE(peakOf({}), 0.0);
}

void SynthesisTest::rampsFollowCosSquared_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("r");
    QTest::newRow("10 of 100") << 100 << 10;
    QTest::newRow("two ramps fill the sound") << 100 << 50;
    QTest::newRow("no ramp: abrupt gating") << 100 << 0;
    QTest::newRow("three samples") << 3 << 1;
}

// sin²(π i / 2r) over the first r samples, mirrored at the end, 1 between: the sound starts and ends
// at exactly 0 and rises without a step.
void SynthesisTest::rampsFollowCosSquared()
{
    QFETCH(int, n);
    QFETCH(int, r);
    for (int i = 0; i < n; ++i) {
        const int fromEnd = std::min(i, n - 1 - i);
        const double s = std::sin(3.141592653589793 * fromEnd / (2.0 * r));
        const double expected = fromEnd < r ? s * s : 1.0;
        QVERIFY2(near(rampGain(i, n, r), expected), show(rampGain(i, n, r), expected));
        QCOMPARE(rampGain(i, n, r), rampGain(n - 1 - i, n, r));
        if (i > 0 && i < n / 2)
            QVERIFY(rampGain(i, n, r) >= rampGain(i - 1, n, r));
    }
    QCOMPARE(rampGain(0, n, r), r > 0 ? 0.0 : 1.0);
    QVector<double> ones(n, 1.0);
    applyRamps(ones, r);
    for (int i = 0; i < n; ++i)
        QCOMPARE(ones[i], rampGain(i, n, r));
}

void SynthesisTest::everySoundAtTheLevel_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<QString>("depth");   // the deviant's, %
    QTest::addColumn<QString>("level");   // dB FS
    QTest::addColumn<QString>("ramp");    // ms
    QTest::newRow("sinusoid, 50 %, defaults") << 0 << "50" << "-20" << "10";
    QTest::newRow("sinusoid, 3 %, no ramp") << 0 << "3" << "-20" << "0";
    QTest::newRow("noise, 50 %") << 1 << "50" << "-20" << "10";
    QTest::newRow("noise, 100 %, -35.5 dB FS") << 1 << "100" << "-35.5" << "25";
}

// The standard and the deviant each at the panel's level (RMS re full scale), whatever the depth and
// the ramps; the ramps take the sound to 0 at both ends.
void SynthesisTest::everySoundAtTheLevel()
{
    QFETCH(int, soundType);
    QFETCH(QString, depth);
    QFETCH(QString, level);
    QFETCH(QString, ramp);
    TestSupport::ModalAnswerer boxes;
    MainWindow &w = reused.fresh();
    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.checkBoxResetMdFd->setChecked(false);
    TestSupport::fillPanel(w, {"ModDepthDev=" + depth, "Level=" + level, "Ramp=" + ramp});
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    const double target = levelRms(level.toDouble());
    for (const QVector<double> *sound : {&w.soundSet->soundStd, &w.soundSet->soundDev}) {
        QVERIFY2(near(w.rms(*sound) / target, 1.0), show(w.rms(*sound), target));
        if (ramp != "0") {
            QCOMPARE(sound->first(), 0.0);
            QCOMPARE(sound->last(), 0.0);
        }
    }

    // The ramped shape: the unramped sound times the gain, sample for sample, up to one factor.
    if (soundType == SinusoidCarrier) {
        WaveTable carrier(WaveTable::Sine);
        WaveTable modulator(WaveTable::Cosine);
        QVector<double> raw;
        synthesizeSound(raw, w.params.nSamples[1], w.params, 1, QVector<double>(), carrier, modulator);
        const int r = rampSampleCount(w.params.samplingRate, w.params.rampDuration);
        QCOMPARE(r, int(ramp.toDouble() * 40.0));
        for (int i = 0; i < raw.size(); ++i)
            raw[i] *= rampGain(i, raw.size(), r);
        double factor = 0.0;
        const double deviation = shapeDeviation(raw, w.soundSet->soundDev, &factor);
        QVERIFY2(deviation <= 1e-12, QByteArray::number(deviation, 'g', 3));
    }
}

void SynthesisTest::refusesSoundsThatWouldClip_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("refused");   // what the warning names; empty: accepted

    // A ramped 600 ms sinusoid has a crest factor of 3.10 dB: its peak reaches 1 above -3.10 dB FS.
    QTest::newRow("frequency run at -3.2 dB FS") << 0 << 0 << "-3.2" << "";
    QTest::newRow("frequency run at -3 dB FS") << 0 << 0 << "-3" << "the standard: peak 1.0";
    // Fully modulated, the deviant peaks 7.3 dB above its RMS: refused although it starts at 50 %.
    QTest::newRow("modulation run: the deviant at its cap") << 0 << 1 << "-5"
                                                            << "the deviant at the staircase's cap (100 % modulation depth)";
    QTest::newRow("noise at the default level") << 1 << 1 << "-20" << "";
    QTest::newRow("noise at 0 dB FS") << 1 << 1 << "0" << "the standard: peak";
}

// A level at which a sound of the run would reach full scale is refused at View, naming the level
// and the peak, and nothing of the reading is kept.
void SynthesisTest::refusesSoundsThatWouldClip()
{
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, level);
    QFETCH(QString, refused);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.comboBoxMainParameter->setCurrentIndex(mainParameter);
    const double levelBefore = w.params.level;
    w.lineEditLevel->setText(level);
    w.lineEditDurationStd->setText("300");   // a change that a refused reading must not keep
    if (!refused.isEmpty())
        boxes.answerBox(QMessageBox::Ok);
    w.pushButtonView->click();
    QCOMPARE(boxes.unexpected, 0);
    QCOMPARE(boxes.pending(), 0);
    if (refused.isEmpty()) {
        QVERIFY(w.pushButtonGo->isEnabled());
        QVERIFY(peakOf(w.soundSet->soundStd) < 1.0 && peakOf(w.soundSet->soundDev) < 1.0);
        return;
    }
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].title, QString("Warning"));
    const QString text = boxes.seen[0].text;
    QVERIFY2(text.contains(QString("At the level of %1 dB FS").arg(level.toDouble(), 0, 'f', 2)), qPrintable(text));
    QVERIFY2(text.contains(refused), qPrintable(text));
    QVERIFY2(text.contains(" dB FS)"), qPrintable(text));   // the peak in dB FS too
    QVERIFY(!w.pushButtonGo->isEnabled());
    QCOMPARE(w.params.level, levelBefore);
    QCOMPARE(w.params.duration[0], 0.6);
    QCOMPARE(w.lineEditLevel->text(), level);   // the panel as typed, for the experimenter to correct
}

void SynthesisTest::refusesRampsThatDoNotFit_data()
{
    QTest::addColumn<QString>("ramp");
    QTest::addColumn<QString>("standardMs");
    QTest::addColumn<QString>("deviantMs");
    QTest::addColumn<QString>("refused");   // the warning's line; empty: accepted
    QTest::newRow("two ramps fill the sound") << "10" << "20" << "20" << "";
    QTest::newRow("just too long") << "10.01" << "20" << "20"
                                   << "Ramp (ms): at most half the shorter sound's duration (10 ms), so that its "
                                      "onset and offset ramps fit inside it; now 10.01";
    QTest::newRow("the shorter sound counts") << "10" << "600" << "19"
                                              << "Ramp (ms): at most half the shorter sound's duration (9.5 ms), so "
                                                 "that its onset and offset ramps fit inside it; now 10";
    QTest::newRow("no ramp in one sample") << "0" << "1" << "1" << "";
    QTest::newRow("negative") << "-1" << "600" << "600" << "Ramp (ms): from 0 to 5000";
}

void SynthesisTest::refusesRampsThatDoNotFit()
{
    QFETCH(QString, ramp);
    QFETCH(QString, standardMs);
    QFETCH(QString, deviantMs);
    QFETCH(QString, refused);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    TestSupport::fillPanel(w, {"Ramp=" + ramp, "DurationStd=" + standardMs, "DurationDev=" + deviantMs});
    if (!refused.isEmpty())
        boxes.answerBox(QMessageBox::Ok);
    w.pushButtonView->click();
    QCOMPARE(boxes.unexpected, 0);
    QCOMPARE(boxes.pending(), 0);
    if (refused.isEmpty()) {
        QVERIFY(w.pushButtonGo->isEnabled());
        QCOMPARE(w.params.rampDuration, ramp.toDouble() / 1000.0);
        return;
    }
    QVERIFY2(boxes.seen[0].text.split('\n').contains(refused), qPrintable(boxes.seen[0].text));
    QVERIFY(!w.pushButtonGo->isEnabled());
}

// Within this of full scale a wave table's value is the sine or cosine of the direct expression's
// phase (phaseOf) at every sample, whatever the phase's size: a few units in the last place of 1.
const double oscillatorTolerance = 1e-15;

void SynthesisTest::oscillatorFollowsTheDirectExpression_data()
{
    QTest::addColumn<double>("frequency");   // Hz
    QTest::addColumn<double>("phase");       // rad
    QTest::addColumn<double>("rate");        // Hz
    QTest::addColumn<int>("n");
    const double pi = 3.141592653589793;
    QTest::newRow("1 kHz carrier, 600 ms at 40 kHz") << 1000.0 << 0.0 << 40000.0 << 24000;
    QTest::newRow("the deviant's lower tone, 950 Hz") << 950.0 << 0.0 << 40000.0 << 24000;
    QTest::newRow("40 Hz modulator at 180 degrees") << 40.0 << pi << 40000.0 << 24000;
    QTest::newRow("10 s at 192 kHz, 1 kHz") << 1000.0 << 0.0 << 192000.0 << 1920000;
    QTest::newRow("10 s at 192 kHz, a lower tone of 987.65 Hz at 75 degrees")
        << 987.65 << 75.0 * 0.017453292519943295 << 192000.0 << 1920000;
    QTest::newRow("10 s at 192 kHz, 1 Hz under Nyquist") << 95999.0 << 0.0 << 192000.0 << 1920000;
    QTest::newRow("10 s at 192 kHz, 1 MHz (the largest phases)") << 1.0e6 << 0.0 << 192000.0 << 1920000;
    QTest::newRow("a phase that crosses 0") << 3.3 << -5.0 << 8000.0 << 80000;
    QTest::newRow("falling phase") << -440.0 << 0.5 << 48000.0 << 48000;
    QTest::newRow("no frequency") << 0.0 << 2.0 << 44100.0 << 1000;
    QTest::newRow("no frequency, no phase") << 0.0 << 0.0 << 44100.0 << 1000;
    QTest::newRow("not a whole number of blocks") << 1234.5 << 0.5 << 44100.0 << 1037;
    QTest::newRow("fewer samples than a block") << 1000.0 << 0.0 << 44100.0 << 100;
    QTest::newRow("a phase beyond 2^30 rad") << 1000.0 << 2.0e9 << 48000.0 << 4800;
    QTest::newRow("rate 0") << 1000.0 << 0.0 << 0.0 << 300;
    QTest::newRow("frequency not a number") << notANumber << 0.0 << 44100.0 << 300;
    QTest::newRow("infinite frequency") << infinity << 0.0 << 44100.0 << 300;
}

void SynthesisTest::oscillatorFollowsTheDirectExpression()
{
    QFETCH(double, frequency);
    QFETCH(double, phase);
    QFETCH(double, rate);
    QFETCH(int, n);
    for (const WaveTable::Function function : {WaveTable::Sine, WaveTable::Cosine}) {
        WaveTable table(function);
        const double *values = table.values(n, frequency, phase, rate);
        double worst = 0.0;
        int worstAt = -1;
        for (int i = 0; i < n; ++i) {
            const double p = phaseOf(i, frequency, phase, rate);
            const double direct = function == WaveTable::Sine ? std::sin(p) : std::cos(p);
            if (std::isnan(direct)) {
                QVERIFY2(std::isnan(values[i]), qPrintable(QString("sample %1: %2").arg(i).arg(values[i])));
                continue;
            }
            const double deviation = std::fabs(values[i] - direct);
            if (!(deviation <= worst)) {
                worst = deviation;
                worstAt = i;
            }
        }
        QVERIFY2(worst <= oscillatorTolerance,
                 qPrintable(QString("%1: %2 off at sample %3")
                                .arg(function == WaveTable::Sine ? "sine" : "cosine")
                                .arg(worst, 0, 'g', 3)
                                .arg(worstAt)));
    }
}

void SynthesisTest::envelopeIsTheSampleFormulaExactly_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<bool>("normalise");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<int>("tokenLength");   // noise values drawn, of the sound's 1037
    QTest::newRow("sinusoid, normalised") << int(SinusoidCarrier) << true << 1.0 << 0;
    QTest::newRow("sinusoid, not normalised") << int(SinusoidCarrier) << false << 0.3 << 0;
    QTest::newRow("noise, the token shorter than the sound") << int(NoiseCarrier) << true << 1.0 << 700;
    QTest::newRow("not finite where the envelope overflows") << int(SinusoidCarrier) << false << 1.0e308 << 0;
}

// The samples are modulatedSample of the tables' values sample for sample, bit for bit, with 0 for a
// value that is not a finite number (and 0 as the carrier past a noise token's end).
void SynthesisTest::envelopeIsTheSampleFormulaExactly()
{
    QFETCH(int, soundType);
    QFETCH(bool, normalise);
    QFETCH(double, amplitude);
    QFETCH(int, tokenLength);
    SessionParameters p;
    p.soundType = soundType;
    p.normaliseModulation = normalise;
    p.amplitude[1] = amplitude;
    p.modDepth[1] = 0.8;
    p.carrierPhase[1] = 0.25;
    const int n = 1037;
    QVector<double> token;
    RandomGenerator generator;
    drawNoiseToken(token, tokenLength, generator);
    WaveTable carrierTable(WaveTable::Sine);
    WaveTable modulatorTable(WaveTable::Cosine);
    QVector<double> sound;
    synthesizeSound(sound, n, p, 1, token, carrierTable, modulatorTable);
    QCOMPARE(sound.size(), n);

    WaveTable carrierValues(WaveTable::Sine);
    WaveTable modulatorValues(WaveTable::Cosine);
    const double *carrier = carrierValues.values(n, p.carrierFreq[1], p.carrierPhase[1], p.samplingRate);
    const double *modulator = modulatorValues.values(n, p.modFreq[1], p.modPhase[1], p.samplingRate);
    int zeros = 0;
    for (int i = 0; i < n; ++i) {
        const double c = soundType == NoiseCarrier ? (i < token.size() ? token[i] : 0.0) : carrier[i];
        double expected = modulatedSample(c, modulator[i], amplitude, p.modDepth[1], normalise);
        if (!std::isfinite(expected)) {
            expected = 0.0;
            ++zeros;
        }
        QVERIFY2(std::memcmp(&sound[i], &expected, sizeof(double)) == 0,
                 qPrintable(QString("sample %1: %2, expected %3").arg(i).arg(sound[i], 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }
    QCOMPARE(zeros > 0, amplitude > 1.0e300);
}

PELMORA_TEST_MAIN(SynthesisTest)
#include "tst_synthesis.moc"
