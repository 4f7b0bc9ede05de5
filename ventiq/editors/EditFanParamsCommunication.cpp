// The parameter dialog follows the communication state of the fan it shows,
// as the program keeps it on the fan's node (a fan that stops answering, a
// lost connection to the communication process): while the fan is gone the
// values on the page are not what the fan has now, so they show as unknown,
// nothing is read from or written to the fan (a status query alone asks
// whether it answers again) and a notice says why; when the fan answers
// again its page is read anew.

#include "ventiq/editors/EditFanParams.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/editors/EditFanParamsParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace EditFanParamsParts;

namespace {
// The node's state of a fan out of communication.
constexpr uint32_t kNoCommunication = 10;
// Looks (of 250 ms) without an answer of the gone fan before it is asked.
constexpr int kQuietLooksBeforeProbe = 8;
} // namespace

bool Tf_EditFanParams::shownFanLost() const { return FActivefan && FActivefan->FailureStatus() == kNoCommunication; }

bool Tf_EditFanParams::writingNewAddress() const { return FWriting && !FNewAddress.isEmpty() && FNewAddress != FPhysFanAddr; }

void Tf_EditFanParams::CheckCommunication()
{
    if (!isVisible() || FIsClosing || !FActivefan || !FDeviceEntry)
        return;
    // A fan counts as gone when two looks in a row find it so: a single
    // answer that timed out among others does not empty the page.
    const bool gone = shownFanLost();
    FLostLooks = gone ? FLostLooks + 1 : 0;
    if (!FNoCommunication) {
        // The write that moves the fan ends by its own answers; the fan is
        // looked at again under its new address. A data set operation ends
        // by its status reads or its time-out: a fan that loads a data set
        // (and may take the data set's address) does not answer for a while,
        // and its status reads must go on meanwhile.
        if (FLostLooks >= 2 && !writingNewAddress() && !FDatasetRunning)
            communicationLost();
        return;
    }
    if (!gone) {
        communicationBack();
        return;
    }
    // Nobody asks the fan (the communication's cyclic queries may not know
    // its new address yet): the dialog asks for its status now and then.
    if (FActivefan->AnswerCount() != FAnswersSeen) {
        FAnswersSeen = FActivefan->AnswerCount();
        FQuietLooks = 0;
    } else if (++FQuietLooks >= kQuietLooksBeforeProbe) {
        probeCommunication();
    }
}

void Tf_EditFanParams::probeCommunication()
{
    FQuietLooks = 0;
    FAnswersSeen = FActivefan->AnswerCount();
    const int interfaceID = FActivefan->FanInterfaceID;
    try {
        OleCheck(FData->Com()->SendFCLCommand(interfaceID, QStringLiteral("GET(%1:%2, STATUS);").arg(interfaceID).arg(FPhysFanAddr)),
                 "SendFCLCommand");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Statusabfrage nicht gesendet: ") + QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::communicationLost()
{
    FNoCommunication = true;
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Ventilator %1:%2 ohne Kommunikation: angezeigte Werte unbekannt, Schreiben gesperrt")
                    .arg(FActivefan ? FActivefan->FanInterfaceID : 0)
                    .arg(FPhysFanAddr));
    // Nothing waits for the fan any more: no read goes on, and a write that
    // runs would never hear its answers.
    FQueryList->ClearQueries();
    sendCancel();
    const bool wasWriting = FWriting;
    if (FWriting) {
        FSetList->FOnUpdateProgress = nullptr;
        FSetList->ClearQueries();
        JvProgress->hide();
        JvProgress->setValue(0);
        FWriting = false;
        FNewAddress.clear();
        restoreCursor();
        PC_Einstellungen->setEnabled(true);
    }
    // The write actions are off while the notice says why; Return in a
    // field is answered with the refusal below.
    UpdateActions(false);
    markShownValuesUnknown();
    l_NoCommunication->show();
    probeCommunication();
    setStatusText(wasWriting ? tr("Writing was interrupted: the fan does not answer. Whether the settings reached it is not known.")
                             : tr("No communication with the fan: the values shown are not current."));
}

void Tf_EditFanParams::communicationBack()
{
    FNoCommunication = false;
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Ventilator %1:%2 wieder in Kommunikation: Seite wird neu gelesen").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr));
    l_NoCommunication->hide();
    setStatusText(tr(kHelpHint.toUtf8().constData()));
    // The marks of unknown values go, so that every field is read again
    // (a set value is read only into an empty field).
    for (auto &a : FDeviceEntry->FFCLAttribute)
        for (const TControlEntry &c : a->DisplayControls) {
            if (auto *e = qobject_cast<QLineEdit *>(c.Control.data()); e && e->text() == UnknownValueText() && !TFanQueryList::HoldsUserValue(e))
                e->clear();
            if (auto *box = qobject_cast<QCheckBox *>(c.Control.data())) {
                if (box->checkState() == Qt::PartiallyChecked)
                    box->setCheckState(Qt::Unchecked);
                box->setTristate(false);
            }
        }
    if (FFirstRead)
        readShownPageAgain(true);
    else
        ChangeTab();
}

void Tf_EditFanParams::markShownValuesUnknown()
{
    if (!FDeviceEntry)
        return;
    const QList<QColor> status = statusColors();
    for (auto &a : FDeviceEntry->FFCLAttribute)
        for (const TControlEntry &c : a->DisplayControls) {
            QWidget *w = c.Control;
            if (auto *list = qobject_cast<QTreeWidget *>(w)) {
                list->clear();
                continue;
            }
            // What the operator typed or chose is no value of the fan: it stays.
            if (!w || TFanQueryList::HoldsUserValue(w))
                continue;
            TFanQueryList::MarkFanValue(w, false);
            if (auto *e = qobject_cast<QLineEdit *>(w)) {
                e->setText(UnknownValueText());
                // A status colour told the fan's state then, not now.
                if (status.contains(e->palette().color(QPalette::Base))) {
                    QPalette p = e->palette();
                    p.setColor(QPalette::Base, e->palette().color(QPalette::Button));
                    p.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
                    e->setPalette(p);
                }
            } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
                box->setTristate(true);
                box->setCheckState(Qt::PartiallyChecked);
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                combo->setCurrentIndex(-1);
            }
        }
}

bool Tf_EditFanParams::refusedWithoutCommunication()
{
    if (!FNoCommunication)
        return false;
    MessageBoxes::Error(tr("No communication with fan %1: nothing was written to it.\r\nThe values shown are not current; they are read "
                           "again as soon as the fan answers.")
                            .arg(l_ventilatoreinstellungen->text()));
    return true;
}
