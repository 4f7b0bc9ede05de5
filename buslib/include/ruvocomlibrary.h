/*
 * ruvocomlibrary.so: the transport library of the bus libraries.
 *
 * Owns every physical connection to the fan buses (serial ports, TCP
 * converters, FTDI USB converters, serial Bluetooth adapters and one UDP
 * receiver) and moves bytes; it knows nothing of bus protocols.
 *
 * Binary interface (C, packed records, 8-bit characters):
 *  - every export is extern "C" with default visibility;
 *  - fixed text arrays cross the boundary by pointer to the array
 *    (const TAddress *), blank-padded on the right; the library trims blanks
 *    and control characters on both sides after reading;
 *  - callbacks are a function pointer whose first parameter is the caller's
 *    object, passed together with that object as void *;
 *  - truth values are 32-bit: 0 false, -1 true;
 *  - handle arguments are 32-bit with the handle in the low 16 bits;
 *  - no export ever throws; every failure becomes a status code.
 *
 * Threads: every export must be called on one thread, the host's thread,
 * which runs a Qt event loop (QCoreApplication). The library makes its
 * sockets, serial ports and timers on that thread and calls the callbacks
 * from that thread's loop (between the host's own events or inside one of
 * the library's waits). Waits of the library are nested event loops, so other
 * connections keep receiving meanwhile.
 *
 * Thread messages: a wait of the library ends early on one of the thread
 * messages RUVOCOM_MSG_* (2026 to 2030). A host posts one to its own thread
 * with post_thread_message(). From another thread it posts a QEvent whose
 * type is the message number to the event dispatcher of the library's thread:
 *     QCoreApplication::postEvent(QAbstractEventDispatcher::instance(thread),
 *                                 new QEvent(QEvent::Type(2026)));
 *
 * Names shared with the protocol libraries: modbus.so and ruvobusv3.so export
 * functions of the same names as this library (shutdown_dll, get_dll_info,
 * get_first_device, get_next_device, BluetoothPair, pre_set_adapter_name,
 * pre_set_communication_params). In one ELF process a call by such a name
 * from inside a protocol library binds to the protocol library's own
 * function. Every export of this library is therefore also exported under
 * the same name prefixed with "ruvocom_" (ruvocom_shutdown_dll, ...); the
 * protocol libraries call those.
 *
 * Shutdown is reference-counted: every call of init() counts; shutdown_dll()
 * ends the library's work only when it balances the last counted init() (or
 * when init() was never called explicitly), so one protocol library's
 * shutdown does not close the connections of the other.
 */
#ifndef RUVOCOMLIBRARY_H
#define RUVOCOMLIBRARY_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#define RUVOCOM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define RUVOCOM_OFFSETOF(type, field) offsetof(type, field)
extern "C" {
#else
#include <stddef.h>
#define RUVOCOM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define RUVOCOM_OFFSETOF(type, field) offsetof(type, field)
#endif

#define RUVOCOM_EXPORT __attribute__((visibility("default")))

/* ---- fixed text arrays ------------------------------------------------- */

#ifndef RUVO_TEXT_ARRAYS_DEFINED
#define RUVO_TEXT_ARRAYS_DEFINED
/* Connection names, device addresses, local addresses: 64 characters. */
typedef char TAddress[64];
/* Bus command and reply texts of the protocol libraries: 256 characters. */
typedef char TAnswer[256];
#endif

RUVOCOM_STATIC_ASSERT(sizeof(TAddress) == 64, "TAddress is 64 characters");
RUVOCOM_STATIC_ASSERT(sizeof(TAnswer) == 256, "TAnswer is 256 characters");

/* Size of the receive buffer handed to TReceiveCallback. */
#define RUVOCOM_RECEIVE_PIECE 256

/* ---- connection types (TComType) --------------------------------------- */

#define ComTypeRS232 1
#define ComTypeUDP 2
#define ComTypeUSB 3
#define ComTypeTCP 4
#define ComTypeBluetooth 5

/* ---- status codes -------------------------------------------------------- */

#ifndef RC_OK
#define RC_OK 0
#endif
#define RC_DUPLICATE_NAME 1
#define RC_NO_HANDLE 2
#define RC_TOO_MANY_HANDLES 3
#define RC_TOO_MANY_OF_TYPE 4
#define RC_UNKNOWN_TYPE 5
#define RC_SEND_FAILED 6
#define RC_INVALID_HANDLE 7
#define RC_CONNECT_FAILED 9
#define RC_NOT_CONNECTED 10
#ifndef RC_WRONG_TYPE
#define RC_WRONG_TYPE 12
#endif
#define RC_INVALID_VALUE 13
#define RC_NO_RADIO 14
#define RC_NO_STACK 15
#define RC_PAIRING_FAILED 16
#define RC_PAIRING_FAILED_31 17
#define RC_PAIRING_FAILED_33 18
#define RC_CONFIG_FAILED 19
#define RC_BUSY 20

/* The first handle of an empty table; every value below it is a status. */
#define RUVOCOM_FIRST_HANDLE 100

/* ---- TCP status values (TTCPStatusCallback) ---------------------------- */

#define TCP_STATUS_CONNECTED 0   /* established (error 0), or closed on request */
#define TCP_STATUS_RECEIVE_ERROR 6 /* receiving or sending raised an error */
#define TCP_STATUS_LOST 9        /* connect failed, or the first loss */
#define TCP_STATUS_NOT_CONNECTED 10 /* send_data found the socket not connected */
#define TCP_STATUS_LOST_AGAIN 11 /* every further loss */

/* ---- thread messages that end the library's waits ---------------------- */

#define RUVOCOM_MSG_DISCOVERY_DONE 2026  /* Bluetooth discovery finished or its guard ran out */
#define RUVOCOM_MSG_CONFIG_TIMEOUT 2027  /* a Bluetooth configuration step timed out */
#define RUVOCOM_MSG_CONFIG_ANSWER 2028   /* a Bluetooth configuration answer is complete */
#define RUVOCOM_MSG_LINK_CONNECTED 2029  /* a Bluetooth link is connected */
#define RUVOCOM_MSG_LINK_DISCONNECTED 2030 /* a Bluetooth link was disconnected on request */

/* ---- records -------------------------------------------------------------- */

#pragma pack(push, 1)

/* One found port or device (get_first_device, get_next_device). */
typedef struct tautodetect_info {
    uint16_t typ;          /* 1 COM port, 2 network adapter, 3 FTDI USB, 5 Bluetooth; 0 end of list */
    char adress[64];       /* port name, IP address, USB serial number or Bluetooth address; blank-padded */
    char description[64];  /* adapter/device description or Bluetooth name; blank-padded */
    uint16_t location;     /* USB: low 16 bits of the location id; otherwise 0 */
    uint8_t paired;        /* Bluetooth: 1 when already paired */
} tautodetect_info;

/* Library information (get_dll_info). */
typedef struct TComLibInfo {
    uint16_t info_version;      /* 512 */
    uint32_t reserved;          /* 0 */
    uint16_t supported_types;   /* bit n for type n+1; 29 */
    uint16_t max_connections;   /* 100 */
    uint16_t type_limits[5];    /* 20, 20, 100, 100, 7 */
    uint32_t receive_piece;     /* 256 */
    uint16_t fifty;             /* 50 */
    uint8_t echo_char;          /* the current echo-test character */
    uint16_t usb_poll_interval; /* 30 while a USB connection is open, else 0 */
    int32_t connection_open;    /* truth: a connection is open */
    uint8_t bluetooth_version[4]; /* major, minor, release, build; 0 without Bluetooth layer */
} TComLibInfo;

#pragma pack(pop)

RUVOCOM_STATIC_ASSERT(sizeof(tautodetect_info) == 133, "tautodetect_info is 133 bytes");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(tautodetect_info, typ) == 0, "tautodetect_info.typ");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(tautodetect_info, adress) == 2, "tautodetect_info.adress");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(tautodetect_info, description) == 66, "tautodetect_info.description");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(tautodetect_info, location) == 130, "tautodetect_info.location");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(tautodetect_info, paired) == 132, "tautodetect_info.paired");

RUVOCOM_STATIC_ASSERT(sizeof(TComLibInfo) == 37, "TComLibInfo is 37 bytes");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, reserved) == 2, "TComLibInfo.reserved");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, supported_types) == 6, "TComLibInfo.supported_types");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, max_connections) == 8, "TComLibInfo.max_connections");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, type_limits) == 10, "TComLibInfo.type_limits");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, receive_piece) == 20, "TComLibInfo.receive_piece");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, fifty) == 24, "TComLibInfo.fifty");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, echo_char) == 26, "TComLibInfo.echo_char");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, usb_poll_interval) == 27, "TComLibInfo.usb_poll_interval");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, connection_open) == 29, "TComLibInfo.connection_open");
RUVOCOM_STATIC_ASSERT(RUVOCOM_OFFSETOF(TComLibInfo, bluetooth_version) == 33, "TComLibInfo.bluetooth_version");

/* ---- callbacks ------------------------------------------------------------ */

/* Received bytes: buffer points to 256 bytes of which the first count
 * (1 to 256) are valid; name is the connection's name (serial: the port name
 * as given; TCP: host:port; UDP: sender ip:port; USB: serial number;
 * Bluetooth: the address in parentheses). Longer receptions arrive as
 * consecutive calls of 256 bytes and a last shorter one, in order. */
typedef void (*TReceiveCallback)(void *object, const uint8_t *buffer, int32_t count, const TAddress *name);

/* State of a TCP connection: status TCP_STATUS_* and a WinSock error number. */
typedef void (*TTCPStatusCallback)(void *object, uint16_t handle, int32_t status, int32_t socketError);

/* ---- exports ---------------------------------------------------------------- */

/* Creates the connection manager if none exists; counts one user. */
RUVOCOM_EXPORT void init(void);
/* Opens a connection; result a handle (>= 100) or a status (0 to 9). port is used by type 4 only. */
RUVOCOM_EXPORT int32_t init_connection(int32_t comtype, const TAddress *name, uint16_t port,
                                       TReceiveCallback code, void *object);
/* Writes length bytes; 0 or a status (5, 6, 7, 10). */
RUVOCOM_EXPORT int32_t send_data(int32_t handle, const uint8_t *data, int32_t length);
/* Closes and removes a connection; 0, 5 or 7. */
RUVOCOM_EXPORT int32_t close_connection(int32_t handle);
/* parity 0-4 (none, odd, even, mark, space), databits 7/8, stopbits 0 (one) / 2 (two). */
RUVOCOM_EXPORT int32_t set_communication_params(int32_t handle, int32_t baud, uint16_t parity,
                                                uint16_t databits, uint16_t stopbits);
/* Serial side of a Bluetooth adapter (art must be 5). */
RUVOCOM_EXPORT int32_t pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud,
                                                    uint16_t parity, uint16_t databits, uint16_t stoppbits);
/* Renames a serial Bluetooth adapter. */
RUVOCOM_EXPORT int32_t pre_set_adapter_name(const TAddress *address, const TAddress *name);
RUVOCOM_EXPORT void get_dll_info(TComLibInfo *info);
/* kind: 0 all, 1 COM ports, 2 or 4 network adapters, 3 FTDI devices, 5 Bluetooth adapters. */
RUVOCOM_EXPORT void get_first_device(tautodetect_info *info, uint16_t kind);
RUVOCOM_EXPORT void get_next_device(tautodetect_info *info);
/* Sets the echo-test character (initially 'A'); returns it. */
RUVOCOM_EXPORT uint8_t set_test_char(uint8_t ch);
/* Truth: the connection's converter echoes what is sent. */
RUVOCOM_EXPORT int32_t has_echo(int32_t handle);
/* Truth: the result of the last echo test of the connection. */
RUVOCOM_EXPORT int32_t get_echo_state(int32_t handle);
/* Truth: a connection with this handle is open. */
RUVOCOM_EXPORT int32_t check_handle(int32_t handle);
/* Starts the one UDP receiver; 0, 1 (exists) or 9. */
RUVOCOM_EXPORT int32_t init_udp_receive(const TAddress *localaddress, uint16_t port);
/* Sets the status callback of a TCP connection; 0 or 7. */
RUVOCOM_EXPORT int32_t init_tcp_eventchannel(int32_t handle, TTCPStatusCallback code, void *object);
/* The name under which the connection is kept; "" for an unknown handle. Valid while it is open. */
RUVOCOM_EXPORT const char *get_handle_interface(int32_t handle);
/* Ends the library's work (see reference counting above). */
RUVOCOM_EXPORT void shutdown_dll(void);
/* Pairs the PC with a Bluetooth device: 0, 14, 15, 16, 17, 18 or 20. */
RUVOCOM_EXPORT int32_t BluetoothPair(const TAddress *address);

/* Posts thread message RUVOCOM_MSG_* to the calling thread. */
RUVOCOM_EXPORT void post_thread_message(uint32_t message);

/* The same functions under names that no protocol library uses. */
RUVOCOM_EXPORT void ruvocom_init(void);
RUVOCOM_EXPORT int32_t ruvocom_init_connection(int32_t comtype, const TAddress *name, uint16_t port,
                                               TReceiveCallback code, void *object);
RUVOCOM_EXPORT int32_t ruvocom_send_data(int32_t handle, const uint8_t *data, int32_t length);
RUVOCOM_EXPORT int32_t ruvocom_close_connection(int32_t handle);
RUVOCOM_EXPORT int32_t ruvocom_set_communication_params(int32_t handle, int32_t baud, uint16_t parity,
                                                        uint16_t databits, uint16_t stopbits);
RUVOCOM_EXPORT int32_t ruvocom_pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud,
                                                            uint16_t parity, uint16_t databits, uint16_t stoppbits);
RUVOCOM_EXPORT int32_t ruvocom_pre_set_adapter_name(const TAddress *address, const TAddress *name);
RUVOCOM_EXPORT void ruvocom_get_dll_info(TComLibInfo *info);
RUVOCOM_EXPORT void ruvocom_get_first_device(tautodetect_info *info, uint16_t kind);
RUVOCOM_EXPORT void ruvocom_get_next_device(tautodetect_info *info);
RUVOCOM_EXPORT uint8_t ruvocom_set_test_char(uint8_t ch);
RUVOCOM_EXPORT int32_t ruvocom_has_echo(int32_t handle);
RUVOCOM_EXPORT int32_t ruvocom_get_echo_state(int32_t handle);
RUVOCOM_EXPORT int32_t ruvocom_check_handle(int32_t handle);
RUVOCOM_EXPORT int32_t ruvocom_init_udp_receive(const TAddress *localaddress, uint16_t port);
RUVOCOM_EXPORT int32_t ruvocom_init_tcp_eventchannel(int32_t handle, TTCPStatusCallback code, void *object);
RUVOCOM_EXPORT const char *ruvocom_get_handle_interface(int32_t handle);
RUVOCOM_EXPORT void ruvocom_shutdown_dll(void);
RUVOCOM_EXPORT int32_t ruvocom_BluetoothPair(const TAddress *address);

#ifdef __cplusplus
}
#endif

#endif /* RUVOCOMLIBRARY_H */
