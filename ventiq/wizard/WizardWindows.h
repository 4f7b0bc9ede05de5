#pragma once
// The detect wizard's windows in the main window: "&Configuration
// assistant" (also asked for at a configuration's first use).

class Tf_Struktur;

// Fills the main window's menu hooks of this area; called once before the
// main window is created.
void RegisterWizardWindows();

// What the menu entry does: the assistant, modal, with the main menu off;
// afterwards pending ad-hoc queries are dropped and, when the assistant
// reached its end, the main window reloads.
void RunConfigurationAssistant(Tf_Struktur *window);
