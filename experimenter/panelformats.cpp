/*
 * Turns record values into panel text and back, and builds range descriptions, refusal messages
 * and results file names. The functions share no state, so each result depends on its arguments,
 * except that resolving "~" also asks for the home folder. Parsing alone doesn't report bad text,
 * which is why isCount() and inRange() exist as separate checks.
 */
#include "panelformats.h"

#include <QDir>

#include <algorithm>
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

bool isCount(const QString &text)
{
    bool ok = false;
    // The flag separates a typed 0 from text that fails to parse or overflows an int, since both
    // give 0.
    const int value = text.toInt(&ok, 10);
    return ok && value >= 0;
}

QString resolveFolder(const QString &text)
{
    if (text == "~")
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/data" becomes the home path plus "/data"; "~name" passes
    // through unchanged.
    if (text.startsWith("~/"))
        return QDir::homePath() + text.mid(1);
    return text;
}

int sampleCount(double samplingRate, double duration)
{
    return int(std::floor(samplingRate * duration));
}

QString resultsFilename(const QString &subCode, const QString &sesTypeName, int sesNum,
                        const QString &soundTypeName, const QString &mainParameterName, int run)
{
    const QString runPart = run > 0 ? "_run" + QString::number(run) : QString();
    // Padding never shortens: 7 gives "007", 1234 stays whole and -5 gives "0-5".
    return safeFileName(subCode + "_" + sesTypeName + QString::number(sesNum).rightJustified(3, '0') + runPart + "_"
                        + soundTypeName + "_" + mainParameterName + ".txt");
}

QString safeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = '_';
    }
    // Stops at the first other character, so "..a.txt" becomes "__a.txt" and keeps its extension.
    for (int i = 0; i < safe.size() && safe[i] == '.'; ++i)
        safe[i] = '_';
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

int fileNameBytes(const QString &resultsName)
{
    const int dot = resultsName.lastIndexOf('.');
    const QString parametersName = (dot > 0 ? resultsName.left(dot) : resultsName) + ".json";
    return std::max(resultsName.toUtf8().size(), parametersName.toUtf8().size());
}

// The integral flag isn't tested here: 2.5 passes a whole-number range from 1 to 10.
bool inRange(double value, const Range &range)
{
    // Written so that a NaN fails every comparison and so every range.
    const bool aboveLow = range.lowIncluded ? value >= range.low : value > range.low;
    return aboveLow && value <= range.high;
}

namespace {
QString bound(double value)
{
    // With 6 digits, 1000000 would read "1e+06".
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

double nyquistLimit(double samplingRate)
{
    return samplingRate / 2.0;
}

bool belowNyquist(double frequency, double samplingRate)
{
    // Strict: at 44100 Hz, 22050 Hz itself is refused.
    return frequency < nyquistLimit(samplingRate);
}

} // namespace PanelFormats
