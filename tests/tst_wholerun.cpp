#include "testsupport.h"

#include "charts/fitchart.h"
#include "charts/fitpoints.h"
#include "charts/trendchart.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "procedure/parametersfile.h"
#include "procedure/psychometricfit.h"
#include "procedure/staircaseoracle.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include <algorithm>
#include <cmath>

namespace {

// One row of a results file as read back.
struct Row
{
    double value = 0.0;   // Hz or %
    int stimPosition = 0;
    int response = 0;
    int correct = -1;
    double reactionTime = 0.0;
};

// The listener: whenever "2" and "3" can be clicked, clicks one of them. It hears the deviant (it
// knows the interval that held it) and answers by a fixed pattern of right and wrong: right, right,
// wrong, over and over, so that every run has reversals in both directions. After its first
// clickedTrials trials, heard out and clicked, it answers each trial as soon as it is placed, before
// its first sound (the program takes an answer given before a sequence's end), as the listener's
// window passes an answer on: the rest of a long run in milliseconds instead of a trial's period.
class ScriptedListener : public QObject
{
public:
    ScriptedListener(MainWindow &experimenter, SubjectWindow &listener, int clickedTrials)
        : window(experimenter), subject(listener), clicked(clickedTrials)
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &ScriptedListener::poll);
        timer.start();
    }

    QVector<int> positions;   // interval of the deviant in each answered trial
    QVector<int> clicks;      // interval clicked

private:
    void poll()
    {
        const bool quick = clicks.size() >= clicked;
        if (quick ? !window.liveRun.inProgress || !window.sequence->sequenceRunning || QApplication::activeModalWidget()
                  : !subject.isVisible() || !subject.isEnabled() || !subject.pushButtonChoice2->isVisible() ||
                        !subject.pushButtonChoice2->isEnabled() || !subject.pushButtonChoice3->isEnabled())
            return;
        const int position = window.liveRun.track.stimPosition;
        const bool right = clicks.size() % 3 != 2;
        const int choice = right ? position : 5 - position;
        positions.append(position);
        clicks.append(choice);
        if (quick) {
            window.sequence->sequenceStartTimer->stop();
            TestSupport::answerNow(window, right);
        } else {
            QTest::mouseClick(choice == 2 ? subject.pushButtonChoice2 : subject.pushButtonChoice3, Qt::LeftButton);
        }
    }

    MainWindow &window;
    SubjectWindow &subject;
    const int clicked;
    QTimer timer;
};

// Notes, when a file dialog over `parent` comes up, whether it can be used and the experimenter
// window's panel cannot.
class DialogWatcher : public QObject
{
public:
    DialogWatcher(MainWindow &main, QWidget &parent) : window(main), over(parent) { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }

    bool dialogShown = false;
    bool dialogEnabled = false;
    bool parentDisabled = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QFileDialog *>(object);
        if (event->type() == QEvent::Show && dialog && dialog->parentWidget() == &over && !dialogShown) {
            dialogShown = true;
            dialogEnabled = dialog->isEnabled();
            parentDisabled = !window.centralWidget->isEnabled();
        }
        return false;
    }

private:
    MainWindow &window;
    QWidget &over;
};

QVector<Row> readResults(const QString &path, QString *header)
{
    QVector<Row> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i == lines.size() - 1) {
            if (!line.isEmpty())
                rows.append(Row());   // text after the last line end: a malformed file
            break;
        }
        if (!line.endsWith('\r')) {
            rows.append(Row());
            continue;
        }
        line.chop(1);
        if (i == 0) {
            *header = QString::fromLatin1(line);
            continue;
        }
        const QList<QByteArray> cells = line.split('\t');
        Row row;
        if (cells.size() == 5) {
            row.value = cells[0].toDouble();
            row.stimPosition = cells[1].toInt();
            row.response = cells[2].toInt();
            row.correct = cells[3] == "1" ? 1 : cells[3] == "0" ? 0 : -1;
            row.reactionTime = cells[4].toDouble();
        }
        rows.append(row);
    }
    return rows;
}

bool close(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b)) + 1e-6;
}

} // namespace

// Whole runs through the real windows and the real audio server: the panel set up by typing, "View",
// "Go", "I am ready", a listener clicking "2" or "3" (in a run's first trials; the rest answered as
// they are placed), the result in the listener's window, the save dialog answered and the file
// checked on its own.
class WholeRunTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;

    struct RunOutcome
    {
        QVector<Row> rows;
        QString header;
        QString resultText;
        QVector<int> positions;
        QVector<int> clicks;
        QVector<double> soundStd;
        QVector<double> soundDev;
        QString proposedName;   // the save dialog's proposal
    };

    static void type(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }

    // Short sounds and silences, the given reversals, saving ticked, the results folder typed.
    void setUpPanel(MainWindow &window, int nReversals, int toCalc)
    {
        type(window.lineEditDurationStd, "20");
        type(window.lineEditDurationDev, "20");
        type(window.lineEditSilentInterval, "20");
        type(window.lineEditNumReversals, QString::number(nReversals));
        type(window.lineEditReversalsToCalc, QString::number(toCalc));
        type(window.lineEditFilepath, folder.path());
        window.checkBoxSaveData->setChecked(true);
        window.checkBoxResetMdFd->setChecked(true);
    }

    // "View", "Go" with the given seed, "I am ready", answers (the first three clicked in the answer
    // phase, the rest given as each trial is placed) until the result shows, the save
    // dialog answered with savePath. Leaves the listener's window open on its result.
    void run(MainWindow &window, const QString &savePath, RunOutcome *outcome, std::uint32_t seed)
    {
        QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
        QVERIFY(window.pushButtonGo->isEnabled());
        QVERIFY(window.liveRun.track.trials.isEmpty());
        QCOMPARE(window.liveRun.track.reversalCount, 0);
        QCOMPARE(window.liveRun.track.trialCount, 0);
        QCOMPARE(window.trendChart->trendY.size(), 0);

        const bool earlier = window.subjectWindow;
        QPointer<SubjectWindow> before = window.subjectWindow;
        const QString proposedName = window.lineEditFilename->text();
        window.setNextRunSeed(seed);
        QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
        SubjectWindow *subject = window.subjectWindow;
        QVERIFY(subject);
        QVERIFY(subject->isVisible());
        QVERIFY(!window.centralWidget->isEnabled());
        // Only this run's listener window exists; an earlier one is gone.
        QCOMPARE(window.findChildren<SubjectWindow *>().size(), 1);
        QVERIFY(before.isNull() || !earlier);
        // A click on the experimenter window (activating it) never leaves the listener's behind it.
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(subject));

        TestSupport::ModalAnswerer answerer;
        // The experimenter window's panel is off for the whole run; the save dialog, stacked over the
        // listener's window on their shared screen, must not be: the real dialog, the whole path
        // typed into it.
        answerer.answerSaveTyped(savePath);
        DialogWatcher watcher(window, *subject);
        ScriptedListener listener(window, *subject, 3);
        QTest::mouseClick(subject->pushButtonIAmReady, Qt::LeftButton);
        // The run in the event loop itself, as the program runs it: the program judges each light
        // against its sound, and the QTRY_ macros' 10 ms sleeps would make them late.
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return subject->labelThreshold->isVisible(); }, 240000));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].kind, QString("save"));
        QCOMPARE(answerer.seen[0].title, QString("Save a file"));
        QCOMPARE(answerer.seen[0].text, folder.path() + "/" + proposedName);
        outcome->proposedName = proposedName;
        QVERIFY(watcher.dialogShown);
        QVERIFY(watcher.dialogEnabled);
        QVERIFY(watcher.parentDisabled);
        QVERIFY(subject->pushButtonDone->isVisible());
        QVERIFY(subject->isEnabled());
        QVERIFY(!window.sequence->intervalTimer->isActive());

        outcome->rows = readResults(savePath, &outcome->header);
        outcome->resultText = subject->labelThreshold->text();
        outcome->positions = listener.positions;
        outcome->clicks = listener.clicks;
        outcome->soundStd = window.soundSet->soundStd;
        outcome->soundDev = window.soundSet->soundDev;
    }

    // The points of the trend chart's fit interval bar; none without the bar.
    static QVector<QPointF> fitIntervalBar(MainWindow &window)
    {
        for (QtCharts::QAbstractSeries *series : window.trendChart->chartTrend->series())
            if (series->name() == "fit interval")
                return static_cast<QtCharts::QLineSeries *>(series)->pointsVector();
        return {};
    }

    // The listener's "Done" gives the experimenter window back, with no question to the listener.
    static void closeListener(MainWindow &window)
    {
        SubjectWindow *subject = window.subjectWindow;
        TestSupport::ModalAnswerer answerer;
        QTest::mouseClick(subject->pushButtonDone, Qt::LeftButton);
        QTRY_VERIFY(!subject->isVisible());
        QCOMPARE(answerer.unexpected, 0);
        QCOMPARE(answerer.seen.size(), 0);
        QVERIFY(window.centralWidget->isEnabled());
        QVERIFY(window.pushButtonView->isEnabled());
        QVERIFY(!window.pushButtonGo->isEnabled());
    }

    // From the file alone: every row a scored trial, the first value the start, the staircase of the
    // panel's rule (staircaseFileProblems: every later value from the earlier rows' correctness, the
    // set number of reversals, the reversals and threshold of the parameters file), and the threshold
    // and reaction time the listener saw the means the files give.
    static void checkFileAlone(const RunOutcome &outcome, const QString &path, int mainParameter, double start,
                               int nReversals, int toCalc)
    {
        const QVector<Row> &rows = outcome.rows;
        QVERIFY(rows.size() >= nReversals + 1);
        QCOMPARE(outcome.header.section('\t', 0, 0),
                 QString(mainParameter == 0 ? "frequency difference (Hz)" : "modulation depth (%)"));
        QVERIFY(close(rows[0].value, start, 1e-9));
        for (const Row &row : rows) {
            QCOMPARE(row.correct, row.response == row.stimPosition ? 1 : 0);
            QVERIFY(row.reactionTime >= 0.0);
        }
        const QStringList problems = staircaseFileProblems(path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        const QJsonObject parameters = TestSupport::readJson(parametersPath(path));
        QCOMPARE(parameters.value("reversal_values").toArray().size(), nReversals);
        QCOMPARE(parameters.value("reversal_values_used").toArray().size(), toCalc);
        const double threshold = parameters.value("threshold").toDouble();
        double rt = 0.0;
        for (const Row &row : rows)
            rt += row.reactionTime;
        rt /= rows.size();

        const QRegularExpression shown(mainParameter == 0
                                           ? "^Frequency Difference = (\\S+) Hz,   Reaction Time = (\\S+) ms$"
                                           : "^Modulation Threshold = (\\S+) %,   Reaction Time = (\\S+) ms$");
        const QRegularExpressionMatch match = shown.match(outcome.resultText);
        QVERIFY2(match.hasMatch(), qPrintable(outcome.resultText));
        QVERIFY2(close(match.captured(1).toDouble(), threshold, 1e-5), qPrintable(outcome.resultText));
        QVERIFY2(close(match.captured(2).toDouble(), rt, 1e-5), qPrintable(outcome.resultText));
    }

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
        QVERIFY(folder.isValid());
    }

    // A modulation-detection run with the default 14 reversals, then, after "View", a frequency run
    // in the same window that starts clean.
    void twoRunsInOneWindow()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setUpPanel(window, 14, 8);

        RunOutcome first;
        const QString firstPath = folder.filePath("first.txt");
        run(window, firstPath, &first, TestSupport::runSeed);
        if (QTest::currentTestFailed())
            return;
        checkFileAlone(first, firstPath, 1, 50.0, 14, 8);
        if (QTest::currentTestFailed())
            return;
        // Saved: the session number has moved on, so the next run proposes a name of its own, and
        // the parameters file names the file as it was saved, not as proposed.
        QCOMPARE(first.proposedName, QString("SUB001_test001_noise_modulation depth.txt"));
        QCOMPARE(window.lineEditSesNum->text(), QString("2"));
        QCOMPARE(window.lineEditFilename->text(), QString("SUB001_test002_noise_modulation depth.txt"));
        const QJsonObject firstPanel = TestSupport::readJson(folder.filePath("first.json")).value("panel").toObject();
        QCOMPARE(firstPanel.value("filename").toString(), QString("first.txt"));
        QCOMPARE(firstPanel.value("filepath").toString(), folder.path());
        QCOMPARE(firstPanel.value("session").toInt(), 1);
        // Loaded as settings it is refused for no key: this program knows every key its runs write.
        {
            MainWindow again;
            TestSupport::ModalAnswerer answerer;
            const bool loaded = again.loadSettings(folder.filePath("first.json"));
            QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.value(0).text));
            QVERIFY(loaded);
            QCOMPARE(again.lineEditFilepath->text(), folder.path());
        }
        // Every row is the trial it came from: the listener's clicks and the positions it heard.
        QCOMPARE(first.rows.size(), first.clicks.size());
        QCOMPARE(first.rows.size(), window.liveRun.track.trials.size());
        for (int i = 0; i < first.rows.size(); ++i) {
            QCOMPARE(first.rows[i].stimPosition, first.positions[i]);
            QCOMPARE(first.rows[i].response, first.clicks[i]);
            QVERIFY(close(first.rows[i].value, 100.0 * window.liveRun.track.trials[i].testedValue, 1e-8));
            QCOMPARE(first.rows[i].reactionTime, window.liveRun.track.trials[i].reactionTime);
        }
        // The parameters file's fit is the fit of the run's trials (made on the worker's thread while
        // the run ended), and the fit chart shows the run's points, with the curve when it has a fit.
        const QJsonObject fit = TestSupport::readJson(folder.filePath("first.json")).value("fit").toObject();
        const PsychometricFit expected = fitPsychometric(window.liveRun.track.trials, 2.0 / 3.0);
        qInfo("fit of the first run: %s", qPrintable(QJsonDocument(fit).toJson(QJsonDocument::Compact)));
        QCOMPARE(fit.value("trials").toInt(), first.rows.size());
        QCOMPARE(fit.value("reason").isNull(), expected.fitted);
        if (expected.fitted)
            QVERIFY(close(fit.value("threshold").toDouble(), 100.0 * expected.threshold, 1e-6 * fit.value("threshold").toDouble()));
        else
            QCOMPARE(fit.value("reason").toString(), expected.reason);
        QVERIFY(window.fitChart && window.fitChart->chartViewFit);
        QTRY_VERIFY(window.fitChart->chartViewFit->isVisible());   // a view added to a shown window shows itself next
        QCOMPARE(window.fitChart->seriesFitPoints.size(), stimulusLevels(window.liveRun.track.trials).size());
        QCOMPARE(window.fitChart->seriesFitCurve->count(), expected.fitted ? kFitCurvePoints : 0);
        // The interval beside the trend's threshold, at the last trial; the next run's View clears it.
        // At the last trial's point, on the value axis's scale (logarithmic at first, then linear).
        TrendChart *trend = window.trendChart;
        // A side the answers leave open runs to the axis's end.
        const auto bar = [&] {
            const auto *axis = qobject_cast<QtCharts::QCategoryAxis *>(trend->axisTrendValue);
            const double low = expected.ciLowOpen ? axis->min() : trend->plotY(100.0 * expected.ciLow);
            const double high = expected.ciHighOpen ? axis->max() : trend->plotY(100.0 * expected.ciHigh);
            return expected.fitted ? QVector<QPointF>{{trend->trendX.last() + 1.0, low}, {trend->trendX.last() + 1.0, high}}
                                   : QVector<QPointF>();
        };
        QCOMPARE(fitIntervalBar(window), bar());
        if (expected.fitted) {
            QVERIFY(bar()[0].y() < bar()[1].y());
            if (!expected.ciHighOpen)
                QCOMPARE(bar()[1].y(), std::log10(100.0 * expected.ciHigh));
            // Within the value axis, on either scale.
            for (bool logarithmic : {false, true}) {
                trend->setLogarithmic(logarithmic);
                QCOMPARE(fitIntervalBar(window), bar());
                const auto *axis = qobject_cast<QtCharts::QCategoryAxis *>(trend->axisTrendValue);
                QVERIFY(axis->min() <= bar()[0].y() && bar()[1].y() <= axis->max());
            }
        }
        closeListener(window);
        if (QTest::currentTestFailed())
            return;

        window.comboBoxSoundType->setCurrentIndex(0);
        window.comboBoxMainParameter->setCurrentIndex(0);
        type(window.lineEditNumReversals, "4");
        type(window.lineEditReversalsToCalc, "4");
        RunOutcome second;
        QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
        QVERIFY(fitIntervalBar(window).isEmpty());
        run(window, folder.filePath("second.txt"), &second, TestSupport::runSeed + 1);
        if (QTest::currentTestFailed())
            return;
        checkFileAlone(second, folder.filePath("second.txt"), 0, 50.0, 4, 4);
        QCOMPARE(second.proposedName, QString("SUB001_test002_sinusoid_carrier frequency.txt"));
        QCOMPARE(window.lineEditSesNum->text(), QString("3"));
        QCOMPARE(second.rows.size(), window.liveRun.track.trials.size());
        closeListener(window);
    }

    // The seed a run's parameters file names and the same answers give the same run again: the same
    // deviant positions, the same noise, the same rows (but for the reaction times).
    void reproducible()
    {
        RunOutcome outcomes[2];
        std::uint32_t seeds[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            setUpPanel(window, 4, 2);
            const QString path = folder.filePath(QString("repeat%1.txt").arg(i));
            run(window, path, &outcomes[i], i == 0 ? TestSupport::runSeed : seeds[0]);
            if (QTest::currentTestFailed())
                return;
            const QJsonObject parameters = QJsonDocument::fromJson(TestSupport::readAll(parametersPath(path))).object();
            QVERIFY(parameters.value("seed").isDouble());
            seeds[i] = std::uint32_t(parameters.value("seed").toDouble());
            QCOMPARE(seeds[i], window.liveRun.seed);
            closeListener(window);
        }
        QCOMPARE(seeds[1], seeds[0]);
        QVERIFY(!outcomes[0].positions.isEmpty());
        QCOMPARE(outcomes[0].positions, outcomes[1].positions);
        QCOMPARE(outcomes[0].clicks, outcomes[1].clicks);
        QVERIFY(!outcomes[0].soundStd.isEmpty());
        QCOMPARE(outcomes[0].soundStd, outcomes[1].soundStd);
        QCOMPARE(outcomes[0].soundDev, outcomes[1].soundDev);
        QCOMPARE(outcomes[0].rows.size(), outcomes[1].rows.size());
        for (int i = 0; i < outcomes[0].rows.size(); ++i) {
            QCOMPARE(outcomes[0].rows[i].value, outcomes[1].rows[i].value);
            QCOMPARE(outcomes[0].rows[i].stimPosition, outcomes[1].rows[i].stimPosition);
            QCOMPARE(outcomes[0].rows[i].correct, outcomes[1].rows[i].correct);
        }
    }
};

PELMORA_TEST_MAIN(WholeRunTest)
#include "tst_wholerun.moc"
