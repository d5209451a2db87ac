// Median timings of the work that runs on the GUI thread before every trial, on a real experimenter
// window at its start-up defaults (offscreen). Run on one core, for example:
//   taskset -c 2 build/bench/pelmora_bench
// Figures: one deviant synthesis; computeSpectra(); the whole per-trial sequence (synthesis at
// trial count 1, waveform refresh, spectra, spectrum refresh), and the chart work of one answer in
// a run (the same with the trend's point and a deviant that changes from answer to answer) with the
// layout and repaint that follow it; the sound charts' part of it beside drawing all four afresh;
// and the FFT adapter beside FFTW's bare execute of the same 32768-point real transform on the
// same data.
//
// --sound=SECONDS,HZ (before Google Benchmark's own options) makes both sounds SECONDS long at HZ
// instead of the start-up defaults, for example --sound=10,192000 for the longest sounds the
// panel accepts at its highest rate. --synchronous-spectra computes every spectrum on the GUI
// thread, as the charts did before a long one went to their worker thread.
//
// A long spectrum after an answer is computed on the charts' worker thread: the answer's figures
// count the GUI thread's part only, the request and, once the worker is done (its time not
// counted), the arrival: the spectrum's chart drawn and the layout and repaint that follow. With
// one core for both threads the worker also takes the GUI thread's core while it transforms, so
// the figures are the GUI thread's own CPU time (gui_cpu_ms) beside the wall times.

#include "charts/fftadapter.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelformats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QtCharts/QChart>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

namespace {

MainWindow *window = nullptr;
const int fftPoints = 32768;

// The calling thread's CPU time (ns).
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The spectra the charts' worker computes waited for, the time paused and the GUI thread's CPU
// time of the wait taken off cpuNs; their arrival is then delivered by the caller, as the event
// loop delivers it (a queued call to the charts).
void awaitSpectra(benchmark::State &state, qint64 &cpuNs)
{
    state.PauseTiming();
    const qint64 cpu = threadCpuNs();
    window->soundCharts->waitForSpectra();
    cpuNs -= threadCpuNs() - cpu;
    state.ResumeTiming();
}

// The window's deviant, cut or zero-padded to the transform length: the data the spectra transform.
void fillWithDeviant(double *x)
{
    const int taken = std::min(fftPoints, window->soundSet->soundDev.size());
    std::copy(window->soundSet->soundDev.constBegin(), window->soundSet->soundDev.constBegin() + taken, x);
    std::fill(x + taken, x + fftPoints, 0.0);
}

// Argument: sound type, 0 sinusoid, 1 noise (the start-up default).
void selectSoundType(const benchmark::State &state)
{
    window->params.soundType = int(state.range(0));
    window->liveRun.track.trialCount = 1;
}

// One answer as a run gives it: the answered trial recorded and the deviant's modulation depth
// stepped, alternately down and up by 1 dB, so that every trial's sounds (the standard takes the
// deviant's RMS) and charts differ from the last one's. A run of 40 answers starts again from View's
// reset, so the trend holds what it holds in a run.
void answerTrial(int &answered)
{
    SessionParameters &p = window->params;
    if (answered % 40 == 0)
        window->resetRun();
    TrialRecord record;
    record.testedValue = p.modDepth[1];
    record.stimPosition = 2;
    record.response = answered % 3 == 0 ? 3 : 2;
    record.correct = record.response == 2;
    StaircaseTrack &track = window->liveRun.track;
    track.trials.append(record);
    track.trialCount = track.trials.size();
    p.modDepth[1] *= answered % 2 == 0 ? 0.8912509381337456 : 1.1220184543019633;
    ++answered;
}

void BM_DeviantSynthesis(benchmark::State &state)
{
    selectSoundType(state);
    for (auto _ : state) {
        window->synthesizeSounds();
        benchmark::DoNotOptimize(window->soundSet->soundDev.constData());
    }
}

void BM_ComputeSpectra(benchmark::State &state)
{
    selectSoundType(state);
    window->synthesizeSounds();
    for (auto _ : state) {
        window->computeSpectra();
        benchmark::DoNotOptimize(window->soundCharts->spectrumAmpDev.constData());
    }
}

// The two chart refreshes of the sequence on their own, on the sounds and spectra just computed.
void BM_RefreshWaveformCharts(benchmark::State &state)
{
    selectSoundType(state);
    window->synthesizeSounds();
    for (auto _ : state)
        window->refreshWaveformCharts();
}

// Two successive trials' spectra in turn, so that every refresh brings new points and new ranges.
void BM_RefreshSpectrumCharts(benchmark::State &state)
{
    selectSoundType(state);
    QVector<double> spectra[2][2];
    for (auto &trial : spectra) {
        window->synthesizeSounds();
        window->computeSpectra();
        trial[0] = window->soundCharts->spectrumAmpStd;
        trial[1] = window->soundCharts->spectrumAmpDev;
    }
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->soundCharts->spectrumAmpStd = spectra[turn][0];
        window->soundCharts->spectrumAmpDev = spectra[turn][1];
        turn = 1 - turn;
        state.ResumeTiming();
        window->refreshSpectrumCharts();
    }
}

void BM_TrialSequence(benchmark::State &state)
{
    selectSoundType(state);
    for (auto _ : state) {
        window->synthesizeSounds();
        window->refreshWaveformCharts();
        window->computeSpectra();
        window->refreshSpectrumCharts();
    }
}

// Times the paint events it delivers (ns), so that a repaint can be told from the layout around it.
class PaintTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    qint64 paintNs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || painting)
            return QApplication::notify(receiver, event);
        painting = true;
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        paintNs += clock.nsecsElapsed();
        painting = false;
        return handled;
    }

private:
    bool painting = false;
};

PaintTimingApplication *application = nullptr;

// The chart work of one answer in a run, then what the event loop does with it before the next
// trial: the posted layout requests and chart updates, and the repaint of the shown window's
// changed widgets into its backing store. Each answer steps the deviant (answerTrial, not timed),
// and its chart work is what the trial flow does after the next trial's sounds exist: the trend's
// new point, the waveform charts, the spectra and the spectrum charts, and a spectrum that the
// worker computes, drawn when it arrives with the layout and repaint it brings. Counters in ms per
// answer: the calls (synthesis included), Qt's work after them, the paint events within that work,
// the arrival (its chart with the layout and repaint that follow), and all of the GUI thread's CPU
// time for the answer, arrival included.
void BM_TrialSequencePainted(benchmark::State &state)
{
    selectSoundType(state);
    QElapsedTimer clock;
    qint64 callsNs = 0;
    qint64 afterNs = 0;
    qint64 arrivalNs = 0;
    qint64 arrivalPaintNs = 0;
    qint64 cpuNs = 0;
    qint64 pausedPaintNs = 0;
    int answered = 0;
    const double depth = window->params.modDepth[1];
    const qint64 paintedBefore = application->paintNs;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 paintedBeforeAnswer = application->paintNs;
        answerTrial(answered);
        QCoreApplication::sendPostedEvents();   // the reset of a new run, drawn outside the answer
        pausedPaintNs += application->paintNs - paintedBeforeAnswer;
        state.ResumeTiming();
        const qint64 cpu = threadCpuNs();
        clock.start();
        window->synthesizeSounds();
        window->updateTrendChart();
        window->refreshSoundCharts();
        callsNs += clock.nsecsElapsed();
        clock.start();
        QCoreApplication::sendPostedEvents();
        afterNs += clock.nsecsElapsed();
        if (window->soundCharts->spectraPending()) {
            const qint64 paintedBeforeArrival = application->paintNs;
            awaitSpectra(state, cpuNs);
            clock.start();
            QCoreApplication::sendPostedEvents(window->soundCharts, QEvent::MetaCall);
            QCoreApplication::sendPostedEvents();
            arrivalNs += clock.nsecsElapsed();
            arrivalPaintNs += application->paintNs - paintedBeforeArrival;
        }
        cpuNs += threadCpuNs() - cpu;
    }
    window->resetRun();
    window->params.modDepth[1] = depth;
    const double n = double(state.iterations());
    const qint64 paintNs = application->paintNs - paintedBefore - pausedPaintNs - arrivalPaintNs;
    state.counters["calls_ms"] = callsNs / n / 1e6;
    state.counters["layout_ms"] = (afterNs - paintNs) / n / 1e6;
    state.counters["paint_ms"] = paintNs / n / 1e6;
    state.counters["arrival_ms"] = arrivalNs / n / 1e6;
    state.counters["gui_cpu_ms"] = cpuNs / n / 1e6;
}

// The sound charts' work of one answer alone, the way an answer does it (refreshSoundCharts: the
// deviant's charts, the run's standard left as drawn) against drawing all four afresh (both
// waveforms, both spectra), alternately after successive answers, so that both see the same
// machine and every call a new deviant. A spectrum the answer hands to the worker counts with its
// arrival's chart work (the wait for the worker not counted). Counters in ms per call, wall and
// the GUI thread's CPU time; the time is of both together.
void BM_AnswerChartWork(benchmark::State &state)
{
    selectSoundType(state);
    QElapsedTimer clock;
    qint64 refreshNs = 0;
    qint64 allNs = 0;
    qint64 cpuNs[2] = {0, 0};
    qint64 calls[2] = {0, 0};
    int answered = 0;
    const double depth = window->params.modDepth[1];
    for (auto _ : state) {
        for (int way = 0; way < 2; ++way) {
            state.PauseTiming();
            answerTrial(answered);
            window->synthesizeSounds();
            window->updateTrendChart();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
            const qint64 cpu = threadCpuNs();
            clock.start();
            if (way == 0) {
                window->refreshSoundCharts();
                if (window->soundCharts->spectraPending()) {
                    refreshNs += clock.nsecsElapsed();
                    awaitSpectra(state, cpuNs[0]);
                    clock.start();
                    QCoreApplication::sendPostedEvents(window->soundCharts, QEvent::MetaCall);
                }
            } else {
                window->refreshWaveformCharts();
                window->computeSpectra();
                window->refreshSpectrumCharts();
            }
            (way == 0 ? refreshNs : allNs) += clock.nsecsElapsed();
            cpuNs[way] += threadCpuNs() - cpu;
            ++calls[way];
        }
    }
    window->resetRun();
    window->params.modDepth[1] = depth;
    state.counters["answer_ms"] = calls[0] ? refreshNs / double(calls[0]) / 1e6 : 0.0;
    state.counters["all_four_ms"] = calls[1] ? allNs / double(calls[1]) / 1e6 : 0.0;
    state.counters["answer_cpu_ms"] = calls[0] ? cpuNs[0] / double(calls[0]) / 1e6 : 0.0;
    state.counters["all_four_cpu_ms"] = calls[1] ? cpuNs[1] / double(calls[1]) / 1e6 : 0.0;
}

void BM_FftwExecute(benchmark::State &state)
{
    double *input = fftw_alloc_real(fftPoints);
    fftw_complex *bins = fftw_alloc_complex(fftPoints / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(fftPoints, input, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    fillWithDeviant(input);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(bins);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(bins);
    fftw_free(input);
}

void BM_AdapterForward(benchmark::State &state)
{
    FftAdapter fft(fftPoints);
    fillWithDeviant(fft.inputBuffer());
    for (auto _ : state) {
        fft.forward(fft.inputBuffer(), fft.outputBuffer());
        benchmark::ClobberMemory();
    }
}

// Caller arrays FFTW did not allocate (QVector data): the input then goes through the adapter's own.
void BM_AdapterForwardUnaligned(benchmark::State &state)
{
    FftAdapter fft(fftPoints);
    QVector<double> input(fftPoints + 1);
    QVector<double> output(fftPoints);
    double *in = input.data() + (quintptr(input.data()) % 16 == 8 ? 0 : 1);
    fillWithDeviant(in);
    for (auto _ : state) {
        fft.forward(in, output.data());
        benchmark::ClobberMemory();
    }
}

// Both in the same loop, alternating, so that both see the same machine; counters in microseconds.
void BM_FftSideBySide(benchmark::State &state)
{
    double *input = fftw_alloc_real(fftPoints);
    fftw_complex *bins = fftw_alloc_complex(fftPoints / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(fftPoints, input, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    fillWithDeviant(input);
    FftAdapter fft(fftPoints);
    fillWithDeviant(fft.inputBuffer());

    QElapsedTimer clock;
    qint64 fftwNs = 0;
    qint64 adapterNs = 0;
    for (auto _ : state) {
        clock.start();
        fftw_execute(plan);
        benchmark::ClobberMemory();
        fftwNs += clock.nsecsElapsed();
        clock.start();
        fft.forward(fft.inputBuffer(), fft.outputBuffer());
        benchmark::ClobberMemory();
        adapterNs += clock.nsecsElapsed();
    }
    const double n = double(state.iterations());
    state.counters["fftw_us"] = fftwNs / n / 1000.0;
    state.counters["adapter_us"] = adapterNs / n / 1000.0;
    state.counters["ratio"] = fftwNs > 0 ? double(adapterNs) / double(fftwNs) : 0.0;

    fftw_destroy_plan(plan);
    fftw_free(bins);
    fftw_free(input);
}

// What a plan per call would cost, against setting up the adapter again at the kept length.
void BM_FftwPlanAndDestroy(benchmark::State &state)
{
    // FFTW shares its tables between live plans of one size, so the 32768-point plan the adapter
    // keeps is first replaced by a small one: each plan here then starts from nothing, as it would
    // without the kept plan.
    FftAdapter(64).releaseTransform();
    double *input = fftw_alloc_real(fftPoints);
    fftw_complex *bins = fftw_alloc_complex(fftPoints / 2 + 1);
    for (auto _ : state) {
        fftw_plan plan = fftw_plan_dft_r2c_1d(fftPoints, input, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        fftw_destroy_plan(plan);
    }
    fftw_free(bins);
    fftw_free(input);
}

void BM_AdapterSetupAndRelease(benchmark::State &state)
{
    FftAdapter fft;
    for (auto _ : state) {
        fft.setup(fftPoints);
        fft.releaseTransform();
    }
}

void common(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);
}

} // namespace

BENCHMARK(BM_DeviantSynthesis)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_ComputeSpectra)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_RefreshWaveformCharts)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_RefreshSpectrumCharts)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_TrialSequence)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_TrialSequencePainted)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_AnswerChartWork)->Apply(common)->Arg(1)->Arg(0);
BENCHMARK(BM_FftwExecute)->Apply(common);
BENCHMARK(BM_AdapterForward)->Apply(common);
BENCHMARK(BM_AdapterForwardUnaligned)->Apply(common);
BENCHMARK(BM_FftSideBySide)->Apply(common);
BENCHMARK(BM_FftwPlanAndDestroy)->Apply(common);
BENCHMARK(BM_AdapterSetupAndRelease)->Apply(common);

// The value of a --sound=SECONDS,HZ option, removed from the arguments; {0, 0} without one.
static QPair<double, double> takeSoundOption(int &argc, char **argv)
{
    QPair<double, double> sound{0.0, 0.0};
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--sound=")) {
            const QList<QByteArray> parts = arg.mid(8).split(',');
            if (parts.size() == 2)
                sound = {parts[0].toDouble(), parts[1].toDouble()};
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return sound;
}

// Whether a --synchronous-spectra option was given, removed from the arguments.
static bool takeSynchronousOption(int &argc, char **argv)
{
    bool given = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--synchronous-spectra")
            given = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return given;
}

int main(int argc, char **argv)
{
    const QPair<double, double> sound = takeSoundOption(argc, argv);
    const bool synchronous = takeSynchronousOption(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintTimingApplication app(argc, argv);
    application = &app;
    MainWindow mainWindow;
    window = &mainWindow;
    if (synchronous)
        mainWindow.soundCharts->backgroundTransformLength = INT_MAX;
    // Shown and laid out, so that the charts have the plot areas they have on a real screen.
    mainWindow.resize(1536, 972);
    mainWindow.show();
    // On an X server (tools/xmeasure.sh taskset -c 2 build/bench/pelmora_bench: Xvfb and a window
    // manager) the window manager maps the window and the server exposes it; a window not yet
    // exposed paints nothing, so the timing starts once it is (offscreen, at once).
    QElapsedTimer exposure;
    exposure.start();
    while (!(mainWindow.windowHandle() && mainWindow.windowHandle()->isExposed()) && exposure.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const bool exposed = mainWindow.windowHandle() && mainWindow.windowHandle()->isExposed();
    std::printf("platform %s, window %s\n", qPrintable(QGuiApplication::platformName()),
                exposed ? "shown and exposed" : "not exposed: nothing is painted");
    if (sound.first > 0.0 && sound.second > 0.0) {
        SessionParameters &p = mainWindow.params;
        p.samplingRate = sound.second;
        for (int k = 0; k < 2; ++k) {
            p.duration[k] = sound.first;
            p.nSamples[k] = PanelFormats::sampleCount(p.samplingRate, p.duration[k]);
        }
        mainWindow.liveRun.track.trialCount = 0;
        mainWindow.remakeSoundsAndCharts();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        std::printf("sounds %g s at %g Hz, %d samples each\n", sound.first, sound.second, p.nSamples[0]);
    }
    std::printf("chart plot area %.0f x %.0f px\n", mainWindow.soundCharts->chartSpectrumDev->plotArea().width(),
                mainWindow.soundCharts->chartSpectrumDev->plotArea().height());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
