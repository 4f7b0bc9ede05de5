/*
 * Holds the German texts of the transport library's events, keyed by event number. The library
 * logs a number with a list of arguments, as in event 1009 with the connection's name, and the
 * text here gives the sentence around them. Nothing is computed or changed at run time:
 * MessageTable() hands out a view of one constant array.
 */
#include "buslib/transport/Messages.h"

namespace ruvocom {

namespace {
// Rows stand in ascending order without gaps. The numbers are written out at the calls, so a
// changed or reused number puts the wrong sentence under an event. %1, %2 and %3 are places for
// the arguments, numbered as the caller lists them and not as they appear: 1006 is called with the
// name and then the error text, while 1016 and 1021 print %2 before %1, so their second argument
// comes first in the sentence. A new placeholder needs a matching argument at each call of that
// number.
const buslib::TEventMessage kMessages[] = {
    {1000, "%1"},
    {1001, "ruvocomlibrary.dll \r\nVersion %1 \r\ngeladen von %2"},
    {1002, "ruvocomlibrary.dll \r\nVersion %1 \r\nentladen von %2"},
    {1003, "Globale Verwaltung gestartet. PID = %1."},
    {1004, "Globale Verwaltung beendet. PID = %1."},
    {1005, "Globale Verwaltung via WM_QUIT beendet. PID = %1."},
    {1006, "Fehler beim TCP/UDP-Verbindungsaufbau zu %1. Fehlermeldung: %2"},
    {1007, "Fehler beim Erzeugen eines Kommunikationshandles: %1"},
    {1008, "Timeoutfehler beim Verbindungsaufbau zu %1"},
    {1009, "Erfolgreicher Verbindungsaufbau zu %1"},
    {1010, "Timeoutfehler bei Verbindungsabbau. Verbindung: %1"},
    {1011, "Erfolgreicher Verbindungsabbau von %1"},
    {1012, "Fehler beim Verbindungsabbau. Schnittstelle: %1 Fehlermeldung: %2"},
    {1013, "USB Fehler. Adresse: %1 Art: %2 Aktion: %3"},
    {1014, "Fehler beim DLL Entladen: %1"},
    {1015, "Ungültiges Handle für Sendevorgang: %1"},
    {1016, "Daten senden an %2: %1"},
    {1017, "Unbekannter Verbindungstyp. Adresse: %1"},
    {1018, "Fehler beim Senden von Daten an %1, Grund: %2"},
    {1019, "Versuchter Verbindungsabbau. Handle ist ungültig: %1"},
    {1020, "Neues Echo-Test Zeichen: %1"},
    {1021, "Daten empfangen an %2: %1"},
    {1022, "Fehler beim Initialisieren des UDP-Datenempfangs an %1. Fehler: %2"},
    {1023, "Timeoutfehler beim Initialisieren des Datenempfangs an %1"},
    {1024, "UDP-Datenempfang initialisiert an %1."},
    {1025, "UDP-Datenempfang beendet."},
    {1026, "Handle des Empfängers nicht gefunden. Ziel: %1"},
    {1027, "FTD2XX.DLL konnte nicht geladen werden."},
    {1028, "FTD2XX.DLL wurde geladen."},
    {1029, "Fehler beim Aufbau einer Bluetooth Verbindung zu: %1 Fehlercode: %2"},
    {1030, "Fehler beim Verbindungsabbau. Verbindungstyp: %1 Fehlermeldung: %2"},
    {1031, "FTD2XX.DLL wurde entladen."},
    {1032, "Fehler beim Entladen des USB Treibers. Meldung: %1"},
    {1033, "Autodetect durchgeführt. Erster Fund: %1"},
    {1034, "Funktion nicht gefunden: %1"},
    {1035, "Timeout bei Konfigurationsoperation. Bisher empfangen: %1"},
    {1036, "Unbekannter Verbindungstyp für Echo-Test."},
    {1037, "Echomodus für Wandler an %1 ist %2"},
    {1038, "Neude Baudrate für Verbindung %1 ist %2."},
    {1039, "Fehler bei Nachrichtenverarbeitung: %1"},
    {1040, "Fehler beim Datenempfang: %1"},
    {1041, "Fehler beim Echomodus-Test: %1"},
    {1042, "Erfolgreicher TCP-Verbindungsaufbau zu %1"},
    {1043, "Bluetooth API erfolgreich initialisiert. Verfügbare Stacks: %1"},
    {1044, "Bluetooth API konnte nicht initialisiert werden da kein Stack vorhanden oder API kann nicht geladen werden"},
    {1045, "Bluetooth API entladen"},
    {1046, "Fehler beim Ermitteln lokaler Funkmodule. Fehlercode: %1"},
    {1047, "Kein Bluetooth Modul auf dem PC gefunden"},
    {1048, "Kommunikationseinstellungen erfolgreich geändert"},
    {1049, "Konfigurationsbefehl erfolgreich quittiert: %1"},
    {1050, "Pairing fehlgeschlagen. Fehlercode: %1"},
    {1051, "Bluetooth Adapter Name erfolgreich geändert"},
    {1052, "Bluetooth Pairing Thread erzeugt"},
    {1053, "Bluetooth Pairing Thread freigegeben"},
    {1054, "Koppelungsanfrage von %1 Koppelungsart %2 Pin: %3"},
    {1055, "Koppelung mit %1 erfolgreich."},
    {1056, "Fehler bei Koppüelung mit %1. Fehlercode: %2. Message: %3."},
    {1057, "Gerät %1 fragt nach Pin. Koppelungsstatus: %2"},
    {1058, "Erfolgreicher Verbindungsaufbau"},
    {1059, "Verbindungsaufbau für Koppelung mit %1 ausgelöst"},
    {1060, "Pairingthread ende"},
    {1061, "Timeout in Pairingthread"},
    {1062, "Ergebnis Koppelung: %1"},
    {1063, "Pairing zu %1 ausgelöst."},
};
} // namespace

std::span<const buslib::TEventMessage> MessageTable()
{
    // The span takes its length from the array, so a new row needs no count to be changed. It
    // points at the array itself, which has static storage; no caller has to free or copy it.
    return kMessages;
}

} // namespace ruvocom
