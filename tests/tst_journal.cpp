#include "testsupport.h"

#include "audio/pulseoutput.h"
#include "experimenter/mainwindow.h"
#include "procedure/journal.h"
#include "procedure/journalfile.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/runrecord.h"
#include "procedure/trackrules.h"
#include "procedure/trialtiming.h"
#include "audio/trialstream.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <cstdio>

using ListenerProtocol::LastSoundHeard;

namespace {

const char *const childAnswersVariable = "PELMORA_JOURNAL_CHILD_ANSWERS";
const char *const childFolderVariable = "PELMORA_JOURNAL_CHILD_FOLDER";
const char *const childLimitVariable = "PELMORA_JOURNAL_CHILD_LIMIT";   // what childUnderLimit does
const char *const childRuleVariable = "PELMORA_JOURNAL_CHILD_RULE";     // the staircase's rule, by its index

using TestSupport::readAll;
using TestSupport::trial;

using TestSupport::readJson;

void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The panel of every run here: the defaults, 4 reversals with the last 2 averaged, saving ticked,
// results into folder, the staircase's rule, Go with the given seed.
void setUpPanel(MainWindow &window, const QString &folder, bool save = true, std::uint32_t seed = TestSupport::runSeed,
                int rule = WeightedUpDownRule)
{
    window.comboBoxRule->setCurrentIndex(rule);
    type(window.lineEditNumReversals, "4");
    type(window.lineEditReversalsToCalc, "2");
    type(window.lineEditFilepath, folder);
    window.checkBoxSaveData->setChecked(save);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.setNextRunSeed(seed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QTest::mouseClick(window.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
}

// Answer n of a run (from 0): the trial's sounds are not played (its timer is stopped), the listener's
// window is put in its answer phase as at the end of a sequence, and after waitMs the listener clicks
// right, right, wrong, over and over.
void answer(MainWindow &window, int n, int waitMs)
{
    TestSupport::clickAnswerNow(window, n % 3 != 2, waitMs);
}

// A child program runs the panel of setUpPanel() with `rule` into `folder`, answers `answers` trials
// and is killed (SIGKILL: no handler, no destructor runs); its journal is left behind.
void killChildAfter(int answers, const QString &folder, int rule = WeightedUpDownRule)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childAnswersVariable, QString::number(answers));
    environment.insert(childFolderVariable, folder);
    environment.insert(childRuleVariable, QString::number(rule));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"childRun"});
    QVERIFY(child.waitForStarted(30000));
    const QByteArray said = QString("answered %1\n").arg(answers).toLatin1();
    QByteArray output;
    while (!output.contains(said) && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    QVERIFY2(output.contains(said), output.constData());
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(JournalFile::existing().size(), 1);
}

} // namespace

// The journal of a run: its lines read back exactly, its life from the first answer to the save or
// the discard, and a run whose program was killed offered and saved at the next start.
class JournalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
    }
    void childRun();
    void linesReadBackExactly();
    void failedTrialsInTheParametersFile();
    void cutShort_data();
    void cutShort();
    void parametersPathNextToResults_data();
    void parametersPathNextToResults();
    void journalFollowsTheRun_data();
    void journalFollowsTheRun();
    void parametersFileOfAFinishedRun();
    void parametersFileOfARunEndedEarly();
    void startUpOffer_data();
    void startUpOffer();
    void aRunningRunIsNotOffered();
    void journalIsTheOwnersAlone_data();
    void journalIsTheOwnersAlone();
    void killedRunIsOffered_data();
    void killedRunIsOffered();
    void killedRunContinued_data();
    void killedRunContinued();
    void continuedAtAnotherRate_data();
    void continuedAtAnotherRate();
    void unwritableJournalIsReported();
    void damagedLines_data();
    void damagedLines();
    void missingTrials_data();
    void missingTrials();
    void damagedJournalKeptAside_data();
    void damagedJournalKeptAside();
    void unreadableJournalsNamedOnce();
    void fullJournalGivesTheReason();
    void childUnderLimit();
    void sizeLimitIsNoKill_data();
    void sizeLimitIsNoKill();
    void boxPausesTheRun_data();
    void boxPausesTheRun();
};

// Trials whose sound failed: journalled when decided, read back, and listed in the parameters file
// with their number, what failed, when, what became of them (null: not decided) and the device the
// trial was on (null: none could be opened). The devices the run played on come back in order from
// the header and the lines after it.
void JournalTest::failedTrialsInTheParametersFile()
{
    RunRecord run;
    run.nReversals = 4;
    run.nReversalsToCalc = 2;
    run.cfStd = 1000.0;
    run.mainParameter = 1;
    run.outputDevices = {{"sink_a", 48000}};
    const QVector<TrialFailure> failures{{2, "the audio device or the sound server went away",
                                          "2026-12-18T19:06:25.123+01:00", "played again", {"sink_a", 48000}},
                                         {5, "the sound server moved the output to another device, sink_b at 16000 Hz",
                                          "2026-12-18T19:07:01.000+01:00", "run ended", {"sink_b", 16000}}};
    QByteArray text = journalHeaderLine(run);
    text += journalTrialLine(trial(0.5, 2, 2, 800), QDateTime::currentDateTime());
    text += journalFailureLine(failures[0]);
    text += journalDeviceLine({"sink_b", 16000});
    text += journalFailureLine(failures[1]);
    RunRecord back;
    QVERIFY(parseJournal(text, &back));
    QCOMPARE(back.unreadLines, 0);
    QCOMPARE(back.trials.size(), 1);
    QCOMPARE(back.failures.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back.failures[i].trial, failures[i].trial);
        QCOMPARE(back.failures[i].what, failures[i].what);
        QCOMPARE(back.failures[i].time, failures[i].time);
        QCOMPARE(back.failures[i].outcome, failures[i].outcome);
        QCOMPARE(back.failures[i].device.name, failures[i].device.name);
        QCOMPARE(back.failures[i].device.samplingRate, failures[i].device.samplingRate);
    }

    back.failures.append({7, "the audio device could not be opened", "2026-12-18T19:08:00.000+01:00", QString(), {}});
    const QJsonObject file = QJsonDocument::fromJson(parametersText(back, "run.txt")).object();
    const QJsonArray listed = file.value("failed_trials").toArray();
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].toObject(), (QJsonObject{{"trial", 2},
                                                {"failure", "the audio device or the sound server went away"},
                                                {"time", "2026-12-18T19:06:25.123+01:00"},
                                                {"outcome", "played again"},
                                                {"output_device", "sink_a"},
                                                {"device_sampling_rate_hz", 48000}}));
    QCOMPARE(listed[1].toObject().value("outcome").toString(), QString("run ended"));
    QCOMPARE(listed[1].toObject().value("output_device").toString(), QString("sink_b"));
    QCOMPARE(listed[1].toObject().value("device_sampling_rate_hz").toInt(), 16000);
    QVERIFY(listed[2].toObject().value("outcome").isNull());
    QVERIFY(listed[2].toObject().value("output_device").isNull());
    QVERIFY(listed[2].toObject().value("device_sampling_rate_hz").isNull());
    QCOMPARE(file.value("output_devices").toArray(),
             (QJsonArray{QJsonObject{{"name", "sink_a"}, {"sampling_rate_hz", 48000}},
                         QJsonObject{{"name", "sink_b"}, {"sampling_rate_hz", 16000}}}));
    // A journal written before devices were listed names the run's first device alone.
    RunRecord older;
    older.start = QJsonObject{{"output_device", "sink_a"}, {"device_sampling_rate_hz", 44100}};
    QCOMPARE(QJsonDocument::fromJson(parametersText(older, "run.txt")).object().value("output_devices").toArray(),
             (QJsonArray{QJsonObject{{"name", "sink_a"}, {"sampling_rate_hz", 44100}}}));
    // A run without failures lists none.
    RunRecord clean;
    const QJsonValue none = QJsonDocument::fromJson(parametersText(clean, "run.txt")).object().value("failed_trials");
    QVERIFY(none.isArray() && none.toArray().isEmpty());
}

// The child's test function, run only when a parent asks for it: a run in the real windows that
// answers the asked number of trials, says so on its output and waits to be killed.
void JournalTest::childRun()
{
    const int answers = qEnvironmentVariableIntValue(childAnswersVariable);
    if (answers <= 0)
        return;
    MainWindow window;
    window.show();
    setUpPanel(window, qEnvironmentVariable(childFolderVariable), true, TestSupport::runSeed,
               qEnvironmentVariableIntValue(childRuleVariable));
    for (int n = 0; n < answers; ++n)
        answer(window, n, 3 + 7 * n % 11);
    QCoreApplication::processEvents();   // the journal's flush
    std::printf("answered %d\n", answers);
    std::fflush(stdout);
    QTest::qWait(120000);
}

// Every value of every trial comes back bit for bit, and the run's own fields with it.
void JournalTest::linesReadBackExactly()
{
    RunRecord run;
    run.start = QJsonObject{{"program", "Pelmora"}, {"panel", QJsonObject{{"subject_code", "P/7 ü"}}}};
    run.mainParameter = 0;
    run.cfStd = 1000.0 / 3.0;
    run.nReversals = 4;
    run.nReversalsToCalc = 2;
    run.filepath = "/data/a folder";
    run.filename = "P7 ü.txt";
    const QVector<TrialRecord> trials{trial(0.1 + 0.2, 2, 2, 812), trial(1.0 / 3.0, 3, 2, 1234567),
                                      trial(5e-324, 2, 2, 640.5), trial(0.9999, 3, 3, 0),
                                      trial(0.0794328234724281, 2, 3, 1e15)};
    const QDateTime when = QDateTime::fromString("2026-12-18T19:06:25.123+01:00", Qt::ISODateWithMs);
    QByteArray text = journalHeaderLine(run);
    for (const TrialRecord &t : trials)
        text += journalTrialLine(t, when);
    QCOMPARE(text.count('\n'), 1 + trials.size());

    RunRecord back;
    QVERIFY(parseJournal(text, &back));
    QCOMPARE(back.start, run.start);
    QCOMPARE(back.mainParameter, 0);
    QCOMPARE(back.cfStd, run.cfStd);
    QCOMPARE(back.nReversals, 4);
    QCOMPARE(back.nReversalsToCalc, 2);
    QCOMPARE(back.filepath, run.filepath);
    QCOMPARE(back.filename, run.filename);
    QCOMPARE(back.trials.size(), trials.size());
    for (int i = 0; i < trials.size(); ++i) {
        QCOMPARE(back.trials[i].testedValue, trials[i].testedValue);   // exact, not fuzzy
        QCOMPARE(back.trials[i].stimPosition, trials[i].stimPosition);
        QCOMPARE(back.trials[i].response, trials[i].response);
        QCOMPARE(back.trials[i].correct, trials[i].correct);
        QCOMPARE(back.trials[i].reactionTime, trials[i].reactionTime);
    }
    // Without an end line: ended at its last answer, early (three reversals of four).
    QCOMPARE(back.endTime, QString("2026-12-18T19:06:25.123+01:00"));
    QVERIFY(!back.finished);
    QCOMPARE(back.reversalValues,
             (QVector<double>{trials[1].testedValue, trials[2].testedValue, trials[4].testedValue}));

    // An end line says when and how; nothing after it counts.
    const QDateTime end = when.addSecs(60);
    QVERIFY(parseJournal(text + journalEndLine(end, false) + journalTrialLine(trials[0], end), &back));
    QCOMPARE(back.endTime, QString("2026-12-18T19:07:25.123+01:00"));
    QCOMPARE(back.trials.size(), trials.size());
    QVERIFY(!back.finished);
    QCOMPARE(back.unreadLines, 1);   // the answer after the end
    // Taken up again after the end: the trials after it count and the run has not ended.
    QVERIFY(parseJournal(text + journalEndLine(end, false) + journalContinuedLine(end) + journalTrialLine(trials[0], end),
                         &back));
    QCOMPARE(back.trials.size(), trials.size() + 1);
    QCOMPARE(back.unreadLines, 0);
    QCOMPARE(back.endTime, QString("2026-12-18T19:07:25.123+01:00"));

    // The trials reach the set reversals: finished, with the run's threshold and mean reaction time.
    run.nReversals = 3;
    QVERIFY(parseJournal(journalHeaderLine(run) + text.mid(text.indexOf('\n') + 1), &back));
    QVERIFY(back.finished);
    QCOMPARE(back.threshold, (trials[2].testedValue + trials[4].testedValue) / 2);
    QCOMPARE(back.reactionTime, (812 + 1234567 + 640.5 + 0 + 1e15) / 5);

    QVERIFY(!parseJournal(QByteArray(), &back));
    QVERIFY(!parseJournal("{\"journal\":\"something else\",\"format\":1}\n", &back));
}

void JournalTest::cutShort_data()
{
    QTest::addColumn<int>("cut");   // bytes cut off the end of a three-trial journal
    QTest::addColumn<int>("trials");
    QTest::addColumn<bool>("readable");
    QTest::newRow("whole") << 0 << 3 << true;
    QTest::newRow("last line feed") << 1 << 2 << true;
    QTest::newRow("half the last line") << 40 << 2 << true;
    QTest::newRow("all of the last line") << -3 << 2 << true;
    QTest::newRow("into the header") << -1 << 0 << false;
}

// A write cut short by a crash or a power cut loses that line and nothing before it.
void JournalTest::cutShort()
{
    QFETCH(int, cut);
    QFETCH(int, trials);
    QFETCH(bool, readable);
    RunRecord run;
    run.nReversals = 14;
    const QByteArray header = journalHeaderLine(run);
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray text = header;
    QVector<int> lineEnds;
    for (int i = 0; i < 3; ++i) {
        text += journalTrialLine(trial(0.5 / (i + 1), 2, 2 + i % 2, 100 + i), now);
        lineEnds << text.size();
    }
    if (cut == -3)
        text.truncate(lineEnds[1]);
    else if (cut == -1)
        text.truncate(header.size() / 2);
    else
        text.chop(cut);
    RunRecord back;
    QCOMPARE(parseJournal(text, &back), readable);
    QCOMPARE(back.trials.size(), trials);
    if (trials > 0)
        QCOMPARE(back.trials.last().testedValue, 0.5 / trials);
}

void JournalTest::parametersPathNextToResults_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("txt") << "/d/SUB001_test001_noise_modulation depth.txt" << "/d/SUB001_test001_noise_modulation depth.json";
    QTest::newRow("two dots") << "/d/a.b.txt" << "/d/a.b.json";
    QTest::newRow("no extension") << "/d/run" << "/d/run.json";
    QTest::newRow("dot in the folder only") << "/d.v2/run" << "/d.v2/run.json";
    QTest::newRow("hidden file") << "/d/.run" << "/d/.run.json";
    QTest::newRow("results named json") << "/d/run.JSON" << "/d/run.JSON.json";
}

void JournalTest::parametersPathNextToResults()
{
    QFETCH(QString, results);
    QFETCH(QString, parameters);
    QCOMPARE(parametersPath(results), parameters);
}

void JournalTest::journalFollowsTheRun_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("saved") << "saved";
    QTest::newRow("discarded") << "discarded";
    QTest::newRow("saving unticked") << "unticked";
}

// From the first answer the journal holds every scored trial exactly as the run keeps it; a saved
// or discarded run removes it, and a run with "Save data to file" unticked never has one.
void JournalTest::journalFollowsTheRun()
{
    QFETCH(QString, end);
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    setUpPanel(window, results.path(), end != "unticked");
    QVERIFY(JournalFile::existing().isEmpty());

    TestSupport::ModalAnswerer answerer;
    if (end == "saved") {
        answerer.answerSave(results.filePath("run.txt"));
    } else if (end == "discarded") {
        answerer.answerSave(QString());
        answerer.answerBox(QMessageBox::Yes);
    }
    for (int n = 0; window.liveRun.inProgress; ++n) {
        answer(window, n, 0);
        if (!window.liveRun.inProgress)
            break;
        const QStringList journals = JournalFile::existing();
        if (end == "unticked") {
            QVERIFY(journals.isEmpty());
            continue;
        }
        QCOMPARE(journals.size(), 1);
        QVERIFY(journals.first().startsWith(home.path() + "/"));
        RunRecord back;
        QVERIFY(parseJournal(readAll(journals.first()), &back));
        QCOMPARE(back.trials.size(), n + 1);
        for (int i = 0; i <= n; ++i) {
            QCOMPARE(back.trials[i].testedValue, window.liveRun.track.trials[i].testedValue);
            QCOMPARE(back.trials[i].stimPosition, window.liveRun.track.trials[i].stimPosition);
            QCOMPARE(back.trials[i].response, window.liveRun.track.trials[i].response);
            QCOMPARE(back.trials[i].reactionTime, window.liveRun.track.trials[i].reactionTime);
        }
        // Each line numbers its trial: the last is the n + 1-th.
        const QList<QByteArray> lines = readAll(journals.first()).trimmed().split('\n');
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("trial").toInt(), n + 1);
    }
    QTRY_VERIFY(window.subjectWindow->labelThreshold->isVisible());
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(JournalFile::existing().isEmpty());
    QCOMPARE(QFile::exists(results.filePath("run.txt")), end == "saved");
    // The listener's result is in front once the experimenter has saved.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.subjectWindow));
}

// Beside a finished run's results file: what the program was, when the run was, the panel as "Go"
// read it, the output as it played, and the result as the listener's window showed it.
void JournalTest::parametersFileOfAFinishedRun()
{
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    setUpPanel(window, results.path());
    const QString path = results.filePath("finished.txt");
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(path);
    for (int n = 0; window.liveRun.inProgress; ++n)
        answer(window, n, 0);
    QCOMPARE(answerer.pending(), 0);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QJsonObject json = readJson(results.filePath("finished.json"));
    QCOMPARE(json.value("program").toString(), QString("Pelmora"));
    QVERIFY(QRegularExpression("^\\d+\\.\\d+").match(json.value("version").toString()).hasMatch());
    const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$");
    for (const char *key : {"start_time", "end_time"}) {
        const QString text = json.value(key).toString();
        QVERIFY2(iso.match(text).hasMatch(), qPrintable(text));
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        QVERIFY(time >= before && time <= after);
    }
    QVERIFY(json.value("start_time").toString() <= json.value("end_time").toString());
    QCOMPARE(json.value("results_file").toString(), QString("finished.txt"));
    QCOMPARE(json.value("ended_early").toBool(true), false);
    QCOMPARE(json.value("number_of_trials").toInt(), window.liveRun.track.trials.size());

    const QJsonObject panel = json.value("panel").toObject();
    const QJsonObject expected{{"session_type", "test"},
                               {"sound_type", "noise"},
                               {"main_parameter", "modulation depth"},
                               {"carrier_frequency_standard_hz", 1000},
                               {"carrier_frequency_deviant_hz", 1000},
                               {"modulation_frequency_standard_hz", 40},
                               {"modulation_frequency_deviant_hz", 40},
                               {"modulation_depth_standard_percent", 0},
                               {"modulation_depth_deviant_percent", 50},   // the start, not the last step
                               {"frequency_difference_standard_hz", 0},
                               {"frequency_difference_deviant_hz", 0},
                               {"duration_standard_ms", 600},
                               {"duration_deviant_ms", 600},
                               {"number_of_reversals", 4},
                               {"reversals_to_calculate", 2},
                               {"silent_interval_ms", 1000},
                               {"sampling_rate_hz", 40000},
                               {"noise", "running"},
                               {"ramp_ms", 10},
                               {"level_db_fs", -20},
                               {"db_spl_at_0_db_fs", QJsonValue()},
                               {"ear", "both"},
                               {"rule", "weighted up-down"},
                               {"subject_code", "SUB001"},
                               {"session", 1},
                               {"filepath", results.path()},
                               {"filename", "finished.txt"},   // as saved, not as proposed
                               {"save_data_to_file", true},
                               {"reset_md_fd", true},
                               {"runs_in_session", 1},
                               {"feedback", false}};
    QCOMPARE(panel, expected);
    QCOMPARE(json.value("target_p").toDouble(), 2.0 / 3.0);
    QCOMPARE(json.value("seed").toDouble(), double(window.liveRun.seed));
    QVERIFY(json.value("level_db_spl").isNull());   // uncalibrated
    QCOMPARE(json.value("output_sampling_rate_hz").toInt(), window.sequence->playbackRate);
    QCOMPARE(json.value("output_device").toString(), PulseOutput::defaultDevice().name);
    QCOMPARE(json.value("output_device").toString(), qEnvironmentVariable("PELMORA_TEST_SINK"));
    QCOMPARE(json.value("device_sampling_rate_hz").toInt(), 40000);

    // As shown: in %, and the label's figures are these rounded.
    QCOMPARE(json.value("threshold_unit").toString(), QString("%"));
    const double threshold = json.value("threshold").toDouble();
    const double reactionTime = json.value("mean_reaction_time_ms").toDouble();
    QCOMPARE(threshold, window.liveRun.track.threshold * 100.0);
    QCOMPARE(reactionTime, window.liveRun.track.reactionTime);
    QCOMPARE(window.subjectWindow->labelThreshold->text(),
             "Modulation Threshold = " + QString::asprintf("%g", threshold) +
                 " %,   Reaction Time = " + QString::asprintf("%g", reactionTime) + " ms");
    const QJsonArray reversals = json.value("reversal_values").toArray();
    QCOMPARE(reversals.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(reversals[i].toDouble(), window.liveRun.track.reversalValues[i] * 100.0);
    QCOMPARE(json.value("reversal_values_used").toArray(), (QJsonArray{reversals[2], reversals[3]}));
    QCOMPARE((reversals[2].toDouble() + reversals[3].toDouble()) / 2, threshold);
}

// A run ended in the middle keeps its scored trials; its result is null, not a made-up number.
void JournalTest::parametersFileOfARunEndedEarly()
{
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    setUpPanel(window, results.path());
    answer(window, 0, 0);
    answer(window, 1, 0);
    answer(window, 2, 0);
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(results.filePath("early.txt"));
    window.endRunEarly();
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(!window.subjectWindow->isVisible());
    QVERIFY(window.centralWidget->isEnabled());
    QVERIFY(JournalFile::existing().isEmpty());
    QCOMPARE(readAll(results.filePath("early.txt")).count('\n'), 4);
    const QJsonObject json = readJson(results.filePath("early.json"));
    QCOMPARE(json.value("ended_early").toBool(), true);
    QCOMPARE(json.value("number_of_trials").toInt(), 3);
    for (const char *key : {"threshold", "mean_reaction_time_ms", "reversal_values_used"})
        QVERIFY2(json.value(key).isNull(), key);
    QCOMPARE(json.value("reversal_values").toArray().size(), window.liveRun.track.reversalCount);
    QVERIFY(!json.value("end_time").toString().isEmpty());
}

void JournalTest::startUpOffer_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Cancel: offered again") << int(QMessageBox::Cancel);
    QTest::newRow("Discard") << int(QMessageBox::Discard);
    QTest::newRow("Save, then the dialog cancelled and not discarded") << int(QMessageBox::Save);
}

// A journal left by a window that went away in the middle of a run: the start-up box tells which
// run it was; nothing is deleted without the experimenter's word.
void JournalTest::startUpOffer()
{
    QFETCH(int, button);
    TestSupport::DataHome home;
    QTemporaryDir results;
    {
        MainWindow window;
        window.show();
        setUpPanel(window, results.path());
        answer(window, 0, 0);
        answer(window, 1, 0);
    }
    QCOMPARE(JournalFile::existing().size(), 1);

    MainWindow next;
    const QString proposal = results.filePath(next.lineEditFilename->text());
    {
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::StandardButton(button));
        if (button == QMessageBox::Save) {
            answerer.answerSave(QString());
            answerer.answerBox(QMessageBox::No);   // not discarded
            answerer.answerSaveAsProposed();
        }
        next.offerUnfinishedRuns();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen[0].title, QString("Unfinished run"));
        QVERIFY(answerer.seen[0].text.contains("Subject code: SUB001"));
        QVERIFY(answerer.seen[0].text.contains("Answered trials: 2 (the run ended early)"));
        if (button == QMessageBox::Save) {
            QCOMPARE(answerer.seen[1].text, proposal);
            QCOMPARE(answerer.seen[3].text, proposal);
        }
    }
    QCOMPARE(JournalFile::existing().size(), button == QMessageBox::Cancel ? 1 : 0);
    QCOMPARE(QFile::exists(proposal), button == QMessageBox::Save);

    // Offered again at the next start only when kept.
    TestSupport::ModalAnswerer again;
    if (button == QMessageBox::Cancel)
        again.answerBox(QMessageBox::Cancel);
    MainWindow third;
    third.offerUnfinishedRuns();
    QCOMPARE(again.unexpected, 0);
    QCOMPARE(again.pending(), 0);
}

// A second program start while a run is going on does not offer that run.
void JournalTest::aRunningRunIsNotOffered()
{
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow running;
    running.show();
    setUpPanel(running, results.path());
    answer(running, 0, 0);
    QCOMPARE(JournalFile::existing().size(), 1);
    {
        TestSupport::ModalAnswerer answerer;
        MainWindow second;
        second.offerUnfinishedRuns();
        QCOMPARE(answerer.seen.size(), 0);
    }
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(results.filePath("run.txt"));
    running.endRunEarly();
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(JournalFile::existing().isEmpty());
}

namespace {
// A journal of five answers (tested values 0.5, 0.25, ...), its third line replaced by `damage`.
QByteArray damagedJournal(const QByteArray &damage, const QString &folder, int *valid)
{
    RunRecord run;
    run.start = QJsonObject{{"panel", QJsonObject{{"subject_code", "D1"}}}, {"start_time", "now"}};
    run.mainParameter = 1;
    run.cfStd = 1000;
    run.nReversals = 14;
    run.nReversalsToCalc = 4;
    run.filepath = folder;
    run.filename = "damaged.txt";
    QByteArray text = journalHeaderLine(run);
    const QDateTime now = QDateTime::currentDateTime();
    *valid = 0;
    for (int i = 0; i < 5; ++i) {
        if (i == 2 && !damage.isNull()) {
            text += damage;
            continue;
        }
        text += journalTrialLine(trial(0.5 / (1 << i), 2, 2 + i % 2, 500 + i), now, -1, i + 1);
        ++*valid;
    }
    return text;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The file's permission bits, or -1 when it is not there.
int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}
} // namespace

void JournalTest::journalIsTheOwnersAlone_data()
{
    QTest::addColumn<int>("folderMode");   // the journals folder's before the run; -1: not there yet
    QTest::addColumn<int>("mask");         // the process's umask
    QTest::newRow("new folder") << -1 << 022;
    QTest::newRow("new folder, no umask") << -1 << 0;
    QTest::newRow("folder open to the group") << 0750 << 022;
    QTest::newRow("folder open to all, no umask") << 0777 << 0;
}

// The journal tells the next interval: it and its folder are readable by their owner only, whatever
// the umask and the folder's rights were; a journal left with wider rights is tightened when opened.
void JournalTest::journalIsTheOwnersAlone()
{
    QFETCH(int, folderMode);
    QFETCH(int, mask);
    TestSupport::DataHome home;
    QTemporaryDir results;
    const QString folder = JournalFile::folder();
    if (folderMode >= 0) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    }
    const mode_t savedMask = ::umask(mode_t(mask));
    {
        MainWindow window;
        window.show();
        setUpPanel(window, results.path());
        answer(window, 0, 0);
        QCOMPARE(JournalFile::existing().size(), 1);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(JournalFile::existing().first()), 0600);
        TestSupport::ModalAnswerer answerer;
        answerer.answerSave(results.filePath("run.txt"));
        window.endRunEarly();
        QCOMPARE(answerer.pending(), 0);
    }
    ::umask(savedMask);

    int valid = 0;
    const QString old = folder + "/run-20261219T000000000-1-1.journal";
    writeFile(old, damagedJournal(QByteArray(), results.path(), &valid));
    QCOMPARE(::chmod(QFile::encodeName(old).constData(), 0644), 0);
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Cancel);
    MainWindow next;
    next.offerUnfinishedRuns();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(modeOf(old), 0600);
}

void JournalTest::killedRunIsOffered_data()
{
    QTest::addColumn<int>("answers");
    QTest::newRow("after the first answer") << 1;
    QTest::newRow("after 4 answers") << 4;
}

// The program killed (SIGKILL) after k answers: the next start offers the run, and the file saved
// from it is, byte for byte, the header and first k rows that a finished run with the same answers
// writes.
void JournalTest::killedRunIsOffered()
{
    QFETCH(int, answers);
    TestSupport::DataHome home;
    QTemporaryDir results;
    killChildAfter(answers, results.path());
    if (QTest::currentTestFailed())
        return;

    MainWindow next;
    const QString proposal = results.filePath(next.lineEditFilename->text());
    {
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Save);
        answerer.answerSaveAsProposed();
        next.offerUnfinishedRuns();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(answerer.seen[0].text.contains(QString("Answered trials: %1 (the run ended early)").arg(answers)));
        QCOMPARE(answerer.seen[1].text, proposal);
    }
    QVERIFY(JournalFile::existing().isEmpty());
    const QByteArray recovered = readAll(proposal);
    QList<QByteArray> recoveredLines = recovered.split('\n');
    QCOMPARE(recoveredLines.size(), answers + 2);   // header, k rows, nothing after the last line end

    // The same answers, finished, in a window of this process with the seed the recovered run's
    // parameters file names (so the same intervals); each of the first k reaction times is the one
    // the child measured.
    const QJsonObject parameters = QJsonDocument::fromJson(readAll(parametersPath(proposal))).object();
    QVERIFY(parameters.value("seed").isDouble());
    MainWindow finished;
    finished.show();
    setUpPanel(finished, results.path(), true, std::uint32_t(parameters.value("seed").toDouble()));
    TestSupport::ModalAnswerer saving;
    const QString finishedPath = results.filePath("finished.txt");
    saving.answerSave(finishedPath);
    for (int n = 0; finished.liveRun.inProgress; ++n) {
        answer(finished, n, 0);
        // The file is written from the records when the run ends, after its last answer.
        if (n < answers)
            finished.liveRun.track.trials[n].reactionTime =
                recoveredLines[n + 1].split('\t').value(4).trimmed().toDouble();
    }
    QCOMPARE(saving.pending(), 0);
    QVERIFY(finished.liveRun.track.trials.size() > answers);
    const QList<QByteArray> finishedLines = readAll(finishedPath).split('\n');
    QByteArray expected;
    for (int i = 0; i <= answers; ++i)
        expected += finishedLines[i] + '\n';
    QCOMPARE(recovered, expected);

    const QJsonObject json = readJson(parametersPath(proposal));
    QCOMPARE(json.value("number_of_trials").toInt(), answers);
    QCOMPARE(json.value("ended_early").toBool(), true);
    QVERIFY(json.value("threshold").isNull());
    QCOMPARE(json.value("panel").toObject().value("number_of_reversals").toInt(), 4);
    QCOMPARE(json.value("results_file").toString(), next.lineEditFilename->text());
}

void JournalTest::killedRunContinued_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("rule");
    QTest::newRow("after the first answer") << 1 << int(WeightedUpDownRule);
    QTest::newRow("after 4 answers") << 4 << int(WeightedUpDownRule);
    // Right, right, wrong, right: stopped with one correct answer of a step down's two counted.
    QTest::newRow("2-down 1-up, after 4 answers") << 4 << int(TwoDownOneUpRule);
}

// The program killed after k answers, then Continue at the next start: the run goes on from trial
// k + 1 with the staircase and the generator where they stood, in the same journal, and ends in the
// files an uninterrupted run with the same answers writes: deviant positions, tested values,
// answers and correctness byte for byte (reaction times are the continued run's own).
void JournalTest::killedRunContinued()
{
    QFETCH(int, answers);
    QFETCH(int, rule);
    TestSupport::DataHome home;
    QTemporaryDir results;
    killChildAfter(answers, results.path(), rule);
    if (QTest::currentTestFailed())
        return;
    const QString journalPath = JournalFile::existing().first();
    const QByteArray before = readAll(journalPath);

    MainWindow next;
    next.show();
    const QString continuedPath = results.filePath("continued.txt");
    {
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Retry);   // "Continue"
    next.offerUnfinishedRuns();
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen[0].text.contains("Continue: the listener goes on"));
    QVERIFY(next.liveRun.inProgress);
    QVERIFY(next.subjectWindow && next.subjectWindow->isVisible());
    QCOMPARE(next.liveRun.track.trials.size(), answers);
    QCOMPARE(next.params.rule, rule);
    QCOMPARE(next.comboBoxRule->currentIndex(), rule);
    answerer.answerSave(continuedPath);
    QTest::mouseClick(next.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
    answer(next, answers, 0);
    // The same journal goes on: what it held, a line that says the run went on, the new answer.
    QCOMPARE(JournalFile::existing(), QStringList{journalPath});
    const QList<QByteArray> added = readAll(journalPath).mid(before.size()).split('\n');
    QCOMPARE(added.size(), 3);
    QVERIFY(added[0].startsWith("{\"continued\":"));
    QVERIFY(added[1].contains("\"tested_value\""));
    for (int n = answers + 1; next.liveRun.inProgress; ++n)
        answer(next, n, 0);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    }
    QVERIFY(JournalFile::existing().isEmpty());

    // The same run never stopped: the same answers, and the continued run's seed, so the same
    // intervals.
    const double seed = QJsonDocument::fromJson(readAll(parametersPath(continuedPath))).object().value("seed").toDouble(-1);
    QVERIFY(seed >= 0);
    MainWindow finished;
    finished.show();
    setUpPanel(finished, results.path(), true, std::uint32_t(seed), rule);
    TestSupport::ModalAnswerer saving;
    saving.answerSave(results.filePath("finished.txt"));
    for (int n = 0; finished.liveRun.inProgress; ++n)
        answer(finished, n, 0);
    QCOMPARE(saving.pending(), 0);

    const QList<QByteArray> continuedLines = readAll(continuedPath).split('\n');
    QVector<TrialRecord> expected = finished.liveRun.track.trials;
    QCOMPARE(continuedLines.size(), expected.size() + 2);
    for (int i = 0; i < expected.size(); ++i)
        expected[i].reactionTime = continuedLines[i + 1].split('\t').value(4).trimmed().toDouble();
    QCOMPARE(readAll(continuedPath), resultsText(expected, finished.params.mainParameter, finished.params.carrierFreq[0]));

    const QJsonObject json = readJson(parametersPath(continuedPath));
    const QJsonObject uninterrupted = readJson(parametersPath(results.filePath("finished.txt")));
    QCOMPARE(json.value("ended_early").toBool(), false);
    QCOMPARE(json.value("number_of_trials").toInt(), expected.size());
    for (const char *key : {"threshold", "reversal_values", "reversal_values_used", "target_p"})
        QVERIFY2(json.value(key) == uninterrupted.value(key), key);
    QCOMPARE(json.value("target_p").toDouble(), trackRuleInfo(rule)->target);
    // The panel as read at Go, but for the name each file was saved under.
    QJsonObject panel = json.value("panel").toObject(), uninterruptedPanel = uninterrupted.value("panel").toObject();
    panel.remove("filename");
    uninterruptedPanel.remove("filename");
    QCOMPARE(panel, uninterruptedPanel);
    QCOMPARE(json.value("start_time"), QJsonDocument::fromJson(before.split('\n').first()).object()
                                            .value("start").toObject().value("start_time"));
}

void JournalTest::continuedAtAnotherRate_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("played converted") << int(QMessageBox::Yes);
    QTest::newRow("cancelled") << int(QMessageBox::Cancel);
}

// A run continued from its journal on a device now at another rate: its sounds keep the run's rate,
// so the box offers only to play them converted or to stop (the journal then stays); played, the
// run's record says it was converted.
void JournalTest::continuedAtAnotherRate()
{
    QFETCH(int, button);
    TestSupport::DataHome home;
    QTemporaryDir results;
    {
        MainWindow window;
        window.show();
        setUpPanel(window, results.path());
        QCOMPARE(window.sequence->playbackRate, 40000);
        QCOMPARE(window.currentRunRecord().start.value("converted").toBool(), false);
        answer(window, 0, 0);
    }
    QCOMPARE(JournalFile::existing().size(), 1);

    TestSupport::ExtraSink sink("pelmora_continued_sink", 48000);
    QVERIFY(sink.loaded());
    MainWindow next;
    next.show();
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Retry);   // "Continue"
    answerer->answerBox(QMessageBox::StandardButton(button));
    next.offerUnfinishedRuns();
    QCOMPARE(answerer->seen.size(), 2);
    QCOMPARE(answerer->seen[1].title, QString("Sampling rate"));
    QVERIFY2(answerer->seen[1].text.contains("runs at 48000 Hz, and the sounds are made at 40000 Hz"),
             qPrintable(answerer->seen[1].text));
    QVERIFY2(!answerer->seen[1].text.contains("Use the device's rate"), qPrintable(answerer->seen[1].text));
    TestSupport::releaseAnswerer(answerer);
    QCOMPARE(next.liveRun.inProgress, button == QMessageBox::Yes);
    if (!next.liveRun.inProgress) {
        QVERIFY(!next.sequence->runOutput());
        QCOMPARE(JournalFile::existing().size(), 1);
        return;
    }
    QCOMPARE(next.liveRun.track.trials.size(), 1);
    QCOMPARE(next.sequence->playbackRate, 40000);
    QCOMPARE(next.lineEditSamplingRate->text(), QString("40000"));
    QCOMPARE(next.currentRunRecord().start.value("converted").toBool(), true);
    next.abandonSequence();
}

// A data folder that cannot be written: the experimenter is told, once, and the run goes on to a
// results file as usual.
void JournalTest::unwritableJournalIsReported()
{
    TestSupport::DataHome home;
    // A file where the program's data folder would be: no folder can be made there, not even by root.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(data.startsWith(home.path() + "/"));
    QDir().mkpath(QFileInfo(data).path());
    QFile blocker(data);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTemporaryDir results;
    MainWindow window;
    window.show();
    setUpPanel(window, results.path());
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    answerer.answerSave(results.filePath("run.txt"));
    for (int n = 0; window.liveRun.inProgress; ++n) {
        answer(window, n, 0);
        QTest::qWait(20);
    }
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(answerer.seen.first().text.startsWith("The run's journal could not be written"));
    QCOMPARE(readAll(results.filePath("run.txt")).count("\r\n"), window.liveRun.track.trials.size() + 1);
}


void JournalTest::damagedLines_data()
{
    QTest::addColumn<QByteArray>("damage");   // the journal's third answer line
    QTest::addColumn<int>("trials");
    QTest::newRow("random bytes") << QByteArray("\x93\xff{\"tes\x01ted_v\n") << 4;
    QTest::newRow("a bit flipped in a number") << QByteArray("{\"tested_value\":0.1,\"stim_position\":2,\"response\":2,"
                                                             "\"correct\":\"true\",\"reaction_time_ms\":5}\n")
                                               << 4;
    QTest::newRow("an object of no kind") << QByteArray("{}\n") << 4;
    QTest::newRow("two lines run together") << QByteArray("{\"tested_value\":0.1,\"stim{\"tested_value\":1}\n") << 4;
    QTest::newRow("an empty line") << QByteArray("\n") << 4;
}

// One damaged line costs that line only: every valid line after it is read.
void JournalTest::damagedLines()
{
    QFETCH(QByteArray, damage);
    QFETCH(int, trials);
    int valid = 0;
    const QByteArray text = damagedJournal(damage, "/d", &valid);
    RunRecord back;
    QVERIFY(parseJournal(text, &back));
    QCOMPARE(back.trials.size(), trials);
    QCOMPARE(back.unreadLines, 1);
    QCOMPARE(back.trials.last().testedValue, 0.5 / 16);
    QCOMPARE(back.trials[2].testedValue, 0.5 / 8);
    QCOMPARE(back.missingTrials, QVector<int>{3});
    // A last line cut short counts as unread too.
    QVERIFY(parseJournal(text + "{\"tested_va", &back));
    QCOMPARE(back.unreadLines, 2);
    QCOMPARE(back.missingTrials, QVector<int>{3});
}

void JournalTest::missingTrials_data()
{
    QTest::addColumn<QVector<int>>("damaged");   // which of the five trial lines (from 0) are damaged
    QTest::addColumn<bool>("cutShort");          // the last trial line cut short, without its line feed
    QTest::addColumn<bool>("numbered");          // trial lines with their number (older journals have none)
    QTest::addColumn<QVector<int>>("missing");
    QTest::addColumn<int>("unread");
    QTest::newRow("whole") << QVector<int>{} << false << true << QVector<int>{} << 0;
    QTest::newRow("the third") << QVector<int>{2} << false << true << QVector<int>{3} << 1;
    QTest::newRow("the first") << QVector<int>{0} << false << true << QVector<int>{1} << 1;
    QTest::newRow("the second and fourth") << QVector<int>{1, 3} << false << true << QVector<int>{2, 4} << 2;
    // An unread line after the last trial read may have been a failure or an end line: counted, not named.
    QTest::newRow("the last") << QVector<int>{4} << false << true << QVector<int>{} << 1;
    QTest::newRow("the last cut short") << QVector<int>{} << true << true << QVector<int>{} << 1;
    QTest::newRow("the third and the last cut short") << QVector<int>{2} << true << true << QVector<int>{3} << 2;
    QTest::newRow("no numbers, the third") << QVector<int>{2} << false << false << QVector<int>{} << 1;
}

// The trials a damaged journal lacks, from the numbers of its valid trial lines.
void JournalTest::missingTrials()
{
    QFETCH(QVector<int>, damaged);
    QFETCH(bool, cutShort);
    QFETCH(bool, numbered);
    QFETCH(QVector<int>, missing);
    QFETCH(int, unread);
    RunRecord run;
    run.nReversals = 14;
    QByteArray text = journalHeaderLine(run);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 5; ++i) {
        QByteArray line = journalTrialLine(trial(0.5, 2, 2, 500), now, -1, numbered ? i + 1 : 0);
        if (damaged.contains(i))
            line = "{\"tested\n";
        else if (cutShort && i == 4)
            line = line.left(line.size() / 2);
        text += line;
    }
    RunRecord back;
    QVERIFY(parseJournal(text, &back));
    QCOMPARE(back.missingTrials, missing);
    QCOMPARE(back.unreadLines, unread);
    const QJsonObject json = QJsonDocument::fromJson(parametersText(back, "/r/run.txt")).object();
    QCOMPARE(json.value("journal_unreadable_lines").toInt(-1), unread);
    QJsonArray listed;
    for (int n : missing)
        listed.append(n);
    QCOMPARE(json.value("missing_trials").toArray(), listed);
}

void JournalTest::damagedJournalKeptAside_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Save") << int(QMessageBox::Save);
    QTest::newRow("Discard") << int(QMessageBox::Discard);
}

// A damaged journal offered at start-up: the box says how many lines could not be read; Save writes
// every answer it could read; whatever the answer, the journal is kept under a name that is not
// offered again.
void JournalTest::damagedJournalKeptAside()
{
    QFETCH(int, button);
    TestSupport::DataHome home;
    QTemporaryDir results;
    int valid = 0;
    const QByteArray text = damagedJournal("\x01garbage\n", results.path(), &valid);
    const QString path = JournalFile::folder() + "/run-20261219T000000000-1-1.journal";
    writeFile(path, text);

    MainWindow window;
    {
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::StandardButton(button));
        if (button == QMessageBox::Save)
            answerer.answerSaveAsProposed();
        answerer.answerBox(QMessageBox::Ok);   // where the journal is kept
        window.offerUnfinishedRuns();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(answerer.seen[0].text.contains("Answered trials: 4 (the run ended early)"));
        QVERIFY(answerer.seen[0].text.contains("Lines of its journal that could not be read: 1"));
        QVERIFY(answerer.seen[0].text.contains("Answered trials missing from it: 3 "));
        QVERIFY2(answerer.seen.last().text.contains(path + ".damaged"), qPrintable(answerer.seen.last().text));
    }
    QVERIFY(JournalFile::existing().isEmpty());
    QCOMPARE(readAll(path + ".damaged"), text);
    if (button == QMessageBox::Save) {
        QCOMPARE(readAll(results.filePath("damaged.txt")).count("\r\n"), 1 + valid);
        const QJsonObject json = readJson(parametersPath(results.filePath("damaged.txt")));
        QCOMPARE(json.value("journal_unreadable_lines").toInt(), 1);
        QCOMPARE(json.value("missing_trials").toArray(), QJsonArray{3});
        QCOMPARE(json.value("number_of_trials").toInt(), valid);
    }

    TestSupport::ModalAnswerer again;
    MainWindow next;
    next.offerUnfinishedRuns();
    QCOMPARE(again.seen.size(), 0);
}

// Journals that cannot be read at all are named in one box at start-up, kept (renamed) and not
// named again; nothing of them is deleted.
void JournalTest::unreadableJournalsNamedOnce()
{
    TestSupport::DataHome home;
    const QString folder = JournalFile::folder();
    int valid = 0;
    const QByteArray header = damagedJournal(QByteArray(), "/d", &valid).split('\n').first();
    const QMap<QString, QByteArray> files{{"a-empty", QByteArray()},
                                          {"b-truncated header", header.left(header.size() / 2)},
                                          {"c-random", QByteArray("\x89PNG\r\n\x1a\n\x00\x01", 10)},
                                          {"d-header alone, damaged answer", header + "\n{\"tested\n"}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(folder + "/" + it.key() + ".journal", it.value());
    QVERIFY(QDir().mkpath(folder + "/e-folder.journal"));

    {
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Ok);
        MainWindow window;
        window.offerUnfinishedRuns();
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QString("Warning"));
        for (const QString &name : files.keys() + QStringList{"e-folder"})
            QVERIFY2(answerer.seen[0].text.contains(folder + "/" + name + ".journal.unreadable"),
                     qPrintable(answerer.seen[0].text));
    }
    QVERIFY(JournalFile::existing().isEmpty());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readAll(folder + "/" + it.key() + ".journal.unreadable"), it.value());
    QVERIFY(QFileInfo(folder + "/e-folder.journal.unreadable").isDir());

    TestSupport::ModalAnswerer again;
    MainWindow next;
    next.offerUnfinishedRuns();
    QCOMPARE(again.seen.size(), 0);
}

// A journal whose disk is full (here: the process's file size limit, the same failed write) is
// reported with the system's reason.
void JournalTest::fullJournalGivesTheReason()
{
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    setUpPanel(window, results.path());
    answer(window, 0, 0);
    QCOMPARE(JournalFile::existing().size(), 1);
    const qint64 size = QFileInfo(JournalFile::existing().first()).size();
    TestSupport::FileSizeLimit full(size);
    QVERIFY(full.ok);
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    answer(window, 1, 0);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(full.lift());
    QVERIFY2(answerer.seen.first().text.contains(JournalFile::existing().first() + ": File too large"),
             qPrintable(answerer.seen.first().text));
    answerer.answerSave(results.filePath("run.txt"));
    window.endRunEarly();
    QCOMPARE(readAll(results.filePath("run.txt")).count("\r\n"), 3);
}

// The child's test function of sizeLimitIsNoKill, run only when a parent asks for it, under a
// file-size limit of 10 MB: "play" answers one trial after its sounds have played; "journal"
// answers one trial, lowers the limit to the journal's size, answers another (the journal's append
// fails), prints the box's text and raises the limit again. Then the run is ended early and saved
// as run.txt in the folder.
void JournalTest::childUnderLimit()
{
    const QString mode = qEnvironmentVariable(childLimitVariable);
    if (mode.isEmpty())
        return;
    const QString folder = qEnvironmentVariable(childFolderVariable);
    MainWindow window;
    window.show();
    for (QLineEdit *field : {window.lineEditDurationStd, window.lineEditDurationDev})
        type(field, "20");
    type(window.lineEditSilentInterval, "50");
    TestSupport::ModalAnswerer answerer;
    setUpPanel(window, folder);
    SubjectWindow *subject = window.subjectWindow;
    if (mode == "play") {
        // The whole sequence played: the answer buttons come on at its end.
        QTRY_VERIFY_WITH_TIMEOUT(subject->pushButtonChoice2->isVisible() && subject->pushButtonChoice2->isEnabled(), 20000);
        QTest::mouseClick(window.liveRun.track.stimPosition == 2 ? subject->pushButtonChoice2 : subject->pushButtonChoice3,
                          Qt::LeftButton);
        QCOMPARE(window.liveRun.track.trials.size(), 1);
    } else {
        answer(window, 0, 0);
        QCoreApplication::processEvents();   // the journal's flush
        QCOMPARE(JournalFile::existing().size(), 1);
        TestSupport::FileSizeLimit full(QFileInfo(JournalFile::existing().first()).size());
        QVERIFY(full.ok);
        answerer.answerBox(QMessageBox::Ok);
        answer(window, 1, 0);
        QTRY_COMPARE(answerer.pending(), 0);
        QVERIFY(full.lift());
        std::printf("box: %s\n", qPrintable(answerer.seen.first().text));
    }
    answerer.answerSave(folder + "/run.txt");
    window.endRunEarly();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    std::printf("saved %d\n", int(window.liveRun.track.trials.size()));
    std::fflush(stdout);
}

void JournalTest::sizeLimitIsNoKill_data()
{
    QTest::addColumn<QString>("mode");      // childUnderLimit's
    QTest::addColumn<int>("answers");       // answered and saved
    QTest::newRow("10 MB: Go, a trial played") << "play" << 1;
    QTest::newRow("a journal append over the limit") << "journal" << 2;
}

// A file-size limit (ulimit -f) fails a write and kills nothing: at Go (the sound client's
// shared-memory pool is larger than 10 MB) the run starts and plays; a journal append beyond the
// limit is reported with the system's reason, and every answer is saved.
void JournalTest::sizeLimitIsNoKill()
{
    QFETCH(QString, mode);
    QFETCH(int, answers);
    TestSupport::DataHome home;
    QTemporaryDir results;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childLimitVariable, mode);
    environment.insert(childFolderVariable, results.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The soft limit, in KiB: the child may raise it again, as a disk may get room again.
    child.start("bash", {"-c", "ulimit -S -f 10240 && exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
                         "childUnderLimit"});
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains(QString("saved %1\n").arg(answers).toLatin1()), output.constData());
    QCOMPARE(readAll(results.filePath("run.txt")).count("\r\n"), 1 + answers);
    if (mode == "journal")
        QVERIFY2(QString::fromUtf8(output).contains(
                     QRegularExpression("box: The run's journal could not be written \\(" +
                                        QRegularExpression::escape(JournalFile::folder()) + "/run-[^ ]+\\.journal: File too large\\)")),
                 output.constData());
}

namespace {
// When the box of boxPausesTheRun() comes up.
enum BoxMoment {
    BeforeTrial,   // right after an answer, the next trial not yet heard: the journal's warning
    DuringTrial,   // while a trial sounds: End run, answered No
    AnswerDue      // while the answer is due: End run, answered No
};
} // namespace

void JournalTest::boxPausesTheRun_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("journal warning before the next trial") << int(BeforeTrial);
    QTest::newRow("End run question while a trial sounds") << int(DuringTrial);
    QTest::newRow("End run question while the answer is due") << int(AnswerDue);
}

// A box mid-run, up for boxMs: no trial starts under it (one already sounding plays to its end, and
// its answer waits), the listener's window says that the run is paused, the next trial comes one
// period after the box is answered, and no reaction time holds the box's time.
void JournalTest::boxPausesTheRun()
{
    QFETCH(int, moment);
    const int boxMs = 300;   // six periods: longer than the rest of a trial sounding
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    TestSupport::fillPanel(window, {"DurationStd=20", "DurationDev=20", "SilentInterval=30", "Ramp=5",
                                    "NumReversals=4", "ReversalsToCalc=2", "Filepath=" + results.path()});
    window.checkBoxSaveData->setChecked(true);
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.liveRun.inProgress);
    SubjectWindow *subject = window.subjectWindow;
    const int periodMs = intervalPeriodMs(window.params.silentInterval, window.params.duration.value(0),
                                          window.params.duration.value(1));
    QCOMPARE(periodMs, 50);

    struct Light
    {
        int index;   // soundPlaying()'s: an interval from 1, LastSoundHeard the answer phase
        qint64 atNs;
    };
    QVector<Light> lights;
    connect(&window, &MainWindow::soundPlaying, &window,
            [&lights](int index) { lights.append({index, TrialStream::nowNs()}); });
    auto answerPhase = [&]() {
        return TestSupport::runEventLoopUntil(
            [&]() { return subject->isEnabled() && subject->pushButtonChoice2->isEnabled(); }, 20000);
    };
    auto lastAnswerPhaseNs = [&]() {
        for (int i = lights.size() - 1; i >= 0; --i)
            if (lights[i].index == LastSoundHeard)
                return lights[i].atNs;
        return qint64(0);
    };
    auto click = [&]() {
        const int position = window.liveRun.track.stimPosition;
        QTest::mouseClick(position == 2 ? subject->pushButtonChoice2 : subject->pushButtonChoice3, Qt::LeftButton);
    };

    QTest::mouseClick(subject->pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(answerPhase());
    click();   // the journal is made
    if (moment == DuringTrial)
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return !lights.isEmpty() && lights.last().index == 1; }, 20000));
    else
        QVERIFY(answerPhase());
    QCOMPARE(window.liveRun.track.trials.size(), 1);

    // Looked at just before the box is answered.
    int lightsBefore = 0;   // soundPlaying() signals before the box's cause
    QVector<int> lightsUnderBox;
    bool shownPaused = false;
    bool stackedOnListener = false;
    bool nothingWaiting = false;
    qint64 pausedForNs = 0;
    qint64 answeredNs = 0;
    auto whileUp = [&]() {
        for (int i = lightsBefore; i < lights.size(); ++i)
            lightsUnderBox.append(lights[i].index);
        shownPaused = window.sequence->runPaused && subject->labelThreshold->isVisible() &&
                      subject->labelThreshold->text() == SubjectWindow::pausedText &&
                      !subject->pushButtonChoice2->isEnabled() && !subject->pushButtonChoice3->isEnabled();
        QWidget *box = QApplication::activeModalWidget();
        stackedOnListener = box && box->parentWidget() == subject;
        // No trial in the output, or one heard to its end.
        nothingWaiting = !window.sequence->stream() || window.sequence->stream()->trialStart() < 0 ||
                         window.sequence->stream()->heardAtNs(window.sequence->stream()->trialEnd()) <= TrialStream::nowNs();
        answeredNs = TrialStream::nowNs();
        pausedForNs = answeredNs - window.sequence->pausedAtNs;
    };
    TestSupport::ModalAnswerer answerer;
    const qint64 dueNs = lastAnswerPhaseNs();
    lightsBefore = lights.size();
    if (moment != BeforeTrial) {
        answerer.answerBoxAfter(QMessageBox::No, boxMs, whileUp);
        QTest::mouseClick(window.pushButtonEndRun, Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(window.liveRun.inProgress);
    } else {
        // The next append reaches the limit: the journal cannot be written.
        const qint64 size = QFileInfo(JournalFile::existing().first()).size();
        TestSupport::FileSizeLimit full(size);
        QVERIFY(full.ok);
        answerer.answerBoxAfter(QMessageBox::Ok, boxMs, whileUp);
        click();
        const bool answered = TestSupport::runEventLoopUntil([&]() { return answerer.pending() == 0; }, 20000);
        QVERIFY(full.lift());
        QVERIFY(answered);
        QVERIFY2(answerer.seen.first().text.startsWith("The run's journal could not be written (" +
                                                       JournalFile::existing().first() + ": "),
                 qPrintable(answerer.seen.first().text));
    }
    QCOMPARE(answerer.unexpected, 0);
    // Under the box only the rest of a trial that was sounding lights up, never an answer phase.
    if (moment == DuringTrial) {
        QVERIFY(!lightsUnderBox.isEmpty());
        QCOMPARE(lightsUnderBox.last(), 4);
        QVERIFY(!lightsUnderBox.contains(LastSoundHeard) && !lightsUnderBox.contains(1));
    } else {
        QCOMPARE(lightsUnderBox, QVector<int>());
    }
    QVERIFY(shownPaused);
    QVERIFY(stackedOnListener);
    QVERIFY(nothingWaiting);
    QVERIFY2(pausedForNs >= qint64(boxMs) * 1'000'000, qPrintable(QString::number(pausedForNs)));

    QVERIFY(answerPhase());
    QVERIFY(!window.sequence->runPaused);
    QVERIFY(subject->labelThreshold->isHidden());
    if (moment == BeforeTrial) {
        // The trial after the answer waited for the box, and came a period after it.
        QCOMPARE(window.liveRun.track.trials.size(), 2);
        const auto first =
            std::find_if(lights.cbegin(), lights.cend(), [&](const Light &light) { return light.atNs >= answeredNs; });
        QVERIFY(first != lights.cend());
        QCOMPARE(first->index, 1);
        QVERIFY2(first->atNs - answeredNs >= qint64(periodMs) * 1'000'000,
                 qPrintable(QString::number((first->atNs - answeredNs) / 1e6)));
    } else if (moment == DuringTrial) {
        // The answer phase of a trial that ended under the box comes after it.
        QVERIFY(lastAnswerPhaseNs() >= answeredNs);
    }
    // The reaction time runs from the answer phase to the click, less the box's time when the box
    // came while the answer was due.
    const qint64 fromNs = moment == AnswerDue ? dueNs : lastAnswerPhaseNs();
    click();
    const qint64 clickedNs = TrialStream::nowNs();
    QCOMPARE(window.liveRun.track.trials.size(), moment == BeforeTrial ? 3 : 2);
    const double reaction = window.liveRun.track.trials.last().reactionTime;
    const double bound = (clickedNs - fromNs) / 1e6 - (moment == AnswerDue ? boxMs : 0) + 2;
    QVERIFY2(reaction >= 0 && reaction <= bound, qPrintable(QString("%1 ms, at most %2").arg(reaction).arg(bound)));

    answerer.answerSave(results.filePath("run.txt"));
    window.endRunEarly();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(readAll(results.filePath("run.txt")).count("\r\n"), window.liveRun.track.trials.size() + 1);
}

PELMORA_TEST_MAIN(JournalTest)
#include "tst_journal.moc"
