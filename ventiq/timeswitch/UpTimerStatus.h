#pragma once
// The process-wide, reference-counted owner of the global time switch: it
// loads the time definition and the links through the API object and tells
// which kind of timer is in force (none, the global time switch, or an IO
// group timer of the relay box, which keeps the global one off), so that the
// main window can show it and the dialogs can re-apply settings.

#include <functional>

class TSchaltuhr;

enum TTimerStatus { tsNoTimer = 0, tsGlobalTimer = 1, tsIOGroupTimer = 2 };

class TTimerStatusManager
{
public:
    // The one instance of the process with one more reference; the first
    // call builds the time switch, loads its settings and its status.
    static TTimerStatusManager *Create();
    // Drops a reference; the last one frees the time switch and the instance.
    void Free();
    // The instance while one exists (no reference taken).
    static TTimerStatusManager *Instance();

    // Time definition 1 into the time switch and its command lists rebuilt
    // from the installation tree's links.
    void UpdateGlobalTimerSettings();
    // An active IO timer wins over the global time switch; otherwise the
    // stored active flag decides.
    void UpdateTimerStatus();
    // After the links were stored: the main window re-reads them (posted
    // first), then the command lists and the status are rebuilt behind it.
    static void ReapplyAfterLinksChanged();

    TTimerStatus TimerStatus() const { return FTimerStatus; }
    TSchaltuhr *GlobalTimer() const { return FGlobalTimer; }
    std::function<void()> OnStatusChanged;

private:
    TTimerStatusManager() = default;
    ~TTimerStatusManager();
    TTimerStatus FTimerStatus = tsNoTimer;
    TSchaltuhr *FGlobalTimer = nullptr;
    int FReferences = 0;
};
