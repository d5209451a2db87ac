// What the run journal costs an answer, on a real experimenter window (offscreen) whose journal lies
// in a folder made in the working directory (run it from a folder on the disk the user's data folder
// is on), for example:
//   cd build && QT_QPA_PLATFORM=offscreen taskset -c 2 bench/pelmora_bench_journal
// Figures: the append at the scoring point (on the way from the answer to the next trial's timer);
// the flush to the disk (fsync) that follows once the answer's handling has returned; the first
// answer of a run, which also creates the journal.

#include "experimenter/mainwindow.h"
#include "procedure/journalfile.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

MainWindow *window = nullptr;

void addTrial()
{
    TrialRecord trial;
    trial.testedValue = 0.0794328234724281 / (1 + window->liveRun.track.trials.size() % 7);
    trial.stimPosition = 2 + window->liveRun.track.trials.size() % 2;
    trial.response = 2;
    trial.correct = trial.stimPosition == trial.response;
    trial.reactionTime = 612;
    window->liveRun.track.trials.append(trial);
}

// A fresh journal of one trial, as after a run's first answer.
void restartJournal()
{
    window->closeJournal(true);
    window->liveRun.track.trials.clear();
    window->liveRun.start = QJsonObject();
    addTrial();
    window->journalTrial();
    window->syncJournal();
    QApplication::processEvents();
}

void BM_JournalAppend(benchmark::State &state)
{
    restartJournal();
    for (auto _ : state) {
        state.PauseTiming();
        addTrial();
        state.ResumeTiming();
        window->journalTrial();
        state.PauseTiming();
        window->syncJournal();
        QApplication::processEvents();
        if (window->liveRun.track.trials.size() > 200)
            restartJournal();
        state.ResumeTiming();
    }
}

void BM_JournalSync(benchmark::State &state)
{
    restartJournal();
    for (auto _ : state) {
        state.PauseTiming();
        addTrial();
        window->journalTrial();
        state.ResumeTiming();
        window->syncJournal();
        state.PauseTiming();
        QApplication::processEvents();
        if (window->liveRun.track.trials.size() > 200)
            restartJournal();
        // Argument: ms between answers. A disk that has rested flushes more slowly than one flushing
        // back to back.
        if (state.range(0) > 0)
            QThread::msleep(ulong(state.range(0)));
        state.ResumeTiming();
    }
}

void BM_FirstAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        window->closeJournal(true);
        window->liveRun.track.trials.clear();
        window->liveRun.start = QJsonObject();
        addTrial();
        state.ResumeTiming();
        window->journalTrial();
        state.PauseTiming();
        window->syncJournal();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void common(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)->Iterations(40);
}

} // namespace

BENCHMARK(BM_JournalAppend)->Apply(common);
BENCHMARK(BM_JournalSync)->Apply(common)->Arg(0)->Arg(200);
BENCHMARK(BM_FirstAnswer)->Apply(common);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The journals go to a folder of this run, never the user's own.
    QTemporaryDir dataHome(QDir::currentPath() + "/pelmora-bench-data-XXXXXX");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QApplication app(argc, argv);
    MainWindow mainWindow;
    window = &mainWindow;
    mainWindow.params.saveData = true;
    std::printf("journal folder %s\n", qPrintable(JournalFile::folder()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow.closeJournal(true);
    return 0;
}
