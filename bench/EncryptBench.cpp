// Password security on a generated 1,000-page text file, timed in one run
// beside qpdf on the same file:
//   save:  ours puts a password profile on the document through the
//          security plug-in's apply path and saves it in full (the status
//          bar's progress moved as the program's saves move it);
//          qpdf --encrypt u1 o1 128 --use-aes=y|n -- in out
//   read:  ours opens each result with the open password and reads every
//          page's content decoded; qpdf --password=u1 --check
// for AES-128 and RC4-128. Each time is the best of a few runs; every output
// is checked with qpdf --password=u1 --check.
//
// Usage: bench_encrypt [pages]  (default 1000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "bench/LargePdfGenerator.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"

namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// The status bar's progress: the values it was moved through, counted.
long gProgressValues = 0;
ASBool MonitorBegin(void*) { return 1; }
void MonitorEnd(void*) {}
void MonitorDuration(ASInt32, void*) {}
void MonitorValue(ASInt32, void*) { ++gProgressValues; }
void MonitorText(ASText, void*) {}
ASProgressMonitorRec gMonitor{sizeof(ASProgressMonitorRec), &MonitorBegin, &MonitorEnd, &MonitorDuration,
                              &MonitorValue, nullptr, nullptr, &MonitorText};
ASInt32 Alert(const char* text)
{
    std::fprintf(stderr, "alert: %s\n", text);
    return 0;
}

bool Quiet(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

double Seconds(const std::function<void()>& run)
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Best(const std::function<double()>& run, int times)
{
    double best = 1e30;
    for (int i = 0; i < times; ++i)
        best = std::min(best, run());
    return best;
}

VqASPathName Path(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
}

// The profile the password page writes for AES (method 2) or RC4 (1) at
// revision 4, both passwords, printing allowed.
ASCab Profile(ASInt32 method)
{
    const ASCab cab = VqASCabNew();
    VqASCabPutBool(cab, setsecurity::kKeyIsPasswordProfile, true);
    VqASCabPutBool(cab, docsec::kKeyHasUserPass, true);
    VqASCabPutBool(cab, docsec::kKeyHasOwnerPass, true);
    setsecurity::PutPassword(cab, docsec::kKeyUserPass, "u1");
    setsecurity::PutPassword(cab, docsec::kKeyOwnerPass, "o1");
    VqASCabPutInt(cab, docsec::kKeyPermissions, static_cast<ASInt32>(0xFFFFF8C4));
    VqASCabPutInt(cab, docsec::kKeyKeyLength, 16);
    VqASCabPutInt(cab, docsec::kKeyRevision, 4);
    VqASCabPutBool(cab, docsec::kKeyEncryptMetadata, true);
    VqASCabPutInt(cab, setsecurity::kKeyEncryptMethod, method);
    return cab;
}

double OursSave(const std::string& in, const std::string& out, ASInt32 method)
{
    bool ok = true;
    const double t = Seconds([&] {
        const VqASPathName name = Path(in);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab profile = Profile(method);
        ok = setsecurity::ApplyProfile(doc, profile);
        VqASCabDestroy(profile);
        const VqASPathName to = Path(out);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, &gMonitor, nullptr);
        VqASFileSysReleasePath(nullptr, to);
        VqPDDocClose(doc);
    });
    return ok ? t : -1;
}

ASBool Authorize(PDDoc doc, void* password)
{
    return (VqPDDocAuthorize(doc, 0, password) & 1) ? 1 : 0;
}

// Opens with the open password and reads every page's content decoded; the
// bytes read, -1 when the file does not open.
long long OursRead(const std::string& file)
{
    long long bytes = 0;
    char password[] = "u1";
    const VqASPathName name = Path(file);
    const PDDoc doc = VqPDDocOpenEx(name, nullptr, &Authorize, password, 0);
    VqASFileSysReleasePath(nullptr, name);
    if (!doc)
        return -1;
    std::vector<char> buffer(1 << 16);
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(doc); ++i) {
        const PDPage page = VqPDDocAcquirePage(doc, i);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
        if (VqCosObjGetType(contents) == CosStream) {
            const VqASStm stm = VqCosStreamOpenStm(contents, 2);
            for (ASUns32 got; (got = VqASStmRead(buffer.data(), 1, static_cast<ASUns32>(buffer.size()), stm)) > 0;)
                bytes += got;
            VqASStmClose(stm);
        }
        VqPDPageRelease(page);
    }
    VqPDDocClose(doc);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc == 2 ? std::atoi(argv[1]) : 1000;
    const fs::path dir = vqbench::StartCoreLibrary("encrypt");
    if (dir.empty())
        return 1;

    // The core's tables with a small viewer table of the benchmark's own.
    static HFTProc av[700] = {};
    av[5] = reinterpret_cast<HFTProc>(&Alert);
    HFT base[kCopiedEntryCount] = {};
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);

    const std::string in = (dir / "in.pdf").string();
    std::ofstream(in, std::ios::binary) << vqbench::GenerateTextPdf(pages);
    std::printf("password security on a generated %d-page text file, best of 3 runs each\n", pages);
    std::printf("%-10s %-6s %10s %10s %8s\n", "cipher", "step", "ours (s)", "qpdf (s)", "ratio");

    int failures = 0;
    for (const auto& [label, method, aes] :
         {std::tuple{"AES-128", 2, "y"}, std::tuple{"RC4-128", 1, "n"}}) {
        const std::string ours = (dir / (std::string("ours-") + aes + ".pdf")).string();
        const std::string theirs = (dir / (std::string("qpdf-") + aes + ".pdf")).string();
        gProgressValues = 0;
        const double saveOurs = Best([&] { return OursSave(in, ours, method); }, 3);
        const long progress = gProgressValues / 3;
        const double saveQpdf = Best(
            [&] {
                return Seconds([&] {
                    Quiet("qpdf --allow-weak-crypto --encrypt u1 o1 128 --use-aes=" + std::string(aes) + " -- '" + in + "' '" + theirs +
                          "'");
                });
            },
            3);
        std::printf("%-10s %-6s %10.3f %10.3f %8.2f  (progress moved %ld times a save)\n", label, "save", saveOurs,
                    saveQpdf, saveOurs / saveQpdf, progress);
        long long read = 0;
        const double readOurs = Best([&] { return Seconds([&] { read = OursRead(ours); }); }, 3);
        const double readQpdf =
            Best([&] { return Seconds([&] { Quiet("qpdf --password=u1 --check '" + theirs + "'"); }); }, 3);
        std::printf("%-10s %-6s %10.3f %10.3f %8.2f  (%lld content bytes read)\n", label, "read", readOurs, readQpdf,
                    readOurs / readQpdf, read);
        for (const std::string& file : {ours, theirs}) {
            const bool checks = Quiet("qpdf --password=u1 --check '" + file + "'");
            std::printf("  %-40s qpdf --password=u1 --check %s\n", fs::path(file).filename().c_str(),
                        checks ? "passes" : "FAILS");
            failures += checks ? 0 : 1;
        }
        if (saveOurs < 0 || read < 0)
            ++failures;
    }
    fs::remove_all(dir);
    return failures ? 1 : 0;
}
