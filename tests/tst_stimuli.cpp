#include "testsupport.h"

#include "audio/pcm.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "procedure/parametersfile.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"
#include "synthesis/sample.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>

using ListenerProtocol::LastSoundHeard;

// What the listener hears, recorded from the audio server's monitor: the noise tokens of a run, the
// level and the ramps of every sound, and the first trial of a frequency run against its row.
class StimuliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
    }
    void noiseRunAsHeard_data();
    void noiseRunAsHeard();
    void noiseAtTheDeviceRate();
    void frequencyTrialOneAsRecorded_data();
    void frequencyTrialOneAsRecorded();
    void interleavedTrackTrialsAsRecorded();
    void calibrationToneAsHeard();
    void calibrationToneRamps_data();
    void calibrationToneRamps();
    void calibrationToneAtChosenFrequency_data();
    void calibrationToneAtChosenFrequency();
    void endRunFadesOut_data();
    void endRunFadesOut();
    void earChannels_data();
    void earChannels();
};

namespace {

// The non-zero stretches of a recording (each sound), split where at least `gap` zero samples lie.
QVector<QVector<float>> soundsIn(const QVector<float> &recording, int gap)
{
    QVector<QVector<float>> sounds;
    for (const TestSupport::SoundRun &run : TestSupport::soundRunsIn(recording, gap))
        sounds.append(recording.mid(run.start, run.length));
    return sounds;
}

QVector<float> asFloats(const QVector<double> &sound)
{
    const QByteArray bytes = float32LittleEndian(sound, sound.size());
    QVector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.constData(), size_t(f.size()) * 4);
    return f;
}

double rmsOf(const QVector<float> &x)
{
    double sum = 0.0;
    for (float v : x)
        sum += double(v) * double(v);
    return x.isEmpty() ? 0.0 : std::sqrt(sum / x.size());
}

double correlation(const QVector<float> &a, const QVector<float> &b)
{
    const int n = std::min(a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// The frequency (Hz) of the one sinusoid in x, near `guess`: where the magnitude of its discrete-time
// Fourier transform peaks, found by golden-section search within ±0.5 Hz (inside the main lobe of a
// sound of 100 ms or more).
// A stretch cut out of a longer tone is weighted with a Hann window first (hann), so that its cut
// ends leak nothing toward the peak.
double toneFrequency(const QVector<float> &x, double rate, double guess, bool hann = false)
{
    auto magnitude = [&](double f) {
        std::complex<double> sum = 0.0;
        const double w = 2.0 * 3.141592653589793 * f / rate;
        for (int i = 0; i < x.size(); ++i) {
            const double s = std::sin(3.141592653589793 * i / (x.size() - 1));
            sum += (hann ? s * s : 1.0) * double(x[i]) * std::polar(1.0, -w * i);
        }
        return std::abs(sum);
    };
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = guess - 0.5, hi = guess + 0.5;
    double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    double ma = magnitude(a), mb = magnitude(b);
    for (int i = 0; i < 60; ++i) {
        if (ma > mb) {
            hi = b;
            b = a;
            mb = ma;
            a = hi - golden * (hi - lo);
            ma = magnitude(a);
        } else {
            lo = a;
            a = b;
            ma = mb;
            b = lo + golden * (hi - lo);
            mb = magnitude(b);
        }
    }
    return (lo + hi) / 2.0;
}

// "I am ready" (or an answer) given, the trial played and recorded to its end; the trial's sounds as
// the window made them, in interval order.
QVector<float> recordTrial(MainWindow &window, const std::function<void()> &start, QVector<QVector<float>> *made,
                           QVector<float> *right = nullptr, int rate = 40000, const QString &sink = QString())
{
    TestSupport::MonitorRecorder recorder(rate, sink);
    if (!recorder.start())
        return {};
    QVector<QVector<float>> sounds;
    int ended = 0;
    QMetaObject::Connection seen = QObject::connect(&window, &MainWindow::soundPlaying, [&](int index) {
        if (index == 1)
            for (const QVector<double> &sound : window.soundSet->trialSounds)
                sounds << asFloats(sound);
        if (index == LastSoundHeard)
            ++ended;
    });
    start();
    TestSupport::runEventLoopUntil([&]() { return ended == 1; }, 20000);
    QObject::disconnect(seen);
    const QVector<float> recording = recorder.stop();
    if (right)
        *right = recorder.right();
    *made = sounds;
    return ended == 1 ? recording : QVector<float>();
}

// Why `heard` from `at` on is not `made` (sample m of it at `at` + m) along the cos² fall of r samples
// from its sample `first` on, then exact zeros to the recording's end; or why a sample-to-sample
// step there, from the sample before `at` (heard as made) on, is larger than the fall allows: the
// step of the sound itself plus the fall's largest change of gain, π / 2r, times the sample. A fall
// the server began a few samples late shows as one from a later `first`: the step into it must be
// within the same bound. Empty when all holds.
QString fallRefusal(const QVector<float> &heard, int at, const std::function<float(qint64)> &made, qint64 first, qint64 r)
{
    const double gainStep = 3.141592653589793 / (2.0 * double(r));
    const auto unfaded = [&](qint64 m) { return first + m < r ? double(made(m)) : 0.0; };
    for (qint64 m = 0; at + m < heard.size(); ++m) {
        const float expected = first + m < r ? float(double(made(m)) * fallGain(first + m, r)) : 0.0f;
        const float got = heard[int(at + m)];
        if (got != expected)
            return QString("sample %1 of the fall from %2: %3, not %4")
                .arg(m)
                .arg(first)
                .arg(double(got), 0, 'g', 9)
                .arg(double(expected), 0, 'g', 9);
        if (at + m < 1)
            continue;
        const double before = m == 0 ? double(heard[at - 1]) : unfaded(m - 1);
        const double bound = std::fabs(unfaded(m) - before) + gainStep * std::fabs(before) + 1e-7;
        const double step = double(got) - double(heard[int(at + m - 1)]);
        if (std::fabs(step) > bound)
            return QString("a step of %1 at sample %2 of the fall (at most %3)").arg(step).arg(m).arg(bound);
    }
    return QString();
}

// Where the fall of r samples begins in `heard` (from `at`, sample 0 of `made`), as heard: the first
// sample that is not as made, less the samples of the fall the server had already passed when it
// came (none when it came in time). -1 when no fall fits, and why in `refusal`.
int fallStart(const QVector<float> &heard, int at, const std::function<float(qint64)> &made, qint64 r, QString *refusal)
{
    int k = 0;
    while (at + k < heard.size() && heard[at + k] == made(k))
        ++k;
    *refusal = QString("heard as made up to sample %1; ").arg(k);
    for (qint64 first = 0; first < r; ++first) {
        const QString why = fallRefusal(heard, at + k, [&](qint64 m) { return made(k + m); }, first, r);
        if (why.isEmpty())
            return k - int(first);
        if (first < 2)
            *refusal += why + "; ";
    }
    return -1;
}

} // namespace

void StimuliTest::noiseRunAsHeard_data()
{
    QTest::addColumn<int>("noise");
    QTest::addColumn<QString>("durationMs");   // of every sound; the default 600 ms for the default noise
    QTest::newRow("running noise (the default)") << int(RunningNoise) << "600";
    QTest::newRow("frozen noise") << int(FrozenNoise) << "200";
}

// A noise run at the default sound settings (only the silences shortened, which the checks do not
// see, and the frozen noise's sounds), trial 1 recorded: every sound heard as it was made, each at the level (within 0.05 dB),
// starting and ending along the cos² ramp; running noise gives four tokens that do not correlate,
// frozen noise one token in all four intervals.
void StimuliTest::noiseRunAsHeard()
{
    QFETCH(int, noise);
    QFETCH(QString, durationMs);
    MainWindow window;
    window.show();
    QCOMPARE(window.params.soundType, int(NoiseCarrier));
    QCOMPARE(window.lineEditDurationStd->text().toDouble(), 600.0);   // the default
    window.comboBoxNoise->setCurrentIndex(noise);
    TestSupport::fillPanel(window, {"SilentInterval=100", "DurationStd=" + durationMs, "DurationDev=" + durationMs});
    window.pushButtonView->click();
    QVERIFY(window.pushButtonGo->isEnabled());
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);

    QVector<QVector<float>> made;
    QVector<float> right;
    const QVector<float> recording =
        recordTrial(window, [&]() { listener->pushButtonIAmReady->click(); }, &made, &right);
    QVERIFY(!recording.isEmpty());
    QCOMPARE(made.size(), 4);
    // Ear "both" (the default): the same samples in the two channels.
    QCOMPARE(window.params.ear, int(BothEars));
    QCOMPARE(right, recording);
    const QVector<QVector<float>> heard = soundsIn(recording, 400);
    QCOMPARE(heard.size(), 4);
    const int deviant = window.liveRun.track.stimPosition - 1;
    const double level = levelRms(window.params.level);
    const int n = durationMs.toInt() * 40;   // samples at 40000 Hz
    const int r = 400;   // 10 ms at 40000 Hz
    for (int k = 0; k < 4; ++k) {
        // The ramp's first sample is exactly 0 and so not found: each sound is heard from its second.
        QCOMPARE(heard[k].size(), n - 2);
        QVERIFY2(std::memcmp(heard[k].constData(), made[k].constData() + 1, size_t(n - 2) * 4) == 0,
                 qPrintable(QString("interval %1 is not heard as it was made").arg(k + 1)));
        QCOMPARE(made[k].first(), 0.0f);
        QCOMPARE(made[k].last(), 0.0f);
        const QVector<float> sound = made[k];
        const double dB = 20.0 * std::log10(rmsOf(sound) / level);
        QVERIFY2(std::fabs(dB) <= 0.05, qPrintable(QString("interval %1 at %2 dB from the level").arg(k + 1).arg(dB)));
        // Along the ramp each sample is the ramp's gain times a sample of the noise. The noise's own
        // largest sample may lie inside a ramp, so the gain times the sound's largest sample is no
        // bound; twice that is (a Gaussian token's samples stay within about 4.5 times their RMS),
        // while a sound with no ramp, or with a linear one, exceeds it many times over near its ends
        // (the cos² gain of sample 1 is 1/162 of a linear ramp's).
        double peak = 0.0;
        for (float v : sound)
            peak = std::max(peak, double(std::fabs(v)));
        for (int i = 0; i < r; ++i) {
            const double bound = rampGain(i, n, r) * 2.0 * peak;
            QVERIFY2(std::fabs(sound[i]) <= bound && std::fabs(sound[n - 1 - i]) <= bound,
                     qPrintable(QString("interval %1, ramp sample %2").arg(k + 1).arg(i)));
        }
    }
    const QVector<int> standards = deviant == 1 ? QVector<int>{0, 2, 3} : QVector<int>{0, 1, 3};
    if (noise == RunningNoise) {
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                const double c = correlation(made[a], made[b]);
                QVERIFY2(std::fabs(c) < 0.05, qPrintable(QString("intervals %1 and %2 correlate %3").arg(a + 1).arg(b + 1).arg(c)));
            }
    } else {
        QCOMPARE(made[standards[0]], made[standards[1]]);
        QCOMPARE(made[standards[0]], made[standards[2]]);
        // The deviant is the same token with its modulation: the standard times the envelope's shape.
        // With 50 % depth the two correlate near sqrt(1 / (1 + 0.5^2 / 2)) = 0.943.
        const double c = correlation(made[standards[0]], made[deviant]);
        QVERIFY2(std::fabs(c - 0.943) < 0.01, qPrintable(QString::number(c)));
        // Sample for sample: deviant / standard = the envelope (0.5 cos(2π 40 i / 40000 + π) + 1) times
        // one factor (the two levels' scales).
        double factor = 0.0;
        for (int i = 1000; i < n - 1000; i += 97) {
            const double standardSample = made[standards[0]][i];
            if (std::fabs(standardSample) < 0.01)
                continue;
            const double envelope = 0.5 * std::cos(2.0 * 3.141592653589793 * 40.0 * i / 40000.0 + 3.141592653589793) + 1.0;
            const double ratio = double(made[deviant][i]) / standardSample / envelope;
            if (factor == 0.0)
                factor = ratio;
            QVERIFY2(std::fabs(ratio / factor - 1.0) < 1e-5, qPrintable(QString("sample %1: %2 against %3").arg(i).arg(ratio).arg(factor)));
        }
    }
    window.abandonSequence();
}

// A device at 48000 Hz, as most sound cards run: the panel takes its rate, so the server converts
// nothing, and a noise trial recorded from that device is heard exactly as it was made, each sound
// at the panel's level (within 0.05 dB) and beginning and ending on exact zeros.
void StimuliTest::noiseAtTheDeviceRate()
{
    const QString name = "pelmora_48000_sink";
    TestSupport::ExtraSink sink(name, 48000);
    QVERIFY(sink.loaded());
    MainWindow window;
    window.show();
    QCOMPARE(window.lineEditSamplingRate->text(), QString("48000"));
    QCOMPARE(window.params.soundType, int(NoiseCarrier));
    TestSupport::fillPanel(window, {"DurationStd=200", "DurationDev=200", "SilentInterval=50"});
    window.pushButtonView->click();
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    window.pushButtonGo->click();
    TestSupport::releaseAnswerer(answerer);
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    const QJsonObject start = window.currentRunRecord().start;
    QCOMPARE(start.value("output_device").toString(), name);
    QCOMPARE(start.value("output_sampling_rate_hz").toInt(), 48000);
    QCOMPARE(start.value("device_sampling_rate_hz").toInt(), 48000);
    QCOMPARE(start.value("converted").toBool(), false);

    QVector<QVector<float>> made;
    QVector<float> right;
    const QVector<float> recording =
        recordTrial(window, [&]() { listener->pushButtonIAmReady->click(); }, &made, &right, 48000, name);
    QVERIFY(!recording.isEmpty());
    QCOMPARE(right, recording);
    const QVector<QVector<float>> heard = soundsIn(recording, 480);
    QCOMPARE(heard.size(), 4);
    QCOMPARE(made.size(), 4);
    const int n = 9600;   // 200 ms at 48000 Hz
    for (int k = 0; k < 4; ++k) {
        // Its first and last samples are the ramps' exact zeros, so not found: the rest is heard
        // sample for sample, with nothing of it spread beyond its edges.
        QCOMPARE(made[k].size(), n);
        QCOMPARE(made[k].first(), 0.0f);
        QCOMPARE(made[k].last(), 0.0f);
        QCOMPARE(heard[k].size(), n - 2);
        QVERIFY2(std::memcmp(heard[k].constData(), made[k].constData() + 1, size_t(n - 2) * 4) == 0,
                 qPrintable(QString("interval %1 is not heard as it was made").arg(k + 1)));
        QVector<float> whole{0.0f};
        whole << heard[k] << 0.0f;
        const double dB = 20.0 * std::log10(rmsOf(whole) / levelRms(window.params.level));
        QVERIFY2(std::fabs(dB) <= 0.05, qPrintable(QString("interval %1 heard at %2 dB from the level").arg(k + 1).arg(dB)));
    }
    window.abandonSequence();
}

void StimuliTest::frequencyTrialOneAsRecorded_data()
{
    QTest::addColumn<bool>("continued");
    QTest::addColumn<QStringList>("edits");
    QTest::newRow("a run continuing the previous one") << true << QStringList();
    QTest::newRow("inconsistent fields: difference 10 Hz, deviant carrier 950 Hz")
        << false << QStringList{"FreqDiffDev=10", "CarrierFreqDev=950"};
}

// Trial 1 of a frequency run with "Reset md/fd" unticked, recorded: the deviant's frequency is the
// standard's less row 1's difference, to a ten-thousandth of a hertz, whatever the deviant-carrier
// field held.
void StimuliTest::frequencyTrialOneAsRecorded()
{
    QFETCH(bool, continued);
    QFETCH(QStringList, edits);
    QTemporaryDir folder;
    MainWindow window;
    window.show();
    window.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
    window.comboBoxMainParameter->setCurrentIndex(FrequencyDifference);
    // Sounds of 200 ms: the frequency is found within a few millionths of a hertz (0.0001 Hz allowed).
    TestSupport::fillPanel(window, {"SilentInterval=50", "DurationStd=200", "DurationDev=200", "NumReversals=1",
                                    "ReversalsToCalc=1", "Filepath=" + folder.path()});
    if (continued) {
        // A first run, answered at once without its sounds (right, right, wrong: a reversal).
        window.pushButtonView->click();
        window.setNextRunSeed(TestSupport::runSeed);
        window.pushButtonGo->click();
        window.subjectWindow->pushButtonIAmReady->click();
        for (int n = 0; window.liveRun.inProgress; ++n) {
            window.sequence->intervalTimer->stop();
            const int position = window.liveRun.track.stimPosition;
            window.updateMainwindow(n < 2 ? position : 5 - position);
        }
        emit window.subjectWindow->subjectWindowClosed();
        window.subjectWindow->hide();
    }
    window.checkBoxResetMdFd->setChecked(false);
    TestSupport::fillPanel(window, edits);
    window.checkBoxSaveData->setChecked(true);
    window.pushButtonView->click();
    QVERIFY(window.pushButtonGo->isEnabled());
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;

    QVector<QVector<float>> made;
    const QVector<float> recording =
        recordTrial(window, [&]() { listener->pushButtonIAmReady->click(); }, &made);
    QVERIFY(!recording.isEmpty());
    const QVector<QVector<float>> heard = soundsIn(recording, 400);
    QCOMPARE(heard.size(), 4);
    const int deviant = window.liveRun.track.stimPosition - 1;

    // Answered right, then wrong: the run ends on its one reversal and is saved.
    const QString path = folder.filePath("run.txt");
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    window.sequence->intervalTimer->stop();
    window.updateMainwindow(window.liveRun.track.stimPosition);
    window.sequence->intervalTimer->stop();
    window.updateMainwindow(5 - window.liveRun.track.stimPosition);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    const QList<QByteArray> rows = TestSupport::readAll(path).split('\n');
    QVERIFY(rows.size() >= 3);
    QCOMPARE(rows[0], QByteArray("frequency difference (Hz)\tstimulus position\tresponse position\tcorrectness\t"
                                 "reaction time (ms)\r"));
    const double rowDifference = rows[1].split('\t').value(0).toDouble();
    QCOMPARE(rows[1].split('\t').value(1).toInt(), deviant + 1);
    if (!continued)
        QCOMPARE(rowDifference, 10.0);

    // The estimate is first proven on the standard, whose 1000 Hz is exact.
    const int standard = deviant == 1 ? 0 : 1;
    const double standardHz = toneFrequency(heard[standard], 40000.0, 1000.0);
    QVERIFY2(std::fabs(standardHz - 1000.0) < 1e-4, qPrintable(QString::number(standardHz, 'f', 7)));
    const double expected = 1000.0 - rowDifference;
    const double deviantHz = toneFrequency(heard[deviant], 40000.0, expected);
    QVERIFY2(std::fabs(deviantHz - expected) < 1e-4,
             qPrintable(QString("heard %1 Hz, row 1 says %2 Hz").arg(deviantHz, 0, 'f', 7).arg(expected, 0, 'f', 7)));
    window.abandonSequence();
}

// An interleaved run of two frequency conditions (500 and 2000 Hz carriers), a trial of each track
// recorded: every sound heard exactly as its track made it, its standard at its own condition's
// carrier and its deviant that carrier less its row's difference (in Hz by the track's own carrier),
// to a ten-thousandth of a hertz, and its row naming its track.
void StimuliTest::interleavedTrackTrialsAsRecorded()
{
    QTemporaryDir folder;
    SessionParameters base;
    base.soundType = SinusoidCarrier;
    base.mainParameter = FrequencyDifference;
    base.filepath = folder.path();
    base.saveData = true;
    base.nReversals = 1;
    base.nReversalsToCalc = 1;
    QJsonObject panel = panelObject(base);
    panel["duration_standard_ms"] = 200;
    panel["duration_deviant_ms"] = 200;
    panel["silent_interval_ms"] = 50;
    QJsonArray conditions;
    for (int hz : {500, 2000})
        conditions.append(QJsonObject{{"name", QString::number(hz) + " Hz"},
                                      {"panel", QJsonObject{{"carrier_frequency_standard_hz", hz},
                                                            {"carrier_frequency_deviant_hz", hz},
                                                            {"frequency_difference_deviant_hz", hz / 20}}}});
    const QString path = folder.filePath("carriers.json");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(QJsonObject{{"base", panel}, {"conditions", conditions}, {"runs_per_condition", 2},
                                            {"order", "interleaved"}})
                      .toJson());
    }
    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    window.pushButtonLoadExperiment->click();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);

    // Each track answered right, then wrong: its one reversal ends it; trials are recorded until
    // each track has been heard.
    struct Heard
    {
        int trial;
        int track;
        double standardHz;
        double deviantHz;
    };
    QVector<Heard> heardTrials;
    QSet<int> tracksHeard;
    int trial = 0;
    std::function<void()> start = [&]() { listener->pushButtonIAmReady->click(); };
    while (window.liveRun.inProgress && tracksHeard.size() < 2) {
        QVector<QVector<float>> made;
        const QVector<float> recording = recordTrial(window, start, &made);
        QVERIFY(!recording.isEmpty());
        ++trial;
        const int track = window.liveRun.interleaved.swappedIn();
        QVERIFY(track == 0 || track == 1);
        const QVector<QVector<float>> heard = soundsIn(recording, 400);
        QCOMPARE(heard.size(), 4);
        QCOMPARE(made.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(heard[k].size(), made[k].size() - 2);
            QVERIFY2(std::memcmp(heard[k].constData(), made[k].constData() + 1, size_t(heard[k].size()) * 4) == 0,
                     qPrintable(QString("trial %1, interval %2 is not heard as it was made").arg(trial).arg(k + 1)));
        }
        const int deviant = window.liveRun.track.stimPosition - 1;
        const int standard = deviant == 1 ? 0 : 1;
        const double carrier = track == 0 ? 500.0 : 2000.0;
        if (!tracksHeard.contains(track))
            heardTrials << Heard{trial, track, toneFrequency(heard[standard], 40000.0, carrier),
                                 toneFrequency(heard[deviant], 40000.0, carrier * 0.95)};
        tracksHeard.insert(track);
        const int position = window.liveRun.track.stimPosition;
        const bool right = window.liveRun.track.trials.isEmpty();
        start = [&window, position, right]() {
            window.sequence->intervalTimer->stop();
            window.updateMainwindow(right ? position : 5 - position);
        };
    }
    // The rest of the run answered at once, unheard.
    while (window.liveRun.inProgress && window.liveRun.runTrials().size() < 20) {
        start();
        const int position = window.liveRun.track.stimPosition;
        const bool right = window.liveRun.track.trials.isEmpty();
        start = [&window, position, right]() {
            window.sequence->intervalTimer->stop();
            window.updateMainwindow(right ? position : 5 - position);
        };
    }
    QTRY_VERIFY(!window.liveRun.inProgress);
    window.abandonSequence();
    QCOMPARE(answerer.unexpected, 0);
    const QString results = folder.filePath(QString("SUB001_practice001_run1_sinusoid_carrier frequency.txt"));
    const QList<QByteArray> rows = TestSupport::readAll(results).split('\n');
    QVERIFY2(rows.size() >= 5, qPrintable(results));
    QVERIFY(rows[0].endsWith("\ttrack\r"));
    for (const Heard &h : heardTrials) {
        const QList<QByteArray> cells = rows[h.trial].split('\t');
        QCOMPARE(cells.value(5).trimmed().toInt(), h.track + 1);
        const double carrier = h.track == 0 ? 500.0 : 2000.0;
        QVERIFY2(std::fabs(h.standardHz - carrier) < 1e-4, qPrintable(QString::number(h.standardHz, 'f', 7)));
        const double expected = carrier - cells.value(0).toDouble();
        QVERIFY2(std::fabs(h.deviantHz - expected) < 1e-4,
                 qPrintable(QString("track %1: heard %2 Hz, its row says %3 Hz").arg(h.track + 1)
                                .arg(h.deviantHz, 0, 'f', 7).arg(expected, 0, 'f', 7)));
    }
}

// "Calibration tone": a continuous 1 kHz sinusoid at the panel's level (its RMS, within 0.05 dB)
// through the run's output until pressed again, then silence; a level at which it would clip, or a
// ramp the panel refuses, is refused with a warning and nothing plays.
void StimuliTest::calibrationToneAsHeard()
{
    MainWindow window;
    window.show();
    window.lineEditLevel->setText("-30");
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    window.pushButtonCalibrationTone->click();
    QVERIFY(window.pushButtonCalibrationTone->isChecked());
    TestSupport::runEventLoopUntil([]() { return false; }, 1500);
    window.pushButtonCalibrationTone->click();
    QVERIFY(!window.pushButtonCalibrationTone->isChecked());
    TestSupport::runEventLoopUntil([]() { return false; }, 500);
    const QVector<float> recording = recorder.stop();
    const QVector<QVector<float>> heard = soundsIn(recording, 400);
    QCOMPARE(heard.size(), 1);
    QVERIFY2(heard[0].size() > 40000, qPrintable(QString::number(heard[0].size())));
    // Past its first and last few milliseconds (where the server may have begun or cut it anywhere).
    const QVector<float> middle = heard[0].mid(400, heard[0].size() - 800);
    const double dB = 20.0 * std::log10(rmsOf(middle)) + 30.0;
    QVERIFY2(std::fabs(dB) <= 0.05, qPrintable(QString("%1 dB from the level").arg(dB)));
    const double hz = toneFrequency(middle.mid(0, 24000), 40000.0, 1000.0, true);
    QVERIFY2(std::fabs(hz - 1000.0) < 1e-4, qPrintable(QString::number(hz, 'f', 7)));
    // Nothing after it was stopped: the recording ends in silence.
    const int end = recording.size();
    for (int i = end - 4000; i < end; ++i)
        QCOMPARE(recording[i], 0.0f);

    // At -2 dB FS the sinusoid's peak would pass full scale.
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    window.lineEditLevel->setText("-2");
    window.pushButtonCalibrationTone->click();
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen[0].text.contains("-2.00 dB FS") && answerer.seen[0].text.contains("clip"),
             qPrintable(answerer.seen[0].text));
    QVERIFY(!window.pushButtonCalibrationTone->isChecked());
    QVERIFY(!window.toneOutput);

    // A ramp the panel refuses: named, and nothing plays.
    window.lineEditLevel->setText("-30");
    window.lineEditRamp->setText("-1");
    answerer.answerBox(QMessageBox::Ok);
    window.pushButtonCalibrationTone->click();
    QCOMPARE(answerer.seen.size(), 2);
    QVERIFY2(answerer.seen[1].text.contains("Ramp (ms)") && !answerer.seen[1].text.contains("Level"),
             qPrintable(answerer.seen[1].text));
    QVERIFY(!window.pushButtonCalibrationTone->isChecked());
    QVERIFY(!window.toneOutput);

    // A tone frequency at half the sampling rate (or not a number): named, and nothing plays.
    window.lineEditRamp->setText("10");
    for (const QString &typed : {QString("20000"), QString("1 kHz")}) {
        window.lineEditToneFrequency->setText(typed);
        answerer.answerBox(QMessageBox::Ok);
        window.pushButtonCalibrationTone->click();
        const QString text = answerer.seen.last().text;
        QVERIFY2(text.contains("Tone frequency (Hz): more than 0 and less than half the sampling rate (20000 Hz); "
                               "now \"" + typed + "\""),
                 qPrintable(text));
        QVERIFY(!window.pushButtonCalibrationTone->isChecked());
        QVERIFY(!window.toneOutput);
    }
    QCOMPARE(answerer.seen.size(), 4);
}

void StimuliTest::calibrationToneRamps_data()
{
    QTest::addColumn<QString>("ramp");   // ms, as typed
    QTest::addColumn<int>("r");          // samples of each ramp at 40000 Hz
    QTest::addColumn<QString>("tone");   // Hz, as typed
    QTest::newRow("10 ms (the default)") << "10" << 400 << "1000";
    QTest::newRow("50 ms") << "50" << 2000 << "1000";
    QTest::newRow("0 ms: abrupt") << "0" << 0 << "1000";
    QTest::newRow("500 ms: longer than the output holds") << "500" << 20000 << "1000";
    QTest::newRow("10 ms, a tone of 250.5 Hz") << "10" << 400 << "250.5";
}

// The calibration tone rises along the panel's cos² ramp, sample for sample as the sounds' ramps,
// and pressed again falls along it from where it is heard to exact zeros; with 0 ms it starts at
// full amplitude and stops at once.
void StimuliTest::calibrationToneRamps()
{
    QFETCH(QString, ramp);
    QFETCH(int, r);
    QFETCH(QString, tone);
    MainWindow window;
    window.show();
    window.lineEditLevel->setText("-30");
    window.lineEditRamp->setText(ramp);
    window.lineEditToneFrequency->setText(tone);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    window.pushButtonCalibrationTone->click();
    QVERIFY(window.pushButtonCalibrationTone->isChecked());
    TestSupport::runEventLoopUntil([]() { return false; }, 300);
    window.pushButtonCalibrationTone->click();
    TestSupport::runEventLoopUntil([]() { return false; }, 300 + r / 40);
    const QVector<float> recording = recorder.stop();

    // Sample k of the tone as made: its rise times the sinusoid (1000 Hz repeats every 40 samples;
    // 250.5 Hz makes 501 cycles in 80000 samples, so sample k is at 501 k / 80000 of a cycle).
    const double peak = std::sqrt(2.0) * levelRms(-30.0);
    const auto made = [&](qint64 k) {
        if (tone == "250.5")
            return float(riseGain(k, r) * peak * std::sin(6.283185307179586 * double((501 * k) % 80000) / 80000.0));
        return float(riseGain(k, r) * peak * std::sin(6.283185307179586 * 1000.0 * double(k % 40) / 40000.0));
    };
    const QVector<TestSupport::SoundRun> runs = TestSupport::soundRunsIn(recording, 400);
    QCOMPARE(runs.size(), 1);
    const int at = runs[0].start - 1;   // the tone's sample 0 (0 in either case: sin 0)
    QVERIFY(at >= 0);
    if (r == 0) {
        QVERIFY2(recording[at + 1] == made(1), "the tone starts at full amplitude");
        int k = 0;
        while (at + k < recording.size() && recording[at + k] == made(k))
            ++k;
        QVERIFY2(k > 8000, qPrintable(QString("heard as made for %1 samples").arg(k)));
        QVERIFY(std::all_of(recording.begin() + at + k, recording.end(), [](float x) { return x == 0.0f; }));
        return;
    }
    QString refusal;
    const int fall = fallStart(recording, at, made, r, &refusal);
    QVERIFY2(fall > 8000, qPrintable(refusal));
}

void StimuliTest::calibrationToneAtChosenFrequency_data()
{
    QTest::addColumn<QString>("tone");   // Hz, as typed
    QTest::addColumn<int>("ear");
    QTest::newRow("1234.5678 Hz, left ear") << "1234.5678" << int(LeftEar);
    QTest::newRow("125 Hz, right ear") << "125" << int(RightEar);
    QTest::newRow("8000.000001 Hz, both ears") << "8000.000001" << int(BothEars);
}

// The calibration tone at the frequency typed in "Tone frequency (Hz)", to the panel's Ear: heard at
// that frequency within 0.0001 Hz, its RMS at the level within 0.05 dB, in the chosen channel (the
// other exact zeros, or the same samples in both), and silence once pressed again.
void StimuliTest::calibrationToneAtChosenFrequency()
{
    QFETCH(QString, tone);
    QFETCH(int, ear);
    MainWindow window;
    window.show();
    window.lineEditLevel->setText("-25");
    window.lineEditToneFrequency->setText(tone);
    window.comboBoxEar->setCurrentIndex(ear);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    window.pushButtonCalibrationTone->click();
    QVERIFY(window.pushButtonCalibrationTone->isChecked());
    TestSupport::runEventLoopUntil([]() { return false; }, 1200);
    window.pushButtonCalibrationTone->click();
    TestSupport::runEventLoopUntil([]() { return false; }, 400);
    const QVector<float> left = recorder.stop();
    const QVector<float> right = recorder.right();
    const QVector<float> &playing = ear == RightEar ? right : left;
    if (ear == BothEars)
        QVERIFY(left == right);
    else
        QVERIFY(std::all_of((ear == LeftEar ? right : left).begin(), (ear == LeftEar ? right : left).end(),
                            [](float x) { return x == 0.0f; }));
    const QVector<QVector<float>> heard = soundsIn(playing, 400);
    QCOMPARE(heard.size(), 1);
    QVERIFY2(heard[0].size() > 32000, qPrintable(QString::number(heard[0].size())));
    const QVector<float> middle = heard[0].mid(400, heard[0].size() - 800);
    const double dB = 20.0 * std::log10(rmsOf(middle)) + 25.0;
    QVERIFY2(std::fabs(dB) <= 0.05, qPrintable(QString("%1 dB from the level").arg(dB)));
    const double expected = tone.toDouble();
    const double hz = toneFrequency(middle.mid(0, 24000), 40000.0, expected, true);
    QVERIFY2(std::fabs(hz - expected) < 1e-4, qPrintable(QString("heard %1 Hz").arg(hz, 0, 'f', 7)));
    // Sample for sample, its rise and then past its first second (where a period taken too short
    // would jump): sample k at k × f / 40000 of a cycle, counted in long double.
    const QVector<TestSupport::SoundRun> runs = TestSupport::soundRunsIn(playing, 400);
    const int at = runs[0].start - 1;
    const long double f = std::strtold(qPrintable(tone), nullptr);
    const double peak = std::sqrt(2.0) * levelRms(-25.0);
    for (int k = 0; k < 44000; ++k) {
        const long double cycle = std::fmod(f * (long double)k / 40000.0L, 1.0L);
        const double made = riseGain(k, 400) * peak * std::sin(double(6.283185307179586476925L * cycle));
        if (std::fabs(playing[at + k] - made) > 1e-6 * peak)
            QFAIL(qPrintable(
                QString("sample %1 heard %2, made %3").arg(k).arg(playing[at + k], 0, 'g', 9).arg(made, 0, 'g', 9)));
    }
    for (int i = playing.size() - 4000; i < playing.size(); ++i)
        QCOMPARE(playing[i], 0.0f);
}

void StimuliTest::endRunFadesOut_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("interval");   // 1-based: the sound the run ends in
    QTest::addColumn<QString>("how");    // "end run", "close" (the listener's window) or "failure"
    QTest::newRow("End run, a 1 kHz sinusoid, interval 2") << int(SinusoidCarrier) << 2 << "end run";
    QTest::newRow("the listener's window closed, noise, interval 1") << int(NoiseCarrier) << 1 << "close";
    QTest::newRow("a light out of step, a 1 kHz sinusoid, interval 3") << int(SinusoidCarrier) << 3 << "failure";
}

// End run pressed (or the listener's window closed) in the middle of a sound, or a failure found
// there while the output still takes samples (the window held up just before light 3, so that it
// came too late for its sound): the sound heard as made up to the moment the fade begins, then
// falling along the 5 ms cos² fall (no step larger than it allows) to exact zeros within 10 ms, and
// nothing of the trial after.
void StimuliTest::endRunFadesOut()
{
    QFETCH(int, soundType);
    QFETCH(int, interval);
    QFETCH(QString, how);
    MainWindow window;
    window.show();
    window.comboBoxSoundType->setCurrentIndex(soundType);
    TestSupport::fillPanel(window, {"DurationStd=200", "DurationDev=200", "SilentInterval=200"});
    window.pushButtonView->click();
    QVERIFY(window.pushButtonGo->isEnabled());
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);

    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    QVector<QVector<float>> made;
    int lit = 0;
    QMetaObject::Connection seen = QObject::connect(&window, &MainWindow::soundPlaying, [&](int index) {
        if (index == 1)
            for (const QVector<double> &sound : window.soundSet->trialSounds)
                made << asFloats(sound);
        lit = std::max(lit, index);
    });
    listener->pushButtonIAmReady->click();
    TestSupport::ModalAnswerer answerer;
    if (how == "failure") {
        // Held up from 70 ms before light `interval` is due (a period, 400 ms, after the one
        // before) for 140 ms: 70 ms late, past the 50 ms a light may follow its sound, while the
        // output's 200 ms still play. Abort ends the run.
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return lit >= interval - 1; }, 10000));
        TestSupport::runEventLoopUntil([]() { return false; }, 330);
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 140) {
        }
        answerer.answerBox(QMessageBox::Abort);
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return !window.liveRun.inProgress; }, 5000));
        QCOMPARE(window.liveRun.track.failures.size(), 1);
        QVERIFY2(window.liveRun.track.failures[0].what.contains(QString("the light of interval %1").arg(interval)),
                 qPrintable(window.liveRun.track.failures[0].what));
    } else {
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return lit >= interval; }, 10000));
        // Half-way through the sound.
        TestSupport::runEventLoopUntil([]() { return false; }, 100);
        answerer.answerBox(QMessageBox::Yes);
        if (how == "close")
            listener->close();
        else
            window.pushButtonEndRun->click();
    }
    QCOMPARE(answerer.seen.size(), 1);   // no trial answered: no save dialog
    QVERIFY(!window.liveRun.inProgress);
    TestSupport::runEventLoopUntil([]() { return false; }, 300);
    QObject::disconnect(seen);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(made.size(), 4);

    const QVector<TestSupport::SoundRun> runs = TestSupport::soundRunsIn(recording, 400);
    QCOMPARE(runs.size(), interval);
    const QVector<float> &sound = made[interval - 1];
    const int at = runs.last().start - 1;   // the sound's sample 0, exactly 0 (its ramp)
    const auto madeSample = [&](qint64 k) { return k < sound.size() ? sound[int(k)] : 0.0f; };
    const qint64 r = stopFadeFrames(40000);
    QVERIFY(r > 0 && r <= 400);
    QString refusal;
    const int fall = fallStart(recording, at, madeSample, r, &refusal);
    // In the middle of the sound: past its rise, before its own fall.
    QVERIFY2(fall > 400 && fall < sound.size() - 400, qPrintable(refusal));
    // The other channel the same (ear "both").
    QCOMPARE(recorder.right(), recording);
}

void StimuliTest::earChannels_data()
{
    QTest::addColumn<int>("ear");
    QTest::newRow("left") << int(LeftEar);
    QTest::newRow("right") << int(RightEar);
}

// "Ear: left" or "right": the chosen channel plays the trial as it was made, the other exact zeros.
void StimuliTest::earChannels()
{
    QFETCH(int, ear);
    MainWindow window;
    window.show();
    TestSupport::fillPanel(window, {"DurationStd=50", "DurationDev=50", "SilentInterval=100"});
    window.comboBoxEar->setCurrentIndex(ear);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    QVector<QVector<float>> made;
    QVector<float> right;
    const QVector<float> left = recordTrial(window, [&]() { listener->pushButtonIAmReady->click(); }, &made, &right);
    QVERIFY(!left.isEmpty());
    const QVector<float> &playing = ear == LeftEar ? left : right;
    const QVector<float> &silent = ear == LeftEar ? right : left;
    QVERIFY(std::all_of(silent.begin(), silent.end(), [](float x) { return x == 0.0f; }));
    const QVector<QVector<float>> heard = soundsIn(playing, 400);
    QCOMPARE(heard.size(), 4);
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::memcmp(heard[k].constData(), made[k].constData() + 1, size_t(made[k].size() - 2) * 4) == 0,
                 qPrintable(QString("interval %1").arg(k + 1)));
    window.abandonSequence();
}

PELMORA_TEST_MAIN(StimuliTest)
#include "tst_stimuli.moc"
