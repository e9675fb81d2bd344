#include "core/cos/CVqCosDocSave.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <string>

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
#include "core/cos/CVqCosSerializer.h"
#include "core/cos/CVqXRef.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqProductName.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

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

void CosGarbageCollect(CosObj root, std::vector<ASUns8>& marks, ASProgressMonitor monitor, void* monitorData)
{
    CVqCosManagement* store = CosDocStore(root.doc);
    CVqXRef* xref = store ? root.doc->GetXRef() : nullptr;
    if (!xref)
        return;
    // Elements to visit; a reference met for the first time adds the direct
    // object it names, so each number's object is walked once.
    std::vector<ASUns32> work{root.id};
    while (!work.empty()) {
        const ASUns32 index = work.back();
        work.pop_back();
        const CosElement* e = index ? store->GetElement(index) : nullptr;
        if (!e)
            continue;
        switch (e->type) {
        case CosReference: {
            const ASUns32 number = e->value;
            if (number >= marks.size()) {
                VQ_REPORT("Object reference out of bounds.", kVqWarnSyntaxBadReference, 0);
                break;
            }
            if (marks[number])
                break;
            marks[number] = 1;
            if (monitor && monitor->setCurrValue && monitor->getCurrValue)
                monitor->setCurrValue(monitor->getCurrValue(monitorData) + 1, monitorData);
            CosObj direct;
            if (!xref->LoadObject(number, static_cast<ASUns16>(e->extra), &direct)) {
                VQ_REPORT("Exception raised in function GarbageCollectRecursive.", VqASGetLastErrorCode(), 0);
                break;
            }
            if (direct.id)
                work.push_back(direct.id);
            break;
        }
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
        case CosStream:
            if (const CVqCosStreamRecord* r = store->GetStreamRecord(e))
                work.push_back(r->dict.id);
            break;
        default:
            break;
        }
    }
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
// The writer

ASBool CVqCosDoc::Write(VqASFile file, ASUns32 flags, const CosDocSaveParamsRec* params, bool ownFile)
{
    const bool full = (flags & kCosSaveFullSave) != 0;
    const bool collect = full && (flags & kCosSaveGarbageCollect) != 0;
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
        progress.SetDuration(count);
        progress.SetText("Saving objects...");

        const ASInt64 start = VqASFileGetEOF64(file);
        CVqCosOutput out(file, start);
        CVqCosSerializer serializer(*store, out);
        // Only a save into the document's own file makes what it wrote
        // unchanged, and only once everything is written.
        const auto flagMode = ownFile && !full ? CVqCosSerializer::ChangedFlags::kCollect
                                               : CVqCosSerializer::ChangedFlags::kKeep;
        std::vector<ASUns32> written;
        const ASInt64 base = full ? start : xref->GetHeaderOffset();
        if (full && !WriteHeader(out, version_, params->header))
            return false;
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
                ASUns16 changed = 0;
                if (!CosObjGetChangeState(obj, &changed)) {
                    VQ_REPORT("Cannot get if cos object is changed, object will be writed.", VqASGetLastErrorCode(),
                              0);
                    changed = 1;
                }
                if (!changed) {
                    xrefText.Close();
                    continue;
                }
            }
            if (!writeObject(p, generation, obj))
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
        if (section) {
            sectionOffset = out.Position() - base;
            if (!out.Write("xref\r\n", 6) || !out.Write(xrefText.Text()))
                return false;
        }

        // References name the generation the objects are written with.
        const auto generationOf = [&](ASUns32 number, ASUns32 fallback) -> ASUns32 {
            const XRefEntry* entry = xref->PeekEntry(number);
            return entry ? entry->generation : fallback;
        };
        PutInteger(this, trailer_, Atom(VqPredefinedAtom::Size), static_cast<ASInt32>(count));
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

        if (!out.Write("trailer\r\n", 9) || !serializer.WriteObject(trailer_, nullptr, 0, flagMode, &written) ||
            !out.Write("\r\n", 2))
            return false;
        if (section) {
            // Counted from the header, as every offset the reader takes.
            if (!out.Write("startxref\r\n", 11) || !out.WriteInt(sectionOffset) || !out.Write("\r\n", 2))
                return false;
        }
        if (!out.Write("%%EOF\r\n", 7) || !out.Flush())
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
    try {
        if (fs_ == CVqASFileSysManagement::Default()) {
            // The default file system makes temporary names in the system's
            // temporary folder only; the rename needs the target's folder.
            const std::string targetText = DisplayString(fs_, target);
            const std::size_t slash = targetText.rfind('/');
            const std::string folder = slash == std::string::npos ? "./" : targetText.substr(0, slash + 1);
            std::string made;
            if (!targetText.empty() && vq::sys::CreateUniqueTempFile(folder, ".vpdf-save-", made, ".tmp"))
                path_ = VqASFileSysCreatePathName(fs_, VqAtom(VqPredefinedAtom::Cstring), made.c_str(), nullptr);
        } else {
            path_ = VqASFileSysGetTempPathName(fs_, target);
        }
    } catch (const CVqException&) {
        path_ = nullptr;
    }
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
