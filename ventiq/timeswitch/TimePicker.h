#pragma once
// A time of day as "HH:mm:ss" that takes typed digits and steps with the
// arrow keys. Typed digits overwrite the digit at the cursor and skip the
// colons, as on a clock face; "1430" or "14:30" are taken as 14:30:00 when the
// field is left. Up and Down step the part under the cursor (hours,
// minutes, seconds; Page Up and Page Down by ten) and carry into the next
// part, wrapping over midnight: 11:59 and Up on the minutes gives 12:00, 00:00
// and Down gives 23:59. Only digits and colons can be typed; a text that is no
// time ("25:99") stays as typed and time() is invalid, so that its dialog can
// refuse it with a message.

#include <QLineEdit>
#include <QTime>

#include <optional>

class TTimePicker : public QLineEdit
{
    Q_OBJECT
public:
    explicit TTimePicker(QWidget *parent = nullptr);

    void setTime(const QTime &time);
    // The time of the text; invalid when the text is no time of day.
    QTime time() const;
    // "H:mm", "H:mm:ss", "HHmm" or "HHmmss" with hours 0-23 and minutes and
    // seconds 0-59; nothing else.
    static std::optional<QTime> Parse(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    // Steps the part under the cursor by steps of its unit.
    void Step(int steps);
    // Puts the digit at the cursor, over the digit there.
    void Overwrite(QChar digit);
};
