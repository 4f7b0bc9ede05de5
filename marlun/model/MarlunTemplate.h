#pragma once
// The small base of the stores that read or write their own tables for the
// API object (field-to-field rules, time switch, IO settings): it holds the
// SQL layer and the permission manager, neither owned.

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunTemplate
{
public:
    TMarlunTemplate(TMarlunDatenbank &DB, TMarlunBerechtigungen &Permissions) : FDB(DB), FPermissions(Permissions) {}
    virtual ~TMarlunTemplate() = default;

    TMarlunTemplate(const TMarlunTemplate &) = delete;
    TMarlunTemplate &operator=(const TMarlunTemplate &) = delete;

protected:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
};
