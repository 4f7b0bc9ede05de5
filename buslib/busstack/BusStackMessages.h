#pragma once
// Message table of a protocol library's event source: the same fifteen texts
// in both libraries, under the library's own base and with its file name.
// Expands to an array initialiser; BASE and DLL are the base id and the file
// name as a string literal.

#define BUSSTACK_MESSAGES(BASE, DLL)                                                                              \
    {                                                                                                             \
        {BASE + 1, DLL " Version %1 geladen von %2"},                                                             \
        {BASE + 2, DLL " Version %1 entladen von %2"},                                                            \
        {BASE + 3, "Fehler beim Verbindungsaufbau: %1"},                                                          \
        {BASE + 4, "Erfolgreicher Verbindungsaufbau zu %1. Echomodus ist: %2"},                                  \
        {BASE + 5, "Aufruf von Send hat falsches Parameterformat. Inhalt: %1 Ziel: %2"},                          \
        {BASE + 6, "Daten senden. Adresse=%1 Befehl=%2 Daten=%3 Bereich =%4"},                                    \
        {BASE + 7, "Daten fehlen oder sind nicht im Hex Format"},                                                 \
        {BASE + 8, "Fehlerhafte Daten von %2 empfangen: %1"},                                                     \
        {BASE + 9, "Fehler beim Verbindungsabbau zu %1."},                                                        \
        {BASE + 10, "Erfolgreicher Verbindungsabbau für %1. "},                                                  \
        {BASE + 11, "Gültges Paket empfangen. Lüfteradresse = %1, Paketinhalt=%2, Wandler = %3"},               \
        {BASE + 12, "Fehler beim Freigeben der Verbindungsliste. Grund: %1"},                                     \
        {BASE + 13, "Befehl in Antwort stimmt nicht mit Befehl in Abfrage überein."},                            \
        {BASE + 14, "QueryPerformanceFrequence fehlgeschlagen"},                                                  \
        {BASE + 15, "Fehler in Get_DLL_Info"},                                                                    \
    }
