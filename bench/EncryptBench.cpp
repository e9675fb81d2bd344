// Password security on a generated 1,000-page text file, timed in one run
// beside qpdf on the same file:
//   save:  ours puts a password profile on the document through the
//          security plug-in's apply path and saves it in full (the status
//          bar's progress moved as the program's saves move it);
//          qpdf --encrypt u1 o1 128 --use-aes=y|n -- in out
//   read:  ours opens each result with the open password and reads every
//          page's content decoded; qpdf --password=u1 --check
// for AES-128 and RC4-128; then certificate security:
//   save:  ours puts a certificate profile of 20 recipients on the same file
//          and saves it (AES-128: an envelope per recipient), beside our
//          password save and qpdf's above;
//   envelopes: the 20 envelopes alone (each recipient found in the stores
//          and its envelope made) beside one
//          openssl cms -encrypt -binary -outform DER of the same seed for the
//          same 20 certificates (one process; the start of that process is
//          shown apart by the same command for one certificate).
// Times are processor time (user and system, ours in this process, theirs
// the child's), so a busy machine shifts them less than the clock; ours and
// theirs run in turn and each ratio is the median of the ratios of pairs.
// Every password-encrypted output is checked with qpdf --password=u1 --check.
//
// Usage: bench_encrypt [pages]  (default 1000)

#include <sys/resource.h>

#include <algorithm>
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
#include "platform/crypto/VqCryptoCertificate.h"
#include "platform/crypto/VqCryptoEnvelope.h"
#include "platform/crypto/VqCryptoStore.h"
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

// Processor time of this process and of the children it waited for.
double CpuNow()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage use{};
        getrusage(who, &use);
        for (const timeval& t : {use.ru_utime, use.ru_stime})
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
    return total;
}

double Seconds(const std::function<void()>& run)
{
    const double t0 = CpuNow();
    run();
    return CpuNow() - t0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs ours and theirs in turn; the median of each and of the pairs'
// ratios. A run answering below zero failed and fails the whole.
struct Paired {
    double ours = 0, theirs = 0, ratio = 0;
};
constexpr int kRuns = 5;
Paired InTurn(const std::function<double()>& ours, const std::function<double()>& theirs)
{
    std::vector<double> a, b, r;
    for (int i = 0; i < kRuns; ++i) {
        a.push_back(ours());
        b.push_back(theirs());
        if (a.back() < 0 || b.back() < 0)
            return {-1, -1, 0};
        r.push_back(b.back() > 0 ? a.back() / b.back() : 0);
    }
    return {Median(a), Median(b), Median(r)};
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

// The profile the certificate page writes for AES (method 2): the
// recipients' list "|<identifier>+<permissions>|...".
ASCab CertificateProfile(const std::string& recipients)
{
    const ASCab cab = VqASCabNew();
    VqASCabPutBool(cab, setsecurity::kKeyIsPasswordProfile, false);
    auto* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(recipients.size() + 1)));
    std::copy(recipients.c_str(), recipients.c_str() + recipients.size() + 1, copy);
    VqASCabPutString(cab, docsec::kKeyCertificateList, copy);
    VqASCabPutInt(cab, setsecurity::kKeyEncryptMethod, 2);
    VqASCabPutInt(cab, docsec::kKeyPermissions, -1);
    VqASCabPutBool(cab, docsec::kKeyEncryptMetadata, true);
    VqASCabPutInt(cab, docsec::kKeyKeyLength, 16);
    VqASCabPutInt(cab, docsec::kKeyRevision, 3);
    return cab;
}

// Opens in, applies the profile made by makeProfile and saves out in full;
// the processor time taken, -1 when the profile was refused.
double OursSave(const std::string& in, const std::string& out, const std::function<ASCab()>& makeProfile)
{
    bool ok = true;
    const double t = Seconds([&] {
      try {
        const VqASPathName name = Path(in);
        const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        VqASFileSysReleasePath(nullptr, name);
        const ASCab profile = makeProfile();
        ok = setsecurity::ApplyProfile(doc, profile);
        VqASCabDestroy(profile);
        const VqASPathName to = Path(out);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, &gMonitor, nullptr);
        VqASFileSysReleasePath(nullptr, to);
        VqPDDocClose(doc);
      } catch (const CVqException& e) {
        std::fprintf(stderr, "the core raised %d\n", static_cast<int>(e.Code()));
        ok = false;
      }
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

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes `count` recipients with the openssl command, each certificate as
// dir/cert<i>.pem and in the "Velto5Trusted" store of the data folder, but
// the first, the user's own ID, in "MY" with its key: the core opens what
// it saved again, as the user. The profile's recipients' list, empty when a
// step failed.
std::string MakeRecipients(const fs::path& dir, int count, std::vector<vq::crypto::Certificate>& certs)
{
    vq::crypto::CertificateStore my, trusted;
    if (!my.Open(vq::crypto::kStoreMy) || !trusted.Open(vq::crypto::kStoreTrusted))
        return {};
    std::string list = "|";
    const fs::path keyFile = dir / "key.pem";
    for (int i = 0; i < count; ++i) {
        const fs::path pem = dir / ("cert" + std::to_string(i) + ".pem");
        if (!Quiet("openssl req -x509 -days 2 -newkey rsa:2048 -nodes -keyout '" + keyFile.string() +
                   "' -subj '/CN=Recipient " + std::to_string(i) + "' -set_serial " + std::to_string(i + 1) +
                   " -out '" + pem.string() + "'"))
            return {};
        vq::crypto::Certificate cert;
        vq::crypto::PrivateKey key;
        if (!vq::crypto::Certificate::FromPem(ReadText(pem), cert))
            return {};
        if (i == 0 ? !vq::crypto::PrivateKey::FromPem(ReadText(keyFile), key) || !my.Add(cert, key, "")
                   : !trusted.Add(cert))
            return {};
        certs.push_back(cert);
        // Every other one may only print.
        list += std::to_string(cert.Identifier()) + (i % 2 ? "+-3904|" : "+-1|");
    }
    fs::remove(keyFile);
    return list;
}

// The envelopes the core makes at a save, one per recipient: both stores
// read, each recipient found among their certificates by its identifier,
// then the envelope of the seed and that recipient's permissions.
bool OursEnvelopes(const std::vector<vq::crypto::Certificate>& certs)
{
    vq::crypto::CertificateStore my, trusted;
    std::vector<vq::crypto::Certificate> listed;
    if (!my.Open(vq::crypto::kStoreMy) || !trusted.Open(vq::crypto::kStoreTrusted) ||
        !vq::crypto::ListCertificates({&my, &trusted}, listed))
        return false;
    const vq::crypto::Bytes content(24, 0x5A);
    for (const auto& wanted : certs) {
        vq::crypto::Certificate cert;
        vq::crypto::Bytes envelope;
        if (vq::crypto::FindCertificate(wanted.Identifier(), listed, cert) != vq::crypto::LookupResult::Found ||
            !vq::crypto::MakeEnvelope(content, {cert}, envelope))
            return false;
    }
    return true;
}

std::string OpensslEnvelope(const fs::path& dir, int count)
{
    std::string command = "openssl cms -encrypt -binary -outform DER -aes128 -in '" + (dir / "seed").string() +
                          "' -out '" + (dir / "envelope.der").string() + "'";
    for (int i = 0; i < count; ++i)
        command += " '" + (dir / ("cert" + std::to_string(i) + ".pem")).string() + "'";
    return command;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc == 2 ? std::atoi(argv[1]) : 1000;
    // The certificate stores' folder, named before the core starts.
    const fs::path data = fs::temp_directory_path() / ("vq-bench-encrypt-data-" + std::to_string(getpid()));
    setenv("VELTOPDF_DATA_DIR", data.c_str(), 1);
    setenv("VELTOPDF_NO_KEYRING", "1", 1);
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
    std::printf("security on a generated %d-page text file; processor seconds, medians of %d runs in turn,\n"
                "the ratio the median of the pairs' ratios\n",
                pages, kRuns);
    std::printf("%-10s %-6s %10s %10s %8s\n", "cipher", "step", "ours (s)", "qpdf (s)", "ratio");

    int failures = 0;
    auto qpdfEncrypt = [&](const std::string& aes, const std::string& out) {
        return Seconds([&] {
            Quiet("qpdf --allow-weak-crypto --encrypt u1 o1 128 --use-aes=" + aes + " -- '" + in + "' '" + out + "'");
        });
    };
    double passwordAes = 0;
    for (const auto& [label, method, aes] :
         {std::tuple{"AES-128", 2, "y"}, std::tuple{"RC4-128", 1, "n"}}) {
        const std::string ours = (dir / (std::string("ours-") + aes + ".pdf")).string();
        const std::string theirs = (dir / (std::string("qpdf-") + aes + ".pdf")).string();
        gProgressValues = 0;
        const ASInt32 m = method;
        const Paired save = InTurn([&] { return OursSave(in, ours, [&] { return Profile(m); }); },
                                   [&] { return qpdfEncrypt(aes, theirs); });
        const long progress = gProgressValues / kRuns;
        if (m == 2)
            passwordAes = save.ours;
        std::printf("%-10s %-6s %10.3f %10.3f %8.2f  (progress moved %ld times a save)\n", label, "save", save.ours,
                    save.theirs, save.ratio, progress);
        long long read = 0;
        const Paired reading =
            InTurn([&] { return Seconds([&] { read = OursRead(ours); }); },
                   [&] { return Seconds([&] { Quiet("qpdf --password=u1 --check '" + theirs + "'"); }); });
        std::printf("%-10s %-6s %10.3f %10.3f %8.2f  (%lld content bytes read)\n", label, "read", reading.ours,
                    reading.theirs, reading.ratio, read);
        for (const std::string& file : {ours, theirs}) {
            const bool checks = Quiet("qpdf --password=u1 --check '" + file + "'");
            std::printf("  %-40s qpdf --password=u1 --check %s\n", fs::path(file).filename().c_str(),
                        checks ? "passes" : "FAILS");
            failures += checks ? 0 : 1;
        }
        if (save.ours < 0 || read < 0)
            ++failures;
    }

    // Certificate security for 20 recipients.
    constexpr int kRecipients = 20;
    std::vector<vq::crypto::Certificate> certs;
    const std::string recipients = MakeRecipients(dir, kRecipients, certs);
    if (recipients.empty()) {
        std::printf("certificate rows left out: the openssl command or the store failed\n");
        fs::remove_all(dir);
        fs::remove_all(data);
        return 1;
    }
    const std::string certOut = (dir / "ours-certificates.pdf").string();
    const std::string qpdfOut = (dir / "qpdf-y.pdf").string();
    const Paired certSave = InTurn([&] { return OursSave(in, certOut, [&] { return CertificateProfile(recipients); }); },
                                   [&] { return qpdfEncrypt("y", qpdfOut); });
    std::printf("%-10s %-6s %10.3f %10.3f %8.2f  (%d recipients, AES-128; %.2fx our password save)\n", "PubSec",
                "save", certSave.ours, certSave.theirs, certSave.ratio, kRecipients,
                passwordAes > 0 ? certSave.ours / passwordAes : 0.0);
    if (certSave.ours < 0)
        ++failures;

    std::ofstream(dir / "seed", std::ios::binary) << std::string(24, 'Z');
    bool enveloped = true;
    const std::string all = OpensslEnvelope(dir, kRecipients);
    const std::string one = OpensslEnvelope(dir, 1);
    const Paired envelopes =
        InTurn([&] { return Seconds([&] { enveloped = OursEnvelopes(certs) && enveloped; }); },
               [&] { return Seconds([&] { enveloped = Quiet(all) && enveloped; }); });
    const Paired single = InTurn([&] { return 0.0; }, [&] { return Seconds([&] { Quiet(one); }); });
    std::printf("%-10s %-6s %10.4f %10.4f %8.2f  (openssl cms -encrypt, 20 certificates; for one: %.4f s)\n",
                "envelopes", "make", envelopes.ours, envelopes.theirs, envelopes.ratio, single.theirs);
    if (!enveloped)
        ++failures;
    fs::remove_all(dir);
    fs::remove_all(data);
    return failures ? 1 : 0;
}
