#pragma once
// The refusals that guard almost every method of the API library, tested in
// this order: nobody logged in, the application locked, the right letter
// missing on the method's permission object. Each method states its guard as
// data (log source, its three log texts, permission object and letter, and
// the values a refused call answers); one routine runs it and writes one
// error line (level 8) for the refusal it finds.

#include <QChar>
#include <QString>

#include <cstdint>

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
