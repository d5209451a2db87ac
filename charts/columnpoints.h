#pragma once

#include <QPointF>
#include <QVector>

// Fills points, in place, with the line through (x[i], y[i]), i = 0 ... count - 1, as a chart
// `columns` columns wide draws it: every sample when there are no more than two a column; otherwise
// the samples in `columns` consecutive runs of (almost) equal length, each run by its lowest and
// its highest sample placed at the run's middle x (halfway between its first and last sample), the
// first column in the order they come and each further one starting at the end nearest to the last
// (a short stroke over, one long stroke down or up). Neighbouring columns that all lie within
// `flatness` (y units, 0 for none) of one height are drawn as one stroke from the first point taken
// to the last. Every y is a sample's, and the line covers every column from its lowest to its
// highest sample (within flatness). count below 0 counts as 0, columns below 1 as 1.
void fillColumnPoints(QVector<QPointF> &points, const double *x, const double *y, int count, int columns,
                      double flatness = 0.0);

// Pixel columns of a plot `width` pixels wide (rounded, at least 1), or fallback for a plot that has
// no width yet (not laid out) or no finite one.
int plotColumns(double width, int fallback);
