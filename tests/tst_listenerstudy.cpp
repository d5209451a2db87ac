#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "experimenter/panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/sessionchoices.h"
#include "procedure/sessionparameters.h"
#include "procedure/staircaseoracle.h"
#include "procedure/psychometricfit.h"
#include "tools/listenerstudy.h"

#include "readmepath.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>

#include <cmath>
#include <thread>

// A simulated listener answers complete runs; the weighted up-down rule (one step down after a correct
// answer, two up after a wrong one) must put the mean estimate near 2/3 correct on the listener's model.
namespace {

// Two AM conditions (8 and 32 Hz) of two runs, short sounds and few reversals, each condition on its
// own rule, the runs saved into `folder`.
QByteArray shortExperiment(const QString &order, const QStringList &rules, const QString &folder)
{
    SessionParameters p;
    p.mainParameter = ModulationDepth;
    QJsonObject base = panelObject(p);
    base["duration_standard_ms"] = 20;
    base["duration_deviant_ms"] = 20;
    base["silent_interval_ms"] = 130;
    base["number_of_reversals"] = 5;
    base["reversals_to_calculate"] = 4;
    base["filepath"] = folder;
    base["session_type"] = "test";
    QJsonArray conditions;
    for (int i = 0; i < 2; ++i) {
        const double hz = i == 0 ? 8 : 32;
        conditions.append(QJsonObject{{"name", QString::number(hz) + " Hz"},
                                      {"panel", QJsonObject{{"modulation_frequency_standard_hz", hz},
                                                            {"modulation_frequency_deviant_hz", hz},
                                                            {"rule", rules[i]}}}});
    }
    const QJsonObject file{{"base", base}, {"conditions", conditions}, {"runs_per_condition", 2}, {"order", order}};
    return QJsonDocument(file).toJson();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ListenerStudyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        QLoggingCategory::setFilterRules("default.debug=false");   // two progress notes per trial
    }

    void modelAndPercentiles()
    {
        ListenerModel model{10.0, 0.5, 0.0};
        QCOMPARE(probabilityCorrect(model, 10.0), 0.75);
        QVERIFY(probabilityCorrect(model, -1e9) >= 0.5);
        QVERIFY(probabilityCorrect(model, 1e9) <= 1.0);
        model.lapse = 0.1;
        QCOMPARE(probabilityCorrect(model, 1e9), 0.95);
        QCOMPARE(percentile({3, 1, 2, 4, 5}, 50), 3.0);
        QCOMPARE(percentile({1, 2}, 50), 1.5);
        QCOMPARE(percentile({}, 50), 0.0);
        // The true threshold of every family: the value at which the model, lapse included, is right
        // with the rule's probability.
        for (ListenerFamily family : {LogisticOfValue, LogisticOfLog, Weibull}) {
            const ListenerModel listener{10.0, 3.0, 0.05, family};
            const double value = valueAtProbability(listener, 2.0 / 3.0);
            QVERIFY(value > 0.0);
            QVERIFY(std::fabs(probabilityCorrect(listener, value) - 2.0 / 3.0) < 1e-12);
            QCOMPARE(valueAtProbability(listener, 0.99), 0.0);   // above 1 - lapse / 2
        }
        QVERIFY(std::fabs(valueAtProbability({10.0, 3.0, 0.0, LogisticOfLog}, 0.75) - 10.0) < 1e-9);
        QVERIFY(std::fabs(valueAtProbability({10.0, 3.0, 0.0, Weibull}, 1.0 - 0.5 / std::exp(1.0)) - 10.0) < 1e-9);
    }

    // The study's fit of every run: each run counted once, fitted or not, and the interval holding
    // the true threshold in most runs (about 95 % at 1000 runs; docs/measurements.md).
    void fitsEveryRun()
    {
        MainWindow window;
        window.lineEditDurationStd->setText("50");
        window.lineEditDurationDev->setText("50");
        StudyConfig config;
        config.model = {10.0, 3.0, 0.0, LogisticOfLog};
        config.runs = 40;
        config.fit = true;
        const StudyResult result = runStudy(window, config);
        QCOMPARE(result.thresholds.size(), config.runs);
        QCOMPARE(result.fittedThresholds.size() + result.notFitted, config.runs);
        int reasons = 0;
        for (int count : result.reasons)
            reasons += count;
        QCOMPARE(reasons, result.notFitted);
        QVERIFY(std::fabs(result.trueThreshold - valueAtProbability(config.model, 2.0 / 3.0)) < 1e-12);
        QVERIFY(result.fittedThresholds.size() >= 30);
        QVERIFY2(result.covered >= 0.8 * result.fittedThresholds.size(), qPrintable(formatStudy(config, result)));
        QVERIFY(result.fitMilliseconds > 0.0);
    }

    // Runs through the window's own trial loop give, for the same listener's draws, the very trials,
    // thresholds and fits of the rule functions alone, the fit being the window's worker's.
    void windowLoopIsTheRule()
    {
        TestSupport::requireAudioSink();
        StudyConfig config;
        config.model = {10.0, 3.0, 0.0, LogisticOfLog};
        config.runs = 4;
        config.seed = 3;
        config.fit = true;
        StudyResult byRule, byWindow;
        {
            MainWindow window;
            window.lineEditDurationStd->setText("50");
            window.lineEditDurationDev->setText("50");
            byRule = runStudy(window, config);
        }
        {
            MainWindow window;
            window.show();
            window.lineEditDurationStd->setText("50");
            window.lineEditDurationDev->setText("50");
            config.windowLoop = true;
            const int onWindowThread = fitsMadeOnThread(std::this_thread::get_id());
            byWindow = runStudy(window, config);
            QCOMPARE(fitsMadeOnThread(std::this_thread::get_id()), onWindowThread);
            QVERIFY(byWindow.runMilliseconds > 0.0);
        }
        QCOMPARE(byWindow.thresholds.size(), config.runs);
        QCOMPARE(byWindow.trialsPerRun, byRule.trialsPerRun);
        for (int run = 0; run < config.runs; ++run)
            QVERIFY(std::fabs(byWindow.thresholds[run] / byRule.thresholds[run] - 1.0) < 1e-12);
        QCOMPARE(byWindow.fittedThresholds, byRule.fittedThresholds);
        QCOMPARE(byWindow.covered, byRule.covered);
    }

    void estimatesLandNearTwoThirds_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<double>("midpoint");
        QTest::addColumn<double>("slope");
        QTest::newRow("modulation depth, 10 %, slope 0.5") << 1 << 10.0 << 0.5;
        QTest::newRow("frequency difference, 10 Hz, slope 0.3") << 0 << 10.0 << 0.3;
    }
    void estimatesLandNearTwoThirds()
    {
        QFETCH(int, mainParameter);
        QFETCH(double, midpoint);
        QFETCH(double, slope);
        MainWindow window;
        if (mainParameter == 0)
            window.comboBoxSoundType->setCurrentIndex(0);
        window.lineEditDurationStd->setText("50");
        window.lineEditDurationDev->setText("50");
        StudyConfig config;
        config.mainParameter = mainParameter;
        config.model = {midpoint, slope, 0.0};
        config.runs = 100;
        const StudyResult result = runStudy(window, config);
        QCOMPARE(result.thresholds.size(), config.runs);
        qInfo("mean %.3f, sd %.3f, %.1f trials per run, %.1f %% correct at the mean", result.mean, result.sd,
              result.meanTrials, result.percentCorrectAtMean);
        QVERIFY(result.percentCorrectAtMean >= 60.0);
        QVERIFY(result.percentCorrectAtMean <= 75.0);
        // Every run ends on its 14th reversal, so it has at least 15 answered trials.
        for (int trials : result.trialsPerRun)
            QVERIFY(trials >= 15);
    }

    // The cap and the step change by hand: the weighted up-down from 50 %, two wrong answers (up
    // 4 dB, then up to the cap of 100 % instead of 125.6 %), a correct one (the first reversal, still
    // 2 dB down) and a wrong one (the second reversal, the run's last).
    void oracleCapAndSteps()
    {
        SessionParameters p;
        p.mainParameter = ModulationDepth;
        p.nReversals = 2;
        p.nReversalsToCalc = 2;
        const double up = 50.0 * std::pow(10.0, 4.0 / 20.0), down = 100.0 * std::pow(10.0, -2.0 / 20.0);
        const auto file = [](const QVector<double> &values, const QVector<int> &correct) {
            QByteArray text = "modulation depth (%)\tstimulus position\tresponse position\tcorrectness\treaction time (ms)\r\n";
            for (int i = 0; i < values.size(); ++i)
                text += QByteArray::number(values[i], 'f', 6) + "\t2\t" + (correct[i] ? "2" : "3") + "\t" +
                        QByteArray::number(correct[i]) + "\t300\r\n";
            return text;
        };
        const QJsonObject parameters{{"panel", panelObject(p)},
                                     {"number_of_trials", 4},
                                     {"ended_early", false},
                                     {"reversal_values", QJsonArray{100.0, down}},
                                     {"reversal_values_used", QJsonArray{100.0, down}},
                                     {"threshold", (100.0 + down) / 2}};
        const QStringList capped = staircaseProblems(file({50.0, up, 100.0, down}, {0, 0, 1, 0}), parameters);
        QVERIFY2(capped.isEmpty(), qPrintable(capped.join("\n")));
        QCOMPARE(staircaseProblems(file({50.0, up, up * std::pow(10.0, 4.0 / 20.0), down}, {0, 0, 1, 0}), parameters).value(0),
                 QString("line 4: 125.594322, the rule gives 100.000000"));
        // One step of 1 dB after the first reversal, or a row after the last, fails.
        QVERIFY(!staircaseProblems(file({50.0, up, 100.0, 100.0 * std::pow(10.0, -1.0 / 20.0)}, {0, 0, 1, 0}), parameters).isEmpty());
        QJsonObject longer = parameters;
        longer["number_of_trials"] = 5;
        QCOMPARE(staircaseProblems(file({50.0, up, 100.0, down, 100.0}, {0, 0, 1, 0, 1}), longer),
                 QStringList{"line 6: a trial after the last reversal"});
        // Not a results file: a row without its carriage return, a wrong correctness.
        QByteArray bare = file({50.0, up, 100.0, down}, {0, 0, 1, 0});
        bare.replace("300\r\n100", "300\n100");
        QVERIFY(!staircaseProblems(bare, parameters).isEmpty());
        QByteArray wrong = file({50.0, up, 100.0, down}, {0, 0, 1, 0});
        wrong.replace("\t2\t3\t0\t", "\t2\t3\t1\t");   // a wrong answer scored correct
        QVERIFY(!staircaseProblems(wrong, parameters).isEmpty());
    }

    // The README's TMTF, whole in the repository: it loads through the window with no box, and View
    // takes its first condition.
    void repositoryExampleLoads()
    {
        const QString path = QFileInfo(PELMORA_README).dir().filePath("docs/examples/tmtf.json");
        const QJsonObject file = QJsonDocument::fromJson(readAll(path)).object();
        QStringList names;
        for (const QJsonValue &condition : file["conditions"].toArray())
            names << condition.toObject()["name"].toString();
        QCOMPARE(names, (QStringList{"4 Hz", "8 Hz", "16 Hz", "32 Hz", "64 Hz", "128 Hz"}));
        QCOMPARE(file["order"].toString(), QString("latin"));
        MainWindow window;
        TestSupport::ModalAnswerer answerer;
        QVERIFY(window.loadExperiment(path));
        QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).text));
        window.pushButtonView->click();
        QVERIFY(window.pushButtonGo->isEnabled());
        QCOMPARE(window.params.modFreq.value(0), 4.0);
    }

    // A small experiment through the study's experiment mode (the window's "Load experiment…", Go and
    // its trial loop, every run saved): every run's (every track's) file passes the staircase oracle of
    // its rule, and one value, one answer or the threshold changed in a saved file fails it.
    void experimentFilesPassTheOracle_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("rules");
        QTest::newRow("blocked, weighted up-down and 2-down 1-up")
            << "blocked" << QStringList{"weighted up-down", "2-down 1-up"};
        QTest::newRow("latin, 3-down 1-up") << "latin" << QStringList{"3-down 1-up", "3-down 1-up"};
        QTest::newRow("interleaved, 2-down 1-up and 3-down 1-up")
            << "interleaved" << QStringList{"2-down 1-up", "3-down 1-up"};
        QTest::newRow("interleaved, weighted up-down") << "interleaved" << QStringList{"weighted up-down", "weighted up-down"};
    }
    void experimentFilesPassTheOracle()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, rules);
        TestSupport::requireAudioSink();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("am.json");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(shortExperiment(order, rules, folder.path()));
        }
        MainWindow window;
        ExperimentStudyConfig config;
        config.file = path;
        config.folder = folder.path();
        config.listener.model = {4.0, 3.0, 0.05, LogisticOfLog};
        config.listener.midpoints["32 Hz"] = 8.0;   // the other by the model's corner
        config.runSeed = TestSupport::runSeed;
        const ExperimentStudyResult result = runExperimentStudy(window, config);
        qInfo("%s", qPrintable(formatExperimentStudy(config, result)));
        QVERIFY2(result.refused.isEmpty(), qPrintable(result.refused));
        const bool interleaved = order == "interleaved";
        QCOMPARE(result.files.size(), interleaved ? 2 : 4);
        QCOMPARE(result.order, order);
        QCOMPARE(result.conditions.size(), 2);
        QCOMPARE(result.conditions[1].midpoint, 8.0);
        for (const ExperimentConditionStudy &condition : result.conditions) {
            QCOMPARE(condition.thresholds.size(), 2);
            QCOMPARE(condition.passed, (QVector<bool>{true, true}));
            for (double threshold : condition.thresholds)
                QVERIFY(threshold > 0.0 && threshold <= 100.0);
        }
        for (const QString &file : result.files) {
            QVERIFY2(result.problems.value(file).isEmpty(), qPrintable(result.problems.value(file).join("\n")));
            QCOMPARE(readAll(file).contains("\ttrack\r\n"), interleaved);
        }

        // Each corruption of the first run's files fails the oracle, naming the line or the key.
        const QByteArray results = readAll(result.files.first());
        const QJsonObject parameters = QJsonDocument::fromJson(readAll(parametersPath(result.files.first()))).object();
        QVERIFY(staircaseProblems(results, parameters).isEmpty());
        QList<QByteArray> lines = results.split('\n');
        QVERIFY(lines.size() > 5);
        const auto withLine = [&](int index, const QByteArray &line) {
            QList<QByteArray> changed = lines;
            changed[index] = line;
            return changed.join('\n');
        };
        // The fourth row's value up by 0.001 %, one correctness and its response flipped together.
        QList<QByteArray> cells = lines[4].split('\t');
        cells[0] = QByteArray::number(cells[0].toDouble() + 0.001, 'f', 6);
        const QStringList valueChanged = staircaseProblems(withLine(4, cells.join('\t')), parameters);
        QVERIFY(!valueChanged.isEmpty());
        QVERIFY2(valueChanged.first().contains("line 5: "), qPrintable(valueChanged.join("\n")));
        cells = lines[2].split('\t');
        cells[2] = cells[2] == "2" ? "3" : "2";
        cells[3] = cells[3] == "1" ? "0" : "1";
        QVERIFY(!staircaseProblems(withLine(2, cells.join('\t')), parameters).isEmpty());
        QJsonObject changed = parameters;
        if (interleaved) {
            QJsonArray tracks = changed["tracks"].toArray();
            QJsonObject second = tracks[1].toObject();
            second["threshold"] = second["threshold"].toDouble() * 1.001;
            tracks[1] = second;
            changed["tracks"] = tracks;
        } else {
            changed["threshold"] = changed["threshold"].toDouble() * 1.001;
        }
        const QStringList thresholdChanged = staircaseProblems(results, changed);
        QCOMPARE(thresholdChanged.size(), 1);
        QVERIFY2(thresholdChanged.first().startsWith(interleaved ? "track 2: threshold: " : "threshold: "),
                 qPrintable(thresholdChanged.first()));
        // The file holds the experiment's base: a track's changes apply to it. Without it, a track
        // that takes the base's rule while the first condition changes it cannot be followed.
        if (interleaved) {
            QVERIFY(parameters.value("experiment_base").isObject());
            QJsonObject baseRule = parameters;
            QJsonArray tracks = baseRule["tracks"].toArray();
            QJsonObject second = tracks[1].toObject();
            QJsonObject changes = second["panel"].toObject();
            changes.remove("rule");
            second["panel"] = changes;
            tracks[1] = second;
            baseRule["tracks"] = tracks;
            if (second["rule"].toString() != parameters["experiment_base"].toObject()["rule"].toString("weighted up-down")) {
                const QStringList otherRule = staircaseProblems(results, baseRule);
                QVERIFY(!otherRule.isEmpty() && otherRule.first().startsWith("track 2: "));
            }
            baseRule.remove("experiment_base");
            QCOMPARE(staircaseProblems(results, baseRule),
                     QStringList{"track 2: rule: the base's value is in neither file (the first condition changes "
                                 "it, this track does not)"});
        }
        // Ended early one answer before its last reversal (the last row makes it): it passes with
        // the reversals before it and no threshold, and not with a threshold.
        if (!interleaved) {
            QList<QByteArray> shorter = lines;
            shorter.removeAt(shorter.size() - 2);   // the last row; the list ends with the empty tail
            QJsonObject early = parameters;
            QJsonArray reversals = early["reversal_values"].toArray();
            reversals.removeLast();
            early["reversal_values"] = reversals;
            early["ended_early"] = true;
            early["number_of_trials"] = early["number_of_trials"].toInt() - 1;
            early["threshold"] = QJsonValue::Null;
            early["reversal_values_used"] = QJsonValue::Null;
            const QStringList endedEarly = staircaseProblems(shorter.join('\n'), early);
            QVERIFY2(endedEarly.isEmpty(), qPrintable(endedEarly.join("\n")));
            early["threshold"] = parameters["threshold"];
            QCOMPARE(staircaseProblems(shorter.join('\n'), early), QStringList{"threshold: a run ended early has none"});
            early["ended_early"] = false;
            QVERIFY(!staircaseProblems(shorter.join('\n'), early).isEmpty());   // short of its reversals
        }
        // A run checked by another rule than its own fails too (a track's rule is in its entry's panel).
        const auto otherRule = [](QJsonObject panel) {
            panel["rule"] = panel["rule"].toString() == "3-down 1-up" ? "weighted up-down" : "3-down 1-up";
            return panel;
        };
        changed = parameters;
        if (interleaved) {
            QJsonArray tracks = changed["tracks"].toArray();
            QJsonObject first = tracks[0].toObject();
            first["panel"] = otherRule(first["panel"].toObject());
            tracks[0] = first;
            changed["tracks"] = tracks;
        } else {
            changed["panel"] = otherRule(changed["panel"].toObject());
        }
        const QStringList ruleChanged = staircaseProblems(results, changed);
        QVERIFY(!ruleChanged.isEmpty());
        QVERIFY2(!interleaved || ruleChanged.first().startsWith("track 1: "), qPrintable(ruleChanged.first()));
    }
};

PELMORA_TEST_MAIN(ListenerStudyTest)
#include "tst_listenerstudy.moc"
