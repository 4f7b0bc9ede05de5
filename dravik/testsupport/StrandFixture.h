#pragma once
// Shared parts of the strand-list tests: a site database with one
// configuration (two interfaces of different stacks, fans in a small zone
// tree, a fan placed twice, icon information on fan, zone, ancestor zone and
// configuration), a recording server host, and waits that run the event loop.

#include "dravik/strands/StrangListe.h"
#include "dravik/testsupport/EventLoopWait.h"
#include "testsupport/database/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>


namespace strandtest {

using eventwait::BinDir;
using eventwait::Spin;

inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 20000)
{
    return eventwait::WaitFor(pred, timeoutMs);
}

struct TStatusReport
{
    int32_t anz, geladen, code;
    QString text;
    int32_t interr;
};

inline std::ostream &operator<<(std::ostream &os, const TStatusReport &s)
{
    return os << "{" << s.anz << "," << s.geladen << "," << s.code << ",\"" << s.text.toStdString() << "\"," << s.interr
              << "}";
}

// The server object as far as the strand list sees it: records status
// reports, drains the answer queue from the event loop as the server does.
class RecordingHost : public QObject, public IDravikHost
{
public:
    std::vector<TStatusReport> statuses;
    QStringList answers;
    IStrangListe *list = nullptr;
    int deviceConfigureStatus = 0;

    void StatusAusgabe(int32_t anz, int32_t geladen, int32_t code, const QString &text, int32_t interr) override
    {
        statuses.push_back({anz, geladen, code, text, interr});
    }
    void AnswersWaiting() override
    {
        QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    }
    void Drain()
    {
        QString line;
        while (list && list->TakeNextAnswer(line))
            answers << line;
    }
    void ReportDeviceConfigureStatus(int32_t status) override { deviceConfigureStatus = status; }
    void ReportAdapterRenameStatus(int32_t) override {}
    void ReportTemporaryInterfaceCreateStatus(int32_t, int32_t) override {}
    void ReportMemoryLow() override {}
    void ReportDeniedClose() override {}

    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> out;
        for (const auto &s : statuses)
            out.push_back(s.code);
        return out;
    }
    // Answers that contain text, from index from on.
    QStringList With(const QString &text, int from = 0) const
    {
        QStringList out;
        for (int i = from; i < answers.size(); ++i)
            if (answers.at(i).contains(text))
                out << answers.at(i);
        return out;
    }
};

inline bool Exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

// Interface 1: Modbus (stack 2) over TCP; interface 2: ruvoBUS (stack 1)
// over a serial line. Zones: 1 root, 2 (information 9) under 1, 3 (none)
// under 2, 4 (none) under 1. Fans: 10 Modbus "1" with its own information
// 4 and 6, placed in zones 2 and 4; 11 Modbus "2" in zone 3 (inherits 9
// from zone 2); 13 Modbus "3" in zone 2; 12 ruvoBUS "1/1" in zone 4 (the
// configuration's default 8).
inline void FillConfiguration(QSqlDatabase &db, const QString &tcpAddress, const QString &serialAddress)
{
    const QVariant null;
    const QString iface = QStringLiteral(
        "insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
        " baudrateid, paritaetid, stoppbits, timeout) values (1, ?, 1, ?, ?, ?, ?, ?, ?, 300)");
    Exec(db, iface, {1, tcpAddress, 2, 4, -1, null, null});
    Exec(db, iface, {2, serialAddress, 1, 1, null, null, null});
    const QString zone = QStringLiteral(
        "insert into RUVO_LUEFTERZONEN (konfigurationid, zonenid, parentid, bezeichnung) values (1, ?, ?, ?)");
    Exec(db, zone, {2, 1, QStringLiteral("Halle")});
    Exec(db, zone, {3, 2, QStringLiteral("Halle Nord")});
    Exec(db, zone, {4, 1, QStringLiteral("Lager")});
    const QString fan = QStringLiteral(
        "insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, ?, ?, ?, ?)");
    Exec(db, fan, {10, QStringLiteral("1"), 2, 1});
    Exec(db, fan, {11, QStringLiteral("2"), 2, 1});
    Exec(db, fan, {13, QStringLiteral("3"), 2, 1});
    Exec(db, fan, {12, QStringLiteral("1/1"), 1, 2});
    const QString place =
        QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, ?, ?)");
    for (auto [z, f] : {std::pair{2, 10}, {4, 10}, {3, 11}, {2, 13}, {4, 12}})
        Exec(db, place, {z, f});
    const QString details = QStringLiteral(
        "insert into RUVO_LUEFTERDETAILS (konfigurationid, eintragtyp, id, informationid1, informationid2,"
        " informationid3) values (1, ?, ?, ?, ?, ?)");
    Exec(db, details, {0, 10, 4, 6, null});
    Exec(db, details, {1, 2, 9, null, null});
    Exec(db, details, {2, 0, 8, null, 77});
}

inline TStrangListeStart StartFor(const TestDatabase &db, int32_t userGroup = 1)
{
    TStrangListeStart s;
    s.databaseType = 1;
    s.configurationId = 1;
    s.computerId = 1;
    s.userGroupId = userGroup;
    s.databaseText = db.Path();
    return s;
}

inline TStrangListeOptions OptionsFor(const TestDatabase &db)
{
    TStrangListeOptions o;
    o.LibraryFolder = BinDir();
    o.CredentialsFile = db.Dir() + QStringLiteral("/no-credentials.conf");
    return o;
}

} // namespace strandtest
