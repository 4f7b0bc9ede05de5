<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>UpLanguageSupport</name>
    <message><source>Version</source><translation>Version</translation></message>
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
</context>
</TS>
