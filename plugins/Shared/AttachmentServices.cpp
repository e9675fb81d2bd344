/*
 * Builds embedded file specifications from files on disk, copies attachment streams back out, and
 * answers questions about attachment names, dates, MIME types and annotation permissions. Both
 * ways of writing a file go through CopyStreamInto, which pulls decoded blocks from
 * ForEachStreamBlock and then compares the byte count with the Size that BuildEmbeddedFileSpec
 * stores. Their callers delete the target or temporary file unless the result is kWhole. Core
 * errors are turned into false, empty or kUnreadable results by most look-ups, while
 * BuildEmbeddedFileSpec and CosStringToAnsi let them through to the caller.
 */
#include "plugins/Shared/AttachmentServices.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysLocalTime.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysPdfText.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/PlugInShell.h"

namespace attachsvc {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The block size for reading files to digest and for reading streams, so memory use does not grow
// with the attachment.
constexpr std::size_t kAttachCopyBlock = 64 * 1024;
// A reply chain longer than this is taken as a loop the visited set missed.
constexpr int kMaxReplyDepth = 10000;

// Stores the bytes of text as they are, by length rather than up to a zero byte. A PDF text string
// in UTF-16 holds zero bytes, so text must already be encoded when it comes here.
CosObj AttachTextObj(CosDoc cos, const std::string& text)
{
    return VqCosNewString(cos, 0, text.data(), static_cast<ASInt32>(text.size()));
}

// A copy of text in the core's heap; null when it cannot be allocated.
char* AttachCoreCopy(const std::string& text)
{
    // The two extra bytes hold two zeros, so the copy is also terminated for a reader that takes
    // it in 16-bit units.
    auto* block = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(text.size() + 2)));
    if (block) {
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = 0;
        block[text.size() + 1] = 0;
    }
    return block;
}

// What the builder holds, let go of on every way out.
struct EmbedHold {
    // Both members start null, and the destructor lets go of just what was really obtained. The
    // file is closed before the path name it was opened from is released.
    VqASPathName path = nullptr;
    VqASFile file = nullptr;
    ~EmbedHold()
    {
        plugshell::Quietly([&] {
            if (file)
                VqASFileClose(file);
        });
        plugshell::Quietly([&] {
            if (path)
                VqASFileSysReleasePath(nullptr, path);
        });
    }
};

}  // namespace

// Reads the file through its own handle, block by block. On false the digest is not filled in,
// because MD5Final runs only after the end of the file has been reached.
bool FileDigest(const std::string& path, ASUns8 digest[kMD5DigestLength])
{
    vq::sys::File file;
    if (!file.Open(path, vq::sys::File::kRead))
        return false;
    MD5Context md5;
    MD5Init(&md5);
    std::string block(kAttachCopyBlock, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!file.Read(block.data(), block.size(), got))
            return false;
        // A successful read of no bytes marks the end of the file; a read error has already
        // returned false above.
        if (got == 0)
            break;
        MD5Update(&md5, reinterpret_cast<const ASUns8*>(block.data()), static_cast<ASInt64>(got));
    }
    MD5Final(&md5, digest);
    return true;
}

// Fractions of a second are cut off. The result is empty when the time cannot be converted to
// local time, so callers can end up storing an empty date string.
std::string LocalPdfDate(double seconds)
{
    vq::sys::LocalTime local;
    if (!vq::sys::LocalTimeAt(static_cast<std::int64_t>(seconds), local))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "D:%04lld%02d%02d%02d%02d%02d", static_cast<long long>(local.year), local.month,
                  local.day, local.hour, local.minute, local.second);
    std::string date = text;
    const long offset = local.offset;
    if (offset == 0)
        return date + "Z";
    // The sign is taken off before dividing, since it is written separately. An offset of -12600
    // seconds gives 210 minutes, which becomes -03'30'.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return date + text;
}

// Works in two stages: the clock fields are read first and put into local, then a zone, if there
// is one, turns them into an instant that is converted to the machine's time. Every failure after
// the year still returns true with the fields as read.
bool LocalTimeOfPdfDate(const std::string& pdfDate, vq::sys::LocalTime& local)
{
    // rfind with position 0 tests for a prefix, so the leading "D:" may be absent.
    std::size_t at = pdfDate.rfind("D:", 0) == 0 ? 2 : 0;
    auto digits = [&](std::size_t count, int& value) {
        // This test comes before value is reset, so a date that ends here keeps the field's
        // default: "D:2007" gives month 1 and day 1, not zeros.
        if (at + count > pdfDate.size())
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = pdfDate[at + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // The position moves on only after all the digits were good. A field that fails leaves it
        // where it was, which is where the zone is then looked for.
        at += count;
        return true;
    };
    int fields[6] = {0, 1, 1, 0, 0, 0};
    const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f)
        if (!digits(widths[f], fields[f])) {
            // Without a year there is no date. A later field that cannot be read just ends the
            // clock part.
            if (f == 0)
                return false;
            break;
        }
    local = vq::sys::LocalTime{};
    local.year = fields[0];
    local.month = fields[1];
    local.day = fields[2];
    local.hour = fields[3];
    local.minute = fields[4];
    local.second = fields[5];
    // The zone, where the date gives one.
    long offset = 0;
    if (at < pdfDate.size() && (pdfDate[at] == '+' || pdfDate[at] == '-')) {
        const int sign = pdfDate[at] == '-' ? -1 : 1;
        ++at;
        int hours = 0;
        int minutes = 0;
        // A sign with no readable hours after it counts as no zone, and the fields stay as
        // written.
        if (!digits(2, hours))
            return true;
        // The apostrophe between hours and minutes is optional, so +02'30 and +0230 give the same
        // offset of 9000 seconds.
        if (at < pdfDate.size() && pdfDate[at] == '\'')
            ++at;
        digits(2, minutes);
        offset = sign * (hours * 3600L + minutes * 60L);
    } else if (at >= pdfDate.size() || pdfDate[at] != 'Z') {
        // No zone is given, so the fields are already the answer.
        return true;
    }
    // Days since 1970-01-01 of the civil date, independent of the process's zone.
    const long long y = fields[0] - (fields[1] <= 2 ? 1 : 0);
    // Years are counted from March, which puts the leap day at the end of a year, and are grouped
    // into eras of 400 years. Subtracting 399 first makes the division round down for a negative
    // y: year 0 in January gives y = -1 and era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (fields[1] + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + fields[2] - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so days is 584388 +
    // 135080 - 719468 = 0.
    const long long days = era * 146097 + doe - 719468;
    // The offset is local time minus UTC, so it is subtracted: 14:05:09 at +02'00' is the instant
    // 12:05:09 UTC.
    const std::int64_t instant = days * 86400 + fields[3] * 3600LL + fields[4] * 60LL + fields[5] - offset;
    vq::sys::LocalTime moved;
    // When the instant cannot be converted, local keeps the fields as the date wrote them.
    if (vq::sys::LocalTimeAt(instant, moved))
        local = moved;
    return true;
}

// Runs in a fixed order: name tree, opening the file, digest and MIME type, parameters, stream,
// and last the specification that points to the stream. The file is opened before any of the new
// dictionaries is made, so an unreadable path raises without leaving such objects in the document.
// The name tree is made earlier and stays even then.
CosObj BuildEmbeddedFileSpec(const char* fileName, const char* filePath, PDDoc doc)
{
    const std::string source = filePath ? filePath : "";
    vq::sys::ItemInfo info;
    // A folder counts as not found, so its dates and size are not used.
    const bool found = !source.empty() && vq::sys::GetItemInfo(source, info) && !info.isFolder;
    const CosDoc cos = VqPDDocGetCosDoc(doc);

    const ASAtom embedded = Atom("EmbeddedFiles");
    if (!VqPDNameTreeIsValid(VqPDDocGetNameTree(doc, embedded)))
        VqPDDocCreateNameTree(doc, embedded);

    EmbedHold hold;
    hold.path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), source.c_str(), nullptr);
    if (!hold.path)
        VqASRaiseError(0x40000001);
    const ASErrorCode err = VqASFileSysOpenFile(nullptr, hold.path, 1, &hold.file);
    if (err != 0 || !hold.file) {
        // Cleared before raising, so that the destructor of hold does not close a file that was
        // not opened.
        hold.file = nullptr;
        VqASRaiseError(err != 0 ? err : 0x40000001);
    }

    // The checksum is of the bytes read below; the file is open, so a
    // failure to digest it is one of reading, which the stream would meet too.
    ASUns8 digest[kMD5DigestLength] = {};
    if (!FileDigest(source, digest))
        VqASRaiseError(0x40000001);
    std::string mime;
    // An unknown type does not stop the embedding; Subtype is then written as an empty name.
    if (GetContentType(source.c_str(), mime) != 0)
        mime.clear();

    // Keeps the low 32 bits: 5368709120 bytes (5 GiB) is stored as 1073741824. From 2 GiB up the
    // stored number can be negative, which StatedSize reads as no size given.
    const ASInt32 size = found ? static_cast<ASInt32>(static_cast<ASUns32>(info.size & 0xFFFFFFFF)) : 0;
    const CosObj params = VqCosNewDict(cos, 0, 4);
    VqCosDictPut(params, Atom("CheckSum"),
                 VqCosNewString(cos, 0, reinterpret_cast<const char*>(digest), kMD5DigestLength));
    VqCosDictPut(params, Atom("CreationDate"), AttachTextObj(cos, LocalPdfDate(found ? info.creationTime : 0)));
    VqCosDictPut(params, Atom("ModDate"), AttachTextObj(cos, LocalPdfDate(found ? info.lastWriteTime : 0)));
    VqCosDictPut(params, Atom("Size"), VqCosNewInteger(cos, 0, size));

    const CosObj streamDict = VqCosNewDict(cos, 0, 4);
    VqCosDictPut(streamDict, Atom("Filter"), VqCosNewName(cos, 0, Atom("FlateDecode")));
    VqCosDictPut(streamDict, Atom("Subtype"), VqCosNewName(cos, 0, Atom(mime.c_str())));
    VqCosDictPut(streamDict, Atom("DL"), VqCosNewInteger(cos, 0, size));
    VqCosDictPut(streamDict, Atom("Params"), params);

    // The stream object is filled from stm while the file behind it is open, so hold must outlive
    // this block. stm is closed on both ways out, and the file itself is closed later by hold.
    CosObj stream{};
    const VqASStm stm = VqASFileStmOpen(hold.file, 0);
    try {
        stream = VqCosInitializeStream(cos, 1, stm, -1, 1, streamDict, VqCosNewNull(), -1);
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);

    // The specification is made indirect, so the caller can refer to it from a name tree or an
    // annotation. The EF dictionary is direct and lives inside it.
    const CosObj spec = VqCosNewDict(cos, 1, 4);
    const CosObj ef = VqCosNewDict(cos, 0, 1);
    VqCosDictPut(ef, Atom("F"), stream);
    VqCosDictPut(spec, Atom("EF"), ef);
    // A file name is text, whatever its letters: F and UF both carry it as
    // a PDF text string, so readers that look only at F show it as well.
    const std::string name = vq::sys::Utf8ToPdfText(fileName ? fileName : "");
    VqCosDictPut(spec, Atom("F"), AttachTextObj(cos, name));
    VqCosDictPut(spec, Atom("UF"), AttachTextObj(cos, name));
    VqCosDictPut(spec, Atom("Type"), VqCosNewName(cos, 0, Atom("Filespec")));
    return spec;
}

namespace {

// How a walk over a stream's decoded data ended.
enum class StreamWalk { kWhole, kUnreadable, kRefused };

// Hands the decoded data of the stream to take in blocks, so no more than a
// block of it is held at a time. kUnreadable when it is no stream or its
// data cannot be read whole (they end early or are damaged: the core says
// so at their end), kRefused when take refuses a block.
template <class Take>
StreamWalk ForEachStreamBlock(CosObj stream, Take take)
{
    try {
        if (VqCosObjGetType(stream) != CosStream)
            return StreamWalk::kUnreadable;
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        if (!stm)
            return StreamWalk::kUnreadable;
        // Closes the stream on each way out: the end of the data, a refusal by take, or an error
        // raised while reading.
        struct Closer {
            VqASStm stm;
            ~Closer() { plugshell::Quietly([&] { VqASStmClose(stm); }); }
        } closer{stm};
        std::string block(kAttachCopyBlock, '\0');
        for (;;) {
            const ASUns32 got = VqASStmRead(block.data(), 1, static_cast<ASUns32>(block.size()), stm);
            // The end of the data. An empty stream arrives here at once and is whole, without take
            // having been called.
            if (got < 1)
                return StreamWalk::kWhole;
            if (!take(block.data(), static_cast<std::size_t>(got)))
                return StreamWalk::kRefused;
        }
    } catch (const CVqException&) {
        // Catches core errors only; another exception, such as failed memory allocation, passes on
        // to the caller after the stream is closed.
        return StreamWalk::kUnreadable;
    }
}

// The size an embedded file's parameters give its data; 0 without one.
std::uint64_t StatedSize(CosObj stream)
{
    try {
        const CosObj params = VqCosDictGet(VqCosStreamDict(stream), Atom("Params"));
        if (VqCosObjGetType(params) != CosDict)
            return 0;
        const CosObj size = VqCosDictGet(params, Atom("Size"));
        if (VqCosObjGetType(size) != CosInteger)
            return 0;
        const ASInt32 value = VqCosIntegerValue(size);
        // Zero and negative sizes both become 0, which switches off the length check in
        // CopyStreamInto.
        return value > 0 ? static_cast<std::uint64_t>(value) : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

// Copies the stream's decoded data into the open file: kIncomplete when
// they cannot be read whole, or come out shorter than the size the
// attachment was stored with (a second witness of a cut, for data whose
// coding cannot tell); kNotWritten when the file refuses them.
StreamCopy CopyStreamInto(CosObj stream, vq::sys::File& file)
{
    std::uint64_t copied = 0;
    const StreamWalk walk = ForEachStreamBlock(stream, [&](const char* bytes, std::size_t n) {
        std::size_t written = 0;
        // Counts decoded bytes, which is what Size states, and not the compressed length of the
        // stream.
        copied += n;
        return file.Write(bytes, n, written);
    });
    switch (walk) {
    case StreamWalk::kUnreadable:
        return StreamCopy::kIncomplete;
    case StreamWalk::kRefused:
        return StreamCopy::kNotWritten;
    case StreamWalk::kWhole:
        break;
    }
    // Only a shortfall counts. With Size 1000, data that end after 600 bytes are incomplete, while
    // longer data pass, as they must for files whose stored size was cut to 32 bits.
    if (copied < StatedSize(stream))
        return StreamCopy::kIncomplete;
    // Closing is part of the result, because a write error may show up only when the file is
    // closed.
    return file.Close() ? StreamCopy::kWhole : StreamCopy::kNotWritten;
}

}  // namespace

// Adds to data without clearing it first. On false, data may hold the blocks read before the
// failure, so the caller must not use it as the whole stream.
bool ReadStreamData(CosObj stream, std::string& data)
{
    return ForEachStreamBlock(stream, [&](const char* bytes, std::size_t n) {
               data.append(bytes, n);
               return true;
           }) == StreamWalk::kWhole;
}

StreamCopy SaveStreamToFile(CosObj stream, const char* path)
{
    if (!path || !*path)
        return StreamCopy::kNotWritten;
    // Through a file beside the target, put in its place only when whole.
    const std::string target = path;
    // "out/a.pdf" splits into "out/" and "a.pdf", and a bare "a.pdf" uses the current folder. A
    // path that ends in a slash leaves no name and is refused below.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    // The temporary file is made in the target's own folder, so that putting it in place does not
    // have to move data between file systems.
    if (name.empty() || !vq::sys::CreateUniqueTempFile(folder, "." + name + ".", temp))
        return StreamCopy::kNotWritten;
    vq::sys::File file;
    StreamCopy result = file.Open(temp, vq::sys::File::kWrite) ? CopyStreamInto(stream, file) : StreamCopy::kNotWritten;
    // CopyStreamInto has closed the file by the time it reports kWhole, so the replacement happens
    // with all the data written.
    if (result == StreamCopy::kWhole && !vq::sys::ReplaceFile(temp, target))
        result = StreamCopy::kNotWritten;
    if (result != StreamCopy::kWhole) {
        // The file is closed before it is deleted. This also covers a temporary file that was
        // created but could not be opened, and one that could not replace the target.
        file.Close();
        vq::sys::DeleteFile(temp);
    }
    return result;
}

bool CosStreamSaveToFile(CosObj stream, const char* path) { return SaveStreamToFile(stream, path) == StreamCopy::kWhole; }

const char* OpenCopyMessage(StreamCopy copy)
{
    return copy == StreamCopy::kWhole        ? nullptr
           : copy == StreamCopy::kIncomplete ? kAttachmentIncomplete
                                             : kAttachmentNotCopied;
}

const char* SaveCopyMessage(StreamCopy copy)
{
    return copy == StreamCopy::kWhole        ? nullptr
           : copy == StreamCopy::kIncomplete ? kAttachmentNotSavedIncomplete
                                             : kAttachmentNotSaved;
}

std::string SafeAttachmentFileName(std::string_view storedName)
{
    // Both separators are cut at, whatever the platform, since the name may come from a document
    // made elsewhere. "docs\old/a.txt" becomes "a.txt".
    const std::size_t cut = storedName.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? storedName : storedName.substr(cut + 1));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    // Tested after the cut, so that "docs/" and "docs/.." also end up as "attachment" and the
    // result names a file, not a folder.
    if (name.empty() || name == "." || name == "..")
        name = "attachment";
    return name;
}

StreamCopy ExtractToPrivateFolder(CosObj stream, std::string_view storedName, std::string& path)
{
    const std::string folder = vq::sys::TempDir();
    if (folder.empty())
        return StreamCopy::kNotWritten;
    // The two parts are joined with nothing between them, so the folder has to end in a separator.
    const std::string target = folder + SafeAttachmentFileName(storedName);
    // Made empty first as a private file (mode 0600, a link refused), then
    // filled block by block.
    vq::sys::File file;
    if (!vq::sys::WritePrivateFile(target, std::string()) || !file.Open(target, vq::sys::File::kWrite))
        return StreamCopy::kNotWritten;
    const StreamCopy result = CopyStreamInto(stream, file);
    if (result != StreamCopy::kWhole) {
        // A part-written file is no copy of the attachment: none is left.
        file.Close();
        vq::sys::DeleteFile(target);
        return result;
    }
    // Set only for a whole copy; on the other results the caller's string is unchanged.
    path = target;
    return result;
}

std::string FileSpecName(CosObj fileSpec)
{
    try {
        if (VqCosObjGetType(fileSpec) != CosDict)
            return {};
        // Writers that give the name in Unicode often give F empty or
        // not at all.
        for (const char* key : {"UF", "F", "Unix", "Mac", "DOS"}) {
            // CosStringText gives an empty text for a missing key or a value that is no string, so
            // such an entry simply leads on to the next key.
            std::string name = CosStringText(VqCosDictGet(fileSpec, Atom(key)));
            if (!name.empty())
                return name;
        }
    } catch (const CVqException&) {
    }
    return {};
}

bool GetEmbeddedFile(CosObj fileSpec, CosObj* stream, std::string* name)
{
    try {
        if (VqCosObjGetType(fileSpec) != CosDict)
            return false;
        const CosObj ef = VqCosDictGet(fileSpec, Atom("EF"));
        if (VqCosObjGetType(ef) != CosDict)
            return false;
        CosObj data = VqCosDictGet(ef, Atom("F"));
        // UF is asked only when F holds no stream; when neither does, the specification refers to
        // a file that is not embedded.
        if (VqCosObjGetType(data) != CosStream)
            data = VqCosDictGet(ef, Atom("UF"));
        if (VqCosObjGetType(data) != CosStream)
            return false;
        // Either pointer may be null when the caller does not need that result.
        if (stream)
            *stream = data;
        if (name)
            *name = FileSpecName(fileSpec);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

ASErrorCode GetContentType(const char* path, std::string& mimeType)
{
    if (!path || !vq::sys::SniffMime(path, mimeType))
        return static_cast<ASErrorCode>(vq::sys::GetLastError());
    return 0;
}

char* CosStringToAnsi(CosObj string)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(string, &length);
    // A null value is read as empty text. The block may be null when memory runs out, so the
    // caller has to test it.
    return AttachCoreCopy(vq::sys::PdfTextToUtf8(std::string_view(bytes ? bytes : "", bytes ? length : 0)));
}

std::string CosStringText(CosObj string)
{
    try {
        // Testing the type first lets callers pass whatever a dictionary look-up returned, with no
        // check of their own.
        if (VqCosObjGetType(string) != CosString)
            return {};
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(string, &length);
        return vq::sys::PdfTextToUtf8(std::string_view(bytes ? bytes : "", bytes ? length : 0));
    } catch (const CVqException&) {
        return {};
    }
}

bool DocAllowsAnnotating(AVDoc doc)
{
    try {
        if (!doc)
            doc = VqAVAppGetActiveDoc();
        if (!doc)
            return false;
        const PDDoc pdDoc = VqAVDocGetPDDoc(doc);
        if (!pdDoc)
            return false;
        const ASInt32 permissions = VqPDDocGetPermissions(pdDoc);
        // One of the two bits is enough: 0x24 contains 0x20 and is allowed, while 0x4 contains
        // neither and is not.
        return permissions == -1 || (permissions & 0x8) || (permissions & 0x20);
    } catch (const CVqException&) {
        return false;
    }
}

bool AnnotIsEditable(CosObj annot)
{
    // Asks about the active document, not the one annot belongs to, so annot should come from the
    // active document.
    if (!DocAllowsAnnotating())
        return false;
    try {
        return (VqPDAnnotGetFlags(annot) & 0x80) == 0;
    } catch (const CVqException&) {
        return false;
    }
}

CosObj AnnotFindIRTRoot(CosObj annot)
{
    const ASAtom irt = Atom("IRT");
    // Annotations are indirect: their object numbers name them, whatever
    // handle each look-up gives.
    auto key = [](CosObj obj) { return std::make_pair(VqCosObjGetDoc(obj), VqCosObjGetID(obj)); };
    std::set<std::pair<CosDoc, ASUns32>> visited;
    CosObj current = annot;
    try {
        for (int depth = 0; depth < kMaxReplyDepth; ++depth) {
            // Marks the current annotation as seen before its parent is looked at. An object that
            // is no dictionary ends the walk, so annot itself comes back if it is not one.
            if (VqCosObjGetType(current) != CosDict || !visited.insert(key(current)).second)
                break;
            if (!VqCosDictKnown(current, irt))
                break;
            const CosObj parent = VqCosDictGet(current, irt);
            // Stops below a parent already passed. With A replying to B, B to C and C to A, a walk
            // from A returns C.
            if (VqCosObjGetType(parent) != CosDict || visited.count(key(parent)))
                break;
            current = parent;
        }
    } catch (const CVqException&) {
    }
    // After a core error this is the last annotation reached, not an empty object.
    return current;
}

}  // namespace attachsvc
