/*
 * Feeds short sample series to fillColumnPoints and compares the points it leaves with a
 * hand-worked list. Qt Test pairs points_data with points by name and runs points once for each
 * row, so a new case needs only a new row. Each run makes two calls: one with the row's samples,
 * one with a negative count.
 */
#include "coretestsupport.h"

#include "charts/columnpoints.h"

// A line thinned to a chart's columns: which samples it keeps and in what order.
class ColumnPointsTest : public QObject
{
    Q_OBJECT

private slots:
    void points_data();
    void points();
};

void ColumnPointsTest::points_data()
{
    // Every row must stream its values in this order and with these exact types, and points
    // fetches them by these names.
    QTest::addColumn<QVector<double>>("y");   // samples, x = their index
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("flatness");
    QTest::addColumn<QVector<QPointF>>("expected");

    QTest::newRow("no more than two a column: every sample")
        << QVector<double>{0, 3, 1, -2, 5} << 3 << 0.0
        << QVector<QPointF>{{0, 0}, {1, 3}, {2, 1}, {3, -2}, {4, 5}};
    // Column 1 holds samples 0-4, column 2 samples 5-9; each column's points stand at its middle.
    QTest::newRow("each column's lowest and highest, the second from where the first ended")
        << QVector<double>{0, 3, 1, -2, 5, 4, 2, -1, 0, 1} << 2 << 0.0
        << QVector<QPointF>{{2, -2}, {2, 5}, {7, 4}, {7, -1}};
    // Seven samples exceed two per column. Samples 0-2 give x = 1, samples 3-6 give x = (3 + 6) /
    // 2 = 4.5.
    QTest::newRow("a column of equal samples: one point")
        << QVector<double>{1, 1, 1, 1, 1, 2, 0} << 2 << 0.0
        << QVector<QPointF>{{1, 1}, {4.5, 2}, {4.5, 0}};
    // Columns of samples 0-3, 4-7 and 8-11; the first two lie within 0.002 of 0.
    QTest::newRow("a flat stretch as one stroke, the rest by columns")
        << QVector<double>{0, 0.001, 0, 0.002, 0.001, 0, 0.002, 0, 1, -1, 0.5, 0} << 3 << 0.01
        << QVector<QPointF>{{1.5, 0}, {5.5, 0}, {9.5, -1}, {9.5, 1}};
    // Column 2 meets 0 (sample 5) before 0.002 (sample 6), yet 0.002 comes first because column 1
    // ended there.
    QTest::newRow("no flatness: the same stretch by columns")
        << QVector<double>{0, 0.001, 0, 0.002, 0.001, 0, 0.002, 0, 1, -1, 0.5, 0} << 3 << 0.0
        << QVector<QPointF>{{1.5, 0}, {1.5, 0.002}, {5.5, 0.002}, {5.5, 0}, {9.5, -1}, {9.5, 1}};
    QTest::newRow("fewer than one column: one, its highest sample first as it comes first")
        << QVector<double>{0, 1, 2, 3, -1} << 0 << 0.0 << QVector<QPointF>{{2, 3}, {2, -1}};
    QTest::newRow("no samples") << QVector<double>{} << 4 << 0.0 << QVector<QPointF>{};
}

void ColumnPointsTest::points()
{
    QFETCH(QVector<double>, y);
    QFETCH(int, columns);
    QFETCH(double, flatness);
    QFETCH(QVector<QPointF>, expected);
    QVector<double> x(y.size());
    for (int i = 0; i < x.size(); ++i)
        x[i] = i;
    QVector<QPointF> points{{9, 9}};   // filled in place, whatever it held
    fillColumnPoints(points, x.constData(), y.constData(), y.size(), columns, flatness);
    QCOMPARE(points, expected);

    // A negative count must also empty the vector, whatever the row's columns and flatness.
    QVector<QPointF> none{{9, 9}};
    fillColumnPoints(none, x.constData(), y.constData(), -3, columns, flatness);
    QVERIFY(none.isEmpty());
}

PELMORA_CORE_TEST_MAIN(ColumnPointsTest)
#include "tst_columnpoints.moc"
