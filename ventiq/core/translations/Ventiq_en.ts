<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>UpLanguageSupport</name>
    <message><source>Version</source><translation>Version</translation></message>
    <message><source>The language catalogue %1 is missing.
Ventiq keeps the language it shows now.</source><translation>The language catalogue %1 is missing.
Ventiq keeps the language it shows now.</translation></message>
    <message><source>The language catalogue %1 cannot be read: %2
Ventiq keeps the language it shows now.</source><translation>The language catalogue %1 cannot be read: %2
Ventiq keeps the language it shows now.</translation></message>
    <message><source>the file is damaged or no catalogue</source><translation>the file is damaged or no catalogue</translation></message>
</context>
<context>
    <name>Tf_Berechtigung</name>
    <message><source>Hilfe</source><translation>Help</translation></message>
    <message><source>Konfiguration</source><translation>Configuration</translation></message>
</context>
<context>
    <name>Tf_ViewRechte</name>
    <message><source>Konfiguration</source><translation>Configuration</translation></message>
    <message><source>Anwender</source><translation>User</translation></message>
    <message><source>Schreibrechte</source><translation>Write rights</translation></message>
    <message>
        <source>View User-Rechte</source>
        <translation>View user rights</translation>
    </message>
</context>
<context>
    <name>Tf_FanStruktur</name>
    <message>
        <source>Zone einfügen</source>
        <translation>Insert zone</translation>
    </message>
    <message>
        <source>Zone leeren</source>
        <translation>Clear zone</translation>
    </message>
    <message>
        <source>Zone löschen</source>
        <translation>Delete zone</translation>
    </message>
</context>
<context>
    <name>Tf_Struktur</name>
    <message numerus="yes">
        <source>%n failure(s) could not be written to the database yet. Wait for the database server, or quit now and keep them in the journal? They are written to the failure list at the next start.</source>
        <translation>
            <numerusform>%n failure could not be written to the database yet. Wait for the database server, or quit now and keep it in the journal? It is written to the failure list at the next start.</numerusform>
            <numerusform>%n failures could not be written to the database yet. Wait for the database server, or quit now and keep them in the journal? They are written to the failure list at the next start.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Waiting for the database server: %n failure(s)</source>
        <translation>
            <numerusform>Waiting for the database server: %n failure</numerusform>
            <numerusform>Waiting for the database server: %n failures</numerusform>
        </translation>
    </message>
    <message>
        <source>Zeige Rechte</source>
        <translation>Show rights</translation>
    </message>
    <message>
        <source>FCL-Befehl senden</source>
        <translation>Send FCL command</translation>
    </message>
    <message>
        <source>FCL-Skript senden</source>
        <translation>Send FCL script</translation>
    </message>
    <message>
        <source>FCL Attribute</source>
        <translation>FCL attributes</translation>
    </message>
    <message>
        <source>FCL Befehl</source>
        <translation>FCL command</translation>
    </message>
</context>
<context>
    <name>Tf_fclattribute</name>
    <message>
        <source>FCL Attribute</source>
        <translation>FCL attributes</translation>
    </message>
</context>
<context>
    <name>TFrmAddFan</name>
    <message>
        <source>X and Y position for the fab view need to be specified.</source>
        <translation>X and Y position on the floor plan need to be specified.</translation>
    </message>
    <message>
        <source>waagerecht</source>
        <translation>horizontal</translation>
    </message>
    <message>
        <source>senkrecht</source>
        <translation>vertical</translation>
    </message>
</context>
<context>
    <name>DeviceTypes</name>
    <message>
        <source>keine Gerätekennung</source>
        <translation>no device type</translation>
    </message>
    <message>
        <source>ruvoBUS V3 Ventilator</source>
        <translation>ruvoBUS V3 fan</translation>
    </message>
    <message>
        <source>MODBUS Ventilator</source>
        <translation>MODBUS fan</translation>
    </message>
</context>
<context>
    <name>Tf_RelaisboxMockForm</name>
    <message>
        <source>Simulation Relaisbox</source>
        <translation>Relay box simulation</translation>
    </message>
    <message>
        <source>Relais</source>
        <translation>Relay</translation>
    </message>
    <message>
        <source>Vorhanden (0/1)</source>
        <translation>Present (0/1)</translation>
    </message>
    <message>
        <source>0: fehlt, 1: da, 2: Grp. o. Rel.</source>
        <translation>0: missing, 1: present, 2: group w/o relay</translation>
    </message>
    <message>
        <source>I/O Gruppen (hex)</source>
        <translation>I/O groups (hex)</translation>
    </message>
    <message>
        <source>Relais (hex)</source>
        <translation>Relays (hex)</translation>
    </message>
    <message>
        <source>Digitaleingänge (hex)</source>
        <translation>Digital inputs (hex)</translation>
    </message>
    <message>
        <source>&amp;Anzeige aktualisieren</source>
        <translation>&amp;Refresh view</translation>
    </message>
    <message>
        <source>&amp;Daten aktualisieren</source>
        <translation>&amp;Take data</translation>
    </message>
    <message>
        <source>'%1' ist kein gültiger Hexadezimalwert (Zeile %2, Spalte %3)</source>
        <translation>'%1' is not a valid hexadecimal value (row %2, column %3)</translation>
    </message>
    <message>
        <source>Status %1 ist nicht 0, 1 oder 2 (Zeile %2)</source>
        <translation>Status %1 is not 0, 1 or 2 (row %2)</translation>
    </message>
    <message>
        <source>Falsche Eingabe. Fehler: %1</source>
        <translation>Wrong input. Error: %1</translation>
    </message>
</context>
<context>
    <name>TAuthorization</name>
    <message>
        <source>Anlagenverwaltung</source>
        <translation>Plant management</translation>
    </message>
    <message>
        <source>Anzeige</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Softwarewartung</source>
        <translation>Software maintenance</translation>
    </message>
    <message>
        <source>Softwareeinstellungen</source>
        <translation>Software settings</translation>
    </message>
    <message>
        <source>Konfigurationen pflegen</source>
        <translation>Maintain configurations</translation>
    </message>
    <message>
        <source>Dravik pflegen</source>
        <translation>Maintain dravik</translation>
    </message>
    <message>
        <source>Hardwareschnittstellen/wandler pflegen</source>
        <translation>Maintain hardware interfaces/converters</translation>
    </message>
    <message>
        <source>Lüfterzonen pflegen</source>
        <translation>Maintain fan zones</translation>
    </message>
    <message>
        <source>Lüfterzuordnung pflegen</source>
        <translation>Maintain fan assignment</translation>
    </message>
    <message>
        <source>Lüfter pflegen</source>
        <translation>Maintain fans</translation>
    </message>
    <message>
        <source>Anlage exportieren</source>
        <translation>Export plant</translation>
    </message>
    <message>
        <source>Anlage importieren</source>
        <translation>Import plant</translation>
    </message>
    <message>
        <source>Anzeigeeinstellungen temporär ändern</source>
        <translation>Change display settings temporarily</translation>
    </message>
    <message>
        <source>Lüfterinformationen pflegen</source>
        <translation>Maintain fan information</translation>
    </message>
    <message>
        <source>Anzeigeeinstellungen speichern</source>
        <translation>Save display settings</translation>
    </message>
    <message>
        <source>Farbpalette pflegen</source>
        <translation>Maintain colour palette</translation>
    </message>
    <message>
        <source>System Debuggen</source>
        <translation>Debug system</translation>
    </message>
    <message>
        <source>Datenbank Sicherung</source>
        <translation>Database backup</translation>
    </message>
    <message>
        <source>Datenbank Wiederherstellung</source>
        <translation>Database restore</translation>
    </message>
    <message>
        <source>Datenbank Konsistenzprüfung</source>
        <translation>Database consistency check</translation>
    </message>
    <message>
        <source>Manuelle Softwareaktualisierung</source>
        <translation>Manual software update</translation>
    </message>
    <message>
        <source>Softwareentwickler Testfunktionen</source>
        <translation>Software developer test functions</translation>
    </message>
    <message>
        <source>Fehlerlog Aufräumen</source>
        <translation>Clean up failure log</translation>
    </message>
    <message>
        <source>Uhrzeit und Wochentag manipulieren</source>
        <translation>Manipulate time and day of week</translation>
    </message>
    <message>
        <source>Fehlerreaktionen</source>
        <translation>Failure reactions</translation>
    </message>
    <message>
        <source>E-Mail Server</source>
        <translation>E-mail server</translation>
    </message>
    <message>
        <source>E-Mail Empfänger</source>
        <translation>E-mail recipients</translation>
    </message>
    <message>
        <source>E-Mail Absender</source>
        <translation>E-mail sender</translation>
    </message>
    <message>
        <source>Benutzeroberfläche</source>
        <translation>User interface</translation>
    </message>
    <message>
        <source>Benutzerverwaltung eigene Konfiguration</source>
        <translation>User administration, own configuration</translation>
    </message>
    <message>
        <source>Benutzerverwaltung beliebige Konfiguration</source>
        <translation>User administration, any configuration</translation>
    </message>
    <message>
        <source>Programmsprache</source>
        <translation>Program language</translation>
    </message>
    <message>
        <source>Eigenes Passwort</source>
        <translation>Own password</translation>
    </message>
    <message>
        <source>Fremdes Passwort eigene Konfiguration</source>
        <translation>Other user's password, own configuration</translation>
    </message>
    <message>
        <source>Abmelden</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Programm sperren</source>
        <translation>Lock program</translation>
    </message>
    <message>
        <source>Eigene Berechtigungen auflisten</source>
        <translation>List own rights</translation>
    </message>
    <message>
        <source>Fremde Berechtigungen auflisten</source>
        <translation>List other users' rights</translation>
    </message>
    <message>
        <source>Fremdes Passwort fremde Konfiguration</source>
        <translation>Other user's password, other configuration</translation>
    </message>
    <message>
        <source>Selektierte Fehler löschen</source>
        <translation>Delete selected failures</translation>
    </message>
    <message>
        <source>Fehler quittieren</source>
        <translation>Acknowledge failures</translation>
    </message>
    <message>
        <source>Ventilatordaten setzen</source>
        <translation>Set fan data</translation>
    </message>
    <message>
        <source>Zeitschaltuhr Einstellen</source>
        <translation>Set time switch</translation>
    </message>
    <message>
        <source>Einstellungen protokollieren</source>
        <translation>Log settings</translation>
    </message>
    <message>
        <source>IO Funktionen einstellen</source>
        <translation>Set IO functions</translation>
    </message>
    <message>
        <source>Sammelstörmeldung quittieren</source>
        <translation>Acknowledge collective failure signal</translation>
    </message>
    <message>
        <source>OPC und Webzugriff konfigurieren</source>
        <translation>Configure OPC and web access</translation>
    </message>
    <message>
        <source>OPC Statistikdaten zurücksetzen</source>
        <translation>Reset OPC statistics</translation>
    </message>
    <message>
        <source>Anzeige Kommunikationsstatistik</source>
        <translation>Show communication statistics</translation>
    </message>
    <message>
        <source>Auto-Login Benutzer ändern</source>
        <translation>Change auto-login user</translation>
    </message>
    <message>
        <source>RFID Passwort</source>
        <translation>RFID password</translation>
    </message>
</context>
<context>
    <name>TFrmEditFan</name>
    <message numerus="yes">
        <source>%n record(s) changed</source>
        <translation>
            <numerusform>%n record changed</numerusform>
            <numerusform>%n records changed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n changes are not saved yet.<byte value="xd"/>
Save those now?</source>
        <translation>
            <numerusform>%n change is not saved yet.<byte value="xd"/>
Save it now?</numerusform>
            <numerusform>%n changes are not saved yet.<byte value="xd"/>
Save those now?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TFanEdit</name>
    <message numerus="yes">
        <source>%n changes are pending.<byte value="xd"/>
These will be discarded.<byte value="xd"/>
Carry out this action now?</source>
        <translation>
            <numerusform>%n change is pending.<byte value="xd"/>
It will be discarded.<byte value="xd"/>
Carry out this action now?</numerusform>
            <numerusform>%n changes are pending.<byte value="xd"/>
These will be discarded.<byte value="xd"/>
Carry out this action now?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UserGroups</name>
    <message><source>Administrator</source><translation>Administrator</translation></message>
    <message><source>Service</source><translation>Service</translation></message>
    <message><source>Bediener</source><translation>Operator</translation></message>
    <message><source>Beobachter</source><translation>Observer</translation></message>
</context>
<context>
    <name>Tf_FehlerListe</name>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n entry</numerusform>
            <numerusform>%n entries</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TFrmNewKonfiguration</name>
    <message>
        <source>You have not specified any graphics file for the fab view.<byte value="xd"/>
Without floor plan no graphical editing is possible!<byte value="xd"/>
A CSV file can be loaded.<byte value="xd"/>
Shall the configuration be created without<byte value="xd"/>
floor plan now?</source>
        <translation>You have not specified any graphics file for the floor plan.<byte value="xd"/>
Without floor plan no graphical editing is possible!<byte value="xd"/>
A CSV file can be loaded.<byte value="xd"/>
Shall the configuration be created without<byte value="xd"/>
floor plan now?</translation>
    </message>
</context>
</TS>
