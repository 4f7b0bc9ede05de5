// The exports of marlun.so: the factory of the API object and the error
// information of a failed call. Nothing else leaves the library (its link
// keeps every other symbol local and binds its own calls to itself).

#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#define MARLUN_EXPORT extern "C" __attribute__((visibility("default")))

MARLUN_EXPORT HRESULT marlun_CreateObject(IruvoMarlun **Object)
{
    if (!Object)
        return MarlunResult::Pointer;
    *Object = nullptr;
    try {
        MarlunLibraryStart();
        *Object = CreateMarlunObject();
        return S_OK;
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("API-Objekt nicht erzeugt: ") + QString::fromStdString(e.what());
        Log()->Send(TLogging::LevelError, QStringLiteral("Marlun allgemein"), message);
        MarlunErrorInfo::Set(message);
        return MarlunResult::Unexpected;
    }
}

MARLUN_EXPORT HRESULT marlun_GetErrorInfo(QString *Source, QString *Description)
{
    QString source, description;
    const bool some = MarlunErrorInfo::Take(source, description);
    if (Source)
        *Source = source;
    if (Description)
        *Description = description;
    return some ? S_OK : MarlunResult::False;
}

