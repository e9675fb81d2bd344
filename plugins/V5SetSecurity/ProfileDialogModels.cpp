/*
 * Holds the decisions behind the security profile dialogs and touches no window. The manager's
 * model keeps a sorted list of names, one selection and the details beside it; its New and Edit
 * hand a cab to a wizard passed in and write the profile file once that reports OK. The page
 * models work on that same cab: the name page's Next puts name and description in, then the
 * password page's Load fills its state from the cab and Finish writes it back. The page models
 * write no file themselves.
 */
#include "plugins/V5SetSecurity/ProfileDialogModels.h"

#include <algorithm>
#include <cstring>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::hft;
using namespace docsec;

// A string entry of the cab, which keeps the block.
void PutText(ASCab cab, const char* key, const std::string& text)
{
    // One byte more than the text, for the closing null that memcpy takes along; an empty text
    // still gets a block of one byte.
    auto* block = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(text.size() + 1)));
    if (!block)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    std::memcpy(block, text.c_str(), text.size() + 1);
    VqASCabPutString(cab, key, block);
}

std::string Cut(const std::string& text, std::size_t limit) { return text.substr(0, limit); }

}  // namespace

// ---- the manager

ProfileManagerModel::ProfileManagerModel(int kind, Note note) : mKind(kind), mNote(std::move(note)) {}

// For a single kind the two comparisons must agree: with kCertificateProfiles the inner one is
// false, so only an entry with password false is listed.
bool ProfileManagerModel::Lists(bool password) const
{
    return mKind == kAllProfiles || (mKind == kPasswordProfiles) == password;
}

void ProfileManagerModel::Fill()
{
    mNames.clear();
    for (ProfileEntry& e : ListProfiles())
        if (Lists(e.password))
            mNames.push_back(std::move(e.name));
    // New's binary search and SelectStartingWith rely on the order made here.
    std::sort(mNames.begin(), mNames.end());
    Select(mNames.empty() ? -1 : 0);
}

// An index outside the list counts as no selection and clears the details; a valid one reads its
// profile anew.
void ProfileManagerModel::Select(int index)
{
    mSelection = index >= 0 && index < static_cast<int>(mNames.size()) ? index : -1;
    if (mSelection < 0) {
        mDetails = ProfileDetails{};
        mDetailsShown = false;
        return;
    }
    ProfileCab cab;
    ReadProfile(mNames[static_cast<std::size_t>(mSelection)], cab);
    ShowDetails(cab);
}

// Moves the selection alone, so the caller sets the details itself. In the sorted list an exact
// name comes before longer ones that begin with it: of "Draft" and "Draft 2", the prefix "Draft"
// finds the first. Without a match nothing stays selected.
void ProfileManagerModel::SelectStartingWith(const std::string& prefix)
{
    for (std::size_t i = 0; i < mNames.size(); ++i)
        if (mNames[i].compare(0, prefix.size(), prefix) == 0) {
            mSelection = static_cast<int>(i);
            return;
        }
    mSelection = -1;
}

void ProfileManagerModel::ShowDetails(ASCab cab)
{
    mDetails = DetailsOf(cab);
    mDetailsShown = true;
}

void ProfileManagerModel::New(const WizardRunner& wizard)
{
    ProfileCab cab;
    // The wizard starts with passwords unless the manager lists certificate profiles alone; the
    // person can still switch the kind there.
    VqASCabPutBool(cab, kKeyIsPasswordProfile, mKind != kCertificateProfiles);
    if (!wizard || !wizard(false, cab))
        return;
    if (!WriteProfile(cab)) {
        mNote(SecurityString(kStrProfileNotWritten));
        return;
    }
    const std::string name = CabText(cab, kKeyProfileName);
    // The kind may have been switched in the wizard. A profile this manager does not list is still
    // written and its details shown, but list and selection stay as they were.
    if (Lists(IsPasswordProfile(cab))) {
        mNames.insert(std::upper_bound(mNames.begin(), mNames.end(), name), name);
        SelectStartingWith(name);
    }
    ShowDetails(cab);
    mChanged = true;
}

void ProfileManagerModel::Edit(const WizardRunner& wizard)
{
    if (mSelection < 0 || !wizard)
        return;
    const std::string oldName = mNames[static_cast<std::size_t>(mSelection)];
    ProfileCab cab;
    ReadProfile(oldName, cab);
    // A file that reads as nothing is edited under the name it is listed by.
    if (CabText(cab, kKeyProfileName).empty())
        PutText(cab, kKeyProfileName, oldName);
    if (!wizard(true, cab))
        return;
    // The new file is written before the old one goes, so a failed write leaves the old file
    // undeleted.
    if (!WriteProfile(cab)) {
        mNote(SecurityString(kStrProfileNotWritten));
        return;
    }
    const std::string newName = CabText(cab, kKeyProfileName);
    // Paths are compared, not names: if both names lead to one file, deleting the old one would
    // remove what was just written.
    if (ProfilePath(newName) != ProfilePath(oldName) && !DeleteProfile(oldName))
        mNote(SecurityString(kStrProfileNotDeleted));
    mChanged = true;
    // Fill builds the list again, since name and kind may both have changed, and selects the first
    // entry; the two calls after it put selection and details back on the edited profile.
    Fill();
    SelectStartingWith(newName);
    ShowDetails(cab);
}

// Without a confirm function nothing is deleted. An entry leaves the list only after DeleteProfile
// reports success; a refusal or failure keeps it, and the selection moves to the first entry in
// each of these cases.
void ProfileManagerModel::Delete(const Confirm& confirm)
{
    if (mSelection < 0)
        return;
    const std::string name = mNames[static_cast<std::size_t>(mSelection)];
    if (confirm && confirm(SecurityString(kStrConfirmDelete) + ("\"" + name + "\""))) {
        if (DeleteProfile(name)) {
            mNames.erase(mNames.begin() + mSelection);
            mChanged = true;
        } else {
            mNote(SecurityString(kStrProfileNotDeleted));
        }
    }
    Select(mNames.empty() ? -1 : 0);
}

// ---- the first wizard page

ProfilePageModel::ProfilePageModel(ASCab cab, bool editing)
    : mCab(cab), mEditing(editing), mPasswordKind(IsPasswordProfile(cab))
{
    name = CabText(cab, kKeyProfileName);
    description = CabText(cab, kKeyProfileDesc);
    mOwnName = name;
}

void ProfilePageModel::SetPasswordKind(bool password)
{
    mPasswordKind = password;
    VqASCabPutBool(mCab, kKeyIsPasswordProfile, password);
}

const char* ProfilePageModel::KindText() const
{
    return SecurityString(mPasswordKind ? kStrPasswordKindText : kStrCertificateKindText);
}

// The name is cut before it is checked, so the name that passes is the very one stored. A refused
// name leaves the cab untouched.
int ProfilePageModel::Next()
{
    const std::string typedName = Cut(name, kMaxText);
    if (const int refused = CheckProfileName(typedName, mEditing, mOwnName))
        return refused;
    PutText(mCab, kKeyProfileName, typedName);
    PutText(mCab, kKeyProfileDesc, Cut(description, kMaxText));
    return 0;
}

// ---- the password page

PasswordPageModel::PasswordPageModel(ASCab cab) : mCab(cab), mState(PlugInSecurityTexts())
{
    // The page's passwords are always what was typed: every box is judged.
    mState.userPassChanged = mState.ownerPassChanged = true;
}

void PasswordPageModel::Load()
{
    // The start values, which stay for a profile without a permissions
    // password.
    mState.permissions = PermissionChoices{2, 0, false, true};
    mState.algorithm = 1;
    mState.encrypt = RefillEncryptChoice(mState.algorithm, 0);
    mState.requireOpen = VqASCabGetBool(mCab, kKeyHasUserPass, false) != 0;
    // Both boxes receive the stored password, so a pair the person leaves alone still agrees when
    // it is judged.
    if (mState.requireOpen)
        mState.openPassword = mState.openConfirm = Cut(GetPassword(mCab, kKeyUserPass), CVqPasswordSecurityModel::kMaxPassword);
    mState.requirePermissions = VqASCabGetBool(mCab, kKeyHasOwnerPass, false) != 0;
    if (!mState.requirePermissions)
        return;
    mState.permissionsPassword = mState.permissionsConfirm =
        Cut(GetPassword(mCab, kKeyOwnerPass), CVqPasswordSecurityModel::kMaxPassword);
    // Method 2 gives list entry 0; methods 0 and 1 give entry 1 from revision 4 up, else entry 2;
    // other methods keep the start value 1. With neither value in the cab the defaults 1 and 3
    // give entry 2.
    const ASInt32 method = VqASCabGetInt(mCab, kKeyEncryptMethod, 1);
    if (method == 2)
        mState.algorithm = 0;
    else if (method == 0 || method == 1)
        mState.algorithm = VqASCabGetInt(mCab, kKeyRevision, 3) > 3 ? 1 : 2;
    const int choice = EncryptChoiceOf(VqASCabGetBool(mCab, kKeyEncryptMetadata, true) != 0,
                                       VqASCabGetBool(mCab, kKeyEncryptOnlyAttach, false) != 0);
    // The algorithm has to be settled first, as the encrypt choice is fitted to it.
    mState.encrypt = RefillEncryptChoice(mState.algorithm, choice);
    mState.permissions = DecodePermissions(VqASCabGetInt(mCab, kKeyPermissions, kMissingPermissions));
}

ASInt32 PasswordPageModel::Permissions() const
{
    return mState.requirePermissions ? ComputePermissions(mState.permissions) : kPermissionsAll;
}

PasswordPageModel::FinishResult PasswordPageModel::Finish()
{
    const AlgorithmChoice algorithm = AlgorithmAt(mState.algorithm);
    bool metadata = true, onlyAttach = false;
    // A negative choice means none is selected; metadata then counts as encrypted and the
    // attachments-only flag stays off.
    if (mState.encrypt >= 0)
        EncryptFlags(mState.encrypt, metadata, onlyAttach);
    const std::size_t limit = CVqPasswordSecurityModel::kMaxPassword;
    // Text left in a box whose check box is off is dropped here, so it neither reaches the profile
    // nor takes part in the comparison below.
    const std::string owner = mState.requirePermissions ? Cut(mState.permissionsPassword, limit) : std::string();
    const std::string user = mState.requireOpen ? Cut(mState.openPassword, limit) : std::string();

    // Everything goes into the profile first, also when a check then
    // refuses: a second Finish writes it again.
    VqASCabPutBool(mCab, kKeyIsPasswordProfile, true);
    VqASCabPutInt(mCab, kKeyPermissions, Permissions());
    VqASCabPutBool(mCab, kKeyHasUserPass, mState.requireOpen);
    VqASCabPutBool(mCab, kKeyHasOwnerPass, mState.requirePermissions);
    VqASCabPutBool(mCab, kKeyEncryptMetadata, metadata);
    VqASCabPutBool(mCab, kKeyEncryptOnlyAttach, onlyAttach);
    VqASCabPutInt(mCab, kKeyKeyLength, algorithm.keyLength);
    VqASCabPutInt(mCab, kKeyRevision, algorithm.revision);
    // Method 0, which Load accepts, comes back as 1 after a Finish, since each algorithm but 2 is
    // stored that way.
    VqASCabPutInt(mCab, kKeyEncryptMethod, algorithm.algorithm == 2 ? 2 : 1);
    PutPassword(mCab, kKeyUserPass, user);
    PutPassword(mCab, kKeyOwnerPass, owner);

    FinishResult result;
    // The two passwords are compared as typed on this page.
    const bool same = mState.requireOpen && mState.requirePermissions && user == owner;
    if (same)
        result.notes.push_back(SecurityString(kStrSamePasswords));
    // Judge runs even when the passwords are equal, so its message can follow that note.
    const CVqPasswordSecurityModel::OkResult judged = mState.Judge(false);
    if (judged.close) {
        // Equal passwords keep the page open although Judge agrees; focus stays 0 then, and the
        // window leaves the focus where it is.
        result.close = !same;
        return result;
    }
    if (judged.message)
        result.notes.push_back(judged.message);
    result.focus = judged.focus == CVqPasswordSecurityModel::kOpenPassword ? kOpenPassword : kPermissionsPassword;
    return result;
}

}  // namespace setsecurity
