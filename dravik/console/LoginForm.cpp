/*
 * Builds the password prompt and turns its buttons and its time limit into an accepted or rejected
 * dialog. The check function from the constructor decides on the entered text; the default one
 * reads the stored record anew at each attempt, so a changed password counts at once. Showing the
 * form starts a single-shot timer and hiding stops it, and typing does not extend the time. One
 * wrong password already closes the form.
 */
#include "dravik/console/LoginForm.h"

#include "dravik/console/ConsolePassword.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tloginform::Tloginform(QWidget *parent, std::function<bool(const QString &)> check)
    : QDialog(parent), FCheck(std::move(check))
{
    if (!FCheck)
        FCheck = [](const QString &password) {
            const QString stored = ConsolePassword::Stored();
            // No password configured: the console stays closed.
            return !stored.isEmpty() && ConsolePassword::Verify(password, stored);
        };
    setWindowTitle(tr("Admin console login"));
    auto *info = new QLabel(
        tr("The administrator console contains only statistical data. There is no need for end users to open it. "
           "The application is suspended/not communicating while this window is open.  You should close it as soon "
           "as possible."),
        this);
    info->setWordWrap(true);

    e_password = new QLineEdit(this);
    e_password->setObjectName(QStringLiteral("e_password"));
    e_password->setEchoMode(QLineEdit::Password);
    e_password->setMaxLength(kMaxPasswordLength);
    auto *form = new QFormLayout;
    form->addRow(tr("Password:"), e_password);

    b_login = new QPushButton(tr("&Login"), this);
    b_login->setObjectName(QStringLiteral("b_login"));
    b_cancel = new QPushButton(tr("&Cancel"), this);
    b_cancel->setObjectName(QStringLiteral("b_cancel"));
    b_login->setAutoDefault(false);
    // Cancel is the default button and Login has autoDefault off, so Enter in the password field
    // cancels instead of logging in.
    b_cancel->setDefault(true);
    connect(b_login, &QPushButton::clicked, this, &Tloginform::b_loginClick);
    connect(b_cancel, &QPushButton::clicked, this, &Tloginform::b_cancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_login);
    buttons->addWidget(b_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addLayout(form);
    layout->addLayout(buttons);

    setMinimumWidth(380);

    Timer1.setSingleShot(true);
    Timer1.setInterval(kTimeoutMs);
    connect(&Timer1, &QTimer::timeout, this, &Tloginform::Timer1Timer);
}

void Tloginform::ClearPassword() { e_password->clear(); }

void Tloginform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    b_cancel->setFocus();
    Timer1.start();
}

void Tloginform::hideEvent(QHideEvent *event)
{
    // Without this the timer could still fire after the form has closed and reject it a second
    // time.
    Timer1.stop();
    QDialog::hideEvent(event);
}

void Tloginform::b_loginClick()
{
    const QString entered = e_password->text();
    // The field is emptied before the result is known, because TMainForm keeps one form and shows
    // it again; otherwise the text would still be there next time.
    ClearPassword();
    if (FCheck(entered)) {
        Log()->Send(TLogging::LevelInfo, QStringLiteral("login"),
                    QStringLiteral("Erfolgreicher Login in Dravik Verwaltungs GUI"));
        accept();
    } else {
        reject();
    }
}

void Tloginform::b_cancelClick() { reject(); }

void Tloginform::Timer1Timer() { reject(); }
