#pragma once
// The administrator console of the communication process: a tray icon that
// shows the server object's state, and behind a password a window with the
// load figures, memory figures, system information and connection history.
// It is hidden in normal operation; everything runs on the main thread.

#include "dravik/console/SystemInfo.h"
#include "dravik/server/Dravik.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSystemTrayIcon;
class QTreeWidget;
class TInfoForm;
class TScopeWidget;
class Tloginform;

// Everything the clipboard report is made of.
struct TStatusReportData
{
    QDateTime time;
    QList<TFigureRow> systemRows;
    QList<TFigureRow> globalMemoryRows;
    QList<TFigureRow> applicationMemoryRows;
    QList<TFigureRow> statisticsRows;
    struct HistoryRow
    {
        QString date;
        QString text;
    };
    QList<HistoryRow> history;
};

// The clipboard report: fixed column widths, CR LF line ends.
QString StatusReportText(const TStatusReportData &data);

// The text of a connection event in the report.
QString ConnectionEventText(int icon);
// The history icon of a connection event.
int ConnectionEventIcon(TConEvent event);

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kRefreshShownMs = 1000;
    static constexpr int kRefreshHiddenMs = 5000;

    TMainForm();
    ~TMainForm() override;

    // True when the desktop offers a tray for the icon.
    static bool TrayAvailable();

    // Routes the server object's callbacks to this form (callbacks already
    // set in the options run first).
    void WrapOptions(TDravik::Options &options);
    void SetDravik(TDravik *dravik) { FDravik = dravik; }

    // Puts the tray icon up.
    void ShowTray();

    // Callbacks of the server object.
    void DisplayInitializationStatus(TInitStatus status);
    void AddConnectionEvent(TConEvent event);
    void DisplayStringInitializationPercentage(int32_t number, int32_t initialized);

    // Tray menu and console actions.
    void p_adminClick();
    void p_versionClick();
    void p_exitClick();
    void tb_copyClick();
    void FTestClick();
    void ToolButton1Click();
    // Closing the console ends the program; while a client depends on it,
    // only after the client was told and the user confirmed.
    bool FormClose();
    // One refresh of the figures (memory always, the rest while shown).
    void StatistikTimer();

    // What the program does to end, to ask "really close?" and to read the
    // system memory; tests replace them.
    std::function<void()> quitApplication;
    std::function<bool()> askReallyClose;
    std::function<std::optional<TSystemMemory>()> readSystemMemory;

    // State for the tests and the report.
    int TrayIconIndex() const { return FTrayIcon; }
    bool QuitAllowed() const { return FQuitAllowed; }
    QString AdminActionText() const;
    Tloginform *LoginForm() const { return FLogin.get(); }
    TScopeWidget *BufferScope() const { return FBufferScope; }
    TScopeWidget *MemoryScope() const { return FMemoryScope; }
    int LoadMaximum() const;
    int LoadPosition() const;
    QString SocketStatusText() const;
    TStatusReportData ReportData() const;
    QList<TFigureRow> StatisticsRows() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildWindow();
    void buildTray();
    void fillSystemList();
    void setTrayIcon(int index);
    void hideConsole();

    QPointer<TDravik> FDravik;
    bool FQuitAllowed = true;
    TMemoryWatch FMemoryWatch;
    TMemManState FMemManState;
    TInitStatus FStatus = TInitStatus::none;
    int FTrayIcon = 0;
    QDateTime FCreated;

    struct HistoryEntry
    {
        int icon;
        QDateTime time;
    };
    QList<HistoryEntry> FHistory;

    std::unique_ptr<Tloginform> FLogin;
    QSystemTrayIcon *FTray = nullptr;
    std::unique_ptr<QMenu> FTrayMenu;
    QAction *p_admin = nullptr;
    QList<QIcon> FTrayIcons;
    QList<QIcon> FHistoryIcons;

    TScopeWidget *FBufferScope = nullptr;
    TScopeWidget *FMemoryScope = nullptr;
    QTreeWidget *FStatistics = nullptr;
    QTreeWidget *FGlobalMemory = nullptr;
    QTreeWidget *FApplicationMemory = nullptr;
    QTreeWidget *FSystem = nullptr;
    QTreeWidget *FHistoryList = nullptr;
    QProgressBar *FLoad = nullptr;
    int FLoadMaximum = 0;
    int FLoadPosition = 0;
    QPlainTextEdit *FSocketLines = nullptr;
    QTimer FStatistikTimer;
    bool FClosing = false;
};

// Creates the application object: with widgets when a display can be reached
// (withDisplay, from DisplayReachable()), else the plain core application
// (the program then runs without console).
std::unique_ptr<QCoreApplication> CreateDravikApplication(int &argc, char **argv, bool withDisplay);
// True when the environment names a display whose server accepts connections.
bool DisplayReachable();
