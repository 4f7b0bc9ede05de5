#pragma once
// Reads, once per start of the strands, every fan of the configuration with
// the zone it sits in, and gives each interface its fans with their standard
// query lines. What a fan is polled for follows its floor-plan icon: the
// information ids chosen for the fan, else for its zone, else inherited from
// the nearest ancestor zone, else the configuration's default; every fan is
// polled for STATUS and CURRENT_PWM as well.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace dravik {

// A fan handed to a new strand. (The API library has a record of the same
// name for its fan details; this one lives in the namespace dravik.)
struct TFanEntry
{
    QString FAddress;          // bus address as stored for the fan
    int32_t FDeviceTypeID = -1;
    QStringList FQueries;      // sorted, without duplicates

    void AddQuery(const QString &line);
};

} // namespace dravik

using TFanEntry = dravik::TFanEntry;

class TStrangInit
{
public:
    // One row: one zone, or one fan placed in one zone. -1 for a null.
    struct TEntry
    {
        int32_t zoneID = -1;
        int32_t parentID = -1;
        int32_t zinfo1 = -1, zinfo2 = -1, zinfo3 = -1;
        int32_t luefterID = -1;
        int32_t interfaceID = -1;
        QString adresse;
        int32_t geraeteID = -1;
        int32_t linfo1 = -1, linfo2 = -1, linfo3 = -1;
    };

    // Reads the configuration's default lines through db.
    TStrangInit(const QSqlDatabase &db, int32_t ConfigurationID);

    // Reads the rows; false (logged) on a database error.
    bool LoadData();
    void SetInterfaceID(int32_t InterfaceID) { FInterfaceID = InterfaceID; }
    // Appends one entry per row of the interface with a non-empty address.
    void GetFans(int32_t InterfaceID, std::vector<TFanEntry> &Fans) const;

    const std::vector<TEntry> &Rows() const { return FFainIconInfoList; }
    const QStringList &StandardQueries() const { return FStandardQueries; }
    // Rows are appended in the order given (for tests of the inheritance).
    void SetRows(std::vector<TEntry> rows) { FFainIconInfoList = std::move(rows); }

private:
    int32_t GetLineCount();
    bool LoadInformation(int32_t count);
    QStringList LinesOf(int32_t a, int32_t b, int32_t c, const QString &address) const;

    QSqlDatabase FDb;
    int32_t FConfigurationID;
    int32_t FInterfaceID = 0;
    std::vector<TEntry> FFainIconInfoList;
    QStringList FStandardQueries;
    QStringList FCyclicQueries;
};
