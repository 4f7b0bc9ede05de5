#include "ventiq/alarms/AlarmWindows.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/alarms/FailureListWindow.h"
#include "ventiq/alarms/FailureReaction.h"
#include "ventiq/alarms/MailDialogs.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MainWindow.h"

void RegisterAlarmWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_FailureList"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        ShowFailureList(w, TData::Data());
    });
    slots.insert(QStringLiteral("mi_FailureReactions"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        ShowFailureReactions(w, TData::Data(), false);
    });
    slots.insert(QStringLiteral("mi_EmailSettings"), [](Tf_Struktur *w) {
        TData *data = TData::Data();
        UserEntry user;
        try {
            OleCheck(data->Com()->GetCurrentUserInformation(user), "GetCurrentUserInformation");
        } catch (const std::exception &e) {
            Log()->SendException(QStringLiteral("Mail Konfiguration"), QStringLiteral("GetCurrentUserInformation"), e);
        }
        w->ChangeMenuStatus(false);
        ShowEmailOptions(w, &data->Authorization, user.realname, data->Com(), false);
    });
}
