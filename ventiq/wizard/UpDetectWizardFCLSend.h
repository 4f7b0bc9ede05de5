#pragma once
// How the wizard's fan side sends FCL lines: the answer handler's SendFCL
// with an answer callback that names its owner, so that a freed owner takes
// its pending queries with it.

#include "ventiq/core/FCLAnswerHandler.h"

#include <functional>

using TFCLSend = std::function<void(int32_t interfaceID, const QString &line, const TFCLAdhocAnswer &callback)>;

// The process's answer handler; raises when there is none.
inline TFCLSend DefaultFCLSend()
{
    return [](int32_t id, const QString &line, const TFCLAdhocAnswer &cb) {
        TFCLAnswerHandler *h = TFCLAnswerHandler::Global();
        if (!h)
            throw std::runtime_error("no FCL answer handler");
        h->SendFCL(id, line, cb);
    };
}
