#pragma once
// The GET lines for the values shown on the active page of the parameter
// dialog, and what their answers do: fill the control, evaluate hide rules,
// set the protocol version, the sensor unit and the parameter-set filter,
// hand on the RFID hash and the backup/restore status. Lines go straight to
// the API object; answers come from the main program's FCL answer handler
// (its GetAnswerReceived signal).

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "marlun/api/IruvoMarlun.h"

#include <QColor>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TDeviceEntry;
class TFCLAnswerHandler;

struct TFanQueryEntry
{
    QString Query;
    QPointer<QWidget> DisplayControl;
    bool HadControl = false;
    int GroupID = 0;
    QString DataType;
    bool ContinousRead = false;
    int InterfaceID = 0;
    bool MustRead = false;
    int ParameterSet = 0;
};

// Whether a control only shows a value (read-only or disabled).
bool IsDisplayOnlyControl(const QWidget *control);

class TFanQueryList
{
public:
    struct TStatusColors
    {
        QColor OK, Failure, Warning, NoCom;
    };
    TFanQueryList(IruvoMarlun *com, std::function<void()> disableRead, std::function<void()> attributesRead,
                  std::function<void(const QString &)> sensorUnitChange, const TStatusColors &colors);
    ~TFanQueryList();

    // Takes the GET answers of the handler from now on (null: no longer any).
    void ListenTo(TFCLAnswerHandler *handler);

    void AddQuery(const QString &fcl, const QString &fanAddress, QWidget *dispCntr, int interfaceID, const QString &dataType, bool readOnce,
                  int parameterSet, int groupID);
    void ClearQueries();
    // Sends every queued line; `answered`, the line whose answer starts the
    // rest of a disable pass, is not sent again.
    void SendQueries(const TFanQueryEntry *answered = nullptr);
    void SendDisableQueries();
    void ProcessAnswer(const QString &fcl, const TAnswerRecord &answer, const QString &status);

    // The last value read of an attribute of a fan (interface id, ":" and
    // address): one fan's value never stands in for another's, and a value
    // read before the fan was last out of communication is none.
    QString GetCacheValue(const QString &fanKey, const QString &attributeName) const;
    void SetCacheValue(const QString &fanKey, const QString &attributeName, const QString &value);
    // How often the fan of a key was out of communication; by default its
    // node in the installation tree tells (0 without one).
    std::function<uint32_t(const QString &fanKey)> FanLossCount;

    int Count() const { return int(FQueries.size()); }
    const std::vector<std::unique_ptr<TFanQueryEntry>> &Queries() const { return FQueries; }
    bool HasDisableQueries() const { return FHasDisableQueries; }

    // The display of a value in an edit field: rounding by format code, the
    // locale's separator, IDENTIFICATION in hex.
    static QString DisplayValue(const QString &parameter, const QString &value, const QString &dataType, const QLocale &locale);

    // The not-available text ("n/a").
    static QString NotAvailableText();
    // Whether a control of the page holds a value that may be written back:
    // one the fan answered, or one the user entered. A field whose read
    // failed or has not come yet holds none and is never written.
    static void MarkFanValue(QWidget *control, bool fromFan);
    static void MarkUserValue(QWidget *control);
    static bool HoldsWritableValue(const QWidget *control);
    // Whether the value is one the user entered (typed or chose) since the
    // fan's was shown.
    static bool HoldsUserValue(const QWidget *control);

    // Set by the dialog.
    TDeviceEntry *CurrentDeviceType = nullptr;
    std::function<bool()> DialogActive;
    std::function<QWidget *()> ParkingPanel;
    std::function<void(const TAnswerRecord &)> FOnRFIDPasswordHash;
    // Backup/restore status: finished (success) or next read.
    std::function<void(bool)> OnDatasetFinished;
    std::function<void()> OnDatasetNextRead;
    std::function<void(const TAnswerRecord &)> OnIdentification;
    std::function<void(const QString &)> FOnSensorUnitChange;
    std::function<void()> FOnDisableAttrRead;
    std::function<void()> FOnAttributesRead;
    // Where lines go (default: the API object); tests record them.
    std::function<void(int, const QString &)> Sender;

private:
    void send(int interfaceID, const QString &line);
    void ShowEditValue(QWidget *edit, const QString &fcl, const TAnswerRecord &answer, const QString &status, const QString &dataType);
    void ShowListViewValue(QWidget *list, const TAnswerRecord &answer, const QString &status, const QString &dataType);
    void ShowControlValue(QWidget *control, const QString &fcl, const TAnswerRecord &answer, const QString &status, const QString &dataType);

    // The steps of an answer for this list's fan. The first query whose line
    // (up to its ';') the answer contains is the one answered.
    TFanQueryEntry *FindQuery(const QString &fcl) const;
    void RemoveQuery(const TFanQueryEntry *entry);
    // False while a backup/restore step still waits for its next answer.
    bool TakeOwnAnswer(const QString &fcl, const TAnswerRecord &answer, const QString &status);
    // Sensor unit, read cache and protocol version.
    void TakeFanFacts(const TAnswerRecord &answer);
    void TakeProtocolVersion(const QString &value);
    // The answer to a disable query: the parameter-set filter, and the page's
    // queries once the first disable query is answered.
    void TakeDisableAnswer(TFanQueryEntry *entry, const TAnswerRecord &answer);
    // Drops the queries of the parameter sets other than the active one.
    void KeepActiveParameterSet(const QString &value);
    bool TakeQueryAnswer(TFanQueryEntry *entry, const QString &fcl, const TAnswerRecord &answer, const QString &status);
    // Hide rules, the sensor unit of closed-loop sensor control, the RFID hash.
    void ApplyAttributeRules(const TFanQueryEntry *entry, const TAnswerRecord &answer);
    bool TakeDatasetStatus(TFanQueryEntry *entry, const TAnswerRecord &answer);

    IruvoMarlun *FCom;
    QMetaObject::Connection FAnswerConnection;
    std::vector<std::unique_ptr<TFanQueryEntry>> FQueries;
    QString FFanAddress;
    int FInterfaceID = 0;
    bool FHasDisableQueries = false;
    int FDisableQueryCount = 0;
    bool FSensorUnitRequired = false;
    QString FFirstDisableQuery;
    uint32_t lossCountOf(const QString &fanKey) const;
    // Value and the fan's loss count when it was read.
    QHash<QString, QPair<QString, uint32_t>> FReadCache;
    TFanQueryEntry *FStatusQuery = nullptr;
    TStatusColors FStatusColors;
};
