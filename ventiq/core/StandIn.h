#pragma once
// Until the real login dialog and main window exist, the program ends in a
// small login and a plain window. The login keeps the login dialog's
// contract with the data module: active configuration and user, OpenUser,
// rights, modulation colours, language.

#include "TolvaData.h"

#include <QDialog>
#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TStandInLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TStandInLogin(TData *data, QWidget *parent = nullptr);

    QComboBox *Configurations() const { return FConfig; }
    QLineEdit *UserName() const { return FUser; }
    QLineEdit *Password() const { return FPassword; }
    QComboBox *Languages() const { return FLanguage; }
    QPushButton *LoginButton() const { return FLogin; }

    // The login of the OK button; true when the user is in.
    bool TryLogin();

protected:
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void retranslate();
    TData *FData;
    QComboBox *FConfig = nullptr;
    QLineEdit *FUser = nullptr;
    QLineEdit *FPassword = nullptr;
    QComboBox *FLanguage = nullptr;
    QPushButton *FLogin = nullptr;
    QPushButton *FCancel = nullptr;
    QLabel *FConfigLabel = nullptr, *FUserLabel = nullptr, *FPasswordLabel = nullptr, *FLanguageLabel = nullptr;
    bool FPainted = false;
};

class TStandInMainWindow : public QMainWindow, public IMainWindowLink
{
    Q_OBJECT
public:
    explicit TStandInMainWindow(TData *data);
    ~TStandInMainWindow() override;

    bool IsAlive() const override { return !FClosing; }
    void ChangeMenuStatus(bool) override {}
    QWidget *BalloonAnchor() override { return this; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void retranslate();
    TData *FData;
    QLabel *FLabel = nullptr;
    bool FClosing = false;
    bool FPainted = false;
};
