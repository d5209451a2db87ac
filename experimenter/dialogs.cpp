#include "dialogs.h"

#include "mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QVector>

namespace {
// For as long as it lives (one box or dialog), every experimenter window pauses its run, if one is
// in progress, and names the parent the box stacks over.
class RunPause
{
public:
    explicit RunPause(QWidget *asked)
        : parent(asked)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (MainWindow *window = qobject_cast<MainWindow *>(widget)) {
                window->pauseForBox();
                windows.append(window);
                parent = window->boxParent(parent);
            }
    }
    ~RunPause()
    {
        for (const QPointer<MainWindow> &window : windows)
            if (window)
                window->resumeAfterBox();
    }
    RunPause(const RunPause &) = delete;
    RunPause &operator=(const RunPause &) = delete;

    QWidget *parent;

private:
    QVector<QPointer<MainWindow>> windows;
};
} // namespace

namespace Dialogs {

void warning(QWidget *parent, const QString &title, const QString &text)
{
    RunPause pause(parent);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, pause.parent);
    box.exec();
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton,
                                     const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    RunPause pause(parent);
    if (renamed.isEmpty())
        return QMessageBox::question(pause.parent, title, text, buttons, defaultButton);
    QMessageBox box(QMessageBox::Question, title, text, buttons, pause.parent);
    box.setDefaultButton(defaultButton);
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    return pressed == QMessageBox::NoButton ? QMessageBox::Cancel : pressed;
}

QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            QMessageBox::StandardButton escapeButton,
                                            const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    RunPause pause(parent);
    QMessageBox box(QMessageBox::Warning, title, text, buttons, pause.parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    box.exec();
    // A box closed by other means than a button (none here: Escape and its close control press the
    // escape button) counts as that button too.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    return pressed == QMessageBox::NoButton ? escapeButton : pressed;
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filter, const QString &selectedFilter)
{
    RunPause pause(parent);
    QString selected = selectedFilter;
    return QFileDialog::getSaveFileName(pause.parent, caption, proposed, filter, &selected);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    RunPause pause(parent);
    return QFileDialog::getOpenFileName(pause.parent, caption, folder, filter);
}

} // namespace Dialogs
