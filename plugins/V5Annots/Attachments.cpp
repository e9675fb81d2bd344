#include "plugins/V5Annots/Attachments.h"

#include <ctime>
#include <utility>

#include "core/cos/security/VqMD5.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/CommentOps.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

constexpr std::size_t kCopyBlock = 64 * 1024;

// What a file-system look-up tells of the file named.
struct FileFacts {
    std::int64_t size = 0;
    double created = 0;
    double modified = 0;
};

FileFacts LookUp(const char* fileName)
{
    FileFacts facts;
    vq::sys::ItemInfo info;
    if (fileName && *fileName && vq::sys::GetItemInfo(fileName, info) && !info.isFolder) {
        facts.size = info.size;
        facts.created = info.creationTime;
        facts.modified = info.lastWriteTime;
    }
    return facts;
}

// A PDF date of a time in seconds since the epoch, local time; a time of 0
// gives the date of the zero record, as a file not found does.
CosObj DateString(CosDoc doc, double seconds)
{
    ASTimeRec rec{};
    if (seconds > 0) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        if (const std::tm* tm = std::localtime(&t)) {
            rec.year = static_cast<ASInt16>(tm->tm_year + 1900);
            rec.month = static_cast<ASInt16>(tm->tm_mon + 1);
            rec.date = static_cast<ASInt16>(tm->tm_mday);
            rec.hour = static_cast<ASInt16>(tm->tm_hour);
            rec.minute = static_cast<ASInt16>(tm->tm_min);
            rec.second = static_cast<ASInt16>(tm->tm_sec);
            rec.dayOfWeek = static_cast<ASInt16>(tm->tm_wday);
        }
    }
    const ASDate date = VqASDateNew();
    std::string text;
    try {
        VqASDateSetTimeFromRec(date, &rec);
        const char* s = VqASDateGetTimeString(date, kASTimePDF);
        text = s ? s : "";
    } catch (...) {
        VqASDateDestroy(date);
        throw;
    }
    VqASDateDestroy(date);
    return VqCosNewString(doc, 0, text.data(), static_cast<ASInt32>(text.size()));
}

// The MD5 of the file's bytes; false when it cannot be read.
bool FileDigest(const char* path, ASUns8 digest[kMD5DigestLength])
{
    vq::sys::File file;
    if (!file.Open(path, vq::sys::File::kRead))
        return false;
    MD5Context md5;
    MD5Init(&md5);
    std::string block(kCopyBlock, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!file.Read(block.data(), block.size(), got))
            return false;
        if (got == 0)
            break;
        MD5Update(&md5, reinterpret_cast<const ASUns8*>(block.data()), static_cast<ASInt64>(got));
    }
    MD5Final(&md5, digest);
    return true;
}

// The decoded data of a stream; false on errors.
bool ReadStream(CosObj stream, std::string& data)
{
    try {
        if (VqCosObjGetType(stream) != CosStream)
            return false;
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        if (!stm)
            return false;
        std::string block(kCopyBlock, '\0');
        try {
            for (;;) {
                const ASUns32 got = VqASStmRead(block.data(), 1, static_cast<ASUns32>(block.size()), stm);
                if (got < 1)
                    break;
                data.append(block.data(), got);
            }
        } catch (...) {
            VqASStmClose(stm);
            throw;
        }
        VqASStmClose(stm);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

SaveFileNameAsker& Asker()
{
    static SaveFileNameAsker asker;
    return asker;
}

bool FocusAnnotOfActiveView(CosObj* annot)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
    return view && VqAVPageViewGetFocusAnnot(view, annot) && VqPDAnnotIsValid(*annot);
}

}  // namespace

CosObj BuildEmbeddedFileSpec(const char* fileName, const char* filePath, PDDoc doc)
{
    const FileFacts facts = LookUp(fileName);
    const CosDoc cos = VqPDDocGetCosDoc(doc);

    const ASAtom embedded = Atom("EmbeddedFiles");
    if (!VqPDNameTreeIsValid(VqPDDocGetNameTree(doc, embedded)))
        VqPDDocCreateNameTree(doc, embedded);

    // The checksum is of the bytes read below; a file that cannot be read
    // fails there with the file system's error.
    ASUns8 digest[kMD5DigestLength] = {};
    const bool digested = filePath && FileDigest(filePath, digest);

    const ASInt32 size = static_cast<ASInt32>(static_cast<ASUns32>(facts.size & 0xFFFFFFFF));
    const CosObj params = VqCosNewDict(cos, 0, 4);
    VqCosDictPut(params, Atom("CheckSum"),
                 VqCosNewString(cos, 0, reinterpret_cast<const char*>(digest), digested ? kMD5DigestLength : 0));
    VqCosDictPut(params, Atom("CreationDate"), DateString(cos, facts.created));
    VqCosDictPut(params, Atom("ModDate"), DateString(cos, facts.modified));
    VqCosDictPut(params, Atom("Size"), VqCosNewInteger(cos, 0, size));

    const CosObj streamDict = VqCosNewDict(cos, 0, 4);
    VqCosDictPut(streamDict, Atom("Filter"), VqCosNewName(cos, 0, Atom("FlateDecode")));
    VqCosDictPut(streamDict, Atom("Subtype"), VqCosNewName(cos, 0, Atom("")));
    VqCosDictPut(streamDict, Atom("DL"), VqCosNewInteger(cos, 0, size));
    VqCosDictPut(streamDict, Atom("Params"), params);

    const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), filePath, nullptr);
    if (!path)
        VqASRaiseError(0x40000001);
    VqASFile file = nullptr;
    const ASErrorCode err = VqASFileSysOpenFile(nullptr, path, 1, &file);
    if (err != 0 || !file) {
        VqASFileSysReleasePath(nullptr, path);
        VqASRaiseError(err != 0 ? err : 0x40000001);
    }
    CosObj stream{};
    try {
        VqASStm stm = VqASFileStmOpen(file, 0);
        try {
            stream = VqCosInitializeStream(cos, 1, stm, -1, 1, streamDict, VqCosNewNull(), -1);
        } catch (...) {
            VqASStmClose(stm);
            throw;
        }
        VqASStmClose(stm);
    } catch (...) {
        VqASFileClose(file);
        VqASFileSysReleasePath(nullptr, path);
        throw;
    }

    const CosObj spec = VqCosNewDict(cos, 1, 3);
    const CosObj ef = VqCosNewDict(cos, 0, 1);
    VqCosDictPut(ef, Atom("F"), stream);
    VqCosDictPut(spec, Atom("EF"), ef);
    const std::string name = fileName ? fileName : "";
    VqCosDictPut(spec, Atom("F"), VqCosNewString(cos, 0, name.data(), static_cast<ASInt32>(name.size())));
    VqCosDictPut(spec, Atom("Type"), VqCosNewName(cos, 0, Atom("Filespec")));

    VqASFileClose(file);
    VqASFileSysReleasePath(nullptr, path);
    return spec;
}

bool CosStreamSaveToFile(CosObj stream, const char* path)
{
    std::string data;
    if (!path || !*path || !ReadStream(stream, data))
        return false;
    // Through a file beside the target, so a failed write leaves an
    // existing file as it was.
    return vq::sys::WriteFileReplacing(path, data);
}

std::string SafeAttachmentFileName(std::string_view storedName)
{
    const std::size_t cut = storedName.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? storedName : storedName.substr(cut + 1));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "attachment";
    return name;
}

bool GetAttachedFile(CosObj annot, CosObj* stream, std::string* name)
{
    try {
        const CosObj fs = VqCosDictGet(annot, Atom("FS"));
        if (VqCosObjGetType(fs) != CosDict)
            return false;
        const CosObj ef = VqCosDictGet(fs, Atom("EF"));
        if (VqCosObjGetType(ef) != CosDict)
            return false;
        const CosObj data = VqCosDictGet(ef, Atom("F"));
        if (VqCosObjGetType(data) != CosStream)
            return false;
        std::string text;
        const CosObj f = VqCosDictGet(fs, Atom("F"));
        if (VqCosObjGetType(f) == CosString) {
            char* utf8 = CosStringToAnsi(f);
            text = utf8 ? utf8 : "";
            VqASMemFree(utf8);
        }
        if (stream)
            *stream = data;
        if (name)
            *name = std::move(text);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool ExtractAttachmentToTemp(CosObj annot, std::string& path)
{
    CosObj stream{};
    std::string name;
    if (!GetAttachedFile(annot, &stream, &name))
        return false;
    const std::string folder = vq::sys::TempDir();
    if (folder.empty())
        return false;
    std::string data;
    if (!ReadStream(stream, data))
        return false;
    const std::string target = folder + SafeAttachmentFileName(name);
    if (!vq::sys::WritePrivateFile(target, data))
        return false;
    path = target;
    return true;
}

void OpenAttachment(CosObj annot, const char* noAssociation)
{
    std::string path;
    if (!ExtractAttachmentToTemp(annot, path))
        return;
    if (!VqAVAlertConfirm(kConfirmOpenAttachment))
        return;
    if (vq::sys::OpenWithDefaultApp(path) == vq::sys::OpenResult::NoAssociation)
        VqAVAlertNote(noAssociation);
}

void SetSaveFileNameAsker(SaveFileNameAsker asker) { Asker() = std::move(asker); }

bool AskSaveFileName(std::string& name)
{
    return Asker() && Asker()(name);
}

void OpenAttachmentCommand(void*)
{
    try {
        CosObj annot{};
        if (FocusAnnotOfActiveView(&annot))
            OpenAttachment(annot, kNoAssociationOpenCommand);
    } catch (const CVqException&) {
    }
}

void SaveAttachmentCommand(void*)
{
    try {
        CosObj annot{};
        CosObj stream{};
        std::string name;
        if (!FocusAnnotOfActiveView(&annot) || !GetAttachedFile(annot, &stream, &name))
            return;
        name = SafeAttachmentFileName(name);
        if (AskSaveFileName(name))
            CosStreamSaveToFile(stream, name.c_str());
    } catch (const CVqException&) {
    }
}

ASBool AttachmentCommandEnabled(void* data) { return plugshell::HasActiveDocument(data); }

ASErrorCode GetContentType(const char* path, std::string& mimeType)
{
    if (!path || !vq::sys::SniffMime(path, mimeType))
        return static_cast<ASErrorCode>(vq::sys::GetLastError());
    return 0;
}

}  // namespace v5annots
