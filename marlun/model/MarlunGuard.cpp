#include "MarlunGuard.h"

#include "Logging.h"
#include "MarlunBerechtigungen.h"
#include "MarlunDatenbank.h"

TGuardRefusal CheckGuard(const TMarlunGuard &guard, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db)
{
    if (permissions.User().UserID == -1) {
        Log()->Send(TLogging::LevelError, guard.Source, guard.NotLoggedIn);
        return TGuardRefusal::NotLoggedIn;
    }
    if (db.FLocked) {
        Log()->Send(TLogging::LevelError, guard.Source, guard.Locked);
        return TGuardRefusal::Locked;
    }
    if (guard.Object != 0 && !permissions.Has(guard.Object, guard.Letter)) {
        Log()->Send(TLogging::LevelError, guard.Source, guard.NoRight);
        return TGuardRefusal::NoRight;
    }
    return TGuardRefusal::None;
}

bool PassGuard(const TMarlunGuard &guard, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db, int32_t &result)
{
    switch (CheckGuard(guard, permissions, db)) {
    case TGuardRefusal::None:
        return true;
    case TGuardRefusal::NoRight:
        result = guard.RefusedRight;
        return false;
    default:
        result = guard.Refused;
        return false;
    }
}
