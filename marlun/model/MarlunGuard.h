#pragma once
// The refusals that guard almost every method of the API library, tested in
// this order: nobody logged in, the application locked, the right letter
// missing on the method's permission object. Each method states its guard as
// data (log source, its three log texts, permission object and letter, and
// the values a refused call answers); one routine runs it and writes one
// error line (level 8) for the refusal it finds. A family of methods (one
// log source) builds its guards from its own refusal texts with
// TMarlunGuards and writes its log lines with TMarlunLogLine.

#include <QChar>
#include <QString>

#include <cstdint>
#include <utility>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

struct TMarlunGuard
{
    QString Source;      // log source of the method's family
    QString NotLoggedIn; // log text when nobody is logged in
    QString Locked;      // log text while the application is locked
    int32_t Object = 0;  // permission object; 0: no right is tested
    QChar Letter;        // 'L' read, 'S' write
    QString NoRight;     // log text when the letter is missing
    int32_t Refused = -1;      // answer when not logged in or locked
    int32_t RefusedRight = -1; // answer when the right is missing
};

enum class TGuardRefusal { None, NotLoggedIn, Locked, NoRight };

// Runs the guard; None when the method may go on.
TGuardRefusal CheckGuard(const TMarlunGuard &guard, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db);

// Integer methods: true when the method may go on, else result holds the
// refusal value.
bool PassGuard(const TMarlunGuard &guard, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db, int32_t &result);

// The refusal texts of one family of methods, each written after the
// method's name. The wording differs between families (and a few methods
// have their own); the family's texts are kept as they are logged.
struct TMarlunRefusalTexts
{
    QString NotLoggedIn = QStringLiteral(": Aufruf vor Anmeldung");
    QString Locked = QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung");
    QString NoRight = QStringLiteral(": keine Berechtigung für Objekt "); // followed by the object id
};

// The guards of one family of methods: its log source and refusal texts.
class TMarlunGuards
{
public:
    explicit TMarlunGuards(QString source, TMarlunRefusalTexts texts = {});

    // The guard of a method that needs no right.
    TMarlunGuard Of(const QString &method) const;
    // The guard of a method that needs the letter on the permission object;
    // without it the call answers refusedRight (other refusals -1).
    TMarlunGuard Of(const QString &method, int32_t object, QChar letter, int32_t refusedRight = -1) const;
    // The same with the method's own text for a missing right (after the
    // method's name, followed by the object id).
    TMarlunGuard Of(const QString &method, int32_t object, QChar letter, const QString &noRight,
                    int32_t refusedRight = -1) const;

private:
    QString FSource;
    TMarlunRefusalTexts FTexts;
};

// One log source at one level, called like a function: logError(text).
class TMarlunLogLine
{
public:
    TMarlunLogLine(QString source, uint16_t level) : FSource(std::move(source)), FLevel(level) {}
    void operator()(const QString &text) const;

private:
    QString FSource;
    uint16_t FLevel;
};
