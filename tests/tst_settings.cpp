#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// Settings kept in a file: "Save settings…" and "Load settings…", and a run's parameters file
// loaded as settings ("run again as then"). A file that is not one, or holds refused values,
// changes nothing.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void parametersFileGivesThePanelThatMadeIt();
    void savedSettingsLoadBack();
    void refused_data();
    void refused();
    void earlierVersionsFile();

private:
    QTemporaryDir folder;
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
    QCOMPARE(second.soundStd, first.soundStd);
    QCOMPARE(second.soundDev, first.soundDev);
    QVERIFY(!second.checkBoxFeedback->isChecked());
    QCOMPARE(second.comboBoxSesType->currentText(), QString("practice"));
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

void SettingsTest::refused_data()
{
    QTest::addColumn<QByteArray>("change");   // "key=JSON value", "-key" to remove, or a whole text
    QTest::addColumn<QString>("named");       // what the warning must name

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
}

void SettingsTest::refused()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, named);

    MainWindow source;
    const QString good = folder.filePath("good.json");
    QVERIFY(source.saveSettings(good));
    QByteArray text;
    if (change.startsWith("text:")) {
        text = change.mid(5);
    } else {
        QJsonObject object = TestSupport::readJson(good);
        QJsonObject panel = object.value("panel").toObject();
        if (change.startsWith('-')) {
            panel.remove(QString::fromLatin1(change.mid(1)));
        } else {
            const int eq = change.indexOf('=');
            const QJsonDocument value = QJsonDocument::fromJson("[" + change.mid(eq + 1) + "]");
            panel[QString::fromLatin1(change.left(eq))] = value.array().first();
        }
        object["panel"] = panel;
        text = QJsonDocument(object).toJson();
    }
    const QString path = folder.filePath("damaged.json");
    writeFile(path, text);

    MainWindow window;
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

// A parameters file from before sessions and feedback: those runs were single runs without
// feedback, and load as such.
void SettingsTest::earlierVersionsFile()
{
    MainWindow source;
    const QString path = folder.filePath("earlier.json");
    QVERIFY(source.saveSettings(path));
    QJsonObject object = TestSupport::readJson(path);
    QJsonObject panel = object.value("panel").toObject();
    panel.remove("runs_in_session");
    panel.remove("feedback");
    object["panel"] = panel;
    writeFile(path, QJsonDocument(object).toJson());

    MainWindow window;
    type(window.lineEditRunsInSession, "4");
    window.checkBoxFeedback->setChecked(true);
    bool loaded = false;
    QCOMPARE(load(window, path, &loaded), QString());
    QVERIFY(loaded);
    QCOMPARE(window.lineEditRunsInSession->text(), QString("1"));
    QVERIFY(!window.checkBoxFeedback->isChecked());
}

PELMORA_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
