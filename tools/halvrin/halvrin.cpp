// halvrin: writes one static ARP entry.
//
//   halvrin MAC IP INDEX
//
// MAC: 12 hex digits; IP: a.b.c.d; INDEX: the interface index. Exits 0
// without output when the entry was created, else non-zero with the reason on
// one line of standard error (the system's text when the kernel refused).
//
// Installed owned by root, group "ventiq", mode 0750, with the file
// capability cap_net_admin (see install-halvrin), so that members of the group
// may create entries. It keeps no other capability, reads no environment and
// takes its input only from its arguments.

#include "gemeinsamme_bibliotheken/staticarp/StaticArp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/capability.h>

namespace {

// Keeps CAP_NET_ADMIN (when the process has it at all) and drops every other
// capability, also from the permitted set.
void keepOnlyNetAdmin()
{
    cap_t current = cap_get_proc();
    cap_flag_value_t permitted = CAP_CLEAR;
    if (current)
        cap_get_flag(current, CAP_NET_ADMIN, CAP_PERMITTED, &permitted);
    cap_t wanted = cap_init();
    if (wanted && permitted == CAP_SET) {
        const cap_value_t netAdmin[] = {CAP_NET_ADMIN};
        cap_set_flag(wanted, CAP_PERMITTED, 1, netAdmin, CAP_SET);
        cap_set_flag(wanted, CAP_EFFECTIVE, 1, netAdmin, CAP_SET);
    }
    if (wanted)
        cap_set_proc(wanted);
    cap_free(wanted);
    cap_free(current);
}

} // namespace

int main(int argc, char **argv)
{
    keepOnlyNetAdmin();
    if (argc != 4) {
        std::fputs("Usage: halvrin MAC IP INDEX\n", stderr);
        return 2;
    }
    std::string error;
    const int rc = staticarp::CreateStaticARPEntry(argv[1], argv[2], argv[3], &error);
    if (rc == 0)
        return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
