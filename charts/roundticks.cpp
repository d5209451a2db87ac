#include "roundticks.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// Index of the first and the last multiple of step in [min, max], a multiple counting as inside
// when it misses an end by rounding only (0.3 / 0.1 is 2.9999999999999996).
void multiplesWithin(double min, double max, double step, double &firstIndex, double &lastIndex)
{
    const double slack = 1e-9;
    firstIndex = std::ceil(min / step - slack);
    lastIndex = std::floor(max / step + slack);
}

} // namespace

RoundTicks roundTicks(double min, double max, int maxTicks, double minStep)
{
    RoundTicks ticks;
    const double span = max - min;
    if (!std::isfinite(min) || !std::isfinite(max) || !(span > 0.0) || !std::isfinite(span))
        return ticks;
    maxTicks = std::max(2, maxTicks);

    // Start one decade below the step that would divide the span evenly and go up through 1, 2, 5.
    const double even = span / (maxTicks - 1);
    int exponent = int(std::floor(std::log10(even))) - 1;
    if (minStep > 0.0 && std::isfinite(minStep))
        exponent = std::max(exponent, int(std::floor(std::log10(minStep))) - 1);
    const int mantissas[] = {1, 2, 5};
    for (;; ++exponent) {
        for (int m : mantissas) {
            // m / 10^-e for negative e: 0.1 as 1 / 10, the double nearest to a tenth.
            const double step = exponent < 0 ? m / std::pow(10.0, -exponent) : m * std::pow(10.0, exponent);
            if (step < minStep * (1.0 - 1e-12))
                continue;
            double firstIndex, lastIndex;
            multiplesWithin(min, max, step, firstIndex, lastIndex);
            const double count = lastIndex - firstIndex + 1.0;
            if (count > maxTicks)
                continue;
            ticks.step = step;
            // 40 fraction bits below the step's leading bit: relative error below 2^-40.
            const int scale = std::ilogb(step) - 40;
            ticks.interval = std::ldexp(std::round(std::ldexp(step, -scale)), scale);
            ticks.first = firstIndex * ticks.interval;
            ticks.count = int(std::max(0.0, count));
            ticks.decimals = std::max(0, -exponent);
            return ticks;
        }
    }
}

namespace {

// m x 10^e, dividing by 10^-e for negative e: 0.1 as 1 / 10, the double nearest to a tenth.
double scaled(double m, int e)
{
    return e < 0 ? m / std::pow(10.0, -e) : m * std::pow(10.0, e);
}

bool usable(double x)
{
    return std::isfinite(x) && x > 0.0;
}

// Within rounding of at most `slack` relative: a value that misses by rounding alone counts.
const double logSlack = 1e-9;

} // namespace

double roundValueAtOrBelow(double x)
{
    if (!usable(x))
        return 1.0;
    const int e = int(std::floor(std::log10(x)));
    // From one decade up, down through 5, 2, 1 (log10 may round either way near a power of ten).
    for (int d = e + 1; d >= e - 1; --d)
        for (double m : {5.0, 2.0, 1.0}) {
            const double v = scaled(m, d);
            if (v <= x * (1.0 + logSlack))
                return v;
        }
    return scaled(1.0, e - 1);
}

double roundValueAtOrAbove(double x)
{
    if (!usable(x))
        return 1.0;
    const int e = int(std::floor(std::log10(x)));
    for (int d = e - 1; d <= e + 1; ++d)
        for (double m : {1.0, 2.0, 5.0}) {
            const double v = scaled(m, d);
            if (v >= x * (1.0 - logSlack))
                return v;
        }
    return scaled(1.0, e + 2);
}

QVector<double> logRoundTicks(double min, double max, int maxTicks)
{
    QVector<double> ticks;
    if (!usable(min) || !usable(max) || !(min < max))
        return ticks;
    maxTicks = std::max(2, maxTicks);
    const int first = int(std::floor(std::log10(min))) - 1;
    const int last = int(std::floor(std::log10(max))) + 1;
    auto within = [&](double v) { return v >= min * (1.0 - logSlack) && v <= max * (1.0 + logSlack); };
    const QVector<QVector<double>> mantissas{
        {1, 1.5, 2, 3, 4, 5, 6, 8}, {1, 2, 3, 5}, {1, 2, 5}, {1, 3}, {1}};
    for (const QVector<double> &set : mantissas) {
        ticks.clear();
        for (int e = first; e <= last && ticks.size() <= maxTicks; ++e)
            for (double m : set)
                if (within(scaled(m, e)))
                    ticks << scaled(m, e);
        if (ticks.size() <= maxTicks)
            return ticks;
    }
    // Powers of ten only, every `every`-th of them.
    for (int every : {2, 5, 10, 20, 50, 100, 200}) {
        ticks.clear();
        for (int e = first; e <= last; ++e)
            if (e % every == 0 && within(scaled(1.0, e)))
                ticks << scaled(1.0, e);
        if (ticks.size() <= maxTicks)
            break;
    }
    return ticks;
}

QString roundTickLabel(double value)
{
    if (!std::isfinite(value))
        return QString();
    const double size = std::abs(value);
    if (size != 0.0 && (size < 1e-9 || size >= 1e15))
        return QString::number(value, 'g', 6);
    for (int decimals = 0; decimals < 15; ++decimals) {
        const QString text = QString::number(value, 'f', decimals);
        if (std::abs(text.toDouble() - value) <= size * 1e-9)
            return text;
    }
    return QString::number(value, 'g', 15);
}
