-- Delivered content of a new site database: protocol stacks with their line
-- settings, FCL error words, user groups with their rights, and one device
-- type per stack with a small FCL attribute model.
--
-- The bus addresses of the attribute model below are the registers and
-- parameters of the fan simulator's default device models
-- (marlun/model/sql/default-modbus.model, default-ruvobus.model); a test
-- checks that they agree.
-- Same loader rules as schema.sql.

-- ---------------------------------------------------------------------------
-- Protocol stacks. datenbreite: width of a written value in bits (8 or 16).
INSERT INTO RUVO_STACK (stackid, bezeichnung, dateiname, standardgeraetekennung, datenbreite)
VALUES (1, 'ruvoBUS V3', 'ruvobusv3.dll', 1, 8);
INSERT INTO RUVO_STACK (stackid, bezeichnung, dateiname, standardgeraetekennung, datenbreite)
VALUES (2, 'MODBUS', 'modbus.dll', 2, 16);

-- Baud rates per stack; default: ruvoBUS V3 9600, Modbus 19200 (the
-- protocol libraries' own defaults). ethernetID: code of the rate in the
-- converter's settings script.
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (1, 1, 4800, 0, 3);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (2, 1, 9600, 1, 4);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (3, 1, 19200, 0, 5);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (4, 2, 9600, 0, 4);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (5, 2, 19200, 1, 5);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (6, 2, 38400, 0, 6);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (7, 2, 57600, 0, 7);
INSERT INTO RUVO_INTFSTACK_BAUDRATE (baudrateid, stackid, baudrate, defaultvalue, ethernetID) VALUES (8, 2, 115200, 0, 8);

-- Parities per stack, codes of the transport library: 0 none, 1 odd,
-- 2 even, 3 mark, 4 space. Default: ruvoBUS V3 none, Modbus even.
INSERT INTO RUVO_INTFSTACK_PARITAET (paritaetid, stackid, paritaet, defaultvalue, ethernetID) VALUES (1, 1, 0, 1, 0);
INSERT INTO RUVO_INTFSTACK_PARITAET (paritaetid, stackid, paritaet, defaultvalue, ethernetID) VALUES (2, 2, 0, 0, 0);
INSERT INTO RUVO_INTFSTACK_PARITAET (paritaetid, stackid, paritaet, defaultvalue, ethernetID) VALUES (3, 2, 1, 0, 1);
INSERT INTO RUVO_INTFSTACK_PARITAET (paritaetid, stackid, paritaet, defaultvalue, ethernetID) VALUES (4, 2, 2, 1, 2);

-- ---------------------------------------------------------------------------
-- FCL error words. 1 to 9: the interpreter's errors; from 20 the status
-- words that fans and the communication report. ERR_OK is not a failure;
-- FAN_OK is the value of a status attribute when no fixed value matches, so
-- the failure reaction logs it when a fan is well again (after a time-out,
-- at a structure reload). Every word a delivered device type or the
-- communication process can answer has its row here.
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (0, 'ERR_OK', 1000);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (1, 'ERR_SYNTAX_ERROR', 1001);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (2, 'ERR_ATTRIBUTE_NOT_AVAILABLE', 1002);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (3, 'ERR_WRONG_PARAMETER', 1003);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (4, 'ERR_WRONG_COMMAND', 1004);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (5, 'ERR_CONVERT_ERROR', 1005);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (6, 'ERR_NO_PERMISSION', 1006);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (7, 'ERR_VALUE_OUT_OF_RANGE', 1007);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (8, 'ERR_DATAWIDTH_NOT_SUPPORTED', 1008);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (9, 'ERR_TIMEOUT', 1009);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (10, 'ERR_FCLSYNTAX', 1010);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (11, 'ERR_WRONG_INTERFACE', 1011);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (12, 'ERR_DATACRASH', 1012);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (13, 'ERR_DATASETERROR', 1013);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (14, 'ERR_UNKNOWN', 1014);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (20, 'ERR_FAN_BAD', 1020);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (21, 'ERR_MOTOR_BLOCKED', 1021);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (22, 'ERR_OVERTEMPERATURE', 1022);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (23, 'ERR_PHASE_FAILURE', 1023);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (24, 'ERR_HALL_SENSOR', 1024);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (30, 'WAR_TEMPERATURE_HIGH', 1030);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (31, 'WAR_SPEED_LIMIT', 1031);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (32, 'WAR_LINE_VOLTAGE', 1032);
INSERT INTO RUVO_FCLFEHLER (id, fclname, SprachID) VALUES (40, 'FAN_OK', 1040);

-- ---------------------------------------------------------------------------
-- User groups: a smaller id is the more powerful group.
INSERT INTO RUVO_BENUTZERGRUPPE (gruppenid, gruppenbezeichnung) VALUES (1, 'Administrator');
INSERT INTO RUVO_BENUTZERGRUPPE (gruppenid, gruppenbezeichnung) VALUES (2, 'Service');
INSERT INTO RUVO_BENUTZERGRUPPE (gruppenid, gruppenbezeichnung) VALUES (3, 'Bediener');
INSERT INTO RUVO_BENUTZERGRUPPE (gruppenid, gruppenbezeichnung) VALUES (4, 'Beobachter');

-- Rights: administrator and service everything ("LS"); operators read
-- everything and run the plant (failures, time switch, IO, display, own
-- password, logout, lock); observers read, log out, lock the screen and hand
-- over to another user (a shared desk), and change their own password. The
-- test clock (3006) serves whoever sets up the time switch: administrator
-- and service; the developer test functions (3004: FCL console, relay
-- simulation) only service.
INSERT INTO RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung)
SELECT g.gruppenid, o.objektid,
       CASE
         WHEN g.gruppenid = 1 AND o.objektid = 3004 THEN 'L'
         WHEN g.gruppenid <= 2 THEN 'LS'
         WHEN g.gruppenid = 3 AND o.objektid IN (2000, 2001, 2002, 2003, 3005, 4008, 4010, 4011, 4015, 4016,
                                                 4017, 4018, 4020, 4021, 4024) THEN 'LS'
         WHEN g.gruppenid = 3 AND o.objektid IN (3004, 3006, 4006, 4009, 4013, 4014, 4025) THEN ''
         WHEN g.gruppenid = 4 AND o.objektid IN (4008, 4010, 4011, 2000) THEN 'LS'
         WHEN g.gruppenid = 4 AND o.objektid IN (3004, 3006, 4005, 4006, 4009, 4013, 4014, 4025) THEN ''
         ELSE 'L'
       END
FROM RUVO_BENUTZERGRUPPE g
CROSS JOIN (
  SELECT 1000 AS objektid FROM RDB$DATABASE UNION ALL SELECT 1001 FROM RDB$DATABASE
  UNION ALL SELECT 1002 FROM RDB$DATABASE UNION ALL SELECT 1003 FROM RDB$DATABASE
  UNION ALL SELECT 1004 FROM RDB$DATABASE UNION ALL SELECT 1005 FROM RDB$DATABASE
  UNION ALL SELECT 1006 FROM RDB$DATABASE UNION ALL SELECT 1007 FROM RDB$DATABASE
  UNION ALL SELECT 2000 FROM RDB$DATABASE UNION ALL SELECT 2001 FROM RDB$DATABASE
  UNION ALL SELECT 2002 FROM RDB$DATABASE UNION ALL SELECT 2003 FROM RDB$DATABASE
  UNION ALL SELECT 2004 FROM RDB$DATABASE UNION ALL SELECT 3000 FROM RDB$DATABASE
  UNION ALL SELECT 3001 FROM RDB$DATABASE UNION ALL SELECT 3002 FROM RDB$DATABASE
  UNION ALL SELECT 3003 FROM RDB$DATABASE UNION ALL SELECT 3004 FROM RDB$DATABASE
  UNION ALL SELECT 3005 FROM RDB$DATABASE UNION ALL SELECT 3006 FROM RDB$DATABASE
  UNION ALL SELECT 4000 FROM RDB$DATABASE UNION ALL SELECT 4001 FROM RDB$DATABASE
  UNION ALL SELECT 4002 FROM RDB$DATABASE UNION ALL SELECT 4003 FROM RDB$DATABASE
  UNION ALL SELECT 4004 FROM RDB$DATABASE UNION ALL SELECT 4005 FROM RDB$DATABASE
  UNION ALL SELECT 4006 FROM RDB$DATABASE UNION ALL SELECT 4007 FROM RDB$DATABASE
  UNION ALL SELECT 4008 FROM RDB$DATABASE UNION ALL SELECT 4009 FROM RDB$DATABASE
  UNION ALL SELECT 4010 FROM RDB$DATABASE UNION ALL SELECT 4011 FROM RDB$DATABASE
  UNION ALL SELECT 4012 FROM RDB$DATABASE UNION ALL SELECT 4013 FROM RDB$DATABASE
  UNION ALL SELECT 4014 FROM RDB$DATABASE UNION ALL SELECT 4015 FROM RDB$DATABASE
  UNION ALL SELECT 4016 FROM RDB$DATABASE UNION ALL SELECT 4017 FROM RDB$DATABASE
  UNION ALL SELECT 4018 FROM RDB$DATABASE UNION ALL SELECT 4019 FROM RDB$DATABASE
  UNION ALL SELECT 4020 FROM RDB$DATABASE UNION ALL SELECT 4021 FROM RDB$DATABASE
  UNION ALL SELECT 4022 FROM RDB$DATABASE UNION ALL SELECT 4023 FROM RDB$DATABASE
  UNION ALL SELECT 4024 FROM RDB$DATABASE UNION ALL SELECT 4025 FROM RDB$DATABASE
) o;

-- FCL attribute rights (objects from 5000): every group reads the plant
-- values; set values and operating parameters are written by operators and
-- above, and so is the reset (5000) that makes written parameters take
-- effect: a parameter write ends with it; addresses, service parameters and
-- the key only by service and administrator.
--   5000 reset, 5001 live values, 5002 set values, 5003 operating
--   parameters, 5004 addresses, 5005 service parameters, 5123 to 5126
--   backup/restore, 5235 access key
INSERT INTO RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung)
SELECT g.gruppenid, o.objektid,
       CASE
         WHEN g.gruppenid <= 2 THEN 'LS'
         WHEN g.gruppenid = 3 AND o.objektid IN (5000, 5001, 5002, 5003) THEN 'LS'
         WHEN o.objektid IN (5001, 5002, 5003, 5004) THEN 'L'
         ELSE ''
       END
FROM RUVO_BENUTZERGRUPPE g
CROSS JOIN (
  SELECT 5000 AS objektid FROM RDB$DATABASE UNION ALL SELECT 5001 FROM RDB$DATABASE
  UNION ALL SELECT 5002 FROM RDB$DATABASE UNION ALL SELECT 5003 FROM RDB$DATABASE
  UNION ALL SELECT 5004 FROM RDB$DATABASE UNION ALL SELECT 5005 FROM RDB$DATABASE
  UNION ALL SELECT 5123 FROM RDB$DATABASE UNION ALL SELECT 5124 FROM RDB$DATABASE
  UNION ALL SELECT 5125 FROM RDB$DATABASE UNION ALL SELECT 5126 FROM RDB$DATABASE
  UNION ALL SELECT 5235 FROM RDB$DATABASE
) o;

-- ---------------------------------------------------------------------------
-- Protocol subfamilies by the identification a fan reports.
INSERT INTO RUVO_PROTOKOLLUNTERFAMILIEN (Identifikation, unterfamilie) VALUES (1, 0);
INSERT INTO RUVO_PROTOKOLLUNTERFAMILIEN (Identifikation, unterfamilie) VALUES (2, 1);

-- ---------------------------------------------------------------------------
-- Device types: 1 a ruvoBUS V3 fan, 2 a Modbus fan.
INSERT INTO RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, adressbreite_logisch, adressbreite_physikalisch,
  datenbreite_logisch, datenbreite_physikalisch, stackid, stackgeraeteid, fehlerlisteneintraege, fehlerzeit,
  verfuegbar, min_protokollid, max_protokollid, selbstbeschreibend)
VALUES (1, 'ruvoBUS V3 Ventilator', 8, 8, 8, 8, 1, 1, 8, '0', '1', NULL, NULL, '0');
INSERT INTO RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, adressbreite_logisch, adressbreite_physikalisch,
  datenbreite_logisch, datenbreite_physikalisch, stackid, stackgeraeteid, fehlerlisteneintraege, fehlerzeit,
  verfuegbar, min_protokollid, max_protokollid, selbstbeschreibend)
VALUES (2, 'MODBUS Ventilator', 16, 16, 16, 16, 2, 1, 16, '1', '1', 1, 99, '0');

-- Parameter groups of the editor. Type E: written to one fan or to all
-- listed fans; S: to one fan only. Group 11 (operating values) is the page
-- the editor opens on.
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (11, 0, 2001, 1, 0, 'E', 0);
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (2, 0, 2002, 2, 0, 'S', 0);
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (3, 2, 2003, 1, 0, 'S', 0);
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (4, 0, 2004, 3, 0, 'S', 0);
-- The designed pages of the parameter editor: backup/restore (21), RFID
-- password (72) and the failure memory (group 28 on the designed failure
-- list page 1001).
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (21, 0, 2021, 21, 21, 'D', 0);
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (72, 0, 2072, 72, 72, 'R', 0);
INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, unterfamilie)
VALUES (28, 0, 2101, 1001, 1001, 'F', 0);

-- ---------------------------------------------------------------------------
-- FCL attribute model.
--
-- Attribute types used here: 1 fixed data (INTERNAL: the write key),
-- 2 enumerated (fixed values), 3 scaled or formatted value, 4 value scaled
-- by other attributes (RUVO_FCLABHAENGIG, variables A, B, ... in the order
-- the dependencies are read), 5 status bits (every matching word, FAN_OK
-- when none), 6 ring buffer of status bits with the words of another
-- attribute (aliasattributid), 7 ring buffer of scaled values (the entry
-- address comes from formeltobus with the pointer read first as A), 8 PID
-- factor of a ruvoBUS V3 fan, 9 status bits of a value calculated with
-- other attributes, 10 bit field inside a register read first, 11 value
-- written byte by byte into consecutive ruvoBUS V3 parameters, 12 value
-- scaled by two floats kept in eight byte parameters, 13 P factor whose
-- multiplier is read first, 14 version text of a register and a text read
-- first.
-- Format letters: I integer, F decimal, T text, H hex digits, X small
-- integer (low byte), Z decimal whose 0 stays 0, E 4-byte float, S 4-byte
-- float over two registers, V signed 16-bit, Y signed 16-bit shown as
-- decimal, L low byte, M high byte, R and U texts with swapped register or
-- byte order.
-- Rights: 5000 reset, 5001 live values, 5002 set values, 5003 operating
-- parameters, 5004 addresses, 5005 service parameters.
-- minwert -999999 marks an attribute without range.
--
-- ruvoBUS V3 fan (device type 1): parameters read with command 00 and
-- written with 06 (ADRESSE = parameter number), status with 01, the set
-- point written with 02.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (1, 'STATUS', 'L', 5, -999999, 0, NULL, NULL, 5001, '', '01', NULL, NULL, '', NULL, 'X', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (2, 'CURRENT_SPEED', 'L', 3, 0, 5100, NULL, 'X*20', 5001, '10', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (3, 'CURRENT_PWM', 'L', 3, 0, 100, NULL, 'X*100/255', 5001, '11', '00', NULL, NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (4, 'SET_VALUE_PWM', 'LS', 3, 0, 100, 'X*255/100', 'X*100/255', 5002, '00', '00', '02', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (5, 'SET_VALUE_RPM', 'LS', 3, 0, 5100, 'X/20', 'X*20', 5002, '12', '00', '06', NULL, '', NULL, 'Z', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (6, 'START_PWM', 'LS', 3, 0, 100, NULL, NULL, 5003, '13', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (7, 'FAN_ADDRESS', 'LS', 3, 0, 19, NULL, NULL, 5004, '01', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (8, 'FAN_GROUP', 'LS', 3, 0, 255, NULL, NULL, 5004, '02', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (9, 'RESET', 'S', 1, -999999, 0, NULL, NULL, 5000, '03', NULL, '06', '01', '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (10, 'CONTROL_RANGE_P1', 'LS', 3, 0, 255, NULL, NULL, 5005, '14', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (11, 'P_FACTOR', 'LS', 8, 0, 1000, NULL, NULL, 5005, '20', '00', '06', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (12, 'I_FACTOR', 'LS', 8, 0, 1000, NULL, NULL, 5005, '21', '00', '06', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (13, 'P_FACTOR_MULTIPLICATOR', 'LS', 3, 1, 4, NULL, NULL, 5005, '22', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);

-- D factor (PID code like the P and I factors), the control options byte,
-- and a second P factor whose multiplier is read from the fan first: its
-- dependencies are the options byte (variable A) and the multiplier
-- (variable B); writing it also writes the multiplier.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (14, 'D_FACTOR', 'LS', 8, 0, 487.5, NULL, NULL, 5005, '23', '00', '06', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (15, 'CONTROL_OPTIONS', 'LS', 3, 0, 255, NULL, NULL, 5005, '24', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (16, 'P_FACTOR_LIMITER', 'LS', 13, 0, 1950, 'X', NULL, 5005, '25', '00', '06', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
-- Operating hours: three parameter bytes, 30 high, 31 middle, 32 low. The
-- value reads the low byte itself with the other two as dependencies
-- (A middle, B high) and is written byte by byte from parameter 32 down.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (17, 'OPERATING_HOURS_HIGH', 'L', 3, 0, 255, NULL, NULL, 5005, '30', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (18, 'OPERATING_HOURS_MID', 'L', 3, 0, 255, NULL, NULL, 5005, '31', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (19, 'OPERATING_HOURS', 'LS', 11, 0, 16777215, 'X', 'B*65536+A*256+X', 5005, '32', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
-- Sensor value: one raw byte (parameter 48) turned into a physical value by
-- gain and offset, two 4-byte floats kept byte by byte in parameters 40 to
-- 47. The eight bytes are dependencies A to H: the gain I is made of the
-- bytes E, D, C, A and the offset J of H, G, F, B (least significant first).
-- Dependencies are read in the reverse order of their ids, so parameter 47
-- is A and parameter 40 is H.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (20, 'SENSOR_CALIBRATION_1', 'L', 3, 0, 255, NULL, NULL, 5005, '40', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (21, 'SENSOR_CALIBRATION_2', 'L', 3, 0, 255, NULL, NULL, 5005, '41', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (22, 'SENSOR_CALIBRATION_3', 'L', 3, 0, 255, NULL, NULL, 5005, '42', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (23, 'SENSOR_CALIBRATION_4', 'L', 3, 0, 255, NULL, NULL, 5005, '43', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (24, 'SENSOR_CALIBRATION_5', 'L', 3, 0, 255, NULL, NULL, 5005, '44', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (25, 'SENSOR_CALIBRATION_6', 'L', 3, 0, 255, NULL, NULL, 5005, '45', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (26, 'SENSOR_CALIBRATION_7', 'L', 3, 0, 255, NULL, NULL, 5005, '46', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (27, 'SENSOR_CALIBRATION_8', 'L', 3, 0, 255, NULL, NULL, 5005, '47', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (28, 'SENSOR_VALUE', 'LS', 12, 0, 255, '(X-J)/I', 'X*I+J', 5003, '48', '00', '06', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);
-- Firmware revision: extended parameter 01 (command 07), read once.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (29, 'FIRMWARE_REVISION', 'L', 3, 0, 255, NULL, NULL, 5005, '01', '07', NULL, NULL, '', 'X', 'I', 0, 0, NULL, 0, 0);
-- The set value that the IO engine switches (relay-box inputs and week
-- programs): the PWM set point, written like SET_VALUE_PWM.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (30, 'SET_VALUE_IO', 'LS', 3, 0, 100, 'X*255/100', 'X*100/255', 5002, '00', '00', '02', NULL, '', NULL, 'F', 0, 0, NULL, 0, 0);

-- The broadcast read of a ruvoBUS V3 line (command 00 with a two-character
-- parameter to device 0/0): the one fan on the line answers with its own
-- group and address, four hex digits (format H: the reply data as it is).
-- Not shown in the parameter editor.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (90, 'ADDRESSBROADCAST', 'L', 3, 0, 65535, NULL, NULL, 5004, '00', '00', NULL, NULL, '', NULL, 'H', 0, 0, NULL, 0, 0);

-- What the detect wizard reads of a ruvoBUS V3 fan: its device id within
-- the stack, and the modulation range of parameter set 1 (run indication).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (31, 'DETECT', 'L', 3, 0, 255, NULL, NULL, 5001, '50', '00', NULL, NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (32, 'MIN_PWM_P1', 'LS', 3, 0, 100, NULL, NULL, 5003, '15', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (33, 'MAX_PWM_P1', 'LS', 3, 0, 100, NULL, NULL, 5003, '16', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);
-- The reduction factor (percent) that the main program's time switch sends
-- to ruvoBUS V3 fans at the quarter hours where the week program changes.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (95, 'REDUCTION_FACTOR', 'LS', 3, 0, 100, NULL, NULL, 5002, '60', '00', '06', NULL, '', NULL, 'I', 0, 0, NULL, 0, 0);

-- Modbus fan (device type 2): holding registers read with 03 and written
-- with 06, input registers read with 04; one register unless said.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (101, 'STATUS', 'L', 5, -999999, 0, NULL, NULL, 5001, 'D011', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (102, 'CURRENT_SPEED', 'L', 3, 0, 10000, NULL, NULL, 5001, 'D010', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (103, 'CURRENT_PWM', 'L', 3, 0, 100, NULL, 'X/10', 5001, 'D012', '04', NULL, NULL, '0001', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (104, 'SET_VALUE_PWM', 'LS', 3, 0, 100, 'X*10', 'X/10', 5002, 'D001', '03', '06', NULL, '0001', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (105, 'SET_VALUE_RPM', 'LS', 3, 0, 10000, NULL, NULL, 5002, 'D002', '03', '06', NULL, '0001', NULL, 'Z', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (106, 'START_PWM', 'LS', 3, 0, 100, NULL, NULL, 5003, 'D003', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (107, 'DEVICE_ADDRESS', 'LS', 3, 1, 247, NULL, NULL, 5004, 'D100', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (108, 'RESET', 'S', 1, -999999, 0, NULL, NULL, 5000, 'D000', NULL, '06', '0001', '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (109, 'OPERATING_MODE_P1', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D004', '03', '06', NULL, '0001', NULL, 'I', 0, 0, '1', 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (110, 'SENSOR_SETPOINT', 'LS', 4, 0, 10000, 'X*1000/A', 'X*A/1000', 5003, 'D005', '03', '06', NULL, '0001', NULL, 'F', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (111, 'SENSOR_RANGE', 'LS', 3, 1, 10000, NULL, NULL, 5003, 'D006', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (112, 'MAX_SPEED', 'LS', 3, 0, 10000, NULL, NULL, 5003, 'D007', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (113, 'MIN_SPEED', 'LS', 3, 0, 10000, NULL, NULL, 5003, 'D008', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (114, 'CONFIG_BITS', 'LS', 3, -999999, 0, NULL, NULL, 5005, 'D009', '03', '06', NULL, '0001', NULL, 'H', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (115, 'ALARM_RELAY', 'LS', 10, -999999, 0, NULL, NULL, 5003, 'D009', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (116, 'FAN_NAME', 'LS', 3, -999999, 0, NULL, NULL, 5003, 'D020', '03', '10', NULL, '0004', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (117, 'SERIAL_NUMBER', 'L', 3, -999999, 0, NULL, NULL, 5001, 'D030', '04', NULL, NULL, '0002', 'X', 'H', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (118, 'MOTOR_TEMPERATURE', 'L', 3, -40, 150, NULL, NULL, 5001, 'D013', '04', NULL, NULL, '0001', NULL, 'V', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (119, 'POWER', 'L', 3, 0, 100000, NULL, 'X', 5001, 'D014', '04', NULL, NULL, '0002', NULL, 'E', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (120, 'FAILURE_LATCH', 'L', 5, -999999, 0, NULL, NULL, 5001, 'D016', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (121, 'SUPPLY_VOLTAGE', 'L', 3, 0, 255, NULL, NULL, 5001, 'D017', '04', NULL, NULL, '0001', NULL, 'L', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (122, 'HARDWARE_REVISION', 'L', 3, 0, 255, NULL, NULL, 5005, 'D018', '04', NULL, NULL, '0001', 'X', 'M', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (123, 'TYPE_TEXT', 'L', 3, -999999, 0, NULL, NULL, 5005, 'D040', '04', NULL, NULL, '0004', 'X', 'R', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (124, 'FIRMWARE_TEXT', 'L', 3, -999999, 0, NULL, NULL, 5005, 'D044', '04', NULL, NULL, '0004', 'X', 'U', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (125, 'SET_VALUE_FLOAT', 'LS', 3, 0, 100, NULL, NULL, 5002, 'D00A', '03', '10', NULL, '0002', NULL, 'S', 0, 0, NULL, 0, 0);

-- Failure history: a ring of eight entries of two input registers each
-- (D070-D07F: status word, then operating hours), and the pointer D060 to
-- the entry that is written next. The newest entry is two registers before
-- the pointer; minwert and maxwert are the first and last address of the
-- ring (a result below the first wraps to the end).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (126, 'FAILURE_POINTER', 'L', 3, -999999, 0, NULL, NULL, 5001, 'D060', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (127, 'LAST_FAILURE', 'L', 6, 53360, 53374, 'A-2', NULL, 5001, 'D070', '04', NULL, NULL, '0001', NULL, 'I', 101, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (128, 'LAST_FAILURE_HOURS', 'L', 7, 53361, 53375, 'A-1', NULL, 5001, 'D071', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- Active warnings: the status words of the extended status register D019,
-- reported only while warnings are switched on (D00C, variable A).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (129, 'WARNING_ENABLE', 'LS', 3, 0, 1, NULL, NULL, 5003, 'D00C', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (130, 'ACTIVE_WARNINGS', 'L', 9, -999999, 0, NULL, 'X*A', 5001, 'D019', '04', NULL, NULL, '0001', NULL, 'I', 101, 0, NULL, 0, 0);
-- Air flow: a chain of dependencies. The nominal air flow is scaled by the
-- nominal speed (read once); the current air flow reads the nominal speed
-- (A), then the nominal air flow (B), then the speed register.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (131, 'NOMINAL_SPEED', 'L', 3, 0, 10000, NULL, NULL, 5005, 'D01A', '04', NULL, NULL, '0001', 'X', 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (132, 'NOMINAL_AIRFLOW', 'L', 4, 0, 100000, NULL, 'X*A/1000', 5005, 'D01B', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (133, 'CURRENT_AIRFLOW', 'L', 4, 0, 100000, NULL, 'X*B/A', 5001, 'D010', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- Firmware version text: major and minor version from D01D, then "00" and
-- the build text of D048-D049 (its dependency).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (134, 'FIRMWARE_BUILD', 'L', 3, -999999, 0, NULL, NULL, 5005, 'D048', '04', NULL, NULL, '0002', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (135, 'FIRMWARE_VERSION', 'L', 14, -999999, 0, NULL, NULL, 5005, 'D01D', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- Inlet temperature in tenths of a degree, signed.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (136, 'INLET_TEMPERATURE', 'L', 3, -40, 150, NULL, 'X/10', 5001, 'D01E', '04', NULL, NULL, '0001', NULL, 'Y', 0, 0, NULL, 0, 0);
-- Write key: INTERNAL writes the key bytes (four registers from D050) before
-- and after a write of a keyed attribute; the factory speed limit needs
-- key 1.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (137, 'INTERNAL', 'S', 1, -999999, 0, NULL, NULL, 5235, 'D050', NULL, '10', NULL, '0004', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (138, 'FACTORY_MAX_SPEED', 'LS', 3, 0, 10000, NULL, NULL, 5005, 'D058', '03', '06', NULL, '0001', NULL, 'I', 0, 1, NULL, 0, 0);
-- The IO engine's set value: the PWM set point (D001), as SET_VALUE_PWM.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (139, 'SET_VALUE_IO', 'LS', 3, 0, 100, 'X*10', 'X/10', 5002, 'D001', '03', '06', NULL, '0001', NULL, 'F', 0, 0, NULL, 0, 0);
-- Identification number of a self-describing fan (its protocol version).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (140, 'IDENTIFICATION', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D01F', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- What the detect wizard reads of a Modbus fan: its device id within the
-- stack, the modulation range of both parameter sets and the eight feature
-- words of a self-describing fan.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (141, 'DETECT', 'L', 3, 0, 65535, NULL, NULL, 5001, 'D0F0', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (142, 'MIN_PWM_P1', 'LS', 3, 0, 100, NULL, NULL, 5003, 'D0E0', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (143, 'MAX_PWM_P1', 'LS', 3, 0, 100, NULL, NULL, 5003, 'D0E1', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (144, 'MIN_PWM_P2', 'LS', 3, 0, 100, NULL, NULL, 5003, 'D0E2', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (145, 'MAX_PWM_P2', 'LS', 3, 0, 100, NULL, NULL, 5003, 'D0E3', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (146, 'DEVICE_FEATURES1', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F1', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (147, 'DEVICE_FEATURES2', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F2', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (148, 'DEVICE_FEATURES3', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F3', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (149, 'DEVICE_FEATURES4', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F4', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (150, 'DEVICE_FEATURES5', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F5', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (151, 'DEVICE_FEATURES6', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F6', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (152, 'DEVICE_FEATURES7', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F7', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (153, 'DEVICE_FEATURES8', 'L', 3, 0, 65535, NULL, NULL, 5005, 'D0F8', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- The internal parameter set (P1 or P2) that the main program's time switch
-- selects on Modbus fans.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (195, 'PARAMETER_SWITCH_INTERNAL', 'LS', 2, -999999, 0, NULL, NULL, 5002, 'D0E8', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- The set value the fan runs with, in rpm (read only): what the remote
-- access reads for every fan when OPC access is on, beside MAX_SPEED.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (196, 'CURRENT_SET_VALUE_RPM', 'L', 3, 0, 10000, NULL, NULL, 5001, 'D002', '03', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- Parameter sets of the Modbus fan (D0D0-D0D3): the active set (1 or 2),
-- the ramp-up time in seconds, and the motor stop of each set (OFF/ON);
-- the motor stop of a set belongs to that set only.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (160, 'CURRENT_PARAMETER_SET', 'LS', 3, 1, 2, NULL, NULL, 5003, 'D0D0', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (161, 'RAMP_UP_TIME', 'LS', 3, 0, 600, NULL, NULL, 5003, 'D0D1', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (162, 'MOTOR_STOP_ENABLE_P1', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0D2', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 1, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (163, 'MOTOR_STOP_ENABLE_P2', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0D3', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 2, 0);

-- Stored data sets of the Modbus fan (D0A0-D0A3): writing SAVE or LOAD
-- starts saving or loading the customer (OEM) or the factory data set; the
-- register reads FINISHED (0) when the fan is done, SAVE/LOAD (1) while it
-- works and ERR_DATASETERROR (2) when it failed. D0A4/D0A5: the bus address
-- stored in the OEM and in the factory data set.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (164, 'DATASET_CUSTOMER_SAVE', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0A0', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (165, 'DATASET_CUSTOMER_RESTORE', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0A1', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (166, 'DATASET_QRV_SAVE', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0A2', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (167, 'DATASET_QRV_RESTORE', 'LS', 2, -999999, 0, NULL, NULL, 5003, 'D0A3', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (168, 'DEVICE_ADDRESS_OEM', 'L', 3, 1, 247, NULL, NULL, 5004, 'D0A4', '03', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (169, 'DEVICE_ADDRESS_QRV', 'L', 3, 1, 247, NULL, NULL, 5004, 'D0A5', '03', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
-- RFID write password of the Modbus fan: the 20-byte digest is written in
-- two halves of ten bytes (D0B0-D0B4, D0B5-D0B9) and read back as a whole.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (170, 'RFID_APP_HASH1', 'S', 3, -999999, 0, NULL, NULL, 5235, 'D0B0', NULL, '10', NULL, '0005', NULL, 'H', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (171, 'RFID_APP_HASH2', 'S', 3, -999999, 0, NULL, NULL, 5235, 'D0B5', NULL, '10', NULL, '0005', NULL, 'H', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (172, 'RFID_APP_HASH_COMPLETE', 'L', 3, -999999, 0, NULL, NULL, 5235, 'D0B0', '03', NULL, NULL, '000A', NULL, 'H', 0, 0, NULL, 0, 0);

-- Speed alarm limit of the Modbus fan: the fan keeps the interval of its
-- tacho pulses in milliseconds (D0C0), the editor shows rpm; the value is
-- divided by, so zero cannot be written.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (173, 'ALARM_SPEED', 'LS', 3, 0, 10000, '60000/X', '60000/X', 5003, 'D0C0', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);

-- Unit of the sensor of the Modbus fan: twelve characters in D0C8-D0CD,
-- read as a whole and written two characters per register (the editor
-- writes the parts; the whole has no write command).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (174, 'SENSOR_UNIT', 'LS', 3, -999999, 0, NULL, NULL, 5003, 'D0C8', '03', NULL, NULL, '0006', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (175, 'SENSOR_UNIT_WRITE1', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0C8', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (176, 'SENSOR_UNIT_WRITE2', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0C9', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (177, 'SENSOR_UNIT_WRITE3', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0CA', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (178, 'SENSOR_UNIT_WRITE4', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0CB', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (179, 'SENSOR_UNIT_WRITE5', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0CC', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (180, 'SENSOR_UNIT_WRITE6', 'S', 3, -999999, 0, NULL, NULL, 5003, 'D0CD', NULL, '10', NULL, '0001', NULL, 'T', 0, 0, NULL, 0, 0);

-- Full reset of the Modbus fan (the reset register, as RESET): what the
-- parameter editor's reset actions write.
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (181, 'RESET_FULL', 'S', 1, -999999, 0, NULL, NULL, 5000, 'D000', NULL, '06', '0001', '0001', NULL, 'I', 0, 0, NULL, 0, 0);

-- Whether the fan keeps a written set value in its EEPROM (check box of the
-- editor: format C, written as ON or OFF).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (182, 'SAVE_SET_VALUE', 'LS', 2, -999999, 0, NULL, NULL, 5002, 'D00D', '03', '06', NULL, '0001', NULL, 'C', 0, 0, NULL, 0, 0);

-- Failure memory of the editor: the four newest entries of the failure ring
-- (D070-D07F, pointer D060, as LAST_FAILURE and LAST_FAILURE_HOURS), each
-- as its status words (ERRORn) and its operating hours (ERROR_TIMEn, format
-- I: the time column of the failure list).
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (183, 'ERROR1', 'L', 6, 53360, 53374, 'A-2', NULL, 5001, 'D070', '04', NULL, NULL, '0001', NULL, 'F', 101, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (184, 'ERROR_TIME1', 'L', 7, 53361, 53375, 'A-1', NULL, 5001, 'D071', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (185, 'ERROR2', 'L', 6, 53360, 53374, 'A-4', NULL, 5001, 'D070', '04', NULL, NULL, '0001', NULL, 'F', 101, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (186, 'ERROR_TIME2', 'L', 7, 53361, 53375, 'A-3', NULL, 5001, 'D071', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (187, 'ERROR3', 'L', 6, 53360, 53374, 'A-6', NULL, 5001, 'D070', '04', NULL, NULL, '0001', NULL, 'F', 101, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (188, 'ERROR_TIME3', 'L', 7, 53361, 53375, 'A-5', NULL, 5001, 'D071', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (189, 'ERROR4', 'L', 6, 53360, 53374, 'A-8', NULL, 5001, 'D070', '04', NULL, NULL, '0001', NULL, 'F', 101, 0, NULL, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, berechtigungid,
  stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, stackbefehlbereich,
  einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie)
VALUES (190, 'ERROR_TIME4', 'L', 7, 53361, 53375, 'A-7', NULL, 5001, 'D071', '04', NULL, NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0);

-- Attributes of each device type with their editor group and position;
-- every parameter's help is the page of the fan parameters (342), which
-- the editor opens at the parameter's own section.
INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar)
SELECT 1, a.attributid, CASE WHEN a.berechtigungid IN (5001, 5002) THEN 11 ELSE 2 END, 3000 + a.attributid, a.attributid, 342,
       CASE WHEN a.fclname STARTING WITH 'SENSOR_CALIBRATION_' THEN '0' ELSE '1' END
FROM RUVO_FCLATTRIBUTE a WHERE a.attributid < 100;
INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar)
SELECT 2, a.attributid,
       CASE WHEN a.berechtigungid IN (5001, 5002) THEN 11 WHEN a.attributid IN (109, 110, 111) THEN 3 ELSE 2 END,
       3000 + a.attributid, a.attributid, 342,
       CASE WHEN a.attributid IN (114, 137) THEN '0' ELSE '1' END
FROM RUVO_FCLATTRIBUTE a WHERE a.attributid >= 100;
-- Reset also sits on the service page.
INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar) VALUES (1, 9, 4, 3009, 1, 342, '1');
INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar) VALUES (2, 108, 4, 3108, 1, 342, '1');
-- The broadcast read is no parameter of one fan.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 1 AND attributid = 90;
-- The internal parameter set is the time switch's to choose, not a
-- parameter the operator edits.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid = 195;
-- The set value in effect is no line of the editor: the set value itself is.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid = 196;
-- Nor is the IO engine's set value: it writes the register of the PWM set
-- value, whose line the editor has; two lines would write it twice.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE (geraeteid = 1 AND attributid = 30) OR (geraeteid = 2 AND attributid = 139);
-- Nor is the set value as a float: it is the fan's set point in another
-- form, beside the set value lines of the same page. The editor writes every
-- line of a page, so it would follow the value typed into the speed set
-- value with the one its own field showed and cancel it on a fan that takes
-- the later write. It stays an attribute for FCL clients.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid = 125;
-- The data set commands belong to the editor's backup/restore page, as its
-- actions, not as fields (a sort position from 9000 lays out no line); their
-- stored addresses and the RFID digest are read and written by their pages
-- directly.
UPDATE RUVO_GERAETEATTRIBUTE SET gruppenid = 21, sortid = 9000 + attributid WHERE geraeteid = 2 AND attributid BETWEEN 164 AND 167;
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid BETWEEN 168 AND 172;
-- The sensor unit stands on the sensor page; its parts are written by it.
UPDATE RUVO_GERAETEATTRIBUTE SET gruppenid = 3 WHERE geraeteid = 2 AND attributid = 174;
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid BETWEEN 175 AND 180;
-- The full reset has the editor's reset buttons, not a field.
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid = 181;
-- The failure memory stands on the failure list; the newest entry's hours
-- of the live values are no line of the editor (its time is ERROR_TIME1).
UPDATE RUVO_GERAETEATTRIBUTE SET gruppenid = 28 WHERE geraeteid = 2 AND attributid BETWEEN 183 AND 190;
UPDATE RUVO_GERAETEATTRIBUTE SET anzeigbar = '0' WHERE geraeteid = 2 AND attributid = 128;
-- The PWM set value also stands on the parameters page beside the address,
-- so that a write that moves the fan carries a set value too.
INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar) VALUES (2, 104, 2, 3104, 104, 342, '1');

-- Fixed values: bitmask = bits of the value in the register, getvalue =
-- masked content that means it, setvalue = content written for it.
-- Status words of the ruvoBUS V3 fan (status byte) ...
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 1, 'ERR_FAN_BAD', 1020, 0, 99, 0, 1, 1, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 2, 'ERR_MOTOR_BLOCKED', 1021, 0, 99, 0, 2, 2, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 3, 'ERR_OVERTEMPERATURE', 1022, 0, 99, 0, 4, 4, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 4, 'ERR_PHASE_FAILURE', 1023, 0, 99, 0, 8, 8, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 5, 'WAR_TEMPERATURE_HIGH', 1030, 0, 99, 0, 32, 32, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (1, 6, 'WAR_SPEED_LIMIT', 1031, 0, 99, 0, 64, 64, 0);
-- ... and of the Modbus fan (status register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 1, 'ERR_FAN_BAD', 1020, 0, 99, 0, 1, 1, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 2, 'ERR_MOTOR_BLOCKED', 1021, 0, 99, 0, 2, 2, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 3, 'ERR_OVERTEMPERATURE', 1022, 0, 99, 0, 4, 4, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 7, 'ERR_PHASE_FAILURE', 1023, 0, 99, 0, 8, 8, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 4, 'ERR_HALL_SENSOR', 1024, 0, 99, 0, 16, 16, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 5, 'WAR_TEMPERATURE_HIGH', 1030, 0, 99, 0, 256, 256, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (101, 6, 'WAR_LINE_VOLTAGE', 1032, 0, 99, 0, 512, 512, 0);
-- ... and of its latched failures (same bits as the status register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue)
SELECT 120, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue
FROM RUVO_FCLATTRIBUTFIXPAR WHERE attributid = 101;
-- Operating mode of parameter set 1 of the Modbus fan (whole register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (109, 1, 'CLOSED_LOOP_SPEED_CONTROL', 4001, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (109, 2, 'CLOSED_LOOP_SENSOR_CONTROL', 4002, 0, 99, 0, 65535, 1, 1);
-- Saving the set value to the fan's EEPROM (whole register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (182, 1, 'OFF', 4003, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (182, 2, 'ON', 4004, 0, 99, 0, 65535, 1, 1);
-- Alarm relay: bit 0 of the configuration register.
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (115, 1, 'OFF', 4003, 0, 99, 0, 1, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (115, 2, 'ON', 4004, 0, 99, 0, 1, 1, 1);
-- Internal parameter set of the Modbus fan (whole register): P1 0, P2 1.
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (195, 1, 'P1', 4095, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (195, 2, 'P2', 4096, 0, 99, 0, 65535, 1, 1);
-- Motor stop of parameter sets 1 and 2 (whole register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (162, 1, 'OFF', 4003, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (162, 2, 'ON', 4004, 0, 99, 0, 65535, 1, 1);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (163, 1, 'OFF', 4003, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (163, 2, 'ON', 4004, 0, 99, 0, 65535, 1, 1);

-- Data set commands and states (whole register).
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (164, 1, 'FINISHED', 4010, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (164, 2, 'SAVE', 4011, 0, 99, 0, 65535, 1, 1);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (164, 3, 'ERR_DATASETERROR', 1013, 0, 99, 0, 65535, 2, 2);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (165, 1, 'FINISHED', 4010, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (165, 2, 'LOAD', 4012, 0, 99, 0, 65535, 1, 1);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (165, 3, 'ERR_DATASETERROR', 1013, 0, 99, 0, 65535, 2, 2);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (166, 1, 'FINISHED', 4010, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (166, 2, 'SAVE', 4011, 0, 99, 0, 65535, 1, 1);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (166, 3, 'ERR_DATASETERROR', 1013, 0, 99, 0, 65535, 2, 2);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (167, 1, 'FINISHED', 4010, 0, 99, 0, 65535, 0, 0);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (167, 2, 'LOAD', 4012, 0, 99, 0, 65535, 1, 1);
INSERT INTO RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie, bitmask, getvalue, setvalue) VALUES (167, 3, 'ERR_DATASETERROR', 1013, 0, 99, 0, 65535, 2, 2);

-- Dependencies: the sensor set point is scaled by the sensor range
-- (variable A); the alarm relay bit is written into the configuration
-- register read first.
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (110, 111);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (115, 114);
-- A dependency's own dependencies are read before it; the dependencies of
-- one attribute are read in the reverse order of their ids.
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (16, 13);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (16, 15);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (19, 17);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (19, 18);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 20);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 21);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 22);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 23);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 24);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 25);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 26);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (28, 27);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (127, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (128, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (183, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (184, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (185, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (186, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (187, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (188, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (189, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (190, 126);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (130, 129);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (132, 131);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (133, 132);
INSERT INTO RUVO_FCLABHAENGIG (attributid, abhaengigid) VALUES (135, 134);

-- Hide rule: in closed loop speed control the sensor set point and range
-- are hidden.
INSERT INTO RUVO_FCLAUSBLENDEN (attributid, gruppenid, wert, einschraenkung, subid, attributidausblenden, ausblendenfunktion, unterfamilie)
VALUES (109, 3, 'CLOSED_LOOP_SPEED_CONTROL', '=', 1, 110, 1, 0);
INSERT INTO RUVO_FCLAUSBLENDEN (attributid, gruppenid, wert, einschraenkung, subid, attributidausblenden, ausblendenfunktion, unterfamilie)
VALUES (109, 3, 'CLOSED_LOOP_SPEED_CONTROL', '=', 2, 111, 1, 0);

-- Field-to-field rule: the highest speed must stay above the lowest.
INSERT INTO RUVO_FCLFELDZUFELDREGELN (geraetekennung, attributID, FCLName, sprachid, regeloperator, parametersatz, unterfamilie)
VALUES (2, 112, 'MIN_SPEED', 5001, '>', 0, 0);
