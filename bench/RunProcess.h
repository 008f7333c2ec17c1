#pragma once
// A program run to its end as the benchmarks time it against our own: its output to /dev/null, its wall
// time, processor time and peak resident memory.
#include <QElapsedTimer>

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace pictile::bench {

inline qint64 cpuNs(const rusage& usage) {
    return (qint64(usage.ru_utime.tv_sec) + qint64(usage.ru_stime.tv_sec)) * 1'000'000'000 +
           (qint64(usage.ru_utime.tv_usec) + qint64(usage.ru_stime.tv_usec)) * 1000;
}

// Wall time, processor time and the child's peak resident memory (KiB), or a time of -1 when it fails.
struct Measured {
    qint64 ns = -1;
    qint64 cpuNs = -1; // user + system
    long maxKiB = 0;
};

inline Measured runMeasured(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Measured m;
    if (spawned != 0)
        return m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return m;
    m.ns = timer.nsecsElapsed();
    m.cpuNs = cpuNs(usage);
    m.maxKiB = usage.ru_maxrss;
    return m;
}

// Wall time of a program run to its end, or -1 when it fails.
inline qint64 runTimed(const std::vector<std::string>& command) {
    return runMeasured(command).ns;
}

} // namespace pictile::bench
