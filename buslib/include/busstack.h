/*
 * modbus.so and ruvobusv3.so: the protocol libraries of the bus stack.
 *
 * Both libraries export the same functions (EnableDataCrashDetection and
 * DisableDataCrashDetection only in modbus.so). The host loads a library by
 * path, binds the exports by name (dlsym) and calls them on one thread that
 * runs a Qt event loop; replies arrive through the reply callback on that
 * thread. Both link ruvocomlibrary.so, so one process has one transport.
 *
 * Binary interface (C, packed records, 8-bit characters):
 *  - text arrays by pointer to the fixed array (const TAddress *), blank-padded
 *    on the right, trimmed by the receiver;
 *  - callbacks are a function pointer whose first parameter is the caller's
 *    object, passed together with that object as void *;
 *  - no export throws; results are 32-bit status codes, 0 success.
 *
 * This header and ruvocomlibrary.h declare functions of the same names with
 * different records (get_dll_info, shutdown_dll); include one of them per
 * translation unit.
 *
 * Bus command text (argument of Send): pairs KEY=value; in any order, keys
 * ADRESSE, BEFEHL, DATEN, BEREICH, ADRESSBREITELOG, ADRESSBREITEPHYS,
 * DATENBREITELOG, DATENBREITEPHYS; upper-cased before parsing. Keys are found
 * by plain substring search in that order, so DATEN must stand before the
 * DATENBREITE keys.
 *
 * Reply text (argument of the reply callback):
 *   Adresse=..;Befehl=..;Daten=..;Bereich=..;Adressbreitelog=;Datenbreitelog=;
 *   Adressbreitephys=;Datenbreitephys=;
 * (one line). errorreply: 0 valid reply, 1 a valid frame reporting a failure
 * (Modbus exception; ruvoBUS reply from another device), 2 data crash (Modbus,
 * all three texts blank).
 */
#ifndef BUSSTACK_H
#define BUSSTACK_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#define BUSSTACK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#include <stddef.h>
#define BUSSTACK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define BUSSTACK_EXPORT __attribute__((visibility("default")))

#ifndef RUVO_TEXT_ARRAYS_DEFINED
#define RUVO_TEXT_ARRAYS_DEFINED
typedef char TAddress[64];
typedef char TAnswer[256];
#endif
typedef char Tprotokollname[64];

/* ---- connection types ------------------------------------------------------ */
#ifndef ComTypeRS232
#define ComTypeRS232 1
#define ComTypeUDP 2
#define ComTypeUSB 3
#define ComTypeTCP 4
#define ComTypeBluetooth 5
#endif

/* ---- status codes of the protocol libraries -------------------------------- */
#ifndef RC_OK
#define RC_OK 0
#endif
#ifndef RC_CONNECT_FAILED
#define RC_CONNECT_FAILED 9 /* the transport opened nothing for this connection */
#endif
#ifndef RC_WRONG_TYPE
#define RC_WRONG_TYPE 12    /* connection type not 1 to 5 */
#endif
#define RC_NOT_FOUND 101    /* no connection with that name */
#define RC_FORMAT_ERROR 103 /* Send: no BEFEHL, or the command text failed validation */
#define RC_CLOSE_FAILED 104 /* closeConnection: releasing the connection failed */
#define RC_NAME_EXISTS 105  /* a connection with that name exists */
/* Other values below 100 from createConnection/Send are the transport's. */

/* errorreply values */
#define BUSSTACK_REPLY_OK 0
#define BUSSTACK_REPLY_FAILURE 1
#define BUSSTACK_REPLY_DATACRASH 2

#pragma pack(push, 1)

/* Library information (get_dll_info), 256 bytes. */
typedef struct tdll_info {
    uint32_t dll_version;        /* bytes major, minor, release, build (little-endian value build<<24|release<<16|minor<<8|major) */
    uint8_t debug_build;         /* 0 */
    Tprotokollname protokollname;/* "Modbus" / "ruvoBUS V3", zero-filled */
    uint8_t aktconnections;      /* open connections (low byte) */
    uint32_t udppacketssend, udppacketsrec, udppacketserr;
    uint32_t usbpacketssend, usbpacketsrec, usbpacketserr;
    uint32_t serpacketssend, serpacketsrec, serpacketserr;
    uint32_t tcppacketssend, tcppacketsrec, tcppacketserr;
    uint8_t firmwareupdate;      /* 0 */
    uint8_t reserviert[137];     /* 0 except the last ten bytes: the library's block */
} tdll_info;

#ifndef RUVO_AUTODETECT_INFO_DEFINED
#define RUVO_AUTODETECT_INFO_DEFINED
/* One found port or device (pass-through of the transport's device search). */
typedef struct tautodetect_info {
    uint16_t typ;
    char adress[64];
    char description[64];
    uint16_t location;
    uint8_t paired;
} tautodetect_info;
#endif

#pragma pack(pop)

BUSSTACK_STATIC_ASSERT(sizeof(tdll_info) == 256, "tdll_info is 256 bytes");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, debug_build) == 4, "tdll_info.debug_build");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, protokollname) == 5, "tdll_info.protokollname");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, aktconnections) == 69, "tdll_info.aktconnections");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, udppacketssend) == 70, "tdll_info.udppacketssend");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, usbpacketssend) == 82, "tdll_info.usbpacketssend");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, serpacketssend) == 94, "tdll_info.serpacketssend");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, tcppacketssend) == 106, "tdll_info.tcppacketssend");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, firmwareupdate) == 118, "tdll_info.firmwareupdate");
BUSSTACK_STATIC_ASSERT(offsetof(tdll_info, reserviert) == 119, "tdll_info.reserviert");
BUSSTACK_STATIC_ASSERT(sizeof(tautodetect_info) == 133, "tautodetect_info is 133 bytes");

/* ---- callbacks --------------------------------------------------------------- */

/* A reply: wandler the connection name, fanadress the answering device
 * (Modbus two hex digits, fourteen for functions 43/46; ruvoBUS gg/aa),
 * data the reply text, errorreply 0, 1 or 2. */
typedef void (*tbusCallback)(void *object, const TAddress *wandler, const TAddress *fanadress,
                             const TAnswer *data, uint8_t errorreply);
/* Status of a TCP connection, forwarded unchanged from the transport. */
typedef void (*TTCPBusEvent)(void *object, int32_t errCode, int32_t socketError);

/* ---- exports ------------------------------------------------------------------- */

BUSSTACK_EXPORT void init_dll(void);
BUSSTACK_EXPORT void shutdown_dll(void);
BUSSTACK_EXPORT void get_dll_info(tdll_info *info);

/* comtype 1 serial, 2 UDP, 3 USB, 4 TCP, 5 Bluetooth. adress: the port or
 * device name, or host:port (types 2, 4); pcadress: local address:port of
 * the UDP listener (type 2 only). Result 0, 9 (nothing opened), 12, 105 or a
 * transport status below 100. */
BUSSTACK_EXPORT int32_t createConnection(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,
                                         tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject);
/* The same with serial settings: parity 0 none, 1 odd, 2 even, 3 mark,
 * 4 space; stopbits 0 one, anything else two. */
BUSSTACK_EXPORT int32_t createConnectionEx(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,
                                           tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject,
                                           int32_t baud, int32_t databits, int32_t stopbits, int32_t parity);
BUSSTACK_EXPORT int32_t closeConnection(const TAddress *adress);
/* Builds the request for device fanadress from the bus command text and
 * sends it: the transport's send result, 101 or 103. */
BUSSTACK_EXPORT int32_t Send(const TAddress *Adress, const TAddress *fanadress, const TAnswer *data);

/* modbus.so only: data-crash mode of a connection; 0 or 101. */
BUSSTACK_EXPORT int32_t EnableDataCrashDetection(const TAddress *address);
BUSSTACK_EXPORT int32_t DisableDataCrashDetection(const TAddress *address);

/* Passed unchanged to the transport library. */
BUSSTACK_EXPORT int32_t pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud,
                                                     uint16_t parity, uint16_t databits, uint16_t stoppbits);
BUSSTACK_EXPORT int32_t pre_set_adapter_name(const TAddress *address, const TAddress *name);
BUSSTACK_EXPORT void get_first_device(tautodetect_info *info, uint16_t dtyp);
BUSSTACK_EXPORT void get_next_device(tautodetect_info *info);
BUSSTACK_EXPORT int32_t BluetoothPair(const TAddress *address);

#ifdef __cplusplus
}
#endif

#endif /* BUSSTACK_H */
