#pragma once
// The FCL attribute metadata that the parameter editor is built from: the
// attributes of a device type with the user group's rights, their fixed
// values, hide rules, parameter groups and group memberships, and the
// protocol subfamily of an identification value. The tables come with the
// database and are only read.
//
// Every family is a First/Next walk of its own: First reads its rows, Next
// serves them, a new First of the same family starts it again; the families
// do not disturb each other. The attributes of a device type (hundreds of
// rows) are the exception: First runs the query and Next fetches row by row
// from it, so that a caller loading one attribute at a time spreads the
// fetching over its calls; a fetch that fails runs the query again and
// skips the rows already served. The parameter groups and the memberships carry
// their count in every record; a Next beyond it gives the all-zero record.

#include "marlun/types/MarlunRecords.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class QSqlQuery;
class TMarlunBerechtigungen;
class TMarlunDatenbank;
class Tdatenmodul;

class TMarlunAttribute
{
public:
    TMarlunAttribute(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);
    ~TMarlunAttribute();

    // The First operations refuse (end mark) before login and while locked.
    // Key: the service key lists every attribute, any other value only those
    // marked displayable for the device type.
    AttributEntry GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key);
    AttributEntry GetAttributeDetailsNext();
    AttributFixEntry GetAttributeFixEntryDetailsFirst(int32_t AttributID);
    AttributFixEntry GetAttributeFixEntryDetailsNext();
    AttributDisableEntry GetAttributeDisableEntryFirst(int32_t AttributID);
    AttributDisableEntry GetAttributeDisableEntryNext();
    AttributGroupDefinition GetAttributGroupFirst();
    AttributGroupDefinition GetAttributGroupNext();
    AttributGroupEntry GetAttributGroupParamsFirst(int32_t DeviceID, int32_t AttributID);
    AttributGroupEntry GetAttributGroupParamsNext();
    // No guard.
    ProtocolFamily GetSubfamilyForIdentification(int32_t Identification);
    // The attribute FCLName of device type DeviceID and its range; refused
    // (Found -1) before login and while locked, no group rights asked.
    AttributeRange GetAttributeRange(int32_t DeviceID, const QString &FCLName);

    // The service key: the system-scope setting AttributeServiceKey,
    // 46250371 when it is not set.
    static int32_t ServiceKey();
    static constexpr const char *ServiceKeySetting = "AttributeServiceKey";
    static constexpr int32_t DefaultServiceKey = 46250371;

    static AttributEntry AttributeEnd();
    static AttributDisableEntry DisableEnd();

    int32_t FGroupParamsCount = 0;
    int32_t FGroupsCount = 0;

private:
    template <class T>
    struct TWalk
    {
        std::vector<T> Rows;
        size_t Next = 0;
        bool Open = false;
        void Close()
        {
            Rows.clear();
            Next = 0;
            Open = false;
        }
    };
    bool refused(const QString &method, const QString &beforeLogin);
    // The open attribute query and how to run it again.
    void closeAttributeQuery();
    bool runAttributeQuery();
    std::unique_ptr<QSqlQuery> FAttributeQuery;
    // The data module told to end the open query before its connection
    // closes, and the id of that request.
    Tdatenmodul *FDropModule = nullptr;
    int FDropListener = 0;
    QString FAttributeSql;
    QList<QVariant> FAttributeBinds;
    // Rows served from the open query (to skip when it runs again).
    size_t FAttributesServed = 0;

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    TWalk<AttributFixEntry> FFixValues;
    TWalk<AttributDisableEntry> FDisableRules;
    TWalk<AttributGroupDefinition> FGroups;
    TWalk<AttributGroupEntry> FGroupParams;
};
