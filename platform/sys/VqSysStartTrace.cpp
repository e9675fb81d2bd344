#include "platform/sys/VqSysStartTrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vq::sys {

namespace {

// Seconds since boot at which this process started (field 22 of
// /proc/self/stat, in clock ticks); negative when unknown.
double ProcessStartSinceBoot()
{
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold spaces and parentheses: fields count from
    // the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // State is field 3; start time is field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    const long hz = ::sysconf(_SC_CLK_TCK);
    return hz > 0 ? static_cast<double>(ticks) / static_cast<double>(hz) : -1;
}

double NowSinceBoot()
{
    timespec t{};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor milliseconds (user and system) of the whole process so far: on
// a busy machine the clock measures the others' work too.
double ProcessCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace

bool StartTraceOn()
{
    static const bool on = [] {
        const char* v = std::getenv("VELTOPDF_START_TIMES");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

void StartStep(const std::string& step)
{
    if (!StartTraceOn())
        return;
    static const double start = ProcessStartSinceBoot();
    const double ms = start >= 0 ? (NowSinceBoot() - start) * 1000.0 : -1;
    std::fprintf(stderr, "VeltoPDF start: %.1f ms (cpu %.1f ms) %s\n", ms, ProcessCpuMs(), step.c_str());
}

}  // namespace vq::sys
