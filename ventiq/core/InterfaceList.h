#pragma once
// The control computers and bus interfaces of the active configuration: the
// read-only look-up of interfaces by id that the data module holds, and the
// editing model of computers and interfaces whose pending inserts, updates
// and deletes are written to the API object in one go.

#include "marlun/api/IruvoMarlun.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

class TECInterface
{
public:
    TECInterface(int32_t id, const QString &address, int32_t rid, int32_t stackID, int32_t interfaceType, const QString &name)
        : FIntfID(id)
        , FAddress(address)
        , FRID(rid)
        , FInterfaceType(interfaceType)
        , FStackID(stackID)
        , FName(name)
    {
    }
    int32_t ID() const { return FIntfID; }
    const QString &Address() const { return FAddress; }
    int32_t RID() const { return FRID; }
    int32_t StackID() const { return FStackID; }
    int32_t InterfaceType() const { return FInterfaceType; }
    const QString &Name() const { return FName; }
    QString StackName() const;

private:
    int32_t FIntfID;
    QString FAddress;
    int32_t FRID;
    int32_t FInterfaceType;
    int32_t FStackID;
    QString FName;
};

class TECInterfaceList
{
public:
    explicit TECInterfaceList(int size = 1);
    // Ignored for id <= 0; grows the slots to id when needed.
    void AddOrReplace(int32_t id, const QString &address, int32_t rid, int32_t stackID, int32_t interfaceType, const QString &name);
    const TECInterface *Read(int32_t id) const;
    // The lowest id with exactly that address; -1 when none.
    int32_t GetID(const QString &address) const;
    // The highest id entered (slots), not the number of interfaces.
    int Count() const { return int(FInterfaceList.size()); }

private:
    std::vector<std::unique_ptr<TECInterface>> FInterfaceList;
};

struct TComputerDat
{
    int32_t ID = 0;
    QString RechnerIp;
    QString OldIP;
    QString FanIp;
    QChar eintragtyp = QLatin1Char(' ');
};

struct TInterface
{
    int32_t ID = 0, CompID = 0, oldCompID = 0, Ident = 0, Stack = 0, oldStack = 0;
    QString intfAdr, oldadr, intfName;
    bool paired = false;
    int32_t inttype = 0, oldinttype = 0;
    QChar eintragtyp = QChar(0);
};

class TComputer
{
public:
    // Reads the protocol stacks (a failing call raises EOleException).
    explicit TComputer(IruvoMarlun *com);

    void ReadComputer();
    void ReadInterface();
    int ComputerCount() const { return int(Computer.size()); }
    int InterfaceCount() const { return int(AInterface.size()); }
    void InitInterface(int idx);
    QString GetStackName(int32_t stackID) const;
    int GetStackInterfaceCount(int32_t stackID) const;
    bool IsDuplicateComputer(const QString &ipadresse) const;
    int32_t IsDuplicateInterface(int32_t ownID, int32_t computerID, const QString &address) const;
    bool AddComputer(const QString &ipAddress);
    int AddInterface(int32_t compID, int32_t stackID, int32_t intftype, const QString &address, const QString &name);
    bool ChangeComputer(const QString &oldip, const QString &newip);
    bool ChangeInterface(int32_t interfID, int32_t computerID, int32_t stackID, int32_t intftype, const QString &adress,
                         const QString &name, bool paired);
    bool DeleteComputer(const QString &ipAddress);
    bool DeleteInterface(int32_t interfaceID);
    // Writes every pending change (computers first); true when every call
    // succeeded. A failing call of the object raises after the calls made.
    bool SaveChanges();
    bool UnsavedChanges() const { return FUnsavedChanges; }

    QList<QPair<QString, int32_t>> Stack;
    std::vector<std::unique_ptr<TComputerDat>> Computer;
    std::vector<std::unique_ptr<TInterface>> CInterface;
    QList<TInterface *> AInterface;

private:
    IruvoMarlun *FCom;
    int32_t FMaxCompID = -1;
    int32_t FMaxInterfaceID = -1;
    bool FUnsavedChanges = false;
};
