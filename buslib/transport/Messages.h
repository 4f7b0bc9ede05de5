#pragma once
// Message table of the transport library (event ids 1000 to 1063).

#include "buslib/common/Eventlog.h"

#include <span>

namespace ruvocom {

std::span<const buslib::TEventMessage> MessageTable();

} // namespace ruvocom
