/*
 * Checks the round tick functions of value axes and logarithmic axes with data-driven Qt tests.
 * Each data function fills a table of ranges with the expected results, and its test function runs
 * once for every row. For value axes, the labels are not taken from the tick result directly: a
 * helper adds up the interval as a chart would, so rounding errors that build up along the axis
 * show in the compared text. For logarithmic axes, the range is first widened to round bounds, and
 * the ticks are then asked for over those bounds.
 */
#include "coretestsupport.h"

#include "charts/roundticks.h"

#include <QStringList>

#include <cmath>
#include <limits>

// Round axis ticks: the step, where the ticks fall and how their labels read.
class RoundTicksTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the table by name: the slot with the suffix _data runs first and feeds the
    // slot of the same name without it, so both must be renamed together.
    void ticks_data();
    void ticks();
    void logTicks_data();
    void logTicks();
};

namespace {

const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// The labels a value axis draws with these ticks: from the first tick up by adding the interval while
// the range lasts (the chart's own loop, end included within rounding), each printed with
// "%.<decimals>f".
QStringList drawnLabels(const RoundTicks &t, double max)
{
    QStringList labels;
    const QByteArray format = "%." + QByteArray::number(t.decimals) + "f";
    double value = t.first;
    // The limit of count + 2 ends the loop even if the interval is zero, yet leaves room for
    // surplus ticks: if count is too small for the range, the list comes out longer than expected
    // and the comparison fails. The fuzzy comparison keeps an end tick whose sum has drifted just
    // past max.
    for (int i = 0; i < t.count + 2 && (value <= max || qFuzzyCompare(value, max)); ++i) {
        labels << QString::asprintf(format.constData(), value);
        value += t.interval;
    }
    return labels;
}

} // namespace

void RoundTicksTest::ticks_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // Upper limit on the number of ticks; the row asking for 0 still expects two.
    QTest::addColumn<int>("maxTicks");
    // Lower limit for the step; 0.0 sets none.
    QTest::addColumn<double>("minStep");
    QTest::addColumn<double>("step");
    // The length of this list is also the expected tick count, and an empty list means the range
    // gets no ticks.
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("waveform -0.71 .. 0.71") << -0.71 << 0.71 << 7 << 0.0 << 0.2
                                            << QStringList{"-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6"};
    // A step of 0.2 would need 11 ticks where 7 are allowed, so the next round step, 0.5, is
    // expected and gives 5.
    QTest::newRow("waveform -1 .. 1") << -1.0 << 1.0 << 7 << 0.0 << 0.5
                                      << QStringList{"-1.0", "-0.5", "0.0", "0.5", "1.0"};
    QTest::newRow("uneven ends -0.50 .. 0.49") << -0.50 << 0.49 << 7 << 0.0 << 0.2
                                               << QStringList{"-0.4", "-0.2", "0.0", "0.2", "0.4"};
    // In doubles 0.3 / 0.1 falls just below 3, so plain rounding down would lose the ticks at both
    // ends. The middle label must also read 0.0: a sum a hair below zero would print as -0.0.
    QTest::newRow("tenths through zero") << -0.3 << 0.3 << 7 << 0.0 << 0.1
                                         << QStringList{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"};
    QTest::newRow("hundredths through zero") << -0.031 << 0.029 << 7 << 0.0 << 0.01
                                             << QStringList{"-0.03", "-0.02", "-0.01", "0.00", "0.01", "0.02"};
    QTest::newRow("time 0 .. 50 ms") << 0.0 << 50.0 << 6 << 0.0 << 10.0
                                     << QStringList{"0", "10", "20", "30", "40", "50"};
    QTest::newRow("time 0 .. 20 ms") << 0.0 << 20.0 << 6 << 0.0 << 5.0
                                     << QStringList{"0", "5", "10", "15", "20"};
    QTest::newRow("frequency 0 .. 2000 Hz") << 0.0 << 2000.0 << 6 << 0.0 << 500.0
                                            << QStringList{"0", "500", "1000", "1500", "2000"};
    // The end of the range need not carry a tick: steps of 1000 would make 8 ticks, over the limit
    // of 6, and steps of 2000 stop at 6000.
    QTest::newRow("frequency 0 .. 7000 Hz") << 0.0 << 7000.0 << 6 << 0.0 << 2000.0
                                            << QStringList{"0", "2000", "4000", "6000"};
    QTest::newRow("noise spectrum 0 .. 0.0203") << 0.0 << 0.0203 << 7 << 0.0 << 0.005
                                                << QStringList{"0.000", "0.005", "0.010", "0.015", "0.020"};
    QTest::newRow("sinusoid spectrum 0.0001 .. 0.97") << 0.0001 << 0.97 << 7 << 0.0 << 0.2
                                                      << QStringList{"0.2", "0.4", "0.6", "0.8"};
    QTest::newRow("trend 3 .. 50 %") << 3.0 << 50.0 << 7 << 0.0 << 10.0
                                     << QStringList{"10", "20", "30", "40", "50"};
    QTest::newRow("trend 20 .. 79 Hz") << 20.0 << 79.0 << 7 << 0.0 << 10.0
                                       << QStringList{"20", "30", "40", "50", "60", "70"};
    QTest::newRow("trend 0.84 .. 2.5 Hz") << 0.84 << 2.5 << 7 << 0.0 << 0.5
                                          << QStringList{"1.0", "1.5", "2.0", "2.5"};
    QTest::newRow("41 trials") << 0.0 << 42.0 << 11 << 1.0 << 5.0
                               << QStringList{"0", "5", "10", "15", "20", "25", "30", "35", "40"};
    // Steps of 0.2 would fit the limit with exactly 11 ticks; the minimum step of 1 is what rules
    // them out.
    QTest::newRow("one trial: whole trials only") << 0.0 << 2.0 << 11 << 1.0 << 1.0
                                                  << QStringList{"0", "1", "2"};
    QTest::newRow("no trial yet") << 0.0 << 1.0 << 11 << 1.0 << 1.0 << QStringList{"0", "1"};
    QTest::newRow("negative only") << -7.3 << -2.1 << 7 << 0.0 << 1.0
                                   << QStringList{"-7", "-6", "-5", "-4", "-3"};
    QTest::newRow("far from zero") << 1e6 << 1e6 + 40 << 6 << 0.0 << 10.0
                                   << QStringList{"1000000", "1000010", "1000020", "1000030", "1000040"};
    QTest::newRow("tiny") << 0.0 << 3e-9 << 4 << 0.0 << 1e-9
                          << QStringList{"0.000000000", "0.000000001", "0.000000002", "0.000000003"};
    QTest::newRow("wide as the axes allow") << -1e300 << 1e300 << 6 << 0.0 << 5e299
                                            << QStringList{"-1e+300", "-5e+299", "0", "5e+299", "1e+300"};
    QTest::newRow("fewer than 2 ticks asked") << 0.0 << 10.0 << 0 << 0.0 << 10.0 << QStringList{"0", "10"};
    QTest::newRow("empty range") << 1.0 << 1.0 << 7 << 0.0 << 1.0 << QStringList{};
    QTest::newRow("reversed range") << 2.0 << 1.0 << 7 << 0.0 << 1.0 << QStringList{};
    QTest::newRow("not a number") << notANumber << 1.0 << 7 << 0.0 << 1.0 << QStringList{};
    QTest::newRow("infinite") << 0.0 << infinity << 7 << 0.0 << 1.0 << QStringList{};
}

void RoundTicksTest::ticks()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, maxTicks);
    QFETCH(double, minStep);
    QFETCH(double, step);
    QFETCH(QStringList, labels);

    const RoundTicks t = roundTicks(min, max, maxTicks, minStep);
    QVERIFY2(std::abs(t.step - step) <= 1e-12 * step, QByteArray::number(t.step, 'g', 17));
    // The interval may differ from the step by a tiny fraction, at most 2^-40 of it, which is
    // about 1.8e-13 for a step of 0.2.
    QVERIFY(std::abs(t.interval - t.step) <= std::ldexp(t.step, -40));
    QCOMPARE(t.count, int(labels.size()));
    if (labels.isEmpty())
        return;
    // The first tick lies less than one step above min, otherwise an earlier one would have
    // fitted. For -0.71 with step 0.2 it is -0.6, below the limit of -0.51. The 1e-9 of a step
    // allows for rounding at the ends.
    QVERIFY(t.first >= min - 1e-9 * step && t.first < min + step);
    QVERIFY(t.first + (t.count - 1) * t.step <= max + 1e-9 * step);

    QStringList drawn = drawnLabels(t, max);
    if (std::abs(max) >= 1e100) {   // printed in exponent form, to compare with the row
        for (QString &label : drawn)
            label = QString::number(label.toDouble(), 'g', 3);
    }
    QCOMPARE(drawn, labels);
}

void RoundTicksTest::logTicks_data()
{
    QTest::addColumn<double>("low");     // values, Hz or %: the bounds are the round values around them
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("min");     // the round bounds
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("two decades") << 1.5 << 50.0 << 1.0 << 50.0 << 7 << QStringList{"1", "2", "5", "10", "20", "50"};
    QTest::newRow("under a decade") << 23.0 << 61.0 << 20.0 << 100.0 << 7
                                    << QStringList{"20", "30", "40", "50", "60", "80", "100"};
    QTest::newRow("round values are their own bounds") << 0.05 << 0.2 << 0.05 << 0.2 << 7
                                                        << QStringList{"0.05", "0.06", "0.08", "0.1", "0.15", "0.2"};
    QTest::newRow("a decade and a half, 1 2 3 5") << 0.7 << 19.0 << 0.5 << 20.0 << 7
                                         << QStringList{"0.5", "1", "2", "3", "5", "10", "20"};
    QTest::newRow("2.5 decades, 1 and 3") << 0.0031 << 0.94 << 0.002 << 1.0 << 7
                                          << QStringList{"0.003", "0.01", "0.03", "0.1", "0.3", "1"};
    QTest::newRow("six decades") << 0.001 << 999.0 << 0.001 << 1000.0 << 7
                                 << QStringList{"0.001", "0.01", "0.1", "1", "10", "100", "1000"};
    QTest::newRow("every second decade") << 1e-6 << 1e6 << 1e-6 << 1e6 << 7
                                         << QStringList{"0.000001", "0.0001", "0.01", "1", "100", "10000", "1000000"};
    QTest::newRow("beyond labels in full") << 1e-12 << 1e-10 << 1e-12 << 1e-10 << 3
                                           << QStringList{"1e-12", "1e-11", "1e-10"};
    // A low of 0 has no logarithm; the bound expected for it is the fallback 1, not a value around
    // it.
    QTest::newRow("no positive range") << 0.0 << 10.0 << 1.0 << 10.0 << 7 << QStringList{};
}

// Round values around a range, and the ticks of a logarithmic axis over them.
void RoundTicksTest::logTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, maxTicks);
    QFETCH(QStringList, labels);
    QCOMPARE(roundValueAtOrBelow(low), min);
    QCOMPARE(roundValueAtOrAbove(high), max);
    QStringList drawn;
    // A low that is not positive is passed on as it is. Its fallback bound of 1 would turn the
    // last row into the valid range 1 to 10 and hide the case where no ticks are expected.
    for (double tick : logRoundTicks(low > 0.0 ? min : low, max, maxTicks))
        drawn << roundTickLabel(tick);
    QCOMPARE(drawn, labels);
    // These inputs have no round value around them, so both functions must fall back to 1. The
    // checks do not depend on the row and repeat with each one.
    for (const double x : {0.0, -1.0, notANumber, infinity}) {
        QCOMPARE(roundValueAtOrBelow(x), 1.0);
        QCOMPARE(roundValueAtOrAbove(x), 1.0);
    }
    QCOMPARE(roundTickLabel(notANumber), QString());
}

PELMORA_CORE_TEST_MAIN(RoundTicksTest)
#include "tst_roundticks.moc"
