#include "panelformats.h"

#include <cmath>

namespace PanelFormats {

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString shortest(double value)
{
    return QString::number(value, 'g', 6);
}

QString integer(int value)
{
    return QString::number(value);
}

double number(const QString &text)
{
    return text.toDouble();
}

int wholeNumber(const QString &text)
{
    return text.toInt(nullptr, 10);
}

int sampleCount(double samplingRate, double duration)
{
    return int(std::floor(samplingRate * duration));
}

QString resultsFilename(const QString &subCode, const QString &sesTypeName, int sesNum,
                        const QString &soundTypeName, const QString &mainParameterName)
{
    return subCode + "_" + sesTypeName + QString::number(sesNum).rightJustified(3, '0') + "_"
           + soundTypeName + "_" + mainParameterName + ".txt";
}

bool inRange(double value, const Range &range)
{
    // Written so that a NaN fails every comparison and so every range.
    const bool aboveLow = range.lowIncluded ? value >= range.low : value > range.low;
    return aboveLow && value <= range.high;
}

namespace {
QString bound(double value)
{
    return QString::number(value, 'g', 12);
}
} // namespace

QString describe(const Range &range)
{
    const QString kind = range.integral ? QString("a whole number ") : QString();
    if (range.lowIncluded)
        return kind + "from " + bound(range.low) + " to " + bound(range.high);
    return kind + "more than " + bound(range.low) + ", at most " + bound(range.high);
}

QString refusalMessage(const QStringList &refusedFields)
{
    return "These panel values cannot make a valid run:\n\n" + refusedFields.join("\n")
           + "\n\nNothing was changed; the last accepted values stay in use.";
}

Range freqDiffRange(double carrierFreqStd)
{
    const double high = inRange(carrierFreqStd, carrierFreqStdRange) ? carrierFreqStd : carrierFreqStdRange.high;
    return Range{0.0, high, true, false};
}

} // namespace PanelFormats
