<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>DialogParts</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>FanInfoTexts</name>
    <message>
        <source>Adr. phys.</source>
        <translation>Adr. phys.</translation>
    </message>
    <message>
        <source>Adr. log.</source>
        <translation>Adr. log.</translation>
    </message>
    <message>
        <source>Fan type</source>
        <translation>Ventilatortyp</translation>
    </message>
    <message>
        <source>Act. value</source>
        <translation>Istwert</translation>
    </message>
    <message>
        <source>Fan status</source>
        <translation>Ventilatorstatus</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Set value</source>
        <translation>Sollwert</translation>
    </message>
    <message>
        <source>rpm</source>
        <translation>U/min</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
</context>
<context>
    <name>InterfaceList</name>
    <message>
        <source>invalid/unknown value!</source>
        <translation>ungültiger/unbekannter Wert!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>No write permission</source>
        <translation>Keine Schreibberechtigung</translation>
    </message>
    <message>
        <source>Value out of range</source>
        <translation>Wert außerhalb des Bereichs</translation>
    </message>
    <message>
        <source>Wrong interface</source>
        <translation>Falsche Schnittstelle</translation>
    </message>
    <message>
        <source>Unknown error:</source>
        <translation>Unbekannter Fehler:</translation>
    </message>
    <message>
        <source>Value of %0:s must be greater than %1:s!</source>
        <translation>Der Wert von %0:s muss größer als %1:s sein!</translation>
    </message>
    <message>
        <source>Value of %0:s must be greater-than-or-equal %1:s!</source>
        <translation>Der Wert von %0:s muss größer oder gleich %1:s sein!</translation>
    </message>
    <message>
        <source>Value of %0:s must be less than %1:s!</source>
        <translation>Der Wert von %0:s muss kleiner als %1:s sein!</translation>
    </message>
    <message>
        <source>Value of %0:s must be less-than-or-equal %1:s!</source>
        <translation>Der Wert von %0:s muss kleiner oder gleich %1:s sein!</translation>
    </message>
    <message>
        <source>Value of %0:s must not be equal to %1:s!</source>
        <translation>Der Wert von %0:s darf nicht gleich %1:s sein!</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>n/v</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>Fan failure</source>
        <translation>Ventilatorfehler</translation>
    </message>
    <message>
        <source>Fan OK</source>
        <translation>Ventilator OK</translation>
    </message>
    <message>
        <source>Motor blocked</source>
        <translation>Motor blockiert</translation>
    </message>
    <message>
        <source>Overtemperature</source>
        <translation>Übertemperatur</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Current speed</source>
        <translation>Aktuelle Drehzahl</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>No failure</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Syntax error</source>
        <translation>Syntaxfehler</translation>
    </message>
    <message>
        <source>Attribute not available</source>
        <translation>Attribut nicht verfügbar</translation>
    </message>
    <message>
        <source>Wrong parameter</source>
        <translation>Falscher Parameter</translation>
    </message>
    <message>
        <source>Wrong command</source>
        <translation>Falscher Befehl</translation>
    </message>
    <message>
        <source>Conversion error</source>
        <translation>Umwandlungsfehler</translation>
    </message>
    <message>
        <source>No permission</source>
        <translation>Keine Berechtigung</translation>
    </message>
    <message>
        <source>Value out of range</source>
        <translation>Wert außerhalb des Bereichs</translation>
    </message>
    <message>
        <source>Data width not supported</source>
        <translation>Datenbreite nicht unterstützt</translation>
    </message>
    <message>
        <source>FCL syntax error</source>
        <translation>FCL-Syntaxfehler</translation>
    </message>
    <message>
        <source>Wrong interface</source>
        <translation>Falsche Schnittstelle</translation>
    </message>
    <message>
        <source>Data crash</source>
        <translation>Datenabsturz</translation>
    </message>
    <message>
        <source>Data set error</source>
        <translation>Datensatzfehler</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Phase failure</source>
        <translation>Phasenausfall</translation>
    </message>
    <message>
        <source>Hall sensor failure</source>
        <translation>Hallsensorfehler</translation>
    </message>
    <message>
        <source>Temperature high</source>
        <translation>Temperatur hoch</translation>
    </message>
    <message>
        <source>Speed limit</source>
        <translation>Drehzahlbegrenzung</translation>
    </message>
    <message>
        <source>Line voltage</source>
        <translation>Netzspannung</translation>
    </message>
    <message>
        <source>Operating values</source>
        <translation>Betriebswerte</translation>
    </message>
    <message>
        <source>Sensor control</source>
        <translation>Sensorregelung</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Current PWM</source>
        <translation>Aktuelle PWM</translation>
    </message>
    <message>
        <source>Set value PWM</source>
        <translation>Sollwert PWM</translation>
    </message>
    <message>
        <source>Set value RPM</source>
        <translation>Sollwert Drehzahl</translation>
    </message>
    <message>
        <source>Start PWM</source>
        <translation>Start-PWM</translation>
    </message>
    <message>
        <source>Fan address</source>
        <translation>Ventilatoradresse</translation>
    </message>
    <message>
        <source>Fan group</source>
        <translation>Ventilatorgruppe</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Control range P1</source>
        <translation>Regelbereich P1</translation>
    </message>
    <message>
        <source>P factor</source>
        <translation>P-Faktor</translation>
    </message>
    <message>
        <source>I factor</source>
        <translation>I-Faktor</translation>
    </message>
    <message>
        <source>P factor multiplier</source>
        <translation>P-Faktor-Multiplikator</translation>
    </message>
    <message>
        <source>D factor</source>
        <translation>D-Faktor</translation>
    </message>
    <message>
        <source>Control options</source>
        <translation>Regeloptionen</translation>
    </message>
    <message>
        <source>P factor limiter</source>
        <translation>P-Faktor-Begrenzung</translation>
    </message>
    <message>
        <source>Operating hours high</source>
        <translation>Betriebsstunden hoch</translation>
    </message>
    <message>
        <source>Operating hours mid</source>
        <translation>Betriebsstunden mittel</translation>
    </message>
    <message>
        <source>Operating hours</source>
        <translation>Betriebsstunden</translation>
    </message>
    <message>
        <source>Sensor calibration 1</source>
        <translation>Sensorkalibrierung 1</translation>
    </message>
    <message>
        <source>Sensor calibration 2</source>
        <translation>Sensorkalibrierung 2</translation>
    </message>
    <message>
        <source>Sensor calibration 3</source>
        <translation>Sensorkalibrierung 3</translation>
    </message>
    <message>
        <source>Sensor calibration 4</source>
        <translation>Sensorkalibrierung 4</translation>
    </message>
    <message>
        <source>Sensor calibration 5</source>
        <translation>Sensorkalibrierung 5</translation>
    </message>
    <message>
        <source>Sensor calibration 6</source>
        <translation>Sensorkalibrierung 6</translation>
    </message>
    <message>
        <source>Sensor calibration 7</source>
        <translation>Sensorkalibrierung 7</translation>
    </message>
    <message>
        <source>Sensor calibration 8</source>
        <translation>Sensorkalibrierung 8</translation>
    </message>
    <message>
        <source>Sensor value</source>
        <translation>Sensorwert</translation>
    </message>
    <message>
        <source>Firmware revision</source>
        <translation>Firmware-Revision</translation>
    </message>
    <message>
        <source>Set value of the IO function</source>
        <translation>Sollwert der IO-Funktion</translation>
    </message>
    <message>
        <source>Identification</source>
        <translation>Identifikation</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>Geräteadresse</translation>
    </message>
    <message>
        <source>Sensor setpoint</source>
        <translation>Sensorsollwert</translation>
    </message>
    <message>
        <source>Sensor range</source>
        <translation>Sensorbereich</translation>
    </message>
    <message>
        <source>Max speed</source>
        <translation>Höchstdrehzahl</translation>
    </message>
    <message>
        <source>Min speed</source>
        <translation>Mindestdrehzahl</translation>
    </message>
    <message>
        <source>Configuration bits</source>
        <translation>Konfigurationsbits</translation>
    </message>
    <message>
        <source>Alarm relay</source>
        <translation>Alarmrelais</translation>
    </message>
    <message>
        <source>Fan name</source>
        <translation>Ventilatorname</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Motor temperature</source>
        <translation>Motortemperatur</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source>Failure latch</source>
        <translation>Fehlerspeicher</translation>
    </message>
    <message>
        <source>Supply voltage</source>
        <translation>Versorgungsspannung</translation>
    </message>
    <message>
        <source>Hardware revision</source>
        <translation>Hardware-Revision</translation>
    </message>
    <message>
        <source>Type text</source>
        <translation>Typtext</translation>
    </message>
    <message>
        <source>Firmware text</source>
        <translation>Firmware-Text</translation>
    </message>
    <message>
        <source>Set value float</source>
        <translation>Sollwert Gleitkomma</translation>
    </message>
    <message>
        <source>Failure pointer</source>
        <translation>Fehlerzeiger</translation>
    </message>
    <message>
        <source>Last failure</source>
        <translation>Letzter Fehler</translation>
    </message>
    <message>
        <source>Last failure hours</source>
        <translation>Betriebsstunden des letzten Fehlers</translation>
    </message>
    <message>
        <source>Warning enable</source>
        <translation>Warnungen freigeben</translation>
    </message>
    <message>
        <source>Active warnings</source>
        <translation>Aktive Warnungen</translation>
    </message>
    <message>
        <source>Nominal speed</source>
        <translation>Nenndrehzahl</translation>
    </message>
    <message>
        <source>Nominal airflow</source>
        <translation>Nennvolumenstrom</translation>
    </message>
    <message>
        <source>Current airflow</source>
        <translation>Aktueller Volumenstrom</translation>
    </message>
    <message>
        <source>Firmware build</source>
        <translation>Firmware-Build</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Firmware-Version</translation>
    </message>
    <message>
        <source>Inlet temperature</source>
        <translation>Ansaugtemperatur</translation>
    </message>
    <message>
        <source>Internal key</source>
        <translation>Interner Schlüssel</translation>
    </message>
    <message>
        <source>Factory max speed</source>
        <translation>Werksseitige Höchstdrehzahl</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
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
        <source>Minimum speed must be below the maximum speed</source>
        <translation>Die Mindestdrehzahl muss unter der Höchstdrehzahl liegen</translation>
    </message>
    <message>
        <source>Load/Save</source>
        <translation>Laden/Speichern</translation>
    </message>
    <message>
        <source>RFID password</source>
        <translation>RFID-Passwort</translation>
    </message>
    <message>
        <source>Failure list</source>
        <translation>Fehlerliste</translation>
    </message>
    <message>
        <source>Device id</source>
        <translation>Gerätekennung</translation>
    </message>
    <message>
        <source>Lowest modulation (set 1)</source>
        <translation>Niedrigste Aussteuerung (Satz 1)</translation>
    </message>
    <message>
        <source>Highest modulation (set 1)</source>
        <translation>Höchste Aussteuerung (Satz 1)</translation>
    </message>
    <message>
        <source>Address by broadcast</source>
        <translation>Adresse per Rundruf</translation>
    </message>
    <message>
        <source>Operating mode (set 1)</source>
        <translation>Betriebsart (Satz 1)</translation>
    </message>
    <message>
        <source>Lowest modulation (set 2)</source>
        <translation>Niedrigste Aussteuerung (Satz 2)</translation>
    </message>
    <message>
        <source>Highest modulation (set 2)</source>
        <translation>Höchste Aussteuerung (Satz 2)</translation>
    </message>
    <message>
        <source>Device features 1</source>
        <translation>Gerätemerkmale 1</translation>
    </message>
    <message>
        <source>Device features 2</source>
        <translation>Gerätemerkmale 2</translation>
    </message>
    <message>
        <source>Device features 3</source>
        <translation>Gerätemerkmale 3</translation>
    </message>
    <message>
        <source>Device features 4</source>
        <translation>Gerätemerkmale 4</translation>
    </message>
    <message>
        <source>Device features 5</source>
        <translation>Gerätemerkmale 5</translation>
    </message>
    <message>
        <source>Device features 6</source>
        <translation>Gerätemerkmale 6</translation>
    </message>
    <message>
        <source>Device features 7</source>
        <translation>Gerätemerkmale 7</translation>
    </message>
    <message>
        <source>Device features 8</source>
        <translation>Gerätemerkmale 8</translation>
    </message>
    <message>
        <source>Active parameter set</source>
        <translation>Aktiver Parametersatz</translation>
    </message>
    <message>
        <source>Ramp-up time</source>
        <translation>Hochlaufzeit</translation>
    </message>
    <message>
        <source>Motor stop (set 1)</source>
        <translation>Motorstopp (Satz 1)</translation>
    </message>
    <message>
        <source>Motor stop (set 2)</source>
        <translation>Motorstopp (Satz 2)</translation>
    </message>
    <message>
        <source>Save OEM data set</source>
        <translation>OEM-Datensatz speichern</translation>
    </message>
    <message>
        <source>Load OEM data set</source>
        <translation>OEM-Datensatz laden</translation>
    </message>
    <message>
        <source>Save factory data set</source>
        <translation>Werksdatensatz speichern</translation>
    </message>
    <message>
        <source>Load factory data set</source>
        <translation>Werksdatensatz laden</translation>
    </message>
    <message>
        <source>Address in the OEM data set</source>
        <translation>Adresse im OEM-Datensatz</translation>
    </message>
    <message>
        <source>Address in the factory data set</source>
        <translation>Adresse im Werksdatensatz</translation>
    </message>
    <message>
        <source>RFID password digest (first half)</source>
        <translation>RFID-Passwort-Hash (erste Hälfte)</translation>
    </message>
    <message>
        <source>RFID password digest (second half)</source>
        <translation>RFID-Passwort-Hash (zweite Hälfte)</translation>
    </message>
    <message>
        <source>RFID password digest</source>
        <translation>RFID-Passwort-Hash</translation>
    </message>
    <message>
        <source>Speed alarm limit</source>
        <translation>Drehzahl-Alarmgrenze</translation>
    </message>
    <message>
        <source>Sensor unit</source>
        <translation>Sensoreinheit</translation>
    </message>
    <message>
        <source>Sensor unit (characters 1 and 2)</source>
        <translation>Sensoreinheit (Zeichen 1 und 2)</translation>
    </message>
    <message>
        <source>Sensor unit (characters 3 and 4)</source>
        <translation>Sensoreinheit (Zeichen 3 und 4)</translation>
    </message>
    <message>
        <source>Sensor unit (characters 5 and 6)</source>
        <translation>Sensoreinheit (Zeichen 5 und 6)</translation>
    </message>
    <message>
        <source>Sensor unit (characters 7 and 8)</source>
        <translation>Sensoreinheit (Zeichen 7 und 8)</translation>
    </message>
    <message>
        <source>Sensor unit (characters 9 and 10)</source>
        <translation>Sensoreinheit (Zeichen 9 und 10)</translation>
    </message>
    <message>
        <source>Sensor unit (characters 11 and 12)</source>
        <translation>Sensoreinheit (Zeichen 11 und 12)</translation>
    </message>
    <message>
        <source>Full reset</source>
        <translation>Vollständiges Zurücksetzen</translation>
    </message>
    <message>
        <source>Save set value to EEPROM</source>
        <translation>Sollwert im EEPROM speichern</translation>
    </message>
    <message>
        <source>Failure 1</source>
        <translation>Fehler 1</translation>
    </message>
    <message>
        <source>Operating hours of failure 1</source>
        <translation>Betriebsstunden bei Fehler 1</translation>
    </message>
    <message>
        <source>Failure 2</source>
        <translation>Fehler 2</translation>
    </message>
    <message>
        <source>Operating hours of failure 2</source>
        <translation>Betriebsstunden bei Fehler 2</translation>
    </message>
    <message>
        <source>Failure 3</source>
        <translation>Fehler 3</translation>
    </message>
    <message>
        <source>Operating hours of failure 3</source>
        <translation>Betriebsstunden bei Fehler 3</translation>
    </message>
    <message>
        <source>Failure 4</source>
        <translation>Fehler 4</translation>
    </message>
    <message>
        <source>Operating hours of failure 4</source>
        <translation>Betriebsstunden bei Fehler 4</translation>
    </message>
    <message>
        <source>Closed loop speed control</source>
        <translation>Drehzahlregelung</translation>
    </message>
    <message>
        <source>Closed loop sensor control</source>
        <translation>Sensorregelung (geschlossener Regelkreis)</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
</context>
<context>
    <name>TEMailReceiver</name>
    <message>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <source>CC</source>
        <translation>CC</translation>
    </message>
    <message>
        <source>BCC</source>
        <translation>BCC</translation>
    </message>
</context>
<context>
    <name>TEMailServerList</name>
    <message>
        <source>Undefined connection type for server %1. Type got changed to LAN.</source>
        <translation>Unbekannte Verbindungsart für Server %1. Die Art wurde auf LAN geändert.</translation>
    </message>
    <message>
        <source>Port number for server %1 is not between 0 and 65535</source>
        <translation>Die Portnummer für Server %1 liegt nicht zwischen 0 und 65535</translation>
    </message>
</context>
<context>
    <name>TEditFehlerliste</name>
    <message>
        <source>Failure list</source>
        <translation>Fehlerliste</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy list into clipboard</source>
        <translation>Liste in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Failures at writing of the following settings:</source>
        <translation>Fehler beim Schreiben der folgenden Einstellungen:</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Phys. address</source>
        <translation>Phys. Adresse</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Cause</source>
        <translation>Ursache</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TFCLAnswerHandler</name>
    <message>
        <source>n/a</source>
        <translation>n/v</translation>
    </message>
</context>
<context>
    <name>TFailureList</name>
    <message>
        <source>Computer</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>Line down: interface or converter not reachable</source>
        <translation>Leitung unterbrochen: Schnittstelle oder Konverter nicht erreichbar</translation>
    </message>
    <message>
        <source>Computer not reachable: its communication process does not answer</source>
        <translation>Rechner nicht erreichbar: sein Kommunikationsprozess antwortet nicht</translation>
    </message>
    <message>
        <source>Failure report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Acknowledged</source>
        <translation>Quittiert</translation>
    </message>
</context>
<context>
    <name>TFanEdit</name>
    <message>
        <source>A fan lies at the position given, or the position is not on the floor plan. These new fans were placed where no fan is:<byte value="xd"/>
%1</source>
        <translation>An der angegebenen Position liegt ein Ventilator, oder die Position liegt nicht auf dem Raumplan. Diese neuen Ventilatoren wurden dort platziert, wo kein Ventilator ist:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>%1 at %2/%3</source>
        <translation>%1 bei %2/%3</translation>
    </message>
    <message>
        <source>(The plan has no free place left for all of them.)</source>
        <translation>(Auf dem Raumplan ist nicht für alle ein freier Platz.)</translation>
    </message>
    <message>
        <source>The physical address &quot;%1&quot; is already used by fan &quot;%2&quot; on the same interface.<byte value="xd"/>
Each fan of an interface needs an address of its own.</source>
        <translation>Die physikalische Adresse „%1“ ist bereits vom Ventilator „%2“ an derselben Schnittstelle belegt.<byte value="xd"/>
Jeder Ventilator einer Schnittstelle braucht eine eigene Adresse.</translation>
    </message>
    <message>
        <source>Delete interface entry</source>
        <translation>Schnittstelleneintrag löschen</translation>
    </message>
    <message>
        <source>(Floor plan)</source>
        <translation>(Raumplan)</translation>
    </message>
    <message>
        <source>(1 fan)</source>
        <translation>(1 Ventilator)</translation>
    </message>
    <message>
        <source>(%1 fans)</source>
        <translation>(%1 Ventilatoren)</translation>
    </message>
    <message>
        <source>Multiselect</source>
        <translation>Mehrfachauswahl</translation>
    </message>
    <message>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <source>ID:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>Group:</source>
        <translation>Gruppe:</translation>
    </message>
    <message>
        <source>Configuration:</source>
        <translation>Konfiguration:</translation>
    </message>
    <message>
        <source>Group ID:</source>
        <translation>Gruppen-ID:</translation>
    </message>
    <message>
        <source>Please select the fans to be deleted first.</source>
        <translation>Bitte wählen Sie zuerst die zu löschenden Ventilatoren aus.</translation>
    </message>
    <message>
        <source>Delete fan %1 now?</source>
        <translation>Ventilator %1 jetzt löschen?</translation>
    </message>
    <message>
        <source>Delete fans %1 to %2 now?</source>
        <translation>Ventilatoren %1 bis %2 jetzt löschen?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; to &quot;%2&quot;</source>
        <translation>„%1“ bis „%2“</translation>
    </message>
    <message>
        <source>Top most node may not be deleted!</source>
        <translation>Der oberste Knoten darf nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>The fans starting with &quot;%1&quot; up to &quot;%2&quot; will be deleted.</source>
        <translation>Die Ventilatoren von „%1“ bis „%2“ werden gelöscht.</translation>
    </message>
    <message>
        <source>Zones from &quot;%1&quot; up to &quot;%2&quot; will be deleted.</source>
        <translation>Die Zonen von „%1“ bis „%2“ werden gelöscht.</translation>
    </message>
    <message>
        <source>Carry out this action now?</source>
        <translation>Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>Fan &quot;%1&quot;<byte value="xd"/>
will be deleted.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Ventilator „%1“<byte value="xd"/>
wird gelöscht.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>All fans of zone &quot;%1&quot;<byte value="xd"/>
will be deleted.<byte value="xd"/>
Carry out action now?</source>
        <translation>Alle Ventilatoren der Zone „%1“<byte value="xd"/>
werden gelöscht.<byte value="xd"/>
Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>Zone &quot;%1&quot;<byte value="xd"/>
will be deleted.<byte value="xd"/>
Carry out action now?</source>
        <translation>Zone „%1“<byte value="xd"/>
wird gelöscht.<byte value="xd"/>
Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>The names of the following fans will be changed:<byte value="xd"/>
%1.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Die Namen der folgenden Ventilatoren werden geändert:<byte value="xd"/>
%1.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>The names of the zones<byte value="xd"/>
%1<byte value="xd"/>
will be changed.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Die Namen der Zonen<byte value="xd"/>
%1<byte value="xd"/>
werden geändert.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>Groups <byte value="xd"/>
%1<byte value="xd"/>
will get assigned the same floor plan:<byte value="xd"/>
&quot;%2&quot;.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Den Gruppen<byte value="xd"/>
%1<byte value="xd"/>
wird derselbe Raumplan zugewiesen:<byte value="xd"/>
„%2“.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>The physical address of each fan needs to be unique!<byte value="xd"/>
It is not allowed to use a physical address for more<byte value="xd"/>
than one fan.</source>
        <translation>Die physikalische Adresse jedes Ventilators muss eindeutig sein!<byte value="xd"/>
Eine physikalische Adresse darf nicht für mehr<byte value="xd"/>
als einen Ventilator verwendet werden.</translation>
    </message>
    <message>
        <source>You want to assign %1 fans<byte value="xd"/>
the same X-position.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Sie wollen %1 Ventilatoren<byte value="xd"/>
dieselbe X-Position zuweisen.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>You want to assign %1 fans<byte value="xd"/>
the same Y-Position.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Sie wollen %1 Ventilatoren<byte value="xd"/>
dieselbe Y-Position zuweisen.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>This move results in at least one fan position being<byte value="xd"/>
off the floor plan.<byte value="xd"/>
Really carry out this move?</source>
        <translation>Durch diese Verschiebung liegt mindestens ein Ventilator<byte value="xd"/>
außerhalb des Raumplans.<byte value="xd"/>
Verschiebung wirklich ausführen?</translation>
    </message>
    <message>
        <source>This move operation sets at least one fans position to a value &lt; 0.<byte value="xd"/>
This fan will not be in the visible area any longer.<byte value="xd"/>
Carry out this move operation now?</source>
        <translation>Diese Verschiebung setzt die Position mindestens eines Ventilators auf einen Wert &lt; 0.<byte value="xd"/>
Dieser Ventilator liegt dann nicht mehr im sichtbaren Bereich.<byte value="xd"/>
Verschiebung jetzt ausführen?</translation>
    </message>
    <message>
        <source>Failure during update of the fan data.<byte value="xd"/>
Cause: </source>
        <translation>Fehler beim Aktualisieren der Ventilatordaten.<byte value="xd"/>
Ursache: </translation>
    </message>
    <message>
        <source>Failure during deletion of &quot;%1&quot;.<byte value="xd"/>
Cause: </source>
        <translation>Fehler beim Löschen von „%1“.<byte value="xd"/>
Ursache: </translation>
    </message>
    <message>
        <source>Failure during insertion of zone &quot;%1&quot;.<byte value="xd"/>
Cause: </source>
        <translation>Fehler beim Einfügen der Zone „%1“.<byte value="xd"/>
Ursache: </translation>
    </message>
    <message>
        <source>Failure during insertion of fan &quot;%1&quot;.<byte value="xd"/>
Cause: </source>
        <translation>Fehler beim Einfügen des Ventilators „%1“.<byte value="xd"/>
Ursache: </translation>
    </message>
    <message>
        <source>Failure during update of the zone data.<byte value="xd"/>
Cause: </source>
        <translation>Fehler beim Aktualisieren der Zonendaten.<byte value="xd"/>
Ursache: </translation>
    </message>
    <message numerus="yes">
        <source>%n changes are pending.<byte value="xd"/>
These will be discarded.<byte value="xd"/>
Carry out this action now?</source>
        <translation>
            <numerusform>%n Änderung steht aus.<byte value="xd"/>
Sie wird verworfen.<byte value="xd"/>
Diese Aktion jetzt ausführen?</numerusform>
            <numerusform>%n Änderungen stehen aus.<byte value="xd"/>
Sie werden verworfen.<byte value="xd"/>
Diese Aktion jetzt ausführen?</numerusform>
        </translation>
    </message>
    <message>
        <source>Position of fan &quot;%1&quot; is at least partially off the floor plan!<byte value="xd"/>
Fan position (pixel) x: %2 y: %3<byte value="xd"/>
Floor plan dimensions (pixel) width: %4 height: %5</source>
        <translation>Die Position des Ventilators „%1“ liegt mindestens teilweise außerhalb des Raumplans!<byte value="xd"/>
Ventilatorposition (Pixel) x: %2 y: %3<byte value="xd"/>
Abmessungen des Raumplans (Pixel) Breite: %4 Höhe: %5</translation>
    </message>
</context>
<context>
    <name>TFanInfoIcon</name>
    <message>
        <source>For each fan a maximum of<byte value="xd"/>
3 attributes can be shown.</source>
        <translation>Je Ventilator können höchstens<byte value="xd"/>
3 Attribute angezeigt werden.</translation>
    </message>
    <message>
        <source>Please select an item from<byte value="xd"/>
the list first.</source>
        <translation>Bitte wählen Sie zuerst einen<byte value="xd"/>
Eintrag aus der Liste.</translation>
    </message>
    <message>
        <source>Delete parameter setting for %1</source>
        <translation>Parametereinstellung für %1 löschen</translation>
    </message>
    <message>
        <source>Delete parameter settings for <byte value="xd"/>
%1 to %2</source>
        <translation>Parametereinstellungen für <byte value="xd"/>
%1 bis %2 löschen</translation>
    </message>
    <message>
        <source>Delete parameter settings for <byte value="xd"/>
%1</source>
        <translation>Parametereinstellungen für <byte value="xd"/>
%1 löschen</translation>
    </message>
    <message>
        <source>Carry out this action now?</source>
        <translation>Diese Aktion jetzt ausführen?</translation>
    </message>
</context>
<context>
    <name>TFilter</name>
    <message>
        <source>Filter settings</source>
        <translation>Filtereinstellungen</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>from</source>
        <translation>von</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Interfaces</source>
        <translation>Schnittstellen</translation>
    </message>
    <message>
        <source>Present</source>
        <translation>Vorhanden</translation>
    </message>
    <message>
        <source>Shown</source>
        <translation>Angezeigt</translation>
    </message>
    <message>
        <source>Fans</source>
        <translation>Ventilatoren</translation>
    </message>
    <message>
        <source>Drag&apos;n Drop</source>
        <translation>Drag&apos;n Drop</translation>
    </message>
    <message>
        <source>&amp;Delete all</source>
        <translation>Alle &amp;löschen</translation>
    </message>
    <message>
        <source>Delete &amp;selected</source>
        <translation>&amp;Ausgewählte löschen</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Possible</source>
        <translation>Möglich</translation>
    </message>
    <message>
        <source>Acknowledgement</source>
        <translation>Quittierung</translation>
    </message>
    <message>
        <source>show acknowledged</source>
        <translation>quittierte anzeigen</translation>
    </message>
    <message>
        <source>show unacknowledged</source>
        <translation>nicht quittierte anzeigen</translation>
    </message>
    <message>
        <source>Please select an interface first.</source>
        <translation>Bitte wählen Sie zuerst eine Schnittstelle.</translation>
    </message>
    <message>
        <source>Please select an interface first!</source>
        <translation>Bitte wählen Sie zuerst eine Schnittstelle!</translation>
    </message>
    <message>
        <source>Select one of the possible failure causes first.</source>
        <translation>Wählen Sie zuerst eine der möglichen Fehlerursachen.</translation>
    </message>
    <message>
        <source>You cannot select a group which contains no fans.</source>
        <translation>Eine Gruppe ohne Ventilatoren kann nicht ausgewählt werden.</translation>
    </message>
</context>
<context>
    <name>TFrmAddFan</name>
    <message>
        <source>Add fan(s)</source>
        <translation>Ventilator(en) hinzufügen</translation>
    </message>
    <message>
        <source>Higher ranking group</source>
        <translation>Übergeordnete Gruppe</translation>
    </message>
    <message>
        <source>Fan name(s)</source>
        <translation>Ventilatorname(n)</translation>
    </message>
    <message>
        <source>Number of fans</source>
        <translation>Anzahl der Ventilatoren</translation>
    </message>
    <message>
        <source>(Numbering at end of name * placeholder for leading zeroes)</source>
        <translation>(Nummerierung am Namensende, * Platzhalter für führende Nullen)</translation>
    </message>
    <message>
        <source>X - position</source>
        <translation>X-Position</translation>
    </message>
    <message>
        <source>Y - position</source>
        <translation>Y-Position</translation>
    </message>
    <message>
        <source>Direction of alignment</source>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>Spacing</source>
        <translation>Abstand</translation>
    </message>
    <message>
        <source>&amp;Add fans</source>
        <translation>Ventilatoren &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>The fan needs a name.</source>
        <translation>Der Ventilator braucht einen Namen.</translation>
    </message>
    <message>
        <source>The number of fans needs to be greater or equal 1!!</source>
        <translation>Die Anzahl der Ventilatoren muss größer oder gleich 1 sein!</translation>
    </message>
    <message>
        <source>X and Y position for the fab view need to be specified.</source>
        <translation>Für die Anlagenansicht müssen X- und Y-Position angegeben werden.</translation>
    </message>
    <message>
        <source>Name collision: at least one new fan would get the<byte value="xd"/>
same name as an already existing one</source>
        <translation>Namenskonflikt: mindestens ein neuer Ventilator würde<byte value="xd"/>
denselben Namen wie ein bestehender erhalten</translation>
    </message>
    <message>
        <source>Spacing between two fans needs to be greater than 0.</source>
        <translation>Der Abstand zwischen zwei Ventilatoren muss größer als 0 sein.</translation>
    </message>
    <message>
        <source>waagerecht</source>
        <translation>waagerecht</translation>
    </message>
    <message>
        <source>senkrecht</source>
        <translation>senkrecht</translation>
    </message>
</context>
<context>
    <name>TFrmAddZone</name>
    <message>
        <source>Add group(s)</source>
        <translation>Gruppe(n) hinzufügen</translation>
    </message>
    <message>
        <source>Parental group</source>
        <translation>Übergeordnete Gruppe</translation>
    </message>
    <message>
        <source>Name of group</source>
        <translation>Name der Gruppe</translation>
    </message>
    <message>
        <source>Number of groups</source>
        <translation>Anzahl der Gruppen</translation>
    </message>
    <message>
        <source>(numbering at end of name * placeholder for leading zeroes)</source>
        <translation>(Nummerierung am Namensende, * Platzhalter für führende Nullen)</translation>
    </message>
    <message>
        <source>&amp;Add groups</source>
        <translation>Gruppen &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>The zone needs a name.</source>
        <translation>Die Zone braucht einen Namen.</translation>
    </message>
    <message>
        <source>The number of zones must be greater or equal 1!</source>
        <translation>Die Anzahl der Zonen muss größer oder gleich 1 sein!</translation>
    </message>
    <message>
        <source>Entered group name only consists of digits.<byte value="xd"/>
This is not recommended. Really add these groups?</source>
        <translation>Der eingegebene Gruppenname besteht nur aus Ziffern.<byte value="xd"/>
Das wird nicht empfohlen. Diese Gruppen wirklich hinzufügen?</translation>
    </message>
    <message>
        <source>Name collision: at least one new zone would get the<byte value="xd"/>
same name as an already existing one</source>
        <translation>Namenskonflikt: mindestens eine neue Zone würde<byte value="xd"/>
denselben Namen wie eine bestehende erhalten</translation>
    </message>
    <message>
        <source>Zone &quot;%1&quot; will be created.</source>
        <translation>Zone „%1“ wird angelegt.</translation>
    </message>
    <message>
        <source>%1 Zones from<byte value="xd"/>
&quot;%2&quot; to &quot;%3&quot; will be created.</source>
        <translation>%1 Zonen von<byte value="xd"/>
„%2“ bis „%3“ werden angelegt.</translation>
    </message>
    <message>
        <source>Carry out this action now?</source>
        <translation>Diese Aktion jetzt ausführen?</translation>
    </message>
</context>
<context>
    <name>TFrmEditFan</name>
    <message>
        <source>zones and their plans</source>
        <translation>Zonen und ihre Lagepläne</translation>
    </message>
    <message>
        <source>placing fans on the plan and their names, addresses and interfaces</source>
        <translation>das Platzieren von Ventilatoren auf dem Lageplan und ihre Namen, Adressen und Schnittstellen</translation>
    </message>
    <message>
        <source>deleting fans</source>
        <translation>das Löschen von Ventilatoren</translation>
    </message>
    <message>
        <source>Your user group has no write right here for: %1. These fields and buttons are greyed.</source>
        <translation>Ihre Benutzergruppe hat hier kein Schreibrecht für: %1. Diese Felder und Schaltflächen sind ausgegraut.</translation>
    </message>
    <message>
        <source>Edit fab configuration</source>
        <translation>Anlagenkonfiguration bearbeiten</translation>
    </message>
    <message>
        <source>Selected nodes</source>
        <translation>Ausgewählte Knoten</translation>
    </message>
    <message>
        <source>Carry out changes</source>
        <translation>Änderungen ausführen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Background image (floor plan)</source>
        <translation>Hintergrundbild (Raumplan)</translation>
    </message>
    <message>
        <source>Change parameters of all subsequent fans</source>
        <translation>Parameter aller folgenden Ventilatoren ändern</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Computer and Interface</source>
        <translation>Rechner und Schnittstelle</translation>
    </message>
    <message>
        <source>unique physical address</source>
        <translation>eindeutige physikalische Adresse</translation>
    </message>
    <message>
        <source>Position absolute</source>
        <translation>Position absolut</translation>
    </message>
    <message>
        <source>move left</source>
        <translation>nach links</translation>
    </message>
    <message>
        <source>move right</source>
        <translation>nach rechts</translation>
    </message>
    <message>
        <source>move up</source>
        <translation>nach oben</translation>
    </message>
    <message>
        <source>move down</source>
        <translation>nach unten</translation>
    </message>
    <message>
        <source>Logical name</source>
        <translation>Logischer Name</translation>
    </message>
    <message>
        <source>Phys. address</source>
        <translation>Phys. Adresse</translation>
    </message>
    <message>
        <source>X-Position</source>
        <translation>X-Position</translation>
    </message>
    <message>
        <source>Y-Position</source>
        <translation>Y-Position</translation>
    </message>
    <message>
        <source>Insert group(s)</source>
        <translation>Gruppe(n) einfügen</translation>
    </message>
    <message>
        <source>Insert fan(s)</source>
        <translation>Ventilator(en) einfügen</translation>
    </message>
    <message>
        <source>Delete selected nodes</source>
        <translation>Ausgewählte Knoten löschen</translation>
    </message>
    <message>
        <source>Undo changes made since last time saving</source>
        <translation>Änderungen seit dem letzten Speichern rückgängig machen</translation>
    </message>
    <message>
        <source>Select all subordinate nodes</source>
        <translation>Alle untergeordneten Knoten auswählen</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>One level back</source>
        <translation>Eine Ebene zurück</translation>
    </message>
    <message>
        <source>Toggle dialog transparency</source>
        <translation>Transparenz des Dialogs umschalten</translation>
    </message>
    <message>
        <source>Show help</source>
        <translation>Hilfe anzeigen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Grid &amp;settings</source>
        <translation>Raster&amp;einstellungen</translation>
    </message>
    <message>
        <source>&amp;Grid</source>
        <translation>&amp;Raster</translation>
    </message>
    <message>
        <source>&amp;Cross hairs</source>
        <translation>&amp;Fadenkreuz</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>Save configuration to CSV file</source>
        <translation>Konfiguration in CSV-Datei speichern</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message numerus="yes">
        <source>%n record(s) changed</source>
        <translation>
            <numerusform>%n Datensatz geändert</numerusform>
            <numerusform>%n Datensätze geändert</numerusform>
        </translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>No logical fan name specified</source>
        <translation>Kein logischer Ventilatorname angegeben</translation>
    </message>
    <message>
        <source>No physical fan address specified</source>
        <translation>Keine physikalische Ventilatoradresse angegeben</translation>
    </message>
    <message>
        <source>No fan icon pos (x/y) specified</source>
        <translation>Keine Position (x/y) des Ventilatorsymbols angegeben</translation>
    </message>
    <message>
        <source>No interface selected</source>
        <translation>Keine Schnittstelle ausgewählt</translation>
    </message>
    <message>
        <source>Fan &quot;%1&quot;: %2</source>
        <translation>Ventilator „%1“: %2</translation>
    </message>
    <message>
        <source>Delete fan type for all fans of the selected zones?</source>
        <translation>Ventilatortyp für alle Ventilatoren der ausgewählten Zonen löschen?</translation>
    </message>
    <message>
        <source>Change fan type for all fans of the selected zones<byte value="xd"/>
to &quot;%1&quot;?</source>
        <translation>Ventilatortyp für alle Ventilatoren der ausgewählten Zonen<byte value="xd"/>
auf „%1“ ändern?</translation>
    </message>
    <message>
        <source>Delete interface setting for all fans of the selected zones?</source>
        <translation>Schnittstelleneinstellung für alle Ventilatoren der ausgewählten Zonen löschen?</translation>
    </message>
    <message>
        <source>Change interface setting for all fans of the selected<byte value="xd"/>
zones to &quot;%1&quot;?</source>
        <translation>Schnittstelleneinstellung für alle Ventilatoren der ausgewählten<byte value="xd"/>
Zonen auf „%1“ ändern?</translation>
    </message>
    <message numerus="yes">
        <source>%n changes are not saved yet.<byte value="xd"/>
Save those now?</source>
        <translation>
            <numerusform>%n Änderung ist noch nicht gespeichert.<byte value="xd"/>
Jetzt speichern?</numerusform>
            <numerusform>%n Änderungen sind noch nicht gespeichert.<byte value="xd"/>
Jetzt speichern?</numerusform>
        </translation>
    </message>
    <message>
        <source>You have no permission to place fans on the plan.</source>
        <translation>Sie haben keine Berechtigung, Ventilatoren auf dem Lageplan zu platzieren.</translation>
    </message>
</context>
<context>
    <name>TFrmNewKonfiguration</name>
    <message>
        <source>Create new configuration</source>
        <translation>Neue Konfiguration anlegen</translation>
    </message>
    <message>
        <source>My fab</source>
        <translation>Meine Anlage</translation>
    </message>
    <message>
        <source>Configuration name</source>
        <translation>Name der Konfiguration</translation>
    </message>
    <message>
        <source>Name of root node</source>
        <translation>Name des Wurzelknotens</translation>
    </message>
    <message>
        <source>Graphic for floor view</source>
        <translation>Grafik für die Raumansicht</translation>
    </message>
    <message>
        <source>Cre&amp;ate configuration</source>
        <translation>Konfiguration &amp;anlegen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Load floor plan graphic</source>
        <translation>Raumplangrafik laden</translation>
    </message>
    <message>
        <source>A name for the new configuration is required.</source>
        <translation>Für die neue Konfiguration ist ein Name erforderlich.</translation>
    </message>
    <message>
        <source>A root node will always be created.<byte value="xd"/>
Create a root node named &quot;Noname&quot; now?</source>
        <translation>Ein Wurzelknoten wird immer angelegt.<byte value="xd"/>
Jetzt einen Wurzelknoten namens „Noname“ anlegen?</translation>
    </message>
    <message>
        <source>You have not specified any graphics file for the fab view.<byte value="xd"/>
Without floor plan no graphical editing is possible!<byte value="xd"/>
A CSV file can be loaded.<byte value="xd"/>
Shall the configuration be created without<byte value="xd"/>
floor plan now?</source>
        <translation>Sie haben keine Grafikdatei für die Anlagenansicht angegeben.<byte value="xd"/>
Ohne Raumplan ist keine grafische Bearbeitung möglich!<byte value="xd"/>
Eine CSV-Datei kann geladen werden.<byte value="xd"/>
Soll die Konfiguration jetzt ohne<byte value="xd"/>
Raumplan angelegt werden?</translation>
    </message>
    <message>
        <source>Configuration could not be created.</source>
        <translation>Die Konfiguration konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Configuration has been created.<byte value="xd"/>
Added user: %1<byte value="xd"/>
password: the same as your own</source>
        <translation>Die Konfiguration wurde angelegt.<byte value="xd"/>
Hinzugefügter Benutzer: %1<byte value="xd"/>
Passwort: dasselbe wie Ihr eigenes</translation>
    </message>
</context>
<context>
    <name>TFrm_LogIn</name>
    <message>
        <source>Too many wrong passwords: the login is locked until %1 (%2 s).</source>
        <translation>Zu viele falsche Passwörter: Die Anmeldung ist bis %1 gesperrt (%2 s).</translation>
    </message>
    <message>
        <source>The login button is locked until %1 (%2 s).</source>
        <translation>Die Schaltfläche Anmelden ist bis %1 gesperrt (%2 s).</translation>
    </message>
    <message>
        <source>The login follows then.</source>
        <translation>Die Anmeldung folgt dann.</translation>
    </message>
    <message>
        <source>System login  Ventiq</source>
        <translation>Systemanmeldung  Ventiq</translation>
    </message>
    <message>
        <source>Fab name</source>
        <translation>Anlagenname</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>&amp;Login</source>
        <translation>&amp;Anmelden</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Please select a configuration first!</source>
        <translation>Bitte wählen Sie zuerst eine Konfiguration!</translation>
    </message>
    <message>
        <source>Please enter a valid login name first!</source>
        <translation>Bitte geben Sie zuerst einen gültigen Anmeldenamen ein!</translation>
    </message>
    <message>
        <source>&amp;Transparent</source>
        <translation>&amp;Transparent</translation>
    </message>
    <message>
        <source>Transparent window on or off: see the program behind the locked login</source>
        <translation>Transparentes Fenster ein oder aus: das Programm hinter der gesperrten Anmeldung sehen</translation>
    </message>
    <message>
        <source>This desktop shows no transparent windows (no compositing window manager).</source>
        <translation>Dieser Desktop zeigt keine transparenten Fenster (kein Compositing-Fenstermanager).</translation>
    </message>
    <message>
        <source>&amp;Quit Ventiq</source>
        <translation>Ventiq &amp;beenden</translation>
    </message>
    <message>
        <source>The database server cannot be reached. Try again when it is back, or quit Ventiq: failures that could not be written yet are kept and written at the next start.</source>
        <translation>Der Datenbankserver ist nicht erreichbar. Versuchen Sie es erneut, sobald er wieder da ist, oder beenden Sie Ventiq: noch nicht geschriebene Fehler bleiben erhalten und werden beim nächsten Start geschrieben.</translation>
    </message>
    <message>
        <source>The database server cannot be reached. Try again when it is back.</source>
        <translation>Der Datenbankserver ist nicht erreichbar. Versuchen Sie es erneut, sobald er wieder da ist.</translation>
    </message>
    <message>
        <source>Quit Ventiq now?<byte value="xd"/>
Failures that could not be written to the database yet are kept and written at the next start.</source>
        <translation>Ventiq jetzt beenden?<byte value="xd"/>
Fehler, die noch nicht in die Datenbank geschrieben werden konnten, bleiben erhalten und werden beim nächsten Start geschrieben.</translation>
    </message>
</context>
<context>
    <name>TGrafik</name>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>phys. Adr.</source>
        <translation>phys. Adr.</translation>
    </message>
    <message>
        <source>log. Adr.</source>
        <translation>log. Adr.</translation>
    </message>
    <message>
        <source>File &quot;%1&quot; cannot be read.</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The floor plan &quot;%1&quot; is not a picture that can be shown (JPEG, PNG or bitmap).</source>
        <translation>Der Lageplan „%1“ ist kein Bild, das angezeigt werden kann (JPEG, PNG oder Bitmap).</translation>
    </message>
    <message>
        <source>Fans are moved on the plan only while the structure editor is open.</source>
        <translation>Ventilatoren werden auf dem Lageplan nur bei geöffnetem Struktureditor verschoben.</translation>
    </message>
    <message>
        <source>Edit mode</source>
        <translation>Bearbeitungsmodus</translation>
    </message>
</context>
<context>
    <name>TIOSettingsPersistance</name>
    <message>
        <source>Invalid value for output function: %1</source>
        <translation>Ungültiger Wert für die Ausgangsfunktion: %1</translation>
    </message>
    <message>
        <source>Invalid value for input function: %1</source>
        <translation>Ungültiger Wert für die Eingangsfunktion: %1</translation>
    </message>
    <message>
        <source>Specified input number is too small</source>
        <translation>Die angegebene Eingangsnummer ist zu klein</translation>
    </message>
    <message>
        <source>Error on database operation</source>
        <translation>Fehler bei einer Datenbankoperation</translation>
    </message>
    <message>
        <source>No user is logged in or application is locked</source>
        <translation>Kein Benutzer angemeldet oder Anwendung gesperrt</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Unknown type of entry.<byte value="xd"/>
Type: %1<byte value="xd"/>
Entry: %2</source>
        <translation>Unbekannte Art des Eintrags.<byte value="xd"/>
Art: %1<byte value="xd"/>
Eintrag: %2</translation>
    </message>
    <message>
        <source>Unknown status %1 of<byte value="xd"/>
%2</source>
        <translation>Unbekannter Status %1 von<byte value="xd"/>
%2</translation>
    </message>
</context>
<context>
    <name>TIOSettingsTimerForm</name>
    <message>
        <source>Time switch settings</source>
        <translation>Zeitschaltuhr-Einstellungen</translation>
    </message>
    <message>
        <source>Automatic periodic switching of fans for one IO-Group</source>
        <translation>Automatisches zeitgesteuertes Schalten der Ventilatoren einer E/A-Gruppe</translation>
    </message>
    <message>
        <source>Define switch times in 15min intervals by selecting grid cells with the mouse.</source>
        <translation>Legen Sie Schaltzeiten im 15-Minuten-Raster fest, indem Sie Rasterzellen mit der Maus auswählen.</translation>
    </message>
    <message>
        <source>Set value 1 %</source>
        <translation>Sollwert 1 %</translation>
    </message>
    <message>
        <source>Set value 2 %</source>
        <translation>Sollwert 2 %</translation>
    </message>
    <message>
        <source>&amp;Delete all times</source>
        <translation>Alle Zeiten &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Load template</source>
        <translation>Vorlage &amp;laden</translation>
    </message>
    <message>
        <source>&amp;Save as template</source>
        <translation>Als Vorlage &amp;speichern</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for the timer.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für die Zeitschaltuhr.</translation>
    </message>
</context>
<context>
    <name>TPlanInteraction</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Cannot edit settings of a fan with unknown status</source>
        <translation>Die Einstellungen eines Ventilators mit unbekanntem Status können nicht bearbeitet werden</translation>
    </message>
    <message>
        <source>Fan settings mask cannot be opened for a fan <byte value="xd"/>
with communication failure.<byte value="xd"/>
Do you want to read the troubleshooting help topic?</source>
        <translation>Die Einstellungsmaske kann für einen Ventilator <byte value="xd"/>
mit Kommunikationsfehler nicht geöffnet werden.<byte value="xd"/>
Möchten Sie das Hilfethema zur Fehlersuche lesen?</translation>
    </message>
    <message>
        <source>Zoom %1%</source>
        <translation>Zoom %1%</translation>
    </message>
</context>
<context>
    <name>TRelaySettingsController</name>
    <message>
        <source>Invalid index for access to the IO settings. Index: %1 Maximum: %2</source>
        <translation>Ungültiger Index für den Zugriff auf die E/A-Einstellungen. Index: %1 Maximum: %2</translation>
    </message>
    <message>
        <source>Invalid setvalue. Must be between 0-100%. Is: %1</source>
        <translation>Ungültiger Sollwert. Er muss zwischen 0 und 100 % liegen. Ist: %1</translation>
    </message>
    <message>
        <source>Invalid value for output function: %1</source>
        <translation>Ungültiger Wert für die Ausgangsfunktion: %1</translation>
    </message>
    <message>
        <source>Invalid value for input function: %1</source>
        <translation>Ungültiger Wert für die Eingangsfunktion: %1</translation>
    </message>
    <message>
        <source>Failure saving IO settings for input %1.<byte value="xd"/>
Reason: %2</source>
        <translation>Fehler beim Speichern der E/A-Einstellungen für Eingang %1.<byte value="xd"/>
Grund: %2</translation>
    </message>
</context>
<context>
    <name>TSaveLoadCSV</name>
    <message>
        <source>Parent node missing for line %1: field 3 names zone %2, which no zone line before it defines</source>
        <translation>Übergeordneter Knoten für Zeile %1 fehlt: Feld 3 nennt die Zone %2, die keine Zonenzeile davor festlegt</translation>
    </message>
    <message>
        <source>Field 6 of line %1: bus address &quot;%2&quot; on interface %3 is already used by the fan in line %4</source>
        <translation>Feld 6 der Zeile %1: Die Busadresse „%2“ an der Schnittstelle %3 ist bereits vom Ventilator in Zeile %4 belegt</translation>
    </message>
    <message>
        <source>Comma separated (*.csv)|*.csv|Text (*.txt)|*.txt|All files (*.*)|*.*</source>
        <translation>Kommagetrennt (*.csv)|*.csv|Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Save configuration as text</source>
        <translation>Konfiguration als Text speichern</translation>
    </message>
    <message>
        <source>File &quot;%1&quot; is already present.<byte value="xd"/>
When overwriting a .bak file will be created.<byte value="xd"/>
Overwrite file now?</source>
        <translation>Die Datei „%1“ ist bereits vorhanden.<byte value="xd"/>
Beim Überschreiben wird eine .bak-Datei angelegt.<byte value="xd"/>
Datei jetzt überschreiben?</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be renamed to &quot;%2&quot;.</source>
        <translation>Die Datei „%1“ konnte nicht in „%2“ umbenannt werden.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be written:<byte value="xd"/>
%2</source>
        <translation>Die Datei „%1“ konnte nicht geschrieben werden:<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Line %1 has %2 fields instead of %3: field %3 is missing</source>
        <translation>Zeile %1 hat %2 Felder statt %3: Feld %3 fehlt</translation>
    </message>
    <message>
        <source>Line %1 has %2 fields instead of %3: fields %4 to %3 are missing</source>
        <translation>Zeile %1 hat %2 Felder statt %3: Die Felder %4 bis %3 fehlen</translation>
    </message>
    <message>
        <source>Field %1 of line %2 is not a number</source>
        <translation>Feld %1 der Zeile %2 ist keine Zahl</translation>
    </message>
    <message>
        <source>More than one root group found in file! Field 3 of line %1 gives parent zone 0, as line %2 does</source>
        <translation>Mehr als eine Wurzelgruppe in der Datei gefunden! Feld 3 der Zeile %1 nennt die übergeordnete Zone 0, wie Zeile %2</translation>
    </message>
    <message>
        <source>Group in line %1 has no name! Field 4 is empty</source>
        <translation>Die Gruppe in Zeile %1 hat keinen Namen! Feld 4 ist leer</translation>
    </message>
    <message>
        <source>Zone id 0 in field 2 of line %1 is not allowed</source>
        <translation>Die Zonen-ID 0 in Feld 2 der Zeile %1 ist nicht zulässig</translation>
    </message>
    <message>
        <source>Zone id %1 in field 2 of line %2 is used more than once, first in line %3</source>
        <translation>Die Zonen-ID %1 in Feld 2 der Zeile %2 wird mehrfach verwendet, zuerst in Zeile %3</translation>
    </message>
    <message>
        <source>No physical or logical fan address found in line %1: field %2 is empty</source>
        <translation>Keine physikalische oder logische Ventilatoradresse in Zeile %1 gefunden: Feld %2 ist leer</translation>
    </message>
    <message>
        <source>No fan interface or wrong interface given in line %1: field 8 is empty</source>
        <translation>Keine oder falsche Ventilatorschnittstelle in Zeile %1: Feld 8 ist leer</translation>
    </message>
    <message>
        <source>No fan interface or wrong interface given in line %1: field 8 names interface %2, which no interface line before it defines</source>
        <translation>Keine oder falsche Ventilatorschnittstelle in Zeile %1: Feld 8 nennt die Schnittstelle %2, die keine Schnittstellenzeile davor festlegt</translation>
    </message>
    <message>
        <source>Unsupported fan profile found in line %1: field 7 gives device type %2 (1, 2 or 4 are supported)</source>
        <translation>Nicht unterstütztes Ventilatorprofil in Zeile %1: Feld 7 nennt den Gerätetyp %2 (unterstützt sind 1, 2 und 4)</translation>
    </message>
    <message>
        <source>Not supported interface converter type in line %1: field 4 gives type %2</source>
        <translation>Nicht unterstützte Art des Schnittstellenwandlers in Zeile %1: Feld 4 nennt die Art %2</translation>
    </message>
    <message>
        <source>Interface has no address given in line %1: field 5 is empty</source>
        <translation>Die Schnittstelle in Zeile %1 hat keine Adresse: Feld 5 ist leer</translation>
    </message>
    <message>
        <source>Unsupported or missing protocol in line %1: field 6 is empty</source>
        <translation>Nicht unterstütztes oder fehlendes Protokoll in Zeile %1: Feld 6 ist leer</translation>
    </message>
    <message>
        <source>Unsupported or missing protocol in line %1: field 6 gives protocol stack %2</source>
        <translation>Nicht unterstütztes oder fehlendes Protokoll in Zeile %1: Feld 6 nennt den Protokollstapel %2</translation>
    </message>
    <message>
        <source>Unknown computer id %1 in field 3 of line %2</source>
        <translation>Unbekannte Rechner-ID %1 in Feld 3 der Zeile %2</translation>
    </message>
    <message>
        <source>Interface id %1 in field 2 of line %2 is used more than once, first in line %3</source>
        <translation>Die Schnittstellen-ID %1 in Feld 2 der Zeile %2 wird mehrfach verwendet, zuerst in Zeile %3</translation>
    </message>
    <message>
        <source>No root group found in file! No zone line has 0 in field 3</source>
        <translation>Keine Wurzelgruppe in der Datei gefunden! Keine Zonenzeile hat 0 in Feld 3</translation>
    </message>
    <message>
        <source>Load configuration from CSV file</source>
        <translation>Konfiguration aus CSV-Datei laden</translation>
    </message>
    <message>
        <source>File &quot;%1&quot;<byte value="xd"/>
is not present.</source>
        <translation>Die Datei „%1“<byte value="xd"/>
ist nicht vorhanden.</translation>
    </message>
    <message>
        <source>Warning!<byte value="xd"/>
The whole fab configuration will be deleted now!<byte value="xd"/>
The CSV-file will overwrite all fans already present!<byte value="xd"/>
<byte value="xd"/>
Carry out this action now?</source>
        <translation>Achtung!<byte value="xd"/>
Die gesamte Anlagenkonfiguration wird jetzt gelöscht!<byte value="xd"/>
Die CSV-Datei überschreibt alle vorhandenen Ventilatoren!<byte value="xd"/>
<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>The file is checked first: if it holds an error, nothing is deleted and the error is shown.</source>
        <translation>Die Datei wird zuerst geprüft: enthält sie einen Fehler, wird nichts gelöscht und der Fehler angezeigt.</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Loading CSV file...</source>
        <translation>CSV-Datei wird geladen...</translation>
    </message>
    <message>
        <source>Loading file contents</source>
        <translation>Dateiinhalt wird geladen</translation>
    </message>
    <message>
        <source>Checking file syntax</source>
        <translation>Dateisyntax wird geprüft</translation>
    </message>
    <message>
        <source>Deleting current configuration</source>
        <translation>Aktuelle Konfiguration wird gelöscht</translation>
    </message>
    <message>
        <source>Loading interfaces</source>
        <translation>Schnittstellen werden geladen</translation>
    </message>
    <message>
        <source>Loading Fans and Groups</source>
        <translation>Ventilatoren und Gruppen werden geladen</translation>
    </message>
    <message>
        <source>Loading data from CSV file failed. Aborting.<byte value="xd"/>
Is the file currently open?</source>
        <translation>Das Laden der Daten aus der CSV-Datei ist fehlgeschlagen. Abbruch.<byte value="xd"/>
Ist die Datei gerade geöffnet?</translation>
    </message>
    <message>
        <source>CSV file syntax error: %1</source>
        <translation>Syntaxfehler in der CSV-Datei: %1</translation>
    </message>
    <message>
        <source>No permission for object %1,<byte value="xd"/>
no user logged in or application is locked</source>
        <translation>Keine Berechtigung für Objekt %1,<byte value="xd"/>
kein Benutzer angemeldet oder Anwendung gesperrt</translation>
    </message>
    <message>
        <source>Unknown CSV line type: %1<byte value="xd"/>
Line contents: %2</source>
        <translation>Unbekannte Art der CSV-Zeile: %1<byte value="xd"/>
Zeileninhalt: %2</translation>
    </message>
    <message>
        <source>Failure during database operation</source>
        <translation>Fehler bei einer Datenbankoperation</translation>
    </message>
    <message>
        <source>Missing authorization</source>
        <translation>Fehlende Berechtigung</translation>
    </message>
    <message>
        <source>User is not logged in or user is locked</source>
        <translation>Der Benutzer ist nicht angemeldet oder gesperrt</translation>
    </message>
    <message>
        <source>Field %1 of line %2 is longer than %3 characters</source>
        <translation>Feld %1 der Zeile %2 ist länger als %3 Zeichen</translation>
    </message>
    <message>
        <source>Interface in line %1 could not be stored.</source>
        <translation>Die Schnittstelle in Zeile %1 konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Zone &quot;%1&quot; in line %2 could not be stored.</source>
        <translation>Die Zone &quot;%1&quot; in Zeile %2 konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Fan &quot;%1&quot; in line %2 could not be stored.</source>
        <translation>Der Ventilator &quot;%1&quot; in Zeile %2 konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Error during the import of the csv file.<byte value="xd"/>
Error message: %1<byte value="xd"/>
The stored configuration was left as it was.</source>
        <translation>Fehler beim Import der CSV-Datei.<byte value="xd"/>
Fehlermeldung: %1<byte value="xd"/>
Die gespeicherte Konfiguration blieb unverändert.</translation>
    </message>
</context>
<context>
    <name>TStructureTreeController</name>
    <message>
        <source>No zones are present (saved) in this <byte value="xd"/>
configuration yet.</source>
        <translation>In dieser Konfiguration sind noch keine Zonen <byte value="xd"/>
vorhanden (gespeichert).</translation>
    </message>
    <message>
        <source>Reading the fans was refused; the installation is shown incomplete.</source>
        <translation>Das Lesen der Ventilatoren wurde abgewiesen; die Anlage wird unvollständig angezeigt.</translation>
    </message>
    <message>
        <source>All subsequent entries of &quot;%1&quot; will be deleted.</source>
        <translation>Alle untergeordneten Einträge von &quot;%1&quot; werden gelöscht.</translation>
    </message>
    <message>
        <source>All subsequent entries of &quot;%1&quot; and the node itself will be deleted.</source>
        <translation>Alle untergeordneten Einträge von &quot;%1&quot; und der Knoten selbst werden gelöscht.</translation>
    </message>
    <message>
        <source>These entries could not be deleted:<byte value="xd"/>
%1</source>
        <translation>Diese Einträge konnten nicht gelöscht werden:<byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>TTimeSwitchDlg</name>
    <message>
        <source>Time switch settings</source>
        <translation>Zeitschaltuhr-Einstellungen</translation>
    </message>
    <message>
        <source>Automatic periodic switching of fans</source>
        <translation>Automatisches zeitgesteuertes Schalten der Ventilatoren</translation>
    </message>
    <message>
        <source>Select fans to be switched and switch times</source>
        <translation>Zu schaltende Ventilatoren und Schaltzeiten wählen</translation>
    </message>
    <message>
        <source>&amp;Delete all</source>
        <translation>Alle &amp;löschen</translation>
    </message>
    <message>
        <source>Delete &amp;selected</source>
        <translation>&amp;Ausgewählte löschen</translation>
    </message>
    <message>
        <source>&amp;Add selected nodes</source>
        <translation>Ausgewählte Knoten &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Drag items from the structure tree and drop them here</source>
        <translation>Elemente aus dem Strukturbaum hierher ziehen</translation>
    </message>
    <message>
        <source>Activate time switch</source>
        <translation>Zeitschaltuhr aktivieren</translation>
    </message>
    <message>
        <source>Fans</source>
        <translation>Ventilatoren</translation>
    </message>
    <message>
        <source>&amp;Delete all times</source>
        <translation>Alle Zeiten &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Load template</source>
        <translation>Vorlage &amp;laden</translation>
    </message>
    <message>
        <source>&amp;Save as template</source>
        <translation>Als Vorlage &amp;speichern</translation>
    </message>
    <message>
        <source>MODBUS: Parameter set 1 / ruvoBUS: Set value rate 1 [%]</source>
        <translation>MODBUS: Parametersatz 1 / ruvoBUS: Sollwert 1 [%]</translation>
    </message>
    <message>
        <source>MODBUS: Parameter set 2 / ruvoBUS: Set value rate 2 [%]</source>
        <translation>MODBUS: Parametersatz 2 / ruvoBUS: Sollwert 2 [%]</translation>
    </message>
    <message>
        <source>Switching times</source>
        <translation>Schaltzeiten</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Unknown time definition type</source>
        <translation>Unbekannte Art der Zeitdefinition</translation>
    </message>
    <message>
        <source>Invalid set value rate. Must be between 0-100%.</source>
        <translation>Ungültiger Sollwert. Er muss zwischen 0 und 100 % liegen.</translation>
    </message>
    <message>
        <source>Failed to save settings (%1)</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden (%1)</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for the timer.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für die Zeitschaltuhr.</translation>
    </message>
</context>
<context>
    <name>TTolvaDetect</name>
    <message>
        <source>Search stopped</source>
        <translation>Suche gestoppt</translation>
    </message>
    <message>
        <source>Estimated time left: %1</source>
        <translation>Geschätzte Restzeit: %1</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Configuration assistant</source>
        <translation>Konfigurationsassistent</translation>
    </message>
    <message>
        <source>C&amp;ontinue</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>This assistant guides you through the set-up of the active configuration. Choose the kind of fab:</source>
        <translation>Dieser Assistent führt Sie durch die Einrichtung der aktiven Konfiguration. Wählen Sie die Art der Anlage:</translation>
    </message>
    <message>
        <source>Large size fab (Clean room)</source>
        <translation>Große Anlage (Reinraum)</translation>
    </message>
    <message>
        <source>Small size fab (Refrigeration/Cooling/Air handling)</source>
        <translation>Kleine Anlage (Kälte/Kühlung/Lüftung)</translation>
    </message>
    <message>
        <source>&amp;Create new fab from loaded file</source>
        <translation>Neue Anlage aus geladener Datei &amp;anlegen</translation>
    </message>
    <message>
        <source>Name of the fab</source>
        <translation>Name der Anlage</translation>
    </message>
    <message>
        <source>Floor plan of the fab</source>
        <translation>Raumplan der Anlage</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Edit/Replace</source>
        <translation>&amp;Bearbeiten/Ersetzen</translation>
    </message>
    <message>
        <source>Interface converters that connect the fans&apos; bus lines to the control computers:</source>
        <translation>Schnittstellenwandler, die die Busleitungen der Ventilatoren mit den Steuerrechnern verbinden:</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Bus protocol</source>
        <translation>Busprotokoll</translation>
    </message>
    <message>
        <source>&amp;Add group</source>
        <translation>Gruppe &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Delete group</source>
        <translation>Gruppe &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Rename group</source>
        <translation>Gruppe &amp;umbenennen</translation>
    </message>
    <message>
        <source>Logical groups of the fab: each group holds either subgroups or fans.</source>
        <translation>Logische Gruppen der Anlage: jede Gruppe enthält entweder Untergruppen oder Ventilatoren.</translation>
    </message>
    <message>
        <source>How many fans do you want to add?</source>
        <translation>Wie viele Ventilatoren möchten Sie hinzufügen?</translation>
    </message>
    <message>
        <source>I have connected one single fan</source>
        <translation>Ich habe einen einzelnen Ventilator angeschlossen</translation>
    </message>
    <message>
        <source>I have several fans</source>
        <translation>Ich habe mehrere Ventilatoren</translation>
    </message>
    <message>
        <source>Do not add fans</source>
        <translation>Keine Ventilatoren hinzufügen</translation>
    </message>
    <message>
        <source>Do the fans already have their bus addresses?</source>
        <translation>Haben die Ventilatoren schon ihre Busadressen?</translation>
    </message>
    <message>
        <source>The fans are already addressed</source>
        <translation>Die Ventilatoren sind bereits adressiert</translation>
    </message>
    <message>
        <source>The fans are brand new (not yet addressed)</source>
        <translation>Die Ventilatoren sind fabrikneu (noch nicht adressiert)</translation>
    </message>
    <message>
        <source>Choose the group the fans shall be added to:</source>
        <translation>Wählen Sie die Gruppe, zu der die Ventilatoren hinzugefügt werden sollen:</translation>
    </message>
    <message>
        <source>&amp;Start search</source>
        <translation>Suche &amp;starten</translation>
    </message>
    <message>
        <source>S&amp;top search</source>
        <translation>Suche s&amp;toppen</translation>
    </message>
    <message>
        <source>Deletes the selected fans so they do not get added yet</source>
        <translation>Löscht die ausgewählten Ventilatoren, damit sie noch nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>Cancel &amp;addressing</source>
        <translation>&amp;Adressierung abbrechen</translation>
    </message>
    <message>
        <source>At least one fan has been installed. Installation has to be stopped manually by clicking &quot;Stop search&quot;.</source>
        <translation>Mindestens ein Ventilator wurde installiert. Die Installation muss von Hand mit „Suche stoppen“ beendet werden.</translation>
    </message>
    <message>
        <source>Stopped search completely after assigning last free fan address on one interface.</source>
        <translation>Die Suche wurde ganz beendet, nachdem an einer Schnittstelle die letzte freie Ventilatoradresse vergeben wurde.</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Please make sure only one single fan on one interface converter is connected! Afterwards click &quot;Start search&quot;.</source>
        <translation>Bitte stellen Sie sicher, dass nur ein einzelner Ventilator an einem Schnittstellenwandler angeschlossen ist! Klicken Sie dann auf „Suche starten“.</translation>
    </message>
    <message>
        <source>No fan has been found. Please check cabling and power supply of the fan to be identified. A new search may be initiated by the &quot;Start search&quot; button.</source>
        <translation>Es wurde kein Ventilator gefunden. Bitte prüfen Sie Verkabelung und Stromversorgung des zu erkennenden Ventilators. Eine neue Suche starten Sie mit „Suche starten“.</translation>
    </message>
    <message>
        <source>Search for fans that already have their bus addresses.</source>
        <translation>Suche nach Ventilatoren, die ihre Busadressen schon haben.</translation>
    </message>
    <message>
        <source>The automatic addressing gives brand-new MODBUS fans their addresses. Connect only brand-new fans to the selected interface converter.</source>
        <translation>Die automatische Adressierung gibt fabrikneuen MODBUS-Ventilatoren ihre Adressen. Schließen Sie nur fabrikneue Ventilatoren an den gewählten Schnittstellenwandler an.</translation>
    </message>
    <message>
        <source>Choose the interface converter the new fans are connected to:</source>
        <translation>Wählen Sie den Schnittstellenwandler, an dem die neuen Ventilatoren angeschlossen sind:</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Temporary addr.</source>
        <translation>Vorläufige Adr.</translation>
    </message>
    <message>
        <source>Final address</source>
        <translation>Endgültige Adresse</translation>
    </message>
    <message>
        <source>The next page searches for fans that have not been configured yet. Connect the fans one after the other when asked.</source>
        <translation>Die nächste Seite sucht nach Ventilatoren, die noch nicht konfiguriert sind. Schließen Sie die Ventilatoren nacheinander an, wenn Sie dazu aufgefordert werden.</translation>
    </message>
    <message>
        <source>Choose another group to add fans to</source>
        <translation>Andere Gruppe wählen, um Ventilatoren hinzuzufügen</translation>
    </message>
    <message>
        <source>No further fans to add</source>
        <translation>Keine weiteren Ventilatoren hinzufügen</translation>
    </message>
    <message>
        <source>Reading the features of the new fans...</source>
        <translation>Die Merkmale der neuen Ventilatoren werden gelesen...</translation>
    </message>
    <message>
        <source>The configuration is complete. Click &quot;Save&quot; to store it.</source>
        <translation>Die Konfiguration ist vollständig. Klicken Sie auf „Speichern“, um sie zu speichern.</translation>
    </message>
    <message>
        <source>Data preparation</source>
        <translation>Datenaufbereitung</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Fans</source>
        <translation>Ventilatoren</translation>
    </message>
    <message>
        <source>Interfaces</source>
        <translation>Schnittstellen</translation>
    </message>
    <message>
        <source>Delete removed items</source>
        <translation>Entfernte Elemente löschen</translation>
    </message>
    <message>
        <source>The configuration assistant has finished. Click &quot;Finish&quot; to close it.</source>
        <translation>Der Konfigurationsassistent ist fertig. Klicken Sie auf „Fertigstellen“, um ihn zu schließen.</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>The import of a fab from a CSV file is not available.</source>
        <translation>Der Import einer Anlage aus einer CSV-Datei ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Warning: fans found will start to rotate for a few seconds!<byte value="xd"/>
Ensure all safety measures (e.g. guard grille) are in place!</source>
        <translation>Achtung: gefundene Ventilatoren laufen für einige Sekunden an!<byte value="xd"/>
Stellen Sie sicher, dass alle Schutzmaßnahmen (z. B. Schutzgitter) getroffen sind!</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Fertigstellen</translation>
    </message>
    <message>
        <source>Cannot open file %1. <byte value="xd"/>
Reason: %2</source>
        <translation>Die Datei %1 kann nicht geöffnet werden. <byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <source>Floor plan</source>
        <translation>Raumplan</translation>
    </message>
    <message>
        <source>Add one or more subgroups to selected group</source>
        <translation>Der ausgewählten Gruppe eine oder mehrere Untergruppen hinzufügen</translation>
    </message>
    <message>
        <source>Cannot add group(s) because selected group already contains fans</source>
        <translation>Gruppe(n) können nicht hinzugefügt werden, weil die ausgewählte Gruppe bereits Ventilatoren enthält</translation>
    </message>
    <message>
        <source>Create new groups</source>
        <translation>Neue Gruppen anlegen</translation>
    </message>
    <message>
        <source>Root node may not be deleted!</source>
        <translation>Der Wurzelknoten darf nicht gelöscht werden!</translation>
    </message>
    <message>
        <source>Rename group</source>
        <translation>Gruppe umbenennen</translation>
    </message>
    <message>
        <source>Something has to be selected first!</source>
        <translation>Zuerst muss etwas ausgewählt werden!</translation>
    </message>
    <message>
        <source>Selected entry is no interface converter!</source>
        <translation>Der ausgewählte Eintrag ist kein Schnittstellenwandler!</translation>
    </message>
    <message>
        <source>Deletion impossible. Cannot move the fans at <byte value="xd"/>
this interface to another interface!</source>
        <translation>Löschen nicht möglich. Die Ventilatoren dieser <byte value="xd"/>
Schnittstelle können nicht an eine andere Schnittstelle verschoben werden!</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>A fan with this address is already present on the same<byte value="xd"/>
interface. The new fan may only be added if his address<byte value="xd"/>
is changed first. Shall Ventiq do that for you?<byte value="xd"/>
Current address of fan: %1<byte value="xd"/>
Future address of fan: %2<byte value="xd"/>
Interface: %3</source>
        <translation>Ein Ventilator mit dieser Adresse ist an derselben<byte value="xd"/>
Schnittstelle bereits vorhanden. Der neue Ventilator kann nur<byte value="xd"/>
hinzugefügt werden, wenn zuerst seine Adresse geändert wird.<byte value="xd"/>
Soll Ventiq das für Sie tun?<byte value="xd"/>
Aktuelle Adresse des Ventilators: %1<byte value="xd"/>
Künftige Adresse des Ventilators: %2<byte value="xd"/>
Schnittstelle: %3</translation>
    </message>
    <message>
        <source>The fan cannot be added to the fab because<byte value="xd"/>
there is no free address available.<byte value="xd"/>
current address of the fan: %1<byte value="xd"/>
Interface: %2</source>
        <translation>Der Ventilator kann der Anlage nicht hinzugefügt werden, weil<byte value="xd"/>
keine freie Adresse verfügbar ist.<byte value="xd"/>
Aktuelle Adresse des Ventilators: %1<byte value="xd"/>
Schnittstelle: %2</translation>
    </message>
    <message>
        <source>No fan found at factory default address.<byte value="xd"/>
Scan accessible address range (247 fans (MODBUS)<byte value="xd"/>
or up to %1 groups (ruvoBUS))?</source>
        <translation>Kein Ventilator an der Werksadresse gefunden.<byte value="xd"/>
Erreichbaren Adressbereich durchsuchen (247 Ventilatoren (MODBUS)<byte value="xd"/>
oder bis zu %1 Gruppen (ruvoBUS))?</translation>
    </message>
    <message>
        <source>No fan found in free address range.<byte value="xd"/>
You may continue by searching via broadcast (ruvoBUS)<byte value="xd"/>
or in the already used address range (MODBUS).<byte value="xd"/>
Continue search? (requires that only a single fan is connected)</source>
        <translation>Im freien Adressbereich wurde kein Ventilator gefunden.<byte value="xd"/>
Sie können per Rundruf (ruvoBUS) oder im bereits<byte value="xd"/>
belegten Adressbereich (MODBUS) weitersuchen.<byte value="xd"/>
Suche fortsetzen? (nur ein einzelner Ventilator darf angeschlossen sein)</translation>
    </message>
    <message>
        <source>Not determined</source>
        <translation>Nicht ermittelt</translation>
    </message>
    <message>
        <source>Searching, please wait...</source>
        <translation>Suche läuft, bitte warten...</translation>
    </message>
    <message>
        <source>Searching, please connect fan or click &quot;Stop search&quot; to cancel.</source>
        <translation>Suche läuft, bitte Ventilator anschließen oder mit „Suche stoppen“ abbrechen.</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Autoaddressing mode could not be initialized properly.</source>
        <translation>Der Modus der automatischen Adressierung konnte nicht richtig eingerichtet werden.</translation>
    </message>
    <message>
        <source>No permission for needed functionality</source>
        <translation>Keine Berechtigung für die benötigte Funktion</translation>
    </message>
    <message>
        <source>General error during save operation</source>
        <translation>Allgemeiner Fehler beim Speichern</translation>
    </message>
</context>
<context>
    <name>TUpDetectWizardInterfacePresenter</name>
    <message>
        <source>Bluetooth pairing</source>
        <translation>Bluetooth-Kopplung</translation>
    </message>
    <message>
        <source>Configure communication parameters</source>
        <translation>Kommunikationsparameter einstellen</translation>
    </message>
    <message>
        <source>Unknown bus protocol stack!</source>
        <translation>Unbekannter Busprotokollstapel!</translation>
    </message>
    <message>
        <source>Bluetooth Adapter renaming</source>
        <translation>Umbenennen des Bluetooth-Adapters</translation>
    </message>
    <message>
        <source>No suitable TCP/IP interface for given IP address found</source>
        <translation>Keine passende TCP/IP-Schnittstelle für die angegebene IP-Adresse gefunden</translation>
    </message>
    <message>
        <source>The configuration script file %1 could not be loaded.<byte value="xd"/>
Reason: %2</source>
        <translation>Die Konfigurationsskriptdatei %1 konnte nicht geladen werden.<byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <source>Error during script processing: %1</source>
        <translation>Fehler bei der Skriptverarbeitung: %1</translation>
    </message>
    <message>
        <source>the PORT line holds no number</source>
        <translation>die PORT-Zeile enthält keine Zahl</translation>
    </message>
    <message>
        <source>The converter did not complete its configuration in time.</source>
        <translation>Der Wandler hat seine Konfiguration nicht rechtzeitig abgeschlossen.</translation>
    </message>
    <message>
        <source>No connection to the converter at %1.</source>
        <translation>Keine Verbindung zum Wandler an %1.</translation>
    </message>
    <message>
        <source>The configuration of the converter was not completed.</source>
        <translation>Die Konfiguration des Wandlers wurde nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>A converter configuration is running already.</source>
        <translation>Eine Konfiguration des Konverters läuft bereits.</translation>
    </message>
</context>
<context>
    <name>TWeekGrid</name>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>File format error</source>
        <translation>Fehler im Dateiformat</translation>
    </message>
    <message>
        <source>Failure while loading file %1.<byte value="xd"/>
Reason: %2</source>
        <translation>Fehler beim Laden der Datei %1.<byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <source>Failure while saving file %1.<byte value="xd"/>
Reason: %2</source>
        <translation>Fehler beim Speichern der Datei %1.<byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <source>Time switch template (*.txt)</source>
        <translation>Zeitschaltuhr-Vorlage (*.txt)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Load template</source>
        <translation>Vorlage laden</translation>
    </message>
    <message>
        <source>Save as template</source>
        <translation>Als Vorlage speichern</translation>
    </message>
</context>
<context>
    <name>Tf_Berechtigung</name>
    <message>
        <source>Please select a configuration first.</source>
        <translation>Bitte wählen Sie zuerst eine Konfiguration.</translation>
    </message>
    <message>
        <source>Selected configuration does still<byte value="xd"/>
contain users.<byte value="xd"/>
Please delete these users first.</source>
        <translation>Die ausgewählte Konfiguration enthält<byte value="xd"/>
noch Benutzer.<byte value="xd"/>
Bitte löschen Sie diese Benutzer zuerst.</translation>
    </message>
    <message>
        <source>Delete configuration &quot;%1&quot;<byte value="xd"/>
now?</source>
        <translation>Konfiguration „%1“<byte value="xd"/>
jetzt löschen?</translation>
    </message>
    <message>
        <source>Configuration could not be deleted.</source>
        <translation>Die Konfiguration konnte nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Select the user to be deleted first.</source>
        <translation>Wählen Sie zuerst den zu löschenden Benutzer.</translation>
    </message>
    <message>
        <source>The active user cannot delete himself.<byte value="xd"/>
Please login in a maintenance configuration<byte value="xd"/>
or as a maintenance user.</source>
        <translation>Der aktive Benutzer kann sich nicht selbst löschen.<byte value="xd"/>
Bitte melden Sie sich in einer Wartungskonfiguration<byte value="xd"/>
oder als Wartungsbenutzer an.</translation>
    </message>
    <message>
        <source>Delete user &quot;%1&quot;<byte value="xd"/>
now?</source>
        <translation>Benutzer „%1“<byte value="xd"/>
jetzt löschen?</translation>
    </message>
    <message>
        <source>Authorizations and configurations</source>
        <translation>Berechtigungen und Konfigurationen</translation>
    </message>
    <message>
        <source>C&amp;onfiguration</source>
        <translation>K&amp;onfiguration</translation>
    </message>
    <message>
        <source>Create configuration</source>
        <translation>Konfiguration anlegen</translation>
    </message>
    <message>
        <source>Delete configuration</source>
        <translation>Konfiguration löschen</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Change user</source>
        <translation>Benutzer ändern</translation>
    </message>
    <message>
        <source>Create new user</source>
        <translation>Neuen Benutzer anlegen</translation>
    </message>
    <message>
        <source>Delete user</source>
        <translation>Benutzer löschen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Add configuration</source>
        <translation>Konfiguration hinzufügen</translation>
    </message>
    <message>
        <source>Delete selected configuration</source>
        <translation>Ausgewählte Konfiguration löschen</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Delete selected user</source>
        <translation>Ausgewählten Benutzer löschen</translation>
    </message>
    <message>
        <source>Edit selected user</source>
        <translation>Ausgewählten Benutzer bearbeiten</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Konfiguration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Person name</source>
        <translation>Personenname</translation>
    </message>
    <message>
        <source>Authorization level</source>
        <translation>Berechtigungsstufe</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>To create a new user please select<byte value="xd"/>
a configuration.</source>
        <translation>Um einen neuen Benutzer anzulegen, wählen Sie bitte<byte value="xd"/>
eine Konfiguration.</translation>
    </message>
</context>
<context>
    <name>Tf_ComputerUndSchnittstellen</name>
    <message>
        <source>Computer and Interfaces</source>
        <translation>Rechner und Schnittstellen</translation>
    </message>
    <message>
        <source>&amp;Computer</source>
        <translation>&amp;Rechner</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;Check availability</source>
        <translation>Erreichbarkeit &amp;prüfen</translation>
    </message>
    <message>
        <source>&amp;Interface</source>
        <translation>&amp;Schnittstelle</translation>
    </message>
    <message>
        <source>A&amp;dd</source>
        <translation>Hin&amp;zufügen</translation>
    </message>
    <message>
        <source>R&amp;emove</source>
        <translation>E&amp;ntfernen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Shows this dialog&apos;s help topic</source>
        <translation>Zeigt das Hilfethema dieses Dialogs</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Fab</source>
        <translation>Anlage</translation>
    </message>
    <message>
        <source>Add computer</source>
        <translation>Rechner hinzufügen</translation>
    </message>
    <message>
        <source>IP-address of computer to be added in the form of a.b.c.d<byte value="xd"/>
Example: 192.168.0.1 or 127.0.0.1 for your own PC.</source>
        <translation>IP-Adresse des hinzuzufügenden Rechners in der Form a.b.c.d<byte value="xd"/>
Beispiel: 192.168.0.1 oder 127.0.0.1 für Ihren eigenen PC.</translation>
    </message>
    <message>
        <source>IP-address %1 has a wrong format!</source>
        <translation>Die IP-Adresse %1 hat ein falsches Format!</translation>
    </message>
    <message>
        <source>The computer specified (%1) is already present in the fab!</source>
        <translation>Der angegebene Rechner (%1) ist in der Anlage bereits vorhanden!</translation>
    </message>
    <message>
        <source>Failure during adding of computer</source>
        <translation>Fehler beim Hinzufügen des Rechners</translation>
    </message>
    <message>
        <source>No item selected or selected item is not a computer!</source>
        <translation>Kein Eintrag ausgewählt oder der ausgewählte Eintrag ist kein Rechner!</translation>
    </message>
    <message>
        <source>Change computer</source>
        <translation>Rechner ändern</translation>
    </message>
    <message>
        <source>IP-address of the computer to be changed in the form a.b.c.d<byte value="xd"/>
Example: 192.168.0.1 or 127.0.0.1 for your own computer.</source>
        <translation>IP-Adresse des zu ändernden Rechners in der Form a.b.c.d<byte value="xd"/>
Beispiel: 192.168.0.1 oder 127.0.0.1 für Ihren eigenen Rechner.</translation>
    </message>
    <message>
        <source>Failure during change of computer</source>
        <translation>Fehler beim Ändern des Rechners</translation>
    </message>
    <message>
        <source>Selected computer has still interfaces assigned.<byte value="xd"/>
These need to be deleted first.</source>
        <translation>Dem ausgewählten Rechner sind noch Schnittstellen zugeordnet.<byte value="xd"/>
Diese müssen zuerst gelöscht werden.</translation>
    </message>
    <message>
        <source>Deletion of computer %1 failed.</source>
        <translation>Das Löschen des Rechners %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Max. number of interfaces for selected bus protocol exceeded!</source>
        <translation>Höchstzahl der Schnittstellen für das gewählte Busprotokoll überschritten!</translation>
    </message>
    <message>
        <source>Interface %1 at computer %2 exists already!</source>
        <translation>Die Schnittstelle %1 am Rechner %2 ist bereits vorhanden!</translation>
    </message>
    <message>
        <source>No item selected or selected item is not an interface!</source>
        <translation>Kein Eintrag ausgewählt oder der ausgewählte Eintrag ist keine Schnittstelle!</translation>
    </message>
    <message>
        <source>Deleting a Bluetooth adapter from Ventiq does not remove<byte value="xd"/>
the pairing from the computer. Unpairing is done via<byte value="xd"/>
the Bluetooth software on your computer.</source>
        <translation>Das Löschen eines Bluetooth-Adapters aus Ventiq hebt<byte value="xd"/>
die Kopplung mit dem Rechner nicht auf. Die Kopplung<byte value="xd"/>
wird über die Bluetooth-Software Ihres Rechners aufgehoben.</translation>
    </message>
    <message>
        <source>Failure during deletion of the selected interface</source>
        <translation>Fehler beim Löschen der ausgewählten Schnittstelle</translation>
    </message>
    <message>
        <source>Failure during change of interface settings</source>
        <translation>Fehler beim Ändern der Schnittstelleneinstellungen</translation>
    </message>
    <message>
        <source>Failure during saving. At least one <byte value="xd"/>
change has not been saved.<byte value="xd"/>
Possible causes: <byte value="xd"/>
- One computer entry still has interfaces assigned<byte value="xd"/>
- One interface entry still has fans assigned<byte value="xd"/>
The current view shows the really saved settings!</source>
        <translation>Fehler beim Speichern. Mindestens eine <byte value="xd"/>
Änderung wurde nicht gespeichert.<byte value="xd"/>
Mögliche Ursachen: <byte value="xd"/>
- Einem Rechnereintrag sind noch Schnittstellen zugeordnet<byte value="xd"/>
- Einem Schnittstelleneintrag sind noch Ventilatoren zugeordnet<byte value="xd"/>
Die aktuelle Ansicht zeigt die tatsächlich gespeicherten Einstellungen!</translation>
    </message>
    <message>
        <source>Cancel discards all unsaved changes.<byte value="xd"/>
Really cancel?</source>
        <translation>Abbrechen verwirft alle nicht gespeicherten Änderungen.<byte value="xd"/>
Wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Computer:</source>
        <translation>Rechner:</translation>
    </message>
    <message>
        <source>Interface:</source>
        <translation>Schnittstelle:</translation>
    </message>
</context>
<context>
    <name>Tf_EditFanParams</name>
    <message>
        <source>Press F1 to get help on the currently selected fan parameter</source>
        <translation>Drücken Sie F1, um Hilfe zum ausgewählten Ventilatorparameter zu erhalten</translation>
    </message>
    <message>
        <source>Fan settings</source>
        <translation>Ventilatoreinstellungen</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Aktionen</translation>
    </message>
    <message>
        <source>&amp;Set values (current fan)</source>
        <translation>Werte &amp;setzen (aktueller Ventilator)</translation>
    </message>
    <message>
        <source>Se&amp;t values (all fans in list)</source>
        <translation>Werte se&amp;tzen (alle Ventilatoren der Liste)</translation>
    </message>
    <message>
        <source>&amp;Reset (current fan)</source>
        <translation>&amp;Zurücksetzen (aktueller Ventilator)</translation>
    </message>
    <message>
        <source>Reset a&amp;ll (all fans)</source>
        <translation>A&amp;lle zurücksetzen (alle Ventilatoren)</translation>
    </message>
    <message>
        <source>R&amp;emove fans from selection</source>
        <translation>Ventilatoren aus der Auswahl &amp;entfernen</translation>
    </message>
    <message>
        <source>&amp;Log fan settings</source>
        <translation>Ventilatoreinstellungen &amp;protokollieren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Setzen</translation>
    </message>
    <message>
        <source>Apply settings shown to selected fan</source>
        <translation>Gezeigte Einstellungen auf den ausgewählten Ventilator anwenden</translation>
    </message>
    <message>
        <source>Set all</source>
        <translation>Alle setzen</translation>
    </message>
    <message>
        <source>Apply settings shown to all listed fans</source>
        <translation>Gezeigte Einstellungen auf alle aufgeführten Ventilatoren anwenden</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset selected fan</source>
        <translation>Ausgewählten Ventilator zurücksetzen</translation>
    </message>
    <message>
        <source>Reset all</source>
        <translation>Alle zurücksetzen</translation>
    </message>
    <message>
        <source>Reset all fans from list</source>
        <translation>Alle Ventilatoren der Liste zurücksetzen</translation>
    </message>
    <message>
        <source>Log settings</source>
        <translation>Protokollieren</translation>
    </message>
    <message>
        <source>Saves the currently displayed fan settings in a file</source>
        <translation>Speichert die gezeigten Ventilatoreinstellungen in einer Datei</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Aus Liste entfernen</translation>
    </message>
    <message>
        <source>Remove selected fans from selection</source>
        <translation>Ausgewählte Ventilatoren aus der Auswahl entfernen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Device shown</source>
        <translation>Angezeigtes Gerät</translation>
    </message>
    <message>
        <source>Logical device address</source>
        <translation>Logische Geräteadresse</translation>
    </message>
    <message>
        <source>Physical address</source>
        <translation>Physikalische Adresse</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Participates in a timer (global or IO-group based)</source>
        <translation>Nimmt an einer Zeitschaltuhr teil (global oder E/A-Gruppe)</translation>
    </message>
    <message>
        <source>Contents of failure memory</source>
        <translation>Inhalt des Fehlerspeichers</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Here you can save or restore the configuration of the fan, depending on your permissions. The backup is stored within the fan.</source>
        <translation>Hier können Sie je nach Berechtigung die Konfiguration des Ventilators sichern oder wiederherstellen. Die Sicherung wird im Ventilator gespeichert.</translation>
    </message>
    <message>
        <source>Warning: devices with MODBUS Lite firmware (applies to variants with add on module as well) may perform a backup or restore operation only at standstill.</source>
        <translation>Achtung: Geräte mit MODBUS-Lite-Firmware (gilt auch für Varianten mit Zusatzmodul) dürfen eine Sicherung oder Wiederherstellung nur im Stillstand ausführen.</translation>
    </message>
    <message>
        <source>Select action</source>
        <translation>Aktion wählen</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>RFID write password</source>
        <translation>RFID-Schreibpasswort</translation>
    </message>
    <message>
        <source>Set the password used for allowing write access to the fan via RFID using Kolibra.</source>
        <translation>Das Passwort festlegen, das den Schreibzugriff auf den Ventilator per RFID mit Kolibra erlaubt.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>Rese&amp;t to ruvo-marvo default value</source>
        <translation>Auf ruvo-marvo-Standardwert zurück&amp;setzen</translation>
    </message>
    <message>
        <source>&amp;Set</source>
        <translation>&amp;Setzen</translation>
    </message>
    <message>
        <source>&amp;Set all</source>
        <translation>&amp;Alle setzen</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Failure reading out the fan address from the backup.<byte value="xd"/>
If restore succeeds, the fan could have an address <byte value="xd"/>
unknown to Ventiq. Ventiq settings would have <byte value="xd"/>
to be changed accordingly in that case to reenable<byte value="xd"/>
communication with that fan.<byte value="xd"/>
Reason: %0:s</source>
        <translation>Fehler beim Auslesen der Ventilatoradresse aus der Sicherung.<byte value="xd"/>
Wenn die Wiederherstellung gelingt, könnte der Ventilator eine <byte value="xd"/>
Ventiq unbekannte Adresse haben. Die Ventiq-Einstellungen müssten <byte value="xd"/>
dann entsprechend geändert werden, um die Kommunikation<byte value="xd"/>
mit diesem Ventilator wieder zu ermöglichen.<byte value="xd"/>
Grund: %0:s</translation>
    </message>
    <message>
        <source>Selection has been stopped at fan <byte value="xd"/>
&quot;%1&quot;<byte value="xd"/>
because bus protocol or device profile differs.<byte value="xd"/>
Subsequent selected fans have not been regarded.</source>
        <translation>Die Auswahl wurde beim Ventilator <byte value="xd"/>
„%1“<byte value="xd"/>
beendet, weil Busprotokoll oder Geräteprofil abweichen.<byte value="xd"/>
Die folgenden ausgewählten Ventilatoren wurden nicht berücksichtigt.</translation>
    </message>
    <message>
        <source>Fan %1 has no device type assigned</source>
        <translation>Dem Ventilator %1 ist kein Gerätetyp zugeordnet</translation>
    </message>
    <message>
        <source>Unknown fan model!</source>
        <translation>Unbekanntes Ventilatormodell!</translation>
    </message>
    <message>
        <source>Nr.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>You need to enter something!</source>
        <translation>Sie müssen etwas eingeben!</translation>
    </message>
    <message>
        <source>Value for &quot;%1&quot; must be a <byte value="xd"/>
number without decimal places!</source>
        <translation>Der Wert für „%1“ muss eine <byte value="xd"/>
Zahl ohne Nachkommastellen sein!</translation>
    </message>
    <message>
        <source>Value for %0:s must not contain more than %1:d decimal places!</source>
        <translation>Der Wert für %0:s darf nicht mehr als %1:d Nachkommastellen haben!</translation>
    </message>
    <message>
        <source>Value for &quot;%3&quot; needs to be between %1 and %2!</source>
        <translation>Der Wert für „%3“ muss zwischen %1 und %2 liegen!</translation>
    </message>
    <message>
        <source>Value of %0:s must be greater than %1:s!</source>
        <translation>Der Wert von %0:s muss größer als %1:s sein!</translation>
    </message>
    <message>
        <source>Invalid value for %1. <byte value="xd"/>
Set operation will be aborted.</source>
        <translation>Ungültiger Wert für %1. <byte value="xd"/>
Das Setzen wird abgebrochen.</translation>
    </message>
    <message>
        <source>Please disable &quot;Save set value to EEPROM&quot; if you <byte value="xd"/>
intend to send new set values in short intervals,<byte value="xd"/>
because the maximum number of write cycles is limited.<byte value="xd"/>
Really enable this function?</source>
        <translation>Bitte schalten Sie „Sollwert im EEPROM speichern“ aus, wenn Sie <byte value="xd"/>
in kurzen Abständen neue Sollwerte senden wollen,<byte value="xd"/>
weil die Zahl der Schreibzyklen begrenzt ist.<byte value="xd"/>
Diese Funktion wirklich einschalten?</translation>
    </message>
    <message>
        <source>Writing...</source>
        <translation>Schreiben...</translation>
    </message>
    <message>
        <source>Operation mode has been changed to <byte value="xd"/>
closed loop speed control. If it was<byte value="xd"/>
closed loop sensor control previously<byte value="xd"/>
P- and I-factor might be inappropriate now.</source>
        <translation>Die Betriebsart wurde auf <byte value="xd"/>
Drehzahlregelung geändert. Wenn vorher<byte value="xd"/>
Sensorregelung eingestellt war, sind<byte value="xd"/>
P- und I-Faktor jetzt möglicherweise ungeeignet.</translation>
    </message>
    <message>
        <source>Load OEM data</source>
        <translation>OEM-Daten laden</translation>
    </message>
    <message>
        <source>Save as OEM data</source>
        <translation>Als OEM-Daten speichern</translation>
    </message>
    <message>
        <source>Load factory defaults</source>
        <translation>Werkseinstellungen laden</translation>
    </message>
    <message>
        <source>Save as factory defaults</source>
        <translation>Als Werkseinstellungen speichern</translation>
    </message>
    <message>
        <source>No action has been selected!</source>
        <translation>Es wurde keine Aktion ausgewählt!</translation>
    </message>
    <message>
        <source>Loading or saving data...</source>
        <translation>Daten werden geladen oder gespeichert...</translation>
    </message>
    <message>
        <source>Operation successfully finished</source>
        <translation>Vorgang erfolgreich beendet</translation>
    </message>
    <message>
        <source>Operation failed!</source>
        <translation>Vorgang fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Your fan still uses the factory default password for allowing write access via Kolibra. We recommend changing this password!</source>
        <translation>Ihr Ventilator verwendet noch das werksseitige Passwort für den Schreibzugriff über Kolibra. Wir empfehlen, dieses Passwort zu ändern!</translation>
    </message>
    <message>
        <source>Your fan seems to be some sample with no proper password for allowing write access via Kolibra defined. Please contact ruvo-marvo for help.</source>
        <translation>Ihr Ventilator scheint ein Muster ohne gültiges Passwort für den Schreibzugriff über Kolibra zu sein. Bitte wenden Sie sich an ruvo-marvo.</translation>
    </message>
    <message>
        <source>New password and its repetition<byte value="xd"/>
do not match!<byte value="xd"/>
Please enter password and repetition again.<byte value="xd"/>
Pay attention to the casing of your input.</source>
        <translation>Das neue Passwort und seine Wiederholung<byte value="xd"/>
stimmen nicht überein!<byte value="xd"/>
Bitte geben Sie Passwort und Wiederholung erneut ein.<byte value="xd"/>
Achten Sie auf Groß- und Kleinschreibung.</translation>
    </message>
    <message>
        <source>An empty password is not recommended!</source>
        <translation>Ein leeres Passwort wird nicht empfohlen!</translation>
    </message>
    <message>
        <source>Enabled/Yes</source>
        <translation>Ein/Ja</translation>
    </message>
    <message>
        <source>Disabled/No</source>
        <translation>Aus/Nein</translation>
    </message>
    <message>
        <source>Log fan settings</source>
        <translation>Ventilatoreinstellungen protokollieren</translation>
    </message>
    <message>
        <source>Text file (*.txt);;CSV file (*.csv)</source>
        <translation>Textdatei (*.txt);;CSV-Datei (*.csv)</translation>
    </message>
    <message>
        <source>Selected file already exists.<byte value="xd"/>
Do you want to overwrite it (&quot;yes&quot;)<byte value="xd"/>
or add to it (&quot;no&quot;)?<byte value="xd"/>
Select &quot;cancel&quot; to stop this operation.</source>
        <translation>Die gewählte Datei existiert bereits.<byte value="xd"/>
Möchten Sie sie überschreiben („Ja“)<byte value="xd"/>
oder ergänzen („Nein“)?<byte value="xd"/>
Wählen Sie „Abbrechen“, um den Vorgang zu beenden.</translation>
    </message>
    <message>
        <source>Saving fan settings to log file<byte value="xd"/>
%1 <byte value="xd"/>
failed. Reason: <byte value="xd"/>
%2</source>
        <translation>Das Speichern der Ventilatoreinstellungen in die Protokolldatei<byte value="xd"/>
%1 <byte value="xd"/>
ist fehlgeschlagen. Grund: <byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Settings set without failures.</source>
        <translation>Einstellungen ohne Fehler gesetzt.</translation>
    </message>
    <message>
        <source>Nothing was written: no field holds a value read from the fan or entered.</source>
        <translation>Nichts geschrieben: Kein Feld enthält einen vom Ventilator gelesenen oder eingegebenen Wert.</translation>
    </message>
    <message>
        <source>No communication with this fan: the values shown are not current (&quot;?&quot;) and nothing can be written to it. They are read again as soon as the fan answers.</source>
        <translation>Keine Kommunikation mit diesem Ventilator: Die angezeigten Werte sind nicht aktuell (&quot;?&quot;), und es kann nichts zu ihm geschrieben werden. Sie werden neu gelesen, sobald der Ventilator wieder antwortet.</translation>
    </message>
    <message>
        <source>No communication with the fan: the values shown are not current.</source>
        <translation>Keine Kommunikation mit dem Ventilator: Die angezeigten Werte sind nicht aktuell.</translation>
    </message>
    <message>
        <source>Writing was interrupted: the fan does not answer. Whether the settings reached it is not known.</source>
        <translation>Das Schreiben wurde unterbrochen: Der Ventilator antwortet nicht. Ob die Einstellungen ihn erreicht haben, ist nicht bekannt.</translation>
    </message>
    <message>
        <source>No communication with fan %1: nothing was written to it.<byte value="xd"/>
The values shown are not current; they are read again as soon as the fan answers.</source>
        <translation>Keine Kommunikation mit Ventilator %1: Es wurde nichts zu ihm geschrieben.<byte value="xd"/>
Die angezeigten Werte sind nicht aktuell; sie werden neu gelesen, sobald der Ventilator wieder antwortet.</translation>
    </message>
    <message>
        <source>You have no permission to change the settings of a fan.</source>
        <translation>Sie haben keine Berechtigung, die Einstellungen eines Ventilators zu ändern.</translation>
    </message>
    <message>
        <source>This value can only be read.</source>
        <translation>Dieser Wert kann nur gelesen werden.</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for setting fan data.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für das Setzen von Ventilatordaten.</translation>
    </message>
</context>
<context>
    <name>Tf_FanInfoEntry</name>
    <message>
        <source>Information shown on fan icons</source>
        <translation>Angezeigte Informationen an Ventilatorsymbolen</translation>
    </message>
    <message>
        <source>Edit nodes selected in structure tree</source>
        <translation>Im Strukturbaum ausgewählte Knoten bearbeiten</translation>
    </message>
    <message>
        <source>Show selected information</source>
        <translation>Ausgewählte Information anzeigen</translation>
    </message>
    <message>
        <source>Do not show selected information any longer</source>
        <translation>Ausgewählte Information nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Display information further up</source>
        <translation>Information weiter oben anzeigen</translation>
    </message>
    <message>
        <source>Display information further down</source>
        <translation>Information weiter unten anzeigen</translation>
    </message>
    <message>
        <source>Clear all settings for selected fans</source>
        <translation>Alle Einstellungen der ausgewählten Ventilatoren löschen</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>Undo changes</source>
        <translation>Änderungen rückgängig machen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Selected groups/fans</source>
        <translation>Ausgewählte Gruppen/Ventilatoren</translation>
    </message>
    <message>
        <source>Information shown</source>
        <translation>Angezeigte Informationen</translation>
    </message>
    <message>
        <source>Showable information</source>
        <translation>Anzeigbare Informationen</translation>
    </message>
    <message>
        <source>Delete entry</source>
        <translation>Eintrag löschen</translation>
    </message>
    <message>
        <source>Delete all entries</source>
        <translation>Alle Einträge löschen</translation>
    </message>
    <message>
        <source>Please select some entry first.</source>
        <translation>Bitte wählen Sie zuerst einen Eintrag.</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Delete display settings for all fans selected</source>
        <translation>Anzeigeeinstellungen aller ausgewählten Ventilatoren löschen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Undo last change</source>
        <translation>Letzte Änderung rückgängig machen</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>&amp;Information</translation>
    </message>
    <message>
        <source>Show entry</source>
        <translation>Eintrag anzeigen</translation>
    </message>
    <message>
        <source>Do not show entry any longer</source>
        <translation>Eintrag nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Move entry up</source>
        <translation>Eintrag nach oben</translation>
    </message>
    <message>
        <source>Move entry down</source>
        <translation>Eintrag nach unten</translation>
    </message>
    <message>
        <source>All changes made since saving<byte value="xd"/>
will be lost.<byte value="xd"/>
Carry out this action now?</source>
        <translation>Alle Änderungen seit dem Speichern<byte value="xd"/>
gehen verloren.<byte value="xd"/>
Diese Aktion jetzt ausführen?</translation>
    </message>
    <message>
        <source>Changes are not saved yet.<byte value="xd"/>
Save these changes now?</source>
        <translation>Die Änderungen sind noch nicht gespeichert.<byte value="xd"/>
Jetzt speichern?</translation>
    </message>
</context>
<context>
    <name>Tf_FanStruktur</name>
    <message>
        <source>Structure</source>
        <translation>Struktur</translation>
    </message>
    <message>
        <source>Collapse all groups</source>
        <translation>Alle Gruppen zuklappen</translation>
    </message>
    <message>
        <source>Expand all groups</source>
        <translation>Alle Gruppen aufklappen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Zone</source>
        <translation>Zone</translation>
    </message>
    <message>
        <source>Device type</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Interface ID</source>
        <translation>Schnittstellen-ID</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>Softw. vers.</source>
        <translation>Softw.-Vers.</translation>
    </message>
    <message>
        <source>Change fan settings</source>
        <translation>Ventilatoreinstellungen ändern</translation>
    </message>
    <message>
        <source>Name of the new zone</source>
        <translation>Name der neuen Zone</translation>
    </message>
    <message>
        <source>The zone &quot;%1&quot; could not be stored.</source>
        <translation>Die Zone &quot;%1&quot; konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Zone einfügen</source>
        <translation>Zone einfügen</translation>
    </message>
    <message>
        <source>Zone leeren</source>
        <translation>Zone leeren</translation>
    </message>
    <message>
        <source>Zone löschen</source>
        <translation>Zone löschen</translation>
    </message>
</context>
<context>
    <name>Tf_Farbpalette</name>
    <message>
        <source>The field shows the colour of its text $00BBGGRR: 00, then blue, green and red, two hexadecimal digits each</source>
        <translation>Das Feld zeigt die Farbe seines Textes $00BBGGRR: 00, dann Blau, Grün und Rot mit je zwei Hexadezimalziffern</translation>
    </message>
    <message>
        <source>Colour palette</source>
        <translation>Farbpalette</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Restore default values</source>
        <translation>Standardwerte &amp;wiederherstellen</translation>
    </message>
    <message>
        <source>Restore default values</source>
        <translation>Standardwerte wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Delete all entries</source>
        <translation>Alle Einträge &amp;löschen</translation>
    </message>
    <message>
        <source>Delete all colour entries</source>
        <translation>Alle Farbeinträge löschen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save changes</source>
        <translation>Änderungen speichern</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Double click opens settings dialog</source>
        <translation>Doppelklick öffnet den Einstellungsdialog</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Failure during saving!</source>
        <translation>Fehler beim Speichern!</translation>
    </message>
</context>
<context>
    <name>Tf_FehlerListe</name>
    <message numerus="yes">
        <source>%n entries</source>
        <translation>
            <numerusform>%n Eintrag</numerusform>
            <numerusform>%n Einträge</numerusform>
        </translation>
    </message>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Print pre&amp;view</source>
        <translation>&amp;Druckvorschau</translation>
    </message>
    <message>
        <source>1 new failure</source>
        <translation>1 neuer Fehler</translation>
    </message>
    <message>
        <source>%1 new failures</source>
        <translation>%1 neue Fehler</translation>
    </message>
    <message>
        <source>1 new recovery</source>
        <translation>1 Ventilator wieder in Ordnung</translation>
    </message>
    <message>
        <source>%1 new recoveries</source>
        <translation>%1 Ventilatoren wieder in Ordnung</translation>
    </message>
    <message>
        <source>%1 - Refresh (F5)</source>
        <translation>%1 - Aktualisieren (F5)</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Acknowledged</source>
        <translation>Quittiert</translation>
    </message>
    <message>
        <source>Failure list (recorded while Ventiq was running)</source>
        <translation>Fehlerliste (während der Laufzeit von Ventiq gesammelt)</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Drucken</translation>
    </message>
    <message>
        <source>E-&amp;Mail</source>
        <translation>E-&amp;Mail</translation>
    </message>
    <message>
        <source>&amp;Failure reactions</source>
        <translation>&amp;Fehlerreaktionen</translation>
    </message>
    <message>
        <source>&amp;Select all</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Acknowledge</source>
        <translation>&amp;Quittieren</translation>
    </message>
    <message>
        <source>Delete expired failures</source>
        <translation>Abgelaufene Fehler löschen</translation>
    </message>
    <message>
        <source>Delete selected failures</source>
        <translation>Ausgewählte Fehler löschen</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Filter</source>
        <translation>&amp;Filter</translation>
    </message>
    <message>
        <source>&amp;Off</source>
        <translation>&amp;Aus</translation>
    </message>
    <message>
        <source>&amp;1 Minute</source>
        <translation>&amp;1 Minute</translation>
    </message>
    <message>
        <source>&amp;5 Minutes</source>
        <translation>&amp;5 Minuten</translation>
    </message>
    <message>
        <source>1 &amp;Hour</source>
        <translation>1 &amp;Stunde</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Auto refresh</source>
        <translation>&amp;Automatisch aktualisieren</translation>
    </message>
    <message>
        <source>Filter active</source>
        <translation>Filter aktiv</translation>
    </message>
    <message>
        <source>As of:</source>
        <translation>Stand:</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Export failure list</source>
        <translation>Fehlerliste exportieren</translation>
    </message>
    <message>
        <source>Comma separated (*.csv)</source>
        <translation>Kommagetrennt (*.csv)</translation>
    </message>
    <message>
        <source>Any file (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>File &quot;%1&quot; is already present.<byte value="xd"/>
Overwrite file?</source>
        <translation>Die Datei „%1“ ist bereits vorhanden.<byte value="xd"/>
Datei überschreiben?</translation>
    </message>
    <message>
        <source>Failure during export of failure list:<byte value="xd"/>
%1</source>
        <translation>Fehler beim Export der Fehlerliste:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>No printer found!</source>
        <translation>Kein Drucker gefunden!</translation>
    </message>
    <message>
        <source>Show the failure report in a preview or save it as a PDF file?</source>
        <translation>Den Fehlerbericht in einer Vorschau zeigen oder als PDF-Datei speichern?</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>Als PDF speichern...</translation>
    </message>
    <message>
        <source>Save failure report</source>
        <translation>Fehlerbericht speichern</translation>
    </message>
    <message>
        <source>PDF file (*.pdf)</source>
        <translation>PDF-Datei (*.pdf)</translation>
    </message>
    <message>
        <source>Failure while printing:<byte value="xd"/>
%1</source>
        <translation>Fehler beim Drucken:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Failure while sending e-mail!</source>
        <translation>Fehler beim Senden der E-Mail!</translation>
    </message>
    <message>
        <source>Save the failure report as a PDF file?</source>
        <translation>Den Fehlerreport als PDF-Datei speichern?</translation>
    </message>
    <message>
        <source>The failure report has been saved as %1.</source>
        <translation>Der Fehlerreport wurde als %1 gespeichert.</translation>
    </message>
</context>
<context>
    <name>Tf_FehlerReaktion</name>
    <message>
        <source>While failures are logged, the first report after e-mail or printing is switched on also lists the failures logged before that no report has listed yet.</source>
        <translation>Solange Fehler protokolliert werden, enthält der erste Bericht nach dem Einschalten von E-Mail oder Druck auch die vorher protokollierten Fehler, die noch in keinem Bericht standen.</translation>
    </message>
    <message>
        <source>Failure reactions</source>
        <translation>Fehlerreaktionen</translation>
    </message>
    <message>
        <source>&amp;E-mail settings</source>
        <translation>&amp;E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>E-Mail settings</source>
        <translation>E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>Settings for active configuration</source>
        <translation>Einstellungen der aktiven Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Log failures</source>
        <translation>Fehler &amp;aufzeichnen</translation>
    </message>
    <message>
        <source>Delete failures older than</source>
        <translation>Fehler löschen, die älter sind als</translation>
    </message>
    <message>
        <source>&amp;Automatic printing of failure reports</source>
        <translation>Fehlerberichte &amp;automatisch drucken</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Drucker</translation>
    </message>
    <message>
        <source>Send &amp;e-mail if a failure occurred</source>
        <translation>&amp;E-Mail senden, wenn ein Fehler auftritt</translation>
    </message>
    <message>
        <source>Set &amp;USB relay on error</source>
        <translation>&amp;USB-Relais bei Fehler setzen</translation>
    </message>
    <message>
        <source>Set relay 1 of the optional relay box on error. The relay must be reset manually.</source>
        <translation>Bei einem Fehler Relais 1 der optionalen Relaisbox setzen. Das Relais muss von Hand zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset relay to non-error state</source>
        <translation>Relais in den fehlerfreien Zustand zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Test</translation>
    </message>
    <message>
        <source>Test USB relay functionality</source>
        <translation>Funktion des USB-Relais testen</translation>
    </message>
    <message>
        <source>1 month</source>
        <translation>1 Monat</translation>
    </message>
    <message>
        <source>3 months</source>
        <translation>3 Monate</translation>
    </message>
    <message>
        <source>6 months</source>
        <translation>6 Monate</translation>
    </message>
    <message>
        <source>1 year</source>
        <translation>1 Jahr</translation>
    </message>
    <message>
        <source>2 years</source>
        <translation>2 Jahre</translation>
    </message>
    <message>
        <source>Never delete failures</source>
        <translation>Fehler nie löschen</translation>
    </message>
    <message>
        <source>For some or even all options nothing has been set up.<byte value="xd"/>
Default values will be used.</source>
        <translation>Für einige oder alle Optionen ist nichts eingestellt.<byte value="xd"/>
Es werden Standardwerte verwendet.</translation>
    </message>
    <message>
        <source>The printer &quot;%1&quot;<byte value="xd"/>
is not present.<byte value="xd"/>
The default printer (%2) has been set instead!</source>
        <translation>Der Drucker „%1“<byte value="xd"/>
ist nicht vorhanden.<byte value="xd"/>
Stattdessen wurde der Standarddrucker (%2) eingestellt!</translation>
    </message>
    <message>
        <source>Failure during saving of the settings.</source>
        <translation>Fehler beim Speichern der Einstellungen.</translation>
    </message>
    <message>
        <source>Failure during relay box operation. Failure number: %1</source>
        <translation>Fehler beim Betrieb der Relaisbox. Fehlernummer: %1</translation>
    </message>
    <message>
        <source>Relay 0 has been set successfully. Check its LED.</source>
        <translation>Relais 0 wurde erfolgreich gesetzt. Prüfen Sie seine LED.</translation>
    </message>
    <message>
        <source>There are unsaved changes pending.<byte value="xd"/>
Save those changes now?</source>
        <translation>Es gibt nicht gespeicherte Änderungen.<byte value="xd"/>
Diese Änderungen jetzt speichern?</translation>
    </message>
</context>
<context>
    <name>Tf_GridSettings</name>
    <message>
        <source>Grid settings</source>
        <translation>Rastereinstellungen</translation>
    </message>
    <message>
        <source>Grid start X in pixel</source>
        <translation>Rasterbeginn X in Pixeln</translation>
    </message>
    <message>
        <source>Grid start Y in pixel</source>
        <translation>Rasterbeginn Y in Pixeln</translation>
    </message>
    <message>
        <source>Defines only the origin of the grid lines. Useful to match the origin of the automatic placement of fan icons done by configuration assistant.</source>
        <translation>Legt nur den Ursprung der Rasterlinien fest. Nützlich, um ihn an den Ursprung der automatischen Platzierung der Ventilatorsymbole durch den Konfigurationsassistenten anzugleichen.</translation>
    </message>
    <message>
        <source>Primary horizontal line every</source>
        <translation>Horizontale Hauptlinie alle</translation>
    </message>
    <message>
        <source>Primary vertical line every</source>
        <translation>Vertikale Hauptlinie alle</translation>
    </message>
    <message>
        <source>Line thickness shows default spacing</source>
        <translation>Linienstärke zeigt den Standardabstand</translation>
    </message>
    <message>
        <source>Fan icon width in pixel</source>
        <translation>Breite des Ventilatorsymbols in Pixeln</translation>
    </message>
    <message>
        <source>Fan icon height in pixel</source>
        <translation>Höhe des Ventilatorsymbols in Pixeln</translation>
    </message>
    <message>
        <source>Default fan spacing in pixel</source>
        <translation>Standardabstand der Ventilatoren in Pixeln</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>Tf_IPAddressSelect</name>
    <message>
        <source>Select an IP address</source>
        <translation>IP-Adresse wählen</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>PC IP</source>
        <translation>PC-IP</translation>
    </message>
    <message>
        <source>Auto assigned</source>
        <translation>Automatisch vergeben</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>automatic</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manuell</translation>
    </message>
</context>
<context>
    <name>Tf_InterfaceConfigurationAction</name>
    <message>
        <source>Configuring interface, please wait...</source>
        <translation>Schnittstelle wird konfiguriert, bitte warten...</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Warte...</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
</context>
<context>
    <name>Tf_InterfaceNew</name>
    <message>
        <source>Add interface</source>
        <translation>Schnittstelle hinzufügen</translation>
    </message>
    <message>
        <source>Add the following interface to computer %1:</source>
        <translation>Die folgende Schnittstelle dem Rechner %1 hinzufügen:</translation>
    </message>
    <message>
        <source>Ethernet/TCP</source>
        <translation>Ethernet/TCP</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Search for ports or devices</source>
        <translation>Nach Ports oder Geräten suchen</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Bus system</source>
        <translation>Bussystem</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>paired</source>
        <translation>gekoppelt</translation>
    </message>
    <message>
        <source>not paired</source>
        <translation>nicht gekoppelt</translation>
    </message>
    <message>
        <source>Interface address given has invalid format.<byte value="xd"/>
Valid format: aaa.bbb.ccc.ddd:port<byte value="xd"/>
Example: 192.168.0.2:8000</source>
        <translation>Die angegebene Schnittstellenadresse hat ein ungültiges Format.<byte value="xd"/>
Gültiges Format: aaa.bbb.ccc.ddd:Port<byte value="xd"/>
Beispiel: 192.168.0.2:8000</translation>
    </message>
</context>
<context>
    <name>Tf_NewMailReceiver</name>
    <message>
        <source>New e-mail receiver</source>
        <translation>Neuer E-Mail-Empfänger</translation>
    </message>
    <message>
        <source>Edit e-mail receiver</source>
        <translation>E-Mail-Empfänger bearbeiten</translation>
    </message>
    <message>
        <source>Type of receiver</source>
        <translation>Art des Empfängers</translation>
    </message>
    <message>
        <source>Receiver</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <source>CC</source>
        <translation>CC</translation>
    </message>
    <message>
        <source>BCC</source>
        <translation>BCC</translation>
    </message>
    <message>
        <source>Invalid e-mail address specified.<byte value="xd"/>
It must not be empty and contain an @-sign and a domain.</source>
        <translation>Ungültige E-Mail-Adresse angegeben.<byte value="xd"/>
Sie darf nicht leer sein und muss ein @-Zeichen und eine Domäne enthalten.</translation>
    </message>
    <message>
        <source>The e-mail address specified is already in use.</source>
        <translation>Die angegebene E-Mail-Adresse wird bereits verwendet.</translation>
    </message>
</context>
<context>
    <name>Tf_NewUser</name>
    <message>
        <source>New user in configuration &quot;%1&quot;</source>
        <translation>Neuer Benutzer in der Konfiguration „%1“</translation>
    </message>
    <message>
        <source>New user</source>
        <translation>Neuer Benutzer</translation>
    </message>
    <message>
        <source>Lock user</source>
        <translation>Benutzer sperren</translation>
    </message>
    <message>
        <source>May close application</source>
        <translation>Darf die Anwendung beenden</translation>
    </message>
    <message>
        <source>Auto login</source>
        <translation>Automatische Anmeldung</translation>
    </message>
    <message>
        <source>Auto login this user at start</source>
        <translation>Diesen Benutzer beim Start automatisch anmelden</translation>
    </message>
    <message>
        <source>Create &amp;user</source>
        <translation>&amp;Benutzer anlegen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password confirmation</source>
        <translation>Passwortbestätigung</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Name of person</source>
        <translation>Name der Person</translation>
    </message>
    <message>
        <source>Authorization level</source>
        <translation>Berechtigungsstufe</translation>
    </message>
    <message>
        <source>Warning: if already used by another user <byte value="xd"/>
it will be deactivated for that user.<byte value="xd"/>
Using this feature requires reentering the <byte value="xd"/>
current password. An empty password is not allowed.</source>
        <translation>Achtung: wird es bereits von einem anderen Benutzer verwendet, <byte value="xd"/>
wird es für diesen Benutzer abgeschaltet.<byte value="xd"/>
Diese Funktion erfordert die erneute Eingabe des <byte value="xd"/>
aktuellen Passworts. Ein leeres Passwort ist nicht erlaubt.</translation>
    </message>
    <message>
        <source>For the creation of a new user a<byte value="xd"/>
username is required!</source>
        <translation>Zum Anlegen eines neuen Benutzers ist ein<byte value="xd"/>
Benutzername erforderlich!</translation>
    </message>
    <message>
        <source>Please select an authorization level!</source>
        <translation>Bitte wählen Sie eine Berechtigungsstufe!</translation>
    </message>
    <message>
        <source>Password and repetition do<byte value="xd"/>
not match!<byte value="xd"/>
Please repeat your input.</source>
        <translation>Passwort und Wiederholung stimmen<byte value="xd"/>
nicht überein!<byte value="xd"/>
Bitte wiederholen Sie die Eingabe.</translation>
    </message>
    <message>
        <source>An auto-login password has at most %1 characters.</source>
        <translation>Ein Passwort für die automatische Anmeldung hat höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>This password has %1 characters: an auto-login password has at most %2.</source>
        <translation>Dieses Passwort hat %1 Zeichen: ein Passwort für die automatische Anmeldung hat höchstens %2.</translation>
    </message>
    <message>
        <source>This password has %1 characters; an auto-login password has at most %2.<byte value="xd"/>
Give the user a password of at most %2 characters first, or leave &quot;Auto login&quot; unchecked.</source>
        <translation>Dieses Passwort hat %1 Zeichen; ein Passwort für die automatische Anmeldung hat höchstens %2.<byte value="xd"/>
Geben Sie dem Benutzer zuerst ein Passwort mit höchstens %2 Zeichen, oder lassen Sie &quot;Automatische Anmeldung&quot; aus.</translation>
    </message>
    <message>
        <source>Auto-login password may not be empty</source>
        <translation>Das Passwort für die automatische Anmeldung darf nicht leer sein</translation>
    </message>
    <message>
        <source>Auto-login password may only contain these characters: <byte value="xd"/>
%1</source>
        <translation>Das Passwort für die automatische Anmeldung darf nur diese Zeichen enthalten: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Entered password does not match existing <byte value="xd"/>
user password, user does not exist or <byte value="xd"/>
database failure</source>
        <translation>Das eingegebene Passwort stimmt nicht mit dem bestehenden <byte value="xd"/>
Benutzerpasswort überein, der Benutzer existiert nicht oder <byte value="xd"/>
ein Datenbankfehler ist aufgetreten</translation>
    </message>
    <message>
        <source>Failure during saving.</source>
        <translation>Fehler beim Speichern.</translation>
    </message>
    <message>
        <source>Failure saving auto login password. Code: %1</source>
        <translation>Fehler beim Speichern des Passworts für die automatische Anmeldung. Code: %1</translation>
    </message>
    <message>
        <source>User/settings</source>
        <translation>Benutzer/Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Save changes</source>
        <translation>Änderungen &amp;speichern</translation>
    </message>
    <message>
        <source>The configuration already has a user &quot;%1&quot;.<byte value="xd"/>
Please choose another user name.</source>
        <translation>Die Konfiguration hat bereits einen Benutzer &quot;%1&quot;.<byte value="xd"/>
Bitte wählen Sie einen anderen Benutzernamen.</translation>
    </message>
    <message>
        <source>The configuration already has a user &quot;%1&quot; (%2).<byte value="xd"/>
Please choose another user name.</source>
        <translation>Die Konfiguration hat bereits einen Benutzer &quot;%1&quot; (%2).<byte value="xd"/>
Bitte wählen Sie einen anderen Benutzernamen.</translation>
    </message>
</context>
<context>
    <name>Tf_OPCSettings</name>
    <message>
        <source>Save OPC-Server ini file</source>
        <translation>INI-Datei des OPC-Servers speichern</translation>
    </message>
    <message>
        <source>ini-file (*.ini)</source>
        <translation>INI-Datei (*.ini)</translation>
    </message>
    <message>
        <source>Remote control settings</source>
        <translation>Fernsteuerungseinstellungen</translation>
    </message>
    <message>
        <source>REST interface for the OPC server</source>
        <translation>REST-Schnittstelle für den OPC-Server</translation>
    </message>
    <message>
        <source>Use HTTPS instead of HTTP</source>
        <translation>HTTPS statt HTTP verwenden</translation>
    </message>
    <message>
        <source>&amp;Change password</source>
        <translation>Passwort &amp;ändern</translation>
    </message>
    <message>
        <source>Allows the password to be changed</source>
        <translation>Erlaubt das Ändern des Passworts</translation>
    </message>
    <message>
        <source>Fan status website</source>
        <translation>Statuswebseite der Ventilatoren</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Repeat password</source>
        <translation>Passwort wiederholen</translation>
    </message>
    <message>
        <source>Refresh interval min (0 = never)</source>
        <translation>Aktualisierungsintervall min (0 = nie)</translation>
    </message>
    <message>
        <source>New password and its repetition<byte value="xd"/>
do not match!<byte value="xd"/>
Please enter password and repetition again.<byte value="xd"/>
Pay attention to the casing of your input.</source>
        <translation>Das neue Passwort und seine Wiederholung<byte value="xd"/>
stimmen nicht überein!<byte value="xd"/>
Bitte geben Sie Passwort und Wiederholung erneut ein.<byte value="xd"/>
Achten Sie auf Groß- und Kleinschreibung.</translation>
    </message>
    <message>
        <source>Please enter a password for the remote access.</source>
        <translation>Bitte geben Sie ein Passwort für den Fernzugriff ein.</translation>
    </message>
    <message>
        <source>Please enter a user name for the remote access.</source>
        <translation>Bitte geben Sie einen Benutzernamen für den Fernzugriff ein.</translation>
    </message>
    <message>
        <source>Port number must be between 1 and 65535!</source>
        <translation>Die Portnummer muss zwischen 1 und 65535 liegen!</translation>
    </message>
    <message>
        <source>Port numbers for OPC connection and website may not be equal!</source>
        <translation>Die Portnummern für OPC-Verbindung und Webseite dürfen nicht gleich sein!</translation>
    </message>
    <message>
        <source>Website refresh interval has been changed in a way<byte value="xd"/>
which requires reloading the website if it is<byte value="xd"/>
open in a browser.</source>
        <translation>Das Aktualisierungsintervall der Webseite wurde so geändert,<byte value="xd"/>
dass die Webseite neu geladen werden muss, wenn sie<byte value="xd"/>
in einem Browser geöffnet ist.</translation>
    </message>
    <message>
        <source>The remote server could not be started:<byte value="xd"/>
%1</source>
        <translation>Der Fernzugriffsserver konnte nicht gestartet werden:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>The remote control settings could not be saved.<byte value="xd"/>
Reason: %1</source>
        <translation>Die Fernsteuerungseinstellungen konnten nicht gespeichert werden.<byte value="xd"/>
Grund: %1</translation>
    </message>
    <message>
        <source>Failure saving opc.ini.<byte value="xd"/>
Reason: %1<byte value="xd"/>
Remote access via OPC will not work.</source>
        <translation>Fehler beim Speichern von opc.ini.<byte value="xd"/>
Grund: %1<byte value="xd"/>
Der Fernzugriff über OPC wird nicht funktionieren.</translation>
    </message>
    <message>
        <source>No local OPC-server installation found. Please save opc.ini somewhere using the dialog displayed next and copy it onto the computer the OPC server (Orvane) is installed on, into its folder Orvane in the common application-data folder (on this computer that folder would be %1).

The file reaches Ventiq at this computer&apos;s address %2, as this dialog shows it; change the address in the file only if the OPC server reaches this computer by another one.</source>
        <translation>Keine lokale OPC-Server-Installation gefunden. Bitte speichern Sie opc.ini mit dem folgenden Dialog an einem beliebigen Ort und kopieren Sie sie auf den Computer, auf dem der OPC-Server (Orvane) installiert ist, in dessen Ordner Orvane im gemeinsamen Anwendungsdatenordner (auf diesem Computer wäre das der Ordner %1).

Die Datei erreicht Ventiq unter der Adresse %2 dieses Computers, wie dieser Dialog sie zeigt; ändern Sie die Adresse in der Datei nur, wenn der OPC-Server diesen Computer unter einer anderen erreicht.</translation>
    </message>
    <message>
        <source>Saving of opc.ini has been cancelled. Ventiq related <byte value="xd"/>
settings have been saved to database nonetheless.</source>
        <translation>Das Speichern von opc.ini wurde abgebrochen. Die Ventiq-<byte value="xd"/>
Einstellungen wurden trotzdem in der Datenbank gespeichert.</translation>
    </message>
    <message>
        <source>The remote server could not be started:</source>
        <translation>Der Fernzugriffsserver konnte nicht gestartet werden:</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for the remote control settings.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für die Fernsteuerungseinstellungen.</translation>
    </message>
</context>
<context>
    <name>Tf_Optionen</name>
    <message>
        <source>no colour</source>
        <translation>keine Farbe</translation>
    </message>
    <message>
        <source>The field shows the colour of its text $00BBGGRR: 00, then blue, green and red, two hexadecimal digits each</source>
        <translation>Das Feld zeigt die Farbe seines Textes $00BBGGRR: 00, dann Blau, Grün und Rot mit je zwei Hexadezimalziffern</translation>
    </message>
    <message>
        <source>Display settings</source>
        <translation>Anzeigeeinstellungen</translation>
    </message>
    <message>
        <source>Fan width</source>
        <translation>Ventilatorbreite</translation>
    </message>
    <message>
        <source>Fan height</source>
        <translation>Ventilatorhöhe</translation>
    </message>
    <message>
        <source>Default spacing</source>
        <translation>Standardabstand</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Status OK</source>
        <translation>Status OK</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning (non critical problem)</source>
        <translation>Warnung (unkritisches Problem)</translation>
    </message>
    <message>
        <source>No communication</source>
        <translation>Keine Kommunikation</translation>
    </message>
    <message>
        <source>Status unknown</source>
        <translation>Status unbekannt</translation>
    </message>
    <message>
        <source>Fan has been scanned</source>
        <translation>Ventilator wurde abgefragt</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Icon file</source>
        <translation>Symboldatei</translation>
    </message>
    <message>
        <source>Use separate icons for failures and no communication</source>
        <translation>Eigene Symbole für Fehler und fehlende Kommunikation verwenden</translation>
    </message>
    <message>
        <source>Highlight scanned fans</source>
        <translation>Abgefragte Ventilatoren hervorheben</translation>
    </message>
    <message>
        <source>Fan appearance</source>
        <translation>Aussehen der Ventilatoren</translation>
    </message>
    <message>
        <source>Text below fan icon (if text used)</source>
        <translation>Text unter dem Ventilatorsymbol (falls Text verwendet)</translation>
    </message>
    <message>
        <source>Auto highlight lowest level groups</source>
        <translation>Gruppen der untersten Ebene automatisch hervorheben</translation>
    </message>
    <message>
        <source>Maximize selected group</source>
        <translation>Ausgewählte Gruppe maximieren</translation>
    </message>
    <message>
        <source>Text colour</source>
        <translation>Textfarbe</translation>
    </message>
    <message>
        <source>Group colour</source>
        <translation>Gruppenfarbe</translation>
    </message>
    <message>
        <source>Transparency</source>
        <translation>Transparenz</translation>
    </message>
    <message>
        <source>&amp;Text and groups</source>
        <translation>&amp;Text und Gruppen</translation>
    </message>
    <message>
        <source>Change from bar to bitmap</source>
        <translation>Wechsel von Balken zu Bitmap</translation>
    </message>
    <message>
        <source>Caption 6 Pt.</source>
        <translation>Beschriftung 6 Pt.</translation>
    </message>
    <message>
        <source>Caption 8 Pt.</source>
        <translation>Beschriftung 8 Pt.</translation>
    </message>
    <message>
        <source>Caption 10 Pt.</source>
        <translation>Beschriftung 10 Pt.</translation>
    </message>
    <message>
        <source>Level %1</source>
        <translation>Stufe %1</translation>
    </message>
    <message>
        <source>Adjust fan icon when zooming</source>
        <translation>Ventilatorsymbol beim Zoomen anpassen</translation>
    </message>
    <message>
        <source>Default zoom %</source>
        <translation>Standardzoom %</translation>
    </message>
    <message>
        <source>(details window)</source>
        <translation>(Detailfenster)</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Display duration</source>
        <translation>Anzeigedauer</translation>
    </message>
    <message>
        <source>Tooltip</source>
        <translation>Tooltip</translation>
    </message>
    <message>
        <source>s   Time = 0 : continuous display</source>
        <translation>s   Zeit = 0 : dauerhafte Anzeige</translation>
    </message>
    <message>
        <source>Background image for root node if no floor plan is used</source>
        <translation>Hintergrundbild des Wurzelknotens, wenn kein Raumplan verwendet wird</translation>
    </message>
    <message>
        <source>Lock screen after</source>
        <translation>Bildschirm sperren nach</translation>
    </message>
    <message>
        <source>min   Time = 0 : lock screen disabled</source>
        <translation>min   Zeit = 0 : Bildschirmsperre aus</translation>
    </message>
    <message>
        <source>Miscellaneous settings</source>
        <translation>Sonstige Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>You have no authorization to save these settings</source>
        <translation>Sie sind nicht berechtigt, diese Einstellungen zu speichern</translation>
    </message>
    <message>
        <source>Bitmap file (*.bmp)</source>
        <translation>Bitmap-Datei (*.bmp)</translation>
    </message>
    <message>
        <source>JPEG file (*.jpg)</source>
        <translation>JPEG-Datei (*.jpg)</translation>
    </message>
    <message>
        <source>Any file (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds no valid colour.</source>
        <translation>„%1“ enthält keine gültige Farbe.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds no number.</source>
        <translation>„%1“ enthält keine Zahl.</translation>
    </message>
    <message>
        <source>The display settings could not be saved.</source>
        <translation>Die Anzeigeeinstellungen konnten nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>Tf_Passwort</name>
    <message>
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Change &amp;password</source>
        <translation>&amp;Passwort ändern</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Altes Passwort</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>New password and its repetition<byte value="xd"/>
do not match!<byte value="xd"/>
Please enter password and repetition again.<byte value="xd"/>
Pay attention to the casing of your input.</source>
        <translation>Das neue Passwort und seine Wiederholung<byte value="xd"/>
stimmen nicht überein!<byte value="xd"/>
Bitte geben Sie Passwort und Wiederholung erneut ein.<byte value="xd"/>
Achten Sie auf Groß- und Kleinschreibung.</translation>
    </message>
    <message>
        <source>Changing the password<byte value="xd"/>
failed!</source>
        <translation>Das Ändern des Passworts<byte value="xd"/>
ist fehlgeschlagen!</translation>
    </message>
</context>
<context>
    <name>Tf_RelaySettings</name>
    <message>
        <source>I/O</source>
        <translation>E/A</translation>
    </message>
    <message>
        <source>I/O %1</source>
        <translation>E/A %1</translation>
    </message>
    <message>
        <source>Digital input %1 and relay %1 of the relay box</source>
        <translation>Digitaler Eingang %1 und Relais %1 der Relaisbox</translation>
    </message>
    <message>
        <source>Parent group:</source>
        <translation>Übergeordnete Gruppe:</translation>
    </message>
    <message>
        <source>Root group</source>
        <translation>Wurzelgruppe</translation>
    </message>
    <message>
        <source>I/O functions</source>
        <translation>E/A-Funktionen</translation>
    </message>
    <message>
        <source>Assign logical fan groups or individual fans to digital inputs for implementing day/night or summer/winter type scenarios. Define functions for the respective relays to let them report failures or signal execution of switch operations requested per digital input.</source>
        <translation>Ordnen Sie digitalen Eingängen logische Ventilatorgruppen oder einzelne Ventilatoren zu, um Szenarien wie Tag/Nacht oder Sommer/Winter umzusetzen. Legen Sie Funktionen der Relais fest, damit sie Fehler melden oder die Ausführung der über einen digitalen Eingang angeforderten Schaltvorgänge anzeigen.</translation>
    </message>
    <message>
        <source>No relaybox part no. 38217-6-0952 has been found. Functionality is reduced to timer function only.</source>
        <translation>Es wurde keine Relaisbox mit der Teilenummer 38217-6-0952 gefunden. Der Funktionsumfang ist auf die Zeitschaltuhr beschränkt.</translation>
    </message>
    <message>
        <source>Reset &amp;all</source>
        <translation>&amp;Alle zurücksetzen</translation>
    </message>
    <message>
        <source>Clear all collective fault indications</source>
        <translation>Alle Sammelstörmeldungen löschen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Failure resetting all relays.<byte value="xd"/>
Failure code: %1</source>
        <translation>Fehler beim Zurücksetzen aller Relais.<byte value="xd"/>
Fehlercode: %1</translation>
    </message>
    <message>
        <source>Error loading IO-settings:<byte value="xd"/>
%1</source>
        <translation>Fehler beim Laden der E/A-Einstellungen:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Groups/Fans</source>
        <translation>Gruppen/Ventilatoren</translation>
    </message>
    <message>
        <source>Input function</source>
        <translation>Eingangsfunktion</translation>
    </message>
    <message>
        <source>Set value 1</source>
        <translation>Sollwert 1</translation>
    </message>
    <message>
        <source>Set value 2</source>
        <translation>Sollwert 2</translation>
    </message>
    <message>
        <source>Output function</source>
        <translation>Ausgangsfunktion</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Check to use this IO</source>
        <translation>Ankreuzen, um diese E/A zu verwenden</translation>
    </message>
    <message>
        <source>List of groups and/or fans linked with this IO</source>
        <translation>Liste der mit dieser E/A verknüpften Gruppen und/oder Ventilatoren</translation>
    </message>
    <message>
        <source>Manage fans and/or groups linked to this IO</source>
        <translation>Mit dieser E/A verknüpfte Ventilatoren und/oder Gruppen verwalten</translation>
    </message>
    <message>
        <source>Digital input</source>
        <translation>Digitaleingang</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Zeitschaltuhr</translation>
    </message>
    <message>
        <source>Manage switch times for this IO</source>
        <translation>Schaltzeiten dieser E/A verwalten</translation>
    </message>
    <message>
        <source>Clear collective fault indication for this group</source>
        <translation>Sammelstörmeldung dieser Gruppe löschen</translation>
    </message>
    <message>
        <source>Failure resetting relay %1.<byte value="xd"/>
Failure code: %2</source>
        <translation>Fehler beim Zurücksetzen von Relais %1.<byte value="xd"/>
Fehlercode: %2</translation>
    </message>
    <message>
        <source>Activates the relay and everything connected to it so be careful!</source>
        <translation>Schaltet das Relais und alles, was daran angeschlossen ist, also Vorsicht!</translation>
    </message>
    <message>
        <source>Failure setting relay %1.<byte value="xd"/>
Failure code: %2</source>
        <translation>Fehler beim Setzen von Relais %1.<byte value="xd"/>
Fehlercode: %2</translation>
    </message>
    <message>
        <source>Relay %1 successfully set</source>
        <translation>Relais %1 erfolgreich gesetzt</translation>
    </message>
    <message>
        <source>Unused</source>
        <translation>Unbenutzt</translation>
    </message>
    <message>
        <source>Group failure</source>
        <translation>Gruppenfehler</translation>
    </message>
    <message>
        <source>Confirm switch</source>
        <translation>Schaltvorgang bestätigen</translation>
    </message>
    <message>
        <source>You want to enable an input/output<byte value="xd"/>
without assigned fans or groups.</source>
        <translation>Sie wollen einen Eingang/Ausgang<byte value="xd"/>
ohne zugeordnete Ventilatoren oder Gruppen einschalten.</translation>
    </message>
    <message>
        <source>Error changing IO-settings value:<byte value="xd"/>
%1</source>
        <translation>Fehler beim Ändern eines Werts der E/A-Einstellungen:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>You must enter a valid set value between 0-100%!</source>
        <translation>Sie müssen einen gültigen Sollwert zwischen 0 und 100 % eingeben!</translation>
    </message>
    <message>
        <source>At least one IO-group is configured <byte value="xd"/>
to use the timer. This disables the<byte value="xd"/>
global timer. Save anyway?</source>
        <translation>Mindestens eine E/A-Gruppe ist so eingestellt, <byte value="xd"/>
dass sie die Zeitschaltuhr nutzt. Das schaltet die<byte value="xd"/>
globale Zeitschaltuhr ab. Trotzdem speichern?</translation>
    </message>
    <message>
        <source>Error saving changed IO-settings:<byte value="xd"/>
%1</source>
        <translation>Fehler beim Speichern der geänderten E/A-Einstellungen:<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Settings have changed.<byte value="xd"/>
Save changed settings now?</source>
        <translation>Die Einstellungen wurden geändert.<byte value="xd"/>
Geänderte Einstellungen jetzt speichern?</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for the I/O settings.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für die E/A-Einstellungen.</translation>
    </message>
</context>
<context>
    <name>Tf_SekundMain</name>
    <message>
        <source>Zoom window</source>
        <translation>Zoomfenster</translation>
    </message>
</context>
<context>
    <name>Tf_SelectGroupsAndFans</name>
    <message>
        <source>Select groups and/or fans</source>
        <translation>Gruppen und/oder Ventilatoren wählen</translation>
    </message>
    <message>
        <source>Available fans and Groups</source>
        <translation>Verfügbare Ventilatoren und Gruppen</translation>
    </message>
    <message>
        <source>Selected fans and Groups</source>
        <translation>Ausgewählte Ventilatoren und Gruppen</translation>
    </message>
    <message>
        <source>Link selected fans and groups</source>
        <translation>Ausgewählte Ventilatoren und Gruppen verknüpfen</translation>
    </message>
    <message>
        <source>Link all fans and groups</source>
        <translation>Alle Ventilatoren und Gruppen verknüpfen</translation>
    </message>
    <message>
        <source>Unlink selected fans and groups</source>
        <translation>Verknüpfung der ausgewählten Ventilatoren und Gruppen lösen</translation>
    </message>
    <message>
        <source>Unlink all linked fans and groups</source>
        <translation>Verknüpfung aller verknüpften Ventilatoren und Gruppen lösen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Settings have changed.<byte value="xd"/>
Really discard changes?</source>
        <translation>Die Einstellungen wurden geändert.<byte value="xd"/>
Änderungen wirklich verwerfen?</translation>
    </message>
</context>
<context>
    <name>Tf_Statistics</name>
    <message>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <source>Communication quality</source>
        <translation>Kommunikationsqualität</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>The following statistics counters can be read out by OPC server, if enabled via remote settings.</source>
        <translation>Die folgenden Statistikzähler kann ein OPC-Server auslesen, wenn dies in den Fernsteuerungseinstellungen freigegeben ist.</translation>
    </message>
    <message>
        <source>Reset &amp;all</source>
        <translation>&amp;Alle zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Clear all collective fault indications</source>
        <translation>Alle Sammelstörmeldungen &amp;löschen</translation>
    </message>
    <message>
        <source>Reset all statistics counters</source>
        <translation>Alle Statistikzähler zurücksetzen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Group timeout failures</source>
        <translation>Gruppenfehler durch Zeitüberschreitung</translation>
    </message>
    <message>
        <source>Group zero speed failures</source>
        <translation>Gruppenfehler durch Stillstand</translation>
    </message>
    <message>
        <source>Other group failures</source>
        <translation>Sonstige Gruppenfehler</translation>
    </message>
    <message>
        <source>Group warnings</source>
        <translation>Gruppenwarnungen</translation>
    </message>
    <message>
        <source>Fan failure sum</source>
        <translation>Summe der Ventilatorfehler</translation>
    </message>
    <message>
        <source>This configuration has no fans: nothing is counted, and the communication list stays empty.</source>
        <translation>Diese Konfiguration hat keine Ventilatoren: Es wird nichts gezählt, und die Kommunikationsliste bleibt leer.</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>&amp;Communication</source>
        <translation>&amp;Kommunikation</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>Tf_Struktur</name>
    <message>
        <source>Quitting: waiting for the communication processes to end...</source>
        <translation>Beenden: Warten, bis die Kommunikationsprozesse beendet sind …</translation>
    </message>
    <message>
        <source>Quitting: closing the connections to the communication processes...</source>
        <translation>Beenden: Die Verbindungen zu den Kommunikationsprozessen werden geschlossen …</translation>
    </message>
    <message numerus="yes">
        <source>%n failure(s) could not be written to the database yet. Wait for the database server, or quit now and keep them in the journal? They are written to the failure list at the next start.</source>
        <translation>
            <numerusform>%n Fehler konnte noch nicht in die Datenbank geschrieben werden. Auf den Datenbankserver warten, oder jetzt beenden und ihn im Journal aufbewahren? Er wird beim nächsten Start in die Fehlerliste geschrieben.</numerusform>
            <numerusform>%n Fehler konnten noch nicht in die Datenbank geschrieben werden. Auf den Datenbankserver warten, oder jetzt beenden und sie im Journal aufbewahren? Sie werden beim nächsten Start in die Fehlerliste geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>Wait for the server</source>
        <translation>Auf den Server warten</translation>
    </message>
    <message>
        <source>Keep in journal</source>
        <translation>Im Journal aufbewahren</translation>
    </message>
    <message numerus="yes">
        <source>Waiting for the database server: %n failure(s)</source>
        <translation>
            <numerusform>Warten auf den Datenbankserver: %n Fehler</numerusform>
            <numerusform>Warten auf den Datenbankserver: %n Fehler</numerusform>
        </translation>
    </message>
    <message>
        <source>Your user group may not close the program.</source>
        <translation>Ihre Benutzergruppe darf das Programm nicht beenden.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Lock/New login</source>
        <translation>&amp;Sperren/Neu anmelden</translation>
    </message>
    <message>
        <source>&amp;Edit-Mode</source>
        <translation>&amp;Bearbeitungsmodus</translation>
    </message>
    <message>
        <source>&amp;Configuration assistant</source>
        <translation>&amp;Konfigurationsassistent</translation>
    </message>
    <message>
        <source>&amp;Failure list</source>
        <translation>&amp;Fehlerliste</translation>
    </message>
    <message>
        <source>&amp;Statistics</source>
        <translation>&amp;Statistik</translation>
    </message>
    <message>
        <source>&amp;Quit application</source>
        <translation>Anwendung &amp;beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Zoom &amp;in</source>
        <translation>&amp;Vergrößern</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>200 %</source>
        <translation>200 %</translation>
    </message>
    <message>
        <source>400 %</source>
        <translation>400 %</translation>
    </message>
    <message>
        <source>600 %</source>
        <translation>600 %</translation>
    </message>
    <message>
        <source>800 %</source>
        <translation>800 %</translation>
    </message>
    <message>
        <source>1000 %</source>
        <translation>1000 %</translation>
    </message>
    <message>
        <source>Big window</source>
        <translation>Großes Fenster</translation>
    </message>
    <message>
        <source>Separate windows</source>
        <translation>Getrennte Fenster</translation>
    </message>
    <message>
        <source>One normal window</source>
        <translation>Ein normales Fenster</translation>
    </message>
    <message>
        <source>Structure tree undocked</source>
        <translation>Strukturbaum abgedockt</translation>
    </message>
    <message>
        <source>Structure tree docked</source>
        <translation>Strukturbaum angedockt</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Display settings</source>
        <translation>&amp;Anzeigeeinstellungen</translation>
    </message>
    <message>
        <source>&amp;Colour palette</source>
        <translation>&amp;Farbpalette</translation>
    </message>
    <message>
        <source>Change &amp;password</source>
        <translation>&amp;Passwort ändern</translation>
    </message>
    <message>
        <source>&amp;Authorizations and configurations</source>
        <translation>&amp;Berechtigungen und Konfigurationen</translation>
    </message>
    <message>
        <source>&amp;My rights</source>
        <translation>&amp;Meine Rechte</translation>
    </message>
    <message>
        <source>Computer and &amp;interfaces</source>
        <translation>Rechner und &amp;Schnittstellen</translation>
    </message>
    <message>
        <source>&amp;Fan information shown</source>
        <translation>Angezeigte &amp;Ventilatorinformationen</translation>
    </message>
    <message>
        <source>Show fan information &amp;texts with title</source>
        <translation>Ventilatorinformations&amp;texte mit Titel anzeigen</translation>
    </message>
    <message>
        <source>Failure &amp;reactions</source>
        <translation>Fehler&amp;reaktionen</translation>
    </message>
    <message>
        <source>&amp;E-mail settings</source>
        <translation>&amp;E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>I/&amp;O settings</source>
        <translation>E/&amp;A-Einstellungen</translation>
    </message>
    <message>
        <source>Re&amp;mote control settings</source>
        <translation>Fern&amp;steuerungseinstellungen</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Zeitschaltuhr</translation>
    </message>
    <message>
        <source>&amp;Save configuration to CSV file</source>
        <translation>Konfiguration in CSV-Datei &amp;speichern</translation>
    </message>
    <message>
        <source>&amp;Load configuration from CSV file</source>
        <translation>Konfiguration aus CSV-Datei &amp;laden</translation>
    </message>
    <message>
        <source>&amp;Development</source>
        <translation>&amp;Entwicklung</translation>
    </message>
    <message>
        <source>&amp;Tests</source>
        <translation>&amp;Tests</translation>
    </message>
    <message>
        <source>&amp;Manipulate time and date</source>
        <translation>Uhrzeit und Datum &amp;manipulieren</translation>
    </message>
    <message>
        <source>&amp;Relay simulation</source>
        <translation>&amp;Relaissimulation</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>User &amp;manual</source>
        <translation>Benutzer&amp;handbuch</translation>
    </message>
    <message>
        <source>&amp;About Ventiq...</source>
        <translation>Ü&amp;ber Ventiq...</translation>
    </message>
    <message>
        <source>Zoom 100%</source>
        <translation>Zoom 100%</translation>
    </message>
    <message>
        <source>Multi-monitor off</source>
        <translation>Mehrere Monitore aus</translation>
    </message>
    <message>
        <source>Global set value timer is activated</source>
        <translation>Die globale Sollwert-Zeitschaltuhr ist aktiv</translation>
    </message>
    <message>
        <source>IO-group timer activated, if need be deactivating global timer</source>
        <translation>Zeitschaltuhr einer E/A-Gruppe aktiv, ggf. ist die globale Zeitschaltuhr abgeschaltet</translation>
    </message>
    <message>
        <source>Relaybox is present and IO-group(s) is/are activated</source>
        <translation>Relaisbox ist vorhanden und E/A-Gruppe(n) sind aktiviert</translation>
    </message>
    <message>
        <source>Relaybox is missing but IO-group(s) is/are activated!</source>
        <translation>Relaisbox fehlt, aber E/A-Gruppe(n) sind aktiviert!</translation>
    </message>
    <message>
        <source>Relaybox is present but at least one IO-group has no fans.</source>
        <translation>Relaisbox ist vorhanden, aber mindestens eine E/A-Gruppe hat keine Ventilatoren.</translation>
    </message>
    <message>
        <source>Warning: date and time for timer are currently being faked!</source>
        <translation>Achtung: Datum und Uhrzeit der Zeitschaltuhr sind derzeit vorgetäuscht!</translation>
    </message>
    <message>
        <source>Edit mode</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>You are using this configuration for the first time.<byte value="xd"/>
Do you want to run the configuration assistant now?</source>
        <translation>Sie verwenden diese Konfiguration zum ersten Mal.<byte value="xd"/>
Möchten Sie jetzt den Konfigurationsassistenten starten?</translation>
    </message>
    <message>
        <source>Zeige Rechte</source>
        <translation>Zeige Rechte</translation>
    </message>
    <message>
        <source>FCL-Befehl senden</source>
        <translation>FCL-Befehl senden</translation>
    </message>
    <message>
        <source>FCL-Skript senden</source>
        <translation>FCL-Skript senden</translation>
    </message>
    <message>
        <source>FCL Attribute</source>
        <translation>FCL Attribute</translation>
    </message>
    <message>
        <source>FCL Befehl</source>
        <translation>FCL Befehl</translation>
    </message>
</context>
<context>
    <name>Tf_TimeManipulation</name>
    <message>
        <source>Manipulation of time and day of week</source>
        <translation>Manipulation von Uhrzeit und Wochentag</translation>
    </message>
    <message>
        <source>Manipulation active</source>
        <translation>Manipulation aktiv</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no time of day. Enter hours from 0 to 23, minutes and seconds from 0 to 59, as in 14:30:00.</source>
        <translation>„%1“ ist keine Uhrzeit. Geben Sie Stunden von 0 bis 23 und Minuten und Sekunden von 0 bis 59 ein, wie in 14:30:00.</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaDetectInterface</name>
    <message>
        <source>Add and configure an interface converter</source>
        <translation>Schnittstellenwandler hinzufügen und konfigurieren</translation>
    </message>
    <message>
        <source>Which kind of interface converter do you want to add?</source>
        <translation>Welche Art von Schnittstellenwandler möchten Sie hinzufügen?</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Found</source>
        <translation>Gefunden</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Bus protocol</source>
        <translation>Busprotokoll</translation>
    </message>
    <message>
        <source>Time-out (ms)</source>
        <translation>Zeitüberschreitung (ms)</translation>
    </message>
    <message>
        <source>&amp;Advanced settings</source>
        <translation>&amp;Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Choose the session of the virtual fan simulator:</source>
        <translation>Wählen Sie die Sitzung des virtuellen Ventilatorsimulators:</translation>
    </message>
    <message>
        <source>New converter (just unpacked it)</source>
        <translation>Neuer Wandler (gerade ausgepackt)</translation>
    </message>
    <message>
        <source>Used converter (configured before)</source>
        <translation>Gebrauchter Wandler (bereits konfiguriert)</translation>
    </message>
    <message>
        <source>Enter the MAC address printed on the converter&apos;s sticker after &quot;EN=&quot;:</source>
        <translation>Geben Sie die MAC-Adresse ein, die auf dem Aufkleber des Wandlers nach „EN=“ steht:</translation>
    </message>
    <message>
        <source>Enter an unused IP address in the network of one of this computer&apos;s adapters, or let one be suggested:</source>
        <translation>Geben Sie eine unbenutzte IP-Adresse im Netz eines der Adapter dieses Rechners ein oder lassen Sie sich eine vorschlagen:</translation>
    </message>
    <message>
        <source>&amp;Suggest address</source>
        <translation>Adresse &amp;vorschlagen</translation>
    </message>
    <message>
        <source>Check availability</source>
        <translation>Erreichbarkeit prüfen</translation>
    </message>
    <message>
        <source>Bus protocol of the fans on this converter:</source>
        <translation>Busprotokoll der Ventilatoren an diesem Wandler:</translation>
    </message>
    <message>
        <source>Connect the converter to the network and switch it on, then continue.</source>
        <translation>Schließen Sie den Wandler an das Netz an und schalten Sie ihn ein, dann weiter.</translation>
    </message>
    <message>
        <source>IP-address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Protocol settings</source>
        <translation>Protokolleinstellungen</translation>
    </message>
    <message>
        <source>The IP address is known</source>
        <translation>Die IP-Adresse ist bekannt</translation>
    </message>
    <message>
        <source>The IP address is unknown</source>
        <translation>Die IP-Adresse ist unbekannt</translation>
    </message>
    <message>
        <source>Check validity</source>
        <translation>Gültigkeit prüfen</translation>
    </message>
    <message>
        <source>Reset the converter to its factory settings:
1. Switch the converter off.
2. Open its housing.
3. Set the two reset jumpers.
4. Switch it on.
5. Leave it powered for at least 30 seconds.
6. Switch it off.
7. Remove the two jumpers.
8. Close the housing.
9. Switch it on again.
10. Continue: the converter is set up as a new one.</source>
        <translation>Setzen Sie den Wandler auf seine Werkseinstellungen zurück:
1. Schalten Sie den Wandler aus.
2. Öffnen Sie sein Gehäuse.
3. Stecken Sie die beiden Reset-Jumper.
4. Schalten Sie ihn ein.
5. Lassen Sie ihn mindestens 30 Sekunden eingeschaltet.
6. Schalten Sie ihn aus.
7. Entfernen Sie die beiden Jumper.
8. Schließen Sie das Gehäuse.
9. Schalten Sie ihn wieder ein.
10. Weiter: der Wandler wird als neuer eingerichtet.</translation>
    </message>
    <message>
        <source>Caution: if you want to change anything here, your MODBUS fans need to have the same settings applied first, otherwise communication will fail!</source>
        <translation>Vorsicht: wenn Sie hier etwas ändern wollen, müssen Ihre MODBUS-Ventilatoren zuerst dieselben Einstellungen erhalten, sonst schlägt die Kommunikation fehl!</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Baudrate</translation>
    </message>
    <message>
        <source>Stop bits</source>
        <translation>Stoppbits</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Parität</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Virtual MODBUS Fan</source>
        <translation>Virtueller MODBUS-Ventilator</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Fertigstellen</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>This functionality requires administrator rights which<byte value="xd"/>
you currently do not have. In order to use this function,<byte value="xd"/>
close Ventiq and start it by clicking on its icon with<byte value="xd"/>
the right mouse button. Select &quot;run as&quot; there and log in<byte value="xd"/>
with a user which has administrator permissions.</source>
        <translation>Diese Funktion erfordert Administratorrechte, die Sie<byte value="xd"/>
derzeit nicht haben. Um diese Funktion zu nutzen,<byte value="xd"/>
beenden Sie Ventiq und starten Sie es mit der rechten<byte value="xd"/>
Maustaste auf sein Symbol. Wählen Sie dort „Ausführen als“<byte value="xd"/>
und melden Sie sich mit einem Benutzer mit Administratorrechten an.</translation>
    </message>
    <message>
        <source>No driver for the USB/RS485 converter has been installed.<byte value="xd"/>
Install the appropriate drivers from the Ventiq CD first.</source>
        <translation>Für den USB/RS485-Wandler ist kein Treiber installiert.<byte value="xd"/>
Installieren Sie zuerst die passenden Treiber von der Ventiq-CD.</translation>
    </message>
    <message>
        <source>%1 (Default)</source>
        <translation>%1 (Standard)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Ungerade</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Gerade</translation>
    </message>
    <message>
        <source>paired</source>
        <translation>gekoppelt</translation>
    </message>
    <message>
        <source>not paired</source>
        <translation>nicht gekoppelt</translation>
    </message>
    <message>
        <source>Please enter a valid IP address.</source>
        <translation>Bitte geben Sie eine gültige IP-Adresse ein.</translation>
    </message>
    <message>
        <source>Checking availability...</source>
        <translation>Erreichbarkeit wird geprüft...</translation>
    </message>
    <message>
        <source>IP address given is already in use.<byte value="xd"/>
Select a different IP address!</source>
        <translation>Die angegebene IP-Adresse wird bereits verwendet.<byte value="xd"/>
Wählen Sie eine andere IP-Adresse!</translation>
    </message>
    <message>
        <source>Checking IP address...</source>
        <translation>IP-Adresse wird geprüft...</translation>
    </message>
    <message>
        <source>Given IP address does not exist!</source>
        <translation>Die angegebene IP-Adresse existiert nicht!</translation>
    </message>
    <message>
        <source>Trying to find an unused address, please wait...</source>
        <translation>Es wird eine unbenutzte Adresse gesucht, bitte warten...</translation>
    </message>
    <message>
        <source>No free IP address has been found.<byte value="xd"/>
Make sure a device is connected to one<byte value="xd"/>
of your ethernet ports.</source>
        <translation>Es wurde keine freie IP-Adresse gefunden.<byte value="xd"/>
Stellen Sie sicher, dass ein Gerät an einem<byte value="xd"/>
Ihrer Ethernet-Ports angeschlossen ist.</translation>
    </message>
    <message>
        <source>running</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>done</source>
        <translation>fertig</translation>
    </message>
    <message>
        <source>There is no converter script for the bus protocol %1.</source>
        <translation>Für das Busprotokoll %1 gibt es kein Wandlerskript.</translation>
    </message>
    <message>
        <source>Please enter the address of the interface.</source>
        <translation>Bitte geben Sie die Adresse der Schnittstelle ein.</translation>
    </message>
    <message>
        <source>running: %1 (%2 of %3)</source>
        <translation>läuft: %1 (%2 von %3)</translation>
    </message>
    <message>
        <source>running: %1</source>
        <translation>läuft: %1</translation>
    </message>
    <message>
        <source>No echo request can be sent: trying the TCP port %1 instead...</source>
        <translation>Es kann keine Echo-Anfrage gesendet werden: stattdessen wird der TCP-Port %1 versucht...</translation>
    </message>
    <message>
        <source>Nothing answered on the TCP port %1 of %2, so the address looks free; a device that ignores that port cannot be told apart.</source>
        <translation>Auf dem TCP-Port %1 von %2 hat nichts geantwortet, die Adresse scheint also frei; ein Gerät, das diesen Port nicht beantwortet, ist davon nicht zu unterscheiden.</translation>
    </message>
    <message>
        <source>The converter did not answer on its TCP port %1 at %2 either (%3).
Check that it is switched on and connected, and the port after the colon.</source>
        <translation>Der Konverter hat auch auf seinem TCP-Port %1 unter %2 nicht geantwortet (%3).
Prüfen Sie, ob er eingeschaltet und angeschlossen ist, und den Port nach dem Doppelpunkt.</translation>
    </message>
    <message>
        <source>The converter answered on its TCP port %1.</source>
        <translation>Der Konverter hat auf seinem TCP-Port %1 geantwortet.</translation>
    </message>
    <message>
        <source>aaa.bbb.ccc.ddd or aaa.bbb.ccc.ddd:port (port 8000 when left out)</source>
        <translation>aaa.bbb.ccc.ddd oder aaa.bbb.ccc.ddd:Port (ohne Angabe Port 8000)</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaDetectNewGroup</name>
    <message>
        <source>Please enter a name for the group.</source>
        <translation>Bitte geben Sie einen Namen für die Gruppe ein.</translation>
    </message>
    <message>
        <source>Group name</source>
        <translation>Gruppenname</translation>
    </message>
    <message>
        <source>Number of groups to create</source>
        <translation>Anzahl der anzulegenden Gruppen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaDetectWizardSelectNewParent</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaDetectWizardSelectParentConverter</name>
    <message>
        <source>Please select the new interface converter the fans shall be assigned to. Pressing cancel aborts the requested deletion completely.</source>
        <translation>Bitte wählen Sie den neuen Schnittstellenwandler, dem die Ventilatoren zugeordnet werden sollen. Abbrechen bricht das gewünschte Löschen ganz ab.</translation>
    </message>
    <message>
        <source>Select interface converter</source>
        <translation>Schnittstellenwandler wählen</translation>
    </message>
    <message>
        <source>Cannot select this interface because of <byte value="xd"/>
conflicting (duplicate) fan addresses!</source>
        <translation>Diese Schnittstelle kann wegen <byte value="xd"/>
kollidierender (doppelter) Ventilatoradressen nicht gewählt werden!</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaDetectWizardSelectParentGroup</name>
    <message>
        <source>Please select the new group the subgroups or fans shall be assigned to. Pressing cancel aborts the requested deletion completely.</source>
        <translation>Bitte wählen Sie die neue Gruppe, der die Untergruppen oder Ventilatoren zugeordnet werden sollen. Abbrechen bricht das gewünschte Löschen ganz ab.</translation>
    </message>
    <message>
        <source>Select a group</source>
        <translation>Gruppe wählen</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaInfo</name>
    <message>
        <source>About Ventiq</source>
        <translation>Über Ventiq</translation>
    </message>
    <message>
        <source>Beta %s</source>
        <translation>Beta %s</translation>
    </message>
    <message>
        <source>The Bluetooth® word mark and logos are registered trademarks owned by Bluetooth SIG, Inc.</source>
        <translation>Die Wortmarke Bluetooth® und die Logos sind eingetragene Marken der Bluetooth SIG, Inc.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>Tf_TolvaMailNewServer</name>
    <message>
        <source>New outgoing e-mail server</source>
        <translation>Neuer Postausgangsserver</translation>
    </message>
    <message>
        <source>Edit outgoing e-mail server</source>
        <translation>Postausgangsserver bearbeiten</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>User name outgoing mail server</source>
        <translation>Benutzername des Postausgangsservers</translation>
    </message>
    <message>
        <source>Password outgoing mail server</source>
        <translation>Passwort des Postausgangsservers</translation>
    </message>
    <message>
        <source>Type of connection</source>
        <translation>Verbindungsart</translation>
    </message>
    <message>
        <source>Name of connection</source>
        <translation>Name der Verbindung</translation>
    </message>
    <message>
        <source>Password for connection</source>
        <translation>Passwort der Verbindung</translation>
    </message>
    <message>
        <source>LAN/DSL Router</source>
        <translation>LAN/DSL-Router</translation>
    </message>
    <message>
        <source>Dial up/Modem</source>
        <translation>Einwahl/Modem</translation>
    </message>
    <message>
        <source>Currently set dial-up connection <byte value="xd"/>
no longer exists</source>
        <translation>Die eingestellte Einwahlverbindung <byte value="xd"/>
existiert nicht mehr</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>Tf_ViewRechte</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Konfiguration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Anwender</source>
        <translation>Anwender</translation>
    </message>
    <message>
        <source>Schreibrechte</source>
        <translation>Schreibrechte</translation>
    </message>
    <message>
        <source>View User-Rechte</source>
        <translation>Benutzerrechte anzeigen</translation>
    </message>
</context>
<context>
    <name>Tf_Wait</name>
    <message>
        <source>not in operation, its control computer failed</source>
        <translation>nicht in Betrieb, sein Steuerrechner ist ausgefallen</translation>
    </message>
    <message>
        <source>no connection to the interface</source>
        <translation>keine Verbindung zur Schnittstelle</translation>
    </message>
    <message>
        <source>%1 of %2 interfaces not in operation</source>
        <translation>%1 von %2 Schnittstellen nicht in Betrieb</translation>
    </message>
    <message>
        <source>The lines marked red are not in operation; their fans are shown as failed, all others work normally. Check the power supply, the cable and the address of the converter concerned (Options &gt; Computer and interfaces). Close this window to go on working.</source>
        <translation>Die rot markierten Zeilen sind nicht in Betrieb; ihre Ventilatoren werden mit Fehler angezeigt, alle anderen arbeiten normal. Prüfen Sie Stromversorgung, Kabel und Adresse des betroffenen Wandlers (Optionen &gt; Rechner und Schnittstellen). Schließen Sie dieses Fenster, um weiterzuarbeiten.</translation>
    </message>
    <message>
        <source>Loading configuration data</source>
        <translation>Konfigurationsdaten werden geladen</translation>
    </message>
    <message>
        <source>The data of your configuration is being read. Please wait a moment.</source>
        <translation>Die Daten Ihrer Konfiguration werden gelesen. Bitte warten Sie einen Moment.</translation>
    </message>
    <message>
        <source>Loading configuration</source>
        <translation>Konfiguration wird geladen</translation>
    </message>
    <message>
        <source>Initializing control computer</source>
        <translation>Steuerrechner werden initialisiert</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Connection already exists</source>
        <translation>Verbindung besteht bereits</translation>
    </message>
    <message>
        <source>Memory is full</source>
        <translation>Speicher ist voll</translation>
    </message>
    <message>
        <source>Max number of handles reached</source>
        <translation>Maximale Anzahl an Handles erreicht</translation>
    </message>
    <message>
        <source>Max number of RS232 connections reached</source>
        <translation>Maximale Anzahl an RS232-Verbindungen erreicht</translation>
    </message>
    <message>
        <source>Unknown interface type</source>
        <translation>Unbekannter Schnittstellentyp</translation>
    </message>
    <message>
        <source>Invalid handle</source>
        <translation>Ungültiges Handle</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>Error during creation of connection</source>
        <translation>Fehler beim Aufbau der Verbindung</translation>
    </message>
    <message>
        <source>Wrong connection type for operation</source>
        <translation>Falscher Verbindungstyp für diese Operation</translation>
    </message>
    <message>
        <source>Wrong parameter(s)</source>
        <translation>Falsche(r) Parameter</translation>
    </message>
    <message>
        <source>Unknown failure</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Error during establishment of database connection</source>
        <translation>Fehler beim Aufbau der Datenbankverbindung</translation>
    </message>
    <message>
        <source>no database given</source>
        <translation>Keine Datenbank angegeben</translation>
    </message>
    <message>
        <source>database text not valid: %1</source>
        <translation>Ungültige Datenbankangabe: %1</translation>
    </message>
    <message>
        <source>database server not allowed for this computer: %1</source>
        <translation>Datenbankserver nicht zugelassen: %1</translation>
    </message>
    <message>
        <source>database file missing: %1</source>
        <translation>Datenbankdatei nicht vorhanden: %1</translation>
    </message>
    <message>
        <source>database file damaged or not a database: %1</source>
        <translation>Datenbankdatei beschädigt oder keine Datenbank: %1</translation>
    </message>
    <message>
        <source>database credentials file open to others (its mode must be 0600): %1</source>
        <translation>Zugangsdatei der Datenbank ist für andere lesbar oder schreibbar (Modus muss 0600 sein): %1</translation>
    </message>
    <message>
        <source>database credentials file not readable: %1</source>
        <translation>Zugangsdatei der Datenbank nicht lesbar: %1</translation>
    </message>
    <message>
        <source>database credentials file damaged: %1</source>
        <translation>Zugangsdatei der Datenbank fehlerhaft: %1</translation>
    </message>
    <message>
        <source>database credentials file missing (the database server needs it, mode 0600): %1</source>
        <translation>Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): %1</translation>
    </message>
    <message>
        <source>database without a version (RUVO_DBVERSION): %1</source>
        <translation>Datenbank ohne Versionsangabe (RUVO_DBVERSION): %1</translation>
    </message>
    <message>
        <source>unknown database version %1 (expected %2): %3</source>
        <translation>Unbekannte Datenbankversion %1 (erwartet %2): %3</translation>
    </message>
    <message>
        <source>database driver QIBASE not available</source>
        <translation>Datenbanktreiber QIBASE nicht verfügbar</translation>
    </message>
    <message>
        <source>database not opened</source>
        <translation>Datenbank nicht geöffnet</translation>
    </message>
    <message>
        <source>no interfaces of its own</source>
        <translation>keine eigenen Schnittstellen</translation>
    </message>
    <message>
        <source>Server does not contain any interfaces</source>
        <translation>Der Server enthält keine Schnittstellen</translation>
    </message>
    <message>
        <source>Failure during loading of interface information</source>
        <translation>Fehler beim Laden der Schnittstelleninformationen</translation>
    </message>
    <message>
        <source>Failure while loading a DLL</source>
        <translation>Fehler beim Laden einer Bibliothek</translation>
    </message>
    <message>
        <source>Failure during establishment of a communication connection</source>
        <translation>Fehler beim Aufbau einer Kommunikationsverbindung</translation>
    </message>
    <message>
        <source>Database type not supported</source>
        <translation>Datenbanktyp wird nicht unterstützt</translation>
    </message>
    <message>
        <source>No path to database file specified</source>
        <translation>Kein Pfad zur Datenbankdatei angegeben</translation>
    </message>
    <message>
        <source>Failure during connection establishment</source>
        <translation>Fehler beim Verbindungsaufbau</translation>
    </message>
    <message>
        <source>dravik software too old?</source>
        <translation>dravik-Software zu alt?</translation>
    </message>
    <message>
        <source>Failure during initialization of the communication connections.</source>
        <translation>Fehler beim Initialisieren der Kommunikationsverbindungen.</translation>
    </message>
</context>
<context>
    <name>Tf_WaitDlg</name>
    <message>
        <source>Please wait while configuration data will be reloaded...</source>
        <translation>Bitte warten Sie, während die Konfigurationsdaten neu geladen werden...</translation>
    </message>
</context>
<context>
    <name>Tf_emailOptionen</name>
    <message>
        <source>the sender</source>
        <translation>den Absender</translation>
    </message>
    <message>
        <source>the receivers</source>
        <translation>die Empfänger</translation>
    </message>
    <message>
        <source>the mail servers</source>
        <translation>die Mailserver</translation>
    </message>
    <message>
        <source>Read only: your user group has no write right for the e-mail settings.</source>
        <translation>Nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für die E-Mail-Einstellungen.</translation>
    </message>
    <message>
        <source>Partly read only: your user group has no write right for %1.</source>
        <translation>Teilweise nur lesen: Ihre Benutzergruppe hat kein Schreibrecht für %1.</translation>
    </message>
    <message>
        <source>E-mail settings</source>
        <translation>E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>Sender information</source>
        <translation>Absenderangaben</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>Add receiver</source>
        <translation>Empfänger hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Delete receiver</source>
        <translation>Empfänger löschen</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Change receiver settings</source>
        <translation>Empfängereinstellungen ändern</translation>
    </message>
    <message>
        <source>&amp;New outgoing mail server</source>
        <translation>&amp;Neuer Postausgangsserver</translation>
    </message>
    <message>
        <source>&amp;Change outgoing mail server</source>
        <translation>Postausgangsserver &amp;ändern</translation>
    </message>
    <message>
        <source>&amp;Delete entry</source>
        <translation>Eintrag &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Increase preference</source>
        <translation>Vorrang &amp;erhöhen</translation>
    </message>
    <message>
        <source>&amp;Decrease preference</source>
        <translation>Vorrang &amp;verringern</translation>
    </message>
    <message>
        <source>Receiver</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>e-mail address</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Outgoing mail server</source>
        <translation>Postausgangsserver</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Connection name</source>
        <translation>Verbindungsname</translation>
    </message>
    <message>
        <source>E-mail notifications will be sent to the receivers listed above via one of the outgoing mail servers listed here. The outgoing mail servers will be tried in the order they are listed above.</source>
        <translation>E-Mail-Benachrichtigungen werden über einen der hier aufgeführten Postausgangsserver an die oben aufgeführten Empfänger gesendet. Die Postausgangsserver werden in der oben aufgeführten Reihenfolge versucht.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Test mail</source>
        <translation>&amp;Testmail</translation>
    </message>
    <message>
        <source>Sends a test e-mail to all receivers listed above</source>
        <translation>Sendet eine Test-E-Mail an alle oben aufgeführten Empfänger</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Receiver settings</source>
        <translation>&amp;Empfängereinstellungen</translation>
    </message>
    <message>
        <source>&amp;Server options</source>
        <translation>&amp;Serveroptionen</translation>
    </message>
    <message>
        <source>No permission for object %1,<byte value="xd"/>
no user logged in or application is locked</source>
        <translation>Keine Berechtigung für Objekt %1,<byte value="xd"/>
kein Benutzer angemeldet oder Anwendung gesperrt</translation>
    </message>
    <message>
        <source>Error on database operation</source>
        <translation>Fehler bei einer Datenbankoperation</translation>
    </message>
    <message>
        <source>Details: </source>
        <translation>Details: </translation>
    </message>
    <message>
        <source>An empty or invalid sender e-mail address might <byte value="xd"/>
cause the server to reject the e-mails to be sent.</source>
        <translation>Eine leere oder ungültige Absenderadresse kann dazu <byte value="xd"/>
führen, dass der Server die zu sendenden E-Mails abweist.</translation>
    </message>
    <message>
        <source>Delete outgoing mailserver<byte value="xd"/>
%1 now?</source>
        <translation>Postausgangsserver<byte value="xd"/>
%1 jetzt löschen?</translation>
    </message>
    <message>
        <source>Sender e-mail address must be given and be of the following format: user@example.com</source>
        <translation>Die Absenderadresse muss angegeben sein und folgendes Format haben: user@example.com</translation>
    </message>
    <message>
        <source>Before sending the test mail all settings not yet saved<byte value="xd"/>
need to be saved. Save changes now?</source>
        <translation>Vor dem Senden der Testmail müssen alle noch nicht<byte value="xd"/>
gespeicherten Einstellungen gespeichert werden. Änderungen jetzt speichern?</translation>
    </message>
    <message>
        <source>E-Mail has not been sent due to unsaved settings.</source>
        <translation>Die E-Mail wurde wegen nicht gespeicherter Einstellungen nicht gesendet.</translation>
    </message>
    <message>
        <source>E-Mail has been sent successfully via this server:</source>
        <translation>Die E-Mail wurde erfolgreich über diesen Server gesendet:</translation>
    </message>
    <message>
        <source>Failure during sending of the E-Mail.</source>
        <translation>Fehler beim Senden der E-Mail.</translation>
    </message>
    <message>
        <source>Save changes now?</source>
        <translation>Änderungen jetzt speichern?</translation>
    </message>
</context>
<context>
    <name>Tf_ping</name>
    <message>
        <source>Check availability</source>
        <translation>Erreichbarkeit prüfen</translation>
    </message>
    <message>
        <source>The availability of the following computer will be tested:</source>
        <translation>Die Erreichbarkeit des folgenden Rechners wird geprüft:</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>Quality of communication:</source>
        <translation>Kommunikationsqualität:</translation>
    </message>
    <message>
        <source>bad</source>
        <translation>schlecht</translation>
    </message>
    <message>
        <source>good</source>
        <translation>gut</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>The computer is checked with TCP connection attempts to its port %1 instead; an accepted or a refused connection both count as an answer.</source>
        <translation>Der Computer wird stattdessen mit TCP-Verbindungsversuchen an seinen Port %1 geprüft; eine angenommene wie eine abgewiesene Verbindung zählt als Antwort.</translation>
    </message>
</context>
<context>
    <name>TolvaData</name>
    <message>
        <source>Connection to the interface lost; its fans have no communication</source>
        <translation>Verbindung zur Schnittstelle verloren; ihre Ventilatoren haben keine Kommunikation</translation>
    </message>
    <message>
        <source>Connection to the interface reestablished</source>
        <translation>Verbindung zur Schnittstelle wiederhergestellt</translation>
    </message>
    <message>
        <source>Interface:</source>
        <translation>Schnittstelle:</translation>
    </message>
    <message>
        <source>Failures are written to the database again.</source>
        <translation>Fehler werden wieder in die Datenbank geschrieben.</translation>
    </message>
    <message>
        <source>The connection to the database is lost. Failures are kept and written to the failure list once it is back.</source>
        <translation>Die Verbindung zur Datenbank ist verloren. Fehler werden aufbewahrt und in die Fehlerliste geschrieben, sobald sie wieder besteht.</translation>
    </message>
    <message>
        <source>The disk of the database is full. Failures are kept and written to the failure list once there is space again.</source>
        <translation>Der Datenträger der Datenbank ist voll. Fehler werden aufbewahrt und in die Fehlerliste geschrieben, sobald wieder Platz ist.</translation>
    </message>
    <message>
        <source>The failure journal in the data folder cannot be written. Failures are kept and written to the failure list once it can be written again.</source>
        <translation>Das Fehlerjournal im Datenordner kann nicht geschrieben werden. Fehler werden aufbewahrt und in die Fehlerliste geschrieben, sobald es wieder beschreibbar ist.</translation>
    </message>
    <message>
        <source>Failures cannot be written to the database.</source>
        <translation>Fehler können nicht in die Datenbank geschrieben werden.</translation>
    </message>
    <message>
        <source>%1 failures could not be kept and are missing from the failure list.</source>
        <translation>%1 Fehler konnten nicht aufbewahrt werden und fehlen in der Fehlerliste.</translation>
    </message>
    <message>
        <source>Login failed.</source>
        <translation>Anmeldung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>No connection to database</source>
        <translation>Keine Verbindung zur Datenbank</translation>
    </message>
    <message>
        <source>Undefined error</source>
        <translation>Undefinierter Fehler</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>Connection reestablished</source>
        <translation>Verbindung wiederhergestellt</translation>
    </message>
    <message>
        <source>Computer address:</source>
        <translation>Rechneradresse:</translation>
    </message>
    <message>
        <source>Type of connection:</source>
        <translation>Verbindungsart:</translation>
    </message>
    <message>
        <source>To connect again: log in anew as any user (File &gt; Lock/New login), or quit and start Ventiq.</source>
        <translation>Neu verbinden: als beliebiger Benutzer neu anmelden (Datei &gt; Sperren/Neu anmelden), oder Ventiq beenden und neu starten.</translation>
    </message>
    <message>
        <source>Control connection</source>
        <translation>Steuerverbindung</translation>
    </message>
    <message>
        <source>No Bluetooth module on this PC found</source>
        <translation>Auf diesem PC wurde kein Bluetooth-Modul gefunden</translation>
    </message>
    <message>
        <source>Failure during Bluetooth initialization</source>
        <translation>Fehler bei der Bluetooth-Initialisierung</translation>
    </message>
    <message>
        <source>General pairing failure/device no longer available?</source>
        <translation>Allgemeiner Kopplungsfehler/Gerät nicht mehr verfügbar?</translation>
    </message>
    <message>
        <source>Access denied by Bluetooth adaptor</source>
        <translation>Zugriff vom Bluetooth-Adapter verweigert</translation>
    </message>
    <message>
        <source>Failure during device configuration</source>
        <translation>Fehler bei der Gerätekonfiguration</translation>
    </message>
    <message>
        <source>No Bluetooth stack loaded</source>
        <translation>Kein Bluetooth-Stack geladen</translation>
    </message>
    <message>
        <source>Wrong MAC Address</source>
        <translation>Falsche MAC-Adresse</translation>
    </message>
    <message>
        <source>Unknown failure. Code: %1</source>
        <translation>Unbekannter Fehler. Code: %1</translation>
    </message>
    <message>
        <source>No help is installed.</source>
        <translation>Es ist keine Hilfe installiert.</translation>
    </message>
    <message>
        <source>Installation is broken, reinstall!<byte value="xd"/>
Reason: </source>
        <translation>Die Installation ist beschädigt, bitte neu installieren!<byte value="xd"/>
Grund: </translation>
    </message>
    <message>
        <source>Could not open connection<byte value="xd"/>
to database.<byte value="xd"/>
The application will be aborted.</source>
        <translation>Die Verbindung zur Datenbank<byte value="xd"/>
konnte nicht geöffnet werden.<byte value="xd"/>
Die Anwendung wird beendet.</translation>
    </message>
    <message>
        <source>The database file %1 is damaged: the database engine cannot read it as a database.<byte value="xd"/>
Restore the file from a backup, then start the program again.</source>
        <translation>Die Datenbankdatei %1 ist beschädigt: das Datenbanksystem kann sie nicht als Datenbank lesen.<byte value="xd"/>
Spielen Sie die Datei aus einer Sicherung zurück und starten Sie das Programm dann erneut.</translation>
    </message>
    <message>
        <source>This account (%2) cannot write the database file %1: the rights of the file or of its folder, or a read-only folder, stop it.<byte value="xd"/>
Give the account read and write rights on the file and its folder (or move the database to a folder it may write), then start the program again.</source>
        <translation>Dieses Konto (%2) kann die Datenbankdatei %1 nicht schreiben: die Rechte der Datei oder ihres Ordners oder ein schreibgeschützter Ordner verhindern es.<byte value="xd"/>
Geben Sie dem Konto Lese- und Schreibrechte auf die Datei und ihren Ordner (oder legen Sie die Datenbank in einen Ordner, den es schreiben darf) und starten Sie das Programm dann erneut.</translation>
    </message>
    <message>
        <source>The disk of the database file %1 is full.<byte value="xd"/>
Free space on it, then start the program again.</source>
        <translation>Der Datenträger der Datenbankdatei %1 ist voll.<byte value="xd"/>
Schaffen Sie dort Platz und starten Sie das Programm dann erneut.</translation>
    </message>
    <message>
        <source>The database file %1 does not exist.<byte value="xd"/>
Restore it from a backup, or set up a new site database, then start the program again.</source>
        <translation>Die Datenbankdatei %1 ist nicht vorhanden.<byte value="xd"/>
Spielen Sie sie aus einer Sicherung zurück oder richten Sie eine neue Anlagendatenbank ein und starten Sie das Programm dann erneut.</translation>
    </message>
    <message>
        <source>The database %1 could not be opened.</source>
        <translation>Die Datenbank %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The database engine reports: %1</source>
        <translation>Das Datenbanksystem meldet: %1</translation>
    </message>
    <message>
        <source>The database file %1 belongs to the account %2: only that account can open it. Several accounts on one computer share a database on a Firebird server (/usr/share/doc/ventiq/README.md, &quot;An operator account that is not the machine&apos;s first&quot;).</source>
        <translation>Die Datenbankdatei %1 gehört dem Konto %2: nur dieses Konto kann sie öffnen. Mehrere Konten eines Rechners teilen sich eine Datenbank auf einem Firebird-Server (/usr/share/doc/ventiq/README.md, „An operator account that is not the machine&apos;s first“).</translation>
    </message>
    <message>
        <source>Test of e-mail functionality</source>
        <translation>Test der E-Mail-Funktion</translation>
    </message>
    <message>
        <source>This is a test mail sent from Ventiq. Please do not respond!</source>
        <translation>Dies ist eine Testmail von Ventiq. Bitte nicht antworten!</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Contents of failure list (possibly filtered)</source>
        <translation>Inhalt der Fehlerliste (eventuell gefiltert)</translation>
    </message>
    <message>
        <source>Contents of failure list</source>
        <translation>Inhalt der Fehlerliste</translation>
    </message>
    <message>
        <source>Please check the failure list of Ventiq for possible other failures...</source>
        <translation>Bitte die Fehlerliste von Ventiq auf weitere Fehler prüfen...</translation>
    </message>
    <message>
        <source>End of list</source>
        <translation>Ende der Liste</translation>
    </message>
    <message>
        <source>Recovery report</source>
        <translation>Entwarnung</translation>
    </message>
    <message>
        <source>Recoveries</source>
        <translation>Wieder in Ordnung</translation>
    </message>
    <message>
        <source>Start of system failed regardless of correct login</source>
        <translation>Start des Systems trotz korrekter Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Wrong username/password <byte value="xd"/>
or user is locked.</source>
        <translation>Falscher Benutzername/falsches Passwort <byte value="xd"/>
oder Benutzer gesperrt.</translation>
    </message>
    <message>
        <source>The following file(s) could not be loaded:</source>
        <translation>Folgende Datei(en) konnten nicht geladen werden:</translation>
    </message>
    <message>
        <source>File %1 could not be found.</source>
        <translation>Datei %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>All (*.jpg *.jpeg *.png *.bmp)</source>
        <translation>Alle (*.jpg *.jpeg *.png *.bmp)</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG-Bild (*.png)</translation>
    </message>
    <message>
        <source>JPEG image (*.jpg *.jpeg)</source>
        <translation>JPEG-Bild (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>Bitmaps (*.bmp)</source>
        <translation>Bitmaps (*.bmp)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Some important application module does not react anymore.<byte value="xd"/>
Quit the application and restart it.</source>
        <translation>Ein wichtiges Modul der Anwendung reagiert nicht mehr.<byte value="xd"/>
Beenden Sie die Anwendung und starten Sie sie neu.</translation>
    </message>
    <message>
        <source>Data connection</source>
        <translation>Datenverbindung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Erfolgreich</translation>
    </message>
    <message>
        <source>Authentication failure</source>
        <translation>Authentifizierungsfehler</translation>
    </message>
    <message>
        <source>Fan</source>
        <translation>Ventilator</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Failure report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>There is already a running instance of Ventiq on this PC.
<byte value="xd"/>Two instances on the same PC are not possible.</source>
        <translation>Auf diesem PC läuft bereits eine Instanz von Ventiq.
<byte value="xd"/>Zwei Instanzen auf demselben PC sind nicht möglich.</translation>
    </message>
    <message>
        <source>The database server cannot be reached.<byte value="xd"/>
Try again when it is back.</source>
        <translation>Der Datenbankserver ist nicht erreichbar.<byte value="xd"/>
Versuchen Sie es erneut, sobald er wieder da ist.</translation>
    </message>
</context>
<context>
    <name>Tventiq</name>
    <message>
        <source>Fan status website</source>
        <translation>Statuswebseite der Ventilatoren</translation>
    </message>
    <message>
        <source>Fan/Group name</source>
        <translation>Ventilator-/Gruppenname</translation>
    </message>
    <message>
        <source>Fan address</source>
        <translation>Ventilatoradresse</translation>
    </message>
    <message>
        <source>Speed (PWM)</source>
        <translation>Drehzahl (PWM)</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Fan %1 not found</source>
        <translation>Ventilator %1 nicht gefunden</translation>
    </message>
    <message>
        <source>Group %1 not found</source>
        <translation>Gruppe %1 nicht gefunden</translation>
    </message>
    <message>
        <source>IO-group %1 not found</source>
        <translation>E/A-Gruppe %1 nicht gefunden</translation>
    </message>
    <message>
        <source>Set value %1 is not a number</source>
        <translation>Der Sollwert %1 ist keine Zahl</translation>
    </message>
    <message>
        <source>Set value %1 is out of range: a set value is 0 rpm or more</source>
        <translation>Der Sollwert %1 liegt außerhalb des Bereichs: ein Sollwert ist 0 U/min oder mehr</translation>
    </message>
    <message>
        <source>Set value %1 is out of range: fan %2 takes %3 to %4 rpm</source>
        <translation>Der Sollwert %1 liegt außerhalb des Bereichs: der Ventilator %2 nimmt %3 bis %4 U/min</translation>
    </message>
    <message>
        <source>Set value %1 is out of range: fan %2 of group %3 takes %4 to %5 rpm</source>
        <translation>Der Sollwert %1 liegt außerhalb des Bereichs: der Ventilator %2 der Gruppe %3 nimmt %4 bis %5 U/min</translation>
    </message>
    <message>
        <source>Relay value %1 is not a number from 0 to 255</source>
        <translation>Der Relaiswert %1 ist keine Zahl von 0 bis 255</translation>
    </message>
    <message>
        <source>Relay box for IO-group %1 is missing</source>
        <translation>Die Relaisbox der E/A-Gruppe %1 fehlt</translation>
    </message>
    <message>
        <source>The set value for fan %1 could not be sent</source>
        <translation>Der Sollwert für Ventilator %1 konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>The set value for group %1 could not be sent to every fan</source>
        <translation>Der Sollwert für Gruppe %1 konnte nicht an jeden Ventilator gesendet werden</translation>
    </message>
</context>
<context>
    <name>UpBrandingStorage</name>
    <message>
        <source>Read beyond end of file</source>
        <translation>Lesen über das Dateiende hinaus</translation>
    </message>
    <message>
        <source>Invalid text length</source>
        <translation>Ungültige Textlänge</translation>
    </message>
    <message>
        <source>Invalid logo image</source>
        <translation>Ungültiges Logobild</translation>
    </message>
    <message>
        <source>File is corrupt!</source>
        <translation>Datei ist beschädigt!</translation>
    </message>
    <message>
        <source>Invalid file format!</source>
        <translation>Ungültiges Dateiformat!</translation>
    </message>
</context>
<context>
    <name>UpDetectWizard</name>
    <message>
        <source>cannot tell yet</source>
        <translation>noch nicht absehbar</translation>
    </message>
    <message>
        <source>Maximum number of MODBUS fans reached!<byte value="xd"/>
Stopping further address assignment.</source>
        <translation>Maximale Anzahl an MODBUS-Ventilatoren erreicht!<byte value="xd"/>
Es werden keine weiteren Adressen vergeben.</translation>
    </message>
    <message>
        <source>Cannot open file %1. <byte value="xd"/>
Reason: %2</source>
        <translation>Die Datei %1 kann nicht geöffnet werden. <byte value="xd"/>
Grund: %2</translation>
    </message>
    <message>
        <source>New image is smaller than old one.<byte value="xd"/>
This can lead to fans being no longer visible.</source>
        <translation>Das neue Bild ist kleiner als das alte.<byte value="xd"/>
Dadurch sind Ventilatoren möglicherweise nicht mehr sichtbar.</translation>
    </message>
    <message>
        <source>Dimensions of new image must be at least %1 x %2 pixel! <byte value="xd"/>
Use a different image.</source>
        <translation>Das neue Bild muss mindestens %1 x %2 Pixel groß sein! <byte value="xd"/>
Bitte ein anderes Bild verwenden.</translation>
    </message>
    <message>
        <source>Please wait while found fans indication is in progress...</source>
        <translation>Bitte warten, bis die Laufanzeige der gefundenen Ventilatoren beendet ist...</translation>
    </message>
    <message>
        <source>Some fans could not be placed on the floor plan,<byte value="xd"/>
because there is not enough space available.</source>
        <translation>Einige Ventilatoren konnten nicht auf dem Raumplan platziert werden,<byte value="xd"/>
da nicht genügend Platz vorhanden ist.</translation>
    </message>
    <message>
        <source>Unknown device type</source>
        <translation>Unbekannter Gerätetyp</translation>
    </message>
    <message>
        <source>Timeout on stopping pending run indications</source>
        <translation>Zeitüberschreitung beim Beenden der laufenden Laufanzeigen</translation>
    </message>
</context>
<context>
    <name>UpDetectWizardInterface_pres</name>
    <message>
        <source>Connecting to interface</source>
        <translation>Verbindung zur Schnittstelle wird hergestellt</translation>
    </message>
</context>
<context>
    <name>UpLanguageSupport</name>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>The language catalogue %1 is missing.
Ventiq keeps the language it shows now.</source>
        <translation>Das Sprachpaket %1 fehlt.
Ventiq bleibt bei der Sprache, die es jetzt zeigt.</translation>
    </message>
    <message>
        <source>The language catalogue %1 cannot be read: %2
Ventiq keeps the language it shows now.</source>
        <translation>Das Sprachpaket %1 ist nicht lesbar: %2
Ventiq bleibt bei der Sprache, die es jetzt zeigt.</translation>
    </message>
    <message>
        <source>the file is damaged or no catalogue</source>
        <translation>die Datei ist beschädigt oder kein Sprachpaket</translation>
    </message>
</context>
<context>
    <name>UpTools</name>
    <message>
        <source>The database update did not complete (exit code %1).</source>
        <translation>Die Datenbankaktualisierung wurde nicht abgeschlossen (Exitcode %1).</translation>
    </message>
    <message>
        <source>The file %1 could not be deleted.</source>
        <translation>Die Datei %1 konnte nicht gelöscht werden.</translation>
    </message>
</context>
<context>
    <name>Tf_fclattribute</name>
    <message>
        <source>FCL Attribute</source>
        <translation>FCL Attribute</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suche</translation>
    </message>
</context>
<context>
    <name>DeviceTypes</name>
    <message>
        <source>keine Gerätekennung</source>
        <translation>keine Gerätekennung</translation>
    </message>
    <message>
        <source>ruvoBUS V3 Ventilator</source>
        <translation>ruvoBUS V3 Ventilator</translation>
    </message>
    <message>
        <source>MODBUS Ventilator</source>
        <translation>MODBUS Ventilator</translation>
    </message>
</context>
<context>
    <name>Tf_RelaisboxMockForm</name>
    <message>
        <source>Simulation Relaisbox</source>
        <translation>Simulation Relaisbox</translation>
    </message>
    <message>
        <source>Relais</source>
        <translation>Relais</translation>
    </message>
    <message>
        <source>Vorhanden (0/1)</source>
        <translation>Vorhanden (0/1)</translation>
    </message>
    <message>
        <source>0: fehlt, 1: da, 2: Grp. o. Rel.</source>
        <translation>0: fehlt, 1: da, 2: Grp. o. Rel.</translation>
    </message>
    <message>
        <source>I/O Gruppen (hex)</source>
        <translation>I/O Gruppen (hex)</translation>
    </message>
    <message>
        <source>Relais (hex)</source>
        <translation>Relais (hex)</translation>
    </message>
    <message>
        <source>Digitaleingänge (hex)</source>
        <translation>Digitaleingänge (hex)</translation>
    </message>
    <message>
        <source>&amp;Anzeige aktualisieren</source>
        <translation>&amp;Anzeige aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Daten aktualisieren</source>
        <translation>&amp;Daten aktualisieren</translation>
    </message>
    <message>
        <source>'%1' ist kein gültiger Hexadezimalwert (Zeile %2, Spalte %3)</source>
        <translation>'%1' ist kein gültiger Hexadezimalwert (Zeile %2, Spalte %3)</translation>
    </message>
    <message>
        <source>Status %1 ist nicht 0, 1 oder 2 (Zeile %2)</source>
        <translation>Status %1 ist nicht 0, 1 oder 2 (Zeile %2)</translation>
    </message>
    <message>
        <source>Falsche Eingabe. Fehler: %1</source>
        <translation>Falsche Eingabe. Fehler: %1</translation>
    </message>
</context>
<context>
    <name>THelpWindow</name>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Back (Alt+Left)</source>
        <translation>Zurück (Alt+Links)</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Forward (Alt+Right)</source>
        <translation>Vorwärts (Alt+Rechts)</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Help page not found</source>
        <translation>Hilfeseite nicht gefunden</translation>
    </message>
    <message>
        <source>Help page not found: the help page &quot;%1&quot; is missing or cannot be read.</source>
        <translation>Hilfeseite nicht gefunden: Die Hilfeseite &quot;%1&quot; fehlt oder ist nicht lesbar.</translation>
    </message>
</context>
<context>
    <name>TAuthorization</name>
    <message>
        <source>Anlagenverwaltung</source>
        <translation>Anlagenverwaltung</translation>
    </message>
    <message>
        <source>Anzeige</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Softwarewartung</source>
        <translation>Softwarewartung</translation>
    </message>
    <message>
        <source>Softwareeinstellungen</source>
        <translation>Softwareeinstellungen</translation>
    </message>
    <message>
        <source>Konfigurationen pflegen</source>
        <translation>Konfigurationen pflegen</translation>
    </message>
    <message>
        <source>Dravik pflegen</source>
        <translation>Dravik pflegen</translation>
    </message>
    <message>
        <source>Hardwareschnittstellen/wandler pflegen</source>
        <translation>Hardwareschnittstellen/wandler pflegen</translation>
    </message>
    <message>
        <source>Lüfterzonen pflegen</source>
        <translation>Ventilatorzonen pflegen</translation>
    </message>
    <message>
        <source>Lüfterzuordnung pflegen</source>
        <translation>Ventilatorzuordnung pflegen</translation>
    </message>
    <message>
        <source>Lüfter pflegen</source>
        <translation>Ventilatoren pflegen</translation>
    </message>
    <message>
        <source>Anlage exportieren</source>
        <translation>Anlage exportieren</translation>
    </message>
    <message>
        <source>Anlage importieren</source>
        <translation>Anlage importieren</translation>
    </message>
    <message>
        <source>Anzeigeeinstellungen temporär ändern</source>
        <translation>Anzeigeeinstellungen temporär ändern</translation>
    </message>
    <message>
        <source>Lüfterinformationen pflegen</source>
        <translation>Ventilatorinformationen pflegen</translation>
    </message>
    <message>
        <source>Anzeigeeinstellungen speichern</source>
        <translation>Anzeigeeinstellungen speichern</translation>
    </message>
    <message>
        <source>Farbpalette pflegen</source>
        <translation>Farbpalette pflegen</translation>
    </message>
    <message>
        <source>System Debuggen</source>
        <translation>System Debuggen</translation>
    </message>
    <message>
        <source>Datenbank Sicherung</source>
        <translation>Datenbank Sicherung</translation>
    </message>
    <message>
        <source>Datenbank Wiederherstellung</source>
        <translation>Datenbank Wiederherstellung</translation>
    </message>
    <message>
        <source>Datenbank Konsistenzprüfung</source>
        <translation>Datenbank Konsistenzprüfung</translation>
    </message>
    <message>
        <source>Manuelle Softwareaktualisierung</source>
        <translation>Manuelle Softwareaktualisierung</translation>
    </message>
    <message>
        <source>Softwareentwickler Testfunktionen</source>
        <translation>Softwareentwickler Testfunktionen</translation>
    </message>
    <message>
        <source>Fehlerlog Aufräumen</source>
        <translation>Fehlerlog Aufräumen</translation>
    </message>
    <message>
        <source>Uhrzeit und Wochentag manipulieren</source>
        <translation>Uhrzeit und Wochentag manipulieren</translation>
    </message>
    <message>
        <source>Fehlerreaktionen</source>
        <translation>Fehlerreaktionen</translation>
    </message>
    <message>
        <source>E-Mail Server</source>
        <translation>E-Mail Server</translation>
    </message>
    <message>
        <source>E-Mail Empfänger</source>
        <translation>E-Mail Empfänger</translation>
    </message>
    <message>
        <source>E-Mail Absender</source>
        <translation>E-Mail Absender</translation>
    </message>
    <message>
        <source>Benutzeroberfläche</source>
        <translation>Benutzeroberfläche</translation>
    </message>
    <message>
        <source>Benutzerverwaltung eigene Konfiguration</source>
        <translation>Benutzerverwaltung eigene Konfiguration</translation>
    </message>
    <message>
        <source>Benutzerverwaltung beliebige Konfiguration</source>
        <translation>Benutzerverwaltung beliebige Konfiguration</translation>
    </message>
    <message>
        <source>Programmsprache</source>
        <translation>Programmsprache</translation>
    </message>
    <message>
        <source>Eigenes Passwort</source>
        <translation>Eigenes Passwort</translation>
    </message>
    <message>
        <source>Fremdes Passwort eigene Konfiguration</source>
        <translation>Fremdes Passwort eigene Konfiguration</translation>
    </message>
    <message>
        <source>Abmelden</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Programm sperren</source>
        <translation>Programm sperren</translation>
    </message>
    <message>
        <source>Eigene Berechtigungen auflisten</source>
        <translation>Eigene Berechtigungen auflisten</translation>
    </message>
    <message>
        <source>Fremde Berechtigungen auflisten</source>
        <translation>Fremde Berechtigungen auflisten</translation>
    </message>
    <message>
        <source>Fremdes Passwort fremde Konfiguration</source>
        <translation>Fremdes Passwort fremde Konfiguration</translation>
    </message>
    <message>
        <source>Selektierte Fehler löschen</source>
        <translation>Selektierte Fehler löschen</translation>
    </message>
    <message>
        <source>Fehler quittieren</source>
        <translation>Fehler quittieren</translation>
    </message>
    <message>
        <source>Ventilatordaten setzen</source>
        <translation>Ventilatordaten setzen</translation>
    </message>
    <message>
        <source>Zeitschaltuhr Einstellen</source>
        <translation>Zeitschaltuhr Einstellen</translation>
    </message>
    <message>
        <source>Einstellungen protokollieren</source>
        <translation>Einstellungen protokollieren</translation>
    </message>
    <message>
        <source>IO Funktionen einstellen</source>
        <translation>IO Funktionen einstellen</translation>
    </message>
    <message>
        <source>Sammelstörmeldung quittieren</source>
        <translation>Sammelstörmeldung quittieren</translation>
    </message>
    <message>
        <source>OPC und Webzugriff konfigurieren</source>
        <translation>OPC und Webzugriff konfigurieren</translation>
    </message>
    <message>
        <source>OPC Statistikdaten zurücksetzen</source>
        <translation>OPC Statistikdaten zurücksetzen</translation>
    </message>
    <message>
        <source>Anzeige Kommunikationsstatistik</source>
        <translation>Anzeige Kommunikationsstatistik</translation>
    </message>
    <message>
        <source>Auto-Login Benutzer ändern</source>
        <translation>Auto-Login Benutzer ändern</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Backup/Restore</source>
        <translation>Backup/Restore</translation>
    </message>
    <message>
        <source>RFID Passwort</source>
        <translation>RFID Passwort</translation>
    </message>
</context>
<context>
    <name>RemoteWindows</name>
    <message>
        <source>Remote access: a server is not running. %1</source>
        <translation>Fernzugriff: ein Server läuft nicht. %1</translation>
    </message>
</context>
<context>
    <name>Tf_FCLSkript</name>
    <message>
        <source>FCL script processing</source>
        <translation>FCL-Skript Verarbeitung</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>S&amp;end</source>
        <translation>S&amp;enden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Clear received</source>
        <translation>Empfang löschen</translation>
    </message>
    <message>
        <source>Endurance test</source>
        <translation>Dauertest</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Interval (ms)</source>
        <translation>Intervall (ms)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>FCL scripts (*.fcl)</source>
        <translation>FCL-Skripte (*.fcl)</translation>
    </message>
    <message>
        <source>FCL script (*.fcl)</source>
        <translation>FCL-Skript (*.fcl)</translation>
    </message>
    <message>
        <source>Error while loading</source>
        <translation>Fehler beim Laden</translation>
    </message>
    <message>
        <source>Error while saving</source>
        <translation>Fehler beim Speichern</translation>
    </message>
</context>
<context>
    <name>TRemoteHttpServer</name>
    <message>
        <source>TLS is not available on this computer</source>
        <translation>TLS ist auf diesem Rechner nicht verfügbar</translation>
    </message>
    <message>
        <source>Certificate not readable: %1</source>
        <translation>Zertifikat nicht lesbar: %1</translation>
    </message>
    <message>
        <source>Key not readable: %1</source>
        <translation>Schlüssel nicht lesbar: %1</translation>
    </message>
    <message>
        <source>Certificate invalid: %1</source>
        <translation>Zertifikat ungültig: %1</translation>
    </message>
    <message>
        <source>No pass phrase set for the key (%1)</source>
        <translation>Keine Passphrase für den Schlüssel eingestellt (%1)</translation>
    </message>
    <message>
        <source>Key not readable or wrong pass phrase: %1</source>
        <translation>Schlüssel nicht lesbar oder Passphrase falsch: %1</translation>
    </message>
    <message>
        <source>RSA key of %1 bits too short (at least 2048 bits): %2</source>
        <translation>RSA-Schlüssel mit %1 Bit zu kurz (mindestens 2048 Bit): %2</translation>
    </message>
    <message>
        <source>Key type not supported (only RSA of 2048 bits or more, or EC): %1</source>
        <translation>Schlüsselart nicht unterstützt (nur RSA ab 2048 Bit oder EC): %1</translation>
    </message>
    <message>
        <source>Key does not belong to the certificate: %1</source>
        <translation>Schlüssel passt nicht zum Zertifikat: %1</translation>
    </message>
    <message>
        <source>Certificate expired on %1: %2</source>
        <translation>Zertifikat abgelaufen am %1: %2</translation>
    </message>
    <message>
        <source>Certificate not valid before %1: %2</source>
        <translation>Zertifikat erst gültig ab %1: %2</translation>
    </message>
    <message>
        <source>Certificate signed with %1 (insecure): %2</source>
        <translation>Zertifikat mit %1 signiert (unsicher): %2</translation>
    </message>
    <message>
        <source>TLS on this computer offers no cipher suite with forward secrecy</source>
        <translation>TLS bietet auf diesem Rechner kein Verfahren mit Vorwärtssicherheit</translation>
    </message>
    <message>
        <source>Port %1 cannot be used (%2)</source>
        <translation>Port %1 kann nicht belegt werden (%2)</translation>
    </message>
    <message>
        <source>: on Linux only a user with administrator rights may use a port below 1024</source>
        <translation>: Ports unter 1024 darf unter Linux nur ein Benutzer mit Administratorrechten belegen</translation>
    </message>
</context>
<context>
    <name>TRemoteLogic</name>
    <message>
        <source>. Choose a free port under &quot;REST interface for the OPC server&quot; > &quot;Port&quot; in the remote control settings</source>
        <translation>. Einen freien Port unter &quot;REST-Schnittstelle für den OPC-Server&quot; > &quot;Port&quot; in den Fernsteuerungseinstellungen wählen</translation>
    </message>
    <message>
        <source>. Choose a free port under &quot;Fan status website&quot; > &quot;Port&quot; in the remote control settings</source>
        <translation>. Einen freien Port unter &quot;Statuswebseite der Ventilatoren&quot; > &quot;Port&quot; in den Fernsteuerungseinstellungen wählen</translation>
    </message>
</context>
<context>
    <name>UserGroups</name>
    <message><source>Administrator</source><translation>Administrator</translation></message>
    <message><source>Service</source><translation>Service</translation></message>
    <message><source>Bediener</source><translation>Bediener</translation></message>
    <message><source>Beobachter</source><translation>Beobachter</translation></message>
</context>
<context>
    <name>AddressPort</name>
    <message>
        <source>The address &quot;%1&quot; may hold only digits, three dots and one colon before the port.
Valid format: aaa.bbb.ccc.ddd:port
Example: 192.168.0.2:8000</source>
        <translation>Die Adresse „%1“ darf nur Ziffern, drei Punkte und einen Doppelpunkt vor dem Port enthalten.
Gültiges Format: aaa.bbb.ccc.ddd:Port
Beispiel: 192.168.0.2:8000</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no IPv4 address: four numbers from 0 to 255 separated by dots.
Valid format: aaa.bbb.ccc.ddd:port
Example: 192.168.0.2:8000</source>
        <translation>„%1“ ist keine IPv4-Adresse: vier Zahlen von 0 bis 255, durch Punkte getrennt.
Gültiges Format: aaa.bbb.ccc.ddd:Port
Beispiel: 192.168.0.2:8000</translation>
    </message>
    <message>
        <source>The address &quot;%1&quot; has no port.
Valid format: aaa.bbb.ccc.ddd:port
Example: 192.168.0.2:8000</source>
        <translation>Die Adresse „%1“ hat keinen Port.
Gültiges Format: aaa.bbb.ccc.ddd:Port
Beispiel: 192.168.0.2:8000</translation>
    </message>
    <message>
        <source>The port of &quot;%1&quot; is out of range: a port is a number from 1 to 65535.</source>
        <translation>Der Port von „%1“ liegt außerhalb des Bereichs: ein Port ist eine Zahl von 1 bis 65535.</translation>
    </message>
    <message>
        <source>This account may not send echo requests (ping): the system&apos;s net.ipv4.ping_group_range does not admit its groups, and raw sockets need the capability CAP_NET_RAW.</source>
        <translation>Dieses Benutzerkonto darf keine Echo-Anfragen (Ping) senden: net.ipv4.ping_group_range des Systems lässt seine Gruppen nicht zu, und Raw-Sockets brauchen die Fähigkeit CAP_NET_RAW.</translation>
    </message>
</context>
<context>
    <name>TTimePicker</name>
    <message>
        <source>Type the time as HH:MM:SS, or use the Up and Down keys on the hours, minutes or seconds</source>
        <translation>Geben Sie die Uhrzeit als HH:MM:SS ein, oder stellen Sie Stunden, Minuten oder Sekunden mit den Pfeiltasten nach oben und unten ein</translation>
    </message>
</context>
<context>
    <name>TStdPreviewFrm</name>
    <message>
        <source>Print preview</source>
        <translation>Druckvorschau</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Erste Druckseite</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Eine Seite zurück</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Eine Seite vor</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Drucker</translation>
    </message>
    <message>
        <source>Choose the printer</source>
        <translation>Auswahl Drucker</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Print the whole report</source>
        <translation>Gesamten Report ausdrucken</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>Print single pages</source>
        <translation>Einzelne Seite drucken</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Lupe</translation>
    </message>
    <message>
        <source>Page width / whole page</source>
        <translation>Druckseite in Bildschirmauflösung / Gesamtansicht</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Close the print preview</source>
        <translation>Druckvorschau beenden</translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation>Vorschau : %1</translation>
    </message>
    <message>
        <source>Print page</source>
        <translation>Druck Seite</translation>
    </message>
    <message>
        <source>Number of the page to print (several: 2,4)</source>
        <translation>Eingabe gewünschte Seite Nr (mehrere: 2,4)</translation>
    </message>
    <message>
        <source>The report was not printed:
%1</source>
        <translation>Der Report wurde nicht gedruckt:
%1</translation>
    </message>
</context>
<context>
    <name>TStdDrucker</name>
    <message>
        <source>Printing page %1 of %2</source>
        <translation>Druck Seite von %1 bis %2</translation>
    </message>
    <message>
        <source>Printing page %1 to %2</source>
        <translation>Druck von Seite %1 bis %2</translation>
    </message>
</context>
<context>
    <name>WindowAids</name>
    <message>
        <source>At most %1 characters.</source>
        <translation>Höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>At most %1 characters: the field takes no more.</source>
        <translation>Höchstens %1 Zeichen: Das Feld nimmt nicht mehr auf.</translation>
    </message>
</context>
</TS>
