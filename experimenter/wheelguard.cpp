/*
 * Filters the events of the widgets given to guard(): a wheel event over one without the focus is
 * kept from it, and a copy goes to the viewport of the nearest enclosing scroll area.
 */
#include "wheelguard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

WheelGuard::WheelGuard(QObject *parent) : QObject(parent) {}

void WheelGuard::guard(QWidget *widget)
{
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // A widget with the focus, or one without a parent, gets its wheel events as usual.
    if (!widget || widget->hasFocus() || !widget->parentWidget())
        return QObject::eventFilter(watched, event);
    // Handed to the scroll area that holds the choice, as it came (its position in the area's
    // viewport); a choice in no scroll area lets the wheel go.
    QAbstractScrollArea *area = nullptr;
    for (QWidget *up = widget->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(up);
    if (area) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *viewport = area->viewport();
        // A wheel position counts from the receiver's own corner, so the distance between the two
        // corners is added: 5 pixels down a widget that sits 30 down the viewport becomes 35.
        QWheelEvent passed(QPointF(widget->mapTo(viewport->window(), QPoint(0, 0)) -
                                   viewport->mapTo(viewport->window(), QPoint(0, 0))) +
                               wheel->position(),
                           wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
    }
    // True ends the delivery here, so the widget's value stays put.
    return true;
}
