// Saving a document: the modification date, the encryption dictionary and
// file identifier of a pending security handler, the output file and the
// header, handed to the object layer's writer; then, after a full save to
// another file, the document reopened in place on that file.
//
// What a save promises beyond the writer's own promises:
// - once notification 18 was raised, notification 19 follows, also after a
//   cancel (with 0) and after every failure (with its code);
// - a file the save opened is closed on every way out, and one that was at a
//   new path before the save stays as it was when the save fails;
// - a reopen opens the new file first and swaps only when that worked, so a
//   failed reopen leaves the document on its old Cos document;
// - the document is read with the security it was saved with, except after a
//   copy, which leaves the document on its own file and security.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqCoreNotifications.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosDocSave.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/as/VqCoreHelpers.h"

namespace {

constexpr ASInt32 kNotifyWillSave = 18;
constexpr ASInt32 kNotifySaveParams = 38;
constexpr ASInt32 kNotifyDidSave = 19;

using vq::core::Atom;

// Thrown inside the save to end it because the caller cancelled.
struct SaveCancelled {};

// The file a save to another path writes. A real file is written beside the
// target and moved over it once complete, so a failed save leaves a file that
// was there as it was; a file system without platform paths cannot move
// files, and its target is written in place. Closed (and an unmoved file
// removed) on every way out.
class OutputFile {
public:
    void Open(VqASFileSys fileSys, VqASPathName target)
    {
        target_ = target;
        VqASFileSys fs = CVqASFileSysManagement::OrDefault(fileSys);
        if (fs == CVqASFileSysManagement::Default()) {
            temp_ = std::make_unique<CVqCosSaveTempFile>(fs);
            temp_->Open(target);
            file_ = temp_->File();
            return;
        }
        const ASErrorCode err =
            VqASFileSysOpenFile(fileSys, target, kVqASFileModeWrite | kVqASFileModeCreate, &file_);
        if (err != 0 || !file_) {
            file_ = nullptr;
            VQ_REPORT("Cannot open the file to save the document to.", err ? err : kVqErrInternalError, err & 0xFFFF);
            CVqLibError::RaiseLast();
        }
    }
    VqASFile File() const { return file_; }
    // Everything is written: the file takes its place at the target.
    void Finish()
    {
        if (temp_) {
            file_ = nullptr;
            if (!temp_->Close())
                CVqLibError::RaiseLast();
            temp_->ReplaceTarget(target_);
            temp_.reset();
        } else {
            Abandon();
        }
    }
    // Closes what is open; a file not yet moved is removed.
    void Abandon()
    {
        temp_.reset();
        if (file_) {
            try {
                VqASFileClose(file_);
            } catch (const CVqException&) {
            }
        }
        file_ = nullptr;
    }
    ~OutputFile() { Abandon(); }

private:
    std::unique_ptr<CVqCosSaveTempFile> temp_;
    VqASFile file_ = nullptr;
    VqASPathName target_ = nullptr;
};

// copyToOther: a copy goes into a file of its own, so it must be complete.
ASUns32 CosSaveFlags(ASUns16 flags, bool copyToOther)
{
    ASUns32 cos = 0;
    if (flags & kPDSaveFull) {
        cos |= kCosSaveFullSave;
        if (flags & kPDSaveCosFlag4)
            cos |= 4;
        if (flags & kPDSaveCollectGarbage)
            cos |= kCosSaveGarbageCollect;
        if (flags & kPDSaveCompressed)
            cos |= kCosSaveCompressed;
    } else if (copyToOther) {
        cos |= kCosSaveFullSave;
    }
    if (flags & kPDSaveCosFlag8)
        cos |= 8;
    return cos;
}

void SetModDate(CosDoc cosDoc)
{
    const CosObj info = VqCosDocGetInfoDict(cosDoc);
    if (VqCosObjGetType(info) != CosDict)
        return;
    ASDate date = VqASDateNew();
    if (!date) {
        VQ_REPORT("Cannot create modification date in VqPDDocSave.", kVqErrInternalError, 0);
        CVqLibError::RaiseLast();
    }
    struct DateGuard {
        ASDate date;
        ~DateGuard() { VqASDateDestroy(date); }
    } guard{date};
    VqASDateSetToCurrentLocalTime(date);
    const char* text = VqASDateGetTimeString(date, kASTimePDF);
    if (!text) {
        VQ_REPORT("Cannot create string from modification date in VqPDDocSave.", kVqErrInternalError, 0);
        CVqLibError::RaiseLast();
    }
    VqCosDictPut(info, Atom("ModDate"), VqCosNewString(cosDoc, 0, text, static_cast<ASInt32>(std::strlen(text))));
}

// A trailer without an identifier gets two fresh elements, so that no two
// documents encrypted with one password share a key.
void EnsureFileID(PDDoc doc)
{
    CosDoc cosDoc = doc->GetCosDoc();
    const CosObj trailer = CosDocGetTrailer(cosDoc);
    const ASAtom idKey = Atom("ID");
    if (VqCosDictKnown(trailer, idKey))
        return;
    ASUns8 first[CVqPDDoc::kFileIDLength];
    ASUns8 second[CVqPDDoc::kFileIDLength];
    if (!CVqPDDoc::MakeFileID(first) || !CVqPDDoc::MakeFileID(second) ||
        !doc->SetID(0, first, CVqPDDoc::kFileIDLength) || !doc->SetID(1, second, CVqPDDoc::kFileIDLength))
        CVqLibError::RaiseLast();
    const CosObj array = VqCosNewArray(cosDoc, 0, 2);
    for (const ASUns8* element : {first, second}) {
        const CosObj s =
            VqCosNewString(cosDoc, 0, reinterpret_cast<const char*>(element), CVqPDDoc::kFileIDLength);
        VqCosStringSetHexFlag(s, 1);
        VqCosArrayInsert(array, VqCosArrayLength(array), s);
    }
    VqCosDictPut(trailer, idKey, array);
}

// Opens the saved file at path and puts it in place of the document's Cos
// document; the old one is closed only once the new one is open.
void ReopenInPlace(PDDoc doc, VqASPathName path, VqASFileSys fileSys)
{
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    if (doc->GetRefCount() > 0) {
        notify.Raise(kNotifyDidSave, doc, kVqErrSeverity2PDAfterSaveError);
        VQ_REPORT("Document has been preview acquired, but not released, so we cannot reopen new document.",
                  kVqErrSeverity2PDAfterSaveError, 0);
        CVqLibError::RaiseLast();
    }
    CosDocOpenParamsRec open{};
    open.size = sizeof(CosDocOpenParamsRec);
    open.fileSys = fileSys;
    open.pathName = path;
    CosDoc fresh = nullptr;
    try {
        fresh = VqCosDocOpenWithParams(&open);
    } catch (const CVqException&) {
        notify.Raise(kNotifyDidSave, doc, kVqErrSeverity2PDAfterSaveError);
        VQ_REPORT("Cannot reopen new document, due the preview error.", kVqErrSeverity2PDAfterSaveError, 0);
        CVqLibError::RaiseLast();
    }
    CosDoc old = doc->GetCosDoc();
    doc->DropCosCaches();
    doc->SetCosDoc(fresh);
    try {
        VqCosDocClose(old);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot close the document's old CosDoc after reopening it, due the preview error.");
    }
}

// The document's security as it was when the save began, put back as both
// its current and its pending security.
void RestoreSecurity(PDDoc doc, const std::vector<ASUns8>& record)
{
    // One object in both slots, as after opening; the current slot's put
    // makes it the pending one as well.
    if (!doc->SetCurrentSecurityObject(record.data(), 1)) {
        CVqCoreNotifications::Instance().Raise(kNotifyDidSave, doc, kVqErrSeverity2PDAfterSaveError);
        VQ_REPORT("Cannot set security after save document, due the preview error.", kVqErrSeverity2PDAfterSaveError, 0);
        CVqLibError::RaiseLast();
    }
}

// An appended save cannot change the header: a later version the file needs
// goes into the catalog's Version, which readers take over the header's. A
// version the file declares already, in either place, is never lowered.
// True when the catalog took it.
bool DeclareInCatalog(CosDoc cosDoc, ASUns32 version)
{
    const CosObj catalog = VqCosDocGetRoot(cosDoc);
    if (version == 0 || VqCosObjGetType(catalog) != CosDict ||
        std::max(cosDoc->GetVersion(), PDCatalogVersion(catalog)) >= version)
        return false;
    const std::string text = std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
    VqCosDictPut(catalog, Atom("Version"), VqCosNewName(cosDoc, 0, Atom(text.c_str())));
    return true;
}

}  // namespace

void VqPDDocSave(PDDoc doc, PDDocSaveParams params)
{
    VQ_SERVICE("VqPDDocSave", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || !params ||
            params->size != sizeof(PDDocSaveParamsRec) ||
            (params->monitor && params->monitor->size != sizeof(ASProgressMonitorRec)))
            VQ_BAD_PARAM("VqPDDocSave");
        const auto cancelled = [&]() {
            return params->cancelProc && params->cancelProc(params->cancelProcData) == 1;
        };
        if (cancelled())
            return;

        const ASUns16 flags = params->saveFlags;
        const bool full = (flags & kPDSaveFull) != 0;
        const bool copy = !full && (flags & kPDSaveCopy) != 0;
        const bool keepDate = (flags & kPDSaveKeepModDate) != 0;
        char header[32] = {};
        CosDocSaveParamsRec cosParams{};
        cosParams.size = sizeof(CosDocSaveParamsRec);
        cosParams.monitor = params->monitor;
        cosParams.monitorData = params->monitorData;
        if (params->major == 1 && params->minor >= 2) {
            std::snprintf(header, sizeof header, "%%PDF-%u.%u", static_cast<unsigned>(params->major),
                          static_cast<unsigned>(params->minor));
            cosParams.header = header;
        }
        if (cancelled())
            return;

        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(kNotifyWillSave, doc);
        notify.Raise(kNotifySaveParams, doc, static_cast<const void*>(params));

        OutputFile output;
        VqASPathName newPath = nullptr;
        std::vector<ASUns8> securityRecord;
        bool written = false;
        // The version an appended save put into the catalog; 0 for none.
        ASUns32 declared = 0;
        try {
            const auto check = [&]() {
                if (cancelled())
                    throw SaveCancelled{};
            };
            CosDoc cosDoc = doc->GetCosDoc();
            if (!keepDate)
                SetModDate(cosDoc);
            doc->PrepareCatalogForSave();
            check();

            // A path naming the document's own file saves into it.
            VqASFile own = cosDoc->GetFile();
            const bool toOther = (full || copy) && params->newPath &&
                                 (!own || !VqASFileIsSame(own, params->newPath, params->fileSys));
            const bool appending = !full && !(copy && toOther);
            CVqSecurity* pending = doc->GetPendingHandler();
            CVqSecurity* current = doc->GetCurrentHandler();
            // Objects appended to the file would be read with the new key,
            // the ones before them with the old: a changed security needs a
            // whole new file.
            if (appending && pending && current && pending != current) {
                VQ_REPORT("Cannot save PDDoc incrementally, due its security changed.", kVqErrCosNeedsFullSave, 0);
                CVqLibError::RaiseLast();
            }
            if (pending) {
                EnsureFileID(doc);
                const CosObj trailer = CosDocGetTrailer(cosDoc);
                const CosObj encrypt = VqCosNewDict(cosDoc, 1, 8);
                VqCosDictRemove(trailer, Atom("Encrypt"));
                VqCosDictPut(trailer, Atom("Encrypt"), encrypt);
                pending->FillEncryptDict(cosDoc, encrypt);
                const ASUns8* key = nullptr;
                pending->GetCryptKey(cosDoc, &key, &cosParams.fileKeyLength, &cosParams.cryptMethod);
                cosParams.fileKey = key;
                // A full save declares it in the header, which the writer makes.
                if (appending)
                    declared = CVqSecurity::VersionNeededBy(encrypt);
                if (!DeclareInCatalog(cosDoc, declared))
                    declared = 0;
            }

            if (toOther) {
                output.Open(params->fileSys, params->newPath);
                newPath = params->newPath;
            }
            check();

            doc->DropPageCache();
            if (pending) {
                ASInt32 size = 0;
                const void* record = doc->GetSecurityObject(true, &size);
                if (record && size > 0)
                    securityRecord.assign(static_cast<const ASUns8*>(record),
                                          static_cast<const ASUns8*>(record) + size);
            }
            VqCosDocSaveWithParams(cosDoc, output.File(), CosSaveFlags(flags, copy && toOther), &cosParams);
            if (declared)
                cosDoc->SetVersion(declared);
            doc->ForgetSecondID();
            output.Finish();
            written = true;
            check();
        } catch (const SaveCancelled&) {
            output.Abandon();
            // What was written stays; the document stays on its own file,
            // which it reads with the security written when the save wrote it.
            if (written && !newPath && !securityRecord.empty())
                RestoreSecurity(doc, securityRecord);
            notify.Raise(kNotifyDidSave, doc, 0);
            return;
        } catch (const CVqException& e) {
            output.Abandon();
            notify.Raise(kNotifyDidSave, doc, e.Code());
            VqRaise(e.Code());
        }

        if (full && newPath)
            ReopenInPlace(doc, newPath, params->fileSys);
        else if (full)
            // The Cos layer read its own file again: every cached object
            // (catalog, outline root, page labels, fonts' dictionaries) is
            // gone with the store it held before, and its index may now name
            // another object.
            doc->DropCosCaches();
        // A copy leaves the document on its own file, read with its own key.
        if ((full || !newPath) && !securityRecord.empty())
            RestoreSecurity(doc, securityRecord);
        notify.Raise(kNotifyDidSave, doc, 0);
    });
}

void VqPDDocSaveWithFlags(PDDoc doc, ASUns16 flags, VqASPathName path, VqASFileSys fileSys,
                          ASProgressMonitor monitor, void* monitorData)
{
    VQ_SERVICE("VqPDDocSaveWithFlags", [&]() {
        PDDocSaveParamsRec params{};
        params.size = sizeof(PDDocSaveParamsRec);
        params.saveFlags = flags;
        params.newPath = path;
        params.fileSys = fileSys;
        params.monitor = monitor;
        params.monitorData = monitorData;
        VqPDDocSave(doc, &params);
    });
}
