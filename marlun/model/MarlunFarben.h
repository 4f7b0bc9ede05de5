#pragma once
// The colour palette of a configuration (RUVO_FARBPALETTE): colour farbid 1,
// 2, ... as text ("$" and eight hex digits). The main program colours a fan
// by its modulation level from it; a palette is replaced by DeleteColors
// followed by one InsertColor per colour.
//
// The walk (GetColorFirst, then GetColorNext until returncode is not 0)
// reads the palette when it starts and serves it from memory.

#include "marlun/types/MarlunRecords.h"

#include <QStringList>

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunFarben
{
public:
    TMarlunFarben(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions);

    // The palette a new configuration gets, farbid 1 to 11 in this order.
    static QStringList DefaultColors();

    // returncode 0 a colour, -1 refused, -2 no (further) colour or database error.
    ColorEntry GetColorFirst();
    ColorEntry GetColorNext();
    // 0 done; -1 refused (the write right included); -2 database error.
    int32_t DeleteColors();
    // Appends with the next farbid; 0, -1 refused, -2 not stored (also when
    // the highest farbid cannot be read).
    int32_t InsertColor(const QString &Color);
    // Writes the default palette of a configuration, each colour on its own;
    // a failing colour is logged and the next one still written.
    void InsertDefaultColors(int32_t ConfigurationID);

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
    QStringList FWalk;
    qsizetype FWalkPos = 0;
    bool FWalkOpen = false;
};
