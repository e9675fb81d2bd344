// The document's security glue: the authorization step of opening, the
// handler for the next save, security data and records, permissions, the
// file identifier and the certificates of the certificate handler. The
// handlers themselves belong to the object layer.

#include "core/pd/CVqPDDoc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/security/CVqCertificateSecurity.h"
#include "core/cos/security/CVqStandardSecurity.h"
#include "core/hft/VqPageCopyRights.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/sys/VqSysRandom.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// Authorization requests of the empty-password test: owner access first.
constexpr ASInt32 kRequestOwner = 2;
constexpr ASInt32 kRequestUser = 1;

using vq::core::Atom;

// A null handler gives false, as does any handler of another class. NewHandler then makes a
// certificate handler for that answer, so the two functions know just these two kinds.
bool IsStandard(const CVqSecurity* handler) { return dynamic_cast<const CVqStandardSecurity*>(handler) != nullptr; }

// A new handler of the kind; raises what its construction raises.
std::unique_ptr<CVqSecurity> NewHandler(bool standard)
{
    if (standard)
        return std::make_unique<CVqStandardSecurity>();
    return std::make_unique<CVqCertificateSecurity>();
}

// A new handler with the state of `source`, or null (recorded).
std::unique_ptr<CVqSecurity> CopyHandler(const CVqSecurity* source)
{
    // The state travels as the bytes of SaveState and LoadState, the same ones that security
    // records carry behind their header. An exception on the way is recorded and becomes null, so
    // callers have a single failure to test.
    try {
        // The kind follows the source's class, because the saved state has to be loaded by a
        // handler of the kind that wrote it.
        std::unique_ptr<CVqSecurity> copy = NewHandler(IsStandard(source));
        const std::vector<ASUns8> state = source->SaveState();
        if (!copy->LoadState(state.data(), state.size()))
            return nullptr;
        return copy;
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot copy the security handler, due the preview error.");
    }
    return nullptr;
}

// Fails with code unless the document is registered; the message is the
// service's own.
void RequireDoc(PDDoc doc, const char* message, ASErrorCode code = kVqErrBadParameter)
{
    // The handle is looked up by address and not dereferenced, so a null or already deleted
    // document fails here. Services therefore call this before they touch the document.
    if (!CVqPDDocManagement::Instance().IsValidDoc(doc)) {
        VQ_REPORT(message, code, 0);
        CVqLibError::RaiseLast();
    }
}

// Does not return, so callers may use the handler right after their null check.
[[noreturn]] void RaiseNoHandler(const char* message)
{
    VQ_REPORT(message, kVqErrPDNotSecured, 0);
    CVqLibError::RaiseLast();
}

}  // namespace

// --- Internal operations ---

CVqSecurity* CVqPDDoc::GetCurrentHandler() const
{
    // The handlers live in the Cos document, and this one is what the open file is read with. Null
    // means either no valid Cos document or no security; callers that must tell these apart check
    // the Cos document themselves.
    return CosDocIsValid(cosDoc_) ? cosDoc_->GetSecurity() : nullptr;
}

CVqSecurity* CVqPDDoc::GetPendingHandler() const
{
    // The handler for the next save. It may be the very object GetCurrentHandler returns, so call
    // SeparatePendingHandler before changing it.
    return CosDocIsValid(cosDoc_) ? cosDoc_->GetSaveSecurity() : nullptr;
}

ASAtom CVqPDDoc::GetPendingHandlerType() const
{
    // Gives ASAtomNull when the next save will not encrypt, where GetSecurityTypeAtom gives the
    // atom "None" for the same state.
    CVqSecurity* pending = GetPendingHandler();
    return pending ? pending->GetHandlerName() : ASAtomNull;
}

// Answers for the pending handler, not the one the file is read with, so the result changes as
// soon as SetNewCryptHandler succeeds.
ASAtom CVqPDDoc::GetSecurityTypeAtom() const
{
    CVqSecurity* pending = GetPendingHandler();
    return pending ? pending->GetHandlerName() : Atom("None");
}

// Returns normally when the document may stay open: it has no Encrypt entry, it has no handler,
// its handler gave no security data, the empty password fits, or proc accepts. Otherwise it raises
// kVqErrPDNeedsAuthentication.
void CVqPDDoc::AuthorizeOnOpen(PDAuthProc proc, void* clientData)
{
    const CosObj encrypt = VqCosDictGet(CosDocGetTrailer(cosDoc_), Atom("Encrypt"));
    if (CosObjIsNull(encrypt))
        return;
    CVqSecurity* handler = cosDoc_->GetSecurity();
    if (!handler)
        return;
    // One handler now fills both slots, so a save without security changes encrypts as before, and
    // VqPDDocSave, which compares the two pointers, still allows appending.
    cosDoc_->SetSaveSecurity(handler);
    // A handler that cannot work with the dictionary leaves the document open
    // without access to its encrypted content.
    if (!handler->NewSecurityData(cosDoc_, encrypt))
        return;
    // Tested before the empty password, so a caller without a procedure is refused even when the
    // empty password would have opened the document.
    if (!proc) {
        VQ_REPORT("Authorization procedure isn't provided", kVqErrPDNeedsAuthentication, 0);
        CVqLibError::RaiseLast();
    }
    // A document that opens with the empty password never reaches proc, so the user is not asked.
    if (TryEmptyPassword(clientData))
        return;
    if (proc(this, clientData))
        return;
    VQ_REPORT("Wrong authorization.", kVqErrPDNeedsAuthentication, 0);
    CVqLibError::RaiseLast();
}

// Goes through the VqPDDocAuthorize service, so the document must already be registered. The
// result is read as bits, 2 for owner and 1 for user: an answer of 1 to the owner request gives 1
// & 2 = 0, and the user request follows.
ASBool CVqPDDoc::TryEmptyPassword(void* /*clientData*/)
{
    char empty[1] = {0};
    if (VqPDDocAuthorize(this, kRequestOwner, empty) & 2)
        return true;
    return (VqPDDocAuthorize(this, kRequestUser, empty) & 1) != 0;
}

// Returns normally when pages may be copied out and raises otherwise. A document without a current
// handler has no restrictions.
void CVqPDDoc::RequirePagesCanLeave() const
{
    CVqSecurity* current = GetCurrentHandler();
    if (!current)
        return;
    // Comes before the permission test, so content that was not opened is reported as needing
    // authentication rather than as not permitted.
    if (current->GetDecryptFlag() == 1 && !current->OpensContent()) {
        VQ_REPORT("Cannot copy pages, due their document was opened without its password.",
                  kVqErrPDNeedsAuthentication, 0);
        CVqLibError::RaiseLast();
    }
    const StdSecurityData* data = current->GetSecurityData();
    // A handler without security data is judged by the rules of revision 3.
    const vq::rights::PageCopy right = vq::rights::PageCopyRight(current->GetPermissions(), data ? data->revision : 3);
    if (right != vq::rights::PageCopy::kAllowed) {
        const std::string text =
            std::string("Cannot copy pages, due the security of their document ") + vq::rights::PageCopyReason(right) + ".";
        VQ_REPORT(text.c_str(), kVqErrPDNotPermitted, 0);
        CVqLibError::RaiseLast();
    }
}

// Changes the pending slot alone: the current handler stays, because the document is still read
// with its key. ASAtomNull asks for an unencrypted save. Each failure returns before the slot is
// touched, so the earlier pending handler survives it.
ASBool CVqPDDoc::SetNewCryptHandler(ASAtom type)
{
    if (!CosDocIsValid(cosDoc_)) {
        VQ_REPORT("Can not get CosDoc for PDDoc.", kVqErrBadParameter, 0);
        return false;
    }
    const bool none = type == ASAtomNull;
    const bool standard = type == Atom("Standard");
    if (!none && !standard && type != Atom("PubSec")) {
        VQ_REPORT("Unknown security handler!", kVqErrPDNoSecurityHandler, 0);
        return false;
    }
    // There is nothing to remove, so the trailer is not marked as changed.
    if (none && !cosDoc_->GetSaveSecurity())
        return true;
    std::unique_ptr<CVqSecurity> made;
    if (!none) {
        try {
            made = NewHandler(standard);
        } catch (const CVqException&) {
            VQ_REPORT_PREVIOUS("Cannot create a new security handler, due the preview error.");
            return false;
        }
    }
    // The Cos document takes over the handler. For ASAtomNull nothing was made, so release() gives
    // null and clears the slot. A new handler beside an existing current one makes VqPDDocSave
    // refuse an appended save and ask for a full one.
    cosDoc_->SetSaveSecurity(made.release());
    // The next save writes the trailer, with or without Encrypt.
    CosObjSetChanged(CosDocGetTrailer(cosDoc_), 1);
    return true;
}

// Gives the pending slot its own copy when it shares the current handler, so later changes do not
// reach the key the file is read with. True also means there was nothing to separate, including no
// pending handler at all, so callers check for null themselves.
ASBool CVqPDDoc::SeparatePendingHandler()
{
    CVqSecurity* pending = GetPendingHandler();
    if (!pending || pending != GetCurrentHandler())
        return true;
    // The copy is complete before the slot changes; if it fails, the shared handler stays in
    // place.
    std::unique_ptr<CVqSecurity> copy = CopyHandler(pending);
    if (!copy)
        return false;
    cosDoc_->SetSaveSecurity(copy.release());
    return true;
}

// Builds a record of a header followed by the handler's state, where header.size counts both: a
// 4-byte header and 100 bytes of state give 104. The bytes stay in a member buffer per slot, so
// the returned pointer holds until the next call for the same slot and must not be freed.
const void* CVqPDDoc::GetSecurityObject(bool pending, ASInt32* size)
{
    std::vector<ASUns8>& record = pending ? pendingRecord_ : currentRecord_;
    CVqSecurity* handler = pending ? GetPendingHandler() : GetCurrentHandler();
    if (!handler) {
        // Without a handler the caller still gets a size, that of a fresh standard handler's
        // record, together with a null pointer. A positive size alone therefore does not prove
        // there is a record; VqPDDocSave tests both.
        static const ASInt32 blankSize =
            static_cast<ASInt32>(sizeof(PDSecurityRecordHeader) + CVqStandardSecurity().SaveState().size());
        *size = blankSize;
        return nullptr;
    }
    const std::vector<ASUns8> state = handler->SaveState();
    const PDSecurityRecordHeader header{static_cast<ASUns32>(sizeof(PDSecurityRecordHeader) + state.size())};
    // May move the buffer, which ends the life of a pointer handed out earlier for this slot.
    record.resize(header.size);
    std::memcpy(record.data(), &header, sizeof header);
    std::copy(state.begin(), state.end(), record.begin() + sizeof header);
    *size = static_cast<ASInt32>(header.size);
    return record.data();
}

// Accepts a handler's own address or that of the record last built for it. The name is just
// compared and never read through, so an arbitrary address is harmless and gives null.
CVqSecurity* CVqPDDoc::HandlerNamedBy(const void* name) const
{
    CVqSecurity* current = GetCurrentHandler();
    CVqSecurity* pending = GetPendingHandler();
    if (!name)
        return nullptr;
    // The emptiness test comes first because data() of an empty vector is no meaningful address to
    // compare with. If both slots share one handler, this branch answers for both.
    if (name == current || (!currentRecord_.empty() && name == currentRecord_.data()))
        return current;
    if (name == pending || (!pendingRecord_.empty() && name == pendingRecord_.data()))
        return pending;
    return nullptr;
}

// Puts the security described by a record into one slot, reusing the handler there when its kind
// fits and making a new one otherwise. Setting the current slot sets the pending one too; setting
// the pending slot leaves the current one alone.
ASBool CVqPDDoc::SetSecurityObject(bool pending, const void* record, ASBool flag)
{
    if (!CosDocIsValid(cosDoc_)) {
        VQ_REPORT("Can not get CosDoc for PDDoc.", kVqErrBadParameter, 0);
        return false;
    }
    CVqSecurity* current = cosDoc_->GetSecurity();
    CVqSecurity* saving = cosDoc_->GetSaveSecurity();
    // A null record clears the chosen slot and counts as success; the flag has no effect then.
    if (!record) {
        if (pending)
            cosDoc_->SetSaveSecurity(nullptr);
        else
            cosDoc_->SetSecurity(nullptr);
        return true;
    }
    // Copied out because the record is a plain byte address that need not be aligned for the
    // header type.
    PDSecurityRecordHeader header;
    std::memcpy(&header, record, sizeof header);
    // A size equal to the header's is refused as well, since no state would follow. This also
    // keeps the subtraction below from wrapping around: with a 4-byte header, a size of 104 leaves
    // 100 bytes of state.
    if (header.size <= sizeof header) {
        VQ_REPORT("Cannot set security object, due its record is too short.", kVqErrBadParameter, 0);
        return false;
    }
    // Copied first: the record may be one this document handed out, which a
    // change of handler would overwrite.
    const auto* bytes = static_cast<const ASUns8*>(record) + sizeof header;
    const std::vector<ASUns8> state(bytes, bytes + (header.size - sizeof header));
    // The kind is read from the state bytes themselves, because the record is not labelled with it
    // here. What is not standard state goes to a certificate handler.
    const bool standard = CVqStandardSecurity::IsStandardState(state.data(), state.size());

    CVqSecurity* target = pending ? saving : current;
    // A pending handler that is also the current one is never written over:
    // the document is still read with the current one's key.
    const bool reuse = target && IsStandard(target) == standard && !(pending && target == current);
    // From here on this names the handler that ends up in the slot, whether reused or new, so the
    // closing steps serve both cases.
    CVqSecurity* handler = target;
    if (reuse) {
        if (!target->LoadState(state.data(), state.size()))
            return false;
    } else {
        std::unique_ptr<CVqSecurity> made;
        try {
            made = NewHandler(standard);
        } catch (const CVqException&) {
            VQ_REPORT_PREVIOUS("Cannot set security object, due the preview error.");
            return false;
        }
        // Loaded while still owned here: a refused state destroys the new handler and leaves both
        // slots as they were.
        if (!made->LoadState(state.data(), state.size()))
            return false;
        // The Cos document owns the handler once it is in a slot; the raw pointer is kept for the
        // steps below.
        handler = made.release();
        if (pending)
            cosDoc_->SetSaveSecurity(handler);
        else
            cosDoc_->SetSecurity(handler);
    }
    // Restores the arrangement after opening, one object in both slots, which RestoreSecurity in
    // the save relies on. A different handler prepared for the next save is replaced. The slot is
    // read again because the value fetched at the top may be out of date.
    if (!pending && cosDoc_->GetSaveSecurity() != handler)
        cosDoc_->SetSaveSecurity(handler);
    // VqPDDocCheckSecurityAccess grants access in mode 1 to a handler marked this way.
    handler->SetKeepPasswords(flag);
    if (auto* password = dynamic_cast<CVqStandardSecurity*>(handler))
        password->DetachKey();
    return true;
}

// Returns the length of identifier element 0 or 1, or 0 when it is missing or the index is another
// one. Both are read from the file once and then served from a copy: the first is kept by the Cos
// document, the second in fileIdCopy_.
ASInt32 CVqPDDoc::GetID(ASInt32 which, void* buffer, ASInt32 bufferSize)
{
    const char* bytes = nullptr;
    ASInt32 length = 0;
    if (which == 0) {
        bytes = cosDoc_->GetPermanentID(&length);
        if (!bytes) {
            char* first = nullptr;
            if (!VqCosDocGetID(cosDoc_, nullptr, &first, nullptr, &length))
                return 0;
            // The outcome is held back so that the fetched buffer is freed before a failure is
            // raised.
            const bool kept = cosDoc_->SetPermanentID(first, length);
            VqASMemFree(first);
            if (!kept)
                CVqLibError::RaiseLast();
            // Asked for again because the fetched buffer is gone; these bytes are the Cos
            // document's own.
            bytes = cosDoc_->GetPermanentID(&length);
        }
    } else if (which == 1) {
        // A separate flag tells an empty element that was already read from one not read yet,
        // which an empty vector could not.
        if (!hasFileIdCopy_) {
            char* second = nullptr;
            if (!VqCosDocGetID(cosDoc_, &second, nullptr, &length, nullptr))
                return 0;
            // A negative length would give the vector an invalid range, so it counts as empty.
            fileIdCopy_.assign(second, second + std::max(length, 0));
            hasFileIdCopy_ = true;
            VqASMemFree(second);
        }
        bytes = reinterpret_cast<const char*>(fileIdCopy_.data());
        length = static_cast<ASInt32>(fileIdCopy_.size());
    } else {
        return 0;
    }
    // Never past the caller's buffer, whatever the element's length.
    if (buffer && bufferSize > 0 && length > 0)
        std::memcpy(buffer, bytes, static_cast<std::size_t>(std::min(length, bufferSize)));
    // This is the full length even when less was copied: a 16-byte element with a 10-byte buffer
    // copies 10 bytes and returns 16. Passing a null buffer asks for the length alone.
    return length;
}

ASBool CVqPDDoc::SetID(ASInt32 which, const void* bytes, ASInt32 length)
{
    // Null bytes are accepted together with length 0, which sets an empty element; the pointer
    // range used further down is valid for that case.
    if (length < 0 || (!bytes && length > 0)) {
        VQ_REPORT("Cannot set the file identifier, due bad bytes.", kVqErrBadParameter, 0);
        return false;
    }
    // The first element goes to the Cos document and the second to the local copy, the same places
    // GetID reads. EnsureFileID puts the matching strings into the trailer itself.
    if (which == 0)
        return cosDoc_->SetPermanentID(static_cast<const char*>(bytes), length);
    if (which == 1) {
        const auto* b = static_cast<const ASUns8*>(bytes);
        fileIdCopy_.assign(b, b + length);
        hasFileIdCopy_ = true;
    }
    return true;
}

// The buffer must hold kFileIDLength bytes. Returns that length, or 0 with the error recorded;
// EnsureFileID calls it once per element and raises on 0.
ASInt32 CVqPDDoc::MakeFileID(ASUns8* buffer)
{
    if (!vq::sys::SecureRandomBytes(buffer, kFileIDLength)) {
        VQ_REPORT("Cannot make a file identifier, due the secure random generator failed.", kVqErrInternalError, 0);
        return 0;
    }
    return kFileIDLength;
}

// The result is 0 whether or not the store opens; a failure shows in the recorded error. On
// Windows, "MY" names the personal certificate store.
ASInt32 CVqPDDoc::ProbeCertificateStore()
{
    vq::crypto::CertificateStore my;
    if (!my.Open("MY"))
        VQ_REPORT("Can not get certificates from defined store", kVqErrInternalError, 0);
    return 0;
}

void CVqPDDoc::SetCertificates(ASCab certificates)
{
    // Separated first, so the certificates go into a copy and the handler that reads the document
    // keeps its own.
    if (!SeparatePendingHandler())
        CVqLibError::RaiseLast();
    // Fetched after the separation, which may have put another object into the slot. A missing
    // handler passes the separation as success and is caught here.
    CVqSecurity* pending = GetPendingHandler();
    if (!pending)
        RaiseNoHandler("No Security handler assigned (VqPDDocSetCertificates).");
    pending->SetCertificates(certificates);
}

// Null when there is no current handler or when it is a certificate handler.
char* CVqPDDoc::GetSecurityPassword() const
{
    CVqSecurity* current = GetCurrentHandler();
    return current && IsStandard(current) ? current->GetPasswordText() : nullptr;
}

// --- Table services ---

ASInt32 VqPDDocGetID(PDDoc doc, ASInt32 which, void* buffer, ASInt32 bufferSize)
{
    return VQ_SERVICE("VqPDDocGetID", [&]() -> ASInt32 {
        // An unknown document raises kVqErrPDNotSecured here and in the two permission services,
        // where the others in this group raise kVqErrBadParameter.
        RequireDoc(doc, "Bad input param in function VqPDDocGetID.", kVqErrPDNotSecured);
        return doc->GetID(which, buffer, bufferSize);
    });
}

StdSecurityData* VqPDDocGetSecurityData(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetSecurityData", [&]() -> StdSecurityData* {
        RequireDoc(doc, "Bad input param in function VqPDDocGetSecurityData.");
        CVqSecurity* current = doc->GetCurrentHandler();
        // Having no current handler is not an error and gives null.
        return current ? current->GetSecurityData() : nullptr;
    });
}

// Right after an encrypted document is opened, both slots hold one handler, so this asks the same
// object as VqPDDocGetSecurityData. They part once the pending handler is separated or replaced.
StdSecurityData* VqPDDocGetNewSecurityData(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetNewSecurityData", [&]() -> StdSecurityData* {
        RequireDoc(doc, "Bad input param in funciton VqPDDocGetNewSecurityData.");
        CVqSecurity* pending = doc->GetPendingHandler();
        return pending ? pending->GetSecurityData() : nullptr;
    });
}

// The result carries bits, of which TryEmptyPassword reads 1 for user and 2 for owner access.
// authData is taken as a character string. A document without a handler is an error here, whereas
// the permission services treat it as unrestricted.
ASInt32 VqPDDocAuthorize(PDDoc doc, ASInt32 request, void* authData)
{
    return VQ_SERVICE("VqPDDocAuthorize", [&]() -> ASInt32 {
        RequireDoc(doc, "Bad input param in function VqPDDocAuthorize.");
        CVqSecurity* current = doc->GetCurrentHandler();
        if (!current)
            RaiseNoHandler("No Security handler assigned (VqPDDocAuthorize).");
        return current->Authorize(doc->GetCosDoc(), request, static_cast<const char*>(authData));
    });
}

StdSecurityData* VqPDDocNewSecurityData(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocNewSecurityData", [&]() -> StdSecurityData* {
        RequireDoc(doc, "Bad input param in function VqPDDocNewSecurityData.");
        if (!doc->GetPendingHandler())
            RaiseNoHandler("No Security handler assigned (VqPDDocNewSecurityData).");
        if (!doc->SeparatePendingHandler())
            CVqLibError::RaiseLast();
        // The pending handler is fetched again because the separation may have replaced it. The
        // blank object stands where AuthorizeOnOpen passes the Encrypt dictionary, so the data
        // does not come from the file.
        StdSecurityData* data = doc->GetPendingHandler()->NewSecurityData(doc->GetCosDoc(), CosObj{});
        if (!data) {
            VQ_REPORT("Not enough memory to create new security data.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        return data;
    });
}

void VqPDDocSetNewSecurityData(PDDoc doc, StdSecurityData* data)
{
    VQ_SERVICE("VqPDDocSetNewSecurityData", [&]() {
        RequireDoc(doc, "Bad input param in function VqPDDocSetNewSecurityData.");
        if (!data)
            VQ_BAD_PARAM("VqPDDocSetNewSecurityData");
        if (!doc->GetPendingHandler())
            RaiseNoHandler("No Security handler assigned (VqPDDocSetNewSecurityData).");
        // Without its own copy, the new data would also change the handler the open document is
        // read with.
        if (!doc->SeparatePendingHandler())
            CVqLibError::RaiseLast();
        doc->GetPendingHandler()->SetSecurityData(doc->GetCosDoc(), data);
    });
}

ASBool VqPDDocSetNewCryptHandler(PDDoc doc, ASAtom type)
{
    return VQ_SERVICE("VqPDDocSetNewCryptHandler", [&]() -> ASBool {
        RequireDoc(doc, "Bad input param in function VqPDDocSetNewCryptHandler.");
        // The method records its error and returns false, and RaiseLast raises that recorded
        // error. The service thus returns 1 or does not return.
        if (!doc->SetNewCryptHandler(type))
            CVqLibError::RaiseLast();
        return 1;
    });
}

ASAtom VqPDDocGetNewCryptHandler(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetNewCryptHandler", [&]() -> ASAtom {
        RequireDoc(doc, "Bad input param in function VqPDDocGetNewCryptHandler.");
        return doc->GetPendingHandlerType();
    });
}

void VqPDDocSecurityNoOp() {}

void VqPDDocStub512() {}

ASInt32 VqPDDocGetPermissions(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetPermissions", [&]() -> ASInt32 {
        RequireDoc(doc, "Bad input param in function VqPDDocGetPermissions.", kVqErrPDNotSecured);
        CVqSecurity* current = doc->GetCurrentHandler();
        // An unsecured document gives -1, which has all bits set and so reads as every permission
        // granted.
        return current ? current->GetPermissions() : -1;
    });
}

ASInt16 VqPDDocCheckPermission(PDDoc doc, ASInt32 objectType, ASInt32 operation, void* handler)
{
    return VQ_SERVICE("VqPDDocCheckPermission", [&]() -> ASInt16 {
        RequireDoc(doc, "Bad input param in function VqPDDocCheckPermission.", kVqErrPDNotSecured);
        CVqSecurity* asked = doc->GetCurrentHandler();
        // A caller names one of the document's own handlers, never an
        // address the core would read blindly.
        if (handler) {
            // A null handler argument means the current handler. The address of a handler or
            // record the document no longer holds is not found and raises a bad parameter error.
            asked = doc->HandlerNamedBy(handler);
            if (!asked)
                VQ_BAD_PARAM("VqPDDocCheckPermission");
        }
        // Without a current handler nothing restricts the document, so the operation is granted.
        return asked ? asked->CheckPermission(objectType, operation) : static_cast<ASInt16>(kPermissionGranted);
    });
}

ASAtom VqPDDocGetSecurityType(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetSecurityType", [&]() -> ASAtom {
        RequireDoc(doc, "Bad input param in function VqPDDocGetSecurityType");
        return doc->GetSecurityTypeAtom();
    });
}

ASBool VqPDDocSetCertificates(PDDoc doc, ASCab certificates)
{
    return VQ_SERVICE("VqPDDocSetCertificates", [&]() -> ASBool {
        RequireDoc(doc, "Bad input param in function VqPDDocSetCertificates.");
        // Refused before the document is touched, so the pending handler is not separated for a
        // call that fails.
        if (!certificates) {
            VQ_REPORT("No certs selected.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        doc->SetCertificates(certificates);
        return 1;
    });
}

ASInt32 VqPDDocGetCertificates(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetCertificates", [&]() -> ASInt32 {
        RequireDoc(doc, "Bad input param in function VqPDDocGetCertificates (param doc)");
        return doc->ProbeCertificateStore();
    });
}

const void* VqPDDocGetCurrentSecurityObject(PDDoc doc, ASInt32* size)
{
    return VQ_SERVICE("VqPDDocGetCurrentSecurityObject", [&]() -> const void* {
        RequireDoc(doc, "Bad input param in function VqPDDocGetCurrentSecurityObject (param doc)");
        // A missing size is turned into a null document, which is never registered, so it fails
        // through the same check with its own message.
        RequireDoc(size ? doc : nullptr, "Bad input param in function VqPDDocGetCurrentSecurityObject (param size)");
        return doc->GetSecurityObject(false, size);
    });
}

const void* VqPDDocGetNewSecurityObject(PDDoc doc, ASInt32* size)
{
    return VQ_SERVICE("VqPDDocGetNewSecurityObject", [&]() -> const void* {
        RequireDoc(doc, "Bad input param in function VqPDDocGetNewSecurityObject (param doc)");
        // A null size fails the same way as in VqPDDocGetCurrentSecurityObject.
        RequireDoc(size ? doc : nullptr, "Bad input param in function VqPDDocGetNewSecurityObject (param size)");
        return doc->GetSecurityObject(true, size);
    });
}

ASBool VqPDDocSetCurrentSecurityObject(PDDoc doc, const void* record, ASBool flag)
{
    return VQ_SERVICE("VqPDDocSetCurrentSecurityObject", [&]() -> ASBool {
        RequireDoc(doc, "Bad input param in function VqPDDocSetCurrentSecurityObject (param doc)");
        // The handler set here becomes the pending one as well, which drops security prepared for
        // the next save. A null record clears the current slot.
        if (!doc->SetCurrentSecurityObject(record, flag))
            CVqLibError::RaiseLast();
        return 1;
    });
}

ASBool VqPDDocSetNewSecurityObject(PDDoc doc, const void* record, ASBool flag)
{
    return VQ_SERVICE("VqPDDocSetNewSecurityObject", [&]() -> ASBool {
        RequireDoc(doc, "Bad input param in function VqPDDocSetNewSecurityObject (param doc)");
        // Affects the next save alone. If the slot shares the current handler, a new one is made
        // instead of loading into the shared object.
        if (!doc->SetPendingSecurityObject(record, flag))
            CVqLibError::RaiseLast();
        return 1;
    });
}

ASInt32 VqPDDocCheckSecurityAccess(PDDoc doc, const char* text, ASInt32 mode)
{
    return VQ_SERVICE("VqPDDocCheckSecurityAccess", [&]() -> ASInt32 {
        RequireDoc(doc, "Bad input param in function VqPDDocCheckSecurityAccess.");
        // Checked here because GetCurrentHandler returns null for an invalid Cos document too,
        // which would otherwise look like an unsecured one.
        if (!CosDocIsValid(doc->GetCosDoc())) {
            VQ_REPORT("Can not get CosDoc for PDDoc.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        CVqSecurity* current = doc->GetCurrentHandler();
        switch (mode) {
        case 0:
            // The result is the handler's own; -1 means no current handler, the same value an
            // unknown mode gives.
            return current ? current->CheckUserPassword(text) : -1;
        case 1:
            // Access is granted by a record marked so, or by an envelope of
            // the certificate handler that opened with the user's key: a
            // certificate-secured file opened by its recipient is readable.
            return current && (current->GetKeepPasswords() || current->IsEnvelopeOpen()) ? 1 : 0;
        default:
            return -1;
        }
    });
}

// Returns null, without an error, unless the document is read with a standard handler.
char* VqPDDocGetSecurityPassword(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetSecurityPassword", [&]() -> char* {
        RequireDoc(doc, "Bad input param in function VqPDDocGetSecurityPassword.");
        return doc->GetSecurityPassword();
    });
}
