#pragma once
// Progress of asynchronous configuration steps on bus interfaces (Bluetooth
// pairing, UART configuration, adapter renaming, temporary connection). The
// callers add a line per step; the results arrive through the event sink.
// The dialog closes by itself when every step succeeded, waits for OK when
// one failed, and marks steps without result after the time-out as failed.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

enum TDeviceActionStatus { sOK = 0, sFailure = 1, sWaiting = 2 };

class Tf_InterfaceConfigurationAction : public QDialog
{
    Q_OBJECT
public:
    using TFinishedEvent = std::function<void()>;

    Tf_InterfaceConfigurationAction(QWidget *owner, TFinishedEvent onFinished, int timeout, const QString &caption);
    ~Tf_InterfaceConfigurationAction() override;

    void SetCancelInterval(int ms);
    int CancelInterval() const { return FCancelInterval; }
    void AddAction(int actionType, const QString &name);
    void DisplayIcon(int index);
    void UpdateConfigAction(int actionType, TDeviceActionStatus status, const QString &statusText);

    // For the views and tests.
    int LineCount() const;
    TDeviceActionStatus LineStatus(int line) const;
    QString LineStatusText(int line) const;
    QPushButton *OkButton() const { return b_ok; }
    bool CloseAllowed() const { return FCloseAllowed; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void reject() override;
    void done(int result) override;

private:
    void CompletionTest();
    // Stops the timers and calls the finished callback, once, whichever
    // way the window ends.
    void finish();
    void retranslate();

    QTreeWidget *lv_actions = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *b_ok = nullptr;
    QTimer *TimerCancel = nullptr;
    QTimer *TimerClose = nullptr;
    bool FCloseAllowed = false;
    TFinishedEvent FOnFinished;
    int FCancelInterval = 0;
    bool FOwnCaption = false;
};

// The one open dialog (null when none); callers test it before they make one.
extern Tf_InterfaceConfigurationAction *f_InterfaceConfigurationAction;
