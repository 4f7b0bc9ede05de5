// Prints how long the main program's start-up takes through marlun.so on a
// seeded installation: 5,000 fans in 500 zones on 50 interfaces, 5,500 icon
// entries, 50 users with display rows, 100,000 failure-log rows. Each step's
// time (a step of a family that is not built yet prints "not built"), how the
// icon walk grows with ten times its rows, the calls per second of a trivial
// method through the object's frame, and the resident memory.
//   bench_api [calls]   (default 1,000,000)
// Goals: loading to logged in under 1 s; ten times the icon rows in at most
// 12 times the time; under 2 us per call. Beside the load to logged in, the
// time to read every zone, fan and icon after the login.
// Then the installation structure on its own databases of 5,000 fans in 500
// zones on 50 interfaces and of ten times that: zones (GetZonesCount and
// GetZone for each), the fan list (GetFanFirst, GetFanNext to its end), the
// fans of every zone (GetFanFromZone), and the resident memory before and
// after. Goals: both lists of the 5,000-fan installation under 1 s together;
// ten times the installation in at most 12 times the time; under 2 KB of
// memory per placement for the caches; the fans of all 5,000 zones of the
// larger installation walked in under 0.5 s, without a write call of the
// process during a walk (reads write nothing to the database file). To count
// the disk flushes themselves:
//   strace -f -c -e trace=fsync,fdatasync,pwrite64 build/bin/bench_api

#include "bench/common/BenchSeed.h"
#include "marlun/api/IruvoMarlun.h"
#include "testsupport/database/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace
{
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

bool setIcons(QSqlDatabase &db, int rows);

bool seed(QSqlDatabase &db, int iconRows)
{
    const QStringList statements = {
        QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                       "interfacetyp, interfacename, baudrateid, paritaetid, stoppbits, timeout) "
                       "select 1, i, 1, '10.0.0.' || i, 1, 4, 'Strang ' || i, 1, 1, 1, 500 from %1")
            .arg(benchseed::Numbers(50)),
        benchseed::Zones(500, QStringLiteral("'plan' || i || '.png'")),
        QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                       "select 1, 1000 + i, '' || mod(i, 100), 1, 1 + mod(i, 50), 'Halle ' || mod(i, 500) from %1")
            .arg(benchseed::Numbers(5000)),
        benchseed::ZoneLinks(5000, 500),
        QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                       "personenname, sperrkennzeichen, benutzergruppenid, mayclose) "
                       "select 1, 1 + i, current_date, current_time, 'user' || i, 'x', 'Person ' || i, ' ', 3, 0 from %1")
            .arg(benchseed::Numbers(50)),
        QStringLiteral("insert into ruvo_anzeigeeigenschaften (konfigurationid, benutzerid, luefterbreite, luefterhoehe, "
                       "luefterabstand, luefterfarbe, zoomfaktor) select konfigurationid, benutzerid, 14, 14, 6, '$00FF00', 120 "
                       "from ruvo_benutzer"),
        QStringLiteral("insert into ruvo_anzeigepositionen (konfigurationid, benutzerid, hleft, htop, hwidth, hheight, zoomfaktor) "
                       "select konfigurationid, benutzerid, 10, 10, 1200, 800, 100 from ruvo_benutzer"),
        QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                       "quittierung, schnittstelle) select i, 1, current_date - mod(i, 700), current_time, 1 + mod(i, 30), "
                       "'1:' || mod(i, 100), '', '10.0.0.' || (1 + mod(i, 50)) from %1")
            .arg(benchseed::Numbers(100000)),
        QStringLiteral("insert into ruvo_farbpalette (konfigurationid, farbid, farbe) "
                       "select 1, i, '$00' || (10 + i) || '0000' from %1")
            .arg(benchseed::Numbers(11)),
    };
    for (const QString &s : statements)
        if (!benchseed::Exec(db, s))
            return false;
    return setIcons(db, iconRows);
}

bool setIcons(QSqlDatabase &db, int rows)
{
    // Fans (type 0) first, then zones (type 1).
    return benchseed::Exec(db, QStringLiteral("delete from ruvo_luefterdetails")) &&
           benchseed::Exec(db, QStringLiteral("insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1, "
                                   "informationid2, informationid3) select 1, case when i <= 5000 then 0 else 1 end, "
                                   "case when i <= 5000 then 1000 + i else 1 + i - 5000 end, 1, 4, 6 from %1")
                               .arg(benchseed::Numbers(rows)));
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs a step; prints its time, or "not built" when its family answers
// E_NOTIMPL. Gives the time, -1 when the step did not complete.
double step(const char *name, const std::function<HRESULT()> &body)
{
    QElapsedTimer t;
    t.start();
    const HRESULT hr = body();
    const double took = ms(t);
    if (hr == MarlunResult::NotImplemented)
        printf("  %-28s not built\n", name);
    else if (hr != S_OK)
        printf("  %-28s failed (0x%08X)\n", name, unsigned(hr));
    else
        printf("  %-28s %8.2f ms\n", name, took);
    return hr == S_OK ? took : -1;
}

// Write calls of this process so far (/proc/self/io), -1 when unknown: the
// database file is written only by such calls (the engine runs in process).
long writeCalls()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLong();
    return -1;
}

HRESULT iconWalk(IruvoMarlun *m, int &rows)
{
    int32_t count = 0;
    rows = 0;
    if (HRESULT hr = m->OpenFanIconInfo(count); hr != S_OK)
        return hr;
    FanIconInfoEntry e;
    for (;;) {
        if (HRESULT hr = m->GetFanIconInfo(e); hr != S_OK)
            return hr;
        if (e.isEOF)
            return S_OK;
        ++rows;
    }
}
// A structure of its own: interfaces, zones under the root zone, fans with
// addresses of their own, one placement each.
bool seedStructure(QSqlDatabase &db, int scale)
{
    const QStringList statements = {
        QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                       "interfacetyp, interfacename, timeout) select 1, i, 1, '10.0.0.' || i, 1, 4, 'Strang ' || i, 500 from %1")
            .arg(benchseed::Numbers(50)),
        benchseed::Zones(500 * scale, QStringLiteral("'plan' || i || '.png'")),
        QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                       "select 1, 1000000 + i, mod(i, 16) || '/' || (i / 16), 1, 1 + mod(i, 50), 'Halle ' || i from %1")
            .arg(benchseed::Numbers(5000 * scale)),
        benchseed::ZoneLinks(5000 * scale, 500 * scale, 1000000),
    };
    for (const QString &s : statements)
        if (!benchseed::Exec(db, s))
            return false;
    return true;
}

// Zones, fan list and fans per zone of one installation; the time of the two
// lists.
double structureRun(QLibrary &lib, int scale)
{
    TestDatabase tdb;
    if (!tdb.IsValid())
        return -1;
    {
        QSqlDatabase db = tdb.Open(QStringLiteral("structure%1").arg(scale));
        if (!seedStructure(db, scale))
            return -1;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
    IruvoMarlun *m = nullptr;
    int32_t v = 0;
    if (!create || create(&m) != S_OK || m->InitDatabaseConnection(1, v) != S_OK || v != 0 ||
        m->LoginUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1, v) != S_OK ||
        v != 1)
        return -1;
    printf("structure of %d fans in %d zones on 50 interfaces:\n", 5000 * scale, 500 * scale);
    const long before = residentKb();
    QElapsedTimer t;
    t.start();
    int zones = 0;
    step("GetZonesCount, GetZone", [&] {
        HRESULT hr = m->GetZonesCount(v);
        zones = v;
        ZoneEntry z;
        for (int32_t i = 1; hr == S_OK && i <= zones; ++i)
            hr = m->GetZone(i, z);
        return hr;
    });
    int placements = 0;
    step("GetFanFirst, GetFanNext", [&] {
        HRESULT hr = m->GetFanFirst(v);
        FanEntry f;
        while (hr == S_OK && (hr = m->GetFanNext(f)) == S_OK && f.LastFan == 0)
            ++placements;
        return hr;
    });
    const double lists = ms(t);
    fflush(stdout);
    long writes = -1;
    const double walk = step("GetFanFromZone, all zones", [&] {
        const long writesBefore = writeCalls();
        HRESULT hr = S_OK;
        FanEntry f;
        for (int32_t zone = 2; hr == S_OK && zone <= zones + 1; ++zone) {
            int32_t count = 0;
            hr = m->GetFanCountForZone(zone, count);
            for (int32_t i = 1; hr == S_OK && i <= count; ++i)
                hr = m->GetFanFromZone(zone, i, f);
        }
        writes = writeCalls() - writesBefore;
        return hr;
    });
    if (scale == 10)
        printf("  fans of all %d zones (GetFanCountForZone, GetFanFromZone): %.1f ms (goal < 500 ms) %s; write calls "
               "during the walk: %ld (goal 0) %s\n",
               zones, walk, walk >= 0 && walk < 500 ? "met" : "MISSED", writes, writes == 0 ? "met" : "MISSED");
    else
        printf("  write calls during the walk: %ld (goal 0) %s\n", writes, writes == 0 ? "met" : "MISSED");
    const long after = residentKb();
    printf("  zones and fan list: %.1f ms; %d placements; resident memory %ld kB before, %ld kB after: %.2f KB per "
           "placement (goal under 2 KB)\n",
           lists, placements, before, after, placements ? double(after - before) / placements : 0.0);
    m->LogoutUser(v);
    m->Release();
    return lists;
}

// Settings, runtime files and database credentials of this run only.
void isolateSettings(const QTemporaryDir &settings)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(settings.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path() + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(settings.path() + QStringLiteral("/sysconfig")));
    qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(settings.path() + QStringLiteral("/none.conf")));
}

bool seedStartup(TestDatabase &tdb)
{
    QElapsedTimer t;
    t.start();
    {
        QSqlDatabase db = tdb.Open(QStringLiteral("seed"));
        if (!seed(db, 5500))
            return false;
    }
    printf("seeded 5,000 fans, 500 zones, 50 interfaces, 5,500 icon entries, 50 users, 100,000 failures: %.0f ms\n", ms(t));
    return true;
}

// Loads the library, creates the object and logs in; null when the object
// could not be created.
IruvoMarlun *loadAndLogin(QLibrary &lib)
{
    IruvoMarlun *m = nullptr;
    int32_t v = 0;
    step("load and create", [&] {
        if (!lib.load())
            return MarlunResult::Unexpected;
        auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        return create ? create(&m) : MarlunResult::Unexpected;
    });
    if (!m) {
        fprintf(stderr, "%s\n", qPrintable(lib.errorString()));
        return nullptr;
    }
    step("InitDatabaseConnection", [&] { return m->InitDatabaseConnection(1, v); });
    step("LoginUser", [&] {
        const HRESULT hr = m->LoginUser(QString::fromLatin1(TestDatabase::kAdminName),
                                        QString::fromLatin1(TestDatabase::kAdminPassword), 1, v);
        return v == 1 ? hr : MarlunResult::Unexpected;
    });
    return m;
}

struct ReadTimes
{
    double zonesMs = -1, fansMs = -1, iconsMs = -1;
};

// What the main program reads after the login.
ReadTimes readAfterLogin(IruvoMarlun *m)
{
    int32_t v = 0;
    ReadTimes r;
    step("display rows", [&] {
        DisplaySettingsEntry s;
        DisplayPositionEntry p;
        const HRESULT hr = m->ReadDisplaySettings(s);
        return hr == S_OK ? m->LoadDisplayPosition(p) : hr;
    });
    step("device types", [&] { return m->GetDeviceTypeCount(v); });
    r.zonesMs = step("zones", [&] {
        HRESULT hr = m->GetZonesCount(v);
        ZoneEntry z;
        for (int32_t i = 1; hr == S_OK && i <= v; ++i)
            hr = m->GetZone(i, z);
        return hr;
    });
    r.fansMs = step("fans", [&] {
        HRESULT hr = m->GetFanFirst(v);
        FanEntry f;
        while (hr == S_OK && (hr = m->GetFanNext(f)) == S_OK && f.LastFan == 0) {
        }
        return hr;
    });
    step("interfaces", [&] { return m->GetInterfaceCount(v); });
    step("failure settings", [&] {
        FailureSettingsEntry f;
        return m->GetFailureSettings(f);
    });
    step("palette", [&] {
        ColorEntry c;
        HRESULT hr = m->GetColorFirst(c);
        while (hr == S_OK && c.returncode == 0)
            hr = m->GetColorNext(c);
        return hr;
    });
    step("fan info names", [&] {
        FanInfoEntry e;
        HRESULT hr = S_OK;
        for (int32_t i = 1; hr == S_OK && i <= 8; ++i)
            hr = m->GetFanInfoEntry(i, e);
        return hr;
    });
    int rows = 0;
    r.iconsMs = step("icon walk", [&] { return iconWalk(m, rows); });
    printf("  (%d icon entries)\n", rows);
    return r;
}

void printStartup(double toLogin, const ReadTimes &r)
{
    printf("loading to logged in: %.1f ms (goal under 1,000 ms) %s\n", toLogin, toLogin < 1000 ? "met" : "MISSED");
    if (r.zonesMs >= 0 && r.fansMs >= 0 && r.iconsMs >= 0)
        printf("after login, every zone, fan and icon read: %.1f ms (zones %.1f, fans %.1f, icons %.1f)\n",
               r.zonesMs + r.fansMs + r.iconsMs, r.zonesMs, r.fansMs, r.iconsMs);
    else
        printf("after login, every zone, fan and icon read: failed\n");
}

// The icon walk with all rows and with a tenth of them.
void measureIconGrowth(IruvoMarlun *m)
{
    auto walkTime = [&](int &n) {
        QElapsedTimer w;
        double best = 1e300;
        for (int i = 0; i < 5; ++i) {
            w.restart();
            iconWalk(m, n);
            best = std::min(best, ms(w));
        }
        return best;
    };
    int big = 0, small = 0;
    const double bigMs = walkTime(big);
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("seed"));
        setIcons(db, 550);
    }
    const double smallMs = walkTime(small);
    printf("icon walk: %d rows %.2f ms, %d rows %.2f ms: %.1f times the time (goal at most 12)\n", small, smallMs, big,
           bigMs, smallMs > 0 ? bigMs / smallMs : 0.0);
}

// A trivial method through the object's frame, and the memory after all.
void measureFrame(IruvoMarlun *m, long calls)
{
    int32_t v = 0;
    QElapsedTimer t;
    t.start();
    for (long i = 0; i < calls; ++i)
        m->GetFanInfoEntryCount(v);
    const double perCall = double(t.nsecsElapsed()) / 1e3 / double(calls);
    printf("frame: %.3f us per call, %.0f calls per second (GetFanInfoEntryCount; goal under 2 us)\n", perCall,
           1e6 / perCall);
    printf("resident memory: %ld kB\n", residentKb());
}

// Both structure runs and their growth; false when one failed.
bool measureStructure(QLibrary &lib)
{
    const double one = structureRun(lib, 1);
    const double ten = structureRun(lib, 10);
    if (one <= 0 || ten <= 0) {
        fprintf(stderr, "structure run failed\n");
        return false;
    }
    printf("zones and fan list: %.1f ms (goal under 1,000 ms); ten times the installation %.1f times the time (goal at most 12)\n",
           one, ten / one);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long calls = argc > 1 ? std::max(1L, atol(argv[1])) : 1000000L;
    QTemporaryDir settings;
    isolateSettings(settings);

    TestDatabase tdb;
    if (!tdb.IsValid()) {
        fprintf(stderr, "no database: %s\n", qPrintable(tdb.Error()));
        return 1;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    if (!seedStartup(tdb))
        return 1;
    printf("start-up through marlun.so:\n");

    QElapsedTimer total;
    total.start();
    QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/marlun.so"));
    IruvoMarlun *m = loadAndLogin(lib);
    if (!m)
        return 1;
    const double toLogin = ms(total);
    printStartup(toLogin, readAfterLogin(m));
    measureIconGrowth(m);
    measureFrame(m, calls);

    // Logging out closes the connection, so that each structure run opens its own database.
    int32_t v = 0;
    m->LogoutUser(v);
    m->Release();
    return measureStructure(lib) ? 0 : 1;
}
