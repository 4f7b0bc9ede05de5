#pragma once
// Hands received bytes to a receive callback: pieces of at most 256 bytes in
// order, each in a 256-byte buffer, with the connection's name as TAddress.

#include "buslib/include/ruvocomlibrary.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ruvocom {

// Delivers bytes to code/object. stillWanted is asked after every piece; a
// callback that closes its own connection ends the delivery that way.
// Returns false when the name does not fit a TAddress (nothing delivered).
bool DeliverPieces(TReceiveCallback code, void *object, const QByteArray &bytes, const QString &name,
                   const std::function<bool()> &stillWanted);
// The same for bytes in place and a name already in its array.
void DeliverPieces(TReceiveCallback code, void *object, const char *data, qsizetype size, const TAddress &name,
                   const std::function<bool()> &stillWanted);

} // namespace ruvocom
