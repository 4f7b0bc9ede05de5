#pragma once
// Finds out whether a connection's converter echoes what the PC sends: one
// test character is sent and what comes back within 100 ms is looked at.

#include <cstdint>

namespace ruvocom {

class TEchoTest
{
public:
    static constexpr int WindowMs = 100;

    // Runs the test on the connection; the result is stored with it.
    bool Run(uint16_t handle);
};

} // namespace ruvocom
