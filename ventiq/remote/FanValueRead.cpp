#include "ventiq/remote/FanValueRead.h"

#include "ventiq/core/AttributeRanges.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UrlCoding.h"
#include "ventiq/remote/RemoteServer.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

const TStructureTreeNodeData *TFanValueRead::FanOf(const QString &address)
{
    TData *d = TData::Data();
    TStructureTreeController *tree = d ? d->Tree() : nullptr;
    const QStringList parts = UrlCoding::Decode(address).split(QLatin1Char(':'));
    if (!tree || parts.size() != 2)
        return nullptr;
    bool ok = false;
    const int32_t interfaceID = parts[0].toInt(&ok);
    return ok ? tree->GetFanDataByCommunicationAddress(interfaceID, parts[1]) : nullptr;
}

bool TFanValueRead::Current(int64_t at, int64_t askedAt)
{
    return at >= 0 && at >= askedAt - TRemoteServerContainer::Instance().FanValueMaxAgeMs;
}

void TFanValueRead::Freshen(const QString &address, int64_t askedAt, std::function<void()> done)
{
    TData *d = TData::Data();
    const TStructureTreeNodeData *fan = FanOf(address);
    // Answers are taken up in view mode only; a fan out of communication
    // (10), or that has not answered since the plant was loaded (12), has
    // nothing to read.
    const uint32_t state = fan ? fan->FailureStatus() : 0;
    if (!fan || !d || !d->Com() || !TFCLAnswerHandler::Global() || d->ViewState != TData::TViewState::View || state == 10 || state == 12) {
        done();
        return;
    }
    // What the fan's device type lets be read; a value it does not have
    // stays -1 without asking.
    auto readable = [&](const char *name) {
        const std::optional<AttributeRange> r = AttributeRanges::Of(d->Com(), fan->FanDeviceTypeID, QLatin1String(name));
        return r && r->Found == 1 && r->Readable == 1;
    };
    QStringList names;
    if (!Current(fan->CurrentSpeedAt, askedAt) && readable("CURRENT_SPEED"))
        names << QStringLiteral("CURRENT_SPEED");
    if (!Current(fan->MaxSpeedAt, askedAt) && readable("MAX_SPEED"))
        names << QStringLiteral("MAX_SPEED");
    // The set value in effect where the type tells it, else the one written.
    if (!Current(fan->SetValueAt, askedAt)) {
        if (readable("CURRENT_SET_VALUE_RPM"))
            names << QStringLiteral("CURRENT_SET_VALUE_RPM");
        else if (readable("SET_VALUE_RPM"))
            names << QStringLiteral("SET_VALUE_RPM");
    }
    if (names.isEmpty()) {
        done();
        return;
    }
    auto *read = new TFanValueRead(std::move(done));
    read->send(fan->FanInterfaceID, fan->FanAdress, names);
}

TFanValueRead::TFanValueRead(std::function<void()> done)
    : FDone(std::move(done))
{
}

void TFanValueRead::send(int32_t interfaceID, const QString &fanAddress, const QStringList &names)
{
    TFCLAnswerHandler *handler = TFCLAnswerHandler::Global();
    // The answer handler calls back before the fan's node took the answer
    // up: the reply is built from the event loop after it.
    const TFCLAdhocAnswer answered = TFCLAdhocAnswer::For(this, QStringLiteral("FanValueRead"), [this](const QString &, TAnswerRecord &, int &) {
        if (--FPending == 0)
            QMetaObject::invokeMethod(this, &TFanValueRead::finish, Qt::QueuedConnection);
    });
    for (const QString &name : names) {
        ++FPending;
        try {
            handler->SendFCL(interfaceID, QStringLiteral("GET(%1:%2, %3);").arg(interfaceID).arg(fanAddress, name), answered);
        } catch (const std::exception &) {
            // Not sent (the API object refused): that value stays unknown.
            --FPending;
        }
    }
    if (FPending <= 0) {
        finish();
        return;
    }
    QTimer::singleShot(std::max(TRemoteServerContainer::Instance().FanValueWaitMs, 0), this, &TFanValueRead::finish);
}

void TFanValueRead::finish()
{
    if (!FDone)
        return;
    const std::function<void()> done = std::move(FDone);
    FDone = nullptr;
    if (TFCLAnswerHandler *handler = TFCLAnswerHandler::Global())
        handler->DeletePendingAdhocQueriesOfOwner(this);
    deleteLater();
    done();
}
