/*
 * Turns three texts (MAC, IPv4 address, interface index) into a permanent neighbour entry of the
 * kernel. The texts are parsed first, then the address is checked against the interface's own
 * networks, and only then is the entry written. Reading and writing both go through short-lived
 * rtnetlink sockets, one per request, so no state is kept between calls. Failures travel back as a
 * return value plus a text in the caller's string, which must exist because it is written without
 * a null check. An entry already present leads to a refusal, unless the neighbour table shows it
 * as unresolved.
 */
#include "gemeinsamme_bibliotheken/staticarp/StaticArp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace staticarp {

namespace {

// Gives 0 to 15, or -1 for any other character, which ParseMac takes as the sign of bad input.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string systemText(int err)
{
    return std::strerror(err);
}

// A netlink route socket, closed with the object.
struct RouteSocket
{
    int fd = -1;
    // A failed open leaves fd at -1 with errno still set for the caller. SOCK_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    RouteSocket() { fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE); }
    ~RouteSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    RouteSocket(const RouteSocket &) = delete;
    RouteSocket &operator=(const RouteSocket &) = delete;
};

// Asks the kernel for one of its routing tables (a dump of messages of the
// given type; Body is the table's header, whose first byte is the address
// family) and hands each answer message of reply type to each; true when the
// dump ended, false with errno (or the kernel's error) when it could not be
// read.
template <typename Body>
bool readTable(uint16_t type, uint16_t replyType, unsigned char family, const std::function<void(const nlmsghdr *)> &each, int *err)
{
    RouteSocket s;
    if (s.fd < 0) {
        *err = errno;
        return false;
    }
    // Header and body lie directly behind each other as the kernel expects them; the zeroed rest
    // of the body sets no filter beyond the family.
    struct
    {
        nlmsghdr h;
        Body b;
    } req{};
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = type;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.h.nlmsg_seq = 1;
    std::memcpy(&req.b, &family, 1);
    if (::send(s.fd, &req, sizeof req, 0) < 0) {
        *err = errno;
        return false;
    }
    std::vector<char> buf(32768);
    // A dump can span several datagrams, each with several messages, so reading goes on until the
    // closing message, an error message or a failed recv.
    for (;;) {
        const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        int len = int(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buf.data()); NLMSG_OK(h, unsigned(len)); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE)
                return true;
            // The kernel reports errors as negative errno values, hence the sign change.
            if (h->nlmsg_type == NLMSG_ERROR) {
                *err = -reinterpret_cast<nlmsgerr *>(NLMSG_DATA(h))->error;
                return false;
            }
            if (h->nlmsg_type == replyType)
                each(h);
        }
    }
}

// Appends one attribute at the next 4-byte boundary and updates the total length in the message
// header. A neighbour request starts at 28 bytes; the 4-byte IPv4 address makes it 36, and the
// 6-byte MAC (length 10, padded to 12) makes it 48.
void addAttribute(std::vector<uint8_t> &msg, uint16_t type, const void *data, size_t len)
{
    const size_t at = NLMSG_ALIGN(msg.size());
    rtattr rta{};
    rta.rta_type = type;
    rta.rta_len = uint16_t(RTA_LENGTH(len));
    // Resizing can move the buffer, so pointers into the message taken earlier are stale
    // afterwards; the header is therefore looked up again below.
    msg.resize(at + RTA_ALIGN(rta.rta_len), 0);
    std::memcpy(msg.data() + at, &rta, sizeof rta);
    std::memcpy(msg.data() + at + RTA_LENGTH(0), data, len);
    reinterpret_cast<nlmsghdr *>(msg.data())->nlmsg_len = uint32_t(msg.size());
}

struct Network
{
    uint32_t address; // host order
    int prefix;
};

// The IPv4 addresses of one interface; false with errno when it cannot be read.
bool readAddresses(unsigned index, std::vector<Network> &out, int *err)
{
    return readTable<ifaddrmsg>(RTM_GETADDR, RTM_NEWADDR, AF_INET, [&](const nlmsghdr *h) {
        const auto *m = reinterpret_cast<const ifaddrmsg *>(NLMSG_DATA(h));
        // The dump covers the addresses of all interfaces, so the others are sorted out here.
        if (m->ifa_family != AF_INET || m->ifa_index != index)
            return;
        int alen = int(IFA_PAYLOAD(h));
        uint32_t local = 0;
        bool haveLocal = false;
        uint32_t address = 0;
        bool haveAddress = false;
        for (auto *a = IFA_RTA(m); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
            // Too short for an IPv4 address; copying 4 bytes would read past the attribute.
            if (RTA_PAYLOAD(a) < 4)
                continue;
            if (a->rta_type == IFA_LOCAL) {
                std::memcpy(&local, RTA_DATA(a), 4);
                haveLocal = true;
            } else if (a->rta_type == IFA_ADDRESS) {
                std::memcpy(&address, RTA_DATA(a), 4);
                haveAddress = true;
            }
        }
        // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the own one, so
        // the local one wins and the other is only the fallback.
        if (haveLocal || haveAddress)
            out.push_back({ntohl(haveLocal ? local : address), int(m->ifa_prefixlen)});
    }, err);
}

} // namespace

std::optional<Mac> ParseMac(const std::string &text, std::string *error)
{
    Mac mac{};
    bool ok = text.size() == 12;
    for (size_t i = 0; ok && i < 6; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        // After a bad digit this stores a meaningless byte, but ok is already false and the result
        // is dropped.
        mac[i] = uint8_t(hi * 16 + lo);
    }
    if (!ok) {
        *error = "Invalid MAC address \"" + text + "\": 12 hex digits expected";
        return std::nullopt;
    }
    bool zero = true;
    bool broadcast = true;
    for (uint8_t b : mac) {
        zero = zero && b == 0;
        broadcast = broadcast && b == 0xFF;
    }
    // The lowest bit of the first byte marks a group address, so 01005E000001 is refused while
    // 001122334455 passes.
    if (zero || broadcast || (mac[0] & 1)) {
        *error = "Invalid MAC address \"" + text + "\": not the address of a single device";
        return std::nullopt;
    }
    return mac;
}

std::optional<IPv4> ParseIPv4(const std::string &text, std::string *error)
{
    IPv4 ip{};
    size_t part = 0;
    size_t digits = 0;
    unsigned value = 0;
    bool ok = !text.empty();
    // Runs one step past the end and treats it as a dot, so the last part is closed by the same
    // code as the others. "1.2.3.4." fails there because the part after the last dot has no
    // digits.
    for (size_t i = 0; ok && i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c == '.') {
            // Refuses an empty part, a value such as 256 and a fifth part. Leading zeros are read
            // as decimal, so "010" is 10.
            ok = digits > 0 && value <= 255 && part < 4;
            if (ok)
                ip[part++] = uint8_t(value);
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            value = value * 10 + unsigned(c - '0');
            ++digits;
        } else {
            ok = false;
        }
    }
    // Too few parts show up only here: "10.0.1" passes the loop with part at 3.
    if (!ok || part != 4) {
        *error = "Invalid IPv4 address \"" + text + "\": four numbers from 0 to 255 expected";
        return std::nullopt;
    }
    return ip;
}

std::optional<unsigned> ParseIndex(const std::string &text, std::string *error)
{
    unsigned long value = 0;
    // Nine digits give at most 999999999, which fits a 32-bit unsigned; longer texts are refused
    // whatever the loop computes.
    bool ok = !text.empty() && text.size() <= 9;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        value = value * 10 + unsigned(c - '0');
    }
    if (!ok || value == 0) {
        *error = "Invalid interface index \"" + text + "\"";
        return std::nullopt;
    }
    return unsigned(value);
}

bool CheckTarget(const IPv4 &ip, unsigned index, std::string *error)
{
    char name[IF_NAMESIZE] = {};
    // Serves as the test that the interface exists and also supplies the name for the last error
    // text.
    if (!::if_indextoname(index, name)) {
        *error = systemText(errno);
        return false;
    }
    std::vector<Network> networks;
    int err = 0;
    if (!readAddresses(index, networks, &err)) {
        *error = systemText(err);
        return false;
    }
    const uint32_t addr = uint32_t(ip[0]) << 24 | uint32_t(ip[1]) << 16 | uint32_t(ip[2]) << 8 | ip[3];
    // A pass of its own over all networks, because the second loop returns at the first network
    // that holds the address and could miss an own address listed later.
    for (const Network &n : networks) {
        if (n.address == addr) {
            *error = "The address is the interface's own address";
            return false;
        }
    }
    for (const Network &n : networks) {
        // Prefix 0 would shift by 32 bits, which is undefined for this type, and a /32 holds
        // nothing but the interface's own address.
        if (n.prefix <= 0 || n.prefix >= 32)
            continue;
        // Prefix 24 gives 0xFFFFFF00, so the host part is the last byte.
        const uint32_t mask = ~uint32_t(0) << (32 - n.prefix);
        if ((n.address & mask) != (addr & mask))
            continue;
        // In a /24 this refuses host parts 0 and 255. A /31 is left out because both of its
        // addresses belong to hosts.
        if (n.prefix <= 30 && ((addr & ~mask) == 0 || (addr & ~mask) == ~mask)) {
            *error = "The address is the network's or the broadcast address of the interface's network";
            return false;
        }
        return true;
    }
    *error = std::string("No IPv4 network of interface ") + name + " holds the address";
    return false;
}

namespace {

// Sends one neighbour request and waits for the kernel's acknowledgement:
// 0, or the errno of the refusal.
int sendNeighbour(const Mac &mac, const IPv4 &ip, unsigned index, uint16_t flags, std::string *error)
{
    RouteSocket s;
    if (s.fd < 0) {
        // Saved first, since later library calls may change errno.
        const int err = errno;
        *error = systemText(err);
        return err;
    }
    std::vector<uint8_t> msg(NLMSG_LENGTH(sizeof(ndmsg)), 0);
    auto *h = reinterpret_cast<nlmsghdr *>(msg.data());
    h->nlmsg_len = uint32_t(msg.size());
    h->nlmsg_type = RTM_NEWNEIGH;
    // NLM_F_ACK makes the kernel answer on success too; without it the receive loop below would
    // wait for a reply that does not come. The caller's flags decide what happens to an existing
    // entry.
    h->nlmsg_flags = uint16_t(NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | flags);
    h->nlmsg_seq = 1;
    auto *nd = reinterpret_cast<ndmsg *>(NLMSG_DATA(h));
    nd->ndm_family = AF_INET;
    nd->ndm_ifindex = int(index);
    // A permanent entry does not age out and is not resolved again by ARP.
    nd->ndm_state = NUD_PERMANENT;
    nd->ndm_type = RTN_UNICAST;
    // From here on h and nd may point into freed memory, so all header fields are filled in
    // before.
    addAttribute(msg, NDA_DST, ip.data(), ip.size());
    addAttribute(msg, NDA_LLADDR, mac.data(), mac.size());

    // The zeroed port id addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(s.fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
        const int err = errno;
        *error = systemText(err);
        return err;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            *error = systemText(err);
            return err;
        }
        int len = int(n);
        for (auto *r = reinterpret_cast<nlmsghdr *>(buf); NLMSG_OK(r, unsigned(len)); r = NLMSG_NEXT(r, len)) {
            if (r->nlmsg_type != NLMSG_ERROR)
                continue;
            // The acknowledgement is an error message with code 0, so success and refusal both end
            // here.
            const int err = -reinterpret_cast<nlmsgerr *>(NLMSG_DATA(r))->error;
            if (err != 0)
                *error = systemText(err);
            return err;
        }
    }
}

// True when the neighbour table holds an entry for the address on the
// interface that never got a link-layer address: the kernel is still asking
// (INCOMPLETE), gave up (FAILED) or has nothing yet. Such an entry is what an
// unanswered echo request to the address leaves behind.
bool onlyUnresolvedEntry(const IPv4 &ip, unsigned index)
{
    bool found = false;
    bool unresolved = false;
    int err = 0;
    const bool read = readTable<ndmsg>(RTM_GETNEIGH, RTM_NEWNEIGH, AF_INET, [&](const nlmsghdr *h) {
        const auto *m = reinterpret_cast<const ndmsg *>(NLMSG_DATA(h));
        if (m->ndm_family != AF_INET || m->ndm_ifindex != int(index))
            return;
        // What remains after the two headers is the length of the attributes.
        int alen = int(h->nlmsg_len) - int(NLMSG_LENGTH(sizeof(ndmsg)));
        bool sameAddress = false;
        bool hasLinkAddress = false;
        for (auto *a = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(const_cast<ndmsg *>(m)) + NLMSG_ALIGN(sizeof(ndmsg)));
             RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
            if (a->rta_type == NDA_DST && RTA_PAYLOAD(a) == 4)
                sameAddress = std::memcmp(RTA_DATA(a), ip.data(), 4) == 0;
            else if (a->rta_type == NDA_LLADDR && RTA_PAYLOAD(a) > 0)
                hasLinkAddress = true;
        }
        if (!sameAddress)
            return;
        found = true;
        // An entry with a link-layer address belongs to a host that
        // answered (or was set by hand): it stays.
        unresolved = (m->ndm_state & (NUD_INCOMPLETE | NUD_FAILED)) != 0 || (m->ndm_state == NUD_NONE && !hasLinkAddress);
    }, &err);
    // A table that cannot be read counts as no, like a missing entry, so the caller keeps its
    // refusal instead of replacing something unknown.
    return read && found && unresolved;
}

} // namespace

int AddPermanentEntry(const Mac &mac, const IPv4 &ip, unsigned index, std::string *error)
{
    // NLM_F_EXCL turns an existing entry into EEXIST instead of changing it; that is the only
    // result that leads to a second attempt.
    const int err = sendNeighbour(mac, ip, index, NLM_F_EXCL, error);
    if (err != EEXIST || !onlyUnresolvedEntry(ip, index))
        return err;
    // An unanswered request for the address left an entry without a
    // link-layer address (the free-address search asks exactly the address
    // the converter is to get): it gives way to the converter's entry.
    error->clear();
    // NLM_F_REPLACE is used only after the table showed the entry as unresolved; the error text of
    // the first attempt is cleared so that success leaves none behind.
    return sendNeighbour(mac, ip, index, NLM_F_REPLACE, error);
}

int CreateStaticARPEntry(const std::string &macText, const std::string &ipText, const std::string &indexText,
                         std::string *error)
{
    // Each step returns at its first failure, so the error text belongs to the input that was
    // refused.
    const auto mac = ParseMac(macText, error);
    if (!mac)
        return EINVAL;
    const auto ip = ParseIPv4(ipText, error);
    if (!ip)
        return EINVAL;
    const auto index = ParseIndex(indexText, error);
    if (!index)
        return EINVAL;
    // Must come before the write, since AddPermanentEntry does not itself check whether the
    // address fits the interface's networks.
    if (!CheckTarget(*ip, *index, error))
        return EINVAL;
    return AddPermanentEntry(*mac, *ip, *index, error);
}

} // namespace staticarp
