#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

class QWidget;

// Every modal box and the save dialog of the program go through here, so that they all behave
// alike (one OK button for warnings) and tests can find and answer them as the active modal widget.
// While one is up, a run in progress is paused (MainWindow::pauseForBox): no trial starts, no
// reaction time runs, and the box stacks over the listener's window when the two share a screen.
namespace Dialogs {

// Modal warning with a single OK button.
void warning(QWidget *parent, const QString &title, const QString &text);

// Modal question; returns the button pressed. A button named in `renamed` shows that text instead
// of its standard one.
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton,
                                     const QMap<QMessageBox::StandardButton, QString> &renamed = {});

// Modal question about something that went wrong, with the warning icon. Escape (and the box's
// close control) presses escapeButton, so that a stray key cannot pick the answer that ends more.
QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            QMessageBox::StandardButton escapeButton,
                                            const QMap<QMessageBox::StandardButton, QString> &renamed = {});

// Save-file dialog; it asks before replacing an existing file. Returns the chosen path or an empty
// string when cancelled.
QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filter, const QString &selectedFilter);

// Open-file dialog; the chosen path, or an empty string when cancelled.
QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

} // namespace Dialogs
