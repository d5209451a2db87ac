#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "synthesis/randomgenerator.h"
#include "synthesis/sample.h"
#include "synthesis/wavetable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

// The standard and deviant sounds, their level equalisation, the shared noise generator, the time
// axis and the display counts.
class SynthesisTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }

    void workedExample_data();
    void workedExample();
    void envelopeAndNormalisation_data();
    void envelopeAndNormalisation();
    void noiseIsTheSameAfterEveryStart();
    void noiseDrawsStandardThenDeviantFromTheSharedGenerator();
    void laterTrialsKeepTheStandardButRescaleIt_data();
    void laterTrialsKeepTheStandardButRescaleIt();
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
};

namespace {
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

void typeDurations(MainWindow &w, const QString &standardMs, const QString &deviantMs)
{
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
    w.params.modDepth[1] = percent / 100.0;
    w.params.trialCount = 0;
    w.synthesizeSounds();
}
} // namespace

void SynthesisTest::workedExample_data()
{
    QTest::addColumn<bool>("equalise");
    QTest::newRow("equalised") << true;
    QTest::newRow("not equalised") << false;
}

// Default parameters, sinusoidal carrier, depths 0 and 0.5 (the panel's start-up test is modulation depth).
void SynthesisTest::workedExample()
{
    QFETCH(bool, equalise);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.params.equaliseRms = equalise;
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QCOMPARE(w.soundStd.size(), 24000);
    QCOMPARE(w.soundDev.size(), 24000);
    QCOMPARE(w.soundSamplingRate, 40000.0);
    QCOMPARE(w.soundDev[0], 0.0);
    QVERIFY2(near(w.soundDev[10], 0.33399109052390946), show(w.soundDev[10], 0.33399109052390946));
    QVERIFY2(near(w.rms(w.soundDev), 0.5), show(w.rms(w.soundDev), 0.5));

    // Before equalisation the standard is sin(π i / 20): sample 10 is 1 and its RMS √0.5, so the
    // equalisation factor is 0.7071067811865476.
    const double g = equalise ? 0.7071067811865476 : 1.0;
    QVERIFY2(near(w.soundStd[10], g), show(w.soundStd[10], g));
    const double rmsStd = equalise ? 0.5 : std::sqrt(0.5);
    QVERIFY2(near(w.rms(w.soundStd), rmsStd), show(w.rms(w.soundStd), rmsStd));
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
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    viewWithDeviantDepth(w, depthPercent.toDouble());
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QVERIFY2(near(w.rms(w.soundDev), expectedRms), show(w.rms(w.soundDev), expectedRms));
    QVERIFY2(near(w.rms(w.soundStd), expectedRms), "the standard takes the deviant's level");
    // With normalisation the peak stays at the amplitude 1 whatever the depth.
    double peak = 0.0;
    for (double s : w.soundDev)
        peak = std::max(peak, std::abs(s));
    QVERIFY2(peak <= 1.0 + 1e-12 && peak > 0.999, QByteArray::number(peak, 'g', 17));
}

// The generator starts from one fixed state in every new window and is never seeded.
void SynthesisTest::noiseIsTheSameAfterEveryStart()
{
    TestSupport::ModalAnswerer boxes;
    QVector<double> firstStd, firstDev, viewedStd;
    {
        MainWindow w;
        QCOMPARE(w.params.soundType, 1);   // the start-up sound is noise
        firstStd = w.soundStd;
        firstDev = w.soundDev;
        w.pushButtonView->click();
        viewedStd = w.soundStd;
        QVERIFY(viewedStd != firstStd);    // the generator moved on
        w.pushButtonView->click();
        QVERIFY(w.soundStd != viewedStd);
    }
    MainWindow again;
    QCOMPARE(again.soundStd, firstStd);
    QCOMPARE(again.soundDev, firstDev);
    QVERIFY(firstStd != firstDev);
    again.pushButtonView->click();
    QCOMPARE(again.soundStd, viewedStd);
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
    QCOMPARE(a.soundStd + a.soundDev, b.soundStd + b.soundDev);

    // Every sample is 2 r / 32767 − 1 for a 15-bit r.
    for (double s : a.soundStd + a.soundDev) {
        QVERIFY(s >= -1.0 && s <= 1.0);
        const double r = (s + 1.0) / 2.0 * 32767.0;
        QVERIFY2(near(r, std::round(r), 1e-6), QByteArray::number(s, 'g', 17));
    }
    QCOMPARE(noiseCarrier(0), -1.0);
    QCOMPARE(noiseCarrier(32767), 1.0);

    // A later trial draws only the deviant; the deviant's interval takes one draw of the same generator.
    a.params.trialCount = 1;
    b.params.trialCount = 1;
    const QVector<double> standardA = a.soundStd;
    const int position = a.randomInt(2, 3);
    QVERIFY(position == 2 || position == 3);
    a.synthesizeSounds();
    b.synthesizeSounds();
    QCOMPARE(a.soundStd, standardA);
    QCOMPARE(a.soundDev.size(), 800);
    QCOMPARE(a.soundDev, b.soundDev.mid(1, 800));
}

void SynthesisTest::laterTrialsKeepTheStandardButRescaleIt_data()
{
    QTest::addColumn<int>("soundType");
    QTest::newRow("sinusoid") << 0;
    QTest::newRow("noise") << 1;
}

void SynthesisTest::laterTrialsKeepTheStandardButRescaleIt()
{
    QFETCH(int, soundType);
    TestSupport::ModalAnswerer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    const QVector<double> time = w.timeAxis;
    const QVector<double> standard = w.soundStd;
    const QVector<double> deviant = w.soundDev;

    // What the staircase does between trials: a new deviant depth. A changed standard carrier must
    // not reach the standard, which is made only when a run is prepared.
    w.params.trialCount = 1;
    w.params.modDepth[1] = 0.25;
    w.params.carrierFreq[0] = 500.0;
    w.synthesizeSounds();

    QCOMPARE(w.timeAxis, time);
    QVERIFY(w.soundDev != deviant);
    double factor = 0.0;
    const double deviation = shapeDeviation(standard, w.soundStd, &factor);
    QVERIFY2(deviation <= 1e-12, QByteArray::number(deviation, 'g', 3));
    QVERIFY(!near(factor, 1.0, 1e-6));   // rescaled to the new deviant's level
    QVERIFY2(near(w.rms(w.soundStd), w.rms(w.soundDev)), show(w.rms(w.soundStd), w.rms(w.soundDev)));
    if (soundType == 0) {
        const double expected = 0.5744562646538029;   // √(0.5 (1 + 0.25²/2)) / 1.25
        QVERIFY2(near(w.rms(w.soundDev), expected), show(w.rms(w.soundDev), expected));
    }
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
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));
    w.params.trialCount = 1;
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
    RandomGenerator unused;
    QVector<double> fresh;
    synthesizeSound(fresh, w.params.nSamples[1], w.params, 1, unused, carrier, modulator);
    QCOMPARE(w.soundDev.size(), w.params.nSamples[1]);
    QCOMPARE(w.soundDev, fresh);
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
    QCOMPARE(w.soundSamplingRate, 40000.0);

    w.params.samplingRate = 20000.0;
    w.params.nSamples = {12000, 12000};
    w.updateDisplaySampleCounts();
    w.params.trialCount = 1;   // a later trial's synthesis
    w.synthesizeSounds();
    QCOMPARE(w.soundSamplingRate, 20000.0);
    QCOMPARE(w.soundStd.size(), 12000);
    QCOMPARE(w.soundDev.size(), 12000);
    QCOMPARE(w.timeAxis.size(), 1000);
    QCOMPARE(w.timeAxis[1], 0.05);
    // A 1000 Hz sine at 20000 Hz is at +1 at sample 5 and at -1 at sample 15 (at 40000 Hz both 0.707).
    QVERIFY2(near(w.soundStd[5] / w.soundStd[15], -1.0), show(w.soundStd[5] / w.soundStd[15], -1.0));
    QVERIFY(near(w.rms(w.soundStd), w.rms(w.soundDev)));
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
    MainWindow w;
    w.lineEditSamplingRate->setText(rate);
    typeDurations(w, standardMs, deviantMs);
    w.pushButtonView->click();
    QVERIFY2(boxes.unexpected == 0, unexpectedBoxes(boxes));

    QCOMPARE(w.soundStd.size(), samplesStd);
    QCOMPARE(w.params.nDisplaySamples[0], displayStd);
    QCOMPARE(w.params.nDisplaySamples[1], displayDev);
    QCOMPARE(w.timeAxis.size(), std::max(displayStd, displayDev));
    QCOMPARE(w.timeAxis[0], 0.0);
    QVERIFY2(near(w.timeAxis.last(), lastTime), show(w.timeAxis.last(), lastTime));
}

// A deviant carrier of 0 Hz (the panel lets it through) is silent: dividing by its RMS would make
// the standard silent too, and every later trial's standard NaN.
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
    QVERIFY(allZero(w.soundDev));
    QVERIFY2(near(w.rms(w.soundStd), std::sqrt(0.5)), "a silent deviant leaves the standard's level");

    w.params.trialCount = 1;
    w.params.carrierFreq[1] = 1000.0;
    w.synthesizeSounds();
    QVERIFY(allFinite(w.soundStd));
    QVERIFY2(near(w.rms(w.soundStd), 0.5), show(w.rms(w.soundStd), 0.5));
    QVERIFY2(near(w.soundStd[10], 0.7071067811865476), show(w.soundStd[10], 0.7071067811865476));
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
    const double bare = std::sqrt(0.5);
    QTest::newRow("silent standard")
        << 40000.0 << 24000 << 24000 << 0.0 << 1000.0 << 0.5 << 24000 << 24000 << 0.0 << 0.5;
    QTest::newRow("empty standard")
        << 40000.0 << 0 << 24000 << 1000.0 << 1000.0 << 0.5 << 0 << 24000 << 0.0 << 0.5;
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
// or empty sound leaves the other's level alone.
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
    MainWindow w;
    w.params.soundType = 0;
    w.params.trialCount = 0;
    w.params.samplingRate = rate;
    w.params.nSamples = {nStd, nDev};
    w.params.carrierFreq = {carrierStd, carrierDev};
    w.params.modDepth = {0.0, depthDev};
    w.updateDisplaySampleCounts();
    w.synthesizeSounds();

    QCOMPARE(w.soundStd.size(), sizeStd);
    QCOMPARE(w.soundDev.size(), sizeDev);
    QVERIFY(allFinite(w.soundStd));
    QVERIFY(allFinite(w.soundDev));
    QVERIFY(allFinite(w.timeAxis));
    QVERIFY(std::isfinite(w.soundSamplingRate));
    QVERIFY2(near(w.rms(w.soundStd), rmsStd), show(w.rms(w.soundStd), rmsStd));
    QVERIFY2(near(w.rms(w.soundDev), rmsDev), show(w.rms(w.soundDev), rmsDev));
    for (int k = 0; k < 2; ++k)
        QVERIFY(w.params.nDisplaySamples[k] >= 0
                && w.params.nDisplaySamples[k] <= std::max(0, w.params.nSamples[k]));
    QVERIFY(w.timeAxis.size() <= std::max(w.params.nDisplaySamples[0], w.params.nDisplaySamples[1]));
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
    MainWindow w;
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
    QCOMPARE(equalisationFactor(0.5, 0.25), 0.5);
    QCOMPARE(equalisationFactor(0.0, 0.5), 1.0);
    QCOMPARE(equalisationFactor(0.5, 0.0), 1.0);
    QCOMPARE(equalisationFactor(notANumber, 0.5), 1.0);
    QCOMPARE(equalisationFactor(0.5, infinity), 1.0);
    QCOMPARE(equalisationFactor(1e-320, 1e300), 1.0);   // the ratio itself overflows
}

PELMORA_TEST_MAIN(SynthesisTest)
#include "tst_synthesis.moc"
