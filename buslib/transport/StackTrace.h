#pragma once
// A short stack trace of the calling thread as one line, for error events.

#include <QString>

namespace ruvocom {

QString StackTraceText();

} // namespace ruvocom
