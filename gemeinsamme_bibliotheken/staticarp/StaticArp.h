#pragma once
// Static ARP entries written through rtnetlink. Plain C++ without Qt, so that
// the privileged helper "halvrin" carries nothing it does not need; programs
// that hold CAP_NET_ADMIN themselves call the same code in process.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace staticarp {

using Mac = std::array<uint8_t, 6>;
using IPv4 = std::array<uint8_t, 4>;

// Exactly 12 hex digits (either case), first byte first; a multicast, all-zero
// or broadcast address is refused.
std::optional<Mac> ParseMac(const std::string &text, std::string *error);
// Exactly four decimal parts from 0 to 255.
std::optional<IPv4> ParseIPv4(const std::string &text, std::string *error);
// A decimal interface index above 0.
std::optional<unsigned> ParseIndex(const std::string &text, std::string *error);

// Checks that the interface exists and has an IPv4 network that holds the
// address, which is neither one of its own addresses nor the network's or
// the broadcast address.
bool CheckTarget(const IPv4 &ip, unsigned index, std::string *error);

// Adds a permanent entry. An existing entry is never replaced, except one
// that has no link-layer address yet (still being resolved, or failed, as an
// unanswered echo request leaves it). Returns 0, or the
// errno of the refusal with the system's text in *error.
int AddPermanentEntry(const Mac &mac, const IPv4 &ip, unsigned index, std::string *error);

// All of the above on the three texts the callers give: 0 on success, else
// non-zero with the reason (the system's text for a refusal of the kernel).
int CreateStaticARPEntry(const std::string &macText, const std::string &ipText, const std::string &indexText,
                         std::string *error);

} // namespace staticarp
