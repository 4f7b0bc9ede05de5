#pragma once
// The API library as the main program sees it: marlun.so loaded by path from
// the program folder, its factory bound by name, and OleCheck, which turns a
// failing result of any call into an EOleException with the code, the method
// and the library's own error text.

#include "marlun/api/IruvoMarlun.h"

#include <QLibrary>
#include <QString>

#include <stdexcept>

class EOleException : public std::runtime_error
{
public:
    EOleException(HRESULT code, const QString &method, const QString &text);
    HRESULT ErrorCode() const { return FCode; }
    const QString &Method() const { return FMethod; }
    const QString &Text() const { return FText; }

private:
    HRESULT FCode;
    QString FMethod;
    QString FText;
};

class TMarlunLibrary
{
public:
    // Loads <folder>/marlun.so. False with *error when the file cannot be
    // loaded or does not export the factory.
    bool Load(const QString &folder, QString *error);
    bool IsLoaded() const { return FCreate != nullptr; }
    // A new API object; raises EOleException when the factory fails.
    IruvoMarlun *CreateObject();
    // The error text of the calling thread's last failed call (cleared by reading).
    QString TakeErrorText();

    static TMarlunLibrary &Instance();

private:
    QLibrary FLib;
    marlun_CreateObject_t FCreate = nullptr;
    marlun_GetErrorInfo_t FErrorInfo = nullptr;
};

// Raises EOleException for a failing result (negative HRESULT).
void OleCheck(HRESULT result, const char *method);

inline bool Succeeded(HRESULT r) { return r >= 0; }
