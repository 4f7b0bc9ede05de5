#pragma once
// "Check availability": four echo requests to a control computer, with the
// share of answers as the quality of the connection.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TIcmpPing;

class Tf_ping : public QDialog
{
    Q_OBJECT
public:
    Tf_ping(QWidget *owner, const QString &ipAddress);
    // Runs the four requests (also when the dialog shows); the dialog stays
    // responsive, OK is enabled at the end.
    void RunCheck();
    bool Running() const { return FRunning; }

    QString FIPAddress;
    int FPingCount = 0;
    int FPingSuccess = 0;
    bool FReachable = false;
    // Pause between the requests (500 ms) and the echo time-out (2,000 ms).
    int FPauseMs = 500;
    int FTimeoutMs = 2000;

    QProgressBar *pb_ping = nullptr, *pb_qualitaet = nullptr;
    QPushButton *b_ok = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void SendNext();
    void UpdateProgress(bool success);
    TIcmpPing *FPing = nullptr;
    bool FRunning = false;
};
