#pragma once
// The model behind the I/O functions dialog: per IO of the relay box whether
// it is used, the zones and fans it acts on (links with an edit status that
// the link selection dialog can confirm or undo), its input function
// (digital input or week program), two set values and its output function;
// the controller over all IOs with the user's rights, checks and saving; and
// the persistence through the API object.

#include "ventiq/core/UpInterfaces.h"

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class IruvoMarlun;
class IAuthorizationInfo;

enum TOutputFunction { ofNone = 0, ofGroupFailure = 1, ofConfirmSwitch = 2 };
enum TIOInputFunction { ifDigital = 0, ifTimer = 1 };
enum TFanGroupEntryStatus { gesNone = 0, gesNew = 1, gesNewSelectionMask = 2, gesNewDeleted = 3, gesDelete = 4 };

// A value outside its range (IOID, set value, function id).
class ERangeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// A failed database operation.
class EInOutError : public std::runtime_error
{
public:
    EInOutError(const std::string &what, int code)
        : std::runtime_error(what)
        , ErrorCode(code)
    {
    }
    int ErrorCode;
};

// One link of an IO to a zone or fan.
class TFanGroupEntry
{
public:
    TFanGroupEntry(IFanGroupData *data, TFanGroupEntryStatus status)
        : Data(data)
        , Status(status)
        , StatusBackup(status)
    {
    }
    void SaveState() { StatusBackup = Status; }
    void RestoreState() { Status = StatusBackup; }
    IFanGroupData *Data;
    TFanGroupEntryStatus Status;
    TFanGroupEntryStatus StatusBackup;
};

using TLinkList = std::vector<std::unique_ptr<TFanGroupEntry>>;

// The link editing of one IO as the link selection dialog sees it.
class IGroupAndFanSelection
{
public:
    virtual ~IGroupAndFanSelection() = default;
    // Index of the new or revived entry, -1 for a duplicate.
    virtual int AddGroupFanLink(IFanGroupData *data, TFanGroupEntryStatus newStatus) = 0;
    virtual void DeleteGroupFanLink(TFanGroupEntry *entry) = 0;
    virtual void DeleteAllGroupFanLinks() = 0;
    virtual void ApplySelectionMaskChanges() = 0;
    virtual bool getLinkChangedStatus() const = 0;
    virtual void UndoLinkChanges() = 0;
    virtual TLinkList &getLinkList() = 0;
};

class TIOSetting : public IGroupAndFanSelection
{
public:
    TIOSetting() = default;

    int FID = -1;
    bool Active() const { return FActive; }
    int SetValue1() const { return FSetValue1; }
    int SetValue2() const { return FSetValue2; }
    TOutputFunction OutputFunction() const { return FOutputFunction; }
    TIOInputFunction InputFunction() const { return FInputFunction; }
    const QString &SwitchTimes() const { return FSwitchTimes; }
    bool Changed() const { return FChanged; }
    void SetActive(bool v);
    void SetSetValue1(int v);
    void SetSetValue2(int v);
    void SetOutputFunction(TOutputFunction v);
    void SetInputFunction(TIOInputFunction v);
    void SetSwitchTimes(const QString &v);
    void SetChanged(bool v) { FChanged = v; }

    int AddGroupFanLink(IFanGroupData *data, TFanGroupEntryStatus newStatus) override;
    void DeleteGroupFanLink(TFanGroupEntry *entry) override;
    void DeleteAllGroupFanLinks() override;
    void ApplySelectionMaskChanges() override;
    bool getLinkChangedStatus() const override;
    void UndoLinkChanges() override;
    TLinkList &getLinkList() override { return FanGroupList; }
    // Every entry's saved status := its status (before the selection opens).
    void SaveLinkState();

    TLinkList FanGroupList;

private:
    void internalDelete(TFanGroupEntry *entry);
    bool FActive = false;
    int FSetValue1 = 100, FSetValue2 = 100;
    TOutputFunction FOutputFunction = ofNone;
    TIOInputFunction FInputFunction = ifDigital;
    QString FSwitchTimes;
    bool FChanged = false;
};

class IIOSettingsPersistance
{
public:
    virtual ~IIOSettingsPersistance() = default;
    // A new setting owned by the caller (FID -1 when nothing is stored).
    virtual std::unique_ptr<TIOSetting> GetIOSettings(int IOID) = 0;
    virtual void SetIOSettings(int IOID, bool Active, int Setvalue1, int Setvalue2, int OutputFunction, int InputFunction,
                               const QString &SwitchTimes) = 0;
    // A link stored anew becomes gesNone, so that saving again after a
    // failure does not store it twice.
    virtual void SaveIOSettingsLinks(int IOID, TLinkList &Links) = 0;
    virtual void DeactivateGlobalTimer() = 0;
    virtual TOutputFunction TranslateIDToOutputFunction(int ID) = 0;
    virtual TIOInputFunction TranslateIDToInputFunction(int ID) = 0;
};

class TIOSettingsPersistance : public IIOSettingsPersistance
{
public:
    // nodes: every node of the installation tree (not owned; they must
    // outlive this object).
    TIOSettingsPersistance(IruvoMarlun *techStack, const QList<IFanGroupData *> &nodes);

    std::unique_ptr<TIOSetting> GetIOSettings(int IOID) override;
    void SetIOSettings(int IOID, bool Active, int Setvalue1, int Setvalue2, int OutputFunction, int InputFunction,
                       const QString &SwitchTimes) override;
    void SaveIOSettingsLinks(int IOID, TLinkList &Links) override;
    void DeactivateGlobalTimer() override;
    TOutputFunction TranslateIDToOutputFunction(int ID) override;
    TIOInputFunction TranslateIDToInputFunction(int ID) override;

    // 0 logs the text; -3, -2, -1 and other values raise their errors.
    static void CheckResult(int result, const QString &text);

private:
    IruvoMarlun *FTechStack;
    QList<IFanGroupData *> FStructureTreeData;
};

class TRelaySettingsController
{
public:
    TRelaySettingsController(IAuthorizationInfo *permissions, IIOSettingsPersistance *persistance, int maxInputs);

    TIOSetting *GetSettings(int IOID);
    void SetActive(int IOID, bool active);
    void SetSetValue1(int IOID, int value);
    void SetSetValue2(int IOID, int value);
    void SetOutputFunction(int IOID, TOutputFunction f);
    void SetInputFunction(int IOID, TIOInputFunction f);
    void SetSwitchTimes(int IOID, const QString &times);
    int AddGroupFanLink(int IOID, IFanGroupData *data, TFanGroupEntryStatus newStatus);
    void DeleteGroupFanLink(int IOID, TFanGroupEntry *entry);
    void SaveGroupFanLinkStates(int IOID);
    void UndoGroupFanLinkChanges(int IOID);
    uint16_t GetAllGroupFailureRelays() const;
    bool HasActiveInputTimer() const;
    bool GetChanged() const;
    // Stores every IO; a failing IO is shown and the next one goes on.
    // Returns false when one failed.
    bool SaveSettings();

    bool MayChangeSettings() const { return fMayChangeSettings; }
    bool MayResetFaults() const { return fMayResetFaults; }
    int MaxInputID() const { return fMaxInputID; }

    static int TranslateOutputFunctionToID(TOutputFunction f);
    static int TranslateInputFunctionToID(TIOInputFunction f);

private:
    TIOSetting *settingOrNull(int IOID, const char *operation);
    static void checkSetValue(int value);

    bool fMayChangeSettings = false;
    bool fMayResetFaults = false;
    int fMaxInputID = 8;
    std::vector<std::unique_ptr<TIOSetting>> fIOSettings;
    IIOSettingsPersistance *fPersistance;
};
