/*
 * Runs the checks that come before an API method and turns a refusal into a log line and a return
 * value. TMarlunGuards builds the guard for a method by putting its name before the family's
 * texts; CheckGuard evaluates it and stops at the first refusal, so at most one line is logged.
 * PassGuard wraps that for methods answering with an integer.
 */
#include "marlun/model/MarlunGuard.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"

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
    // Object 0 skips the permission query altogether.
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
    // Not logged in and locked share one answer; a caller that must tell them apart uses
    // CheckGuard directly.
    default:
        result = guard.Refused;
        return false;
    }
}

TMarlunGuards::TMarlunGuards(QString source, TMarlunRefusalTexts texts)
    : FSource(std::move(source)), FTexts(std::move(texts))
{
}

TMarlunGuard TMarlunGuards::Of(const QString &method) const
{
    return Of(method, 0, QChar());
}

TMarlunGuard TMarlunGuards::Of(const QString &method, int32_t object, QChar letter, int32_t refusedRight) const
{
    return Of(method, object, letter, FTexts.NoRight, refusedRight);
}

TMarlunGuard TMarlunGuards::Of(const QString &method, int32_t object, QChar letter, const QString &noRight,
                               int32_t refusedRight) const
{
    // The values follow the member order of TMarlunGuard, so reordering that struct means
    // reordering this list.
    return {FSource,
            method + FTexts.NotLoggedIn,
            method + FTexts.Locked,
            object,
            letter,
            object ? method + noRight + QString::number(object) : QString(),
            -1,
            refusedRight};
}

void TMarlunLogLine::operator()(const QString &text) const { Log()->Send(FLevel, FSource, text); }
