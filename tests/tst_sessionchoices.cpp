/*
 * Works the experimenter window's combo boxes and line edits and checks that the panel,
 * window.params and the proposed file name change together. Each test function, and each data row,
 * gets its own ModalAnswerer from init(), which cleanup() releases. Where a warning is expected,
 * its answer is queued before the action that opens it, and answerer->seen then tells what the box
 * said. Index 0 is sinusoid or carrier frequency and index 1 is noise or modulation depth, in the
 * combo boxes as in the record.
 */
#include "testsupport.h"

#include "experimenter/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The five session-choice slots and the two "Conflicting Parameters" warnings.
class SessionChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void init();
    void cleanup();

    void noiseIsRefusedWithCarrierFrequency();
    void carrierFrequencyIsRefusedWithNoise();
    void carrierFrequencyWithSinusoidResetsTheDeviant();
    void modulationDepthResetsTheDeviant();
    void reselectingTheCurrentItemCallsNothing_data();
    void reselectingTheCurrentItemCallsNothing();
    void typedSessionAndSubject_data();
    void typedSessionAndSubject();

private:
    // Answers the boxes a test queues; any other box fails the test instead of blocking it.
    TestSupport::ModalAnswerer *answerer = nullptr;
};

namespace {
const QString conflictTitle = "Conflicting Parameters";
const QString noiseConflict = "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                              "frequency'. Sound type will be changed to 'sinusoid'";
// Differs from noiseConflict only in the last sentence, which names the choice that gives way: the
// one the user has just changed.
const QString carrierConflict = "The sound type 'noise' is incompatible with the internal parameter 'carrier "
                                "frequency'. Internal parameter will be changed to 'modulation depth'";

// From the start-up state (noise, modulation depth) to sinusoid and carrier frequency, no box.
void toSinusoidCarrierFrequency(MainWindow &window)
{
    // The sound type has to change first: carrier frequency chosen while noise is still set would
    // open the conflict box.
    window.comboBoxSoundType->setCurrentIndex(0);
    window.comboBoxMainParameter->setCurrentIndex(0);
}
} // namespace

void SessionChoicesTest::init()
{
    answerer = new TestSupport::ModalAnswerer;
}

void SessionChoicesTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
}

void SessionChoicesTest::noiseIsRefusedWithCarrierFrequency()
{
    MainWindow window;
    window.show();
    toSinusoidCarrierFrequency(window);
    QCOMPARE(answerer->seen.size(), 0);

    // Queued ahead because the warning opens inside setCurrentIndex(), which comes back only once
    // the box is closed.
    answerer->answerBox(QMessageBox::Ok);
    window.comboBoxSoundType->setCurrentIndex(1);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->unexpected, 0);
    QCOMPARE(answerer->seen[0].title, conflictTitle);
    QCOMPARE(answerer->seen[0].text, noiseConflict);

    // The sound type falls back while the main parameter stays, the reverse of
    // carrierFrequencyIsRefusedWithNoise().
    QCOMPARE(window.comboBoxSoundType->currentText(), QString("sinusoid"));
    QCOMPARE(window.params.soundType, 0);
    QCOMPARE(window.comboBoxMainParameter->currentText(), QString("carrier frequency"));
    QCOMPARE(window.params.mainParameter, 0);
    QCOMPARE(window.lineEditFilename->text(), QString("SUB001_test001_sinusoid_carrier frequency.txt"));
    QCOMPARE(window.params.filename, window.lineEditFilename->text());
}

void SessionChoicesTest::carrierFrequencyIsRefusedWithNoise()
{
    MainWindow window;
    window.show();
    window.checkBoxResetMdFd->setChecked(false);
    // Values unlike the start-up ones, in the panel and in the record, so that the checks below
    // can pass only if the refusal rewrites both. The panel shows percent and the record holds a
    // fraction: 12.0000 goes with 0.12.
    window.lineEditModDepthDev->setText("12.0000");
    window.params.modDepth[1] = 0.12;

    answerer->answerBox(QMessageBox::Ok);
    window.comboBoxMainParameter->setCurrentIndex(0);
    QCOMPARE(answerer->seen.size(), 1);
    QCOMPARE(answerer->unexpected, 0);
    QCOMPARE(answerer->seen[0].title, conflictTitle);
    QCOMPARE(answerer->seen[0].text, carrierConflict);

    QCOMPARE(window.comboBoxMainParameter->currentText(), QString("modulation depth"));
    QCOMPARE(window.params.mainParameter, 1);
    QCOMPARE(window.params.soundType, 1);
    // Back at the modulation-depth start, ticked or not.
    QCOMPARE(window.lineEditModDepthDev->text(), QString("50.0000"));
    QCOMPARE(window.lineEditFreqDiffDev->text(), QString("0.0000"));
    QCOMPARE(window.lineEditCarrierFreqDev->text(), QString("1000.00"));
    QCOMPARE(window.params.modDepth[1], 0.5);
    QCOMPARE(window.params.freqDiff[1], 0.0);
    QCOMPARE(window.lineEditFilename->text(), QString("SUB001_test001_noise_modulation depth.txt"));
}

void SessionChoicesTest::carrierFrequencyWithSinusoidResetsTheDeviant()
{
    MainWindow window;
    window.checkBoxResetMdFd->setChecked(false);
    window.comboBoxSoundType->setCurrentIndex(0);
    // None of these three figures is a reset value, so a field that was left alone would be
    // noticed.
    window.lineEditModDepthDev->setText("77.0000");
    window.lineEditFreqDiffDev->setText("3.0000");
    window.lineEditCarrierFreqDev->setText("1234.00");

    window.comboBoxMainParameter->setCurrentIndex(0);
    QCOMPARE(answerer->seen.size(), 0);
    QCOMPARE(window.lineEditModDepthDev->text(), QString("0.0000"));
    QCOMPARE(window.lineEditFreqDiffDev->text(), QString("50.0000"));
    // The deviant carrier follows from the standard one and the difference: 1000 * (1 - 0.05) =
    // 950. The difference is shown in thousandths, 50.0000 for 0.05, unlike the modulation depth
    // with its hundredths.
    QCOMPARE(window.lineEditCarrierFreqDev->text(), QString("950.00"));
    QCOMPARE(window.params.modDepth[1], 0.0);
    QCOMPARE(window.params.freqDiff[1], 0.05);
    QCOMPARE(window.params.carrierFreq[1], 950.0);
    QCOMPARE(window.lineEditFilename->text(), QString("SUB001_test001_sinusoid_carrier frequency.txt"));
}

void SessionChoicesTest::modulationDepthResetsTheDeviant()
{
    // The reset follows the standard carrier of the record, not an unread panel text.
    MainWindow window;
    window.checkBoxResetMdFd->setChecked(false);
    toSinusoidCarrierFrequency(window);
    window.lineEditCarrierFreqStd->setText("500");
    window.pushButtonView->click();
    // View has taken the 500 into the record, while this 700 stays in the panel alone. With a
    // difference of zero the deviant equals the standard, so 500.00 below shows which of the two
    // was used.
    window.lineEditCarrierFreqStd->setText("700");

    window.comboBoxMainParameter->setCurrentIndex(1);
    QCOMPARE(window.lineEditModDepthDev->text(), QString("50.0000"));
    QCOMPARE(window.lineEditFreqDiffDev->text(), QString("0.0000"));
    QCOMPARE(window.lineEditCarrierFreqDev->text(), QString("500.00"));
    QCOMPARE(window.params.carrierFreq[1], 500.0);
}

void SessionChoicesTest::reselectingTheCurrentItemCallsNothing_data()
{
    QTest::addColumn<QString>("combo");
    QTest::newRow("session type") << "sesType";
    QTest::newRow("sound type") << "soundType";
    QTest::newRow("main parameter") << "mainParameter";
}

void SessionChoicesTest::reselectingTheCurrentItemCallsNothing()
{
    QFETCH(QString, combo);
    MainWindow window;
    // Any name other than the first two selects the main parameter, so a further data row needs
    // its own branch here.
    QComboBox *box = combo == "sesType"     ? window.comboBoxSesType
                     : combo == "soundType" ? window.comboBoxSoundType
                                            : window.comboBoxMainParameter;
    // Marks that any slot would overwrite: the file name and the deviant's fields.
    window.lineEditFilename->setText("marked");
    window.lineEditModDepthDev->setText("12.0000");

    // The same choice is made again from code and then by keyboard, as either way could reach a
    // slot.
    box->setCurrentIndex(box->currentIndex());
    QTest::keyClick(box, Qt::Key_End);   // already the last item
    QCOMPARE(window.lineEditFilename->text(), QString("marked"));
    QCOMPARE(window.lineEditModDepthDev->text(), QString("12.0000"));

    QCOMPARE(answerer->seen.size(), 0);

    // A real change does reach the slot (so the marks above would have shown a call); "carrier
    // frequency" with noise is refused on the way.
    const bool conflict = combo == "mainParameter";
    if (conflict)
        answerer->answerBox(QMessageBox::Ok);
    QTest::keyClick(box, Qt::Key_Home);
    // Holds for the refused change too, since falling back to modulation depth also writes the
    // file name anew.
    QVERIFY(window.lineEditFilename->text() != "marked");
    QCOMPARE(answerer->seen.size(), conflict ? 1 : 0);
    QCOMPARE(answerer->unexpected, 0);
}

void SessionChoicesTest::typedSessionAndSubject_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("sesNum");
    QTest::addColumn<QString>("filename");

    QTest::newRow("session 12") << "SUB001" << "12" << 12 << "SUB001_test012_noise_modulation depth.txt";
    // Text that is not a whole number counts as session 0. The next row shows that leading digits
    // are not rescued: "12a" gives 0, not 12.
    QTest::newRow("a letter") << "SUB001" << "a" << 0 << "SUB001_test000_noise_modulation depth.txt";
    QTest::newRow("digits then a letter") << "SUB001" << "12a" << 0 << "SUB001_test000_noise_modulation depth.txt";
    // The number is filled with zeros on the left to three characters and the minus sign counts as
    // one of them, hence "0-5".
    QTest::newRow("minus five") << "SUB001" << "-5" << -5 << "SUB001_test0-5_noise_modulation depth.txt";
    QTest::newRow("subject P7") << "P7" << "3" << 3 << "P7_test003_noise_modulation depth.txt";
    QTest::newRow("subject with blanks") << "A B" << "1" << 1 << "A B_test001_noise_modulation depth.txt";
}

void SessionChoicesTest::typedSessionAndSubject()
{
    QFETCH(QString, subject);
    QFETCH(QString, session);
    QFETCH(int, sesNum);
    QFETCH(QString, filename);

    MainWindow window;
    window.show();
    // Both fields start with text, and without clearing them the typed keys would be added to it.
    window.lineEditSubCode->clear();
    QTest::keyClicks(window.lineEditSubCode, subject);
    window.lineEditSesNum->clear();
    // Neither Enter nor a change of focus follows, so the record and the file name have to keep up
    // with the typing itself. In the "12a" row the field passes through 1 and 12 on its way, and
    // neither may linger in the result.
    QTest::keyClicks(window.lineEditSesNum, session);

    QCOMPARE(window.params.subCode, subject);
    QCOMPARE(window.params.sesNum, sesNum);
    QCOMPARE(window.lineEditFilename->text(), filename);
    QCOMPARE(window.params.filename, filename);
}

PELMORA_TEST_MAIN(SessionChoicesTest)
#include "tst_sessionchoices.moc"
