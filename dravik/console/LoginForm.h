#pragma once
// The password prompt in front of the administrator console. "&Login" checks
// the entered text against the stored console password and accepts the form
// only when it matches; the form closes as cancelled after 10 seconds.

#include <QDialog>
#include <QTimer>

#include <functional>

class QLineEdit;
class QPushButton;

class Tloginform : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxPasswordLength = 50;
    static constexpr int kTimeoutMs = 10000;

    // check: whether a password is right (default: the stored console password).
    explicit Tloginform(QWidget *parent = nullptr, std::function<bool(const QString &)> check = {});

    void ClearPassword();

    QLineEdit *e_password = nullptr;
    QPushButton *b_login = nullptr;
    QPushButton *b_cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void b_loginClick();
    void b_cancelClick();
    void Timer1Timer();

    std::function<bool(const QString &)> FCheck;
    QTimer Timer1;
};
