#pragma once
// What every method of the API object shares: the error information of a
// failed call (kept per thread, read through the library's export), the
// exception that carries its own result code, and the library's start and
// end.

#include "marlun/types/MarlunHResult.h"

#include <QString>

#include <stdexcept>

// An exception that leaves a method body with this result code instead of
// E_UNEXPECTED.
class EOleException : public std::runtime_error
{
public:
    EOleException(HRESULT code, const QString &message)
        : std::runtime_error(message.toStdString()), FCode(code)
    {
    }
    HRESULT Code() const { return FCode; }

private:
    HRESULT FCode;
};

namespace MarlunErrorInfo
{
// The source named in every error information of the library.
inline const char *const kSource = "marlun.ruvoMarlun";

// Stores the error information of the calling thread.
void Set(const QString &description);
// Takes it: true with the texts when there was some; it is cleared.
bool Take(QString &source, QString &description);
} // namespace MarlunErrorInfo

// Library start, once per process at the first object: creates the data
// module and logs the library's own version ("Start marlun: "). The host's Qt
// application object must exist.
void MarlunLibraryStart();
// Library end: frees what objects the host left, the data module, the
// restart signal; logs "Finalzation Marlun". Errors are swallowed.
void MarlunLibraryStop();
