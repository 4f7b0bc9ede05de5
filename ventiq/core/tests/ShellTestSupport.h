#pragma once
// What the tests of the program core share: a process with private settings,
// runtime and data folders, logging into a file the tests read back, and
// message boxes recorded in a file instead of shown.

#include "MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

// Lines logged from the moment the mark is made.
class LogMark
{
public:
    LogMark()
        : FStart(QFile(path()).size())
    {
    }
    QString Text() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        f.seek(FStart);
        return QString::fromUtf8(f.readAll());
    }
    int Count(const QString &what) const { return Text().count(what); }
    static QString path() { return qEnvironmentVariable("VENTIQ_TEST_LOG"); }

private:
    qint64 FStart;
};

// Message boxes shown from the moment the mark is made ("kind: text" each).
class MessageMark
{
public:
    MessageMark()
        : FStart(QFile(path()).size())
    {
    }
    QStringList Boxes() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        f.seek(FStart);
        QStringList boxes = QString::fromUtf8(f.readAll()).split(QString::fromLatin1(MessageBoxes::kRecordEnd));
        boxes.removeAll(QString());
        return boxes;
    }
    static QString path() { return qEnvironmentVariable("VENTIQ_MESSAGE_LOG"); }

private:
    qint64 FStart;
};

// Runs the tests with logging on (the process starts itself once more with
// the logging switches) in private folders.
inline int RunShellTests(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("VENTIQ_TEST_LOG")) {
        static QTemporaryDir dir;
        dir.setAutoRemove(false);
        const QString root = dir.path();
        QDir().mkpath(root + QStringLiteral("/data"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("VENTIQ_TEST_LOG", QFile::encodeName(root + QStringLiteral("/log.txt")).constData(), 1);
        setenv("VENTIQ_MESSAGE_LOG", QFile::encodeName(root + QStringLiteral("/messages.txt")).constData(), 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/sysconfig")).constData(), 1);
        setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(root + QStringLiteral("/none.conf")).constData(), 1);
        setenv("VENTIQ_DATA_DIR", QFile::encodeName(root + QStringLiteral("/data")).constData(), 1);
        setenv("VENTIQ_TEST_ROOT", QFile::encodeName(root).constData(), 1);
        QFile(root + QStringLiteral("/log.txt")).open(QIODevice::WriteOnly);
        QFile(root + QStringLiteral("/messages.txt")).open(QIODevice::WriteOnly);
        std::vector<std::string> args(argv, argv + argc);
        args.push_back("/L");
        args.push_back("/LF" + (root + QStringLiteral("/log.txt")).toStdString());
        std::vector<char *> raw;
        for (auto &a : args)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        execv("/proc/self/exe", raw.data());
        return 127;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(qEnvironmentVariable("VENTIQ_TEST_ROOT")).removeRecursively();
    return rc;
}
