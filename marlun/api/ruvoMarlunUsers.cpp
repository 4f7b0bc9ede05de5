// Methods of the API object for users, user groups and rights, and for the
// configurations: each carries out the user or configuration manager's
// operation of the same name.

#include "marlun/api/ruvoMarlun.h"

#include "marlun/model/LoginOperations.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunKonfigurationen.h"

// ---------------------------------------------------------------------------
// Users, user groups and rights

HRESULT TruvoMarlun::InsertUser(int32_t configurationID, const QString &username, const QString &password,
                                const QString &realname, int32_t usergroupid, int32_t MayClose, int32_t &Value)
{
    return Run("InsertUser", Value, -1, [&](int32_t &r) {
        // Goes to FLogin, whereas changing and deleting a user go to FUserManager. If the
        // operation throws, the new id is never assigned and Value stays -1.
        r = FLogin->InsertUser(configurationID, username, password, realname, usergroupid, MayClose);
    });
}

HRESULT TruvoMarlun::UpdateUser(int32_t configurationID, int32_t userid, const QString &username,
                                const QString &realname, int32_t lock, int32_t usergroupid, int32_t MayClose,
                                int32_t &Value)
{
    return Run("UpdateUser", Value, -1, [&](int32_t &r) {
        // No password is passed, so a password change has to go through ChangePassword. The
        // configuration id comes before the user id, and both are integers, so swapping them would
        // compile unnoticed.
        r = FUserManager->UpdateUser(configurationID, userid, username, realname, lock, usergroupid, MayClose);
    });
}

HRESULT TruvoMarlun::DeleteUser(int32_t configurationID, int32_t userid, int32_t &Value)
{
    // The user is addressed by configuration and user id together, in that order.
    return Run("DeleteUser", Value, -1, [&](int32_t &r) { r = FUserManager->DeleteUser(configurationID, userid); });
}

HRESULT TruvoMarlun::ChangePassword(int32_t configurationID, int32_t userid, const QString &oldpassword,
                                    const QString &newpassword, int32_t &Value)
{
    return Run("ChangePassword", Value, -1, [&](int32_t &r) {
        // Old password first, new one second; both are strings, so the compiler would not notice
        // an exchange.
        r = FUserManager->ChangePassword(configurationID, userid, oldpassword, newpassword);
    });
}

HRESULT TruvoMarlun::GetUserAuthorisation(int32_t objectID, QString &Value)
{
    // The start value is a null string, so a failing call hands back no rights text at all.
    return Run("GetUserAuthorisation", Value, QString(),
               [&](QString &r) { r = FPermissionMgr->GetUserAuthorisation(objectID); });
}

HRESULT TruvoMarlun::GetUserGroupFirst(UserGroupEntry &Value)
{
    // Starts the walk over the groups. The position is kept behind FUserManager, so
    // GetUserGroupNext needs no argument but depends on this call.
    return Run("GetUserGroupFirst", Value, UserGroupEntry(), [&](UserGroupEntry &r) { r = FUserManager->GetUserGroupFirst(); });
}

HRESULT TruvoMarlun::GetUserGroupNext(UserGroupEntry &Value)
{
    // A default-built entry is what remains if the manager throws; otherwise its return value
    // replaces the entry completely, including at the end of the walk.
    return Run("GetUserGroupNext", Value, UserGroupEntry(), [&](UserGroupEntry &r) { r = FUserManager->GetUserGroupNext(); });
}

HRESULT TruvoMarlun::GetUserFirst(int32_t configurationID, UserEntry &Value)
{
    // The configuration is named only here; GetUserNext carries on without it, so changing
    // configuration means starting again with this call.
    return Run("GetUserFirst", Value, UserEntry(), [&](UserEntry &r) { r = FUserManager->GetUserFirst(configurationID); });
}

HRESULT TruvoMarlun::GetUserNext(UserEntry &Value)
{
    // Continues the walk that GetUserFirst began on the same manager.
    return Run("GetUserNext", Value, UserEntry(), [&](UserEntry &r) { r = FUserManager->GetUserNext(); });
}

HRESULT TruvoMarlun::GetCurrentUserInformation(UserEntry &Value)
{
    // Takes no id, because the manager itself supplies the user.
    return Run("GetCurrentUserInformation", Value, UserEntry(),
               [&](UserEntry &r) { r = FUserManager->GetCurrentUserInformation(); });
}

HRESULT TruvoMarlun::CheckPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value)
{
    // The start value is -5, not the usual -1, so a check that threw before answering can be told
    // from a -1. The manager's method has a slightly different name, CheckUserPassword.
    return Run("CheckPassword", Value, -5,
               [&](int32_t &r) { r = FUserManager->CheckUserPassword(configurationID, userid, password); });
}

HRESULT TruvoMarlun::SetAutoLoginPassword(int32_t configurationID, int32_t userid, const QString &password,
                                          int32_t &Value)
{
    // Starts from -4 for the same reason. Keep these start values when editing, since they reach
    // the caller together with a failing result.
    return Run("SetAutoLoginPassword", Value, -4,
               [&](int32_t &r) { r = FUserManager->SetAutoLoginPassword(configurationID, userid, password); });
}

HRESULT TruvoMarlun::GetEncryptedAutoLognUserData(AutoLoginData &Value)
{
    // The manager returns the whole AutoLoginData, so a failure leaves the default-built one and
    // never a half-filled one.
    return Run("GetEncryptedAutoLognUserData", Value, AutoLoginData(),
               [&](AutoLoginData &r) { r = FUserManager->GetEncryptedAutoLognUserData(); });
}

// ---------------------------------------------------------------------------
// Configurations

HRESULT TruvoMarlun::Configuration(int32_t Index, ConfigurationEntry &Value)
{
    // The public name has no Get, but the call goes to the manager's GetConfiguration.
    return Run("Configuration", Value, ConfigurationEntry(),
               [&](ConfigurationEntry &r) { r = FConfigurations->GetConfiguration(Index); });
}

HRESULT TruvoMarlun::GetConfigurationCount(int32_t &Value)
{
    return Run("GetConfigurationCount", Value, -1, [&](int32_t &r) { r = FConfigurations->GetConfigurationCount(); });
}

HRESULT TruvoMarlun::InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan,
                                         int32_t &Value)
{
    // Like InsertUser this goes through FLogin, while the other configuration calls use
    // FConfigurations. The three texts are passed in the order name, root zone, floor plan.
    return Run("InsertConfiguration", Value, -1,
               [&](int32_t &r) { r = FLogin->InsertConfiguration(name, rootzone, floorplan); });
}

HRESULT TruvoMarlun::UpdateConfiguration(int32_t configurationID, const QString &name, int32_t &Value)
{
    // Only the name can be changed here; root zone and floor plan are given at insertion alone.
    return Run("UpdateConfiguration", Value, -1,
               [&](int32_t &r) { r = FConfigurations->UpdateConfiguration(configurationID, name); });
}

HRESULT TruvoMarlun::DeleteConfiguration(int32_t configurationID, int32_t &Value)
{
    // The -1 from the start value is replaced by whatever the manager reports, so a refusal by the
    // manager still comes back with a succeeding result.
    return Run("DeleteConfiguration", Value, -1,
               [&](int32_t &r) { r = FConfigurations->DeleteConfiguration(configurationID); });
}

HRESULT TruvoMarlun::DisableConfigurationAssistantFlag(int32_t configurationID, int32_t &result)
{
    // The output parameter is called result here, but Run treats it like Value elsewhere and sets
    // it to -1 first.
    return Run("DisableConfigurationAssistantFlag", result, -1,
               [&](int32_t &r) { r = FConfigurations->DisableConfigurationAssistantFlag(configurationID); });
}
