#pragma once

#include <QFrame>
#include <QRect>

#include <functional>

class QEvent;
class QLabel;
class QObject;
class QWidget;

// A plain panel with a short text, laid over part of a widget (the experimenter window's deviant
// column, its charts) so that what is under it cannot be read; it follows that part as the layout
// moves it, and stays above the widget's other children, also those added later.
class Cover : public QFrame
{
    Q_OBJECT

public:
    // `area`: the covered part, in `over`'s coordinates.
    Cover(QWidget *over, const std::function<QRect()> &area, const QString &text);

    void follow();   // takes the part's present rectangle, above every sibling

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<QRect()> area;
    QLabel *label = nullptr;
};
