#include "soundcharts.h"

#include "chartrecipes.h"
#include "procedure/sessionparameters.h"
#include "synthesis/soundset.h"
#include "columnpoints.h"
#include "waveformpoints.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QFontMetrics>

using namespace QtCharts;

namespace {
// Pixels left of a time axis: the amplitude axis's labels ("-0.15") and its title.
const int valueAxisRoom = 70;
}

void SoundCharts::showWaveforms(const SessionParameters &params, const SoundSet &sounds, bool setUp)
{
    for (int k = 0; k < 2; ++k)
        showWaveform(k, params, sounds, setUp);
}

void SoundCharts::showWaveform(int k, const SessionParameters &params, const SoundSet &sounds, bool setUp)
{
    const Chart c = waveformChart(k);
    QVector<QPointF> &points = k == 0 ? waveformPointsStd : waveformPointsDev;
    QVector<double> &range = k == 0 ? waveformRangeStd : waveformRangeDev;
    const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
    const int displayCount = params.nDisplaySamples[k];
    if (setUp)
        setUpChart(c);

    // Thinned to the plot's columns: a line through 2000 samples in 400 pixels costs several
    // times the drawing of one through each column's extremes, and looks the same.
    range = finiteRange(sound);
    auto fill = [&]() {
        fillWaveformPoints(points, sounds.timeAxis, sound, displayCount, lineColumns(c.chart),
                           lineFlatness(c.chart, range[0], range[1]));
    };
    // The data and ranges go in after the axes are attached: an axis attached while its range
    // is still of zero width would take the series' own extent instead. A line that stays as it
    // is (the standard's, from trial to trial) is left alone, not redrawn.
    auto setRanges = [&]() {
        // A display of no samples leaves the time axis at [0, 0].
        const double end = timeAxisEnd(displayCount, params.samplingRate);
        if (end > 0.0)
            setRoundRange(c.xAxis, 0.0, end, bottomAxisTicks);
        else if (c.xAxis)
            c.xAxis->setRange(0.0, 0.0);
        setRoundRange(c.yAxis, range[0], range[1], leftAxisTicks);
    };
    // The span shown, in the time axis's title: the opening of a longer sound, or all of it.
    const QString timeTitle = waveformTimeTitle(displayCount, sound.size(), params.samplingRate);
    if (c.xAxis && c.xAxis->titleText() != timeTitle) {
        c.xAxis->setTitleText(timeTitle);
        // Room for the title under the plot, beside the amplitude axis's labels and title.
        const int room = QFontMetrics(fontAxisTitles).horizontalAdvance(timeTitle) + valueAxisRoom;
        if (c.chart && c.chart->minimumWidth() < room)
            c.chart->setMinimumWidth(room);
        if (c.view && c.view->minimumWidth() < room)
            c.view->setMinimumWidth(room);
    }
    showLine(c.chart, c.series, points, fill, setRanges);
    waveformSource[k] = {sound, sounds.timeAxis, displayCount, params.samplingRate};
}
