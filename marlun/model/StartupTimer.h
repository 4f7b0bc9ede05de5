#pragma once
// Starts the communication with the control computers of a configuration:
// one computer per tick, it starts the local communication process when it
// does not run, reads the control port from the computer's pipe, connects
// the control connection and sends the init command. Failures are retried on
// later ticks; a computer whose pipe does not answer (314) or whose control
// connection does not come up (307) is given up with event 206.
//
// The waits of a tick (process start, pipe, connection) run as steps driven
// by timers and socket signals; the timer stays stopped until the tick's
// last step is done. The time limits are those of ClientTimings().

#include "marlun/model/DravikEintrag.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class IruvoMarlunEvents;
class TMarlunDatenbank;

// One row of the configuration's control computers.
struct TRechnerZeile
{
    int32_t rechnerid = 0;
    QString rechnerip;
};

class TStartupTimer : public QObject
{
public:
    // Reads the control computers of the configuration from the database.
    TStartupTimer(int32_t ConfigID, int32_t UserGroupID, IruvoMarlunEvents *ComEvents, const QString &db,
                  TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError, TMarlunDatenbank &Database);
    // Takes the control computers as given.
    TStartupTimer(int32_t ConfigID, int32_t UserGroupID, IruvoMarlunEvents *ComEvents, const QString &db,
                  TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError, const std::vector<TRechnerZeile> &Computers);
    ~TStartupTimer() override;

    bool IsInitDone() const { return FServerCount - FInitServerCount <= 0; }
    void ReportServerReady();
    // A process whose start failed (no database): no 217 for this start-up.
    void ReportServerFailed();
    // Ends the start-up ticks. While start-up ends of the processes that
    // were sent their init command may still come, the timer stays to count
    // them and raise 217; then, or at once when 217 can no longer come, the
    // entries' ready callbacks are dropped and the timer frees itself.
    void ShutdownOnCompleted();

    // The control computers of a configuration (rechnerid, rechnerip); a
    // database error is logged and gives the rows read so far.
    static std::vector<TRechnerZeile> ReadComputers(TMarlunDatenbank &Database, int32_t ConfigID);
    // The database text a computer can open: unchanged for the local
    // computer; for another one a plain path (or a path on this computer's
    // loopback name) is given this computer's address as seen by that
    // computer.
    static QString DatabaseTextForComputer(const QString &computerAddress, const QString &db,
                                           const QHostAddress &ownAddress);
    // The port on which a control computer reached over the network serves
    // the pipe's 8 bytes.
    static uint16_t PipePortOfComputer();
    // The communication process program that the local start runs.
    static QString DravikProgram();
    // Process id of the communication process last started here (0: none).
    static qint64 LastStartedProcess();
    // The local communication process was told to end (a shutdown of the
    // communication); until its server mutex goes, a new start waits for it
    // instead of reading the pipe of a process on its way out.
    static void NoteLocalEndRequested(const QString &computerAddress);

    int32_t FConfigurationID;
    int FIndex = 0;
    int FServerCount = 0;
    int FInitServerCount = 0;
    QString FDatabaseFileName;
    int32_t FCurrentUserGroup;
    bool FLocalStarted = false;
    int FServerReadyCount = 0;

private:
    void init(const std::vector<TRechnerZeile> &computers, TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError);
    TDravikListe &entries();
    void onTick();
    void resume();
    void startLocal(TDravikEintrag *entry);
    void pollServerMutex(TDravikEintrag *entry);
    void awaitPipe(TDravikEintrag *entry);
    void determinePort(TDravikEintrag *entry);
    void connectControl(TDravikEintrag *entry);
    void handleInitFailure(TDravikEintrag *entry, TDravikError reason);
    void giveUp(TDravikEintrag *entry, int32_t code);

    IruvoMarlunEvents *FEvents;
    QTimer FTimer;
    QElapsedTimer FStartClock;
    QElapsedTimer FSettleClock;
    QElapsedTimer FEndWaitClock;
    bool FCompleted = false;
    bool FAllReadyRaised = false;
    int FGivenUp = 0;
    void release();
};
