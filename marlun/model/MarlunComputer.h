#pragma once
// The control computers of the logged-in user's configuration
// (RUVO_RECHNER): the computers on which a communication process runs and
// to which the bus interfaces are attached. No cache: every call asks the
// database.

#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunComputer
{
public:
    TMarlunComputer(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // -1 when refused or on an error.
    int32_t GetComputerCount();
    // 1-based in rechnerid order; computerid -1 when refused or out of range.
    ComputerEntry GetComputer(int32_t Index);
    // New id or -1 (refused, no "S" on 1001, failed). An empty ComputerIP is
    // stored as "0.0.0.0".
    int32_t InsertComputer(const QString &IPAddress, const QString &ComputerIP);
    // 0 or -1; the texts are stored as given.
    int32_t UpdateComputer(int32_t ComputerID, const QString &IPAddress, const QString &RechnerIP);
    // 0; -1 refused or failed; -2 interfaces still refer to it.
    int32_t DeleteComputer(int32_t ComputerID);

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
};
