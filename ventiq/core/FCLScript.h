#pragma once
// Two small tools that talk FCL directly: the local definitions (which fans
// the zoomed plant view shows; switched off as delivered) and the FCL script
// console of the service staff.

#include "ventiq/core/FCLAnswerHandler.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TStructureTreeNodeData;

class TLocalHandler
{
public:
    // Adds an address; one already present is ignored, whatever its interface.
    void DefineLocal(const QString &physicalFanAddress, int32_t interfaceID);
    void ResetAll();
    void SendLocalDefinition();
    // Defines the shown fans (of the given list) anew.
    void RefreshLocalDefinitions(const QList<TStructureTreeNodeData *> &shownFans);
    bool enabled() const { return FEnabled; }
    void setEnabled(bool on) { FEnabled = on; }
    const QMap<QString, int32_t> &LocalFans() const { return FLocalFans; }

private:
    QMap<QString, int32_t> FLocalFans; // sorted by address text
    bool FEnabled = false;
};

class Tf_FCLSkript : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_FCLSkript(QWidget *owner = nullptr);
    ~Tf_FCLSkript() override;

    // Sends the script line by line; "SLEEP(n)" lines pause n ms.
    void Send();
    bool LoadScript(const QString &fileName);
    bool SaveScript(const QString &fileName);
    void ToggleEnduranceTest();
    // A pause line: true, and ms set when its number converts (else -1).
    static bool PauseLine(const QString &line, int &ms);

    QPlainTextEdit *FSkript;
    QPlainTextEdit *FEmpfang;
    QLineEdit *tf_interval;
    QLabel *l_dauertestzaehler;
    QTimer *DauertestTimer;

private:
    void AnswerCallback(const QString &raw, TAnswerRecord &rec, int &ownindex);
    void Open();
    void Save();
    void tickEndurance();

    qint64 FAnswerID = 0;
    int FLoopCounter = 0;
    bool FAlive = true;
};
