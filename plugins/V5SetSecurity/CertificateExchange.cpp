/*
 * Writes one certificate and its contact as an FDF file, and reads certificates back from such a
 * file or from another certificate file. Core library calls throw CVqException; the writer and
 * reader catch it, turn its code into text and return false, with the reason kept in one shared
 * string. ReadContactFile is the entry for either kind of file: it tests the first bytes, takes
 * the FDF or the plain route, and copies the reason out for its caller. A temporary folder, made
 * on first request and remembered, lasts until it is explicitly removed.
 */
#include "plugins/V5SetSecurity/CertificateExchange.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/sys/VqSysMail.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/PlugInShell.h"

namespace setsecurity {

namespace {

using namespace vq::hft;
using plugshell::Atom;

constexpr ASUns16 kWriteCreate = kVqASFileModeWrite | kVqASFileModeCreate;
constexpr ASUns32 kFullSaveNoGarbage = 2;
constexpr ASInt32 kPpkVersion = 0x40008;
constexpr ASInt32 kPpkRevision = 0x40005;
// An exchange FDF is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxExchangeFile = 16u << 20;

std::string gExchangeError;
std::string gTempFolder;

// The buffer starts zeroed and the lookup is told of 511 of its 512 bytes, so the last zero stays
// as terminator. If the lookup itself throws, the text is whatever was filled in, possibly empty.
std::string CoreErrorText(ASErrorCode code)
{
    std::vector<char> text(512, '\0');
    try {
        VqASGetErrorString(code, text.data(), static_cast<ASInt32>(text.size() - 1));
    } catch (const CVqException&) {
    }
    return text.data();
}

VqASPathName PathName(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
}

// Throws instead of returning a null file. The path name is released whether the open returns or
// throws, and a zero code with no file still becomes an error, so callers need not test the
// result.
VqASFile OpenCoreFile(const std::string& path, ASUns16 mode)
{
    const VqASPathName name = PathName(path);
    VqASFile file = nullptr;
    ASErrorCode opened = 0;
    try {
        opened = VqASFileSysOpenFile(nullptr, name, mode, &file);
    } catch (...) {
        VqASFileSysReleasePath(nullptr, name);
        throw;
    }
    VqASFileSysReleasePath(nullptr, name);
    if (opened != 0 || !file)
        throw CVqException::FromCode(opened != 0 ? opened : kVqErrCosWriteError);
    return file;
}

// Closes a Cos document on every path.
struct CosDocCloser {
    CosDoc doc = nullptr;
    ~CosDocCloser()
    {
        if (doc) {
            try {
                VqCosDocClose(doc);
            } catch (const CVqException&) {
            }
        }
    }
};

// The length is passed explicitly because DER bytes may contain zeros, which would cut short a C
// string.
CosObj String(CosDoc doc, const std::string& bytes)
{
    return VqCosNewString(doc, 0, bytes.data(), static_cast<ASInt32>(bytes.size()));
}

bool Fail(const std::string& reason)
{
    gExchangeError = reason;
    return false;
}

}  // namespace

// Returns a reference to the shared text, which the next exchange read or write clears; copy it if
// it must outlive that call.
const std::string& ExchangeError() { return gExchangeError; }

std::string ExchangeTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC is used so that the literal Z in the format is true. The result is 17 characters, well
    // within the buffer.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
    return text;
}

bool WriteExchangeFdf(const std::string& contact, const vq::crypto::Bytes& der, const std::string& path,
                      const std::string& timeText)
{
    gExchangeError.clear();
    // The document is saved beside the target and renamed only once complete, so a failed save
    // leaves an existing file at the path untouched. Being in the same folder keeps the rename
    // within one file system.
    const std::string temporary = path + ".part";
    try {
        CosDocCloser fdf{VqCosDocCreate(1)};
        const CosDoc doc = fdf.doc;
        const CosObj fdfDict = VqCosNewDict(doc, 1, 1);
        const CosObj ppk = VqCosNewDict(doc, 1, 7);
        const CosObj import = VqCosNewDict(doc, 1, 3);
        VqCosDictPut(fdfDict, Atom("PPK"), ppk);

        VqCosDictPut(import, Atom("Type"), VqCosNewName(doc, 0, Atom("Import")));
        VqCosDictPut(import, Atom("Contact"), String(doc, contact));
        const CosObj certs = VqCosNewArray(doc, 0, 1);
        VqCosArrayPut(certs, 0, String(doc, std::string(der.begin(), der.end())));
        VqCosDictPut(import, Atom("Certs"), certs);

        VqCosDictPut(ppk, Atom("Type"), VqCosNewName(doc, 0, Atom("PPK")));
        VqCosDictPut(ppk, Atom("V"), VqCosNewInteger(doc, 0, kPpkVersion));
        VqCosDictPut(ppk, Atom("R"), VqCosNewInteger(doc, 0, kPpkRevision));
        const CosObj imports = VqCosNewArray(doc, 0, 1);
        VqCosArrayPut(imports, 0, import);
        VqCosDictPut(ppk, Atom("Import"), imports);
        VqCosDictPut(ppk, Atom("Ff"), VqCosNewInteger(doc, 0, 1));
        VqCosDictPut(ppk, Atom("M"), String(doc, timeText));
        // The packet ID is built from the same time text as M, so two exports given equal text
        // carry equal IDs.
        VqCosDictPut(ppk, Atom("PacketID"), String(doc, kPacketIdPrefix + timeText));
        VqCosDictPut(VqCosDocGetRoot(doc), Atom("FDF"), fdfDict);

        VqASFile file = OpenCoreFile(temporary, kWriteCreate);
        CosDocSaveParamsRec params{};
        params.size = sizeof(params);
        params.header = kExchangeHeader;
        try {
            VqCosDocSaveWithParams(doc, file, kFullSaveNoGarbage, &params);
        } catch (...) {
            VqASFileClose(file);
            throw;
        }
        // Closing can report a failure as well; treating it like a failed save keeps a doubtful
        // file from being renamed into place.
        if (const ASErrorCode closed = VqASFileClose(file))
            throw CVqException::FromCode(closed);
    } catch (const CVqException& e) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return Fail(CoreErrorText(e.Code()));
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return Fail(error.message());
    }
    return true;
}

// A file that cannot be opened or has fewer than five bytes counts as not FDF.
bool LooksLikeFdf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    return in.read(head, 5) && std::memcmp(head, "%FDF-", 5) == 0;
}

// Succeeds when at least one certificate was read, even if a later entry threw; those read before
// the exception stay in the output.
bool ReadExchangeFdf(const std::string& path, std::vector<vq::crypto::Certificate>& out)
{
    gExchangeError.clear();
    out.clear();
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (sizeError)
        return Fail(sizeError.message());
    if (size > kMaxExchangeFile)
        return Fail("the file is too large for a certificate exchange file");
    VqASFile file = nullptr;
    try {
        file = OpenCoreFile(path, kVqASFileModeRead);
        CosDocOpenParamsRec params{};
        params.size = sizeof(params);
        params.file = file;
        // Declared inside the try block so the document closes before the file beneath it is
        // closed further down.
        CosDocCloser fdf{VqCosDocOpenWithParams(&params)};
        // Anything but a dictionary yields an empty object, so the nested lookups need no check at
        // each level.
        auto get = [](CosObj dict, const char* key) {
            return VqCosObjGetType(dict) == CosDict ? VqCosDictGet(dict, Atom(key)) : CosObj{};
        };
        const CosObj imports = get(get(get(VqCosDocGetRoot(fdf.doc), "FDF"), "PPK"), "Import");
        if (VqCosObjGetType(imports) == CosArray) {
            for (ASInt32 i = 0; i < VqCosArrayLength(imports); ++i) {
                const CosObj certs = get(VqCosArrayGet(imports, i), "Certs");
                if (VqCosObjGetType(certs) != CosArray)
                    continue;
                for (ASInt32 j = 0; j < VqCosArrayLength(certs); ++j) {
                    const CosObj bytes = VqCosArrayGet(certs, j);
                    if (VqCosObjGetType(bytes) != CosString)
                        continue;
                    ASInt32 length = 0;
                    const char* data = VqCosStringValue(bytes, &length);
                    vq::crypto::Certificate cert;
                    // An entry that does not parse as a certificate is skipped, and the rest are
                    // still read.
                    if (data && length > 0 && vq::crypto::Certificate::FromDer(data, static_cast<std::size_t>(length), cert))
                        out.push_back(cert);
                }
            }
        }
    } catch (const CVqException& e) {
        gExchangeError = CoreErrorText(e.Code());
    }
    if (file) {
        try {
            VqASFileClose(file);
        } catch (const CVqException&) {
        }
    }
    if (out.empty() && gExchangeError.empty())
        gExchangeError = "the file holds no certificate";
    return !out.empty();
}

bool ReadContactFile(const std::string& path, std::vector<vq::crypto::Certificate>& out, std::string& reason)
{
    out.clear();
    if (LooksLikeFdf(path)) {
        if (ReadExchangeFdf(path, out))
            return true;
        reason = ExchangeError();
        return false;
    }
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        reason = sizeError.message();
        return false;
    }
    if (size > kMaxExchangeFile) {
        reason = "the file is too large for a certificate file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The size check
    // above bounds what is loaded into memory.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!vq::crypto::ReadCertificates(bytes, out)) {
        reason = vq::crypto::LastErrorText();
        return false;
    }
    return true;
}

std::string PlugInTempFolder()
{
    // The remembered folder is reused only while it still exists; if it was deleted meanwhile, a
    // new one is made.
    if (!gTempFolder.empty() && std::filesystem::is_directory(gTempFolder))
        return gTempFolder;
    const std::string process = vq::sys::TempDir();
    if (process.empty())
        return {};
    std::string pattern = process + "certificates-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern then holds the real name. The
    // folder is remembered only after this succeeds, with a slash so callers can append a file
    // name.
    if (!::mkdtemp(pattern.data()))
        return {};
    gTempFolder = pattern + "/";
    return gTempFolder;
}

void RemovePlugInTempFolder()
{
    if (gTempFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(gTempFolder, ignored);
    // The name is forgotten even if removal failed, so the next request makes a new folder.
    gTempFolder.clear();
}

std::string SafeFileName(const std::string& text) { return vq::sys::MailAttachmentName(text); }

}  // namespace setsecurity
