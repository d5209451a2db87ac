/*
 * Turns a run's trials and their fit into plain numbers for a chart with a logarithmic value axis.
 * fitChartData() scales the tested levels, drops those such an axis cannot show, adds the fit's
 * threshold and interval when they are usable, takes the axis range from all of these, and samples
 * the curve last because it spans that range.
 */
#include "fitpoints.h"

#include "procedure/psychometricfit.h"
#include "procedure/trialrecord.h"

#include <algorithm>
#include <cmath>

// Zero or negative counts give 6, 4 trials give 12, and from 64 trials on the size stays at 30.
double fitMarkerSize(int trials)
{
    return std::min(30.0, 6.0 + 3.0 * std::sqrt(double(std::max(trials, 0))));
}

FitChartData fitChartData(const QVector<TrialRecord> &trials, const PsychometricFit &fit, double scale,
                          const QString &unit)
{
    FitChartData data;
    // The negated comparison also catches NaN, which then falls back to 1.
    if (!(scale > 0.0) || !std::isfinite(scale))
        scale = 1.0;
    QVector<double> values;
    for (const StimulusLevel &level : stimulusLevels(trials)) {
        const double value = level.value * scale;
        if (!(value > 0.0) || !std::isfinite(value))
            continue;
        data.observed << QPointF(value, double(level.correct) / level.trials);
        data.trials << level.trials;
        values << value;
    }
    data.hasFit = fit.fitted && fit.threshold > 0.0 && fit.ciLow > 0.0 && fit.ciHigh > 0.0 &&
                  std::isfinite(fit.threshold * scale) && std::isfinite(fit.ciHigh * scale);
    if (data.hasFit) {
        data.threshold = fit.threshold * scale;
        data.ciLow = fit.ciLow * scale;
        data.ciHigh = fit.ciHigh * scale;
        data.targetP = fit.targetP;
        values << data.threshold << data.ciLow << data.ciHigh;
        data.title = QString("Fit: %1 %2 at %3 % correct (95 %: %4 to %5)")
                         .arg(data.threshold, 0, 'g', 4)
                         .arg(unit)
                         .arg(100.0 * data.targetP, 0, 'f', 1)
                         .arg(data.ciLow, 0, 'g', 4)
                         .arg(data.ciHigh, 0, 'g', 4);
    } else {
        data.title = "No fit: " + (fit.reason.isEmpty() ? QString("no trials") : fit.reason);
    }
    // Values from 10 to 40 give an axis from 8 to 50; a lone value of 10 gives 8 to 12.5, so the
    // range keeps a width.
    if (!values.isEmpty()) {
        const auto range = std::minmax_element(values.begin(), values.end());
        data.low = *range.first / 1.25;
        data.high = *range.second * 1.25;
    }
    if (data.hasFit) {
        PsychometricCurve curve;
        curve.threshold = data.threshold;
        curve.slope = fit.slope;
        curve.lapse = fit.lapse;
        curve.targetP = fit.targetP;
        const double ratio = std::log(data.high / data.low);
        for (int i = 0; i < kFitCurvePoints; ++i) {
            // Equal steps in the logarithm: i = 0 gives low and the last i gives high.
            const double value = data.low * std::exp(ratio * i / (kFitCurvePoints - 1));
            data.curve << QPointF(value, curveProportion(curve, value));
        }
    }
    return data;
}
