#pragma once
// The restart signal: the named mutex "VentiqRestartSignal". The API library
// holds it from a Bluetooth pairing request until it prepares its shutdown;
// the local communication process watches it and ends once it is gone.

// True while any process holds the restart signal. Asking never takes it.
bool RestartSignalExists();

// Creates the signal and holds it, unless this process already does; logs
// "Mutext erzeugt: VentiqRestartSignal" (level 128, "MutexSignalling").
// False when the lock file cannot be used (the reason is logged).
bool SignalRestart();

// Lets go of the signal when this process holds it and logs "Mutext
// geschlossen: VentiqRestartSignal"; does nothing otherwise, so a second call
// is harmless. The system drops the hold when the process ends in any case.
void ReleaseRestartSignal();

// True while this process holds the signal.
bool RestartSignalHeld();
