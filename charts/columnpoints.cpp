#include "columnpoints.h"

#include <algorithm>
#include <cmath>

void fillColumnPoints(QVector<QPointF> &points, const double *x, const double *y, int count, int columns,
                      double flatness)
{
    const int n = std::max(0, count);
    columns = std::max(1, columns);
    if (n <= 2 * columns) {
        points.resize(n);
        QPointF *p = points.data();
        for (int i = 0; i < n; ++i)
            p[i] = QPointF(x[i], y[i]);
        return;
    }
    points.resize(2 * columns);
    QPointF *p = points.data();
    int out = 0;
    bool endedHigh = false;   // the last column drawn ended at its highest sample
    // A run of columns that all lie within `flatness` of one height, drawn as one stroke from the
    // first sample taken to the last.
    bool inRun = false;
    QPointF runFirst, runLast;
    double runLow = 0.0, runHigh = 0.0;
    auto endRun = [&]() {
        if (!inRun)
            return;
        p[out++] = runFirst;
        if (runLast != runFirst)
            p[out++] = runLast;
        inRun = false;
    };
    for (int c = 0; c < columns; ++c) {
        // Samples first ... end - 1 fall into column c; 64-bit products for counts up to 2^31.
        const int first = int(qint64(c) * n / columns);
        const int end = int(qint64(c + 1) * n / columns);
        int low = first;
        int high = first;
        for (int i = first + 1; i < end; ++i) {
            if (y[i] < y[low])
                low = i;
            else if (y[i] > y[high])
                high = i;
        }
        // The first column in the order its samples come; each further one starts at the end
        // nearest to where the line stands, so that going over to it takes a short stroke and the
        // column itself one long one.
        const bool startHigh = c == 0 ? high < low : endedHigh;
        const int one = startHigh ? high : low;
        const int other = startHigh ? low : high;
        endedHigh = !startHigh;
        // Both at the column's middle: the columns' strokes then stand one line width apart and
        // fill a dense band edge to edge, as the full line does.
        const double middle = 0.5 * (x[first] + x[end - 1]);
        const QPointF a(middle, y[one]);
        const QPointF b(middle, y[other]);
        if (flatness > 0.0) {
            if (inRun && std::max(runHigh, y[high]) - std::min(runLow, y[low]) <= flatness) {
                runLast = b;
                runLow = std::min(runLow, y[low]);
                runHigh = std::max(runHigh, y[high]);
                continue;
            }
            endRun();
            if (y[high] - y[low] <= flatness) {
                inRun = true;
                runFirst = a;
                runLast = b;
                runLow = y[low];
                runHigh = y[high];
                continue;
            }
        }
        p[out++] = a;
        if (other != one)
            p[out++] = b;
    }
    endRun();
    points.resize(out);
}

int plotColumns(double width, int fallback)
{
    if (!(width >= 1.0) || !std::isfinite(width) || width > 1e6)
        return std::max(1, fallback);
    return std::max(1, int(std::lround(width)));
}
