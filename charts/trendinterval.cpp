/*
 * The chart itself holds the only record of the bar: each call looks the series up by its name,
 * then adds, moves or removes it.
 */
#include "trendinterval.h"

#include <QPen>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <cmath>

using namespace QtCharts;

namespace {
const QString intervalName = QStringLiteral("fit interval");
}

void showTrendInterval(QChart *trend, bool show, double x, double low, double high)
{
    if (!trend)
        return;
    QLineSeries *bar = nullptr;
    for (QAbstractSeries *series : trend->series())
        if (series->name() == intervalName)
            bar = qobject_cast<QLineSeries *>(series);
    const bool drawn = show && std::isfinite(x) && std::isfinite(low) && std::isfinite(high) && low < high;
    if (!drawn) {
        if (bar) {
            // removeSeries() hands ownership back to the caller, so the bar has to be deleted
            // here.
            trend->removeSeries(bar);
            delete bar;
        }
        return;
    }
    if (!bar) {
        bar = new QLineSeries;
        bar->setName(intervalName);
        bar->setPen(QPen(QColor(0xbf, 0x59, 0x3e), 4));   // the threshold's dark red, as a bar
        // The series must be on the chart before an axis can be attached to it.
        trend->addSeries(bar);
        // The axes the trend's own line is drawn on, whatever their kind.
        for (QAbstractAxis *axis : trend->axes(Qt::Horizontal) + trend->axes(Qt::Vertical))
            bar->attachAxis(axis);
    }
    // Both points are replaced together, so a repeated call moves the bar instead of lengthening
    // it.
    bar->replace(QVector<QPointF>{QPointF(x, low), QPointF(x, high)});
}
