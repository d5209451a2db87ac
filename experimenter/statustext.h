#pragma once

#include <QString>
#include <QWidget>

// A part of the status line: one line of text, elided in its middle to the width the line gives it
// (what happened at the start and a file's name at the end stay in sight), the whole text in its
// tool tip. It asks for no more width than a few letters, so a long text never widens the window.
class StatusText : public QWidget
{
    Q_OBJECT

public:
    explicit StatusText(QWidget *parent = nullptr);

    void setText(const QString &text);
    void clear();
    QString text() const;        // the whole text
    QString shownText() const;   // as drawn at the present width

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString whole;
};
