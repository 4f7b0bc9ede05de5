#pragma once
// The in-memory model behind the fan parameter editor: the device types with
// their FCL attributes (limits, rights, display groups, fixed values, hide
// entries) and the field-to-field rules of each device type. The metadata
// comes from the API object; it is loaded one attribute per idle step while
// the parameter dialog exists, and a device type needed earlier is finished
// on the spot. Controls hang on the attributes by reference only: the dialog
// owns them.

#include "marlun/api/IruvoMarlun.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

enum TAttributShowMode { ashow = 0, ahide = 1, areadonlyhide = 2, areadonly = 3, areadonlyrule = 4 };
inline bool MayShow(TAttributShowMode m) { return m == ashow || m == areadonly || m == areadonlyrule; }

struct TFixParamEntry
{
    QString FFCLName;
    QString FLanguageText;
    int FMinID = 0;
    int FMaxID = 0;
    int FProtocolSubFamily = 0;
    // Applies to a fan of that protocol version and subfamily.
    bool Applies(int version, int subfamily) const
    {
        return FMinID <= version && (FMaxID == 0 || FMaxID >= version) && (FProtocolSubFamily == 0 || (FProtocolSubFamily & subfamily) != 0);
    }
};

// The object of one item of the backup/restore actions.
struct TDataSetCommand
{
    QString FCmdWrite;
    QString FCmdRead;
};

struct TFCLMaskoutEntry
{
    int GroupID = 0;
    QString MaskoutValue;
    QString TestCriteria;
    int subid = 0;
    int ausblendenID = 0;
    int ausblendenfkt = 0;
    int Subfamily = 0;
};

struct TParameterMaskout
{
    int ID = 0;
    int art = 0;
    int groupID = 0;
    bool operator==(const TParameterMaskout &) const = default;
};
using TParameterMaskoutArray = QVector<TParameterMaskout>;

// A label or control of an attribute and the page it is placed on.
struct TControlEntry
{
    QPointer<QWidget> Control;
    QPointer<QWidget> TabSheet;
};

struct TFCLAttributGroupEntry
{
    int FGroupID = 0;
    int FSortID = 0;
    int FHelpID = -1;
    QString FLanguageText;
    QPointer<QWidget> FTabSheet;
    TAttributShowMode FShow = ashow;
};

class TFCLAttributEntry
{
public:
    std::vector<TFCLMaskoutEntry> FDisableList;
    bool FHasDisableList = false;
    int FAttributeType = 0;
    int FProtSubfamily = 0;
    int AttributID = 0;
    QString FCLName;
    QString FCLGetQuery;
    QString FCLSetQuery;
    float min = 0, max = 0;
    bool ReadAllowed = false;
    bool WriteAllowed = false;
    QString NumberFormat;
    bool ReadOnce = false;
    std::vector<TFixParamEntry> FixParams;
    QList<TControlEntry> DisplayLabelList;
    QList<TControlEntry> DisplayControls;
    int TabID = -1;
    int ParameterSet = 0;
    bool DisablesOthers = false;
    int HelpID = -1;
    bool AlwaysInvisible = false;
    TAttributShowMode InitShowMode = areadonly;
    bool ZeroAllowed = false;
    std::vector<TFCLAttributGroupEntry> GroupEntries;

    // The first letter of the format code (0 when there is none).
    QChar Format() const { return NumberFormat.isEmpty() ? QChar() : NumberFormat.at(0).toUpper(); }
    void SetAttributeType(int type);
    bool IsSetValue() const;

    // Evaluates the hide entries for a value read from the fan.
    void CheckDisableEntries(const QString &value, TParameterMaskoutArray &maskoutEntries, int subfamily) const;
    bool DoesDisable(int groupID, int fclAttributeID) const;
    bool ExistFixParamValueDisable(int version, int subfamily) const;
    void InitComboBoxValues(int protocolVersion, int subfamily);
    const TFCLAttributGroupEntry *GetGroupEntry(int groupID) const;
    TFCLAttributGroupEntry *GetGroupEntry(int groupID);
    QString GetLanguageTextForParamGroup(int groupID) const;
    QString GetCurrentLabelTextForParamGroup(int groupID) const;
    QString GetLanguageTextForControl(const QWidget *control) const;
    void UpdatePlaceHolders(const QString &newText);
    bool MayBeShown() const;
    bool IsShown(int groupID) const;
};

// The attribute a label or control carries.
TFCLAttributEntry *AttributeOf(const QObject *control);
void SetAttributeOf(QObject *control, TFCLAttributEntry *attribute);

struct TRule
{
    QString FFCLName;
    int FLanguageID = 0;
    int FRuleOperator = -1;
    int FParameterSet = 0;
    unsigned FProtocolSubfamily = 0;
};

class TAttributeRules
{
public:
    void AddRule(const QString &fclName, int languageID, int ruleOperator, int parameterSet, unsigned protocolSubFamily);
    std::vector<TRule> FRuleList;
};

class TDeviceTypeRules
{
public:
    // Loads the rules of the device type; a failing call raises.
    TDeviceTypeRules(IruvoMarlun *com, int deviceTypeID);
    ~TDeviceTypeRules();
    const TAttributeRules *GetRules(int attributeID) const;
    std::map<int, TAttributeRules> FAttributesList;
};

// Operator text of the database → code (1 ">", 2 ">=", 3 "<", 4 "<=",
// 5 "-" must differ); anything else -1, logged.
int RuleOperatorCode(const QString &fclName, const QString &op);
// Whether a rule holds: own is the entered value in the user's locale,
// other the other attribute's value with "." as separator.
bool RuleHolds(int op, const QString &own, const QString &other, const QLocale &userLocale);
// The message of a broken rule (%0:s own, %1:s other); empty for an
// unknown operator.
QString RuleToText(int op);

class TDeviceEntry
{
public:
    TDeviceEntry(int deviceTypeID, int errorListSize, bool hasErrorTime);
    ~TDeviceEntry();

    // One loading step (nothing when complete); a failing call raises.
    void LoadNextFCLAttribute(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab);
    void LoadAll(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab);
    TFCLAttributEntry *GetAttributeEntry(int index) const;
    TFCLAttributEntry *GetAttributeEntry(const QString &fclName) const;
    TFCLAttributEntry *GetAttributeByID(int attributeID) const;
    const TAttributeRules *GetRules(int attributeID) const;
    void DisableAttributes(const TParameterMaskoutArray &masks);
    void InitGroupEntries(IruvoMarlun *com, const std::function<QWidget *(int)> &groupTab);
    // Before a page is read again: show modes back, controls parked and emptied.
    void ClearDisplayData(QWidget *parking, const QList<QColor> &statusColors);
    void DestroyControls(QWidget *keep);
    int AttributeCount() const { return int(FFCLAttribute.size()); }
    int ProtocolVerision() const { return FProtocolVersion; }
    void SetProtocolVerision(IruvoMarlun *com, int version);

    std::vector<std::unique_ptr<TFCLAttributEntry>> FFCLAttribute;
    int FErrorListSize = 0;
    bool FHasErrorTime = false;
    std::unique_ptr<TDeviceTypeRules> FFieldToFieldRules;
    int FActiveParameterSet = 0;
    bool FLoadingCompleted = false;
    bool FLoadInitDone = false;
    int FDeviceTypeID = 0;
    int FProtocolVersion = -1;
    int FProtocolSubfamily = 0;
    std::map<int, int> FSubfamilyCache;

private:
    void LoadGroupEntries(IruvoMarlun *com, TFCLAttributEntry *a, TAttributShowMode mode, const std::function<QWidget *(int)> &groupTab);
};

class TDeviceTypesList
{
public:
    // Asks for the number of device types and the first one; loads no
    // attribute yet.
    TDeviceTypesList(IruvoMarlun *com, std::function<QWidget *(int)> groupTab);
    ~TDeviceTypesList();

    // One background step.
    void LoadNextFCLAttribute();
    // The loaded entry of that type, loading it now when needed.
    TDeviceEntry *GetDevice(int deviceTypeID, int errorListSize, bool hasErrorTime);
    bool AddDeviceType(std::unique_ptr<TDeviceEntry> &entry);
    bool DevicesLoaded() const { return FDevicesLoaded; }
    const std::vector<std::unique_ptr<TDeviceEntry>> &Devices() const { return FDeviceTypes; }
    void DestroyAllControls(QWidget *keep);

    std::vector<std::unique_ptr<TDeviceEntry>> FDeviceTypes;
    int FDeviceCount = 0;
    int FDeviceIndex = 0;
    std::unique_ptr<TDeviceEntry> FCurrentDevice;
    bool FDevicesLoaded = false;

private:
    void requestDevice(int index, bool loadFirst);
    IruvoMarlun *FCom;
    std::function<QWidget *(int)> FGroupTab;
};

// Parses a number with "." as decimal separator and a blank as thousands
// separator.
bool ParseDotNumber(const QString &text, float &value);
// Rounds a decimal text ("." separator) to two decimals, ties to even,
// working on the decimal digits; false when it is no decimal number.
bool RoundDecimalText(const QString &text, QString &rounded);
