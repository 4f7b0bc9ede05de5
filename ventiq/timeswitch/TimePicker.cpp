#include "ventiq/timeswitch/TimePicker.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
const QString kFormat = QStringLiteral("HH:mm:ss");
constexpr int kDay = 24 * 3600;
} // namespace

TTimePicker::TTimePicker(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(8);
    // Digits and colons in the places of a time; the value is checked on use.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}|[0-9]{1,2}:[0-9]{0,2}(:[0-9]{0,2})?")), this));
    setTime(QTime(0, 0));
    setToolTip(tr("Type the time as HH:MM:SS, or use the Up and Down keys on the hours, minutes or seconds"));
}

void TTimePicker::setTime(const QTime &time)
{
    const int cursor = cursorPosition();
    setText(time.isValid() ? time.toString(kFormat) : QString());
    setCursorPosition(std::min(cursor, int(text().size())));
}

QTime TTimePicker::time() const { return Parse(text()).value_or(QTime()); }

std::optional<QTime> TTimePicker::Parse(const QString &text)
{
    static const QRegularExpression withColons(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
    static const QRegularExpression digits(QStringLiteral("^([0-9]{2})([0-9]{2})([0-9]{2})?$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = withColons.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (h > 23 || min > 59 || s > 59)
        return std::nullopt;
    return QTime(h, min, s);
}

void TTimePicker::Step(int steps)
{
    const std::optional<QTime> now = Parse(text());
    if (!now)
        return;
    // The part under the cursor: "HH" up to the first colon, then "mm", then "ss".
    const int pos = cursorPosition();
    const int unit = pos <= 2 ? 3600 : (pos <= 5 ? 60 : 1);
    const int seconds = ((now->msecsSinceStartOfDay() / 1000 + steps * unit) % kDay + kDay) % kDay;
    setTime(QTime(0, 0).addSecs(seconds));
    setCursorPosition(pos);
}

void TTimePicker::Overwrite(QChar digit)
{
    QString t = text();
    int pos = cursorPosition();
    if (pos < t.size() && t.at(pos) == QLatin1Char(':'))
        ++pos;
    if (pos < t.size())
        t[pos] = digit;
    else if (t.size() < maxLength())
        t.append(digit);
    else
        return;
    setText(t);
    ++pos;
    if (pos < t.size() && t.at(pos) == QLatin1Char(':'))
        ++pos;
    setCursorPosition(pos);
}

void TTimePicker::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const int size = (key == Qt::Key_PageUp || key == Qt::Key_PageDown) ? 10 : 1;
        Step(key == Qt::Key_Up || key == Qt::Key_PageUp ? size : -size);
        return;
    }
    // A digit over a full time with nothing selected overwrites; with a
    // selection, or in a shorter text, the field types as any field does.
    if (plain && key >= Qt::Key_0 && key <= Qt::Key_9 && !hasSelectedText() && Parse(text())) {
        Overwrite(QChar(u'0' + (key - Qt::Key_0)));
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TTimePicker::focusOutEvent(QFocusEvent *e)
{
    // A time typed short ("1430", "9:05") is shown in full once left.
    if (const std::optional<QTime> t = Parse(text()); t && text() != t->toString(kFormat))
        setText(t->toString(kFormat));
    QLineEdit::focusOutEvent(e);
}
