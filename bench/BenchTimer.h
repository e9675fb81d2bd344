#pragma once
// The figures every benchmark program reports: times of a run and the best
// of a few, and peak memory. Free of the core, so programs that reach it
// only through its tables include it too.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vqbench {

using Clock = std::chrono::steady_clock;

// Seconds since t0.
inline double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds `run` takes.
inline double Seconds(const std::function<void()>& run)
{
    const auto t0 = Clock::now();
    run();
    return Since(t0);
}

// The smallest of `times` results of `run`, each a time in seconds.
template <class Run>
double Best(Run run, int times)
{
    double best = 1e30;
    for (int i = 0; i < times; ++i)
        best = std::min(best, static_cast<double>(run()));
    return best;
}

// The peak resident memory of this process (RUSAGE_SELF) or of its children
// waited for (RUSAGE_CHILDREN), in kilobytes and in megabytes.
inline long PeakKilobytes(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}
inline long PeakMegabytes(int who = RUSAGE_SELF) { return PeakKilobytes(who) / 1024; }

}  // namespace vqbench
