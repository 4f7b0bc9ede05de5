/*
 * Shows the text of a terminal script in a read-only, non-modal window of at least 80 columns by
 * 25 lines. Once attached, each DisplayText signal runs through AppendText, which normalises line
 * ends and adds the result at the end. A carriage return is remembered between calls, as its line
 * feed may arrive with the next text.
 */
#include "gemeinsamme_bibliotheken/widgets/TelnetTerminalWindow.h"

#include "gemeinsamme_bibliotheken/network/TnScript.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

TTelnetTerminalWindow::TTelnetTerminalWindow(const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(false);
    Screen = new QPlainTextEdit(this);
    Screen->setReadOnly(true);
    // The window is 80 columns wide: lines wrap at its width.
    Screen->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside words too, as a terminal does at its last column.
    Screen->setWordWrapMode(QTextOption::WrapAnywhere);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(8);
    Screen->setFont(font);
    Screen->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: silver; }"));
    const QFontMetrics fm(font);
    Screen->setMinimumSize(fm.horizontalAdvance(QLatin1Char('M')) * 80 + 2 * Screen->frameWidth()
                               + Screen->verticalScrollBar()->sizeHint().width() + 8,
                           fm.lineSpacing() * 25 + 2 * Screen->frameWidth() + 8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Screen);
}

void TTelnetTerminalWindow::Attach(TTnScript *terminal)
{
    // Attaching the same terminal twice would show its text twice.
    connect(terminal, &TTnScript::DisplayText, this, &TTelnetTerminalWindow::AppendText);
}

void TTelnetTerminalWindow::AppendText(const QString &text)
{
    // CR LF, LF and a lone CR each end a line; control characters other than
    // tab are not shown.
    QString shown;
    for (QChar c : text) {
        // "a\rb" becomes a, line end, b. With "a\r" in one call and "\nb" in the next, the LF
        // alone ends the line, so no empty line appears.
        if (FPendingCr && c != QLatin1Char('\n'))
            shown += QLatin1Char('\n');
        FPendingCr = false;
        if (c == QLatin1Char('\r'))
            FPendingCr = true;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c.unicode() >= 0x20)
            shown += c;
    }
    // The user may have clicked elsewhere in the text, and insertion happens at the cursor.
    Screen->moveCursor(QTextCursor::End);
    Screen->insertPlainText(shown);
    Screen->moveCursor(QTextCursor::End);
}

QString TTelnetTerminalWindow::Text() const
{
    // A CR still waiting for its next character is not yet in this text.
    return Screen->toPlainText();
}
