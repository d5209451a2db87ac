#include "testsupport.h"
#include "reusedwindow.h"

#include "procedure/version.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"
#include "procedure/trackrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

// Settings kept in a file: "Save settings…" and "Load settings…", and a run's parameters file
// loaded as settings ("run again as then"). A file that is not one, holds refused values or comes
// from a newer program, changes nothing.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase() { reused.clear(); }
    void parametersFileGivesThePanelThatMadeIt();
    void savedSettingsLoadBack();
    void calibrationTableLoadsBack();
    void refused_data();
    void refused();
    void earlierVersionsFile();
    void earlierVersionsLoad_data();
    void earlierVersionsLoad();
    void laterVersion_data();
    void laterVersion();

private:
    QTemporaryDir folder;
    ReusedWindows reused;   // one window for each function's rows, its panel as at start-up
};

namespace {

void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
}

// A panel far from the defaults in every field.
void setUpPanel(MainWindow &w, const QString &folder)
{
    w.comboBoxSesType->setCurrentIndex(0);
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(0);
    w.checkBoxResetMdFd->setChecked(false);
    w.comboBoxRule->setCurrentIndex(ThreeDownOneUpRule);
    type(w.lineEditCarrierFreqStd, "500");
    type(w.lineEditCarrierFreqDev, "470.5");
    type(w.lineEditModFreqStd, "20");
    type(w.lineEditModFreqDev, "25");
    type(w.lineEditModDepthStd, "10");
    type(w.lineEditModDepthDev, "12.345678");
    type(w.lineEditFreqDiffDev, "30");
    type(w.lineEditDurationStd, "300");
    type(w.lineEditDurationDev, "350");
    type(w.lineEditNumReversals, "6");
    type(w.lineEditReversalsToCalc, "4");
    type(w.lineEditSilentInterval, "500");
    type(w.lineEditSamplingRate, "44100");
    type(w.lineEditRunsInSession, "3");
    w.lineEditSubCode->setText("P7 ü");   // QTest types ASCII only
    type(w.lineEditSesNum, "12");
    type(w.lineEditFilepath, folder);
    w.checkBoxSaveData->setChecked(true);
    w.checkBoxFeedback->setChecked(false);   // practice ticked it; unticked on purpose
}

// Everything the experimenter can see of the panel.
QStringList panelState(MainWindow &w)
{
    QStringList state;
    for (QLineEdit *edit : w.findChildren<QLineEdit *>())
        state << edit->text();
    for (QComboBox *box : w.findChildren<QComboBox *>())
        state << QString::number(box->currentIndex());
    for (QCheckBox *box : w.findChildren<QCheckBox *>())
        state << (box->isChecked() ? "ticked" : "unticked");
    return state;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Loads path into the window, answering the warning it may give; the warning's text, or empty.
QString load(MainWindow &w, const QString &path, bool *loaded)
{
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    *loaded = w.loadSettings(path);
    if (answerer.seen.isEmpty())
        return QString();
    if (answerer.seen.first().title != "Warning")
        return "a box titled " + answerer.seen.first().title;
    return answerer.seen.first().text;
}

} // namespace

void SettingsTest::parametersFileGivesThePanelThatMadeIt()
{
    MainWindow first;
    setUpPanel(first, folder.path());
    first.pushButtonView->click();
    QCOMPARE(first.params.runsInSession, 3);
    // A frequency run plays its deviant from the difference (500 Hz less 30 Hz), not the typed 470.5.
    QCOMPARE(first.params.carrierFreq[1], 470.0);
    // The parameters file exactly as a saved run writes it, its results saved under another name.
    const QString results = folder.filePath("elsewhere.txt");
    writeFile(parametersPath(results), parametersText(first.currentRunRecord(), results));

    MainWindow second;
    bool loaded = false;
    QCOMPARE(load(second, parametersPath(results), &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(second.lineEditFilename->text(), first.lineEditFilename->text());
    second.pushButtonView->click();
    // The same record in every panel value, and so the same sounds.
    QCOMPARE(panelObject(second.params), panelObject(first.params));
    QCOMPARE(second.soundSet->soundStd, first.soundSet->soundStd);
    QCOMPARE(second.soundSet->soundDev, first.soundSet->soundDev);
    QVERIFY(!second.checkBoxFeedback->isChecked());
    QCOMPARE(second.comboBoxSesType->currentText(), QString("practice"));
    QCOMPARE(second.comboBoxRule->currentIndex(), int(ThreeDownOneUpRule));
    QCOMPARE(second.params.rule, int(ThreeDownOneUpRule));
    const QJsonObject written = TestSupport::readJson(parametersPath(results));
    QCOMPARE(written.value("panel").toObject().value("rule").toString(), QString("3-down 1-up"));
    QCOMPARE(written.value("target_p").toDouble(), std::cbrt(0.5));
}

void SettingsTest::savedSettingsLoadBack()
{
    MainWindow first;
    setUpPanel(first, folder.path());
    first.checkBoxResetMdFd->setChecked(true);   // the deviant is saved as the reset makes it
    first.checkBoxFeedback->setChecked(true);
    const QString path = folder.filePath("saved settings.json");
    QVERIFY(first.saveSettings(path));
    const QJsonObject saved = TestSupport::readJson(path);
    QCOMPARE(saved.value("program").toString(), QString("Pelmora"));
    QCOMPARE(saved.value("panel").toObject().value("frequency_difference_deviant_hz").toDouble(), 25.0);
    QCOMPARE(saved.value("panel").toObject().value("feedback").toBool(), true);

    MainWindow second;
    bool loaded = false;
    QCOMPARE(load(second, path, &loaded), QString());
    QVERIFY(loaded);
    first.pushButtonView->click();
    second.pushButtonView->click();
    QCOMPARE(panelObject(second.params), panelObject(first.params));
    QVERIFY(second.checkBoxResetMdFd->isChecked());
    QVERIFY(second.checkBoxFeedback->isChecked());

    // A panel that could not run is not saved.
    type(first.lineEditDurationStd, "0");
    const QString refused = folder.filePath("refused.json");
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    QVERIFY(!first.saveSettings(refused));
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen.first().text.contains("Duration (ms), Standard"));
    QVERIFY(!QFile::exists(refused));
}

// The calibration table goes into a settings file and comes back from it, and from a run's
// parameters file; a file without one (an older program's, or saved without) loads with none, its
// single figure calibrating as before.
void SettingsTest::calibrationTableLoadsBack()
{
    MainWindow first;
    first.comboBoxEar->setCurrentIndex(LeftEar);
    for (const auto &entry : {qMakePair(QString("250"), QString("84")), qMakePair(QString("1000"), QString("90"))}) {
        first.lineEditToneFrequency->setText(entry.first);
        first.lineEditCalibration->setText(entry.second);
        first.pushButtonEnterCalibration->click();
    }
    QCOMPARE(first.calibrationTable.size(), 2);
    first.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
    type(first.lineEditCarrierFreqStd, "500");
    type(first.lineEditFilepath, folder.path());
    const QString path = folder.filePath("calibrated settings.json");
    QVERIFY(first.saveSettings(path));
    QCOMPARE(TestSupport::readJson(path).value("calibration_table").toArray(),
             calibrationTableJson(first.calibrationTable));

    MainWindow second;
    bool loaded = false;
    QCOMPARE(load(second, path, &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(calibrationTableJson(second.calibrationTable), calibrationTableJson(first.calibrationTable));
    QCOMPARE(second.labelCalibrationTable->text(), first.labelCalibrationTable->text());
    second.pushButtonView->click();
    // At the sinusoid's 500 Hz, half-way from 250 to 1000 Hz in log frequency.
    QVERIFY2(std::fabs(second.params.calibration - 87.0) < 1e-12,
             qPrintable(QString::number(second.params.calibration)));

    // A run's parameters file gives its table back.
    const QString results = folder.filePath("calibrated run.txt");
    writeFile(parametersPath(results), parametersText(second.currentRunRecord(), results));
    MainWindow third;
    QCOMPARE(load(third, parametersPath(results), &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(calibrationTableJson(third.calibrationTable), calibrationTableJson(first.calibrationTable));

    // A file with no table: none after it, and its single figure calibrates.
    MainWindow plain;
    plain.lineEditCalibration->setText("95");
    type(plain.lineEditFilepath, folder.path());
    const QString plainPath = folder.filePath("plain settings.json");
    QVERIFY(plain.saveSettings(plainPath));
    QVERIFY(!TestSupport::readJson(plainPath).contains("calibration_table"));
    QCOMPARE(load(third, plainPath, &loaded), QString());
    QVERIFY(loaded);
    QVERIFY(third.calibrationTable.isEmpty());
    QCOMPARE(third.labelCalibrationTable->text(), QString("Calibration table: none"));
    third.pushButtonView->click();
    QCOMPARE(third.params.calibration, 95.0);
    const QJsonObject plainRun = QJsonDocument::fromJson(parametersText(third.currentRunRecord(), results)).object();
    QVERIFY(!plainRun.contains("calibration_table") && !plainRun.contains("calibration_frequency_hz"));
}

namespace {

// This program's version with its minor number changed: "<major>.<minor>".
QByteArray version(int major, int minor)
{
    return QByteArray::number(major) + "." + QByteArray::number(minor);
}

int ownMajor()
{
    return QString::fromLatin1(Version::programVersion).section('.', 0, 0).toInt();
}

int ownMinor()
{
    return QString::fromLatin1(Version::programVersion).section('.', 1, 1).toInt();
}

} // namespace

void SettingsTest::refused_data()
{
    // "key=JSON value" or "-key" to remove, in the panel ("top:" before it: at the top level), or
    // "text:" and a whole text
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("named");   // what the warning must name

    QTest::newRow("not JSON") << QByteArray("text:{\"panel\": ") << "not a settings or parameters file";
    QTest::newRow("a JSON array") << QByteArray("text:[1, 2]") << "not a settings or parameters file";
    QTest::newRow("another program's") << QByteArray("text:{\"program\": \"x\", \"panel\": {}}") << "no \"panel\"";
    QTest::newRow("empty file") << QByteArray("text:") << "not a settings or parameters file";
    QTest::newRow("a key missing") << QByteArray("-duration_standard_ms") << "duration_standard_ms: missing";
    // An earlier version's file has no runs_in_session: that version ran one run (loads, see below).
    QTest::newRow("an unknown key") << QByteArray("volume_db=3") << "volume_db: not a setting";
    QTest::newRow("text for a number") << QByteArray("number_of_reversals=\"14\"") << "number_of_reversals: a whole number";
    QTest::newRow("fraction for a count") << QByteArray("number_of_reversals=12.5") << "number_of_reversals: a whole number";
    QTest::newRow("null") << QByteArray("sampling_rate_hz=null") << "sampling_rate_hz: a number";
    QTest::newRow("out of range") << QByteArray("duration_deviant_ms=0") << "Duration (ms), Deviant";
    QTest::newRow("too many runs") << QByteArray("runs_in_session=101") << "Runs in session";
    QTest::newRow("unknown choice") << QByteArray("sound_type=\"pink\"") << "sound_type: one of";
    QTest::newRow("noise with carrier frequency")
        << QByteArray("main_parameter=\"carrier frequency\"") << "a noise carrier only";
    QTest::newRow("alias") << QByteArray("modulation_frequency_standard_hz=30000") << "half the sampling rate";
    QTest::newRow("flag as number") << QByteArray("feedback=1") << "feedback: true or false";
    QTest::newRow("a calibration table's entry at 0 Hz")
        << QByteArray(R"(top:calibration_table=[{"frequency_hz": 0, "ear": "left", "db_spl_at_0_db_fs": 90}])")
        << "calibration_table, entry 1: frequency_hz more than 0";
    QTest::newRow("a calibration table not a list") << QByteArray("top:calibration_table=90")
                                                    << "calibration_table: a list";
    QTest::newRow("unknown rule") << QByteArray("rule=\"1-down 1-up\"")
                                  << "rule: one of \"weighted up-down\", \"2-down 1-up\", \"3-down 1-up\"";
    QTest::newRow("rule as a number") << QByteArray("rule=1") << "rule: one of";

    // A newer program's file: its version later than this program's (compared as numbers), or a
    // top-level key this program does not know.
    auto newer = [](const char *name, const QByteArray &later) {
        QTest::newRow(name) << "top:version=\"" + later + "\"" << "version: " + QString(later) + ", of a newer program";
    };
    newer("version 9.99", "9.99");
    newer("the next minor version", version(ownMajor(), ownMinor() + 1));
    // As a decimal fraction the same as this program's: later as a number.
    newer("ten times the minor number", version(ownMajor(), 10 * ownMinor()));
    newer("the next major version", version(ownMajor() + 1, 0));
    QTest::newRow("an unknown top-level key") << QByteArray("top:speed_of_light=1") << "speed_of_light: not a key";
    QTest::newRow("three numbers") << QByteArray("top:version=\"0.1.2\"") << "version: \"0.1.2\" is not a version";
    QTest::newRow("a version in words") << QByteArray("top:version=\"new\"") << "version: \"new\" is not a version";
    QTest::newRow("a version as a number") << QByteArray("top:version=0.1") << "version: not a text";
    QTest::newRow("no version") << QByteArray("top:-version") << "version: missing";
}

void SettingsTest::refused()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, named);

    // The start-up panel saved, then damaged; what the damaged file is loaded into is the same
    // window, its panel again as at start-up and then typed into.
    MainWindow &source = reused.fresh();
    const QString good = folder.filePath("good.json");
    QVERIFY(source.saveSettings(good));
    QByteArray text;
    if (change.startsWith("text:")) {
        text = change.mid(5);
    } else {
        QJsonObject object = TestSupport::readJson(good);
        QJsonObject panel = object.value("panel").toObject();
        const bool top = change.startsWith("top:");
        if (top)
            change = change.mid(4);
        QJsonObject &changed = top ? object : panel;
        if (change.startsWith('-')) {
            changed.remove(QString::fromLatin1(change.mid(1)));
        } else {
            const int eq = change.indexOf('=');
            const QJsonDocument value = QJsonDocument::fromJson("[" + change.mid(eq + 1) + "]");
            changed[QString::fromLatin1(change.left(eq))] = value.array().first();
        }
        if (!top)
            object["panel"] = panel;
        text = QJsonDocument(object).toJson();
    }
    const QString path = folder.filePath("damaged.json");
    writeFile(path, text);

    MainWindow &window = reused.fresh();
    type(window.lineEditSubCode, "KEEP");
    type(window.lineEditDurationStd, "123");
    const QStringList before = panelState(window);
    bool loaded = true;
    const QString warning = load(window, path, &loaded);
    QVERIFY(!loaded);
    QVERIFY2(warning.contains(named), qPrintable(warning));
    QVERIFY2(warning.contains(path), qPrintable(warning));
    QCOMPARE(panelState(window), before);
}

// A parameters file from before sessions, feedback and the rule's choice: those runs were single
// runs without feedback, on the weighted up-down, and load as such.
void SettingsTest::earlierVersionsFile()
{
    MainWindow source;
    const QString path = folder.filePath("earlier.json");
    QVERIFY(source.saveSettings(path));
    QJsonObject object = TestSupport::readJson(path);
    QJsonObject panel = object.value("panel").toObject();
    panel.remove("runs_in_session");
    panel.remove("feedback");
    panel.remove("rule");
    object["panel"] = panel;
    object.remove("target_p");
    writeFile(path, QJsonDocument(object).toJson());

    MainWindow window;
    type(window.lineEditRunsInSession, "4");
    window.checkBoxFeedback->setChecked(true);
    window.comboBoxRule->setCurrentIndex(TwoDownOneUpRule);
    bool loaded = false;
    QCOMPARE(load(window, path, &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(window.lineEditRunsInSession->text(), QString("1"));
    QVERIFY(!window.checkBoxFeedback->isChecked());
    QCOMPARE(window.comboBoxRule->currentIndex(), int(WeightedUpDownRule));
}

void SettingsTest::earlierVersionsLoad_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("this program's") << QString::fromLatin1(Version::programVersion);
    QTest::newRow("the minor number less one") << QString(version(ownMajor(), ownMinor() - 1));
    // Later as a decimal fraction (0.7 against 0.62), earlier as a number.
    QTest::newRow("the first digit of the minor number, plus one")
        << QString(version(ownMajor(), QByteArray::number(ownMinor()).left(1).toInt() + 1));
    QTest::newRow("0.1") << "0.1";
}

// A file of this program's version, or an earlier one, loads.
void SettingsTest::earlierVersionsLoad()
{
    QFETCH(QString, version);
    QVERIFY2(ownMinor() >= 10, "the rows' earlier versions need a minor number of two digits");
    MainWindow source;
    type(source.lineEditDurationStd, "321");
    const QString path = folder.filePath("versioned.json");
    QVERIFY(source.saveSettings(path));
    QJsonObject object = TestSupport::readJson(path);
    object["version"] = version;
    writeFile(path, QJsonDocument(object).toJson());

    MainWindow window;
    bool loaded = false;
    QCOMPARE(load(window, path, &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(window.lineEditDurationStd->text(), QString("321.00"));
}

void SettingsTest::laterVersion_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("later");   // a later than b
    QTest::newRow("9.99, 1.4") << "9.99" << "1.4" << true;
    QTest::newRow("1.4, 9.99") << "1.4" << "9.99" << false;
    QTest::newRow("1.10, 1.9: numbers, not fractions") << "1.10" << "1.9" << true;
    QTest::newRow("1.9, 1.10") << "1.9" << "1.10" << false;
    QTest::newRow("0.7, 0.62") << "0.7" << "0.62" << false;
    QTest::newRow("the same") << "0.62" << "0.62" << false;
    QTest::newRow("leading zero: the same number") << "0.062" << "0.62" << false;
    QTest::newRow("a new major") << "2.0" << "1.99" << true;
    QTest::newRow("largest numbers") << "999999999.999999999" << "0.62" << true;
    QTest::newRow("too many digits") << "1234567890.1" << "0.62" << false;
    QTest::newRow("three numbers") << "1.2.3" << "0.62" << false;
    QTest::newRow("a sign") << "+1.2" << "0.62" << false;
    QTest::newRow("blanks") << " 1.2" << "0.62" << false;
    QTest::newRow("empty") << "" << "0.62" << false;
}

// Versions compared as two whole numbers; a text of another form is later than nothing.
void SettingsTest::laterVersion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, later);
    QCOMPARE(::laterVersion(a, b), later);
}

PELMORA_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
