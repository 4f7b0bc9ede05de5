#include "WizardWindows.h"

#include "FCLAnswerHandler.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "TolvaData.h"
#include "TolvaDetectWizard.h"
#include "TolvaFCLAttribute.h"
#include "VentiqMessages.h"

void RunConfigurationAssistant(Tf_Struktur *window)
{
    TData *data = TData::Data();
    if (!data)
        return;
    window->ChangeMenuStatus(false);
    bool reload = false;
    {
        TTolvaDetect wizard(window, data);
        wizard.exec();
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
