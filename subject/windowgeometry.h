#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window rectangle on a screen of the given available size (pixels). Ratios are clamped to 0..1;
// the size is truncated toward zero. Centred: integer-halved margins. Not centred: the current
// position, but x at least 5 and y at least 40.
QRect windowRectangle(const QSize &available, double widthRatio, double heightRatio, bool centre,
                      const QPoint &current);

// The same, centred in a screen's available area given in desktop coordinates (a second screen
// starts where the first ends).
QRect centredOnScreen(const QRect &availableGeometry, double widthRatio, double heightRatio);
