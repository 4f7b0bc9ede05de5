#pragma once
// Binding of a protocol library (modbus.so, ruvobusv3.so): the record of its
// bound entry points, loading by the stored stack file name, unloading, one
// loaded library of the strand list, and the fixed 8-bit text arrays of the
// library boundary.

#include "buslib/include/busstack.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

using tinit_dll = void (*)();
using tshutdown_dll = void (*)();
using tget_dll_info = void (*)(tdll_info *info);
using tcloseConnection = int32_t (*)(const TAddress *adress);
using tcreateConnection = int32_t (*)(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,
                                      tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject);
using tcreateConnectionEx = int32_t (*)(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,
                                        tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject,
                                        int32_t baud, int32_t databits, int32_t stopbits, int32_t parity);
using tsend = int32_t (*)(const TAddress *Adress, const TAddress *fanadress, const TAnswer *data);
using tget_first_device = void (*)(tautodetect_info *info, uint16_t dtyp);
using tget_next_device = void (*)(tautodetect_info *info);
using TBluetoothPair = int32_t (*)(const TAddress *address);
using TPre_Set_Communication_Params = int32_t (*)(uint32_t art, const TAddress *address, uint32_t baud,
                                                  uint16_t parity, uint16_t databits, uint16_t stoppbits);
using Tpre_set_adapter_name = int32_t (*)(const TAddress *address, const TAddress *name);
using TEnableDisableBusCrashDetection = int32_t (*)(const TAddress *address);

// Entry points of one loaded library; copied by value into every user.
struct tbusstackapi
{
    void *dllhandle = nullptr; // null when not loaded
    tinit_dll init_dll = nullptr;
    tshutdown_dll shutdown_dll = nullptr;
    tget_dll_info get_dll_info = nullptr;
    tcloseConnection closeConnection = nullptr;
    tcreateConnection createConnection = nullptr;
    tcreateConnectionEx createConnectionEx = nullptr;
    tsend send = nullptr;
    tget_first_device get_first_device = nullptr;
    tget_next_device get_next_device = nullptr;
    TBluetoothPair BluetoothPair = nullptr;
    TPre_Set_Communication_Params pre_set_com_params = nullptr;
    Tpre_set_adapter_name pre_set_adapter_name = nullptr;
    // Bound for the Modbus library only; null for every other library.
    TEnableDisableBusCrashDetection enablebuscrashdetection = nullptr;
    TEnableDisableBusCrashDetection disablebuscrashdetection = nullptr;
};

namespace busstack {
constexpr int32_t kLoadOk = 0;
constexpr int32_t kLoadFailed = 200;    // library not loadable, or name not allowed
constexpr int32_t kEntryMissing = 201;  // loaded, but an export is missing
constexpr int32_t kUnloadFailed = 202;

// The library file that a stored stack file name stands for: only the base
// name counts (folder parts with "/" or "\" are dropped), ".dll" or ".so" is
// dropped, and it must be one of the known protocol libraries ("modbus",
// "ruvobusv3", any case). Result "modbus.so" / "ruvobusv3.so", or "" for any
// other name.
QString LibraryFileForStackName(const QString &storedName);
} // namespace busstack

// Sets every entry to null.
void ClearBusstackApi(tbusstackapi &api);

// Loads the library that the stored stack file name stands for from folder
// (the program's own folder when empty) and binds its exports. 0, 200 (not
// loadable, or a name that is not a known protocol library; nothing is
// loaded), 201 (an export is missing: every found one is bound and the
// library stays loaded). Never throws.
int32_t LoadBusstack(const QString &storedName, tbusstackapi &api, const QString &folder = QString());

// Loads a library file by its full path; withCrashSwitches binds the two
// data-crash switches too. Same results as LoadBusstack.
int32_t LoadBusstackFile(const QString &path, bool withCrashSwitches, tbusstackapi &api);

// Frees the library; 0 or 202. The record is cleared in both cases.
int32_t UnloadBusstack(tbusstackapi &api);

// One loaded protocol library of the strand list.
class TBusstack
{
public:
    // Loads and binds the library for the stored file name from folder (the
    // program's folder when empty) and initializes it.
    TBusstack(int32_t BusStackID, const QString &FileName, const QString &Folder);
    ~TBusstack();
    TBusstack(const TBusstack &) = delete;
    TBusstack &operator=(const TBusstack &) = delete;

    int32_t FStackID;
    QString FFileName;
    tbusstackapi FStackAPI;
    bool FLoaded = false;
};

// Fixed text arrays: blank-padded on the right, at most the array's size of
// bytes copied (longer texts are cut). The ...ToString forms trim blanks
// and control characters. Texts are Windows-1252 at the boundary.
void StringToAddress(const QString &text, TAddress &out);
void StringToAnswer(const QString &text, TAnswer &out);
QString AddressToString(const TAddress &in);
QString AnswerToString(const TAnswer &in);
