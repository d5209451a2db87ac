/*
 * Keeps the whole string and elides it only when it is painted or asked for, so each paint cuts
 * the text to the width of that moment and a resize has nothing to update.
 */
#include "experimenter/statustext.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

StatusText::StatusText(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatusText::setText(const QString &text)
{
    if (text == whole)
        return;
    whole = text;
    setToolTip(text);
    // The size hint is measured from the text, so the layout has to ask again; update() alone
    // would only repaint.
    updateGeometry();
    update();
}

void StatusText::clear()
{
    setText(QString());
}

QString StatusText::text() const
{
    return whole;
}

QString StatusText::shownText() const
{
    return fontMetrics().elidedText(whole, Qt::ElideMiddle, contentsRect().width());
}

QSize StatusText::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(whole), metrics.height());
}

QSize StatusText::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Six letters and an ellipsis (U+2026), or no width at all while there is no text.
    return QSize(whole.isEmpty() ? 0 : metrics.horizontalAdvance(QString(6, 'x') + QChar(0x2026)), metrics.height());
}

void StatusText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
