#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <limits>

// Every field of the panel's table, and the name fields beside it, given texts at and around the
// ends of what it accepts and every kind of hostile text, then "View": each row says whether its text
// must be refused (one "Warning" naming the field, the record as it was) or accepted (no box, the
// record holding the value the row names). An accepted text then goes through "Go", "I am ready" and
// one answer: the program never crashes or hangs on it.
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
    void panelFieldTexts_data();
    void panelFieldTexts();
    void nameFieldTexts_data();
    void nameFieldTexts();
};

namespace {

enum Verdict { Refused, Accepted };

const double notGiven = std::numeric_limits<double>::quiet_NaN();

// A text and what the field must do with it; read: the value the record then holds, in the panel's
// unit (NaN: not given).
struct Probe
{
    const char *what;
    QString text;
    Verdict verdict;
    double read;
};

// The panel a field's rows are tried in. The baseline is the start-up panel with short sounds and
// silences (10 ms each) and no ramp, so that both ends of every range can be reached.
enum class Context {
    Defaults,            // noise carrier, modulation-depth test, "Reset md/fd" ticked
    ResetUnticked,       // the deviant's fields read as typed
    FrequencyUnticked,   // sinusoid carrier, frequency-difference test, "Reset md/fd" unticked
};

struct FieldRows
{
    const char *edit;          // the line edit's member name, as panelFields() names it
    Context context;
    bool leavesSoundAlone;     // accepted, what a trial plays and when stays as it was
    bool goes;                 // an accepted text goes on to "Go" and a trial
    // A text that does not parse is outside every range, so these verdicts are the field's own:
    // for an empty text (and blanks alone), read as emptyRead (an optional field's "not given"),
    // and for one that is not a number.
    Verdict empty;
    double emptyRead;
    Verdict notANumber;
    Probe inside;              // a value well inside; also tried with blanks around it
    QVector<Probe> ends;       // just inside, on and just outside each end
};

const QVector<FieldRows> &fieldRows()
{
    const Verdict R = Refused;
    const Verdict A = Accepted;
    const Context D = Context::Defaults;
    const Context U = Context::ResetUnticked;
    const Context F = Context::FrequencyUnticked;
    // Frequencies below half the sampling rate (40000 Hz): the noise carrier's modulation
    // frequency, the sinusoid's carrier plus modulation frequency.
    static const QVector<FieldRows> rows{
        {"lineEditCarrierFreqStd", D, false, true, R, 0, R, {"inside", "1234.5", A, 1234.5},
         {{"low end, 0: never", "0", R, 0},
          {"just above 0", "0.01", A, 0.01},
          {"below 0", "-0.01", R, 0},
          {"high end, on", "1000000", A, 1000000},
          {"just above the high end", "1000000.01", R, 0},
          {"exponent", "1e6", A, 1000000}}},
        {"lineEditModFreqStd", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "0", A, 0},
          {"negative zero", "-0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"just below half the rate", "19999.99", A, 19999.99},
          {"half the rate: an alias", "20000", R, 0},
          {"the range's high end, above half the rate", "1000000", R, 0},
          {"just above the high end", "1000000.01", R, 0}}},
        {"lineEditModDepthStd", D, false, true, R, 0, R, {"inside", "33.3", A, 33.3},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"just below the high end", "99.99", A, 99.99},
          {"high end, on", "100", A, 100},
          {"just above the high end", "100.01", R, 0}}},
        {"lineEditFreqDiffStd", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"the standard carrier, on", "1000", A, 1000},
          {"just above the standard carrier", "1000.01", R, 0}}},
        {"lineEditDurationStd", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "1", A, 1},
          {"just below the low end", "0.99", R, 0},
          {"0", "0", R, 0},
          {"high end, on", "10000", A, 10000},
          {"just above the high end", "10000.01", R, 0}}},
        {"lineEditCarrierFreqDev", U, false, true, R, 0, R, {"inside", "1234.5", A, 1234.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"high end, on", "1000000", A, 1000000},
          {"just above the high end", "1000000.01", R, 0}}},
        {"lineEditModFreqDev", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"just below half the rate", "19999.99", A, 19999.99},
          {"half the rate: an alias", "20000", R, 0},
          {"just above the high end", "1000000.01", R, 0}}},
        // The staircase's start in a modulation run: never 0, at most its cap of 100 %.
        {"lineEditModDepthDev", U, false, true, R, 0, R, {"inside", "33.3", A, 33.3},
         {{"0: the start never moves", "0", R, 0},
          {"just above 0", "0.01", A, 0.01},
          {"high end, on", "100", A, 100},
          {"just above the high end", "100.01", R, 0}}},
        {"lineEditFreqDiffDev", U, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"the standard carrier, on", "1000", A, 1000},
          {"just above the standard carrier", "1000.01", R, 0}}},
        // The staircase's start in a frequency run: never 0, at most its cap of 99.99 % of the
        // standard carrier (1000 Hz).
        {"lineEditFreqDiffDev", F, false, true, R, 0, R, {"inside", "50", A, 50},
         {{"0: the start never moves", "0", R, 0},
          {"just above 0", "0.01", A, 0.01},
          {"the cap, on", "999.9", A, 999.9},
          {"just above the cap", "999.91", R, 0},
          {"the standard carrier", "1000", R, 0}}},
        {"lineEditDurationDev", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "1", A, 1},
          {"just below the low end", "0.99", R, 0},
          {"high end, on", "10000", A, 10000},
          {"just above the high end", "10000.01", R, 0}}},
        {"lineEditNumReversals", D, true, true, R, 0, R, {"inside", "12", A, 12},
         {{"low end, on", "1", A, 1},
          {"0", "0", R, 0},
          {"-1", "-1", R, 0},
          {"plus sign", "+5", A, 5},
          {"high end, on", "1000", A, 1000},
          {"just above the high end", "1001", R, 0},
          {"a fraction", "12.5", R, 0},
          {"exponent", "1e3", R, 0},
          {"beyond int", "2147483648", R, 0}}},
        // Lowered to the number of reversals (14) when larger.
        {"lineEditReversalsToCalc", D, true, true, R, 0, R, {"inside", "12", A, 12},
         {{"low end, on", "1", A, 1},
          {"0", "0", R, 0},
          {"more than the reversals: lowered", "15", A, 14},
          {"high end, on: lowered", "1000", A, 14},
          {"just above the high end", "1001", R, 0},
          {"a fraction", "12.5", R, 0}}},
        {"lineEditSilentInterval", D, false, true, R, 0, R, {"inside", "12.5", A, 12.5},
         {{"low end, on", "0", A, 0},
          {"just above the low end", "0.01", A, 0.01},
          {"just below the low end", "-0.01", R, 0},
          {"high end, on", "60000", A, 60000},
          {"just above the high end", "60000.01", R, 0}}},
        // Both ramps lie inside the shorter sound (10 ms): at most 5 ms here.
        {"lineEditRamp", D, false, true, R, 0, R, {"inside", "2.5", A, 2.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"half the shorter sound, on", "5", A, 5},
          {"just above half the shorter sound", "5.01", R, 0},
          {"the range's high end, longer than the sounds", "5000", R, 0},
          {"just above the high end", "5000.01", R, 0}}},
        // At 0 dB FS (RMS) every sound would clip.
        {"lineEditLevel", D, false, true, R, 0, R, {"inside", "-33.3", A, -33.3},
         {{"low end, on", "-120", A, -120},
          {"just above the low end", "-119.99", A, -119.99},
          {"just below the low end", "-120.01", R, 0},
          {"high end, 0: the sounds clip", "0", R, 0},
          {"just above the high end", "0.01", R, 0}}},
        // Optional: empty is "not given" (uncalibrated), and a text that is not a number is refused.
        {"lineEditCalibration", D, true, true, A, notGiven, R, {"inside", "93.5", A, 93.5},
         {{"low end, on", "0", A, 0},
          {"just below the low end", "-0.01", R, 0},
          {"high end, on", "200", A, 200},
          {"just above the high end", "200.01", R, 0}}},
        // Go's own checks of a rate against the device's are tried where a device's rate is set.
        {"lineEditSamplingRate", D, false, false, R, 0, R, {"inside", "44100", A, 44100},
         {{"low end, on", "1000", A, 1000},
          {"just below the low end", "999.99", R, 0},
          {"a fraction of a Hz", "22050.5", A, 22050.5},
          {"high end, on", "192000", A, 192000},
          {"just above the high end", "192000.01", R, 0}}},
        {"lineEditRunsInSession", D, true, true, R, 0, R, {"inside", "3", A, 3},
         {{"low end, on", "1", A, 1},
          {"0", "0", R, 0},
          {"high end, on", "100", A, 100},
          {"just above the high end", "101", R, 0},
          {"a fraction", "2.5", R, 0}}},
    };
    return rows;
}

// Texts no field reads as a number it accepts: not a number, infinite, or beyond every range.
const QVector<QPair<const char *, QString>> &refusedEverywhere()
{
    static const QVector<QPair<const char *, QString>> texts{
        {"nan", "nan"},
        {"inf", "inf"},
        {"-inf", "-inf"},
        {"1e308", "1e308"},
        {"-1e308", "-1e308"},
        {"overflow", "1e400"},
        {"10000 digits", QString(10000, QChar('7'))},
    };
    return texts;
}

// Texts that do not parse as a number.
const QVector<QPair<const char *, QString>> &notANumber()
{
    static const QVector<QPair<const char *, QString>> texts{
        {"letters", "abc"},
        {"locale comma", "12,5"},
        {"thousands comma", "1,000"},
        {"digits then letters", "12abc"},
        {"two numbers", "1 2"},
        {"hex", "0x10"},
        {"full-width digits", QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92")},
        {"format specifiers", "%s%n%d"},
        {"NUL", QString("1") + QChar(0) + "2"},
        {"markup and quotes", "<b>\"';--"},
    };
    return texts;
}

const PanelField *panelFieldNamed(const QString &editName)
{
    for (const PanelField &field : panelFields()) {
        if (editName == field.editName)
            return &field;
    }
    return nullptr;
}

bool same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

QString number(double x)
{
    return QString::number(x, 'g', 17);
}

// The record fields that decide what a trial plays and when.
QString playbackFingerprint(const SessionParameters &p)
{
    QStringList parts;
    auto add = [&parts](const QVector<double> &v) {
        for (double x : v)
            parts << number(x);
    };
    add(p.duration);
    add(p.amplitude);
    add(p.carrierFreq);
    add(p.carrierPhase);
    add(p.modFreq);
    add(p.modDepth);
    add(p.modPhase);
    parts << number(p.samplingRate) << number(p.silentInterval) << number(p.rampDuration) << number(p.level)
          << QString::number(p.nSamples[0]) << QString::number(p.nSamples[1]) << QString::number(p.soundType)
          << QString::number(p.noise) << QString::number(p.ear) << QString::number(p.normaliseModulation)
          << QString::number(p.equaliseRms);
    return parts.join('|');
}

// What a refused reading must leave alone: every field of the panel's table and the names.
QString recordFingerprint(const SessionParameters &p)
{
    QStringList parts;
    for (const PanelField &field : panelFields())
        parts << number(recordValue(field, p));
    parts << QString::number(p.nSamples[0]) << QString::number(p.nSamples[1]) << QString::number(p.mainParameter)
          << QString::number(p.soundType) << QString::number(p.resetMdFd) << p.subCode << QString::number(p.sesNum)
          << p.filepath << p.filename;
    return parts.join('|');
}

// The baseline panel of a context, read by "View" without a box.
bool setUpBaseline(MainWindow &window, Context context, TestSupport::ModalAnswerer &answerer)
{
    if (context == Context::FrequencyUnticked) {
        window.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
        window.comboBoxMainParameter->setCurrentIndex(FrequencyDifference);
    }
    window.checkBoxResetMdFd->setChecked(context == Context::Defaults);
    TestSupport::fillPanel(window, {"DurationStd=10", "DurationDev=10", "SilentInterval=10", "Ramp=0"});
    window.pushButtonView->click();
    return answerer.seen.isEmpty();
}

// "Go", "I am ready" and one answer, after an accepted reading. With `hear`, the trial is heard out
// before the answer (unless its sounds and silences are long); otherwise it is answered at once, as
// the listener's window passes an answer on before the first interval is due. With `soundAlone` it
// must play what the baseline plays.
void goAndAnswer(MainWindow &window, TestSupport::ModalAnswerer &answerer, bool hear, bool soundAlone,
                 const QString &playedBefore)
{
    QVERIFY(window.pushButtonGo->isEnabled());
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    QCOMPARE(answerer.seen.size(), 0);
    listener->pushButtonIAmReady->click();
    if (soundAlone)
        QCOMPARE(playbackFingerprint(window.params), playedBefore);
    if (!hear || window.sequence->periodMs() > 250) {
        // The trial's period may be shorter than the output's buffer: when the buffer has filled
        // since Go, as on a busy machine, the lights wait for the trial on the sequence's start timer.
        QVERIFY(window.sequence->intervalTimer->isActive() || window.sequence->sequenceStartTimer->isActive());
        window.sequence->sequenceStartTimer->stop();
        window.sequence->intervalTimer->stop();
        emit listener->subjectResponded(2);
    } else {
        // In the event loop itself, as the program runs: the program judges each light against its
        // sound, and QTest::qWaitFor's 10 ms sleeps would make them late.
        QVERIFY(TestSupport::runEventLoopUntil(
            [&] { return listener->isEnabled() && listener->pushButtonChoice2->isEnabled(); }, 10000));
        listener->pushButtonChoice2->click();
    }
    QCOMPARE(window.liveRun.track.trials.size(), 1);
    QCOMPARE(window.liveRun.track.trials[0].response, 2);
    QVERIFY(std::isfinite(window.liveRun.track.trials[0].testedValue));
    QCOMPARE(answerer.unexpected, 0);
}

} // namespace

void HostileInputTest::panelFieldTexts_data()
{
    QTest::addColumn<int>("rowsIndex");   // into fieldRows(); -1: a panel field without rows
    QTest::addColumn<bool>("resetTicked");
    QTest::addColumn<QStringList>("texts");   // tried one after another, each against the same verdict
    QTest::addColumn<int>("verdict");
    QTest::addColumn<double>("read");
    QTest::addColumn<bool>("go");     // an accepted text goes on to Go and one answer
    QTest::addColumn<bool>("hear");   // that trial is heard out before the answer

    auto texts = [](const QVector<QPair<const char *, QString>> &list) {
        QStringList all;
        for (const auto &text : list)
            all << text.second;
        return all;
    };
    // Every field of the panel's table, in its order: a field added to it fails here until its
    // rows are written.
    for (const PanelField &field : panelFields()) {
        bool found = false;
        for (int i = 0; i < fieldRows().size(); ++i) {
            const FieldRows &rows = fieldRows()[i];
            if (QLatin1String(rows.edit) != QLatin1String(field.editName))
                continue;
            found = true;
            const QString name = QString("%1%2").arg(
                field.editName, rows.context == Context::ResetUnticked       ? " (reset unticked)"
                                : rows.context == Context::FrequencyUnticked ? " (frequency run)"
                                                                             : "");
            auto row = [&](const char *what, const QStringList &list, Verdict verdict, double read, bool go,
                           bool hear) {
                QTest::newRow(qPrintable(name + ": " + what))
                    << i << false << list << int(verdict) << read << go << hear;
            };
            // The accepted ends of a field that changes the sounds are heard out; the texts that
            // read as another row's value only have their reading checked.
            for (const Probe &probe : rows.ends)
                row(probe.what, {probe.text}, probe.verdict, probe.read, rows.goes, !rows.leavesSoundAlone);
            row(rows.inside.what, {rows.inside.text}, rows.inside.verdict, rows.inside.read, rows.goes, false);
            row("blanks around", {" \t" + rows.inside.text + "  ", "\n" + rows.inside.text}, rows.inside.verdict,
                rows.inside.read, false, false);
            row("empty, blanks only", {"", "   ", "\t"}, rows.empty, rows.emptyRead, false, false);
            row("not a number", texts(notANumber()), rows.notANumber, 0, false, false);
            row("not finite, or beyond every range", texts(refusedEverywhere()), Refused, 0, false, false);
        }
        if (!found)
            QTest::newRow(qPrintable(QString("%1: no rows").arg(field.editName)))
                << -1 << false << QStringList() << 0 << 0.0 << false << false;
    }
    // While "Reset md/fd" is ticked the deviant's carrier, depth and difference are not read: any
    // text is accepted, and the record holds the reset (the standard's carrier, the depth's start
    // of 50 %, no difference).
    const QVector<QPair<const char *, double>> reset{
        {"lineEditCarrierFreqDev", 1000}, {"lineEditModDepthDev", 50}, {"lineEditFreqDiffDev", 0}};
    for (const auto &field : reset) {
        int i = 0;
        while (i < fieldRows().size() && QLatin1String(fieldRows()[i].edit) != QLatin1String(field.first))
            ++i;
        QTest::newRow(qPrintable(QString("%1 (reset ticked): any text").arg(field.first)))
            << i << true << QStringList{"abc", "-1e400", "", "1e308"} << int(Accepted) << field.second << true
            << false;
    }
}

void HostileInputTest::panelFieldTexts()
{
    QFETCH(int, rowsIndex);
    QFETCH(bool, resetTicked);
    QFETCH(QStringList, texts);
    QFETCH(int, verdict);
    QFETCH(double, read);
    QFETCH(bool, go);
    QFETCH(bool, hear);
    if (rowsIndex < 0)
        QFAIL("a field of the panel's table without rows here: write its ends and verdicts");
    const FieldRows &rows = fieldRows()[rowsIndex];
    const PanelField *field = panelFieldNamed(rows.edit);
    QVERIFY(field);

    TestSupport::ModalAnswerer answerer;
    MainWindow window;
    QVERIFY(setUpBaseline(window, resetTicked ? Context::Defaults : rows.context, answerer));
    const QString playedBefore = playbackFingerprint(window.params);

    for (const QString &text : texts) {
        // Shown shortened: one text is 10000 characters long.
        const QString shown = QString("\"%1\"").arg(text.left(20));
        QLineEdit *edit = window.*field->edit;
        edit->setText(text);
        const QString before = recordFingerprint(window.params);
        answerer.seen.clear();
        if (verdict == Refused)
            answerer.answerBox(QMessageBox::Ok);
        window.pushButtonView->click();

        if (verdict == Refused) {
            QVERIFY2(answerer.seen.size() == 1, qPrintable(shown + " accepted, but must be refused"));
            QCOMPARE(answerer.seen[0].title, QString("Warning"));
            QVERIFY2(answerer.seen[0].text.contains(fieldName(*field)),
                     qPrintable(shown + " refused for another field: " + answerer.seen[0].text));
            QVERIFY2(recordFingerprint(window.params) == before, qPrintable(shown + " refused, but the record moved"));
            continue;
        }
        QVERIFY2(answerer.seen.isEmpty(),
                 qPrintable(shown + " refused, but must be accepted: " + answerer.seen.value(0).text));
        const SessionParameters &p = window.params;
        const double stored = recordValue(*field, p) * scaleFactor(field->scale, p.carrierFreq[0]);
        QVERIFY2(same(stored, read), qPrintable(QString("%1 accepted as %2, not %3").arg(shown).arg(stored).arg(read)));
        for (int k = 0; k < 2; ++k)
            QCOMPARE(p.nSamples[k], int(std::floor(p.samplingRate * p.duration[k])));
        QVERIFY(p.nReversalsToCalc <= p.nReversals);
    }
    if (verdict == Accepted && go)
        goAndAnswer(window, answerer, hear, rows.leavesSoundAlone || resetTicked, playedBefore);
}

namespace {

// The name fields beside the table; read: what the record then holds.
enum NameField { SubjectCode, SessionNumber, Folder, FileName };

QString recordText(NameField field, const SessionParameters &p)
{
    switch (field) {
    case SubjectCode:
        return p.subCode;
    case SessionNumber:
        return QString::number(p.sesNum);
    case Folder:
        return p.filepath;
    case FileName:
        break;
    }
    return p.filename;
}

} // namespace

void HostileInputTest::nameFieldTexts_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("named");   // what the warning names
    QTest::addColumn<QString>("read");

    const QString subject = "Subject code";
    const QString tooLong(300, QChar('x'));
    const QString nul = QString("a") + QChar(0) + "b";
    const QString home = QDir::homePath();
    auto row = [](const char *name, const char *edit, NameField field, const QString &text, Verdict verdict,
                  const QString &named, const QString &read) {
        QTest::newRow(name) << QString(edit) << int(field) << text << int(verdict) << named << read;
    };
    row("subject: a code", "lineEditSubCode", SubjectCode, "P7", Accepted, "", "P7");
    row("subject: empty", "lineEditSubCode", SubjectCode, "", Refused, subject, "");
    row("subject: blanks only", "lineEditSubCode", SubjectCode, "  \t", Refused, subject, "");
    row("subject: climbing out", "lineEditSubCode", SubjectCode, "../../x", Accepted, "", "../../x");
    row("subject: NUL", "lineEditSubCode", SubjectCode, nul, Accepted, "", nul);
    row("subject: format specifiers", "lineEditSubCode", SubjectCode, "%s%n", Accepted, "", "%s%n");
    row("subject: 300 characters", "lineEditSubCode", SubjectCode, tooLong, Refused, subject, "");
    // 2 bytes each in UTF-8: the name's 255 bytes are passed long before its characters.
    row("subject: 120 accented letters", "lineEditSubCode", SubjectCode, QString(120, QChar(0xe9)), Refused,
        subject, "");
    row("session: 0", "lineEditSesNum", SessionNumber, "0", Accepted, "", "0");
    row("session: blanks around", "lineEditSesNum", SessionNumber, " 12 ", Accepted, "", "12");
    row("session: plus sign", "lineEditSesNum", SessionNumber, "+5", Accepted, "", "5");
    row("session: largest int", "lineEditSesNum", SessionNumber, "2147483647", Accepted, "", "2147483647");
    row("session: beyond int", "lineEditSesNum", SessionNumber, "2147483648", Refused, "Session", "");
    row("session: empty", "lineEditSesNum", SessionNumber, "", Refused, "Session", "");
    row("session: negative", "lineEditSesNum", SessionNumber, "-1", Refused, "Session", "");
    row("session: a fraction", "lineEditSesNum", SessionNumber, "1.5", Refused, "Session", "");
    row("session: locale comma", "lineEditSesNum", SessionNumber, "1,5", Refused, "Session", "");
    row("session: letters", "lineEditSesNum", SessionNumber, "abc", Refused, "Session", "");
    row("folder: absolute", "lineEditFilepath", Folder, "/tmp", Accepted, "", "/tmp");
    row("folder: home", "lineEditFilepath", Folder, "~", Accepted, "", home);
    row("folder: in the home folder", "lineEditFilepath", Folder, "~/Results", Accepted, "", home + "/Results");
    row("folder: empty", "lineEditFilepath", Folder, "", Refused, "Filepath", "");
    row("folder: relative", "lineEditFilepath", Folder, "Results", Refused, "Filepath", "");
    row("folder: blanks only", "lineEditFilepath", Folder, "  ", Refused, "Filepath", "");
    row("file name: a name", "lineEditFilename", FileName, "run.txt", Accepted, "", "run.txt");
    row("file name: 300 characters", "lineEditFilename", FileName, tooLong, Refused, subject, "");
}

void HostileInputTest::nameFieldTexts()
{
    QFETCH(QString, edit);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, verdict);
    QFETCH(QString, named);
    QFETCH(QString, read);

    TestSupport::ModalAnswerer answerer;
    MainWindow window;
    QVERIFY(setUpBaseline(window, Context::Defaults, answerer));
    const QString playedBefore = playbackFingerprint(window.params);
    TestSupport::panelEdit(window, edit)->setText(text);
    // Typing a subject code or session already stores it (and the name it makes); the reading must
    // move nothing more.
    const QString before = recordFingerprint(window.params);
    if (verdict == Refused)
        answerer.answerBox(QMessageBox::Ok);
    window.pushButtonView->click();

    if (verdict == Refused) {
        QVERIFY2(answerer.seen.size() == 1, "accepted, but must be refused");
        QCOMPARE(answerer.seen[0].title, QString("Warning"));
        QVERIFY2(answerer.seen[0].text.contains("\n" + named + ":"), qPrintable(answerer.seen[0].text));
        QCOMPARE(recordFingerprint(window.params), before);
        return;
    }
    QVERIFY2(answerer.seen.isEmpty(),
             qPrintable("refused, but must be accepted: " + answerer.seen.value(0).text));
    QCOMPARE(recordText(NameField(field), window.params), read);
    goAndAnswer(window, answerer, false, true, playedBefore);
}

PELMORA_TEST_MAIN(HostileInputTest)
#include "tst_hostileinput.moc"
