/*
 * Converts the dialogs' choices to and from the words and flags of a settings cabinet, and runs
 * the password dialog on top of those conversions. The docsec functions keep no state: permission
 * words, list indexes and encrypt flags go in and come out. The model is filled by Load, altered
 * by the click and typing handlers and read by Ok, which writes the cabinet before Judge decides
 * whether the dialog may close. A changed flag for each password decides whether Judge checks its
 * text as a new one or lets it pass.
 */
#include "Libraries/DocSecurity/DocSecurity.h"

#include <algorithm>
#include <cstring>

#include "core/hft/VqHFTCall.h"

using namespace vq::hft;

namespace docsec {

namespace {

constexpr ASUns32 kHigh = 0xFFFFF000u;

// The high bits must be set too, so a bare 0x4 passes no test. Has(0xFFFFF0C4, 0x4) holds, while
// Has(0xFFFFF0C4, 0x804) fails for want of 0x800.
bool Has(ASInt32 word, ASUns32 bits) { return (static_cast<ASUns32>(word) & (kHigh | bits)) == (kHigh | bits); }

}  // namespace

std::array<bool, kLabelCount> ShowPermissions(ASInt32 word)
{
    std::array<bool, kLabelCount> allowed{};
    allowed[kLabelPrinting] = Has(word, 0x4);
    // Tested from the widest set of bits to the narrowest, because a wide word passes the narrow
    // tests too: 0xFFFFF5E8 (the base with 0x528) also has 0x100 and must not stop there.
    if (Has(word, 0x8 | 0x20 | 0x100)) {
        for (Label l : {kLabelChangeDocument, kLabelAssembly, kLabelCommenting, kLabelFillForms, kLabelSign,
                        kLabelTemplatePages})
            allowed[l] = true;
    } else if (Has(word, 0x20 | 0x100)) {
        for (Label l : {kLabelCommenting, kLabelFillForms, kLabelSign, kLabelTemplatePages})
            allowed[l] = true;
    } else if (Has(word, 0x100)) {
        for (Label l : {kLabelFillForms, kLabelSign, kLabelTemplatePages})
            allowed[l] = true;
    } else if (Has(word, 0x400)) {
        // Reached only without 0x100, so assembly is then the one change allowed.
        allowed[kLabelAssembly] = true;
    }
    allowed[kLabelCopying] = Has(word, 0x10 | 0x200);
    allowed[kLabelAccessibility] = Has(word, 0x200);
    return allowed;
}

ASInt32 ComputePermissions(const PermissionChoices& c)
{
    static constexpr ASUns32 kPrinting[] = {0, 0x4, 0x804};
    static constexpr ASUns32 kChanges[] = {0, 0x400, 0x100, 0x120, 0x528};
    // Bits are only added to the base, and an index out of range adds none. Printing 2, changes 4
    // and copying give 0xFFFFF0C0 | 0x804 | 0x528 | 0x210 = 0xFFFFFFFC.
    ASUns32 word = static_cast<ASUns32>(kPermissionsBase);
    if (c.printing >= 0 && c.printing < 3)
        word |= kPrinting[c.printing];
    if (c.changes >= 0 && c.changes < 5)
        word |= kChanges[c.changes];
    // 0x210 includes the screen-reader bit 0x200, so copying grants that right whatever
    // screenReaders says.
    if (c.copying)
        word |= 0x210;
    if (c.screenReaders)
        word |= 0x200;
    return static_cast<ASInt32>(word);
}

PermissionChoices DecodePermissions(ASInt32 p)
{
    PermissionChoices c;
    c.printing = Has(p, 0x804) ? 2 : Has(p, 0x4) ? 1 : 0;
    // Widest first again, as 0x128 contains 0x120 and that contains 0x100; 0x400 counts only when
    // 0x100 is missing.
    c.changes = Has(p, 0x128) ? 4 : Has(p, 0x120) ? 3 : Has(p, 0x100) ? 2 : Has(p, 0x400) ? 1 : 0;
    c.copying = Has(p, 0x210);
    c.screenReaders = Has(p, 0x200);
    return c;
}

// Any index outside the list gives the same row as index 2.
AlgorithmChoice AlgorithmAt(int index)
{
    switch (index) {
    case 0:
        return {2, 4, 16};
    case 1:
        return {1, 4, 16};
    default:
        return {0, 3, 16};
    }
}

int AlgorithmIndexOf(ASInt32 algorithm)
{
    switch (algorithm) {
    case 2:
        return 0;
    case 1:
        return 1;
    case 0:
        return 2;
    default:
        return -1;
    }
}

int EncryptChoiceCount(int algorithmIndex) { return algorithmIndex == 0 ? 3 : algorithmIndex == 1 ? 2 : 1; }

// Keeps the remembered choice while the new list still offers it. A remembered 2 becomes 1 at
// index 1, and everything becomes 0 at index 2.
int RefillEncryptChoice(int algorithmIndex, int remembered)
{
    switch (algorithmIndex) {
    case 0:
        return std::clamp(remembered, 0, 2);
    case 1:
        return remembered >= 0 && remembered < 2 ? remembered : 1;
    default:
        return 0;
    }
}

void EncryptFlags(int choice, bool& metadata, bool& onlyAttach)
{
    metadata = choice == 0;
    onlyAttach = choice == 2;
}

// Undoes EncryptFlags, where choice 1 is the pair with both flags false; metadata wins if both are
// set.
int EncryptChoiceOf(bool metadata, bool onlyAttach) { return metadata ? 0 : onlyAttach ? 2 : 1; }

}  // namespace docsec

// ---- the password security dialog

using namespace docsec;

namespace {

// A password buffer the cabinet keeps and frees: the text, cut to what a
// box holds.
char* CabString(const std::string& text)
{
    // The extra byte holds the terminator.
    auto* buffer = static_cast<char*>(VqASMemAlloc(CVqPasswordSecurityModel::kMaxPassword + 1));
    if (!buffer)
        return nullptr;
    const std::size_t n = std::min(text.size(), CVqPasswordSecurityModel::kMaxPassword);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return buffer;
}

}  // namespace

void CVqPasswordSecurityModel::Load(ASCab settings)
{
    bool ranOwner = false;
    if (VqASCabGetBool(settings, kKeyHasUserPass, false)) {
        userPassChanged = false;
        requireOpen = true;
        openPassword = openConfirm = kOpenPlaceholder;
    } else {
        // With no password set, whatever the boxes hold is new and has to pass Judge.
        userPassChanged = true;
    }
    // A missing entry reads as 0, which is index 2; an unknown value gives -1 and leaves the
    // algorithm as it was.
    const int fromCab = AlgorithmIndexOf(VqASCabGetInt(settings, kKeyAlgorithm, 0));
    if (VqASCabGetBool(settings, kKeyHasOwnerPass, false)) {
        ownerPassChanged = false;
        permissionsPassword = permissionsConfirm = kPermissionsPlaceholder;
        requirePermissions = true;
        if (fromCab >= 0)
            algorithm = fromCab;
        encrypt = RefillEncryptChoice(algorithm, encrypt);
        // The cabinet's flags are narrowed to what the algorithm offers: only attachments (2)
        // turns into 1 at index 1.
        encrypt = RefillEncryptChoice(algorithm, EncryptChoiceOf(VqASCabGetBool(settings, kKeyEncryptMetadata, true),
                                                                 VqASCabGetBool(settings, kKeyEncryptOnlyAttach, false)));
        permissions = DecodePermissions(VqASCabGetInt(settings, kKeyPermissions, kPermissionsBase));
        ranOwner = true;
    } else {
        ownerPassChanged = true;
    }
    if (fromCab >= 0)
        algorithm = fromCab;
    // The cabinet's encrypt flags are read only along with a permissions password; otherwise the
    // current choice is just fitted to the algorithm.
    if (!ranOwner)
        encrypt = RefillEncryptChoice(algorithm, encrypt);
    SetCopying(permissions.copying);
    // The dialog opens with the screen-reader box checked.
    permissions.screenReaders = true;
}

// Unchecking copying leaves the screen-reader box checked.
void CVqPasswordSecurityModel::SetCopying(bool on)
{
    permissions.copying = on;
    if (on)
        permissions.screenReaders = true;
}

void CVqPasswordSecurityModel::SetRequireOpen(bool on)
{
    requireOpen = on;
    if (on)
        openPassword.clear(), openConfirm.clear();
    // Set when unchecking too, so the cabinet records the removal of a password as a change.
    userPassChanged = true;
}

void CVqPasswordSecurityModel::SetRequirePermissions(bool on)
{
    requirePermissions = on;
    if (on)
        permissionsPassword.clear(), permissionsConfirm.clear();
    ownerPassChanged = true;
}

std::string& CVqPasswordSecurityModel::Box(int id)
{
    switch (id) {
    case 2200:
        return openPassword;
    case 2201:
        return openConfirm;
    case 2202:
        return permissionsPassword;
    default:
        return permissionsConfirm;
    }
}

void CVqPasswordSecurityModel::PasswordTyped(int id, const std::string& text)
{
    Box(id) = text.substr(0, kMaxPassword);
    const bool open = id == 2200 || id == 2201;
    const char* placeholder = open ? kOpenPlaceholder : kPermissionsPlaceholder;
    // An emptied box or a restored placeholder does not count as a new password, and a flag once
    // set is not cleared here.
    if (!text.empty() && text != placeholder)
        (open ? userPassChanged : ownerPassChanged) = true;
}

bool CVqPasswordSecurityModel::PasswordFocused(int id)
{
    const bool open = id == 2200 || id == 2201;
    std::string& box = Box(id);
    if (box != (open ? kOpenPlaceholder : kPermissionsPlaceholder))
        return false;
    box.clear();
    return true;
}

// The algorithm is set first because the refill depends on it. A narrowed choice is not restored:
// 2 becomes 1 at index 1 and stays 1 back at index 0.
void CVqPasswordSecurityModel::SetAlgorithm(int index)
{
    algorithm = std::clamp(index, 0, kAlgorithmCount - 1);
    encrypt = RefillEncryptChoice(algorithm, encrypt);
}

CVqPasswordSecurityModel::OkResult CVqPasswordSecurityModel::Ok(ASCab settings, PDDoc doc)
{
    // Returned as it stands while the document cannot be asked.
    OkResult result;
    VqASCabPutInt(settings, kKeySecurityType, requireOpen || requirePermissions ? kMethodPassword : kMethodNone);
    const AlgorithmChoice choice = AlgorithmAt(algorithm);
    bool metadata = false, onlyAttach = false;
    EncryptFlags(encrypt, metadata, onlyAttach);

    const std::string owner = requirePermissions ? permissionsPassword.substr(0, kMaxPassword) : std::string();
    const std::string user = requireOpen ? openPassword.substr(0, kMaxPassword) : std::string();

    VqASCabPutInt(settings, kKeyAlgorithm, choice.algorithm);
    VqASCabPutBool(settings, kKeyOwnerPassIsChanged, ownerPassChanged);
    VqASCabPutBool(settings, kKeyUserPassIsChanged, userPassChanged);
    VqASCabPutInt(settings, kKeyPermissions,
                  requirePermissions ? ComputePermissions(permissions) : kPermissionsWithoutOwnerPassword);
    VqASCabPutBool(settings, kKeyHasUserPass, requireOpen);
    VqASCabPutBool(settings, kKeyHasOwnerPass, requirePermissions);
    VqASCabPutBool(settings, kKeyEncryptMetadata, metadata);
    VqASCabPutBool(settings, kKeyEncryptOnlyAttach, onlyAttach);
    VqASCabPutInt(settings, kKeyKeyLength, choice.keyLength);
    VqASCabPutInt(settings, kKeyRevision, choice.revision);
    // For an unchanged password this text may be just the placeholder, so a reader of the cabinet
    // has to look at the changed flags.
    VqASCabPutString(settings, kKeyUserPass, CabString(user));
    VqASCabPutString(settings, kKeyOwnerPass, CabString(owner));

    // The two placeholders differ, so boxes that still show them do not count as equal.
    bool same = requireOpen && requirePermissions && user == owner;
    if (userPassChanged && requireOpen && requirePermissions) {
        // The cabinet is already written here; the dialog stays open without a message.
        if (!doc)
            return result;
        // The document is asked only when the texts differ, and an exception leaves that
        // comparison's answer standing.
        try {
            same = same || VqPDDocCheckSecurityAccess(doc, owner.c_str(), 0) == 0;
        } catch (...) {
        }
    }
    return Judge(same);
}

CVqPasswordSecurityModel::OkResult CVqPasswordSecurityModel::Judge(bool same) const
{
    OkResult result;
    if (same) {
        result.message = mTexts->samePasswords;
        return result;
    }
    // A password that is not required or not changed passes unseen; any other must be non-empty
    // and match its confirmation.
    auto judge = [](bool required, bool changed, const std::string& text, const std::string& confirm) {
        return !required || !changed || (text == confirm && !text.empty());
    };
    const std::string owner = requirePermissions ? permissionsPassword.substr(0, kMaxPassword) : std::string();
    const std::string user = requireOpen ? openPassword.substr(0, kMaxPassword) : std::string();
    // The confirmation is cut to the same length as the password, so overlong equal texts still
    // match.
    const bool ownerGood = judge(requirePermissions, ownerPassChanged, owner, permissionsConfirm.substr(0, kMaxPassword));
    const bool userGood = judge(requireOpen, userPassChanged, user, openConfirm.substr(0, kMaxPassword));
    if (userGood && ownerGood) {
        result.close = true;
    } else if (!ownerGood) {
        // An empty password is reported as missing even when its confirmation holds text. If both
        // passwords fail, only this one is reported.
        result.message = owner.empty() ? mTexts->noPermissionsPassword : mTexts->permissionsMismatch;
        result.focus = kPermissionsPassword;
    } else {
        result.message = user.empty() ? mTexts->noOpenPassword : mTexts->openMismatch;
        result.focus = kOpenPassword;
    }
    return result;
}

