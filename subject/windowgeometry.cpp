/*
 * Computes where a window goes: a share of the available area, either centred or kept near its
 * current position. The second function works from a zero origin and then shifts the result to the
 * screen's place on the desktop.
 */
#include "windowgeometry.h"

#include <algorithm>

QRect windowRectangle(const QSize &available, double widthRatio, double heightRatio, bool centre,
                      const QPoint &current)
{
    // std::clamp would pass a NaN through; a NaN ratio counts as 0.
    auto clampRatio = [](double r) { return r > 1.0 ? 1.0 : (r >= 0.0 ? r : 0.0); };
    widthRatio = clampRatio(widthRatio);
    heightRatio = clampRatio(heightRatio);
    // For 1000 × 800 available, ratios 0.5 and 0.25 give 500 × 200, centred at (250, 300).
    const int w = int(available.width() * widthRatio);
    const int h = int(available.height() * heightRatio);
    int x;
    int y;
    if (centre) {
        x = (available.width() - w) / 2;
        y = (available.height() - h) / 2;
    } else {
        x = std::max(current.x(), 5);
        y = std::max(current.y(), 40);
    }
    return QRect(x, y, w, h);
}

QRect centredOnScreen(const QRect &availableGeometry, double widthRatio, double heightRatio)
{
    return windowRectangle(availableGeometry.size(), widthRatio, heightRatio, true, QPoint())
        .translated(availableGeometry.topLeft());
}
