/*
 * Checks looking up, building, printing and storing a calibration table. The lookups and the
 * ordering test start from one shared fixture, built afresh for each use, so no test depends on
 * what another left behind. Lookups go through calibrationAt, which reports a figure or a refusal
 * text; the file tests pass a table through JSON and back, or feed the reader bad JSON and look
 * for the problem it names. Expected numbers are worked out here apart from the table's own code.
 */
#include "coretestsupport.h"

#include "procedure/calibrationtable.h"
#include "procedure/sessionchoices.h"

#include <QJsonDocument>

#include <cmath>

// The calibration table on its own: the figure at a frequency and ear, between entries linear in dB
// over log frequency, and every frequency it has no figure for refused by name.
class CalibrationTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
    // so the two must be renamed together.
    void figureAt_data();
    void figureAt();
    void refusals_data();
    void refusals();
    void entriesReplaceAndOrder();
    void fileRoundTrip();
    void fileRefusals_data();
    void fileRefusals();
};

namespace {

// Left: 250, 1000 and 4000 Hz; right: 1000 Hz alone; both ears: 125 and 8000 Hz.
CalibrationTable lab()
{
    // The entries go in out of order, by ear and by frequency, so the ordering test shows that
    // withCalibrationEntry sorts them. It returns the new table, hence the assignment back.
    CalibrationTable table;
    for (const CalibrationEntry &entry :
         {CalibrationEntry{1000.0, LeftEar, 90.0}, CalibrationEntry{250.0, LeftEar, 84.0},
          CalibrationEntry{4000.0, LeftEar, 96.5}, CalibrationEntry{1000.0, RightEar, 91.25},
          CalibrationEntry{8000.0, BothEars, 80.0}, CalibrationEntry{125.0, BothEars, 86.0}})
        table = withCalibrationEntry(table, entry);
    return table;
}

} // namespace

void CalibrationTableTest::figureAt_data()
{
    QTest::addColumn<double>("hz");
    // The ear is carried as an int, so rows cast the enumerator: a cell's type has to match its
    // column's and the one QFETCH names.
    QTest::addColumn<int>("ear");
    QTest::addColumn<double>("expected");   // dB SPL at 0 dB FS, written out
    QTest::newRow("on an entry") << 1000.0 << int(LeftEar) << 90.0;
    QTest::newRow("the lowest entry") << 250.0 << int(LeftEar) << 84.0;
    QTest::newRow("the highest entry") << 4000.0 << int(LeftEar) << 96.5;
    // 500 Hz is half-way between 250 and 1000 Hz in log frequency.
    QTest::newRow("the octave's middle") << 500.0 << int(LeftEar) << 87.0;
    // The frequency is 1000 · 4^(1/3), about 1587.4 Hz, and the figure 90 + 6.5/3, about 92.17 dB.
    QTest::newRow("a third of the way in log frequency")
        << 1000.0 * std::pow(4.0, 1.0 / 3.0) << int(LeftEar) << 90.0 + 6.5 / 3.0;
    // log 2.5 / log 4 is about 0.661, which gives about 94.30 dB. Interpolating linearly in Hz
    // would put 2500 Hz half-way and give 93.25.
    QTest::newRow("not linear in frequency: 2500 Hz")
        << 2500.0 << int(LeftEar) << 90.0 + 6.5 * std::log(2.5) / std::log(4.0);
    QTest::newRow("a single entry, at its frequency") << 1000.0 << int(RightEar) << 91.25;
    // From 125 to 8000 Hz is a factor of 64 and 1000 Hz is 8 times 125, so it lies half-way: 86 -
    // 3 = 83 dB. Taking the left ear's entry would give 90.
    QTest::newRow("both ears: their own entries, not the left's")
        << 1000.0 << int(BothEars) << 86.0 + (80.0 - 86.0) * std::log(8.0) / std::log(64.0);
}

void CalibrationTableTest::figureAt()
{
    QFETCH(double, hz);
    QFETCH(int, ear);
    QFETCH(double, expected);
    const CalibrationFigure figure = calibrationAt(lab(), hz, ear);
    QVERIFY2(figure.refusal.isEmpty(), qPrintable(figure.refusal));
    // The tolerance leaves room for rounding in the logarithms only. Seventeen significant digits
    // tell two neighbouring doubles apart, so a failure this small still shows in the message.
    QVERIFY2(std::fabs(figure.dbSplAt0DbFs - expected) < 1e-12,
             qPrintable(QString("%1, expected %2").arg(figure.dbSplAt0DbFs, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

void CalibrationTableTest::refusals_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("ear");
    QTest::addColumn<QStringList>("named");   // what the refusal must say
    // Just outside the range, so the message must give the frequency unrounded; shown as 250 Hz it
    // would seem to contradict the range beside it.
    QTest::newRow("below the lowest entry")
        << 249.99 << int(LeftEar) << QStringList{"249.99 Hz", "\"left\"", "250 to 4000 Hz", "not extrapolated"};
    QTest::newRow("above the highest entry")
        << 4000.5 << int(LeftEar) << QStringList{"4000.5 Hz", "\"left\"", "250 to 4000 Hz"};
    QTest::newRow("beside a single entry") << 1000.01 << int(RightEar) << QStringList{"1000.01 Hz", "1000 Hz only"};
    QTest::newRow("within another ear's range, outside this one's")
        << 125.0 << int(LeftEar) << QStringList{"125 Hz", "250 to 4000 Hz"};
    QTest::newRow("0 Hz") << 0.0 << int(LeftEar) << QStringList{"not a frequency"};
    // NaN compares false with both ends of a range, so "below the lowest or above the highest"
    // would not catch it.
    QTest::newRow("NaN") << std::nan("") << int(LeftEar) << QStringList{"not a frequency"};
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << int(LeftEar)
                              << QStringList{"not a frequency"};
}

void CalibrationTableTest::refusals()
{
    QFETCH(double, hz);
    QFETCH(int, ear);
    QFETCH(QStringList, named);
    const CalibrationFigure figure = calibrationAt(lab(), hz, ear);
    // A refused figure is NaN, not 0, which could pass for a level. NaN is unequal to itself, so
    // it is tested with isnan.
    QVERIFY(std::isnan(figure.dbSplAt0DbFs));
    for (const QString &word : named)
        QVERIFY2(figure.refusal.contains(word), qPrintable(figure.refusal + " lacks " + word));
    // An ear without entries takes no other ear's: refused, naming the ears the table has.
    CalibrationTable leftOnly;
    // Appending directly keeps the order of the source, so leftOnly stays sorted as a table must
    // be.
    for (const CalibrationEntry &entry : lab())
        if (entry.ear == LeftEar)
            leftOnly << entry;
    const CalibrationFigure none = calibrationAt(leftOnly, 1000.0, RightEar);
    QVERIFY(std::isnan(none.dbSplAt0DbFs));
    QVERIFY2(none.refusal.contains("1000 Hz: the calibration table has no figure for the ear \"right\" (it has "
                                   "figures for the ear \"left\")"),
             qPrintable(none.refusal));
}

void CalibrationTableTest::entriesReplaceAndOrder()
{
    CalibrationTable table = lab();
    QCOMPARE(table.size(), 6);
    // Ordered by ear, then frequency, whatever the order of entry.
    for (int i = 1; i < table.size(); ++i)
        QVERIFY(table[i - 1].ear < table[i].ear ||
                (table[i - 1].ear == table[i].ear && table[i - 1].frequencyHz < table[i].frequencyHz));
    // A second figure at a frequency and ear replaces the first; another ear's stays.
    table = withCalibrationEntry(table, {1000.0, LeftEar, 92.0});
    QCOMPARE(table.size(), 6);
    QCOMPARE(calibrationAt(table, 1000.0, LeftEar).dbSplAt0DbFs, 92.0);
    QCOMPARE(calibrationAt(table, 1000.0, RightEar).dbSplAt0DbFs, 91.25);
    // Ears are grouped as both, left, right, with figures to two decimals; the 92.00 also shows
    // that the replacement took the old entry's place.
    QCOMPARE(calibrationTableText(table),
             QString("both: 125 Hz 86.00, 8000 Hz 80.00 dB SPL\nleft: 250 Hz 84.00, 1000 Hz 92.00, 4000 Hz 96.50 dB "
                     "SPL\nright: 1000 Hz 91.25 dB SPL"));
    QCOMPARE(calibrationTableText(CalibrationTable()), QString("none"));
    // A sinusoid's run is read at its carrier, a noise's at 1 kHz whatever its carrier field.
    QCOMPARE(calibrationFrequencyOf(SinusoidCarrier, 2500.0), 2500.0);
    QCOMPARE(calibrationFrequencyOf(NoiseCarrier, 2500.0), 1000.0);
}

void CalibrationTableTest::fileRoundTrip()
{
    // More digits than the printed form keeps, so rounding on the way to the file would show.
    const CalibrationTable table = withCalibrationEntry(lab(), {1234.5678, RightEar, 93.123456789});
    const QByteArray text = QJsonDocument(calibrationTableJson(table)).toJson();
    CalibrationTable read;
    const QStringList problems = readCalibrationTable(QJsonDocument::fromJson(text).array(), &read);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    // A mismatch returns from the function here, which keeps the loop below from indexing past the
    // end of the table read.
    QCOMPARE(read.size(), table.size());
    for (int i = 0; i < table.size(); ++i) {
        QCOMPARE(read[i].frequencyHz, table[i].frequencyHz);
        QCOMPARE(read[i].ear, table[i].ear);
        QCOMPARE(read[i].dbSplAt0DbFs, table[i].dbSplAt0DbFs);
    }
    // The space after each colon comes from toJson's default indented format; compact output would
    // not match.
    QVERIFY(text.contains("\"ear\": \"right\"") && text.contains("\"frequency_hz\": 1234.5678"));
}

void CalibrationTableTest::fileRefusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("named");
    // Valid by itself, so rows that use it fail only for what is put beside it. Entries are
    // numbered from 1 in the problems.
    const QByteArray good = R"({"frequency_hz": 1000, "ear": "left", "db_spl_at_0_db_fs": 90})";
    QTest::newRow("not a list") << QByteArray(R"({"a": 1})") << "calibration_table: a list";
    QTest::newRow("an entry not an object") << "[" + good + ", 5]" << "entry 2: an object";
    QTest::newRow("a key missing") << QByteArray(R"([{"frequency_hz": 1000, "ear": "left"}])") << "entry 1: an object";
    QTest::newRow("a key too many")
        << QByteArray(R"([{"frequency_hz": 1000, "ear": "left", "db_spl_at_0_db_fs": 90, "x": 1}])") << "entry 1";
    QTest::newRow("0 Hz") << QByteArray(R"([{"frequency_hz": 0, "ear": "left", "db_spl_at_0_db_fs": 90}])")
                          << "entry 1: frequency_hz more than 0";
    QTest::newRow("a frequency as text")
        << QByteArray(R"([{"frequency_hz": "1000", "ear": "left", "db_spl_at_0_db_fs": 90}])") << "frequency_hz";
    QTest::newRow("an unknown ear") << QByteArray(R"([{"frequency_hz": 1000, "ear": "Left", "db_spl_at_0_db_fs": 90}])")
                                    << "ear \"both\", \"left\" or \"right\"";
    QTest::newRow("a figure above 200")
        << QByteArray(R"([{"frequency_hz": 1000, "ear": "left", "db_spl_at_0_db_fs": 200.5}])") << "0 to 200";
    // Unlike withCalibrationEntry, where a later figure replaces the earlier one, the reader
    // refuses a duplicate.
    QTest::newRow("two figures at one frequency and ear") << "[" + good + ", " + good + "]"
                                                          << "entry 2: a second figure at 1000 Hz";
}

void CalibrationTableTest::fileRefusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, named);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // The reader takes a QJsonValue, so the row whose top level is an object can reach it as one.
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // Starts with six entries, so a reader that cleared the table or kept the good first entry
    // alone would change the size compared below.
    CalibrationTable table = lab();
    const QStringList problems = readCalibrationTable(value, &table);
    QVERIFY2(problems.join("\n").contains(named), qPrintable(problems.join("\n")));
    // Nothing stored.
    QCOMPARE(table.size(), lab().size());
}

PELMORA_CORE_TEST_MAIN(CalibrationTableTest)
#include "tst_calibrationtable.moc"
