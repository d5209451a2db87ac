#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "procedure/testedquantity.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/trackrules.h"
#include "procedure/runrecord.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>

namespace {

using TestSupport::readAll;
using TestSupport::trial;

} // namespace

Q_DECLARE_METATYPE(QVector<double>)

// The end of a run (threshold, mean reaction time, the result sent out) and the results file,
// written through the real save dialog and read back from disk.
class ResultsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;

    // A finished frequency run of three trials from a 1000 Hz standard, saved on request into the
    // test's folder (never the user's desktop).
    void finishedRun(MainWindow &window, int mainParameter = 0)
    {
        SessionParameters &p = window.params;
        p.filepath = folder.path();
        p.mainParameter = mainParameter;
        p.carrierFreq = {1000.0, 950.0};
        window.liveRun.track.trials = {trial(0.05, 2, 3, 812), trial(0.0794328, 3, 3, 1234567), trial(0.063, 2, 2, 640.5)};
        p.nReversals = 2;
        p.nReversalsToCalc = 2;
        window.liveRun.track.reversalValues = {0.0794328, 0.063};
        p.saveData = true;
    }

    static const QByteArray &frequencyRunText()
    {
        static const QByteArray text = "frequency difference (Hz)\tstimulus position\tresponse position\tcorrectness\t"
                                       "reaction time (ms)\r\n"
                                       "50.000000\t2\t3\t0\t812\r\n"
                                       "79.432800\t3\t3\t1\t1.23457e+06\r\n"
                                       "63.000000\t2\t2\t1\t640.5\r\n";
        return text;
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        QVERIFY(folder.isValid());
    }

    void threshold_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<int>("nReversals");
        QTest::addColumn<int>("toCalc");
        QTest::addColumn<double>("threshold");
        const QVector<double> fourteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        QTest::newRow("0.04 0.05 0.04 0.05") << QVector<double>{0.04, 0.05, 0.04, 0.05} << 4 << 4 << 0.045;
        QTest::newRow("last 8 of 14: entries 6 to 13") << fourteen << 14 << 8 << 10.5;
        QTest::newRow("all 14") << fourteen << 14 << 14 << 7.5;
        QTest::newRow("more to calculate than reversals") << QVector<double>{2, 4} << 2 << 9 << 3.0;
        QTest::newRow("none to calculate") << fourteen << 14 << 0 << 0.0;
        QTest::newRow("negative count to calculate") << fourteen << 14 << -3 << 0.0;
        QTest::newRow("fewer stored values than reversals") << fourteen << 20 << 4 << 12.5;
        QTest::newRow("no reversals") << QVector<double>{} << 0 << 8 << 0.0;
    }
    void threshold()
    {
        QFETCH(QVector<double>, values);
        QFETCH(int, nReversals);
        QFETCH(int, toCalc);
        QFETCH(double, threshold);
        MainWindow window;
        window.liveRun.track.reversalValues = values;
        window.params.nReversals = nReversals;
        window.params.nReversalsToCalc = toCalc;
        window.liveRun.track.trials.clear();
        window.computeResults();
        QVERIFY(std::isfinite(window.liveRun.track.threshold));
        QCOMPARE(window.liveRun.track.threshold, threshold);
        QCOMPARE(window.liveRun.track.reactionTime, 0.0);   // no trials: no division by zero

        window.liveRun.track.trials = {trial(0.1, 2, 2, 500), trial(0.1, 2, 3, 700), trial(0.1, 3, 3, 900)};
        window.computeResults();
        QCOMPARE(window.liveRun.track.reactionTime, 700.0);
    }

    void rows_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<double>("testedValue");
        QTest::addColumn<int>("stimPosition");
        QTest::addColumn<int>("response");
        QTest::addColumn<double>("reactionTime");
        QTest::addColumn<QString>("row");
        QTest::newRow("frequency, 1000 Hz standard") << 0 << 0.05 << 2 << 3 << 812.0 << "50.000000\t2\t3\t0\t812\r\n";
        QTest::newRow("modulation 0.397164") << 1 << 0.397164 << 3 << 3 << 640.0 << "39.716400\t3\t3\t1\t640\r\n";
        QTest::newRow("exponent reaction time") << 1 << 0.5 << 2 << 2 << 1234567.0 << "50.000000\t2\t2\t1\t1.23457e+06\r\n";
        QTest::newRow("fractional, tiny value") << 1 << 1e-9 << 2 << 3 << 0.5 << "0.000000\t2\t3\t0\t0.5\r\n";
    }
    void rows()
    {
        QFETCH(int, mainParameter);
        QFETCH(double, testedValue);
        QFETCH(int, stimPosition);
        QFETCH(int, response);
        QFETCH(double, reactionTime);
        QFETCH(QString, row);
        // A language with a decimal comma must not change the file.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(resultsRow(trial(testedValue, stimPosition, response, reactionTime), mainParameter, 1000.0), row);
        QLocale::setDefault(QLocale::c());
    }

    void headers()
    {
        QCOMPARE(resultsHeader(0), QString("frequency difference (Hz)\tstimulus position\tresponse position\t"
                                           "correctness\treaction time (ms)\r\n"));
        QCOMPARE(resultsHeader(1), QString("modulation depth (%)\tstimulus position\tresponse position\t"
                                           "correctness\treaction time (ms)\r\n"));
        QCOMPARE(resultsHeader(2), QString());
    }

    // An interleaved run's files: a last "track" column, each row in Hz by its own track's carrier,
    // and one parameters entry per track; a run of one track has neither.
    void interleavedRunFiles()
    {
        RunRecord run;
        run.mainParameter = 0;
        run.cfStd = 1000.0;
        run.finished = true;
        run.start = QJsonObject{{"panel", QJsonObject{{"filepath", "x"}}}};
        TrialRecord a = trial(0.05, 2, 2, 500.0);
        TrialRecord b = trial(0.1, 3, 1, 600.0);
        run.trials = {a, b};
        const QByteArray single = runResultsText(run);
        QCOMPARE(single, resultsText(run.trials, 0, 1000.0));
        QVERIFY(!QJsonDocument::fromJson(parametersText(run, "/r/s.txt")).object().contains("tracks"));

        run.trials[0].track = 2;
        run.trials[1].track = 1;
        run.tracks = {RunTrack{"low", {{"carrier_frequency_standard_hz", 250}}, 250.0, 2, 2, WeightedUpDownRule, 1, true, 0.04, 600.0, {0.02, 0.06}, -20.0, 95.5, 250.0},
                      RunTrack{"high", {{"carrier_frequency_standard_hz", 4000}}, 4000.0, 3, 2, TwoDownOneUpRule, 1, false, 0.0, 500.0, {0.05}}};
        QCOMPARE(runResultsText(run), QByteArray("frequency difference (Hz)\tstimulus position\tresponse position\t"
                                                 "correctness\treaction time (ms)\ttrack\r\n"
                                                 "200.000000\t2\t2\t1\t500\t2\r\n"
                                                 "25.000000\t3\t1\t0\t600\t1\r\n"));
        const QJsonArray tracks = QJsonDocument::fromJson(parametersText(run, "/r/s.txt")).object().value("tracks").toArray();
        QCOMPARE(tracks.size(), 2);
        const QJsonObject low = tracks.at(0).toObject();
        QCOMPARE(low.value("track").toInt(), 1);
        QCOMPARE(low.value("condition").toString(), QString("low"));
        QCOMPARE(low.value("panel").toObject().value("carrier_frequency_standard_hz").toInt(), 250);
        QCOMPARE(low.value("threshold").toDouble(), 10.0);
        QCOMPARE(low.value("reversal_values").toArray(), (QJsonArray{5.0, 15.0}));
        QCOMPARE(low.value("ended_early").toBool(), false);
        QCOMPARE(low.value("level_db_spl").toDouble(), 75.5);
        QCOMPARE(low.value("calibration_frequency_hz").toDouble(), 250.0);
        // Each track's own rule and its target, whatever its condition's keys say.
        QCOMPARE(low.value("rule").toString(), QString("weighted up-down"));
        QCOMPARE(low.value("target_p").toDouble(), 2.0 / 3.0);
        const QJsonObject high = tracks.at(1).toObject();
        QVERIFY(high.value("threshold").isNull());
        QVERIFY(high.value("level_db_spl").isNull());
        QVERIFY(high.value("db_spl_at_0_db_fs").isNull());
        QVERIFY(high.value("reversal_values_used").isNull());
        QCOMPARE(high.value("reversal_values").toArray(), (QJsonArray{200.0}));
        QCOMPARE(high.value("ended_early").toBool(), true);
        QCOMPARE(high.value("rule").toString(), QString("2-down 1-up"));
        QVERIFY(newerProgramProblems(QJsonDocument::fromJson(parametersText(run, "/r/s.txt")).object()).filter("tracks").isEmpty());

        // A trial of no track of the run writes no file rather than a row in the wrong unit.
        run.trials[1].track = 3;
        QVERIFY(runResultsText(run).isEmpty());
    }

    // The end of a run: the result goes out first (threshold, mean reaction time, kind, standard
    // carrier), then the save dialog only when "Save data to file" was ticked.
    void finishRunSendsResult_data()
    {
        QTest::addColumn<bool>("saveData");
        QTest::newRow("not saved") << false;
        QTest::newRow("saved") << true;
    }
    void finishRunSendsResult()
    {
        QFETCH(bool, saveData);
        MainWindow window;
        finishedRun(window);
        window.params.saveData = saveData;
        const QString path = folder.filePath("finish.txt");
        TestSupport::ModalAnswerer answerer;
        if (saveData)
            answerer.answerSave(path);
        QSignalSpy done(&window, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)));
        int dialogsBeforeResult = -1;
        connect(&window, &MainWindow::doneDataCollection, this,
                [&] { dialogsBeforeResult = answerer.seen.size(); });
        window.finishRun();
        QCOMPARE(done.count(), 1);
        QCOMPARE(done[0][0].toDouble(), (0.0794328 + 0.063) / 2);
        QCOMPARE(done[0][1].toDouble(), (812 + 1234567 + 640.5) / 3);
        QCOMPARE(done[0][2].toInt(), 0);
        QCOMPARE(done[0][3].toDouble(), 1000.0);
        QCOMPARE(dialogsBeforeResult, 0);
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.size(), saveData ? 1 : 0);
        QCOMPARE(QFile::exists(path), saveData);
        // The status line says the threshold, as the listener's window does, and where the files went.
        const QString threshold = thresholdText(0, (0.0794328 + 0.063) / 2, 1000.0);
        QVERIFY(threshold.endsWith(" Hz") && threshold.contains(" = 71.2164"));
        QCOMPARE(window.statusMessage->text(),
                 threshold + (saveData ? "; saved as " + QDir::toNativeSeparators(path)
                                       : QString("; not saved (\"Save data to file\" unticked)")));
    }

    // A run ended early: the status line no longer says what it said during the run (a device's
    // rate), but how many trials were answered and where they went.
    void endRunEarlySaysWhereTheTrialsWent_data()
    {
        QTest::addColumn<bool>("saveData");
        QTest::addColumn<QString>("chosen");   // the save dialog's answer; empty: cancelled, then discarded
        QTest::addColumn<QString>("said");     // after "Run ended early after 3 answered trials"
        QTest::newRow("saved") << true << "early.txt" << "; saved as " + QDir::toNativeSeparators(folder.filePath("early.txt"));
        QTest::newRow("discarded") << true << "" << "; not saved (discarded)";
        QTest::newRow("not to be saved") << false << "" << "; not saved (\"Save data to file\" unticked)";
    }
    void endRunEarlySaysWhereTheTrialsWent()
    {
        QFETCH(bool, saveData);
        QFETCH(QString, chosen);
        QFETCH(QString, said);
        MainWindow window;
        finishedRun(window);
        window.params.saveData = saveData;
        window.liveRun.inProgress = true;
        window.statusMessage->setText("The sound device (other) runs at 48000 Hz; the sounds are converted.");
        TestSupport::ModalAnswerer answerer;
        if (saveData) {
            answerer.answerSave(chosen.isEmpty() ? QString() : folder.filePath(chosen));
            if (chosen.isEmpty())
                answerer.answerBox(QMessageBox::Yes);   // "Discard data"
        }
        window.endRunEarly();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(window.statusMessage->text(), "Run ended early after 3 answered trials" + said);
    }

    // The file through the real dialog, with the experimenter window disabled as it is during a run:
    // the proposed name, missing folders created, an existing longer file replaced, every byte as
    // designed and every row equal to the trial it came from.
    void savedFileByteForByte()
    {
        MainWindow window;
        finishedRun(window);
        window.params.filepath = folder.filePath("proposed");
        QVERIFY(QDir().mkpath(window.params.filepath));
        window.params.filename = "SUB001_test001_sinusoid_carrier frequency.txt";
        window.show();
        window.setEnabled(false);

        const QString path = folder.filePath("new/nested/run.txt");
        QVERIFY(!QDir(folder.filePath("new")).exists());

        // Typed into the dialog: a folder that does not exist yet cannot be browsed to.
        {
            TestSupport::ModalAnswerer typing;
            typing.answerSaveTyped(path);
            window.saveResults();
            QCOMPARE(typing.unexpected, 0);
            QCOMPARE(typing.pending(), 0);
            QCOMPARE(typing.seen.size(), 1);
            QCOMPARE(typing.seen[0].title, QString("Save a file"));
            QCOMPARE(typing.seen[0].text, folder.filePath("proposed/SUB001_test001_sinusoid_carrier frequency.txt"));
        }

        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes, frequencyRunText());
        QCOMPARE(window.params.filepath, folder.filePath("new/nested"));
        QCOMPARE(window.params.filename, QString("run.txt"));

        // Read back: one row per trial, in order, each equal to its trial.
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), window.liveRun.track.trials.size() + 2);   // header, rows, nothing after the last CR LF
        QVERIFY(lines.last().isEmpty());
        for (int i = 0; i < window.liveRun.track.trials.size(); ++i) {
            const TrialRecord &t = window.liveRun.track.trials[i];
            QByteArray line = lines[i + 1];
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
            const QList<QByteArray> cells = line.split('\t');
            QCOMPARE(cells.size(), 5);
            QVERIFY(std::fabs(cells[0].toDouble() - t.testedValue * 1000.0) <= 5e-7);
            QCOMPARE(cells[1].toInt(), t.stimPosition);
            QCOMPARE(cells[2].toInt(), t.response);
            QCOMPARE(cells[3].toInt(), t.correct ? 1 : 0);
            QVERIFY(std::fabs(cells[4].toDouble() - t.reactionTime) <= 5e-6 * t.reactionTime);
        }

        // The parameters file beside it, named after it.
        QVERIFY(QFile::exists(folder.filePath("new/nested/run.json")));

        // Saving a (shorter) modulation run over it asks first, in the dialog's own confirmation.
        window.params.mainParameter = 1;
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(path);
        answerer.answerBox(QMessageBox::Yes);
        window.saveResults();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[0].text, path);   // proposed where it was saved last
        QCOMPARE(answerer.seen[1].kind, QString("box"));
        QVERIFY(answerer.seen[1].text.contains("already exists"));
        QCOMPARE(readAll(path), QByteArray("modulation depth (%)\tstimulus position\tresponse position\tcorrectness\t"
                                           "reaction time (ms)\r\n"
                                           "5.000000\t2\t3\t0\t812\r\n"
                                           "7.943280\t3\t3\t1\t1.23457e+06\r\n"
                                           "6.300000\t2\t2\t1\t640.5\r\n"));
    }

    // A run with no trial, or of an unknown kind, gives an empty file (an old one is emptied).
    void emptyFile_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<bool>("noTrials");
        QTest::newRow("no trials") << 0 << true;
        QTest::newRow("unknown kind") << 2 << false;
    }
    void emptyFile()
    {
        QFETCH(int, mainParameter);
        QFETCH(bool, noTrials);
        MainWindow window;
        finishedRun(window, mainParameter);
        if (noTrials)
            window.liveRun.track.trials.clear();
        const QString path = folder.filePath(QString("empty%1.txt").arg(mainParameter));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(path);
        answerer.answerBox(QMessageBox::Yes);   // replace the old one
        window.saveResults();
        QCOMPARE(answerer.unexpected, 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(readAll(path), QByteArray());
    }

    // A file that cannot be written is reported with the warning: its designed first line, the whole
    // path and the system's reason. The dialog comes back so the run can still be saved.
    void failedOpenOffersDialogAgain()
    {
        MainWindow window;
        finishedRun(window);
        const QString blocker = folder.filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));   // a plain file where a folder would have to be
        file.close();
        const QString good = folder.filePath("second chance.txt");

        TestSupport::ModalAnswerer answerer;
        answerer.answerSaveTyped(blocker + "/run.txt");
        answerer.answerBox(QMessageBox::Ok);
        answerer.answerSave(good);
        window.saveResults();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.size(), 3);
        QCOMPARE(answerer.seen[1].kind, QString("box"));
        QCOMPARE(answerer.seen[1].title, QString("Warning"));
        QCOMPARE(answerer.seen[1].text, "could not open file for writing \r\n" + blocker + "/run.txt\r\n" + blocker +
                                            " is a file, not a folder");
        QCOMPARE(answerer.seen[2].kind, QString("save"));
        QVERIFY(answerer.seen[2].text.endsWith("/run.txt"));   // offered again with the name that failed
        QCOMPARE(readAll(good), frequencyRunText());
    }

    // Cancelling the dialog asks whether to discard the run's data: No brings the dialog back (the
    // run is then saved), Yes drops them. No warning with an empty path either way.
    void cancelAsksToDiscard_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("No: saved after all") << false;
        QTest::newRow("Yes: discarded") << true;
    }
    void cancelAsksToDiscard()
    {
        QFETCH(bool, discard);
        MainWindow window;
        finishedRun(window);
        window.params.filepath = folder.path();
        window.params.filename = discard ? "discarded.txt" : "kept.txt";
        const QString path = folder.filePath(window.params.filename);
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(QString());
        answerer.answerBox(discard ? QMessageBox::Yes : QMessageBox::No);
        if (!discard)
            answerer.answerSave(path);
        window.saveResults();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.size(), discard ? 2 : 3);
        QCOMPARE(answerer.seen[1].kind, QString("box"));
        QCOMPARE(answerer.seen[1].title, QString("Discard data"));
        QVERIFY(answerer.seen[1].text.contains("3 answered trials"));
        if (!discard) {
            QCOMPARE(answerer.seen[2].kind, QString("save"));
            QCOMPARE(answerer.seen[2].text, path);   // the same proposal again
        }
        QCOMPARE(readAll(path), discard ? QByteArray("<missing>") : frequencyRunText());
        QCOMPARE(window.liveRun.track.trials.size(), 3);
    }

    // The dialog's confirmation answered No leaves the old file alone and the dialog open; a file
    // saved next to a parameters file of another run asks before replacing that one too.
    void neverReplacesWithoutAQuestion()
    {
        MainWindow window;
        finishedRun(window);
        const QString old = folder.filePath("old run.txt");
        const QString oldParameters = folder.filePath("lone.json");
        for (const QString &path : {old, oldParameters}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier run\r\n");
        }
        const QString saved = folder.filePath("new run.txt");
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(old);
        answerer.answerBox(QMessageBox::No);       // the dialog's "already exists" question
        answerer.answerSave(folder.filePath("lone.txt"));
        answerer.answerBox(QMessageBox::No);       // lone.json already exists
        answerer.answerSave(saved);
        window.saveResults();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.size(), 5);
        QVERIFY(answerer.seen[1].text.contains("already exists"));
        QCOMPARE(answerer.seen[3].text, oldParameters + " already exists.\nDo you want to replace it?");
        QCOMPARE(readAll(old), QByteArray("earlier run\r\n"));
        QCOMPARE(readAll(oldParameters), QByteArray("earlier run\r\n"));
        QVERIFY(!QFile::exists(folder.filePath("lone.txt")));
        QCOMPARE(readAll(saved), frequencyRunText());
        QVERIFY(QFile::exists(folder.filePath("new run.json")));
    }

    // Through the real dialog, with a results folder that does not exist: the proposal accepted as
    // it stands, or a whole path typed into the name field (in another missing folder). The file
    // and its parameters file are exactly there and nowhere else, the working directory included;
    // a folder made for the proposal and not used is removed again.
    void savesIntoMissingFolders_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("proposal as it stands") << false;
        QTest::newRow("whole path typed") << true;
    }
    void savesIntoMissingFolders()
    {
        QFETCH(bool, typed);
        QTemporaryDir root;
        QTemporaryDir workingDirectory;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingDirectory.path()));

        MainWindow window;
        finishedRun(window);
        window.show();
        window.params.filepath = root.filePath("panel/missing");
        window.params.filename = "SUB001_test001_sinusoid_carrier frequency.txt";
        const QString expected = typed ? root.filePath("typed/deeper/run.txt")
                                       : root.filePath("panel/missing/SUB001_test001_sinusoid_carrier frequency.txt");
        TestSupport::ModalAnswerer answerer;
        if (typed)
            answerer.answerSaveTyped(expected);
        else
            answerer.answerSaveInDialog();
        window.saveResults();
        QDir::setCurrent(previous);
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].text, root.filePath("panel/missing/SUB001_test001_sinusoid_carrier frequency.txt"));

        QCOMPARE(readAll(expected), frequencyRunText());
        QStringList everything;
        QDirIterator it(root.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            everything << QDir(root.path()).relativeFilePath(it.next());
        everything.sort();
        const QStringList files = typed ? QStringList{"typed", "typed/deeper", "typed/deeper/run.json", "typed/deeper/run.txt"}
                                        : QStringList{"panel", "panel/missing",
                                                      "panel/missing/SUB001_test001_sinusoid_carrier frequency.json",
                                                      "panel/missing/SUB001_test001_sinusoid_carrier frequency.txt"};
        QCOMPARE(everything, files);
        QCOMPARE(QDir(workingDirectory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // A write that fails on the disk is never taken as success, and the file saved earlier under the
    // same name is left exactly as it was.
    void failedWriteKeepsOldFile()
    {
        MainWindow window;
        finishedRun(window);
        const QString path = folder.filePath("kept.txt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\r\n");
        old.close();

        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(path);
        answerer.answerBox(QMessageBox::Yes);   // replace it
        answerer.answerBox(QMessageBox::Ok);    // the warning
        answerer.answerSave(QString());
        answerer.answerBox(QMessageBox::Yes);   // discard
        {
            TestSupport::FileSizeLimit limit(16);
            QVERIFY(limit.ok);
            window.saveResults();
        }
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.size(), 5);
        QCOMPARE(answerer.seen[2].text, "could not open file for writing \r\n" + path + "\r\nFile too large");
        QCOMPARE(readAll(path), QByteArray("earlier run\r\n"));
        QCOMPARE(QDir(folder.path()).entryList({"kept.txt*"}, QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
    }
};

PELMORA_TEST_MAIN(ResultsTest)
#include "tst_results.moc"
