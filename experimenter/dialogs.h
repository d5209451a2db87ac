#pragma once

#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every modal box and the save dialog of the program go through here, so that they all behave
// alike (one OK button for warnings) and answers can be given to them in advance (tests, tools).
// While one is up, every window that watches the boxes (the experimenter's) is told: a run in
// progress pauses (no trial starts, no reaction time runs), and the box may be stacked over
// another window (the listener's, when the two share a screen).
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

// What a box or file dialog showed, or would have shown had its answer not been given in advance.
struct Shown
{
    QString kind;    // "box", "save" or "open"
    QString title;   // a box's title; a dialog's caption
    QString text;    // a box's text; a save dialog's proposed file (absolute), an open dialog's folder
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;   // what Escape presses
    QMap<QMessageBox::StandardButton, QString> renamed;
    QPointer<QWidget> parent;   // the window it stacks over
    bool answered = false;      // an answer given in advance was taken for it
    QString unanswered;         // why it had no answer it could take (empty when it had one)
};

// An answer given in advance, for the next box or file dialog that comes up.
struct Answer
{
    bool fileDialog = false;                                       // for a file dialog, else for a box
    QMessageBox::StandardButton button = QMessageBox::NoButton;   // a box's
    QString fileName;                                              // a file dialog's; empty: cancelled
    bool asProposed = false;   // a save dialog's: Save pressed on the file it proposes
    // The box's answer chosen as it comes up, from what it shows, instead of `button`.
    std::function<QMessageBox::StandardButton(const Shown &)> choose;
    // The box is shown for real and answered only once it has been up for delayMs (ms), whileUp
    // called just before (with no delay, whileUp is called as the box would come up).
    int delayMs = 0;
    std::function<void()> whileUp;
    // The file dialog is shown for real, and this runs from within it, as soon as its event loop
    // runs; it accepts or rejects the dialog itself. fileName is then unused.
    std::function<void(QDialog *)> inDialog;
};

// Answers taken in the order given, one by each box or file dialog as it comes up. A box or dialog
// whose kind does not match the next answer takes none.
void setNextAnswer(QMessageBox::StandardButton button);
void setNextFileName(const QString &path);   // empty: the dialog cancelled
void setNextAnswer(const Answer &answer);
int pendingAnswers();
void clearAnswers();

// What a window does around every box and file dialog: boxOpening() before it comes up, its
// parent chosen by stackOver(asked) (asked when the window has no other), boxClosed() once it is
// answered. Kept for as long as `window` lives; the windows are told in the order they were watched.
struct BoxWatch
{
    std::function<void()> boxOpening;
    std::function<QWidget *(QWidget *asked)> stackOver;
    std::function<void()> boxClosed;
};
void watchBoxes(QObject *window, const BoxWatch &watch);
void unwatchBoxes(QObject *window);

// Called with every box and file dialog as it comes up, answered in advance or not.
void setRecorder(const std::function<void(const Shown &)> &record);
// With a handler set, a box or dialog that no answer was given for is never shown: the handler is
// told (a test fails with it), then the box takes its escape button (a dialog is cancelled), so
// that nothing waits for an answer that will not come. Without one (the program), it is shown.
void setUnanswered(const std::function<void(const Shown &)> &handler);

} // namespace Dialogs
