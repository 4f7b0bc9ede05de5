/*
 * Tests four times in a row whether a computer answers and shows progress and quality as two bars.
 * The steps form a chain: RunCheck resets the counters, SendNext makes one attempt, OnAnswer
 * counts it and schedules the next SendNext through a timer, until the fourth answer ends the run.
 * Echo answers arrive through the Finished signal, while a TCP attempt hands its status straight
 * to OnAnswer. FRunning is true from the start of a run to its last answer.
 */
#include "ventiq/wizard/TolvaPing.h"

#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"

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
    l_way = new QLabel(this);
    l_way->setObjectName(QStringLiteral("l_way"));
    l_way->setWordWrap(true);
    l_way->setVisible(false);
    g->addWidget(l_way, 5, 0, 1, 3);
    b_ok = new QPushButton(tr("&OK"), this);
    b_ok->setEnabled(false);
    g->addWidget(b_ok, 6, 2);
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    bool ok = false;
    const uint pipePort = Settings::Read(Settings::Scope::System,
                                         Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik"), QStringLiteral("PipePort")), 0)
                              .toUInt(&ok);
    // Only 1 to 65535 is accepted. A missing setting reads as 0 and, like 70000 or a text, leaves
    // the default port in place.
    if (ok && pipePort > 0 && pipePort < 65536)
        FTcpPort = quint16(pipePort);
    FPing = new TIcmpPing(this);
    connect(FPing, &TIcmpPing::Finished, this, [this](int status, const QString &) { OnAnswer(status); });
}

void Tf_ping::OnAnswer(int status)
{
    // The failed attempt is not counted, so four TCP attempts still follow. FViaTcp stays set, so
    // a later run goes straight to TCP.
    if (status == PingStatus::NoSocket && !FViaTcp) {
        // Nothing was sent, so nothing is known about the computer yet.
        FViaTcp = true;
        l_way->setText(NoEchoRequestText() + QLatin1Char(' ')
                       + tr("The computer is checked with TCP connection attempts to its port %1 instead; an accepted or a "
                            "refused connection both count as an answer.").arg(FTcpPort));
        l_way->setVisible(true);
        // Going through the event loop lets the new text be painted before the first TCP attempt
        // starts.
        QTimer::singleShot(0, this, [this] { SendNext(); });
        return;
    }
    // Must come before the increment: FPingCount is still the number of the attempt just answered.
    UpdateProgress(status == PingStatus::Success);
    ++FPingCount;
    // FPingCount now names the next attempt; 5 means that the fourth is done.
    if (FPingCount <= 4) {
        QTimer::singleShot(FPauseMs, this, [this] { SendNext(); });
        return;
    }
    FRunning = false;
    // Three answers out of four are not enough to count as reachable.
    FReachable = FPingSuccess == 4;
    if (!FReachable)
        pb_qualitaet->setValue(5);
    raise();
    b_ok->setEnabled(true);
    b_ok->setFocus();
}

void Tf_ping::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Showing the dialog again during a run must not start a second chain on the same counters.
    if (!FRunning)
        RunCheck();
}

void Tf_ping::RunCheck()
{
    FRunning = true;
    pb_ping->setValue(0);
    pb_qualitaet->setValue(0);
    FPingSuccess = 0;
    // Counts from 1, the number of the attempt about to be made.
    FPingCount = 1;
    b_ok->setEnabled(false);
    SendNext();
}

void Tf_ping::SendNext()
{
    if (FViaTcp) {
        OnAnswer(TcpReachAndWait(FIPAddress, FTcpPort, FTimeoutMs));
        return;
    }
    FPing->SetTimeout(FTimeoutMs);
    FPing->Ping(FIPAddress);
}

void Tf_ping::UpdateProgress(bool success)
{
    if (success)
        ++FPingSuccess;
    // The second answer gives 2 * 100 / 4 = 50.
    pb_ping->setValue(FPingCount * 100 / 4);
    const int quality = FPingSuccess * 100 / 4;
    pb_qualitaet->setValue(quality);
    // Two successes give 50 and red, three give 75 and yellow, and only four give green.
    const char *color = quality < 75 ? "red" : (quality < 100 ? "yellow" : "#00FF00");
    pb_qualitaet->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(color)));
}
