/*
 * Keeps the Security tab's method in step with the pending security that the document's next save
 * will use. ChangeSecurityMethod drives the work: MayChangeSecurity checks the user's rights, then
 * RemoveSecurity clears the handler, or LoadSecuritySettings fills a cabinet, the caller's dialog
 * edits it and ApplySecuritySettings turns it into a security record. While this runs, mMethod
 * holds the attempted method and mRemembered the last accepted one, which comes back when a step
 * fails. Load sets both from the document, so it belongs before the first change.
 */
#include "host/dialogs/CVqDocSecurityModel.h"

#include <algorithm>
#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqSecurityTypes.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/app/VqAVAtom.h"

using namespace vq::hft;

namespace docsec {

std::array<ASUns32, 3> PrintingItems() { return {kAVStrPrintingNone, 2919, 2920}; }
std::array<ASUns32, 5> ChangesItems() { return {kAVStrChangesNone, kAVStrChangesPages, 2901, 2902, 2903}; }
std::array<ASUns32, 3> AlgorithmItems() { return {kAVStrAlgorithmAes, 2905, 2906}; }
std::array<ASUns32, 3> EncryptItems() { return {kAVStrEncryptAll, 2908, kAVStrEncryptAttachments}; }

}  // namespace docsec

using namespace docsec;

// ---- the Security tab

namespace {

using vq::host::Atom;

// Without a running app object no message appears; callers still report the failure through their
// result.
void AlertById(ASUns32 id)
{
    if (CVqAVApp* app = CVqAVApp::Current())
        app->Ui().AlertNote(AVLoadString(id));
}

}  // namespace

// If the cabinet cannot be made, mSettings stays null. The destructor checks for that, and
// ChangeSecurityMethod makes a new cabinet for each dialog anyway.
CVqDocPropSecurityModel::CVqDocPropSecurityModel()
{
    try {
        mSettings = VqASCabNew();
        NewRecipientCab();
    } catch (...) {
    }
}

CVqDocPropSecurityModel::~CVqDocPropSecurityModel()
{
    // The typed password leaves memory with the tab.
    std::fill(mPassword.begin(), mPassword.end(), '\0');
    if (mSettings) {
        try {
            VqASCabDestroy(mSettings);
        } catch (...) {
        }
    }
}

// The full permission set is the starting value, so it is also what shows when the document has no
// pending record or reading it fails.
void CVqDocPropSecurityModel::ShowPendingPermissions(PDDoc doc)
{
    mShown = kPermissionsAll;
    try {
        if (StdSecurityData* pending = VqPDDocGetNewSecurityData(doc))
            mShown = pending->permissions;
    } catch (...) {
    }
}

// A security type other than the two known ones shows as kMethodNone. Without a document only
// mMethod is reset.
void CVqDocPropSecurityModel::Load(PDDoc doc)
{
    mMethod = kMethodNone;
    if (!doc)
        return;
    try {
        const ASAtom type = VqPDDocGetSecurityType(doc);
        mMethod = type == Atom("Standard") ? kMethodPassword : type == Atom("PubSec") ? kMethodCertificate : kMethodNone;
    } catch (...) {
    }
    // This is the method ChangeSecurityMethod falls back to when the user cancels or a step fails.
    mRemembered = mMethod;
    ShowPendingPermissions(doc);
}

// Bit 0x2 is the right to change the security settings. A document opened with that right passes
// at once; otherwise a password-protected one gets a single chance to gain it through the owner
// password. A cancelled dialog and a refused password both end in the same message and false.
bool CVqDocPropSecurityModel::MayChangeSecurity(PDDoc doc)
{
    if (!doc)
        return false;
    ASInt32 rights = -1;
    ASAtom type = ASAtomNull;
    try {
        rights = VqPDDocGetPermissions(doc);
        type = VqPDDocGetSecurityType(doc);
    } catch (...) {
        AlertById(kAVStrNoSecurityPermission);
        return false;
    }
    if (rights & 0x2)
        return true;
    CVqAVApp* app = CVqAVApp::Current();
    // Only the Standard handler is unlocked by a password, so a document with certificate security
    // and no 0x2 right goes straight to the message.
    if (type == Atom("Standard") && app) {
        std::string typed;
        if (app->Ui().RunPasswordDialog(0, {}, typed)) {
            // The earlier password is overwritten before the assignment, which may move to a new
            // buffer and release the old one with its text still in it. The new one is cut to 254
            // bytes and kept for OwnerPassword.
            std::fill(mPassword.begin(), mPassword.end(), '\0');
            mPassword = typed.substr(0, 254);
            std::fill(typed.begin(), typed.end(), '\0');
            std::string password = mPassword;
            try {
                if (VqPDDocAuthorize(doc, 2, password.data()) & 0x2)
                    return true;
            } catch (...) {
            }
        }
    }
    AlertById(kAVStrNoSecurityPermission);
    return false;
}

bool CVqDocPropSecurityModel::RemoveSecurity(PDDoc doc)
{
    try {
        // A null handler name means the document is to be saved without encryption. The shown
        // permissions are read again afterwards because the pending record may have changed with
        // it.
        VqPDDocSetNewCryptHandler(doc, ASAtomNull);
    } catch (...) {
        return false;
    }
    ShowPendingPermissions(doc);
    return true;
}

// Fills the cabinet the dialog starts from. Without a pending record the cabinet stays as it is.
// Only the flags for existing passwords go in, not their text, and no security type is set, so the
// dialog has to put kKeySecurityType there itself.
void CVqDocPropSecurityModel::LoadSecuritySettings(PDDoc doc, ASCab settings)
{
    StdSecurityData* data = nullptr;
    try {
        data = VqPDDocGetNewSecurityData(doc);
    } catch (...) {
    }
    if (!data)
        return;
    VqASCabPutBool(settings, kKeyHasUserPass, data->hasUserPassword);
    VqASCabPutBool(settings, kKeyHasOwnerPass, data->hasOwnerPassword);
    VqASCabPutInt(settings, kKeyPermissions, data->permissions);
    VqASCabPutInt(settings, kKeyKeyLength, data->keyLength);
    VqASCabPutInt(settings, kKeyRevision, data->revision);
    VqASCabPutBool(settings, kKeyEncryptMetadata, data->encryptMetadata);
    // The list choice needs both fields: revision 4 with crypt method 2 gives 2, revision 4 with
    // method 1 gives 1, and the rest, such as revision 3 with method 1, gives 0.
    const ASInt32 algorithm = data->revision == 4 && data->cryptMethod == 2   ? 2
                              : data->revision == 4 && data->cryptMethod == 1 ? 1
                                                                               : 0;
    VqASCabPutInt(settings, kKeyAlgorithm, algorithm);
}

bool CVqDocPropSecurityModel::ApplySecuritySettings(PDDoc doc, ASCab settings)
{
    // A cabinet without a security type reads as 0, which is neither dialog method, so it takes
    // the removal path.
    const ASInt32 type = VqASCabGetInt(settings, kKeySecurityType, 0);
    if (type != kMethodPassword && type != kMethodCertificate) {
        mMethod = kMethodNone;
        return RemoveSecurity(doc);
    }
    StdSecurityData* data = nullptr;
    void* copy = nullptr;
    try {
        if (type == kMethodPassword) {
            VqPDDocSetNewCryptHandler(doc, Atom("Standard"));
        } else {
            VqPDDocSetNewCryptHandler(doc, Atom("PubSec"));
            VqPDDocSetCertificates(doc, CurrentRecipientCab());
        }
        // The handler is chosen before this call because the new record is made for the document's
        // new handler. From here on the record belongs to this method, which frees it on success
        // and in the catch.
        data = VqPDDocNewSecurityData(doc);
        data->size = sizeof(StdSecurityData);
        const bool certificate = type == kMethodCertificate;
        // Certificate security has no passwords to carry over, so both count as changed and the
        // password loop is skipped.
        data->userPasswordChanged = certificate || VqASCabGetBool(settings, kKeyUserPassIsChanged, false);
        data->ownerPasswordChanged = certificate || VqASCabGetBool(settings, kKeyOwnerPassIsChanged, false);
        data->hasUserPassword = VqASCabGetBool(settings, kKeyHasUserPass, false);
        data->hasOwnerPassword = VqASCabGetBool(settings, kKeyHasOwnerPass, false);
        if (!certificate) {
            struct Field {
                bool has, changed;
                const char* key;
                char* field;
            } const fields[] = {
                {data->hasUserPassword != 0, data->userPasswordChanged != 0, kKeyUserPass, data->userPassword},
                {data->hasOwnerPassword != 0, data->ownerPasswordChanged != 0, kKeyOwnerPass, data->ownerPassword},
            };
            for (const Field& f : fields) {
                if (!f.has)
                    continue;
                // Clearing 256 bytes and copying at most 255 keeps the last one zero, so the field
                // stays terminated even when the text is cut.
                std::memset(f.field, 0, 256);
                if (f.changed) {
                    const char* text = VqASCabGetString(settings, f.key);
                    if (text)
                        std::strncpy(f.field, text, 255);
                    continue;
                }
                // An unchanged password: the next save keeps the document's
                // own, so its current security goes over as the new one.
                ASInt32 size = 0;
                const void* current = VqPDDocGetCurrentSecurityObject(doc, &size);
                if (!current || size <= 0)
                    continue;
                copy = VqASMemAlloc(static_cast<ASSize_t>(size));
                if (!copy)
                    continue;
                std::memcpy(copy, current, static_cast<std::size_t>(size));
                VqPDDocSetNewSecurityObject(doc, copy, 1);
                VqASMemFree(copy);
                // Reset after freeing, because the catch below frees whatever copy still points to
                // and a later error would free the block twice.
                copy = nullptr;
            }
        }
        // Without a stored value, -1 sets every permission bit.
        data->permissions = VqASCabGetInt(settings, kKeyPermissions, -1);
        data->keyLength = VqASCabGetInt(settings, kKeyKeyLength, 16);
        data->encryptMetadata = VqASCabGetBool(settings, kKeyEncryptMetadata, false);
        data->revision = VqASCabGetInt(settings, kKeyRevision, 3);
        // The reverse of the mapping in LoadSecuritySettings: choice 2 gives crypt method 2, while
        // 0 and 1 both give 1 and differ only through the revision stored beside them.
        data->cryptMethod = VqASCabGetInt(settings, kKeyAlgorithm, 0) == 2 ? 2 : 1;
        // The core keeps a copy of the record.
        VqPDDocSetNewSecurityData(doc, data);
        VqASMemFree(data);
        return true;
    } catch (...) {
        if (CVqAVApp* app = CVqAVApp::Current())
            app->Ui().AlertNote("Security could not be applied.");
        if (copy)
            VqASMemFree(copy);
        if (data)
            VqASMemFree(data);
        return false;
    }
}

bool CVqDocPropSecurityModel::ChangeSecurityMethod(PDDoc doc, int selected, const DialogRunner& runDialog)
{
    // Set ahead of the checks as an attempt; each failing path below puts mRemembered back.
    mMethod = selected;
    if (!MayChangeSecurity(doc)) {
        mMethod = mRemembered;
        return false;
    }
    bool ok = false;
    if (selected == kMethodNone) {
        ok = RemoveSecurity(doc);
    } else if (doc && runDialog) {
        try {
            if (mSettings)
                VqASCabDestroy(mSettings);
            // Each run starts with a new cabinet, so entries left by an earlier dialog, such as
            // typed passwords or changed flags, cannot reach this one.
            mSettings = VqASCabNew();
        } catch (...) {
            // Destroying or creating may have thrown, so the old pointer is dropped and not
            // destroyed a second time later.
            mSettings = nullptr;
        }
        if (mSettings) {
            LoadSecuritySettings(doc, mSettings);
            // The order matters: a cancelled dialog ends the condition before anything is applied
            // to the document.
            if (runDialog(selected, mSettings) && ApplySecuritySettings(doc, mSettings)) {
                mShown = VqASCabGetInt(mSettings, kKeyPermissions, kPermissionsBase);
                ok = true;
            }
        }
    }
    // mMethod is stored rather than selected, since ApplySecuritySettings sets it to kMethodNone
    // when the cabinet asks for no security.
    if (ok)
        mRemembered = mMethod;
    else
        mMethod = mRemembered;
    return ok;
}
