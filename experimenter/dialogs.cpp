/*
 * Wraps Qt's message boxes and file dialogs in calls that block until the user has answered. Both
 * question functions report the pressed button by its standard value, whatever text it shows, so
 * callers never compare labels. They differ in what a box closed without a standard button counts
 * as: Cancel in one, the caller's escape button in the other.
 */
#include "dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>

namespace Dialogs {

void warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton,
                                     const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    // Qt's static call cannot rename standard buttons, so other texts need a box built here.
    if (renamed.isEmpty())
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    // Cancel can come back here even when `buttons` does not offer it.
    return pressed == QMessageBox::NoButton ? QMessageBox::Cancel : pressed;
}

QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            QMessageBox::StandardButton escapeButton,
                                            const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Left unset, Qt would choose an escape button by its own rules, or have none.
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
    // Qt reads the preselected filter through this pointer and writes the user's choice back,
    // hence the local copy; that choice is dropped on return.
    QString selected = selectedFilter;
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, &selected);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

} // namespace Dialogs
