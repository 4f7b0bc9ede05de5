<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>InterfaceList</name>
    <message>
        <location filename="../InterfaceList.cpp" line="17"/>
        <source>invalid/unknown value!</source>
        <translation>ungültiger/unbekannter Wert!</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <location filename="../StringTable.cpp" line="27"/>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="33"/>
        <source>Fan failure</source>
        <translation>Ventilatorfehler</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="34"/>
        <source>Motor blocked</source>
        <translation>Motor blockiert</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="35"/>
        <source>Overtemperature</source>
        <translation>Übertemperatur</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="45"/>
        <location filename="../StringTable.cpp" line="75"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="46"/>
        <location filename="../StringTable.cpp" line="76"/>
        <source>Current speed</source>
        <translation>Aktuelle Drehzahl</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="42"/>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="18"/>
        <source>No failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="19"/>
        <source>Syntax error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="20"/>
        <source>Attribute not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="21"/>
        <source>Wrong parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="22"/>
        <source>Wrong command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="23"/>
        <source>Conversion error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="24"/>
        <source>No permission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="25"/>
        <source>Value out of range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="26"/>
        <source>Data width not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="28"/>
        <source>FCL syntax error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="29"/>
        <source>Wrong interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="30"/>
        <source>Data crash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="31"/>
        <source>Data set error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="32"/>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="36"/>
        <source>Phase failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="37"/>
        <source>Hall sensor failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="38"/>
        <source>Temperature high</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="39"/>
        <source>Speed limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="40"/>
        <source>Line voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="41"/>
        <source>Operating values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="43"/>
        <location filename="../StringTable.cpp" line="116"/>
        <source>Sensor control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="44"/>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="47"/>
        <location filename="../StringTable.cpp" line="77"/>
        <source>Current PWM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="48"/>
        <location filename="../StringTable.cpp" line="78"/>
        <source>Set value PWM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="49"/>
        <location filename="../StringTable.cpp" line="79"/>
        <source>Set value RPM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="50"/>
        <location filename="../StringTable.cpp" line="80"/>
        <source>Start PWM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="51"/>
        <source>Fan address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="52"/>
        <source>Fan group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="53"/>
        <location filename="../StringTable.cpp" line="82"/>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="54"/>
        <source>Control range P1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="55"/>
        <source>P factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="56"/>
        <source>I factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="57"/>
        <source>P factor multiplier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="58"/>
        <source>D factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="59"/>
        <source>Control options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="60"/>
        <source>P factor limiter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="61"/>
        <source>Operating hours high</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="62"/>
        <source>Operating hours mid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="63"/>
        <source>Operating hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="64"/>
        <source>Sensor calibration 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="65"/>
        <source>Sensor calibration 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="66"/>
        <source>Sensor calibration 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="67"/>
        <source>Sensor calibration 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="68"/>
        <source>Sensor calibration 5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="69"/>
        <source>Sensor calibration 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="70"/>
        <source>Sensor calibration 7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="71"/>
        <source>Sensor calibration 8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="72"/>
        <source>Sensor value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="73"/>
        <source>Firmware revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="74"/>
        <location filename="../StringTable.cpp" line="113"/>
        <source>Set value of the IO function</source>
        <translation>Sollwert der IO-Funktion</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="114"/>
        <source>Identification</source>
        <translation>Identifikation</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="81"/>
        <source>Device address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="83"/>
        <source>Operating mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="84"/>
        <source>Sensor setpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="85"/>
        <source>Sensor range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="86"/>
        <source>Max speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="87"/>
        <source>Min speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="88"/>
        <source>Configuration bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="89"/>
        <source>Alarm relay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="90"/>
        <source>Fan name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="91"/>
        <source>Serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="92"/>
        <source>Motor temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="93"/>
        <source>Power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="94"/>
        <source>Failure latch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="95"/>
        <source>Supply voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="96"/>
        <source>Hardware revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="97"/>
        <source>Type text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="98"/>
        <source>Firmware text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="99"/>
        <source>Set value float</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="100"/>
        <source>Failure pointer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="101"/>
        <source>Last failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="102"/>
        <source>Last failure hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="103"/>
        <source>Warning enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="104"/>
        <source>Active warnings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="105"/>
        <source>Nominal speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="106"/>
        <source>Nominal airflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="107"/>
        <source>Current airflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="108"/>
        <source>Firmware build</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="109"/>
        <source>Firmware version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="110"/>
        <source>Inlet temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="111"/>
        <source>Internal key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="112"/>
        <source>Factory max speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="115"/>
        <source>Speed control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="117"/>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="118"/>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reduction factor</source>
        <translation>Reduktionsfaktor</translation>
    </message>
    <message>
        <source>Internal parameter set</source>
        <translation>Interner Parametersatz</translation>
    </message>
    <message>
        <source>Current set value RPM</source>
        <translation>Aktueller Sollwert U/min</translation>
    </message>
    <message>
        <source>Parameter set 1</source>
        <translation>Parametersatz 1</translation>
    </message>
    <message>
        <source>Parameter set 2</source>
        <translation>Parametersatz 2</translation>
    </message>
    <message>
        <location filename="../StringTable.cpp" line="119"/>
        <source>Minimum speed must be below the maximum speed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFCLAnswerHandler</name>
    <message>
        <location filename="../FCLAnswerHandler.cpp" line="503"/>
        <source>n/a</source>
        <translation>n/v</translation>
    </message>
</context>
<context>
    <name>TStandInLogin</name>
    <message>
        <location filename="../StandIn.cpp" line="62"/>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="63"/>
        <source>Configuration:</source>
        <translation>Konfiguration:</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="64"/>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="65"/>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="66"/>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="67"/>
        <source>&amp;Login</source>
        <translation>&amp;Anmelden</translation>
    </message>
    <message>
        <location filename="../StandIn.cpp" line="68"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TStandInMainWindow</name>
    <message>
        <location filename="../StandIn.cpp" line="138"/>
        <source>Logged in as %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TStructureTreeController</name>
    <message>
        <location filename="../StructureTreeController.cpp" line="85"/>
        <source>No zones are present (saved) in this <byte value="xd"/>
configuration yet.</source>
        <translation>In dieser Konfiguration sind noch keine Zonen <byte value="xd"/>
vorhanden (gespeichert).</translation>
    </message>
    <message>
        <location filename="../StructureTreeController.cpp" line="244"/>
        <source>Reading the fans was refused; the installation is shown incomplete.</source>
        <translation>Das Lesen der Ventilatoren wurde abgewiesen; die Anlage wird unvollständig angezeigt.</translation>
    </message>
    <message>
        <location filename="../StructureTreeController.cpp" line="735"/>
        <source>All subsequent entries of &quot;%1&quot; will be deleted.</source>
        <translation>Alle untergeordneten Einträge von &quot;%1&quot; werden gelöscht.</translation>
    </message>
    <message>
        <location filename="../StructureTreeController.cpp" line="736"/>
        <source>All subsequent entries of &quot;%1&quot; and the node itself will be deleted.</source>
        <translation>Alle untergeordneten Einträge von &quot;%1&quot; und der Knoten selbst werden gelöscht.</translation>
    </message>
</context>
<context>
    <name>Tf_InterfaceConfigurationAction</name>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="100"/>
        <source>Configuring interface, please wait...</source>
        <translation>Schnittstelle wird konfiguriert, bitte warten...</translation>
    </message>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="101"/>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="101"/>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="102"/>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="127"/>
        <source>Waiting...</source>
        <translation>Warte...</translation>
    </message>
    <message>
        <location filename="../InterfaceConfigurationAction.cpp" line="67"/>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
</context>
<context>
    <name>Tf_Wait</name>
    <message>
        <location filename="../WaitWindow.cpp" line="53"/>
        <source>Loading configuration data</source>
        <translation>Konfigurationsdaten werden geladen</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="55"/>
        <source>The data of your configuration is being read. Please wait a moment.</source>
        <translation>Die Daten Ihrer Konfiguration werden gelesen. Bitte warten Sie einen Moment.</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="58"/>
        <source>Loading configuration</source>
        <translation>Konfiguration wird geladen</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="64"/>
        <source>Initializing control computer</source>
        <translation>Steuerrechner werden initialisiert</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="75"/>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="78"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="210"/>
        <source>Connection already exists</source>
        <translation>Verbindung besteht bereits</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="211"/>
        <source>Memory is full</source>
        <translation>Speicher ist voll</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="212"/>
        <source>Max number of handles reached</source>
        <translation>Maximale Anzahl an Handles erreicht</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="213"/>
        <source>Max number of RS232 connections reached</source>
        <translation>Maximale Anzahl an RS232-Verbindungen erreicht</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="214"/>
        <source>Unknown interface type</source>
        <translation>Unbekannter Schnittstellentyp</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="215"/>
        <source>Invalid handle</source>
        <translation>Ungültiges Handle</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="216"/>
        <source>Timeout</source>
        <translation type="unfinished">Zeitüberschreitung</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="217"/>
        <source>Error during creation of connection</source>
        <translation>Fehler beim Aufbau der Verbindung</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="218"/>
        <source>Wrong connection type for operation</source>
        <translation>Falscher Verbindungstyp für diese Operation</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="219"/>
        <source>Wrong parameter(s)</source>
        <translation>Falsche(r) Parameter</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="220"/>
        <source>Unknown failure</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="227"/>
        <source>Error during establishment of database connection</source>
        <translation>Fehler beim Aufbau der Datenbankverbindung</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="228"/>
        <source>Server does not contain any interfaces</source>
        <translation>Der Server enthält keine Schnittstellen</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="229"/>
        <source>Failure during loading of interface information</source>
        <translation>Fehler beim Laden der Schnittstelleninformationen</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="230"/>
        <source>Failure while loading a DLL</source>
        <translation>Fehler beim Laden einer Bibliothek</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="231"/>
        <source>Failure during establishment of a communication connection</source>
        <translation>Fehler beim Aufbau einer Kommunikationsverbindung</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="232"/>
        <source>Draviksoftware too old?</source>
        <translation>Draviksoftware zu alt?</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="233"/>
        <source>Database type not supported</source>
        <translation>Datenbanktyp wird nicht unterstützt</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="234"/>
        <source>No path to database file specified</source>
        <translation>Kein Pfad zur Datenbankdatei angegeben</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="237"/>
        <source>Failure during connection establishment</source>
        <translation>Fehler beim Verbindungsaufbau</translation>
    </message>
    <message>
        <location filename="../WaitWindow.cpp" line="319"/>
        <source>Failure during initialisation of the communication connections.</source>
        <translation>Fehler bei der Initialisierung der Kommunikationsverbindungen.</translation>
    </message>
</context>
<context>
    <name>Tf_WaitDlg</name>
    <message>
        <location filename="../WaitWindow.cpp" line="387"/>
        <source>Please wait while configuration data will be reloaded...</source>
        <translation>Bitte warten Sie, während die Konfigurationsdaten neu geladen werden...</translation>
    </message>
</context>
<context>
    <name>TolvaData</name>
    <message>
        <location filename="../TolvaData.cpp" line="346"/>
        <source>Login failed.</source>
        <translation>Anmeldung fehlgeschlagen.</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="341"/>
        <source>No connection to database</source>
        <translation>Keine Verbindung zur Datenbank</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="343"/>
        <source>Undefined error</source>
        <translation>Undefinierter Fehler</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="730"/>
        <source>Connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="730"/>
        <source>Connection reestablished</source>
        <translation>Verbindung wiederhergestellt</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="731"/>
        <source>Computer address:</source>
        <translation>Rechneradresse:</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="731"/>
        <source>Type of connection:</source>
        <translation>Verbindungsart:</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="727"/>
        <source>Control connection</source>
        <translation>Steuerverbindung</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="76"/>
        <source>No Bluetooth module on this PC found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="77"/>
        <source>Failure during Bluetooth initialization</source>
        <translation>Fehler bei der Bluetooth-Initialisierung</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="78"/>
        <source>General pairing failure/device no longer available?</source>
        <translation>Allgemeiner Kopplungsfehler/Gerät nicht mehr verfügbar?</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="80"/>
        <source>Access denied by Bluetooth adaptor</source>
        <translation>Zugriff vom Bluetooth-Adapter verweigert</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="81"/>
        <source>Failure during device configuration</source>
        <translation>Fehler bei der Gerätekonfiguration</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="82"/>
        <source>No Bluetooth stack loaded</source>
        <translation>Kein Bluetooth-Stack geladen</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="83"/>
        <source>Wrong MAC Address</source>
        <translation>Falsche MAC-Adresse</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="84"/>
        <source>Unknown failure. Code: %1</source>
        <translation>Unbekannter Fehler. Code: %1</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="155"/>
        <source>No help is installed.</source>
        <translation>Es ist keine Hilfe installiert.</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="191"/>
        <location filename="../TolvaData.cpp" line="208"/>
        <location filename="../TolvaData.cpp" line="215"/>
        <source>Installation is broken, reinstall!<byte value="xd"/>
Reason: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="231"/>
        <source>Could not open connection<byte value="xd"/>
to database.<byte value="xd"/>
The application will be aborted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="257"/>
        <source>Test of e-mail functionality</source>
        <translation>Test der E-Mail-Funktion</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="257"/>
        <source>This is a test mail sent from Ventiq. Please do not respond!</source>
        <translation>Dies ist eine Testmail von Ventiq. Bitte nicht antworten!</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="258"/>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="258"/>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="258"/>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="258"/>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="259"/>
        <source>Contents of failure list (possibly filtered)</source>
        <translation>Inhalt der Fehlerliste (eventuell gefiltert)</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="259"/>
        <source>Contents of failure list</source>
        <translation>Inhalt der Fehlerliste</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="260"/>
        <source>Please check the failure list of Ventiq for possible other failures...</source>
        <translation>Bitte die Fehlerliste von Ventiq auf weitere Fehler prüfen...</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="340"/>
        <source>Start of system failed regardless of correct login</source>
        <translation>Start des Systems trotz korrekter Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="342"/>
        <source>Wrong username/password <byte value="xd"/>
or user is locked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="402"/>
        <source>The following file(s) could not be loaded:</source>
        <translation>Folgende Datei(en) konnten nicht geladen werden:</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="438"/>
        <source>File %1 could not be found.</source>
        <translation>Datei %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="621"/>
        <source>All (*.jpg *.jpeg *.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="621"/>
        <source>JPEG image (*.jpg *.jpeg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="622"/>
        <source>Bitmaps (*.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="622"/>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="657"/>
        <source>Some important application module does not react anymore.<byte value="xd"/>
Quit the application and restart it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="728"/>
        <source>Data connection</source>
        <translation>Datenverbindung</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="260"/>
        <location filename="../TolvaData.cpp" line="745"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="719"/>
        <location filename="../TolvaData.cpp" line="745"/>
        <source>Success</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="79"/>
        <source>Authentication failure</source>
        <translation>Authentifizierungsfehler</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="260"/>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="258"/>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="261"/>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <location filename="../TolvaData.cpp" line="259"/>
        <source>Failure report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <location filename="../../program/main.cpp" line="90"/>
        <source>There is already a running instance of Ventiq on this PC.
<byte value="xd"/>Two instances on the same PC are not possible.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpBrandingStorage</name>
    <message>
        <location filename="../BrandingStorage.cpp" line="24"/>
        <location filename="../BrandingStorage.cpp" line="89"/>
        <location filename="../BrandingStorage.cpp" line="129"/>
        <source>Read beyond end of file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../BrandingStorage.cpp" line="36"/>
        <source>Invalid text length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../BrandingStorage.cpp" line="50"/>
        <source>Invalid logo image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../BrandingStorage.cpp" line="133"/>
        <source>File is corrupt!</source>
        <translation>Datei ist beschädigt!</translation>
    </message>
    <message>
        <location filename="../BrandingStorage.cpp" line="139"/>
        <source>Invalid file format!</source>
        <translation>Ungültiges Dateiformat!</translation>
    </message>
</context>
<context>
    <name>UpDetectWizard</name>
    <message>
        <location filename="../../wizard/UpDetectWizardAutoAddress.cpp" line="294"/>
        <source>Maximum number of MODBUS fans reached!<byte value="xd"/>
Stopping further address assignment.</source>
        <translation>Maximale Anzahl an MODBUS-Ventilatoren erreicht!<byte value="xd"/>
Es werden keine weiteren Adressen vergeben.</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardData.cpp" line="84"/>
        <source>Cannot open file %1. <byte value="xd"/>
Reason: %2</source>
        <translation>Die Datei %1 kann nicht geöffnet werden. <byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardData.cpp" line="88"/>
        <source>New image is smaller than old one.<byte value="xd"/>
This can lead to fans being no longer visible.</source>
        <translation>Das neue Bild ist kleiner als das alte.<byte value="xd"/>
Dadurch sind Ventilatoren möglicherweise nicht mehr sichtbar.</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardData.cpp" line="91"/>
        <source>Dimensions of new image must be at least %1 x %2 pixel! <byte value="xd"/>
Use a different image.</source>
        <translation>Das neue Bild muss mindestens %1 x %2 Pixel groß sein! <byte value="xd"/>
Bitte ein anderes Bild verwenden.</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardFanFoundIndicator.cpp" line="386"/>
        <source>Please wait while found fans indication is in progress...</source>
        <translation>Bitte warten, bis die Laufanzeige der gefundenen Ventilatoren beendet ist...</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardFanPresBasis.cpp" line="119"/>
        <source>Some fans could not be placed on the floor plan,<byte value="xd"/>
because there is not enough space available.</source>
        <translation>Einige Ventilatoren konnten nicht auf dem Raumplan platziert werden,<byte value="xd"/>
da nicht genügend Platz vorhanden ist.</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardFanPresenter.cpp" line="196"/>
        <location filename="../../wizard/UpDetectWizardInitialState.cpp" line="268"/>
        <source>Unknown device type</source>
        <translation>Unbekannter Gerätetyp</translation>
    </message>
    <message>
        <location filename="../../wizard/UpDetectWizardFanPresenter.cpp" line="337"/>
        <source>Timeout on stopping pending run indications</source>
        <translation>Zeitüberschreitung beim Beenden der laufenden Laufanzeigen</translation>
    </message>
</context>
<context>
    <name>UpLanguageSupport</name>
    <message>
        <location filename="../UpTools.cpp" line="210"/>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>UpTools</name>
    <message>
        <location filename="../UpTools.cpp" line="132"/>
        <source>The database update did not complete (exit code %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../UpTools.cpp" line="173"/>
        <source>The file %1 could not be deleted.</source>
        <translation>Die Datei %1 konnte nicht gelöscht werden.</translation>
    </message>
</context>
</TS>
