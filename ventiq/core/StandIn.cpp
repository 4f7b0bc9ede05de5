/*
 * A login dialog and a simple main window, both working on a shared TData that must outlive them.
 * The dialog writes the chosen configuration and user into it and opens the user there; the main
 * window shows those names. Both set their texts in retranslate, which runs at construction and
 * again on each language change, and both log their first paint only.
 */
#include "StandIn.h"

#include "LanguageSupport.h"
#include "Logging.h"
#include "UpTools.h"
#include "VersionsInfo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TStandInLogin::TStandInLogin(TData *data, QWidget *parent)
    : QDialog(parent)
    , FData(data)
{
    auto *form = new QFormLayout;
    FConfig = new QComboBox(this);
    // Added in list order, so the combo index is also the ConfigList index that TryLogin uses; the
    // configuration's ID travels as item data.
    for (const auto &c : FData->ConfigList)
        FConfig->addItem(c.first, c.second->FID);
    FUser = new QLineEdit(this);
    FPassword = new QLineEdit(this);
    FPassword->setEchoMode(QLineEdit::Password);
    FLanguage = new QComboBox(this);
    // Without a language object the box stays empty, its index stays -1 and TryLogin leaves the
    // language alone.
    if (TLanguage *l = Language()) {
        for (const auto &entry : l->Languages())
            FLanguage->addItem(entry.first, entry.second);
        FLanguage->setCurrentIndex(l->langidx());
    }
    FConfigLabel = new QLabel(this);
    FUserLabel = new QLabel(this);
    FPasswordLabel = new QLabel(this);
    FLanguageLabel = new QLabel(this);
    form->addRow(FConfigLabel, FConfig);
    form->addRow(FUserLabel, FUser);
    form->addRow(FPasswordLabel, FPassword);
    form->addRow(FLanguageLabel, FLanguage);
    FLogin = new QPushButton(this);
    FLogin->setDefault(true);
    FCancel = new QPushButton(this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FLogin);
    buttons->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The dialog closes as accepted only after a successful login; otherwise it stays open for
    // another attempt.
    connect(FLogin, &QPushButton::clicked, this, [this] {
        if (TryLogin())
            accept();
    });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

void TStandInLogin::retranslate()
{
    setWindowTitle(tr("Login"));
    FConfigLabel->setText(tr("Configuration:"));
    FUserLabel->setText(tr("User name:"));
    FPasswordLabel->setText(tr("Password:"));
    FLanguageLabel->setText(tr("Language:"));
    FLogin->setText(tr("&Login"));
    FCancel->setText(tr("&Cancel"));
}

void TStandInLogin::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(e);
}

// Logged on the first paint rather than at construction, so the entry means the dialog was really
// drawn; FPainted stops later repaints from logging again.
void TStandInLogin::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    if (!FPainted) {
        FPainted = true;
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Login"), QStringLiteral("Anmeldedialog angezeigt"));
    }
}

// Returns true only when OpenUser succeeded. The active configuration and user name are set before
// that call, so they have already changed when a login fails. Permissions, fan colours and
// language follow only after success.
bool TStandInLogin::TryLogin()
{
    const int index = FConfig->currentIndex();
    // The index is -1 when no configuration is listed; it would be invalid for ConfigList further
    // down.
    if (index < 0)
        return false;
    FData->FActiveConfigurationID = FConfig->currentData().toInt();
    FData->FActiveConfigName = FConfig->currentText();
    FData->FActiveUserName = FUser->text();
    FData->FActiveUserIsAutoLogin = false;
    bool in = false;
    // A COM failure is reported and then treated like a refused login, because in stays false.
    try {
        in = FData->OpenUser(FUser->text(), FPassword->text(), FData->FActiveConfigurationID);
    } catch (const EOleException &) {
        FData->NotifyComServerCrashed();
    }
    // Emptied after success and refusal alike, so a new attempt needs the password typed again.
    FPassword->clear();
    if (!in)
        return false;
    // The assistant is to be offered only if it has not yet run for this configuration.
    FData->FAskForAssistant = !FData->ConfigList[index].second->isAssistentRun();
    try {
        FData->Authorization.LoadPermissions(FData->FActiveConfigurationID);
    } catch (const EOleException &) {
        FData->NotifyComServerCrashed();
    }
    FData->LoadFanPWMColors();
    if (TLanguage *l = Language(); l && FLanguage->currentIndex() >= 0)
        l->ChangeLanguage(FLanguage->currentData().toInt(), true, true);
    Log()->Send(TLogging::LevelInfo, QStringLiteral("Login"), QStringLiteral("Angemeldet: ") + FData->FActiveUserName);
    return true;
}

TStandInMainWindow::TStandInMainWindow(TData *data)
    : FData(data)
{
    FLabel = new QLabel(this);
    FLabel->setAlignment(Qt::AlignCenter);
    setCentralWidget(FLabel);
    resize(640, 400);
    FData->SetMainWindowLink(this);
    retranslate();
}

TStandInMainWindow::~TStandInMainWindow()
{
    // Clears the link only while it still points here, so a window registered later keeps its own.
    if (FData->MainWindowLink() == this)
        FData->SetMainWindowLink(nullptr);
}

// Reads user and configuration from FData at each call; a later change there shows only after the
// next call.
void TStandInMainWindow::retranslate()
{
    setWindowTitle(QStringLiteral("Ventiq ") + GetVersionText(OwnExecutablePath()));
    FLabel->setText(tr("Logged in as %1 (%2)").arg(FData->FActiveUserName, FData->FActiveConfigName));
}

void TStandInMainWindow::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(e);
}

void TStandInMainWindow::paintEvent(QPaintEvent *e)
{
    QMainWindow::paintEvent(e);
    if (!FPainted) {
        FPainted = true;
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Login"), QStringLiteral("Hauptfenster angezeigt"));
    }
}

void TStandInMainWindow::closeEvent(QCloseEvent *e)
{
    // Set before the base class handles the event, so it already holds while the close is being
    // processed.
    FClosing = true;
    FData->CancelHint();
    QMainWindow::closeEvent(e);
}
