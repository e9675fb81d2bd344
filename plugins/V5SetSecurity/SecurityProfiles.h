#pragma once
// Security profiles without windows: the profile files of the per-user
// Security folder (one cabinet in the core's text form per profile, named
// after it with ".spf"), the passwords kept in them, the name lists, the
// checks of a profile's name, the recipient list of a certificate profile,
// and putting a profile on a document for its next save.

#include <string>
#include <vector>

#include "Libraries/DocSecurity/DocSecurity.h"
#include "core/hft/VqTypes.h"

namespace setsecurity {

// Keys of a profile that the program's settings cabinet has no use for; the
// others are docsec's.
inline constexpr const char* kKeyProfileName = "kSecurityKeyProfileName";
inline constexpr const char* kKeyProfileDesc = "kSecurityKeyProfileDesc";
inline constexpr const char* kKeyIsPasswordProfile = "kSecurityKeyIsPasswordProfile";
inline constexpr const char* kKeyEncryptMethod = "kSecurityEncryptMethod";

// The permission word of a profile without one, for showing and applying
// alike: nothing allowed, so that a damaged profile never opens a document
// wider than its author meant.
inline constexpr ASInt32 kMissingPermissions = docsec::kPermissionsBase;

// The manager's kinds.
enum ProfileKind : int { kCertificateProfiles = 0, kPasswordProfiles = 1, kAllProfiles = 3 };

// An owned profile cabinet.
class ProfileCab {
public:
    ProfileCab();
    ~ProfileCab();
    ProfileCab(const ProfileCab&) = delete;
    ProfileCab& operator=(const ProfileCab&) = delete;
    operator ASCab() const { return mCab; }
    ASCab Get() const { return mCab; }

private:
    ASCab mCab = nullptr;
};

// The Security folder's path, ending with '/', made when missing; empty
// when the program names none. Never raises.
std::string SecurityFolder();
// The file of the profile named name; empty without a folder.
std::string ProfilePath(const std::string& name);
// Fills cab from the profile named name (left empty when the file cannot
// be read). Never raises.
void ReadProfile(const std::string& name, ASCab cab);
// Writes cab as the profile named after its kKeyProfileName; false, with
// nothing replaced, when it cannot be written.
bool WriteProfile(ASCab cab);
bool DeleteProfile(const std::string& name);
bool ProfileExists(const std::string& name);

std::string CabText(ASCab cab, const char* key);
bool IsPasswordProfile(ASCab cab);

// Passwords in a profile: the text and its terminating NUL, enciphered with
// the plug-in's own key, as a binary entry.
void PutPassword(ASCab cab, const char* key, const std::string& password);
// The password of key; empty when missing or unreadable.
std::string GetPassword(ASCab cab, const char* key);

// A profile in the folder, in the folder's order.
struct ProfileEntry {
    std::string name;  // as stored inside the file
    bool password = true;
};
std::vector<ProfileEntry> ListProfiles();

// The two name lists of the ribbon's drop-down lists.
struct ProfileNames {
    std::vector<std::string> password;
    std::vector<std::string> certificate;
};
ProfileNames ScanSecurityProfiles();

// A certificate profile's recipients: "|" then "<id>+<permissions>|" for
// each. Text before the first "|" is ignored; an entry without "+" is all
// id with the permissions 0.
struct Recipient {
    std::string id;
    ASInt32 permissions = 0;
    bool operator==(const Recipient&) const = default;
};
std::vector<Recipient> ParseRecipientList(const std::string& list);

// The profile name check of the first wizard page: 0 when name may be
// used, else the id of the text that refuses it. A name is refused when a
// profile file of that name exists, of either kind, unless it is the file
// of the profile being edited (ownName).
int CheckProfileName(const std::string& name, bool editing, const std::string& ownName);

// Puts a profile on doc for its next save. A failure is shown through the
// program's alert, and doc's pending security stays as it was. True when
// the profile was applied.
bool ApplyPasswordProfile(PDDoc doc, ASCab profile);
bool ApplyCertificateProfile(PDDoc doc, ASCab profile);
// By the profile's kind.
bool ApplyProfile(PDDoc doc, ASCab profile);

// Whether doc has security now, asked of the document itself.
bool DocumentHasSecurity(PDDoc doc);

// The texts of the manager's details for a profile.
struct ProfileDetails {
    std::string name, description, method, encrypt;
    bool passwordRows = false;  // the password and permission rows shown
    std::string userPassword, ownerPassword, changes, copying, printing, accessible;
};
ProfileDetails DetailsOf(ASCab profile);

}  // namespace setsecurity
