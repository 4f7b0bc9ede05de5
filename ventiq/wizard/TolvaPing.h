#pragma once
// "Check availability": four echo requests to a control computer, with the
// share of answers as the quality of the connection. When this account may
// not send echo requests, the dialog says so and why, and makes four TCP
// connection attempts to the computer instead (an acceptance or a refusal
// both come from the computer).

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
    TIcmpPing *Pinger() const { return FPing; }

    QString FIPAddress;
    int FPingCount = 0;
    int FPingSuccess = 0;
    bool FReachable = false;
    // Pause between the requests (500 ms) and the echo time-out (2,000 ms).
    int FPauseMs = 500;
    int FTimeoutMs = 2000;
    // The port of the TCP attempts: the communication process's hand-out
    // port when one is set, else 22.
    quint16 FTcpPort = 22;
    // The check went over TCP because no echo request could be sent.
    bool FViaTcp = false;

    QProgressBar *pb_ping = nullptr, *pb_qualitaet = nullptr;
    QPushButton *b_ok = nullptr;
    QLabel *l_way = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void SendNext();
    void UpdateProgress(bool success);
    void OnAnswer(int status);
    TIcmpPing *FPing = nullptr;
    bool FRunning = false;
};
