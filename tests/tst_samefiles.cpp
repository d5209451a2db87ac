// Whole runs with a fixed seed and a fixed script of answers, through the real windows and the
// real audio server, whose files must be the same as the ones committed under
// tests/data/samefiles/<row>/, byte for byte once normalize() has blanked what differs from one
// run to the next (times, reaction times, the temporary folders, the sink's name). The fixtures
// hold what this program wrote when they were recorded, and sounds.list a digest of the samples
// each answered trial played: a change that alters a sound's value, a staircase step, a threshold,
// a seed, a key, the order of keys or the formatting of a number shows here as the first line that
// differs.
//
// To record the fixtures again (only when a change of the files is meant, and then reviewed line by
// line in the diff), run the test with PELMORA_RECORD_SAMEFILES=1: it writes each row's normalized
// files into its folder (old files removed) instead of comparing, and fails nothing:
//   PELMORA_RECORD_SAMEFILES=1 QT_QPA_PLATFORM=offscreen scripts/with-audio-server.sh
//       ctest --test-dir build --output-on-failure -R tst_samefiles

#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "procedure/trackrules.h"
#include "synthesis/soundset.h"
#include "samefilesfixtures.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// The folders a row's files were written in, as they are spelt in the files.
struct Folders
{
    QString results;   // the panel's Filepath, where the results, parameters and summary files go
    QString data;      // the user's data folder (XDG_DATA_HOME), where the journals go
    QString sink;      // the null sink the test command's audio server plays to
};

// The file as a fixture holds it. Blanks exactly this, and nothing else:
// - date-times (ISO 8601, "2026-12-31T08:15:02.123+00:00" or with "Z"): start, end, answer and
//   failure times are the clock's;
// - reaction times: every tab-separated column whose header names "reaction time" (the results
//   file's "reaction time (ms)", the summary's "mean reaction time (ms)"), and every JSON value of a
//   key holding "reaction_time" (numbers only: a null stays): the test answers at once, so they are
//   0 or a millisecond or two, as the machine's load makes them;
// - the temporary results and data folders' absolute paths, as "<results>" and "<data>": a
//   temporary folder's name is new in every run;
// - the sink's name, as "<sink>": each test command's audio server may name its own.
// Journals' file names (start time and process id) are replaced where they are listed, not here.
QByteArray normalize(QByteArray text, const Folders &folders)
{
    text.replace(folders.results.toUtf8(), "<results>");
    text.replace(folders.data.toUtf8(), "<data>");
    if (!folders.sink.isEmpty())
        text.replace(folders.sink.toUtf8(), "<sink>");
    QString s = QString::fromUtf8(text);
    s.replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?(Z|[+-]\\d\\d:\\d\\d)?"), "<time>");
    s.replace(QRegularExpression("(\"[a-z_]*reaction_time[a-z_]*\"\\s*:\\s*)-?[0-9][0-9.eE+-]*"), "\\1<rt>");
    // Tab-separated files: the columns their header line names as reaction times.
    QStringList lines = s.split('\n');
    QVector<int> blanked;
    if (!lines.isEmpty() && lines[0].contains('\t')) {
        const QStringList header = lines[0].split('\t');
        for (int c = 0; c < header.size(); ++c)
            if (header[c].contains("reaction time"))
                blanked << c;
    }
    for (int i = 1; i < lines.size() && !blanked.isEmpty(); ++i) {
        QStringList cells = lines[i].split('\t');
        for (int c : blanked)
            if (c < cells.size() && !cells[c].isEmpty()) {
                const bool cr = cells[c].endsWith('\r');
                cells[c] = cr ? "<rt>\r" : "<rt>";
            }
        lines[i] = cells.join('\t');
    }
    return lines.join('\n').toUtf8();
}

// A line as printed in a report: a carriage return as \r, so that one that is missing or added shows.
QString shown(const QByteArray &line)
{
    return QString::fromUtf8(line).replace("\r", "\\r");
}

// "" when the two are the same, else the file's first line that differs, expected and got.
QString firstDifference(const QByteArray &expected, const QByteArray &got)
{
    if (expected == got)
        return QString();
    const QList<QByteArray> a = expected.split('\n');
    const QList<QByteArray> b = got.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QByteArray x = i < a.size() ? a[i] : QByteArray("<no such line>");
        const QByteArray y = i < b.size() ? b[i] : QByteArray("<no such line>");
        if (x != y)
            return QString("line %1:\n  expected: ").arg(i + 1) + shown(x) + "\n  got:      " + shown(y);
    }
    return "the same lines, but not the same bytes";
}

// Every file and folder under `root`, relative to it ("pelmora/journals/"), folders ending in "/".
QStringList entries(const QString &root)
{
    QStringList list;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        list << QDir(root).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : "");
    }
    list.sort();
    return list;
}

} // namespace

class SameFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        sink = TestSupport::requireAudioSink();
        QVERIFY(!sink.isEmpty());
        QVERIFY2(QDir(PELMORA_SAMEFILES_FIXTURES).exists() || recording(), PELMORA_SAMEFILES_FIXTURES);
    }
    void sameFiles_data();
    void sameFiles();

private:
    static bool recording() { return qEnvironmentVariableIntValue("PELMORA_RECORD_SAMEFILES") == 1; }

    // Answers the trial now waiting at once by the row's script ('C' correct, 'W' wrong, taken in
    // turn and over again); keeps the last content of every journal seen meanwhile.
    void answer(MainWindow &window, const QString &script)
    {
        sounds += QString("trial %1:").arg(answered + 1).toUtf8() + playedSounds(window) + "\n";
        TestSupport::answerNow(window, script.at(answered % script.size()) == 'C');
        ++answered;
        noteJournals();
    }

    // The sounds of the trial now waiting, interval by interval, as the run made them to be played:
    // each one's number of samples and a digest of their values (doubles, bit for bit).
    static QByteArray playedSounds(const MainWindow &window)
    {
        QByteArray line;
        for (const QVector<double> &sound : window.soundSet->trialSounds) {
            const QByteArray bytes(reinterpret_cast<const char *>(sound.constData()),
                                   int(sound.size() * sizeof(double)));
            line += " " + QByteArray::number(sound.size()) + " " +
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
        }
        return line;
    }

    // Every journal now in the data folder, its content as it stands (a saved run removes its own).
    void noteJournals()
    {
        QDirIterator it(home->path(), {"*.journal"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!journalOrder.contains(path))
                journalOrder << path;
            journals[path] = TestSupport::readAll(path);
        }
    }

    // The panel of every row: short sounds and silences, saving ticked, results into the folder; an
    // edit "Rule=<name>" chooses the staircase's rule.
    void setUpPanel(MainWindow &window, int soundType, int mainParameter, int noise, const QStringList &edits)
    {
        window.comboBoxSoundType->setCurrentIndex(soundType);
        window.comboBoxMainParameter->setCurrentIndex(mainParameter);
        window.comboBoxNoise->setCurrentIndex(noise);
        QStringList fields;
        for (const QString &edit : edits) {
            if (edit.startsWith("Rule="))
                window.comboBoxRule->setCurrentIndex(trackRuleIndex(edit.mid(5)));
            else
                fields << edit;
        }
        TestSupport::fillPanel(window, QStringList{"DurationStd=25", "DurationDev=25", "SilentInterval=10",
                                                   "Filepath=" + results->path()} +
                                           fields);
        window.checkBoxSaveData->setChecked(true);
        window.checkBoxFeedback->setChecked(false);
        QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
        QVERIFY(window.pushButtonGo->isEnabled());
    }

    // Go with the row's seed, "I am ready".
    static void go(MainWindow &window, std::uint32_t seed)
    {
        window.setNextRunSeed(seed);
        QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
        QVERIFY(window.liveRun.inProgress);
        QVERIFY(window.subjectWindow && window.subjectWindow->pushButtonIAmReady->isVisible());
        QTest::mouseClick(window.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
    }

    // What the row left, by fixture name: each file of the results folder, each journal seen (in the
    // order they appeared, as it last stood), and the list of both folders' entries.
    void leftFiles(QMap<QString, QByteArray> *left) const
    {
        QMap<QString, QByteArray> &files = *left;
        const Folders folders{results->path(), home->path(), sink};
        QStringList listing;
        for (const QString &name : entries(results->path())) {
            listing << "results/" + name;
            if (!name.endsWith('/'))
                files[name] = normalize(TestSupport::readAll(results->filePath(name)), folders);
        }
        const QRegularExpression journalName("run-[0-9T]+-[0-9]+-[0-9]+\\.journal");
        for (QString name : entries(home->path())) {
            for (int k = 0; k < journalOrder.size(); ++k)
                if (home->path() + "/" + name == journalOrder[k])
                    name = QFileInfo(name).path() + QString("/journal-%1.journal").arg(k + 1);
            listing << "data/" + name;
        }
        for (int k = 0; k < journalOrder.size(); ++k) {
            QVERIFY2(journalName.match(QFileInfo(journalOrder[k]).fileName()).hasMatch(), qPrintable(journalOrder[k]));
            files[QString("journal-%1.journal").arg(k + 1)] = normalize(journals.value(journalOrder[k]), folders);
        }
        files["files.list"] = listing.join('\n').toUtf8() + "\n";
        files["sounds.list"] = sounds;
    }

    QString sink;
    std::unique_ptr<TestSupport::DataHome> home;
    std::unique_ptr<QTemporaryDir> results;
    QStringList journalOrder;
    QMap<QString, QByteArray> journals;
    QByteArray sounds;   // a line for each answered trial: what its intervals played
    int answered = 0;
};

void SameFilesTest::sameFiles_data()
{
    QTest::addColumn<QString>("how");           // "run", "end run", "session" or "continued"
    QTest::addColumn<int>("soundType");         // 0 sinusoid, 1 noise
    QTest::addColumn<int>("mainParameter");     // 0 carrier frequency, 1 modulation depth
    QTest::addColumn<int>("noise");             // 0 running, 1 frozen
    QTest::addColumn<QStringList>("edits");     // further panel fields
    QTest::addColumn<bool>("reset");            // "Reset md/fd": unticked, a session's next run starts where the last ended
    QTest::addColumn<QString>("script");        // the answers, in turn
    QTest::addColumn<int>("stopAfter");         // answers before End run, or before the window goes
    QTest::addColumn<uint>("seed");

    QTest::newRow("frequency") << "run" << 0 << 0 << 0
                               << QStringList{"NumReversals=4", "ReversalsToCalc=2", "SubCode=FQ"} << true << "CCWCW" << 0
                               << 20261231u;
    QTest::newRow("modulation-running") << "run" << 1 << 1 << 0
                                        << QStringList{"NumReversals=5", "ReversalsToCalc=3", "SubCode=AM"} << true
                                        << "CCCWCW" << 0 << 31415926u;
    QTest::newRow("frozen-end-run") << "end run" << 1 << 1 << 1
                                    << QStringList{"NumReversals=6", "ReversalsToCalc=2", "SubCode=FZ"} << true << "CWWC"
                                    << 5 << 27182818u;
    QTest::newRow("session") << "session" << 0 << 1 << 0
                             << QStringList{"NumReversals=3", "ReversalsToCalc=2", "RunsInSession=2", "SubCode=SE"}
                             << false << "CCWCW" << 0 << 16180339u;
    QTest::newRow("continued") << "continued" << 1 << 1 << 0
                               << QStringList{"NumReversals=4", "ReversalsToCalc=2", "SubCode=CO"} << true << "CWCC" << 3
                               << 14142135u;
    // Levitt's 2-down 1-up, whole and continued after 4 answers (one correct answer of a step down's
    // two counted): both rows' results and parameters files are the same.
    const QStringList twoDown{"NumReversals=4", "ReversalsToCalc=2", "SubCode=TD", "Rule=2-down 1-up"};
    QTest::newRow("two-down") << "run" << 1 << 1 << 0 << twoDown << true << "CCWCW" << 0 << 17320508u;
    QTest::newRow("two-down-continued") << "continued" << 1 << 1 << 0 << twoDown << true << "CCWCW" << 4 << 17320508u;
}

void SameFilesTest::sameFiles()
{
    QFETCH(QString, how);
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(int, noise);
    QFETCH(QStringList, edits);
    QFETCH(bool, reset);
    QFETCH(QString, script);
    QFETCH(int, stopAfter);
    QFETCH(uint, seed);
    home.reset();   // the last row's folder first: each gives back the folder it found
    home.reset(new TestSupport::DataHome);
    results.reset(new QTemporaryDir);
    QVERIFY(results->isValid());
    journalOrder.clear();
    journals.clear();
    sounds.clear();
    answered = 0;
    const int limit = 500;   // answers: a run that does not end is a fault of its own

    {
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        setUpPanel(*window, soundType, mainParameter, noise, edits);
        window->checkBoxResetMdFd->setChecked(reset);
        if (QTest::currentTestFailed())
            return;
        TestSupport::ModalAnswerer answerer;
        go(*window, seed);
        if (QTest::currentTestFailed())
            return;
        if (how == "run") {
            answerer.answerSaveAsProposed();
            while (window->liveRun.inProgress && answered < limit)
                answer(*window, script);
        } else if (how == "end run") {
            while (answered < stopAfter)
                answer(*window, script);
            QVERIFY(window->liveRun.inProgress);
            answerer.answerBox(QMessageBox::Yes);   // "End the run now?"
            answerer.answerSaveAsProposed();
            QTest::mouseClick(window->pushButtonEndRun, Qt::LeftButton);
        } else if (how == "session") {
            // Each run draws its seed at its start: the second run's is given before the first ends.
            window->setNextRunSeed(seed + 1);   // both runs saved under their composed names, no dialog
            while (window->session.run() == 1 && window->liveRun.inProgress && answered < limit)
                answer(*window, script);
            QCOMPARE(window->session.run(), 2);
            QVERIFY(window->liveRun.inProgress);
            QVERIFY(window->subjectWindow->pushButtonIAmReady->isVisible());
            QTest::mouseClick(window->subjectWindow->pushButtonIAmReady, Qt::LeftButton);
            while (window->liveRun.inProgress && answered < limit)
                answer(*window, script);
        } else if (how == "continued") {
            // The window goes in the middle of the run, its journal left as a crash leaves it.
            while (answered < stopAfter)
                answer(*window, script);
            QVERIFY(window->liveRun.inProgress);
            window.reset();
            noteJournals();
            QCOMPARE(journalOrder.size(), 1);
        }
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected, 0);
        if (window)
            QVERIFY(!window->liveRun.inProgress);
    }
    if (how == "continued") {
        MainWindow next;
        next.show();
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Retry);   // "Continue"
        answerer.answerSaveAsProposed();
        next.offerUnfinishedRuns();
        QVERIFY(next.liveRun.inProgress);
        QCOMPARE(next.liveRun.track.trials.size(), stopAfter);
        QTest::mouseClick(next.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
        while (next.liveRun.inProgress && answered < limit)
            answer(next, script);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected, 0);
        QVERIFY(answerer.seen[0].text.contains("Continue: the listener goes on"));
    }
    QVERIFY(answered < limit);

    QMap<QString, QByteArray> files;
    leftFiles(&files);
    if (QTest::currentTestFailed())
        return;
    const QString fixtures = QString(PELMORA_SAMEFILES_FIXTURES) + "/" + QTest::currentDataTag();
    if (recording()) {
        QDir(fixtures).removeRecursively();
        QVERIFY(QDir().mkpath(fixtures));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(fixtures + "/" + it.key());
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
            QCOMPARE(file.write(it.value()), qint64(it.value().size()));
        }
        qInfo("recorded %d files into %s", int(files.size()), qPrintable(fixtures));
        return;
    }
    // The same files, and each the same as its fixture.
    const QStringList expectedNames = QDir(fixtures).entryList(QDir::Files, QDir::Name);
    QVERIFY2(!expectedNames.isEmpty(), qPrintable("no fixtures in " + fixtures));
    QStringList differences;
    for (const QString &name : expectedNames)
        if (!files.contains(name))
            differences << name + ": not written";
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!expectedNames.contains(it.key())) {
            differences << it.key() + ": written, but no fixture has this name";
            continue;
        }
        const QString difference = firstDifference(TestSupport::readAll(fixtures + "/" + it.key()), it.value());
        if (!difference.isEmpty())
            differences << it.key() + ", " + difference;
    }
    QVERIFY2(differences.isEmpty(), qPrintable("not the files of " + fixtures + ":\n" + differences.join("\n")));
}

PELMORA_TEST_MAIN(SameFilesTest)
#include "tst_samefiles.moc"
