#pragma once
// The telnet terminal window: shows what a telnet script terminal receives
// and, with its local echo, what it sends (passwords masked), 80 columns by
// 25 rows in a fixed-pitch font. The configurator shows it as "Telnet", the
// detect wizard as "Debuganzeige".

#include <QDialog>

class QPlainTextEdit;
class TTnScript;

class TTelnetTerminalWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TTelnetTerminalWindow(const QString &caption, QWidget *parent = nullptr);

    // Shows the terminal's text from now on.
    void Attach(TTnScript *terminal);
    void AppendText(const QString &text);
    QString Text() const;

    QPlainTextEdit *Screen = nullptr;

private:
    bool FPendingCr = false;
};
