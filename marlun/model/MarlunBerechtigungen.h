#pragma once
// Permissions of the logged-in user: per permission object a short string of
// letters, "L" to read and "S" to change, granted to the user's group in
// RUVO_BENGRUPPEBERECHT. The buffer is read once per login.

#include "marlun/model/ruvoUser.h"

#include <QList>
#include <QString>

#include <cstdint>

class TMarlunDatenbank;

struct TAuthorisationEntry
{
    int32_t ObjectID = 0;
    QString Authorisation;
};

// Permission objects tested by the API library.
namespace PermissionObject
{
enum : int32_t {
    Configurations = 1000,
    FailureLogCleanUp = 3005,
    UsersOwnConfiguration = 4005,
    UsersOtherConfiguration = 4006,
    OwnPassword = 4008,
    OtherPasswordOwnConfiguration = 4009,
    CloseAndLogout = 4010,
    LockApplication = 4011,
    UserGroups = 4012,
    PasswordOtherConfiguration = 4014,
    AutoLoginOthers = 4025,
};
}

class TMarlunBerechtigungen
{
public:
    explicit TMarlunBerechtigungen(TMarlunDatenbank &database);

    // Empties the buffer; nobody is logged in afterwards.
    void Clear();

    const TruvoUser &User() const { return FUser; }
    // Copies the user and loads the group's rights.
    void SetUser(const TruvoUser &user);

    // The letters of the object for the current user, reduced to "L" and "S";
    // empty before login, while the application is locked, without an entry.
    QString GetUserAuthorisation(int32_t objectID);

    // True when the letter is among the object's letters.
    bool Has(int32_t objectID, QChar letter) { return GetUserAuthorisation(objectID).contains(letter); }

    void LoadAuthorisations();

    // The stored letters reduced to "L" and "S" in their order.
    static QString KeepLetters(const QString &stored);
    // The letters of the first entry for the object; empty without one.
    static QString Lookup(const QList<TAuthorisationEntry> &buffer, int32_t objectID);

    const QList<TAuthorisationEntry> &Buffer() const { return FAuthorisations; }

private:
    TMarlunDatenbank &FDB;
    TruvoUser FUser;
    QList<TAuthorisationEntry> FAuthorisations;
};
