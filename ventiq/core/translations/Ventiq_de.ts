<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TolvaData</name>
    <message><source>Login failed.</source><translation>Anmeldung fehlgeschlagen.</translation></message>
    <message><source>Wrong username/password 
or user is locked.</source><translation>Falscher Benutzername/Passwort 
oder Benutzer gesperrt.</translation></message>
    <message><source>No connection to database</source><translation>Keine Verbindung zur Datenbank</translation></message>
    <message><source>Undefined error</source><translation>Undefinierter Fehler</translation></message>
    <message><source>Connection lost</source><translation>Verbindung verloren</translation></message>
    <message><source>Connection reestablished</source><translation>Verbindung wiederhergestellt</translation></message>
    <message><source>Computer address:</source><translation>Rechneradresse:</translation></message>
    <message><source>Type of connection:</source><translation>Verbindungsart:</translation></message>
    <message><source>Control connection</source><translation>Steuerverbindung</translation></message>
    <message><source>Data connection</source><translation>Datenverbindung</translation></message>
    <message><source>Error</source><translation>Fehler</translation></message>
    <message><source>Success</source><translation>Erfolgreich</translation></message>
    <message><source>Authentication failure</source><translation>Authentifizierungsfehler</translation></message>
    <message><source>Fan</source><translation>Ventilator</translation></message>
    <message><source>Date</source><translation>Datum</translation></message>
    <message><source>Time</source><translation>Zeit</translation></message>
    <message><source>Failure report</source><translation>Fehlerbericht</translation></message>
</context>
<context>
    <name>TStandInLogin</name>
    <message><source>Login</source><translation>Anmeldung</translation></message>
    <message><source>Configuration:</source><translation>Konfiguration:</translation></message>
    <message><source>User name:</source><translation>Benutzername:</translation></message>
    <message><source>Password:</source><translation>Passwort:</translation></message>
    <message><source>Language:</source><translation>Sprache:</translation></message>
    <message><source>&amp;Login</source><translation>&amp;Anmelden</translation></message>
    <message><source>&amp;Cancel</source><translation>&amp;Abbrechen</translation></message>
</context>
<context>
    <name>Tf_InterfaceConfigurationAction</name>
    <message><source>Configuring interface, please wait...</source><translation>Schnittstelle wird konfiguriert, bitte warten...</translation></message>
    <message><source>Action</source><translation>Aktion</translation></message>
    <message><source>Waiting...</source><translation>Warte...</translation></message>
    <message><source>Timeout</source><translation>Zeitüberschreitung</translation></message>
</context>
<context>
    <name>UpLanguageSupport</name>
    <message><source>Version</source><translation>Version</translation></message>
</context>
<context>
    <name>StringTable</name>
    <message><source>Timeout</source><translation>Zeitüberschreitung</translation></message>
    <message><source>Fan failure</source><translation>Ventilatorfehler</translation></message>
    <message><source>Motor blocked</source><translation>Motor blockiert</translation></message>
    <message><source>Overtemperature</source><translation>Übertemperatur</translation></message>
    <message><source>Current speed</source><translation>Aktuelle Drehzahl</translation></message>
    <message><source>Parameters</source><translation>Parameter</translation></message>
    <message><source>Service</source><translation>Service</translation></message>
</context>
</TS>
