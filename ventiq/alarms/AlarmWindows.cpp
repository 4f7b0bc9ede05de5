/*
 * Fills the main window's slot table with handlers for the alarm menu entries. A handler gets the
 * calling window as w, locks what must not be used meanwhile, and then opens its own window on the
 * shared TData.
 */
#include "ventiq/alarms/AlarmWindows.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/alarms/FailureListWindow.h"
#include "ventiq/alarms/FailureReaction.h"
#include "ventiq/alarms/MailDialogs.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MainWindow.h"

#include <QAction>

void RegisterAlarmWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_FailureList"), [](Tf_Struktur *w) {
        // The list stands beside the main window: only its own entry goes
        // off while it is open, the operator keeps working with the rest.
        if (QAction *entry = w->Action(QStringLiteral("mi_FailureList")))
            entry->setEnabled(false);
        ShowFailureList(w, TData::Data());
    });
    slots.insert(QStringLiteral("mi_FailureReactions"), [](Tf_Struktur *w) {
        // The menu is locked before the window opens, so no second entry can be chosen in between.
        w->ChangeMenuStatus(false);
        ShowFailureReactions(w, TData::Data(), false);
    });
    slots.insert(QStringLiteral("mi_EmailSettings"), [](Tf_Struktur *w) {
        TData *data = TData::Data();
        UserEntry user;
        // The user's name is optional here: if the query throws, the error is logged and the
        // dialog still opens.
        try {
            OleCheck(data->Com()->GetCurrentUserInformation(user), "GetCurrentUserInformation");
        } catch (const std::exception &e) {
            Log()->SendException(QStringLiteral("Mail Konfiguration"), QStringLiteral("GetCurrentUserInformation"), e);
        }
        w->ChangeMenuStatus(false);
        ShowEmailOptions(w, &data->Authorization, user.realname, data->Com(), false);
    });
}
