#include "cover.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

Cover::Cover(QWidget *over, const std::function<QRect()> &coveredArea, const QString &text)
    : QFrame(over)
    , area(coveredArea)
{
    setObjectName("cover");
    setFrameShape(QFrame::StyledPanel);
    // Opaque: nothing of what is under it shows through, and what is under it is not painted.
    setAutoFillBackground(true);
    label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Read as plainly while the window's panel is off for the run (the cover is off with it).
    QPalette palette = label->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
    label->setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    hide();
    over->installEventFilter(this);
}

void Cover::follow()
{
    setGeometry(area());
    raise();
}

bool Cover::eventFilter(QObject *watched, QEvent *event)
{
    // The layout has moved its widgets (it handles these events before any filter), or a widget
    // was added on top (a chart made anew).
    if (watched == parent() && !isHidden() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::ChildAdded))
        follow();
    return QFrame::eventFilter(watched, event);
}
