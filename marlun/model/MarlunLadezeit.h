#pragma once
// The load time of a configuration (RUVO_FORTSCHRITTSBALKEN): the number the
// main program measured when it last loaded the installation, to pace its
// progress bar the next time. Stored and read unchanged, one row per
// configuration.

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunLadezeit
{
public:
    TMarlunLadezeit(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions);

    // The stored time of the user's configuration; 0 without one or on a
    // database error; 1 when refused.
    int32_t GetLoadTime();
    // Replaces the stored time in one transaction; nothing when refused.
    void SetLoadTime(int32_t LoadTime);

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
};
