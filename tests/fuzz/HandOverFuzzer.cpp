// libFuzzer target over the single-instance hand-overs, which another local
// process writes: each input is sent over a local socket to the hand-over
// server the main program and the form filler listen with, and each message
// the server ends is read as the main program reads a forwarded command
// line (split into arguments, run as the files to open, convert or
// combine) and as the form filler reads its files and passwords. Any
// outcome but a crash, a hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/handover:
//   ./fuzz_handover -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/handover
// Every input that once failed belongs in tests/fixtures/fuzz-handover/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formfiller/app/CFormwiseHandOver.h"
#include "host/app/CVqAVCommandLine.h"
#include "platform/sys/VqSysLocalSocket.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gPath;
vq::sys::HandOverServer gServer;

void ReadAsBoth(const vq::sys::HandOverMessage& message)
{
    std::vector<std::string> files;
    CommandLineActions actions;
    actions.open = [&](const std::string& path) { files.push_back(path); };
    actions.convert = [&](const std::string& path) { files.push_back(path); };
    actions.combine = [&](const std::vector<std::string>& paths) { files.insert(files.end(), paths.begin(), paths.end()); };
    if (message.terminated)
        ProcessCommandLine(message.bytes.substr(0, message.bytes.size() - 1), actions);
    const std::vector<HandOverToken> tokens = DecodeHandOver(message.bytes);
    (void)tokens;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gPath = vqfuzz::OwnFolder() + "/hand-over";
    if (!gServer.Listen(gPath))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The socket's buffer takes the whole input; the server then reads it
    // as it would arrive, in pieces, without waiting.
    vq::sys::SendToLocalSocket(gPath, std::string(reinterpret_cast<const char*>(data), size), 1000);
    bool ended = false;
    for (int turn = 0; turn < 64 && !ended; ++turn)
        gServer.Poll([&](const vq::sys::HandOverMessage& message) {
            ReadAsBoth(message);
            ended = true;
        });
    return 0;
}
