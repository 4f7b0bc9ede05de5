#pragma once
// Small tools of the main program: the command line, folders, running a tool
// and waiting for it, the pending database update, the screen cursor, number
// texts and the list of device profiles.

#include "marlun/api/IruvoMarlun.h"

#include <QCursor>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWidget;

// The command line of the process: whether help was asked for ("?" after
// "/" or "-").
class TCommandLineParams
{
public:
    static TCommandLineParams &getInstance();
    // Reads the switches from the given arguments (the first is the program).
    void Parse(const QStringList &arguments);
    bool FCmdHelpCalled = false;
    // Shows the logging help text in an information box.
    void DisplayHelp();
};

// The folder of the running executable (no trailing slash).
QString ProgramFolder();

// Folder 35 (the common application data folder): the folder above the
// product data folder. Other numbers are not known here and give "".
QString GetSpecialFolderPath(int folder);

// Runs a program (argument list, no shell) in a working folder and waits for
// it in a nested event loop. Result 0 when it was started and has ended, else
// a system error code (ENOENT for a missing program, EACCES when it may not
// run, else EIO). *exitCode gets the exit code (-1 when it did not end
// normally); *errorText the reason of a failed start. The wait ends early
// when the application is told to quit (then *finished is false).
int ExecuteAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder,
                   int *exitCode, bool *finished = nullptr, QString *errorText = nullptr);

// The database update step. Results: 0 no marker, 1 starting the tool
// failed, 2 the tool failed or the copy failed, 3 the marker could not be
// deleted, 255 done. The database is replaced only after a complete run of
// the tool, through a temporary copy renamed over it; the marker goes only
// once the new file is in place.
enum UpdateResult { UpdateNothing = 0, UpdateStartFailed = 1, UpdateCopyFailed = 2, UpdateMarkerKept = 3, UpdateDone = 255 };
int RunPendingDatabaseUpdate(const QString &programFolder, const QString &dataFolder);

// Sets the application's cursor and returns the previous one (Qt::ArrowCursor
// when none was set). Qt::ArrowCursor is the default: it takes the
// application-wide cursor away again, so set, work, set the returned value
// back leaves the widgets' own cursors as they were.
Qt::CursorShape ChangeScreenCursor(Qt::CursorShape cursor);

// The value with that many decimals (at least 1) in the locale's format,
// trailing zeros and a trailing decimal separator removed.
QString FloatToTextTrimmed(uint8_t decimals, float value);

// The version text of a program file: "Version a.bc Build d".
QString GetVersionText(const QString &fileName);

// The name of a device type as the interface shows it: the delivered types'
// names (stored in German in the database) and "keine Gerätekennung" in the
// language shown; any other name as stored.
QString DeviceTypeText(const QString &storedName);

// Whether the window system shows windows with an opacity below 1: under X
// only while a compositing manager runs; never offscreen.
bool WindowTransparencyAvailable();

// The frame (left, top, right, bottom) that the window manager gives the
// top-level window w once it is shown, asked before it is shown; w's native
// window is made for the question. Empty when the window manager cannot
// tell (none runs, or not under X) or does not answer in time.
QMargins ExpectedWindowFrame(QWidget *w);

struct TFanProfile
{
    int32_t ProfileID = 0;
    QString Name;
    int32_t StackID = 0;
    int32_t StackIDdeviceID = 0;
    int32_t MinProtocolID = 0;
    int32_t MaxProtocolID = 0;
    int32_t SelfDescribing = 0;
};

class TFanProfileList
{
public:
    // Reads the device types of the API object; a failing call ends the
    // reading with a log line and keeps what was read.
    explicit TFanProfileList(IruvoMarlun *comServer);
    const TFanProfile *GetDeviceTypeData(int32_t stackID, int32_t stackIDdeviceID) const;
    const TFanProfile *GetDeviceTypeEntry(int32_t id) const;
    QString GetDeviceType(int32_t id) const;
    QString GetDeviceType(int32_t stackID, int32_t stackIDdeviceID) const;
    int Count() const { return int(FProfileList.size()); }

private:
    std::vector<std::unique_ptr<TFanProfile>> FProfileList;
};
