#include "core/cos/CVqCosDocSave.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zlib.h>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqCosObjStream.h"
#include "core/cos/CVqCosSerializer.h"
#include "core/cos/CVqXRef.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/cos/security/VqMD5.h"
#include "core/hft/VqProductName.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

// A dictionary's entries in order, each key by its bytes: a key may be
// longer than an atom holds.
std::vector<std::pair<std::string, CosObj>> KeyedEntries(CosObj dict)
{
    std::vector<std::pair<std::string, CosObj>> entries;
    VqCosObjEnum(
        dict,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            ASInt32 length = 0;
            const char* bytes = VqCosNameGetBytes(key, &length);
            static_cast<std::vector<std::pair<std::string, CosObj>>*>(data)->emplace_back(
                std::string(bytes, static_cast<std::size_t>(length)), value);
            return 1;
        },
        &entries);
    return entries;
}

// The progress monitor of a save; every call is skipped without a monitor
// or without that procedure.
class Progress {
public:
    Progress(ASProgressMonitor monitor, void* data) : monitor_(monitor), data_(data) {}
    ~Progress()
    {
        if (begun_ && monitor_->endOperation)
            monitor_->endOperation(data_);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Begin()
    {
        if (monitor_ && monitor_->beginOperation)
            monitor_->beginOperation(data_);
        begun_ = monitor_ != nullptr;
    }
    void SetDuration(ASInt64 duration)
    {
        if (monitor_ && monitor_->setDuration)
            monitor_->setDuration(Clamp(duration), data_);
    }
    void SetValue(ASInt64 value)
    {
        if (monitor_ && monitor_->setCurrValue)
            monitor_->setCurrValue(Clamp(value), data_);
    }
    // A text that cannot be made is skipped.
    void SetText(const char* text)
    {
        if (!monitor_ || !monitor_->setText)
            return;
        ASText t = nullptr;
        try {
            t = VqASTextFromScriptString(text, 0);
        } catch (const CVqException&) {
            return;
        }
        struct Destroy {
            ASText t;
            ~Destroy() { VqASTextDestroy(t); }
        } destroy{t};
        monitor_->setText(t, data_);
    }

private:
    static ASInt32 Clamp(ASInt64 v) { return static_cast<ASInt32>(std::min<ASInt64>(v, 0x7FFFFFFF)); }

    ASProgressMonitor monitor_;
    void* data_;
    bool begun_ = false;
};

// The number and generation of a reference object; 0 and 0 for anything else.
void ReferenceOf(CosObj obj, ASUns32* number, ASUns32* generation)
{
    *number = 0;
    *generation = 0;
    CosType type = CosNull;
    if (CosObjGetOwnType(obj, &type) && type == CosReference)
        CosReferenceGetValue(obj, number, generation);
}

// Puts a reference to (number, generation) under key unless the value there
// is already one.
void PutReference(CosDoc doc, CosObj dict, ASAtom key, ASUns32 number, ASUns32 generation)
{
    ASUns32 n = 0;
    ASUns32 g = 0;
    ReferenceOf(VqCosDictGet(dict, key), &n, &g);
    if (n == number && g == generation)
        return;
    VqCosDictPut(dict, key, VqCosNewReference(doc, number, static_cast<ASUns16>(generation)));
}

void PutInteger(CosDoc doc, CosObj dict, ASAtom key, ASInt32 value)
{
    const CosObj current = VqCosDictGet(dict, key);
    CosType type = CosNull;
    if (CosObjGetOwnType(current, &type) && type == CosInteger && VqCosIntegerValue(current) == value)
        return;
    VqCosDictPut(dict, key, VqCosNewInteger(doc, 0, value));
}

// An FDF header the caller asks for ("%FDF-1.2"): printable text on one line.
bool IsFdfHeader(const char* text)
{
    if (!text || std::strncmp(text, "%FDF-", 5) != 0)
        return false;
    std::size_t n = 0;
    for (; text[n]; ++n)
        if (n >= 64 || static_cast<unsigned char>(text[n]) < 0x20 || static_cast<unsigned char>(text[n]) > 0x7E)
            return false;
    return true;
}

// The header: "%PDF-major.minor" (or the caller's FDF header), a carriage
// return, and a comment of four bytes above 127 so that transfers treat the
// file as binary.
bool WriteHeader(CVqCosOutput& out, ASUns32 version, const char* headerText)
{
    std::string header;
    if (IsFdfHeader(headerText)) {
        header = headerText;
    } else {
        header = "%PDF-" + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
    }
    header += '\r';
    header += "\x25\xE2\xE3\xCF\xD3\x0D\x0A";
    if (!out.Write(header)) {
        VQ_REPORT_PREVIOUS("Cannot write PDF header to file, due the preview error.");
        return false;
    }
    return true;
}

// The slots of one run of consecutive object numbers, formatted into the
// cross-reference text when the run closes.
class XRefText {
public:
    void Add(ASUns32 number, ASInt64 offset, ASUns16 generation, ASUns8 mark)
    {
        if (first_ < 0)
            first_ = number;
        offsets_.push_back(offset);
        generations_.push_back(generation);
        marks_.push_back(mark);
    }
    void Close()
    {
        const auto n = static_cast<ASInt64>(offsets_.size());
        if (n > 0) {
            const std::size_t size =
                FormatXRefSubsection(first_, n, offsets_.data(), generations_.data(), marks_.data(), nullptr);
            const std::size_t at = text_.size();
            text_.resize(at + size);
            FormatXRefSubsection(first_, n, offsets_.data(), generations_.data(), marks_.data(), text_.data() + at);
        }
        first_ = -1;
        offsets_.clear();
        generations_.clear();
        marks_.clear();
    }
    const std::string& Text() const { return text_; }

private:
    ASInt64 first_ = -1;
    std::vector<ASInt64> offsets_;
    std::vector<ASUns16> generations_;
    std::vector<ASUns8> marks_;
    std::string text_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Cross-reference subsections and garbage collection

std::size_t FormatXRefSubsection(ASInt64 first, ASInt64 count, const ASInt64* offsets, const ASUns16* generations,
                                 const ASUns8* marks, char* output)
{
    if (count <= 0)
        return 0;
    const std::string head = std::to_string(first) + ' ' + std::to_string(count) + "\r\n";
    const std::size_t headLength = head.size();
    const std::size_t total = headLength + 20 * static_cast<std::size_t>(count);
    if (!output)
        return total;
    std::memcpy(output, head.data(), headLength);
    char* out = output + headLength;
    for (ASInt64 i = 0; i < count; ++i, out += 20) {
        // "%010lu %05u %c\r\n"
        ASUns64 offset = static_cast<ASUns64>(offsets[i]);
        for (int d = 9; d >= 0; --d, offset /= 10)
            out[d] = static_cast<char>('0' + offset % 10);
        out[10] = ' ';
        unsigned generation = generations[i];
        for (int d = 15; d >= 11; --d, generation /= 10)
            out[d] = static_cast<char>('0' + generation % 10);
        out[16] = ' ';
        out[17] = marks[i] == 1 ? 'n' : 'f';
        out[18] = '\r';
        out[19] = '\n';
    }
    return total;
}

namespace {

// Walks the elements on `work` and everything they hold. A reference is
// handed to `follow`, which pushes the object it names when that one is to
// be walked too. `skipLength`: a stream's Length is not followed, for a save
// that writes every Length as the count of the bytes that follow.
template <class Follow>
void WalkElements(CVqCosManagement* store, std::vector<ASUns32>& work, bool skipLength, Follow follow)
{
    const ASAtom lengthKey = VqAtom(VqPredefinedAtom::Length);
    while (!work.empty()) {
        const ASUns32 index = work.back();
        work.pop_back();
        const CosElement* e = index ? store->GetElement(index) : nullptr;
        if (!e)
            continue;
        switch (e->type) {
        case CosReference:
            follow(*e, work);
            break;
        case CosDict:
        case CosArray: {
            const CosListRecord* list = e->value ? store->GetListRecord(e->value) : nullptr;
            if (!list)
                break;
            // Dictionary keys are names and reach nothing.
            const bool dict = e->type == CosDict;
            for (ASUns32 i = 0; i < list->count; ++i)
                work.push_back(dict ? list->items[2 * i + 1] : list->items[i]);
            break;
        }
        case CosStream: {
            const CVqCosStreamRecord* r = store->GetStreamRecord(e);
            const CosElement* dict = r && r->dict.id ? store->GetElement(r->dict.id) : nullptr;
            const CosListRecord* list =
                dict && dict->type == CosDict && dict->value ? store->GetListRecord(dict->value) : nullptr;
            if (!list)
                break;
            for (ASUns32 i = 0; i < list->count; ++i) {
                const ASUns32 keyIndex = list->items[2 * i];
                const CosElement* key = skipLength && keyIndex ? store->GetElement(keyIndex) : nullptr;
                if (key && key->type == CosName && key->value == lengthKey)
                    continue;
                work.push_back(list->items[2 * i + 1]);
            }
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace

void CosGarbageCollect(CosObj root, std::vector<ASUns8>& marks, ASProgressMonitor monitor, void* monitorData)
{
    CVqCosManagement* store = CosDocStore(root.doc);
    CVqXRef* xref = store ? root.doc->GetXRef() : nullptr;
    if (!xref)
        return;
    // A reference met for the first time adds the direct object it names, so
    // each number's object is walked once.
    // A full save writes a stream's Length as the count of the bytes that
    // follow: an indirect one that nothing else names goes.
    std::vector<ASUns32> work{root.id};
    WalkElements(store, work, true, [&](const CosElement& e, std::vector<ASUns32>& next) {
        const ASUns32 number = e.value;
        if (number >= marks.size()) {
            VQ_REPORT("Object reference out of bounds.", kVqWarnSyntaxBadReference, 0);
            return;
        }
        if (marks[number])
            return;
        marks[number] = 1;
        if (monitor && monitor->setCurrValue && monitor->getCurrValue)
            monitor->setCurrValue(monitor->getCurrValue(monitorData) + 1, monitorData);
        CosObj direct;
        if (!xref->LoadObject(number, static_cast<ASUns16>(e.extra), &direct)) {
            VQ_REPORT("Exception raised in function GarbageCollectRecursive.", VqASGetLastErrorCode(), 0);
            return;
        }
        if (direct.id)
            next.push_back(direct.id);
    });
}

void CosMarkReachableNew(CosObj trailer, const std::vector<ASUns32>& roots, const std::vector<ASUns8>& isNew,
                         std::vector<ASUns8>& marks)
{
    CVqCosManagement* store = CosDocStore(trailer.doc);
    CVqXRef* xref = store ? trailer.doc->GetXRef() : nullptr;
    if (!xref)
        return;
    std::vector<ASUns32> work(roots);
    work.push_back(trailer.id);
    WalkElements(store, work, false, [&](const CosElement& e, std::vector<ASUns32>& next) {
        // Objects of the file are written when changed, and those not
        // changed refer to nothing made since: only new ones are walked.
        const ASUns32 number = e.value;
        if (number >= marks.size() || !isNew[number] || marks[number])
            return;
        marks[number] = 1;
        CosObj direct;
        if (xref->GetObject(number, &direct) && direct.id)
            next.push_back(direct.id);
    });
}

namespace {

// Certificate security keeps EncryptMetadata in the crypt filter that StmF
// names rather than in the encryption dictionary itself; readers key the
// metadata by it, so the writer must too.
bool StreamFilterEncryptsMetadata(CosObj encrypt)
{
    const CosObj name = VqCosDictGet(encrypt, VqASAtomFromString("StmF"));
    const CosObj filters = VqCosDictGet(encrypt, VqASAtomFromString("CF"));
    if (VqCosObjGetType(name) != CosName || VqCosObjGetType(filters) != CosDict)
        return true;
    const CosObj filter = VqCosDictGet(filters, VqCosNameValue(name));
    if (VqCosObjGetType(filter) != CosDict)
        return true;
    const CosObj flag = VqCosDictGet(filter, Atom(VqPredefinedAtom::EncryptMetadata));
    return VqCosObjGetType(flag) != CosBoolean || VqCosBooleanValue(flag) != 0;
}

}  // namespace


// ---------------------------------------------------------------------------
// The compact full save: object streams, a cross-reference stream, and
// streams compressed with Flate

namespace {

// Objects to an object stream, as other writers pack them; random access to
// one object then decodes little besides it.
constexpr std::size_t kObjectsPerStream = 100;
// Data inflated beyond this is written as it is stored: the writer holds a
// stream's data whole, and a few bytes of hostile Flate data can claim
// gigabytes.
constexpr std::size_t kMaxRecodedBytes = 64u << 20;

// zlib at its best: files written compact are written once and read often.
bool CompactDeflate(const char* data, std::size_t size, std::string& out)
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        return false;
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    try {
        out.resize(deflateBound(&z, static_cast<uLong>(size)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return false;
    out.resize(z.total_out);
    return true;
}

// One complete zlib stream; false for damaged or truncated data and for
// data that inflate beyond limit.
bool CompactInflate(const std::string& data, std::string& out, std::size_t limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    out.clear();
    char piece[64 * 1024];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        const int r = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof piece - z.avail_out;
        if (out.size() + got > limit)
            return false;
        try {
            out.append(piece, got);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (r == Z_STREAM_END)
            return true;
        if (r != Z_OK || (got == 0 && z.avail_in == 0))
            return false;
    }
}

struct CompactStmHolder {
    VqASStm stm = nullptr;
    ~CompactStmHolder() { VqASStmClose(stm); }
};

// A stream's data read whole: stored (mode 0) or decoded (mode 2); false
// when they cannot be read or exceed limit.
bool ReadStreamWhole(CosObj stream, ASInt32 mode, std::string& out, std::size_t limit)
{
    out.clear();
    try {
        CompactStmHolder opened{VqCosStreamOpenStm(stream, mode)};
        char piece[64 * 1024];
        for (;;) {
            const ASUns32 got = VqASStmRead(piece, 1, sizeof piece, opened.stm);
            if (got == 0)
                return true;
            if (out.size() + got > limit)
                return false;
            out.append(piece, got);
        }
    } catch (const CVqException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// An object or cross-reference stream of the file read: it describes that
// file only, and the compact save writes its own in its place.
bool IsTableStream(CosObj stream)
{
    const CosObj type = VqCosDictGet(VqCosStreamDict(stream), VqAtom(VqPredefinedAtom::Type));
    if (VqCosObjGetType(type) != CosName)
        return false;
    const ASAtom kind = VqCosNameValue(type);
    return kind == VqASAtomFromString("ObjStm") || kind == VqASAtomFromString("XRef");
}

// Bytes a big-endian field needs for value.
int XRefFieldWidth(ASUns64 value)
{
    int width = 1;
    while (width < 8 && value >> (8 * width))
        ++width;
    return width;
}

}  // namespace

// Writes the objects of a compact full save as they come, under the numbers
// of a renumbering (CompactNumbers): streams at the top level (their data
// compressed where that makes them smaller), other objects gathered into
// object streams, and at the end the cross-reference stream with the
// trailer's entries.
class CVqCosCompactWriter {
public:
    CVqCosCompactWriter(CVqCosManagement& store, CVqCosOutput& out, ASInt64 base,
                        const CVqCosSerializer::Renumbering& renumbering, ASUns32 firstFree)
        : out_(out), serializer_(store, out), packed_(&body_), packer_(store, packed_), renumbering_(renumbering),
          base_(base), next_(firstFree)
    {
        serializer_.SetRenumbering(&renumbering_);
        packer_.SetRenumbering(&renumbering_);
        const ASUns32 count = firstFree;
        entries_.resize(count);
        if (count > 0)
            entries_[0] = {0, 0, 65535};
        filter_ = VqASAtomFromString("Filter");
        decodeParms_ = VqASAtomFromString("DecodeParms");
        type_ = VqASAtomFromString("Type");
        for (const char* name : {"ASCIIHexDecode", "ASCII85Decode", "LZWDecode", "RunLengthDecode"})
            generic_.push_back(VqASAtomFromString(name));
        flate_ = VqASAtomFromString("FlateDecode");
    }

    // One object of the document, by its number in the file read; false
    // (recorded) when the output failed. What the renumbering leaves out
    // (the file's own object and cross-reference streams) is not written.
    bool Add(ASUns32 old, CosObj obj)
    {
        const ASUns32 number = old < renumbering_.numbers.size() ? renumbering_.numbers[old] : 0;
        if (number == 0)
            return true;
        CosType type = CosNull;
        CosObjGetOwnType(obj, &type);
        if (type == CosStream) {
            // A stream the same as one written before shares its number.
            if (number < entries_.size() && entries_[number].type == 1)
                return true;
            return WriteStream(number, 0, obj);
        }
        const auto offset = static_cast<ASUns32>(packed_.Position() - batchStart_);
        if (!packer_.WriteObject(obj, nullptr, 0, CVqCosSerializer::ChangedFlags::kKeep) || !packed_.Put('\n'))
            return false;
        batch_.emplace_back(number, offset);
        if (batch_.size() >= kObjectsPerStream)
            return FlushBatch();
        return true;
    }

    // The last object stream, the cross-reference stream with the trailer's
    // entries (all but those that describe a table), startxref and %%EOF.
    bool Finish(CosObj trailer)
    {
        if (!FlushBatch())
            return false;
        const ASUns32 self = next_++;
        entries_.resize(next_);
        const ASInt64 offset = out_.Position() - base_;
        entries_[self] = {1, static_cast<ASUns64>(offset), 0};
        ASUns64 most2 = 0;
        ASUns64 most3 = 0;
        for (const Entry& e : entries_) {
            most2 = std::max(most2, e.field2);
            most3 = std::max(most3, e.field3);
        }
        const int w2 = XRefFieldWidth(most2);
        const int w3 = XRefFieldWidth(most3);
        const std::size_t row = 1 + static_cast<std::size_t>(w2 + w3);
        // Rows under the PNG Up predictor: offsets that grow slowly leave
        // mostly zeros for Flate.
        std::string rows((row + 1) * entries_.size(), '\0');
        std::vector<unsigned char> previous(row, 0);
        std::vector<unsigned char> current(row, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            current[0] = e.type;
            for (int b = 0; b < w2; ++b)
                current[1 + b] = static_cast<unsigned char>(e.field2 >> (8 * (w2 - 1 - b)));
            for (int b = 0; b < w3; ++b)
                current[1 + w2 + b] = static_cast<unsigned char>(e.field3 >> (8 * (w3 - 1 - b)));
            char* out = rows.data() + i * (row + 1);
            out[0] = 2;
            for (std::size_t b = 0; b < row; ++b)
                out[1 + b] = static_cast<char>(current[b] - previous[b]);
            previous.swap(current);
        }
        std::string data;
        if (!CompactDeflate(rows.data(), rows.size(), data)) {
            VQ_REPORT("Cannot save CosDoc, due cannot compress its cross-reference stream.", kVqErrInternalError, 0);
            return false;
        }
        if (!out_.WriteInt(self) || !out_.Write(std::string_view(" 0 obj\n<</Type /XRef\r/Size ")) || !out_.WriteInt(next_) ||
            !out_.Write(std::string_view("\r/W [1 ")) || !out_.WriteInt(w2) || !out_.Put(' ') || !out_.WriteInt(w3) ||
            !out_.Write(std::string_view("]\r/Filter /FlateDecode\r/DecodeParms <</Columns ")) || !out_.WriteInt(row) ||
            !out_.Write(std::string_view(" /Predictor 12>>\r/Length ")) || !out_.WriteInt(static_cast<ASInt64>(data.size())) ||
            !out_.Put('\r'))
            return false;
        // The trailer's own entries; those that describe a table or a
        // previous section have no place in a stream that replaces them.
        std::vector<std::pair<std::string, CosObj>> entries;
        if (!Entries(trailer, entries))
            return false;
        for (const auto& [name, value] : entries) {
            if (name == "Size" || name == "Prev" || name == "XRefStm" || name == "Type" || name == "W" ||
                name == "Index" || name == "Filter" || name == "DecodeParms" || name == "Length")
                continue;
            if (!WriteName(name) || !out_.Put(' ') ||
                !serializer_.WriteObject(value, nullptr, 0, CVqCosSerializer::ChangedFlags::kKeep) || !out_.Put('\r'))
                return false;
        }
        return out_.Write(std::string_view(">>stream\n")) && out_.Write(data) && out_.Write(std::string_view("\nendstream\nendobj\n")) &&
               out_.Write(std::string_view("startxref\r\n")) && out_.WriteInt(offset) && out_.Write(std::string_view("\r\n%%EOF\r\n"));
    }

private:
    struct Entry {
        ASUns8 type = 0;
        ASUns64 field2 = 0;
        ASUns64 field3 = 0;
    };
    enum class Recode { kAsStored, kCompress, kRecompressFlate, kDecode };

    static bool Entries(CosObj dict, std::vector<std::pair<std::string, CosObj>>& entries)
    {
        try {
            entries = KeyedEntries(dict);
            return true;
        } catch (const CVqException&) {
            VQ_REPORT_PREVIOUS("Cannot save CosObj, due cannot read its dictionary.");
            return false;
        }
    }

    // A name with #XX for every byte that is not a regular character.
    bool WriteName(const std::string& text)
    {
        std::string name = "/";
        static const char* const kHex = "0123456789ABCDEF";
        for (const unsigned char c : text) {
            if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c)) {
                name += '#';
                name += kHex[c >> 4];
                name += kHex[c & 15];
            } else {
                name += static_cast<char>(c);
            }
        }
        return out_.Write(name);
    }

    bool WriteTop(ASUns32 number, ASUns16 generation, CosObj obj)
    {
        const ASInt64 offset = out_.Position() - base_;
        if (!Place(number, offset, generation))
            return false;
        return out_.WriteInt(number) && out_.Put(' ') && out_.WriteInt(generation) && out_.Write(std::string_view(" obj\n")) &&
               serializer_.WriteObject(obj, nullptr, 0, CVqCosSerializer::ChangedFlags::kKeep) &&
               out_.Write(std::string_view("\nendobj\n"));
    }

    bool Place(ASUns32 number, ASInt64 offset, ASUns16 generation)
    {
        if (offset > kMaxXRefOffset) {
            VQ_REPORT("Cannot save CosDoc, due the file grows beyond what its cross-reference table can address.",
                      kVqErrInternalError, 0);
            return false;
        }
        if (number >= entries_.size())
            entries_.resize(number + 1);
        entries_[number] = {1, static_cast<ASUns64>(offset), generation};
        return true;
    }

    bool IsName(CosObj obj, ASAtom* atom)
    {
        if (VqCosObjGetType(obj) != CosName)
            return false;
        *atom = VqCosNameValue(obj);
        return true;
    }

    // What the writer does with a stream's data, by its filters. External
    // data and metadata (which other programs read without a PDF reader)
    // stay as stored.
    Recode Classify(CosObj dict)
    {
        if (VqCosDictKnown(dict, VqASAtomFromString("F")))
            return Recode::kAsStored;
        ASAtom atom = ASAtomNull;
        if (IsName(VqCosDictGet(dict, type_), &atom) && atom == VqASAtomFromString("Metadata"))
            return Recode::kAsStored;
        const CosObj filter = VqCosDictGet(dict, filter_);
        std::vector<ASAtom> filters;
        if (IsName(filter, &atom)) {
            filters.push_back(CosFilterFullName(atom));
        } else if (VqCosObjGetType(filter) == CosArray) {
            for (ASInt32 i = 0; i < VqCosArrayLength(filter); ++i) {
                if (!IsName(VqCosArrayGet(filter, i), &atom))
                    return Recode::kAsStored;
                filters.push_back(CosFilterFullName(atom));
            }
        } else if (VqCosObjGetType(filter) != CosNull) {
            return Recode::kAsStored;
        }
        if (filters.empty())
            return VqCosObjGetType(VqCosDictGet(dict, decodeParms_)) == CosNull ? Recode::kCompress
                                                                               : Recode::kAsStored;
        if (filters.size() == 1 && filters[0] == flate_)
            return Recode::kRecompressFlate;
        for (const ASAtom f : filters)
            if (f != flate_ && std::find(generic_.begin(), generic_.end(), f) == generic_.end())
                return Recode::kAsStored;
        return Recode::kDecode;
    }

    bool WriteStream(ASUns32 number, ASUns16 generation, CosObj obj)
    {
        const CosObj dict = VqCosStreamDict(obj);
        const Recode recode = Classify(dict);
        std::string stored;
        std::string plain;
        std::string packed;
        bool better = false;
        if (recode != Recode::kAsStored && ReadStreamWhole(obj, 0, stored, kMaxRecodedBytes)) {
            if (recode == Recode::kCompress)
                better = CompactDeflate(stored.data(), stored.size(), packed);
            else if (recode == Recode::kRecompressFlate)
                // Only the Flate layer is made again: a predictor the data
                // carry stays valid under the same DecodeParms.
                better = CompactInflate(stored, plain, kMaxRecodedBytes) && CompactDeflate(plain.data(), plain.size(), packed);
            else
                better = ReadStreamWhole(obj, 2, plain, kMaxRecodedBytes) &&
                         CompactDeflate(plain.data(), plain.size(), packed);
            better = better && packed.size() < stored.size();
        }
        if (!better)
            return WriteTop(number, generation, obj);

        std::vector<std::pair<std::string, CosObj>> entries;
        if (!Entries(dict, entries))
            return false;
        const bool keepFilters = recode == Recode::kRecompressFlate;
        const ASInt64 offset = out_.Position() - base_;
        if (!Place(number, offset, generation))
            return false;
        if (!out_.WriteInt(number) || !out_.Put(' ') || !out_.WriteInt(generation) || !out_.Write(std::string_view(" obj\n<<")))
            return false;
        for (const auto& [key, value] : entries) {
            if (key == "Length" || (!keepFilters && (key == "Filter" || key == "DecodeParms")))
                continue;
            if (!WriteName(key) || !out_.Put(' ') ||
                !serializer_.WriteObject(value, nullptr, 0, CVqCosSerializer::ChangedFlags::kKeep) || !out_.Put('\r'))
                return false;
        }
        if (!keepFilters && !out_.Write(std::string_view("/Filter /FlateDecode\r")))
            return false;
        return out_.Write(std::string_view("/Length ")) && out_.WriteInt(static_cast<ASInt64>(packed.size())) &&
               out_.Write(std::string_view(">>stream\n")) && out_.Write(packed) && out_.Write(std::string_view("\nendstream\nendobj\n"));
    }

    bool FlushBatch()
    {
        if (batch_.empty())
            return true;
        if (!packed_.Flush())
            return false;
        std::string head;
        for (const auto& [number, offset] : batch_) {
            head += std::to_string(number);
            head += ' ';
            head += std::to_string(offset);
            head += ' ';
        }
        head.back() = '\n';
        const std::string all = head + body_;
        std::string data;
        if (!CompactDeflate(all.data(), all.size(), data)) {
            VQ_REPORT("Cannot save CosDoc, due cannot compress an object stream.", kVqErrInternalError, 0);
            return false;
        }
        const ASUns32 self = next_++;
        const ASInt64 offset = out_.Position() - base_;
        if (!Place(self, offset, 0))
            return false;
        for (std::size_t i = 0; i < batch_.size(); ++i)
            entries_[batch_[i].first] = {2, self, i};
        if (!out_.WriteInt(self) || !out_.Write(std::string_view(" 0 obj\n<</Type /ObjStm\r/N ")) ||
            !out_.WriteInt(static_cast<ASInt64>(batch_.size())) || !out_.Write(std::string_view("\r/First ")) ||
            !out_.WriteInt(static_cast<ASInt64>(head.size())) || !out_.Write(std::string_view("\r/Filter /FlateDecode\r/Length ")) ||
            !out_.WriteInt(static_cast<ASInt64>(data.size())) || !out_.Write(std::string_view(">>stream\n")) ||
            !out_.Write(data) || !out_.Write(std::string_view("\nendstream\nendobj\n")))
            return false;
        batch_.clear();
        body_.clear();
        batchStart_ = packed_.Position();
        return true;
    }

    CVqCosOutput& out_;
    CVqCosSerializer serializer_;
    std::string body_;
    CVqCosOutput packed_;
    CVqCosSerializer packer_;
    const CVqCosSerializer::Renumbering& renumbering_;
    ASInt64 base_;
    ASUns32 next_;
    std::vector<Entry> entries_;
    std::vector<std::pair<ASUns32, ASUns32>> batch_;
    ASInt64 batchStart_ = 0;
    ASAtom filter_, decodeParms_, type_, flate_;
    std::vector<ASAtom> generic_;
};

namespace {

// What makes two streams the same: their dictionary's entries but Length,
// as written, and their data as stored; false when they cannot be read.
bool StreamIdentity(CVqCosManagement& store, CosObj stream, std::string& identity)
{
    identity.clear();
    const CosObj dict = VqCosStreamDict(stream);
    std::vector<std::pair<std::string, CosObj>> entries;
    try {
        entries = KeyedEntries(dict);
    } catch (const CVqException&) {
        return false;
    }
    CVqCosOutput out(&identity);
    CVqCosSerializer serializer(store, out);
    for (const auto& [name, value] : entries) {
        if (name == "Length")
            continue;
        if (!out.Write(name) || !out.Put(' ') ||
            !serializer.WriteObject(value, nullptr, 0, CVqCosSerializer::ChangedFlags::kKeep) || !out.Put('\n'))
            return false;
    }
    if (!out.Flush())
        return false;
    // The dictionary's bytes, then the data after a separator no name holds.
    identity += '\0';
    std::string data;
    if (!ReadStreamWhole(stream, 0, data, kMaxRecodedBytes))
        return false;
    identity += data;
    return true;
}

}  // namespace

// The numbers of a compact save: the objects packed into object streams
// first, then the streams, each group in the order of the file read, so
// that the rows of the cross-reference stream run in two even sequences the
// Up predictor leaves almost all zeros (numbers in the old order would
// alternate between the two kinds on every other row). A stream the same
// as one before it (an image a producer embedded once per page) takes that
// one's number and is not written again. Returns the first number left
// free, for the object streams.
static ASUns32 CompactNumbers(CVqCosManagement& store, CVqXRef* xref, const std::vector<ASUns8>& marks,
                              CVqCosSerializer::Renumbering& renumbering)
{
    const ASUns32 count = xref->GetCount();
    renumbering.numbers.assign(count, 0);
    renumbering.generations.assign(count, 0);
    std::vector<ASUns32> streams;
    ASUns32 next = 1;
    for (ASUns32 p = 1; p < count && p < marks.size(); ++p) {
        const XRefEntry* entry = xref->PeekEntry(p);
        CosObj obj;
        if (!entry->used || !marks[p] || !xref->LoadObject(p, entry->generation, &obj))
            continue;
        renumbering.generations[p] = entry->generation;
        CosType type = CosNull;
        CosObjGetOwnType(obj, &type);
        if (type != CosStream)
            renumbering.numbers[p] = next++;
        else if (!IsTableStream(obj))
            streams.push_back(p);
    }
    // Streams by a hash of what they are; a match is compared in full.
    std::unordered_map<std::size_t, std::vector<ASUns32>> seen;
    std::string identity;
    std::string other;
    for (const ASUns32 p : streams) {
        CosObj obj;
        std::size_t hash = 0;
        bool known = xref->LoadObject(p, renumbering.generations[p], &obj) && StreamIdentity(store, obj, identity);
        if (known) {
            hash = std::hash<std::string>{}(identity);
            for (const ASUns32 q : seen[hash]) {
                CosObj first;
                if (xref->LoadObject(q, renumbering.generations[q], &first) && StreamIdentity(store, first, other) &&
                    other == identity) {
                    renumbering.numbers[p] = renumbering.numbers[q];
                    break;
                }
            }
        }
        if (renumbering.numbers[p] != 0)
            continue;
        renumbering.numbers[p] = next++;
        if (known)
            seen[hash].push_back(p);
    }
    return next;
}

// ---------------------------------------------------------------------------
// The writer

void CVqCosDoc::RenewSecondID(const ASUns8 written[kMD5DigestLength])
{
    const CosObj id = VqCosDictGet(trailer_, Atom(VqPredefinedAtom::ID));
    if (VqCosObjGetType(id) != CosArray || VqCosObjIsIndirect(id) || VqCosArrayLength(id) < 2 ||
        VqCosObjGetType(VqCosArrayGet(id, 0)) != CosString)
        return;
    // The digest of what this save wrote, and of the identifier it replaces,
    // so that a save of other content never gives the same second string.
    MD5Context context;
    MD5Init(&context);
    const CosObj before = VqCosArrayGet(id, 1);
    if (VqCosObjGetType(before) == CosString) {
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(before, &length);
        MD5Update(&context, reinterpret_cast<const ASUns8*>(bytes), length);
    }
    MD5Update(&context, written, kMD5DigestLength);
    ASUns8 second[kMD5DigestLength];
    MD5Final(&context, second);
    const CosObj renewed = VqCosNewString(this, 0, reinterpret_cast<const char*>(second), kMD5DigestLength);
    VqCosStringSetHexFlag(renewed, 1);
    VqCosArrayPut(id, 1, renewed);
}

ASBool CVqCosDoc::Write(VqASFile file, ASUns32 flags, const CosDocSaveParamsRec* params, bool ownFile)
{
    const bool full = (flags & kCosSaveFullSave) != 0;
    const bool collect = full && (flags & kCosSaveGarbageCollect) != 0;
    bool compact = full && (flags & kCosSaveCompressed) != 0;
    Progress progress(params->monitor, params->monitorData);
    progress.Begin();
    CVqXRef* xref = xref_.get();
    CVqCosManagement* store = store_.get();
    if (!xref || !store) {
        VQ_REPORT("Cannot save CosDoc, due it is not open.", kVqErrInternalError, 0);
        return false;
    }
    // A save may renumber and relink objects: indexes kept of them go stale.
    store->NoteEdit();
    try {
        ASUns32 rootNumber = 0, rootGeneration = 0, infoNumber = 0, infoGeneration = 0;
        ReferenceOf(VqCosDictGet(trailer_, Atom(VqPredefinedAtom::Root)), &rootNumber, &rootGeneration);
        // A file whose catalog is not an indirect object opens nowhere.
        if (rootNumber == 0) {
            VQ_REPORT("Cannot save CosDoc, due its catalog is not an indirect object.", kVqErrPDBadRoot, 0);
            return false;
        }
        // A trailer without Info gets one, which is then saved like any new
        // object; its Creator names the program, not the library's file.
        const ASAtom infoKey = Atom(VqPredefinedAtom::Info);
        if (!VqCosDictKnown(trailer_, infoKey)) {
            const CosObj info = VqCosNewDict(this, 1, 1);
            VqCosDictPut(info, VqASAtomFromString("Creator"),
                         VqCosNewString(this, 0, kVqProductName, static_cast<ASInt32>(std::strlen(kVqProductName))));
            VqCosDictPut(trailer_, infoKey, info);
        }
        ReferenceOf(VqCosDictGet(trailer_, infoKey), &infoNumber, &infoGeneration);
        // Whether what is written differs from what was read: changed or new
        // objects (the Info just made among them); a trailer changed on its
        // own, such as a new ID, changes no content.
        const bool changed = ObjectsChanged();

        ASUns32 encryptNumber = 0, encryptGeneration = 0;
        bool encryptMetadata = true;
        const CosObj encrypt = VqCosDictGet(trailer_, Atom(VqPredefinedAtom::Encrypt));
        if (!CosObjIsNull(encrypt)) {
            encryptNumber = VqCosObjGetID(encrypt);
            encryptGeneration = VqCosObjGetGeneration(encrypt);
            const ASAtom metadataKey = Atom(VqPredefinedAtom::EncryptMetadata);
            if (VqCosDictKnown(encrypt, metadataKey))
                encryptMetadata = VqCosBooleanValue(VqCosDictGet(encrypt, metadataKey)) != 0;
            else
                encryptMetadata = StreamFilterEncryptsMetadata(encrypt);
        }
        CVqSecurity* handler = saveSecurity_;
        const bool encrypting = handler && params->fileKeyLength != 0;
        // Strings inside object streams are encrypted with their stream, not
        // one by one: an encrypted file keeps the classic layout.
        compact = compact && !encrypting;

        const ASUns32 count = xref->GetCount();
        std::vector<ASUns8> marks;
        if (full) {
            marks.assign(count, collect ? 0 : 1);
            if (collect) {
                progress.SetDuration(count);
                progress.SetText("Removing unused objects...");
                CosGarbageCollect(trailer_, marks, params->monitor, params->monitorData);
                progress.SetValue(count);
            }
            if (count > 0)
                marks[0] = 0;
        }
        // An incremental save writes what changed; of the objects made since
        // the file was read, only those that something written refers to
        // (a font or stream that only an undone edit used stays out).
        std::vector<ASUns8> changedNow, isNew, reached;
        if (!full) {
            changedNow.assign(count, 0);
            isNew.assign(count, 0);
            reached.assign(count, 0);
            writtenNew_.resize(count, false);
            std::vector<ASUns32> roots;
            for (ASUns32 p = 1; p < count; ++p) {
                const XRefEntry* entry = xref->PeekEntry(p);
                if (!entry->used || entry->objectIndex == CVqXRef::kNoObject)
                    continue;
                CosObj obj;
                if (!xref->GetObject(p, &obj))
                    continue;
                ASUns16 changed = 0;
                if (!CosObjGetChangeState(obj, &changed))
                    changed = 1;
                changedNow[p] = changed ? 1 : 0;
                isNew[p] = !entry->inObjStm && entry->offset == 0 && !writtenNew_[p];
                if (changed && !isNew[p] && obj.id)
                    roots.push_back(obj.id);
            }
            CosMarkReachableNew(trailer_, roots, isNew, reached);
        }
        progress.SetDuration(count);
        progress.SetText("Saving objects...");

        const ASInt64 start = VqASFileGetEOF64(file);
        CVqCosOutput out(file, start);
        out.StartDigest();
        CVqCosSerializer serializer(*store, out);
        // Only a save into the document's own file makes what it wrote
        // unchanged, and only once everything is written.
        const auto flagMode = ownFile && !full ? CVqCosSerializer::ChangedFlags::kCollect
                                               : CVqCosSerializer::ChangedFlags::kKeep;
        std::vector<ASUns32> written;
        const ASInt64 base = full ? start : xref->GetHeaderOffset();
        // The header never says less than the file's version, nor less than
        // what it uses: object and cross-reference streams came with 1.5,
        // and each encryption scheme with its own version.
        constexpr ASUns32 kCompactVersion = (1u << 16) | 5u;
        ASUns32 headerVersion = compact ? std::max(version_, kCompactVersion) : version_;
        if (encrypting)
            headerVersion = std::max(headerVersion, CVqSecurity::VersionNeededBy(encrypt));
        if (full && !WriteHeader(out, headerVersion, params->header))
            return false;
        std::unique_ptr<CVqCosCompactWriter> compactWriter;
        CVqCosSerializer::Renumbering renumbering;
        if (compact) {
            const ASUns32 firstFree = CompactNumbers(*store, xref, marks, renumbering);
            compactWriter = std::make_unique<CVqCosCompactWriter>(*store, out, base, renumbering, firstFree);
        }
        const bool trailerChanged = CosObjIsChanged(trailer_) != 0;

        XRefText xrefText;
        if (full)
            xrefText.Add(0, 0, 65535, 0);
        const ASAtom typeKey = Atom(VqPredefinedAtom::Type);
        const ASAtom metadataName = Atom(VqPredefinedAtom::Metadata);
        // "p g obj", the body, "endobj", and its entry.
        auto writeObject = [&](ASUns32 p, ASUns16 generation, CosObj obj) -> bool {
            const ASInt64 offset = out.Position() - base;
            if (offset > kMaxXRefOffset) {
                VQ_REPORT("Cannot save CosDoc, due the file grows beyond what its cross-reference table can address.",
                          kVqErrInternalError, 0);
                return false;
            }
            CVqSecurity::SaveKey saveKey;
            bool keyed = false;
            if (encrypting && p != encryptNumber) {
                if (!handler->MakeSaveKey(p, encryptNumber, params->cryptMethod, params->fileKeyLength, &saveKey,
                                          generation)) {
                    VQ_REPORT_PREVIOUS("Cannot save CosObj, due cannot make its key.");
                    return false;
                }
                keyed = true;
            }
            if (keyed && !encryptMetadata) {
                // Metadata streams stay readable when the dictionary says so.
                CosType type = CosNull;
                if (CosObjGetOwnType(obj, &type) && type == CosStream &&
                    VqCosObjGetType(VqCosDictGet(VqCosStreamDict(obj), typeKey)) == CosName &&
                    VqCosNameValue(VqCosDictGet(VqCosStreamDict(obj), typeKey)) == metadataName)
                    keyed = false;
            }
            const CosWriteKey key{saveKey.key.data(), saveKey.length};
            if (!out.WriteInt(p) || !out.Put(' ') || !out.WriteInt(generation) || !out.Write(" obj\r\n", 6) ||
                !serializer.WriteObject(obj, keyed ? &key : nullptr, params->cryptMethod, flagMode, &written) ||
                !out.Write("\rendobj\r", 8)) {
                VQ_REPORT_PREVIOUS("Cannot save CosObj, due the preview error.");
                return false;
            }
            xrefText.Add(p, offset, generation, 1);
            return true;
        };
        for (ASUns32 p = 1; p < count; ++p) {
            progress.SetValue(p);
            const XRefEntry* entry = xref->PeekEntry(p);
            const ASUns16 generation = entry->generation;
            CosObj obj;
            if (full) {
                if (!entry->used || !marks[p]) {
                    xrefText.Add(p, 0, 0, 0);
                    continue;
                }
                if (!xref->LoadObject(p, generation, &obj)) {
                    VQ_REPORT("Cannot save CosObj, due cannot get it.", kVqWarnSyntaxBadObject, 0);
                    xrefText.Add(p, 0, 0, 0);
                    continue;
                }
            } else {
                // An object taken out of use is listed free, so that the
                // file's earlier section no longer gives it.
                if (entry->freed) {
                    xrefText.Add(p, 0, static_cast<ASUns16>(std::min<ASUns32>(generation + 1u, 65535u)), 0);
                    continue;
                }
                // Objects never loaded are unchanged.
                if (!entry->used || entry->objectIndex == CVqXRef::kNoObject) {
                    xrefText.Close();
                    continue;
                }
                if (!xref->GetObject(p, &obj)) {
                    xrefText.Close();
                    VQ_REPORT("Cannot save CosObj, due cannot get it.", kVqWarnSyntaxBadObject, 0);
                    continue;
                }
                // What was never written goes in once something refers to
                // it, changed since or not.
                if (isNew[p] ? !reached[p] : !changedNow[p]) {
                    xrefText.Close();
                    continue;
                }
            }
            if (compactWriter ? !compactWriter->Add(p, obj) : !writeObject(p, generation, obj))
                return false;
        }
        progress.SetValue(count);
        xrefText.Close();

        // A trailer changed on its own is read only through a section of
        // its own, and a section holds at least one object: the catalog is
        // written again.
        if (!full && xrefText.Text().empty() && trailerChanged && rootNumber < count) {
            CosObj catalog;
            if (!xref->LoadObject(rootNumber, 0xFFFF, &catalog)) {
                VQ_REPORT_PREVIOUS("Cannot save CosObj, due cannot get it.");
                return false;
            }
            if (!writeObject(rootNumber, xref->PeekEntry(rootNumber)->generation, catalog))
                return false;
            xrefText.Close();
        }
        const bool section = !xrefText.Text().empty();
        ASInt64 sectionOffset = -1;
        if (section && !compactWriter) {
            sectionOffset = out.Position() - base;
            if (!out.Write("xref\r\n", 6) || !out.Write(xrefText.Text()))
                return false;
        }

        // References name the generation the objects are written with.
        const auto generationOf = [&](ASUns32 number, ASUns32 fallback) -> ASUns32 {
            const XRefEntry* entry = xref->PeekEntry(number);
            return entry ? entry->generation : fallback;
        };
        // Size is one more than the highest number the file holds: objects
        // left out above the others are not counted, nor is less than the
        // file said before.
        ASUns32 size = count;
        if (!full) {
            size = 0;
            for (ASUns32 p = count; p-- > 1 && size == 0;) {
                const XRefEntry* entry = xref->PeekEntry(p);
                if (entry->used && (!isNew[p] || reached[p]))
                    size = p + 1;
            }
            const CosObj before = VqCosDictGet(trailer_, Atom(VqPredefinedAtom::Size));
            if (VqCosObjGetType(before) == CosInteger)
                size = std::max<ASUns32>(size, static_cast<ASUns32>(std::max(VqCosIntegerValue(before), 0)));
            size = std::min(std::max<ASUns32>(size, 1), count);
        }
        PutInteger(this, trailer_, Atom(VqPredefinedAtom::Size), static_cast<ASInt32>(size));
        PutReference(this, trailer_, Atom(VqPredefinedAtom::Root), rootNumber, generationOf(rootNumber, rootGeneration));
        if (infoNumber != 0)
            PutReference(this, trailer_, infoKey, infoNumber, generationOf(infoNumber, infoGeneration));
        const ASAtom prevKey = Atom(VqPredefinedAtom::Prev);
        const ASInt64 previous = xref->GetXRefOffset();
        if (full || previous < 0) {
            VqCosDictRemove(trailer_, prevKey);
        } else if (previous > std::numeric_limits<ASInt32>::max()) {
            VQ_REPORT("Cannot save CosDoc incrementally, due its last section lies beyond what an integer object holds.",
                      kVqErrInternalError, 0);
            return false;
        } else {
            PutInteger(this, trailer_, prevKey, static_cast<ASInt32>(previous));
        }
        if (encryptNumber != 0 && handler)
            PutReference(this, trailer_, Atom(VqPredefinedAtom::Encrypt), encryptNumber, encryptGeneration);
        else
            VqCosDictRemove(trailer_, Atom(VqPredefinedAtom::Encrypt));
        // A cross-reference stream of the file read is never part of what is
        // written: its offset would point into the old file, or make readers
        // take the old versions of the objects written here.
        VqCosDictRemove(trailer_, Atom(VqPredefinedAtom::XRefStm));

        if (changed) {
            ASUns8 written[kMD5DigestLength];
            out.Digest(written);
            RenewSecondID(written);
        }
        if (compactWriter) {
            if (!compactWriter->Finish(trailer_))
                return false;
        } else if (!out.Write("trailer\r\n", 9) ||
                   !serializer.WriteObject(trailer_, nullptr, 0, flagMode, &written) || !out.Write("\r\n", 2)) {
            return false;
        }
        if (section && !compactWriter) {
            // Counted from the header, as every offset the reader takes.
            if (!out.Write("startxref\r\n", 11) || !out.WriteInt(sectionOffset) || !out.Write("\r\n", 2))
                return false;
        }
        if ((!compactWriter && !out.Write("%%EOF\r\n", 7)) || !out.Flush())
            return false;
        const ASErrorCode flushed = VqASFileFlush(file);
        if (flushed != 0) {
            VQ_REPORT("Cannot flush the saved file.", flushed, flushed & 0xFFFF);
            return false;
        }

        if (ownFile && !full) {
            for (const ASUns32 index : written)
                if (CosElement* e = store->GetElement(index))
                    e->changed = 0;
            for (ASUns32 p = 1; p < count; ++p)
                xref->ClearFreed(p);
            // What nothing refers to is as saved as it can be: the document
            // is unchanged until it changes again.
            for (ASUns32 p = 1; p < count; ++p) {
                if (isNew[p] && reached[p]) {
                    writtenNew_[p] = true;
                } else if (isNew[p]) {
                    CosObj obj;
                    if (xref->GetObject(p, &obj))
                        CosObjSetChangeState(obj, 0);
                }
            }
            if (section)
                xref->SetXRefOffset(sectionOffset);
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot save CosDoc, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot allocate buffer to store offsets or usege of objects.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Table services

namespace {

// Reports message with code and raises it.
#define VQ_SAVE_REFUSE(message, code) VQ_COS_BAD_INPUT((message), (code))

// The code the save fails with: the first failure's, kept before clean-up
// adds reports of its own.
ASErrorCode FailureCode()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return last && last->Code() != 0 ? last->Code() : kVqErrInternalError;
}

// A text of the file system (display string), freed with VqASMemFree.
std::string DisplayString(VqASFileSys fs, VqASPathName path)
{
    std::string text;
    try {
        char* s = VqASFileSysDisplayStringFromPath(fs, path);
        if (s)
            text = s;
        VqASMemFree(s);
    } catch (const CVqException&) {
    }
    return text;
}

}  // namespace

CVqCosSaveTempFile::~CVqCosSaveTempFile() { Discard(); }

void CVqCosSaveTempFile::Open(VqASPathName target)
{
    ASErrorCode refused = 0;
    try {
        if (fs_ == CVqASFileSysManagement::Default()) {
            // The default file system makes temporary names in the system's
            // temporary folder only; the rename needs the target's folder.
            const std::string targetText = DisplayString(fs_, target);
            const std::size_t slash = targetText.rfind('/');
            const std::string folder = slash == std::string::npos ? "./" : targetText.substr(0, slash + 1);
            std::string made;
            if (!targetText.empty() && vq::sys::CreateUniqueTempFile(folder, ".vpdf-save-", made, ".tmp")) {
                path_ = VqASFileSysCreatePathName(fs_, VqAtom(VqPredefinedAtom::Cstring), made.c_str(), nullptr);
            } else if (!targetText.empty()) {
                // A folder the person may not write to, or a full disk, is
                // theirs to mend: say which, not that something broke inside.
                const ASUns32 err = vq::sys::GetLastError();
                refused = err == vq::sys::kErrAccessDenied  ? kVqErrFileNoWritePermission
                          : err == vq::sys::kErrDiskFull    ? kVqErrFileDiskFull
                          : err == vq::sys::kErrPathNotFound ? VqErrSystem(err)
                                                             : kVqErrCosCannotOpenTempFile;
            }
        } else {
            path_ = VqASFileSysGetTempPathName(fs_, target);
        }
    } catch (const CVqException&) {
        path_ = nullptr;
    }
    if (refused)
        VQ_SAVE_REFUSE("Cannot create the save's file in the target's folder.", refused);
    if (!path_)
        VQ_SAVE_REFUSE("Cannot get temp path name.", kVqErrInternalError);
    ASErrorCode err = 0;
    try {
        err = VqASFileSysOpenFile(fs_, path_, kVqASFileModeWrite | kVqASFileModeCreate, &file_);
    } catch (const CVqException& e) {
        err = e.Code();
    }
    if (err != 0 || !file_) {
        file_ = nullptr;
        VQ_REPORT("Cannot open temp file.", kVqErrCosCannotOpenTempFile, err & 0xFFFF);
        VQ_REPORT("Cannot save CosDoc, due cannot open temp file.", err ? err : kVqErrCosCannotOpenTempFile, 0);
        VqRaise(err ? err : kVqErrCosCannotOpenTempFile);
    }
}

bool CVqCosSaveTempFile::Close()
{
    VqASFile f = file_;
    file_ = nullptr;
    ASErrorCode err = 0;
    try {
        err = VqASFileClose(f);
    } catch (const CVqException& e) {
        err = e.Code();
    }
    if (err != 0) {
        VQ_REPORT("Cannot close temp file.", err, err & 0xFFFF);
        return false;
    }
    return true;
}

void CVqCosSaveTempFile::ReplaceTarget(VqASPathName target)
{
    // The new file replaces the old one in one rename, so the target is at
    // every moment either the old or the new one.
    const std::string tempText = DisplayString(fs_, path_);
    const std::string targetText = DisplayString(fs_, target);
    if (tempText.empty() || targetText.empty())
        VQ_SAVE_REFUSE("Cannot get platform path for source or destination file.", kVqErrInternalError);
    if (!vq::sys::ReplaceFile(tempText, targetText)) {
        const ASUns32 err = vq::sys::GetLastError();
        VQ_REPORT("Cannot move temporary stored file to actual file.",
                  VqErrSystem(err), static_cast<ASInt32>(err));
        VqRaise(VqErrSystem(err));
    }
    moved_ = true;
}

void CVqCosSaveTempFile::Discard()
{
    try {
        if (file_)
            VqASFileClose(file_);
        if (path_ && !moved_)
            VqASFileSysRemoveFile(fs_, path_);
        if (path_)
            VqASFileSysReleasePath(fs_, path_);
    } catch (const CVqException&) {
    }
    file_ = nullptr;
    path_ = nullptr;
}

namespace {

// A path name of a file system, released when it goes.
struct PathHolder {
    VqASFileSys fs;
    VqASPathName path;
    ~PathHolder()
    {
        try {
            if (path)
                VqASFileSysReleasePath(fs, path);
        } catch (const CVqException&) {
        }
    }
};

// Cuts a file back to its length before a failed save; false when it cannot.
bool Truncate(VqASFile file, ASInt64 length)
{
    try {
        VqASFileSetEOF64(file, length);
        VqASFileSetPos64(file, length);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot cut the file back to its length before the failed save.", VqASGetLastErrorCode(), 0);
        return false;
    }
}

// Switches the document's file to mode; the file system's code, 0 on success.
ASErrorCode ReopenFile(VqASFile file, ASUns16 mode)
{
    try {
        return VqASFileReopen(file, mode);
    } catch (const CVqException& e) {
        return e.Code() ? e.Code() : kVqErrInternalError;
    }
}

void SaveFull(CosDoc doc, ASUns32 flags, const CosDocSaveParamsRec* params)
{
    VqASFile own = doc->GetFile();
    PathHolder target{nullptr, nullptr};
    try {
        if (own) {
            target.fs = VqASFileGetFileSys(own);
            target.path = VqASFileAcquirePathName(own);
        }
    } catch (const CVqException&) {
        target.path = nullptr;
    }
    VqASFileSys fs = target.fs;
    if (!target.path)
        VQ_SAVE_REFUSE("Cannot get ASPathName for actual CosDoc.", kVqErrInternalError);

    CVqCosSaveTempFile temp(fs);
    temp.Open(target.path);
    if (!doc->Write(temp.File(), flags, params, true))
        VqRaise(FailureCode());
    if (!temp.Close())
        VqRaise(FailureCode());
    temp.ReplaceTarget(target.path);

    // The document is read anew from the file just written.
    doc->Close();
    CosDocOpenParamsRec open{sizeof(CosDocOpenParamsRec), 0, own ? fs : nullptr, target.path, nullptr, 0};
    if (!doc->Open(&open)) {
        VQ_REPORT("Cannot move temporary PDF to actual file and open it, due the preview error.",
                  kVqErrCosDocumentInvalid, 0);
        VqRaise(kVqErrCosDocumentInvalid);
    }
}

void SaveIncremental(CosDoc doc, ASUns32 flags, const CosDocSaveParamsRec* params)
{
    VqASFile own = doc->GetFile();
    // A reopened file is read from wherever its readers seek next; the
    // window of the document's stream must not stand for the old handle.
    CVqPDFStream* stream = doc->GetStream();
    if (stream)
        stream->Sync();
    const ASErrorCode err = own ? ReopenFile(own, kVqASFileModeRead | kVqASFileModeWrite) : kVqErrBadParameter;
    if (err != 0) {
        VQ_REPORT("Cannot reopen file to write.", err, err & 0xFFFF);
        VQ_REPORT("Cannot save CosDoc, due cannot reopen file to write.", err, 0);
        VqRaise(err);
    }
    ASInt64 end = -1;
    try {
        end = VqASFileGetEOF64(own);
    } catch (const CVqException&) {
    }
    const bool ok = end >= 0 && doc->Write(own, flags, params, true);
    ASErrorCode failure = ok ? 0 : FailureCode();
    if (!ok && end >= 0)
        Truncate(own, end);
    if (stream)
        stream->Sync();
    const ASErrorCode back = ReopenFile(own, kVqASFileModeRead);
    if (back != 0) {
        VQ_REPORT("Cannot reopen the saved file to read.", back, back & 0xFFFF);
        if (failure == 0)
            failure = back;
    }
    if (failure != 0)
        VqRaise(failure);
}

void SaveToCallerFile(CosDoc doc, VqASFile file, ASUns32 flags, const CosDocSaveParamsRec* params)
{
    ASInt64 end = -1;
    try {
        end = VqASFileGetEOF64(file);
    } catch (const CVqException&) {
        VqRaise(FailureCode());
    }
    if (!doc->Write(file, flags, params, false)) {
        const ASErrorCode failure = FailureCode();
        Truncate(file, end);
        VqRaise(failure);
    }
}

}  // namespace

void VqCosDocSaveWithParams(CosDoc doc, VqASFile file, ASUns32 flags, CosDocSaveParams params)
{
    VQ_SERVICE("VqCosDocSaveWithParams", [&]() {
        if (!params || params->size != sizeof(CosDocSaveParamsRec) || !CosDocIsValid(doc) || !doc->GetXRef() ||
            (file && !CVqASFile::IsLive(file)))
            VQ_BAD_PARAM("VqCosDocSaveWithParams");
        const bool full = (flags & kCosSaveFullSave) != 0;
        if ((flags & kCosSaveGarbageCollect) && !full)
            VQ_SAVE_REFUSE("Cannot save CosDoc with cosSaveGarbageCollect flag when cosSaveFullSave flag was not specified.",
                   kVqErrCosNeedsFullSave);
        if (params->monitor && params->monitor->size != sizeof(ASProgressMonitorRec))
            VQ_SAVE_REFUSE("Bad progress monitor in function VqCosDocSaveWithParams.", kVqErrBadParameter);
        // Object keys come from the handler for saving: a file key without
        // one, or a method the writer does not know, would give a file whose
        // objects cannot be read.
        if (params->fileKeyLength < 0 ||
            (params->fileKeyLength != 0 && (!doc->GetSaveSecurity() || params->cryptMethod > 4)))
            VQ_SAVE_REFUSE("Cannot save CosDoc with a file key, due it has no security handler for saving.", kVqErrBadParameter);
        CosObj trailer;
        doc->GetTrailer(&trailer);
        const bool willEncrypt = doc->GetSaveSecurity() && !CosObjIsNull(VqCosDictGet(trailer, VqAtom(VqPredefinedAtom::Encrypt)));
        if (willEncrypt && params->fileKeyLength == 0)
            VQ_SAVE_REFUSE("Cannot save CosDoc with an encryption dictionary, due no file key is given.", kVqErrBadParameter);
        if (file == doc->GetFile())
            file = nullptr;
        // Appended objects are read with the encryption of the newest
        // trailer; a file whose objects would be read with another than they
        // were written with needs a full save.
        if (!full && !file && (doc->GetEncryptObjectNumber() != 0) != willEncrypt)
            VQ_SAVE_REFUSE("Cannot save CosDoc incrementally, due its encryption changes.", kVqErrCosNeedsFullSave);

        if (file)
            SaveToCallerFile(doc, file, flags, params);
        else if (full)
            SaveFull(doc, flags, params);
        else
            SaveIncremental(doc, flags, params);
    });
}

void VqCosDocSaveToFile(CosDoc /*doc*/, VqASFile file, ASUns32 /*flags*/, CosDocSaveParams params)
{
    VQ_SERVICE("VqCosDocSaveToFile", [&]() {
        if (file && params && params->size == sizeof(CosDocSaveParamsRec))
            VQ_SAVE_REFUSE("Method VqCosDocSaveToFile is not implemented yet.", kVqErrNotImplemented);
        VQ_BAD_PARAM("VqCosDocSaveToFile");
    });
}
