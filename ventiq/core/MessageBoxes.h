#pragma once
// Every message box of the main program goes through here. With the
// environment variable VENTIQ_MESSAGE_LOG naming a file, the box is not shown:
// its kind and text are appended to that file (one record per box) and the
// default button is taken, so that whole processes can be tested.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace MessageBoxes {
enum class Kind { Information, Warning, Error, Question };

// buttonTexts names buttons whose task the standard text does not say.
QMessageBox::StandardButton Show(Kind kind, const QString &text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::StandardButton defaultButton = QMessageBox::Ok,
                                 const QString &caption = QString(),
                                 const QList<QPair<QMessageBox::StandardButton, QString>> &buttonTexts = {});

// A question whose text follows a state that may change while it is open:
// text() is asked again every intervalMs and the box shows its new text;
// when it gives an empty text nothing is left to ask, the box closes by
// itself and the result is settled. The box belongs to parent (kept above
// it by the window manager). Recorded once, with its first text; a test's
// answer is taken as for Show, and without one the box shows.
QMessageBox::StandardButton AskFollowing(QWidget *parent, const std::function<QString()> &text, int intervalMs,
                                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                         const QList<QPair<QMessageBox::StandardButton, QString>> &buttonTexts,
                                         QMessageBox::StandardButton settled);
// The object name of the box AskFollowing shows.
inline constexpr char kFollowingQuestionName[] = "FollowingQuestion";

inline void Error(const QString &text) { Show(Kind::Error, text); }
inline void Warning(const QString &text) { Show(Kind::Warning, text); }
inline void Information(const QString &text) { Show(Kind::Information, text); }

// A Yes/No question: true when it is answered Yes. defaultYes names the button
// that a logged box takes.
inline bool AskYes(const QString &text, Kind kind = Kind::Question, bool defaultYes = true)
{
    return Show(kind, text, QMessageBox::Yes | QMessageBox::No, defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

// Tests answer boxes: when set, every box is passed to it (after it was
// recorded) and its answer is taken; NoButton means the default button.
using Answerer = std::function<QMessageBox::StandardButton(Kind kind, const QString &text)>;
void SetAnswerer(Answerer answerer);

// The separator line between records of the log file.
inline constexpr char kRecordEnd[] = "\n--\n";
} // namespace MessageBoxes
