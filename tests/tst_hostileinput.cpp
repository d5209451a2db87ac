#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

// Every panel field given each kind of hostile text, then "View", "Go", "I am ready" and one answer:
// the program never crashes or hangs, and each text is either read as designed or refused with a
// "Warning" that leaves the record as it was.
class HostileInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
        QLoggingCategory::setFilterRules("default.debug=false");
    }
    void everyFieldEveryText_data();
    void everyFieldEveryText();
};

namespace {

// What the record must hold after an accepted reading of text in the field (the panel otherwise at
// the test's baseline, "Reset md/fd" ticked, modulation-depth test).
using Expectation = std::function<bool(const SessionParameters &, const QString &text)>;

struct FieldCase
{
    const char *name;
    const char *field;   // the line edit's member name
    Expectation readAsDesigned;
};

bool same(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

const QVector<FieldCase> &fieldCases()
{
    static const QVector<FieldCase> cases{
        {"carrier std", "lineEditCarrierFreqStd",
         [](const SessionParameters &p, const QString &t) {
             // The reset puts the deviant's carrier on the standard's.
             return same(p.carrierFreq[0], t.toDouble()) && same(p.carrierFreq[1], t.toDouble());
         }},
        {"modulation frequency std", "lineEditModFreqStd",
         [](const SessionParameters &p, const QString &t) { return same(p.modFreq[0], t.toDouble()); }},
        {"modulation depth std", "lineEditModDepthStd",
         [](const SessionParameters &p, const QString &t) { return same(p.modDepth[0], t.toDouble() / 100.0); }},
        {"frequency difference std", "lineEditFreqDiffStd",
         [](const SessionParameters &p, const QString &t) {
             return same(p.freqDiff[0], t.toDouble() / p.carrierFreq[0]);
         }},
        {"duration std", "lineEditDurationStd",
         [](const SessionParameters &p, const QString &t) {
             return same(p.duration[0], t.toDouble() / 1000.0) &&
                    p.nSamples[0] == int(std::floor(p.samplingRate * p.duration[0]));
         }},
        // With "Reset md/fd" ticked the deviant's carrier, depth and difference come from the reset.
        {"carrier dev", "lineEditCarrierFreqDev",
         [](const SessionParameters &p, const QString &) { return p.carrierFreq[1] == p.carrierFreq[0]; }},
        {"modulation frequency dev", "lineEditModFreqDev",
         [](const SessionParameters &p, const QString &t) { return same(p.modFreq[1], t.toDouble()); }},
        {"modulation depth dev", "lineEditModDepthDev",
         [](const SessionParameters &p, const QString &) { return p.modDepth[1] == 0.5; }},
        {"frequency difference dev", "lineEditFreqDiffDev",
         [](const SessionParameters &p, const QString &) { return p.freqDiff[1] == 0.0; }},
        {"duration dev", "lineEditDurationDev",
         [](const SessionParameters &p, const QString &t) {
             return same(p.duration[1], t.toDouble() / 1000.0) &&
                    p.nSamples[1] == int(std::floor(p.samplingRate * p.duration[1]));
         }},
        {"number of reversals", "lineEditNumReversals",
         [](const SessionParameters &p, const QString &t) {
             return p.nReversals == t.toInt() && p.nReversalsToCalc == std::min(8, p.nReversals);
         }},
        {"reversals to calculate", "lineEditReversalsToCalc",
         [](const SessionParameters &p, const QString &t) { return p.nReversalsToCalc == std::min(t.toInt(), 14); }},
        {"silent interval", "lineEditSilentInterval",
         [](const SessionParameters &p, const QString &t) { return same(p.silentInterval, t.toDouble() / 1000.0); }},
        {"sampling rate", "lineEditSamplingRate",
         [](const SessionParameters &p, const QString &t) { return same(p.samplingRate, t.toDouble()); }},
        {"subject code", "lineEditSubCode",
         [](const SessionParameters &p, const QString &t) { return p.subCode == t; }},
        {"session", "lineEditSesNum",
         [](const SessionParameters &p, const QString &t) { return p.sesNum == t.toInt(); }},
        {"file path", "lineEditFilepath",
         [](const SessionParameters &p, const QString &t) { return p.filepath == t; }},
        {"file name", "lineEditFilename",
         [](const SessionParameters &p, const QString &t) { return p.filename == t; }},
    };
    return cases;
}

// Fields whose text, accepted, leaves what a trial plays and when as it was: the deviant's values
// that "Reset md/fd" replaces, the staircase's counts and the names. Their rows answer the trial
// without waiting for its sounds; every other field's rows play it through the audio output.
bool leavesPlaybackAlone(const char *name)
{
    static const QStringList names{"carrier dev", "modulation depth dev", "frequency difference dev",
                                   "number of reversals", "reversals to calculate", "subject code",
                                   "session", "file path", "file name"};
    return names.contains(QLatin1String(name));
}

// The record fields that decide what a trial plays and when.
QString playbackFingerprint(const SessionParameters &p)
{
    QStringList parts;
    auto add = [&parts](const QVector<double> &v) {
        for (double x : v)
            parts << QString::number(x, 'g', 17);
    };
    add(p.duration);
    add(p.amplitude);
    add(p.carrierFreq);
    add(p.carrierPhase);
    add(p.modFreq);
    add(p.modDepth);
    add(p.modPhase);
    parts << QString::number(p.samplingRate, 'g', 17) << QString::number(p.silentInterval, 'g', 17)
          << QString::number(p.nSamples[0]) << QString::number(p.nSamples[1]) << QString::number(p.soundType)
          << QString::number(p.normaliseModulation) << QString::number(p.equaliseRms);
    return parts.join('|');
}

// The record fields a refused reading must leave alone, compared as a whole.
QString recordFingerprint(const SessionParameters &p)
{
    QStringList parts;
    auto add = [&parts](const QVector<double> &v) {
        for (double x : v)
            parts << QString::number(x, 'g', 17);
    };
    add(p.duration);
    add(p.carrierFreq);
    add(p.modFreq);
    add(p.modDepth);
    add(p.freqDiff);
    parts << QString::number(p.samplingRate, 'g', 17) << QString::number(p.silentInterval, 'g', 17)
          << QString::number(p.nReversals) << QString::number(p.nReversalsToCalc)
          << QString::number(p.nSamples[0]) << QString::number(p.nSamples[1]) << p.subCode
          << QString::number(p.sesNum) << p.filepath << p.filename;
    return parts.join('|');
}

} // namespace

void HostileInputTest::everyFieldEveryText_data()
{
    QTest::addColumn<int>("fieldIndex");
    QTest::addColumn<QString>("text");
    const QVector<QPair<const char *, QString>> texts{
        {"empty", ""},       {"letters", "abc"},  {"nan", "nan"},   {"inf", "inf"},
        {"-1", "-1"},        {"0", "0"},          {"1e308", "1e308"}, {"1e9", "1e9"},
        {"spaced 12", " 12 "}, {"comma", "12,5"}, {"10000 characters", QString(10000, QChar('7'))},
    };
    for (int f = 0; f < fieldCases().size(); ++f)
        for (const auto &text : texts)
            QTest::newRow(qPrintable(QString("%1: %2").arg(fieldCases()[f].name, text.first))) << f << text.second;
}

void HostileInputTest::everyFieldEveryText()
{
    QFETCH(int, fieldIndex);
    QFETCH(QString, text);
    const FieldCase &fieldCase = fieldCases()[fieldIndex];

    TestSupport::ModalAnswerer answerer;
    MainWindow window;
    // Short sounds and silences, so an accepted text plays its trial quickly.
    window.lineEditDurationStd->setText("20");
    window.lineEditDurationDev->setText("20");
    window.lineEditSilentInterval->setText("30");
    QVERIFY(window.checkBoxResetMdFd->isChecked());
    window.pushButtonView->click();
    QCOMPARE(answerer.seen.size(), 0);
    const QString playedBefore = playbackFingerprint(window.params);

    QLineEdit *edit = TestSupport::panelEdit(window, fieldCase.field);
    edit->setText(text);
    // Typing a subject code or session already stores it (and the name it makes); the reading must
    // move nothing more.
    const QString before = recordFingerprint(window.params);
    const QString typed = edit->text();   // a line edit keeps at most 32767 characters
    answerer.answerBox(QMessageBox::Ok);
    window.pushButtonView->click();

    if (answerer.seen.size() == 1) {
        // Refused: the warning names the field's row, and nothing of the record moved.
        QCOMPARE(answerer.seen[0].title, QString("Warning"));
        QCOMPARE(recordFingerprint(window.params), before);
        return;
    }
    QCOMPARE(answerer.seen.size(), 0);
    QVERIFY2(fieldCase.readAsDesigned(window.params, typed), "accepted, but not read as designed");

    // Accepted: a whole trial must play and take its answer.
    QVERIFY(window.pushButtonGo->isEnabled());
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    QCOMPARE(answerer.seen.size(), 0);
    listener->pushButtonIAmReady->click();
    if (leavesPlaybackAlone(fieldCase.name)) {
        // The trial plays what the baseline plays: it is answered at once, as the listener's window
        // passes an answer on, before its first interval is due. (Its period is shorter than the
        // output's buffer: when the buffer has filled since Go, as on a busy machine, the lights
        // wait for the trial on the sequence's start timer instead.)
        QCOMPARE(playbackFingerprint(window.params), playedBefore);
        QVERIFY(window.intervalTimer->isActive() || window.sequenceStartTimer->isActive());
        window.sequenceStartTimer->stop();
        window.intervalTimer->stop();
        emit listener->subjectResponded(2);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return listener->isEnabled() && listener->pushButtonChoice2->isEnabled(); },
                                10000));
        listener->pushButtonChoice2->click();
    }
    QCOMPARE(window.params.trials.size(), 1);
    QCOMPARE(window.params.trials[0].response, 2);
    QVERIFY(std::isfinite(window.params.trials[0].testedValue));
    QCOMPARE(answerer.unexpected, 0);
}

PELMORA_TEST_MAIN(HostileInputTest)
#include "tst_hostileinput.moc"
