/*
 * Loads the API library, creates objects through its factory and turns failing results into
 * exceptions. Load has to succeed before CreateObject is called. Both CreateObject and OleCheck
 * fetch the library's error text while they build the exception, since reading it clears it.
 */
#include "ventiq/core/ComApi.h"

#include <QDir>

// The code is printed unsigned so that a negative result shows as eight hexadecimal digits: -1
// becomes 0xffffffff.
EOleException::EOleException(HRESULT code, const QString &method, const QString &text)
    : std::runtime_error(QStringLiteral("%1: %2 (0x%3)")
                             .arg(method, text.isEmpty() ? QStringLiteral("failed") : text)
                             .arg(quint32(code), 8, 16, QLatin1Char('0'))
                             .toStdString())
    , FCode(code)
    , FMethod(method)
    , FText(text)
{
}

TMarlunLibrary &TMarlunLibrary::Instance()
{
    static TMarlunLibrary lib;
    return lib;
}

bool TMarlunLibrary::Load(const QString &folder, QString *error)
{
    if (IsLoaded())
        return true;
    FLib.setFileName(QDir(folder).filePath(QStringLiteral("marlun.so")));
    if (!FLib.load()) {
        if (error)
            *error = FLib.errorString();
        return false;
    }
    FCreate = reinterpret_cast<marlun_CreateObject_t>(FLib.resolve("marlun_CreateObject"));
    FErrorInfo = reinterpret_cast<marlun_GetErrorInfo_t>(FLib.resolve("marlun_GetErrorInfo"));
    // IsLoaded tests FCreate, so after this failure a later Load tries again. FErrorInfo may stay
    // null; TakeErrorText then returns an empty text.
    if (!FCreate) {
        if (error)
            *error = QStringLiteral("marlun_CreateObject: ") + FLib.errorString();
        return false;
    }
    return true;
}

IruvoMarlun *TMarlunLibrary::CreateObject()
{
    if (!FCreate)
        throw EOleException(MarlunResult::Unexpected, QStringLiteral("marlun_CreateObject"),
                            QStringLiteral("library not loaded"));
    IruvoMarlun *object = nullptr;
    const HRESULT r = FCreate(&object);
    // A null object counts as a failure even when the result code does not.
    if (r < 0 || !object)
        throw EOleException(r, QStringLiteral("marlun_CreateObject"), TakeErrorText());
    return object;
}

QString TMarlunLibrary::TakeErrorText()
{
    if (!FErrorInfo)
        return QString();
    QString source, text;
    FErrorInfo(&source, &text);
    return text;
}

void OleCheck(HRESULT result, const char *method)
{
    if (result >= 0)
        return;
    throw EOleException(result, QString::fromLatin1(method), TMarlunLibrary::Instance().TakeErrorText());
}
