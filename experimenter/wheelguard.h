#pragma once

#include <QObject>

class QWidget;

// The wheel changes a choice (a combo box) only once the experimenter has clicked or tabbed into
// it: over a choice without the focus the wheel scrolls the scroll area that holds it (the panel),
// so that scrolling through the panel never changes a value unseen.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    explicit WheelGuard(QObject *parent = nullptr);

    // Guards `widget`: it takes the focus by click or tab only, not by the wheel.
    void guard(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
