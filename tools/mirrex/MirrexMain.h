#pragma once
// The window of mirrex: reads the command line, carries the old database
// (/Z) into the new one (/Q) with progress bars, and on a failure shows the
// error screen (also copied to the clipboard) until the user closes it.
//
// Exit codes: 0 after a complete carry-over; 1 for a wrong command line; 2
// when a close message arrives before the run has ended (the process ends
// at once); 3 when the run ended with the error screen.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class Tmain : public QWidget
{
    Q_OBJECT
public:
    enum ExitCode { ExitOk = 0, ExitCommandLine = 1, ExitClosedWhileRunning = 2, ExitError = 3 };

    // arguments: the process's command line, program first.
    explicit Tmain(const QStringList &arguments, QWidget *parent = nullptr);
    ~Tmain() override;

    // Names of the two databases after ReadCommandLine.
    QString SourceDb() const { return sourcedb; }
    QString TargetDb() const { return targetdb; }
    bool MayClose() const { return mayclose; }
    // The error screen's text (empty while none is shown).
    QString ErrorText() const;
    QPushButton *CloseButton() const { return b_close; }

    // What ends the process at once on a close message during the run
    // (the process's _exit by default; tests put their own).
    void SetTerminate(std::function<void(int)> terminate) { FTerminate = std::move(terminate); }
    // Called once both connections are open (the database engine may have
    // put its own signal handlers in place by then).
    void SetConnectionsOpened(std::function<void()> hook) { FConnectionsOpened = std::move(hook); }

    // Checks the two names of the command line; false (with the text for the
    // user) when they are missing or unusable.
    bool ReadCommandLine(QString &error);

    // Database text of a file of the data folder: through the Firebird
    // server that the site's setting "dbpfad" names when that is one on this
    // computer, else the plain path for the embedded engine.
    static QString DatabaseTextFor(const QString &fileName);

public Q_SLOTS:
    // The run (what the window starts 50 ms after it is shown).
    void StartSync();
    // A close request from outside the window (a signal of the process).
    void CloseMessage();

Q_SIGNALS:
    // The window has closed; the process ends with this code.
    void Finished(int exitCode);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void run();
    void ShowError(const QString &text);
    void OverallStatusCallback(qint64 done, qint64 count, const QString &table);
    void StepStatusCallback(qint64 done, qint64 count, const QString &table);
    void updateDuration();
    void closeConnections();

    QStringList FArguments;
    QString sourcedb; // the /Q file: receives the rows
    QString targetdb; // the /Z file: is read
    QDateTime timestamp;
    bool mayclose = false;
    bool FStarted = false;
    int FExitCode = ExitError;
    std::function<void(int)> FTerminate;
    std::function<void()> FConnectionsOpened;

    QLabel *l_update = nullptr;
    QLabel *l_overall = nullptr;
    QProgressBar *JvOverallProgress = nullptr;
    QLabel *l_step = nullptr;
    QProgressBar *JvStepProgress = nullptr;
    QLabel *l_duration = nullptr;
    QLabel *l_version = nullptr;
    QLabel *l_pfad = nullptr;
    QPushButton *b_close = nullptr;
    QPlainTextEdit *FError = nullptr;
    QTimer *DurationTimer = nullptr;
    QTimer *StartupDelayTimer = nullptr;
};
