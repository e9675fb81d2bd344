// A stand-in for a start of the main program that only runs its
// single-instance channel, so tests can start real processes against it.
// Usage: vq_instance_probe <report file> <serve ms> <hold ms> [arguments...]
// It writes "first", "first after waiting" (a wait ran out), "forwarded",
// "toolong" or "failed" to the report; as
// the first instance it holds the lock for <hold ms> (its start-up), then
// takes forwarded command lines for <serve ms>, writing "line <text>" for each.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/app/CVqAVCommandLine.h"
#include "host/app/CVqAVSingleInstance.h"
#include "platform/sys/VqSysInstance.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    FILE* report = std::fopen(argv[1], "a");
    if (!report)
        return 2;
    const int serveMs = std::atoi(argv[2]);
    const int holdMs = std::atoi(argv[3]);
    std::vector<std::string> args{argv[0]};
    for (int i = 4; i < argc; ++i)
        args.emplace_back(argv[i]);

    SingleInstanceChannel channel;
    SingleInstanceChannel::Timeouts timeouts;
    timeouts.lockMs = 5000;
    timeouts.ackMs = 3000;
    const auto outcome = channel.Open(JoinCommandLine(args), timeouts);
    const char* word = outcome == SingleInstanceChannel::Outcome::First
                           ? (channel.GaveUpWaiting() ? "first after waiting" : "first")
                       : outcome == SingleInstanceChannel::Outcome::Forwarded ? "forwarded"
                       : outcome == SingleInstanceChannel::Outcome::TooLong   ? "toolong"
                                                                              : "failed";
    std::fprintf(report, "%s\n", word);
    std::fflush(report);
    if (outcome != SingleInstanceChannel::Outcome::First) {
        std::fclose(report);
        return 0;
    }
    vq::sys::SleepMs(holdMs);
    channel.ReleaseLock();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(serveMs);
    while (std::chrono::steady_clock::now() < end) {
        channel.TakeForwarded([&](const std::string& line) {
            std::fprintf(report, "line %s\n", line.c_str());
            std::fflush(report);
        });
        vq::sys::SleepMs(10);
    }
    std::fclose(report);
    return 0;
}
