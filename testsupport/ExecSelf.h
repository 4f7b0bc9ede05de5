#pragma once
// Test programs that must start again with more arguments (a log file of
// their own, a fresh environment) run themselves again through this.

#include <string>
#include <vector>

#include <unistd.h>

// Replaces this process by this program with its arguments and the extra
// ones after them; returns 127 only when that fails.
inline int ExecSelfWith(int argc, char **argv, const std::vector<std::string> &extra)
{
    std::vector<std::string> args(argv, argv + argc);
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> raw;
    for (auto &a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv("/proc/self/exe", raw.data());
    return 127;
}
