-- Schema of the site database (Firebird 3, dialect 3, character set UTF8).
--
-- Rules of this file (the loader in marlun/model splits it at ";" at the end
-- of a line and skips lines that start with "--"):
--   * one statement per block, ended by ";" at the end of its last line;
--   * no foreign keys: the synchronisation tool empties and refills the user
--     tables one by one in a fixed order, which constraints would block;
--   * only SMALLINT/INTEGER, FLOAT, DATE, TIME and VARCHAR columns in the
--     tables that tool copies (it knows no other field type);
--   * dates and times are real DATE and TIME columns, never texts.
--
-- Width of texts: names and file names 255, bus and interface addresses 64
-- (the bus libraries carry 64 characters), single flag letters 4.

-- ---------------------------------------------------------------------------
-- Version of the schema (3 and later: current form).
CREATE TABLE RUVO_DBVERSION (
  dbversion INTEGER NOT NULL
);

-- ---------------------------------------------------------------------------
-- Configurations, users, rights
CREATE TABLE RUVO_KONFIGURATION (
  konfigurationid INTEGER NOT NULL,
  konfigurationbezeichnung VARCHAR(255),
  assistentanfrage INTEGER DEFAULT 1,
  CONSTRAINT PK_RUVO_KONFIGURATION PRIMARY KEY (konfigurationid)
);

CREATE TABLE RUVO_BENUTZERGRUPPE (
  gruppenid INTEGER NOT NULL,
  gruppenbezeichnung VARCHAR(255),
  CONSTRAINT PK_RUVO_BENUTZERGRUPPE PRIMARY KEY (gruppenid)
);

-- Rights letters per user group and permission object ("L" read, "S" write).
CREATE TABLE RUVO_BENGRUPPEBERECHT (
  gruppenid INTEGER NOT NULL,
  objektid INTEGER NOT NULL,
  berechtigung VARCHAR(10)
);
-- No unique key: two rows of one group and object may exist (carried-over
-- data has them); the first row read wins.
CREATE INDEX IX_RUVO_BENGRUPPEBERECHT ON RUVO_BENGRUPPEBERECHT (gruppenid, objektid);

-- passwort holds the salted password hash; it is wider than the 40
-- characters of the first hash form so that a stronger form fits.
CREATE TABLE RUVO_BENUTZER (
  konfigurationid INTEGER NOT NULL,
  benutzerid INTEGER NOT NULL,
  datum DATE,
  uhrzeit TIME,
  benutzername VARCHAR(255),
  passwort VARCHAR(255),
  personenname VARCHAR(255),
  sperrkennzeichen VARCHAR(1) DEFAULT ' ',
  benutzergruppenID INTEGER,
  mayclose INTEGER DEFAULT 0,
  autologinpasswort VARCHAR(512),
  CONSTRAINT PK_RUVO_BENUTZER PRIMARY KEY (konfigurationid, benutzerid)
);
CREATE INDEX IX_RUVO_BENUTZER_NAME ON RUVO_BENUTZER (konfigurationid, benutzername);

-- Journal of logins: "I" logged in, "O" logged out, "P" wrong password,
-- "L" locked user, ...
CREATE TABLE RUVO_LOGINS (
  benutzerid INTEGER,
  datum DATE,
  uhrzeit TIME,
  event VARCHAR(1),
  konfigurationid INTEGER
);
CREATE INDEX IX_RUVO_LOGINS_KONF ON RUVO_LOGINS (konfigurationid);

-- ---------------------------------------------------------------------------
-- Control computers, bus interfaces, protocol stacks
CREATE TABLE RUVO_RECHNER (
  konfigurationid INTEGER NOT NULL,
  rechnerid INTEGER NOT NULL,
  rechnerip VARCHAR(64),
  ipadresse VARCHAR(64),
  CONSTRAINT PK_RUVO_RECHNER PRIMARY KEY (konfigurationid, rechnerid)
);

CREATE TABLE RUVO_STACK (
  stackid INTEGER NOT NULL,
  bezeichnung VARCHAR(255),
  dateiname VARCHAR(255),
  standardgeraetekennung INTEGER,
  datenbreite INTEGER,
  CONSTRAINT PK_RUVO_STACK PRIMARY KEY (stackid)
);

CREATE TABLE RUVO_INTFSTACK_BAUDRATE (
  baudrateid INTEGER NOT NULL,
  stackid INTEGER NOT NULL,
  baudrate INTEGER,
  defaultvalue INTEGER DEFAULT 0,
  ethernetID INTEGER,
  CONSTRAINT PK_RUVO_INTFSTACK_BAUDRATE PRIMARY KEY (baudrateid)
);
CREATE INDEX IX_RUVO_INTFSTACK_BAUDRATE_ST ON RUVO_INTFSTACK_BAUDRATE (stackid);

CREATE TABLE RUVO_INTFSTACK_PARITAET (
  paritaetid INTEGER NOT NULL,
  stackid INTEGER NOT NULL,
  paritaet INTEGER,
  defaultvalue INTEGER DEFAULT 0,
  ethernetID INTEGER,
  CONSTRAINT PK_RUVO_INTFSTACK_PARITAET PRIMARY KEY (paritaetid)
);
CREATE INDEX IX_RUVO_INTFSTACK_PARITAET_ST ON RUVO_INTFSTACK_PARITAET (stackid);

-- baudrateid/paritaetid NULL or -1: the stack's default; stoppbits NULL or
-- -1: 0; timeout in milliseconds, NULL counts as 100.
CREATE TABLE RUVO_INTERFACE (
  konfigurationid INTEGER NOT NULL,
  interfaceid INTEGER NOT NULL,
  rechnerid INTEGER,
  interfaceadresse VARCHAR(64),
  stackid INTEGER,
  interfacetyp INTEGER,
  interfacename VARCHAR(255),
  baudrateid INTEGER,
  paritaetid INTEGER,
  stoppbits INTEGER,
  timeout INTEGER,
  CONSTRAINT PK_RUVO_INTERFACE PRIMARY KEY (konfigurationid, interfaceid)
);
CREATE INDEX IX_RUVO_INTERFACE_RECHNER ON RUVO_INTERFACE (konfigurationid, rechnerid);

-- ---------------------------------------------------------------------------
-- Installation structure: zones, fans, placements
CREATE TABLE RUVO_LUEFTERZONEN (
  konfigurationid INTEGER NOT NULL,
  zonenid INTEGER NOT NULL,
  parentid INTEGER DEFAULT 0,
  bezeichnung VARCHAR(255),
  raumplan VARCHAR(255),
  lox INTEGER,
  loy INTEGER,
  rux INTEGER,
  ruy INTEGER,
  CONSTRAINT PK_RUVO_LUEFTERZONEN PRIMARY KEY (konfigurationid, zonenid)
);
CREATE INDEX IX_RUVO_LUEFTERZONEN_PARENT ON RUVO_LUEFTERZONEN (konfigurationid, parentid);

CREATE TABLE RUVO_LUEFTER (
  konfigurationid INTEGER NOT NULL,
  luefterid INTEGER NOT NULL,
  adresse VARCHAR(64),
  geraeteid INTEGER,
  interfaceid INTEGER,
  standort VARCHAR(255),
  CONSTRAINT PK_RUVO_LUEFTER PRIMARY KEY (konfigurationid, luefterid)
);
CREATE INDEX IX_RUVO_LUEFTER_INTERFACE ON RUVO_LUEFTER (konfigurationid, interfaceid);

-- Features that a self-describing fan reports; one row per fan.
CREATE TABLE RUVO_LUEFTERFUNKTIONEN (
  konfigurationid INTEGER NOT NULL,
  luefterid INTEGER NOT NULL,
  funktionsbits VARCHAR(255),
  protokollID INTEGER,
  CONSTRAINT PK_RUVO_LUEFTERFUNKTIONEN PRIMARY KEY (konfigurationid, luefterid)
);

CREATE TABLE RUVO_ZONENLUEFTER (
  konfigurationid INTEGER NOT NULL,
  zonenid INTEGER NOT NULL,
  luefterid INTEGER NOT NULL,
  position_x INTEGER,
  position_y INTEGER,
  CONSTRAINT PK_RUVO_ZONENLUEFTER PRIMARY KEY (konfigurationid, zonenid, luefterid)
);
CREATE INDEX IX_RUVO_ZONENLUEFTER_FAN ON RUVO_ZONENLUEFTER (konfigurationid, luefterid);

-- Values shown next to a symbol. eintragtyp: 0 a fan, 1 a zone, 2 the
-- configuration's standard query row; id: the fan or zone id.
CREATE TABLE RUVO_LUEFTERDETAILS (
  konfigurationid INTEGER NOT NULL,
  eintragtyp INTEGER NOT NULL,
  id INTEGER NOT NULL,
  informationid1 INTEGER,
  informationid2 INTEGER,
  informationid3 INTEGER,
  CONSTRAINT PK_RUVO_LUEFTERDETAILS PRIMARY KEY (konfigurationid, eintragtyp, id)
);

-- Cyclic query state of fans and zones (eintragtyp as in RUVO_LUEFTERDETAILS).
CREATE TABLE RUVO_SCANNING (
  konfigurationid INTEGER NOT NULL,
  eintragtyp INTEGER,
  id INTEGER
);
CREATE INDEX IX_RUVO_SCANNING_KONF ON RUVO_SCANNING (konfigurationid);

CREATE TABLE RUVO_SENSOREN (
  konfigurationid INTEGER NOT NULL,
  sensorid INTEGER,
  bezeichnung VARCHAR(255)
);
CREATE INDEX IX_RUVO_SENSOREN_KONF ON RUVO_SENSOREN (konfigurationid);

-- ---------------------------------------------------------------------------
-- Display settings and window positions per configuration and user
CREATE TABLE RUVO_ANZEIGEEIGENSCHAFTEN (
  konfigurationid INTEGER NOT NULL,
  benutzerid INTEGER NOT NULL,
  luefterbreite INTEGER,
  luefterhoehe INTEGER,
  luefterabstand INTEGER,
  luefterfarbe VARCHAR(20),
  luefterfarbestoerung VARCHAR(20),
  luefterfarbekommunikation VARCHAR(20),
  zonenfarbe VARCHAR(20),
  zonenfarbeintensitaet INTEGER,
  gruppenfarbe VARCHAR(20),
  gruppenfarbeintensitaet INTEGER,
  hintergrundbild VARCHAR(255),
  zoomfaktor INTEGER,
  xpos INTEGER,
  ypos INTEGER,
  letztezone INTEGER,
  sperrzeit INTEGER,
  zuklappenbeiwechsel INTEGER,
  zoom1 INTEGER,
  zoom2 INTEGER,
  zoom3 INTEGER,
  zoom4 INTEGER,
  luefterok VARCHAR(255),
  luefterstoerung VARCHAR(255),
  luefterausfall VARCHAR(255),
  balloonzeit INTEGER,
  lueftericonschriftfarbe VARCHAR(20),
  textpos INTEGER,
  bitmapzoom INTEGER,
  Sonderbitmap INTEGER,
  ZoneEditmode INTEGER,
  zoneview INTEGER,
  StandardZoom_Zoomfenster INTEGER,
  ZoomFensterScreen INTEGER,
  PROGRESSBARWAITTIME INTEGER,
  luefterfarbewarnung VARCHAR(20),
  luefterwarnung VARCHAR(255),
  luefterfarbeunbekannt VARCHAR(20),
  luefterunbekannt VARCHAR(255),
  luefterfarbeabfrage VARCHAR(20),
  luefterabfrageicon VARCHAR(255),
  luefterabfrageanzeigen INTEGER,
  gruppeganzaufzoomen INTEGER,
  CONSTRAINT PK_RUVO_ANZEIGEEIGENSCHAFTEN PRIMARY KEY (konfigurationid, benutzerid)
);

CREATE TABLE RUVO_ANZEIGEPOSITIONEN (
  konfigurationid INTEGER NOT NULL,
  benutzerid INTEGER NOT NULL,
  hleft INTEGER,
  htop INTEGER,
  hwidth INTEGER,
  hheight INTEGER,
  BLeft INTEGER,
  BTop INTEGER,
  BWidth INTEGER,
  BHeight INTEGER,
  BAUM_ISDOCKING INTEGER,
  ZLeft INTEGER,
  ZTop INTEGER,
  ZWidth INTEGER,
  ZHeight INTEGER,
  ZoomOffen INTEGER,
  xpos INTEGER,
  ypos INTEGER,
  zoomfaktor INTEGER,
  letztezone INTEGER,
  hstate INTEGER,
  CONSTRAINT PK_RUVO_ANZEIGEPOSITIONEN PRIMARY KEY (konfigurationid, benutzerid)
);

-- Modulation colour palette: "$" and eight hex digits (00, blue, green, red).
CREATE TABLE RUVO_FARBPALETTE (
  konfigurationid INTEGER NOT NULL,
  farbid INTEGER NOT NULL,
  farbe VARCHAR(20),
  CONSTRAINT PK_RUVO_FARBPALETTE PRIMARY KEY (konfigurationid, farbid)
);

-- Load time of the installation, used to pace the progress bar.
CREATE TABLE RUVO_FORTSCHRITTSBALKEN (
  konfigurationid INTEGER NOT NULL,
  fortschrittsbalkenzeit INTEGER
);
CREATE INDEX IX_RUVO_FORTSCHRITTSBALKEN_K ON RUVO_FORTSCHRITTSBALKEN (konfigurationid);

-- ---------------------------------------------------------------------------
-- Failures
-- fehlernummer is unique over all configurations (highest + 1).
CREATE TABLE RUVO_FEHLERLOG (
  fehlernummer INTEGER NOT NULL,
  konfigurationid INTEGER NOT NULL,
  datum DATE,
  zeit TIME,
  fehlercode INTEGER,
  luefteradresse VARCHAR(64),
  quittierung VARCHAR(255),
  schnittstelle VARCHAR(64),
  CONSTRAINT PK_RUVO_FEHLERLOG PRIMARY KEY (fehlernummer)
);
CREATE DESCENDING INDEX IX_RUVO_FEHLERLOG_NR_DESC ON RUVO_FEHLERLOG (fehlernummer);
CREATE INDEX IX_RUVO_FEHLERLOG_KONF_DATUM ON RUVO_FEHLERLOG (konfigurationid, datum);

CREATE TABLE RUVO_FEHLERREAKTION (
  konfigurationid INTEGER NOT NULL,
  fehler_sichern_db INTEGER,
  loeschzeit_logeintraege INTEGER,
  fehler_drucken INTEGER,
  druckername VARCHAR(255),
  fehler_mailen INTEGER,
  fehlerrelais INTEGER,
  CONSTRAINT PK_RUVO_FEHLERREAKTION PRIMARY KEY (konfigurationid)
);

-- FCL error words and their numbers (delivered content).
CREATE TABLE RUVO_FCLFEHLER (
  id INTEGER NOT NULL,
  fclname VARCHAR(64),
  SprachID INTEGER,
  CONSTRAINT PK_RUVO_FCLFEHLER PRIMARY KEY (id)
);

-- ---------------------------------------------------------------------------
-- Mail settings. Both passwords of a server are stored enciphered.
CREATE TABLE RUVO_MAILEMPFAENGER (
  konfigurationid INTEGER NOT NULL,
  empfaengerid INTEGER NOT NULL,
  empfaengertyp INTEGER,
  empfaenger VARCHAR(255),
  CONSTRAINT PK_RUVO_MAILEMPFAENGER PRIMARY KEY (konfigurationid, empfaengerid)
);

CREATE TABLE RUVO_MAILSERVER (
  konfigurationid INTEGER NOT NULL,
  emailid INTEGER NOT NULL,
  servername VARCHAR(255),
  serverport INTEGER,
  serverbenutzername VARCHAR(255),
  serverpasswort VARCHAR(1024),
  verbindungstyp INTEGER,
  verbindung VARCHAR(255),
  verbindungspasswort VARCHAR(1024),
  CONSTRAINT PK_RUVO_MAILSERVER PRIMARY KEY (konfigurationid, emailid)
);

CREATE TABLE RUVO_MAILSENDER (
  konfigurationid INTEGER NOT NULL,
  firma VARCHAR(255),
  email VARCHAR(255),
  telefon VARCHAR(255),
  CONSTRAINT PK_RUVO_MAILSENDER PRIMARY KEY (konfigurationid)
);

-- ---------------------------------------------------------------------------
-- Time switch and relay-box IO functions. Switch times: 672 characters, one
-- per quarter hour of a week.
CREATE TABLE RUVO_ZEITSCHALTUHR (
  konfigurationid INTEGER NOT NULL,
  aktiv INTEGER,
  interval INTEGER,
  CONSTRAINT PK_RUVO_ZEITSCHALTUHR PRIMARY KEY (konfigurationid)
);

CREATE TABLE RUVO_ZEITSCHALTUHRDETAILS (
  konfigurationid INTEGER NOT NULL,
  zeitdetailid INTEGER NOT NULL,
  reduktion1 INTEGER,
  reduktion2 INTEGER,
  zeiten VARCHAR(1024),
  zeittyp INTEGER,
  CONSTRAINT PK_RUVO_ZEITSCHALTUHRDETAILS PRIMARY KEY (konfigurationid, zeitdetailid)
);

CREATE TABLE RUVO_ZEITSCHALTUHRLUEFTER (
  konfigurationid INTEGER NOT NULL,
  eintragtyp INTEGER,
  id INTEGER,
  zeitdetailid INTEGER
);
CREATE INDEX IX_RUVO_ZEITSCHALTUHRLUEFTER_K ON RUVO_ZEITSCHALTUHRLUEFTER (konfigurationid);

CREATE TABLE RUVO_IO_FUNKTIONEN (
  konfigurationid INTEGER NOT NULL,
  ioid INTEGER NOT NULL,
  aktiv INTEGER,
  sollwert1 INTEGER,
  sollwert2 INTEGER,
  ausgangsfunktion INTEGER,
  eingangsfunktion INTEGER,
  schaltzeiten VARCHAR(1024),
  CONSTRAINT PK_RUVO_IO_FUNKTIONEN PRIMARY KEY (konfigurationid, ioid)
);

-- Links of IO functions: eintragtyp 0 a zone, 1 a fan; id the zone or fan.
CREATE TABLE RUVO_IO_FUNKTIONEN_GRUPPE (
  konfigurationid INTEGER NOT NULL,
  eintragtyp INTEGER,
  id INTEGER,
  ioid INTEGER
);
CREATE INDEX IX_RUVO_IO_FUNKTIONEN_GRUPPE_K ON RUVO_IO_FUNKTIONEN_GRUPPE (konfigurationid, ioid);

-- Remote access; passwordhash is a salted hash, never the password.
CREATE TABLE RUVO_REMOTESETTINGS (
  konfigurationid INTEGER NOT NULL,
  opc INTEGER,
  opchttps INTEGER,
  opcport INTEGER,
  statuswebsite INTEGER,
  statushttps INTEGER,
  statusport INTEGER,
  refreshinterval INTEGER,
  username VARCHAR(255),
  passwordhash VARCHAR(255),
  CONSTRAINT PK_RUVO_REMOTESETTINGS PRIMARY KEY (konfigurationid)
);

-- ---------------------------------------------------------------------------
-- Device types and their FCL attribute model (delivered content)
CREATE TABLE RUVO_GERAETEKENNUNG (
  geraeteid INTEGER NOT NULL,
  bezeichnung VARCHAR(255),
  adressbreite_logisch INTEGER,
  adressbreite_physikalisch INTEGER,
  datenbreite_logisch INTEGER,
  datenbreite_physikalisch INTEGER,
  stackid INTEGER,
  stackgeraeteid INTEGER,
  fehlerlisteneintraege INTEGER,
  fehlerzeit VARCHAR(4),
  verfuegbar VARCHAR(4),
  min_protokollid INTEGER,
  max_protokollid INTEGER,
  selbstbeschreibend VARCHAR(4),
  CONSTRAINT PK_RUVO_GERAETEKENNUNG PRIMARY KEY (geraeteid)
);

-- minwert -999999 marks an attribute without range; formulas use the
-- variables of the formula evaluator; the stackbefehl* texts are the
-- protocol library's address, read and write command, fixed data and range.
CREATE TABLE RUVO_FCLATTRIBUTE (
  attributid INTEGER NOT NULL,
  fclname VARCHAR(64),
  getset VARCHAR(4),
  attributtyp INTEGER,
  minwert FLOAT,
  maxwert FLOAT,
  formeltobus VARCHAR(255),
  formeltofcl VARCHAR(255),
  berechtigungid INTEGER,
  stackbefehladresse VARCHAR(64),
  stackbefehlbefehllesen VARCHAR(64),
  stackbefehlbefehlschreiben VARCHAR(64),
  stackbefehldaten VARCHAR(64),
  stackbefehlbereich VARCHAR(64),
  einmallesen VARCHAR(4),
  format VARCHAR(4),
  aliasattributid INTEGER,
  schluessel INTEGER,
  blendetaus VARCHAR(4),
  parametersatz INTEGER,
  unterfamilie INTEGER,
  CONSTRAINT PK_RUVO_FCLATTRIBUTE PRIMARY KEY (attributid)
);
CREATE INDEX IX_RUVO_FCLATTRIBUTE_FCLNAME ON RUVO_FCLATTRIBUTE (fclname);

CREATE TABLE RUVO_GERAETEATTRIBUTE (
  geraeteid INTEGER NOT NULL,
  attributid INTEGER NOT NULL,
  gruppenid INTEGER NOT NULL,
  sprachid INTEGER,
  sortid INTEGER,
  hilfeid INTEGER,
  anzeigbar VARCHAR(4),
  CONSTRAINT PK_RUVO_GERAETEATTRIBUTE PRIMARY KEY (geraeteid, attributid, gruppenid)
);
CREATE INDEX IX_RUVO_GERAETEATTRIBUTE_ATTR ON RUVO_GERAETEATTRIBUTE (attributid);

-- Fixed (enumerated) values of an attribute: the bits a value occupies in
-- the register (bitmask), the masked content that means it (getvalue) and
-- the content written for it (setvalue).
CREATE TABLE RUVO_FCLATTRIBUTFIXPAR (
  attributid INTEGER NOT NULL,
  parameterid INTEGER NOT NULL,
  fclname VARCHAR(64),
  sprachid INTEGER,
  minid INTEGER,
  maxid INTEGER,
  unterfamilie INTEGER,
  bitmask INTEGER,
  getvalue INTEGER,
  setvalue INTEGER
);
CREATE INDEX IX_RUVO_FCLATTRIBUTFIXPAR_ATTR ON RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid);

-- An attribute whose conversion depends on the values of others.
CREATE TABLE RUVO_FCLABHAENGIG (
  attributid INTEGER NOT NULL,
  abhaengigid INTEGER NOT NULL,
  CONSTRAINT PK_RUVO_FCLABHAENGIG PRIMARY KEY (attributid, abhaengigid)
);

-- Hide rules: the value of attributid decides about attributidausblenden.
CREATE TABLE RUVO_FCLAUSBLENDEN (
  attributid INTEGER NOT NULL,
  gruppenid INTEGER,
  wert VARCHAR(64),
  einschraenkung VARCHAR(64),
  subid INTEGER,
  attributidausblenden INTEGER,
  ausblendenfunktion INTEGER,
  unterfamilie INTEGER
);
CREATE INDEX IX_RUVO_FCLAUSBLENDEN_ATTR ON RUVO_FCLAUSBLENDEN (attributid);

-- Field-to-field rules of a device type.
CREATE TABLE RUVO_FCLFELDZUFELDREGELN (
  geraetekennung INTEGER NOT NULL,
  attributID INTEGER NOT NULL,
  FCLName VARCHAR(64),
  sprachid INTEGER,
  regeloperator VARCHAR(8),
  parametersatz INTEGER,
  unterfamilie INTEGER
);
CREATE INDEX IX_RUVO_FCLFELDZUFELDREGELN_G ON RUVO_FCLFELDZUFELDREGELN (geraetekennung);

CREATE TABLE RUVO_GERAETEATTRIBUTGRUPPEN (
  gruppenid INTEGER NOT NULL,
  elterngruppe INTEGER,
  sprachid INTEGER,
  sortid INTEGER,
  statischegruppenid INTEGER,
  gruppentyp VARCHAR(32),
  unterfamilie INTEGER,
  CONSTRAINT PK_RUVO_GERAETEATTRIBUTGRUPPEN PRIMARY KEY (gruppenid)
);

CREATE TABLE RUVO_PROTOKOLLUNTERFAMILIEN (
  Identifikation INTEGER NOT NULL,
  unterfamilie INTEGER,
  CONSTRAINT PK_RUVO_PROTOKOLLUNTERFAMILIEN PRIMARY KEY (Identifikation)
);
