// The log lines that operators and support look for, written through the
// process's logging object. The test runs itself again with logging switched
// on into a file and reads that file.

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Works in two passes of the same program. With logging off, the test only starts its own binary
// again with a log file and checks the exit code; with logging on, it provokes the messages and
// then looks for each text in the file.
TEST(LogTexts, WrittenAsDesigned)
{
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        // On Linux this link names the running program. The filter keeps the child to this one
        // test, and since logging is on there, it does not start a further child.
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=LogTexts.*"), QStringLiteral("/L"),
                                          QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        return;
    }

    {
        // The objects live in an inner block so that their destructors have run before the file is
        // read; the cache's "freigegeben" line depends on that.
        TFormel f;
        f.SetFormel(QStringLiteral("A+X"));
        // Only X is set, so the calculation fails on A.
        f.SetVar(QLatin1Char('X'), 1);
        double r = 0;
        EXPECT_FALSE(f.DoCalculation(r));
        f.SetFormel(QStringLiteral("1/0"));
        EXPECT_FALSE(f.DoCalculation(r));
        TruvoBUSV3PIDHandler pid;
        // 0x40 is the 64 named in the expected line.
        pid.GetFactor(TFactor::pfactor, 0x40);
        TFanAnswerCache cache(4, 2);
        cache.AddFan(QStringLiteral("x"));
        cache.CleanupDependencyCache(QString());
        TFanAnswerCache ruvo(3, 1);
        ruvo.AddFan(QStringLiteral("300/1"));
        TInMemTables tables;
        TAnswerRecord rec;
        ParseFCLAnswer(QStringLiteral("RETURN(GET(x:5, STATUS), FAN_OK);"), rec);
    }

    QFile f(Log()->FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Log()->FileName().toStdString();
    const QString log = QString::fromUtf8(f.readAll());
    const char *expected[] = {
        "formel: Fehler bei Formelverarbeitung. Variable A nicht gesetzt. Formel: A+X",
        "formel: Fehler bei Formelverarbeitung: Division durch Null Formel: 1/0",
        "ruvoBUSV3_PID: Kein Faktor zu Wert 64 gefunden",
        "FCLAttributCache: Antwortcache erzeugt für StackID: 2 Ventilatoren: 4",
        "FCLAttributCache: Fehler bei Cacheoperation. Ventilatoradresse: x - ",
        "FCLAttributCache: Fehler bei Cacheoperation: ",
        "FCLAttributCache: Aufruf von CleanupDependencyCache für leere Ventilatoradresse",
        "FCLAttributCache: Antwortcache freigegeben für Stack ID: 2",
        "InMemoryTables: InMemory-Tabellen angelegt",
        "fcl: Schnittstellennummer ist keine Zahl",
    };
    // Searches for substrings, so timestamps, the order of the lines and additional messages do
    // not matter.
    for (const char *e : expected)
        EXPECT_TRUE(log.contains(QString::fromUtf8(e))) << e << "\n--- log:\n" << log.toStdString();
}
