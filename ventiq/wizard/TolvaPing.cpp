#include "ventiq/wizard/TolvaPing.h"

#include "gemeinsamme_bibliotheken/network/IcmpPing.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

Tf_ping::Tf_ping(QWidget *owner, const QString &ipAddress)
    : QDialog(owner)
    , FIPAddress(ipAddress)
{
    setObjectName(QStringLiteral("f_ping"));
    setWindowTitle(tr("Check availability"));
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(tr("The availability of the following computer will be tested:"), this), 0, 0, 1, 3);
    g->addWidget(new QLabel(ipAddress, this), 1, 0, 1, 3);
    g->addWidget(new QLabel(tr("Progress:"), this), 2, 0);
    pb_ping = new QProgressBar(this);
    g->addWidget(pb_ping, 2, 1, 1, 2);
    g->addWidget(new QLabel(tr("Quality of communication:"), this), 3, 0);
    g->addWidget(new QLabel(tr("bad"), this), 4, 0);
    pb_qualitaet = new QProgressBar(this);
    pb_qualitaet->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: red; }"));
    g->addWidget(pb_qualitaet, 4, 1);
    g->addWidget(new QLabel(tr("good"), this), 4, 2);
    b_ok = new QPushButton(tr("&OK"), this);
    b_ok->setEnabled(false);
    g->addWidget(b_ok, 5, 2);
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    FPing = new TIcmpPing(this);
    connect(FPing, &TIcmpPing::Finished, this, [this](int status, const QString &) {
        UpdateProgress(status == PingStatus::Success);
        ++FPingCount;
        if (FPingCount <= 4)
            QTimer::singleShot(FPauseMs, this, [this] { SendNext(); });
        else {
            FRunning = false;
            FReachable = FPingSuccess == 4;
            if (!FReachable)
                pb_qualitaet->setValue(5);
            raise();
            b_ok->setEnabled(true);
            b_ok->setFocus();
        }
    });
}

void Tf_ping::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FRunning)
        RunCheck();
}

void Tf_ping::RunCheck()
{
    FRunning = true;
    pb_ping->setValue(0);
    pb_qualitaet->setValue(0);
    FPingSuccess = 0;
    FPingCount = 1;
    b_ok->setEnabled(false);
    SendNext();
}

void Tf_ping::SendNext()
{
    FPing->SetTimeout(FTimeoutMs);
    FPing->Ping(FIPAddress);
}

void Tf_ping::UpdateProgress(bool success)
{
    if (success)
        ++FPingSuccess;
    pb_ping->setValue(FPingCount * 100 / 4);
    const int quality = FPingSuccess * 100 / 4;
    pb_qualitaet->setValue(quality);
    const char *color = quality < 75 ? "red" : (quality < 100 ? "yellow" : "#00FF00");
    pb_qualitaet->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(color)));
}
