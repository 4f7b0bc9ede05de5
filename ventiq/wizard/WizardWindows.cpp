/*
 * Connects three main-window menu entries to their dialogs through the menu hooks of Tf_Struktur.
 * The assistant and the FCL attributes dialog run modally and live on the stack; the computer and
 * interfaces dialog is shown non-modally and deletes itself on closing. Each entry does nothing
 * while there is no TData.
 */
#include "ventiq/wizard/WizardWindows.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/TolvaDetectWizard.h"
#include "ventiq/wizard/TolvaFCLAttribute.h"

void RunConfigurationAssistant(Tf_Struktur *window)
{
    TData *data = TData::Data();
    if (!data)
        return;
    window->ChangeMenuStatus(false);
    bool reload = false;
    {
        TTolvaDetect wizard(window, data);
        // The structure editor's CSV import, when the program has it.
        if (Tf_Struktur::CsvImportSlot())
            wizard.FLoadCSV = [window](TTolvaDetect *) { return Tf_Struktur::CsvImportSlot()(window); };
        wizard.exec();
        // Copied out because the wizard is destroyed at the end of this block, while the reload is
        // posted last, after the menu is back on and the pending queries are dropped.
        reload = wizard.FReloadNeeded;
    }
    window->ChangeMenuStatus(true);
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
        h->DeletePendingAdhocQueries();
        h->DeletePendingAdhocAnswers();
    }
    if (window->PaintBox)
        window->PaintBox->update();
    if (reload)
        VentiqMessage::Post(VentiqMessage::wm_relogin, 0, window);
}

void RegisterWizardWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_Assistant"), [](Tf_Struktur *w) { RunConfigurationAssistant(w); });
    slots.insert(QStringLiteral("mi_ComputerInterfaces"), [](Tf_Struktur *w) {
        TData *data = TData::Data();
        if (!data)
            return;
        try {
            // show() returns at once, so the menu has to stay off beyond this function. If
            // building the dialog throws, finished is never emitted, and the catch block must turn
            // the menu on itself.
            w->ChangeMenuStatus(false);
            auto *dlg = new Tf_ComputerUndSchnittstellen(w, data);
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            // Whenever it closes, the main window gets its menu back.
            QObject::connect(dlg, &QDialog::finished, w, [w] {
                w->raise();
                VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
            });
            dlg->show();
        } catch (const std::exception &e) {
            w->ChangeMenuStatus(true);
            MessageBoxes::Error(QString::fromUtf8(e.what()));
        }
    });
    slots.insert(QStringLiteral("mi_FCLAttributes"), [](Tf_Struktur *w) {
        TData *data = TData::Data();
        if (!data)
            return;
        try {
            Tf_fclattribute dlg(w, data->Com());
            dlg.exec();
        } catch (const std::exception &e) {
            MessageBoxes::Error(QString::fromUtf8(e.what()));
        }
    });
}
