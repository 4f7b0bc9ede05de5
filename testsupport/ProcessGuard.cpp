// Linked into every test program: ends every process the program started,
// also when the program dies without cleaning up (a crash, an abort of a
// sanitizer, a kill), so that one crash costs one failed test and not a run
// that hangs on a server or a communication process left behind.
//
// Before main the program puts a token of its own into its environment,
// which every process it starts inherits (detached ones that left its
// session and their children included), and forks a small watcher that the
// system signals when the program ends. The watcher then kills every process
// whose environment carries the token.
// VENTIQ_NO_PROCESS_GUARD=1 in the environment turns it off.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr char kVariable[] = "VENTIQ_TEST_PROCESS_GUARD";

bool CarriesEntry(const char *pid, const std::string &entry)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/environ", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string env;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        env.append(buf, size_t(n));
    ::close(fd);
    for (size_t pos = 0; pos < env.size();) {
        size_t end = env.find('\0', pos);
        if (end == std::string::npos)
            end = env.size();
        if (env.compare(pos, end - pos, entry) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

// Kills every process that carries the entry; their numbers.
std::vector<pid_t> KillCarriers(const std::string &entry)
{
    std::vector<pid_t> killed;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return killed;
    const pid_t self = ::getpid();
    while (const dirent *e = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 1 || *end != '\0' || pid == self)
            continue;
        if (CarriesEntry(e->d_name, entry) && ::kill(pid_t(pid), SIGKILL) == 0)
            killed.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return killed;
}

// True once the process has ended (gone, or a zombie left to its parent).
bool Ended(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return true;
    char state = 0;
    const int read = std::fscanf(f, "%*d (%*[^)]) %c", &state);
    std::fclose(f);
    return read == 1 && (state == 'Z' || state == 'X');
}

[[noreturn]] void Watch(pid_t program, const std::string &entry)
{
    // Told by the system when the program ends, however it ends; an exec of
    // the program (a test that starts itself again) is no end.
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    sigaddset(&wanted, SIGTERM);
    sigaddset(&wanted, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &wanted, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    // A group of its own: Ctrl-C at a terminal stops the program, not the
    // watcher that cleans up after it.
    ::setpgid(0, 0);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    // Nothing of the program stays open here, its output pipes least of all.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    // The program may have ended before the death signal was asked for.
    if (::getppid() == program)
        while (::sigwaitinfo(&wanted, nullptr) < 0 && errno == EINTR) {
        }
    // A process killed in one round may have started another meanwhile: once
    // the killed ones have ended (bounded), the next round looks again.
    for (int round = 0; round < 5; ++round) {
        const std::vector<pid_t> killed = KillCarriers(entry);
        if (killed.empty())
            break;
        const timespec step{0, 1000000};
        for (const pid_t pid : killed)
            for (int wait = 0; wait < 1000 && !Ended(pid); ++wait)
                ::nanosleep(&step, nullptr);
    }
    // No exit handlers: they belong to the program this was forked from.
    ::_exit(0);
}

struct ProcessGuard
{
    ProcessGuard()
    {
        if (std::getenv("VENTIQ_NO_PROCESS_GUARD"))
            return;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const pid_t program = ::getpid();
        const std::string token =
            std::to_string(program) + '-' + std::to_string(now.tv_sec) + '-' + std::to_string(now.tv_nsec);
        ::setenv(kVariable, token.c_str(), 1);
        if (::fork() == 0)
            Watch(program, std::string(kVariable) + '=' + token);
    }
};

const ProcessGuard gGuard;

} // namespace
