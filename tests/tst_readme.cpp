#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "subject/subjectwindow.h"

#include "readmepath.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

// The README's loading examples, pasted as they stand into the interactive prompts, on the files a
// single run and a session of two runs saved in one folder with the panel's defaults: the names
// they use are the names the program writes together.
class ReadmeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pythonExamples();
    void rExamples();

private:
    QTemporaryDir folder;
    void saveRunAndSession();
    void play(MainWindow &window);
};

namespace {
// The code blocks of one language in the README's "Loading them", as the file has them now.
QStringList examples(const QString &language)
{
    QFile readme(PELMORA_README);
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf("\n### Loading them\n");
    // To the next heading (## or ###): the section's own text, not the fit's script after it.
    const int end = text.indexOf(QRegularExpression("\n#{2,3} "), start + 1);
    if (start < 0)
        return {};
    const QString section = text.mid(start, end < 0 ? -1 : end - start);
    QStringList blocks;
    QRegularExpressionMatchIterator it =
        QRegularExpression("```" + language + "\n(.*?)```", QRegularExpression::DotMatchesEverythingOption)
            .globalMatch(section);
    while (it.hasNext())
        blocks << it.next().captured(1);
    return blocks;
}

struct Pasted
{
    int exitCode = -1;
    QString out;
    QString err;
};

// `code` typed into `program` started with `arguments` in `folder`, its input then closed.
Pasted paste(const QString &program, const QStringList &arguments, const QString &folder, const QString &code)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Pasted pasted;
    if (!process.waitForStarted(10000))
        return pasted;
    process.write(code.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(120000);
    pasted.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    pasted.out = QString::fromUtf8(process.readAllStandardOutput());
    pasted.err = QString::fromUtf8(process.readAllStandardError());
    return pasted;
}

// A number as both prompts print a double: its shortest exact digits.
QString printed(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

const QString single = "SUB001_test001_noise_modulation depth";
const QString summary = "SUB001_test002_noise_modulation depth_summary";
} // namespace

void ReadmeTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    TestSupport::requireAudioSink();
    QVERIFY(folder.isValid());
    QCOMPARE(examples("python").size(), 2);
    QCOMPARE(examples("r").size(), 2);
    saveRunAndSession();
}

// Go, and the run (or session) answered to "Done": Space for "I am ready", each trial answered as it
// is placed (right, right, wrong), then Return for "Done".
void ReadmeTest::play(MainWindow &window)
{
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    SubjectWindow *subject = window.subjectWindow;
    QVERIFY(subject);
    QTimer listener;
    listener.setInterval(1);
    connect(&listener, &QTimer::timeout, this, [&window, subject]() {
        if (!subject->isVisible() || QApplication::activeModalWidget())
            return;
        if (subject->pushButtonIAmReady->isVisible()) {
            if (subject->isEnabled())
                QTest::keyClick(subject->windowHandle(), Qt::Key_Space);
        } else if (window.liveRun.inProgress && window.sequence->sequenceRunning) {
            window.sequence->sequenceStartTimer->stop();
            TestSupport::answerNow(window, window.liveRun.track.trials.size() % 3 != 2);
        }
    });
    listener.start();
    QTRY_VERIFY_WITH_TIMEOUT(subject->pushButtonDone->isVisible(), 60000);
    listener.stop();
    QTest::keyClick(subject->windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!subject->isVisible());
}

void ReadmeTest::saveRunAndSession()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Short sounds and few reversals: the names, not the figures, are what the examples rely on.
    TestSupport::fillPanel(window, {"DurationStd=20", "DurationDev=20", "SilentInterval=130", "NumReversals=3",
                                    "ReversalsToCalc=2", "Filepath=" + folder.path()});
    window.checkBoxSaveData->setChecked(true);
    TestSupport::ModalAnswerer answerer;
    answerer.answerSaveAsProposed();   // a single run's save dialog, Save pressed
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.setNextRunSeed(TestSupport::runSeed);
    play(window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answerer.pending(), 0);
    TestSupport::fillPanel(window, {"RunsInSession=2"});
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.setNextRunSeed(TestSupport::runSeed + 1);
    play(window);   // saved with no dialog
    QCOMPARE(answerer.unexpected, 0);
    // The status line after the session's last run: its threshold and its file, beside where the
    // session stands, each with room of its own.
    const QString last = QDir::toNativeSeparators(folder.filePath("SUB001_test002_run2_noise_modulation depth.txt"));
    QVERIFY2(window.statusMessage->text().startsWith("Modulation Threshold = ") &&
                 window.statusMessage->text().endsWith("; saved as " + last),
             qPrintable(window.statusMessage->text()));
    QVERIFY(window.labelSession->isVisible());
    QVERIFY(window.statusMessage->isVisible() && window.statusMessage->width() > 0);
    QVERIFY(QFile::exists(folder.filePath(single + ".txt")));
    QVERIFY(QFile::exists(folder.filePath(summary + ".json")));
}

void ReadmeTest::pythonExamples()
{
    // Debian's Python, where the package list puts pandas (a Python of one's own comes first in PATH).
    const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    QVERIFY2(!python.isEmpty(), "no /usr/bin/python3: install the Debian packages python3 and python3-pandas");
    const QStringList blocks = examples("python");
    const QString expected[] = {
        printed(TestSupport::readJson(folder.filePath(single + ".json")).value("threshold").toDouble()),
        printed(TestSupport::readJson(folder.filePath(summary + ".json")).value("threshold_mean").toDouble())};
    for (int i = 0; i < blocks.size(); ++i) {
        const Pasted pasted = paste(python, {"-i", "-q"}, folder.path(), blocks[i]);
        QVERIFY2(pasted.exitCode == 0 && !pasted.err.contains("Error"), qPrintable(blocks[i] + pasted.err));
        // What the prompt printed: the threshold of the run, the mean of the session.
        QVERIFY2(pasted.out.contains(expected[i]), qPrintable(expected[i] + " not in:\n" + pasted.out));
    }
}

// R is no package of the test suite's (it is large beside pandas): with it installed, its examples
// are tried too.
void ReadmeTest::rExamples()
{
    const QString r = QStandardPaths::findExecutable("R");
    if (r.isEmpty())
        QSKIP("R is not installed (Debian packages r-base-core and r-cran-jsonlite)");
    const QStringList blocks = examples("r");
    for (const QString &block : blocks) {
        // Without a terminal R stops at the first error, with a non-zero exit code.
        const Pasted pasted = paste(r, {"--vanilla", "--quiet"}, folder.path(), block);
        QVERIFY2(pasted.exitCode == 0 && !pasted.err.contains("Error"), qPrintable(block + pasted.err));
        QVERIFY2(pasted.out.contains("[1]"), qPrintable(pasted.out));
    }
}

PELMORA_TEST_MAIN(ReadmeTest)
#include "tst_readme.moc"
