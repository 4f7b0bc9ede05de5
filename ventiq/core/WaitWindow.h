#pragma once
// The start-up progress window: a time bar for the loading and a tree of the
// control computers with their bus interfaces, whose states arrive as the
// API object's events 205 and 206. When an interface failed it becomes a
// modal report. And the reload notice, a frameless strip shown during a
// reload.

#include "ventiq/core/TolvaData.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

enum TInitStatus { sFertig = 0, sFehler = 1, sInArbeit = 2 };

class TComputerInfo
{
public:
    int32_t ComputerID = 0;
    int32_t InterfaceCount = 0;
    int32_t InitializedInterfacesCount = 0;
    int32_t FailureInterfacesCount = 0;
    std::unique_ptr<QStringList> FailureList;
    // The computer said it has no interfaces (and has none here either).
    bool NoInterfacesShown = false;

    TInitStatus GetStatus() const;
    // False when the code was already shown for this computer.
    bool IsNewError(int32_t code);
};

struct TInterfaceInfo
{
    int32_t interfaceid = 0;
    TInitStatus status = sInArbeit;
};

class Tf_Wait : public QDialog, public IStartupProgress
{
    Q_OBJECT
public:
    explicit Tf_Wait(QWidget *owner = nullptr);
    ~Tf_Wait() override;

    QTreeWidgetItem *AddComputer(int32_t computerID, const QString &name, int32_t interfaceCount);
    QTreeWidgetItem *AddInterface(QTreeWidgetItem *parentNode, int32_t interfaceID, const QString &name);
    void InitializeProgressBar(int maximum);
    void Start();
    void UpdateProgressBar();
    void SetProgressbarToMax();
    void UpdateTreeViewStatus();

    void OnInterfaceInitDone(int32_t computerID, int32_t interfaceID, int32_t errorCode) override;
    void OnServerStartupFailed(int32_t computerID, int32_t errorCode, const QString &message) override;

    bool HasError() const { return FInterfaceCount != FSuccessInitInterfacesCount; }
    void InitErrorState();
    // Shows a failure report that stays until the user closes it.
    bool ShowsFailureReport() const;
    // Interfaces reported, done or failed.
    int initschnittstellen() const { return FInitializedInterfacesCount; }

    // The text of a failed interface's code and of a failed computer start.
    static QString InterfaceErrorText(int32_t code);
    static QString ServerFailureText(int32_t code, const QString &message);
    // A reason that a communication process gives for a database it did not
    // open, in the program's language: its fixed texts translated with what
    // varies (a path, a database text) kept; any other text (the engine's
    // own words) as it stands.
    static QString DatabaseReasonText(const QString &reason);

    // The picture of a line: 0 failed, 1 in progress, 2 done.
    static int Picture(const QTreeWidgetItem *item);
    TComputerInfo *ComputerInfo(QTreeWidgetItem *item) const;
    TInterfaceInfo *InterfaceInfo(QTreeWidgetItem *item) const;
    QTreeWidget *Tree() const { return tv_schnittstellen; }
    QLabel *Advice() const { return l_Hinweis; }
    QProgressBar *TimeBar() const { return ProgressBar1; }
    QProgressBar *InterfaceBar() const { return pb_schnittstellen; }

Q_SIGNALS:
    // Every report of an interface or a computer.
    void Reported();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    // True for an interface's first report, the one that counts.
    bool SetInterfaceStatus(int32_t interfaceID, TInitStatus status, int32_t errorCode);
    TInterfaceInfo *InterfaceInfoFor(int32_t interfaceID) const;
    QTreeWidgetItem *NamedInterface(QTreeWidgetItem *computer, int32_t errorCode, const QString &message) const;
    void InterfaceFailed(QTreeWidgetItem *computer, QTreeWidgetItem *item, int32_t errorCode);
    void setPicture(QTreeWidgetItem *item, int picture);
    void stepInterfaceBar();
    void closing();
    void tick();

    QLabel *Label1, *l_Struktur, *Label3, *l_Hinweis;
    QProgressBar *ProgressBar1, *pb_schnittstellen;
    QTreeWidget *tv_schnittstellen;
    QPushButton *b_schliessen, *b_hilfe;
    QTimer *Timer1;
    int64_t FStartTimeTicks = 0;
    int FInterfaceCount = 0;
    int FInitializedInterfacesCount = 0;
    int FSuccessInitInterfacesCount = 0;
    bool FClosedOnce = false;
    std::vector<std::unique_ptr<TComputerInfo>> FComputers;
    std::vector<std::unique_ptr<TInterfaceInfo>> FInterfaces;
};

class Tf_WaitDlg : public QWidget
{
public:
    explicit Tf_WaitDlg(QWidget *owner = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
};
