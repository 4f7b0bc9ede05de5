/*
 * Fills the main window's menu slots with handlers that open the settings dialogs. The handlers
 * run later, on a menu choice, and fetch the data object from TData::Data() anew each time. The
 * statistics dialog also follows the installation tree: its list is emptied before the tree model
 * loses items and refilled afterwards.
 */
#include "ventiq/settings/DisplayWindows.h"

#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/settings/Farbpalette.h"
#include "ventiq/settings/Optionen.h"
#include "ventiq/settings/Statistics.h"
#include "ventiq/settings/TolvaInfo.h"
#include "ventiq/settings/UserAdministration.h"
#include "ventiq/settings/UserDialogs.h"

#include <QTimer>

#include <memory>

namespace {
Tf_Statistics::TItemList statisticItems(Tf_Struktur *w)
{
    Tf_Statistics::TItemList items;
    if (w->f_FanStruktur)
        for (TStructureTreeNodeData *n : w->f_FanStruktur->GetAllNodesStatistics())
            if (n)
                items << n;
    return items;
}

// The list shows nodes of the installation tree, which a reload or a
// deletion frees: the dialog drops its list before the tree model loses
// items and takes the new nodes once the model has them again.
void followTree(Tf_Struktur *w, Tf_Statistics *dialog)
{
    TData *d = TData::Data();
    // Without a tree there is nothing to follow, and the dialog keeps the items it was opened
    // with.
    if (!d || !d->Treeview)
        return;
    QStandardItemModel *model = d->Treeview->Model();
    // One flag shared by the copies of refill in the three connections. A reset followed by twenty
    // inserted rows queues a single refill: the first signal sets the flag and the others return.
    auto pending = std::make_shared<bool>(false);
    auto drop = [dialog] { dialog->SetItems({}); };
    auto refill = [w, dialog, pending] {
        if (*pending)
            return;
        *pending = true;
        // Waits for the event loop, when the model has finished its change. With dialog as
        // context, the timer call and the connections below lapse once the dialog is destroyed.
        QTimer::singleShot(0, dialog, [w, dialog, pending] {
            *pending = false;
            dialog->SetItems(statisticItems(w));
        });
    };
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, dialog, drop);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, dialog, drop);
    QObject::connect(model, &QAbstractItemModel::modelReset, dialog, refill);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, dialog, refill);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, dialog, refill);
}
} // namespace

void RegisterDisplayWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_DisplaySettings"), [](Tf_Struktur *w) {
        TData *d = TData::Data();
        w->ChangeMenuStatus(false);
        auto *dialog = new Tf_Optionen(w, d->DisplayProperties(), d);
        dialog->show();
        if (d->FCLAnswerHandler)
            d->FCLAnswerHandler->SetHighlightScanned(d->DisplayProperties()->ShowScanned);
    });
    slots.insert(QStringLiteral("mi_ColourPalette"), [](Tf_Struktur *w) {
        TData *d = TData::Data();
        w->ChangeMenuStatus(false);
        auto *dialog = new Tf_Farbpalette(w, d->Com(), &d->Authorization, &d->PWMColors, d->AppDir());
        dialog->show();
    });
    slots.insert(QStringLiteral("mi_Statistics"), [](Tf_Struktur *w) {
        TData *d = TData::Data();
        w->ChangeMenuStatus(false);
        // Asked before ShowDialog, because only a new dialog is connected to the tree. Connecting
        // an existing one again would run each drop and refill twice.
        const bool fresh = !Tf_Statistics::Current();
        Tf_Statistics *dialog = Tf_Statistics::ShowDialog(w, &d->Authorization, d->Tree(), statisticItems(w));
        if (fresh)
            followTree(w, dialog);
    });
    slots.insert(QStringLiteral("mi_About"), [](Tf_Struktur *) { ShowAboutBox(TData::Data()); });
    // The rights view: from the development menu's tests and, for every
    // user who may list his own rights, from the options menu.
    for (const QString &entry : {QStringLiteral("mi_ShowRights"), QStringLiteral("mi_OwnRights")}) {
        // exec() blocks until the view is closed, so it can live on the stack, unlike the settings
        // and palette dialogs, which are shown non-modally and delete themselves on closing.
        slots.insert(entry, [](Tf_Struktur *w) {
            Tf_ViewRechte view(w, TData::Data());
            view.exec();
        });
    }
    slots.insert(QStringLiteral("mi_ChangePassword"), [](Tf_Struktur *w) {
        TData *d = TData::Data();
        ShowChangePasswordDialog(d, w, d->FActiveConfigurationID, d->FActiveUserID);
    });
    slots.insert(QStringLiteral("mi_Authorizations"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        ShowAuthorizationWindow(TData::Data(), w);
    });
}
