/*
 * Puts password, certificate, policy, digital ID and trusted contact buttons on the ribbon and
 * secures the active document with a saved profile. Init makes the panels, scans the profiles and
 * adds one button for each row of a table, filling the drop-down lists of the two profile buttons.
 * A button click opens a manager or dialog supplied through SetDialogs, and a list item applies
 * its own profile. When a manager reports a change, the lists are scanned and built again. List
 * items point at strings held in the shared globals, so items and strings must be replaced
 * together.
 */
#include "plugins/V5SetSecurity/SecurityPlugIn.h"

#include <cstdio>
#include <memory>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5SetSecurity/CertificateExchange.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

constexpr const char* kSecureCategory = "AVRibbon:Categories:Secure";
constexpr const char* kSecurePanel = "AVRibbon:Panel:SecurePanel";
constexpr const char* kDigitalIdsPanel = "Digital IDs";
// BuildProfileSubItems repeats these two atoms as the prefixes of its item atoms, and
// FindProfileButton looks the buttons up by them, so a change here has to be made there as well.
constexpr const char* kPasswordButton = "AVRibbon:Secure:Profiles:Secure1";
constexpr const char* kCertificateButton = "AVRibbon:Secure:Secure2";

// A list's profile names; each item's client data points at one of them,
// so they live until the list is built again.
using NameList = std::vector<std::unique_ptr<std::string>>;

// The Names lists own the strings that the ribbon items point at. The Listed vectors hold plain
// copies in the same order, which ListedProfiles gives out.
struct Globals {
    plugshell::Handshake handshake;
    NameList passwordNames;
    NameList certificateNames;
    std::vector<std::string> passwordListed;
    std::vector<std::string> certificateListed;
};
Globals gGlobals;
// These pointers stay null until SetDialogs or SetKeyProtector fills them, and each is tested
// before it is called. They sit outside Globals, so ResetPlugIn leaves them as they are.
ManagerDialog gManager = nullptr;
PlainDialog gDigitalIds = nullptr;
PlainDialog gTrustedContacts = nullptr;
PlainDialog gProtectKeys = nullptr;

// Button i uses image i of this list, small and large alike.
const ImageList& ButtonImages()
{
    // Built on the first call and kept for the rest of the run, because AddButton gives the host
    // the address of its record.
    static const ImageList list(&PlugInIcon, {"password-security", "certificate-security", "manage-policies",
                                              "digital-ids", "trusted-contacts"});
    return list;
}

struct ButtonRow {
    const char* atom;
    const char* panel;
    int caption;
    int description;
    AVRibbonProc execute;
    AVRibbonProc enabled;
    int listKind;  // -1 none, 1 password profiles, 0 certificate profiles
    // It points at the variable, not at the dialog, so a dialog set after the buttons were added
    // still enables its button.
    PlainDialog* dialog = nullptr;  // the dialog a Digital IDs button needs
};

// The order must match the names in ButtonImages, since a row's position picks its image: the
// third row has index 2 and gets "manage-policies".
const ButtonRow kButtons[] = {
    {kPasswordButton, kSecurePanel, kStrPasswordSecurity, kStrPasswordSecurityDescription, &PasswordSecurityExecute,
     &SecureCommandIsEnabled, 1},
    {kCertificateButton, kSecurePanel, kStrCertificateSecurity, kStrCertificateSecurityDescription,
     &CertificateSecurityExecute, &SecureCommandIsEnabled, 0},
    {"AVRibbon:Secure:Secure3", kSecurePanel, kStrManagePolicies, kStrManagePoliciesDescription,
     &ManagePoliciesExecute, &SecureCommandIsEnabled, -1},
    {"AVRibbon:Secure:Secure5", kDigitalIdsPanel, kStrMyDigitalIds, kStrMyDigitalIdsDescription,
     &MyDigitalIDsExecute, &DigitalIDCommandIsEnabled, -1, &gDigitalIds},
    {"AVRibbon:Secure:Secure4", kDigitalIdsPanel, kStrTrustedContacts, kStrTrustedContactsDescription,
     &TrustedContactsExecute, &DigitalIDCommandIsEnabled, -1, &gTrustedContacts},
};

// The active document's core document; null without one or on an error.
PDDoc ActivePDDoc()
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        return doc ? VqAVDocGetPDDoc(doc) : nullptr;
    } catch (const CVqException&) {
        return nullptr;
    }
}

// Fills a button's drop-down list with the profiles of its kind, each item
// applying its own profile.
void BuildProfileSubItems(AVRibbonElement element, bool password, const ProfileNames& names)
{
    // Clearing frees the strings that earlier items point at, so those items must be gone from the
    // button by now; RebuildLists removes them first. Each string has its own allocation, so its
    // address holds while the vector grows.
    NameList& kept = password ? gGlobals.passwordNames : gGlobals.certificateNames;
    std::vector<std::string>& listed = password ? gGlobals.passwordListed : gGlobals.certificateListed;
    kept.clear();
    listed.clear();
    const char* format = password ? "AVRibbon:Secure:Profiles:Secure1:%d" : "AVRibbon:Secure:Secure2:%d";
    const std::vector<std::string>& from = password ? names.password : names.certificate;
    for (std::size_t i = 0; i < from.size(); ++i) {
        kept.push_back(std::make_unique<std::string>(from[i]));
        listed.push_back(from[i]);
        char atom[64];
        // Items are numbered from 0 within their list, so the second certificate profile becomes
        // "AVRibbon:Secure:Secure2:1". The longer prefix has 33 characters, which leaves ample
        // room in the buffer for any int.
        std::snprintf(atom, sizeof atom, format, static_cast<int>(i));
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(from[i].c_str(), 0, -1);
        const AVRibbonElement item = VqAVRibbonElementAddSubItem(element, Atom(atom), kit);
        // The button that was not added is destroyed here, and the loop goes on with the next
        // profile. Its name stays in both lists.
        if (!item) {
            VqAVRibbonButtonDestroy(kit);
            continue;
        }
        VqAVRibbonElementSetExecuteProc(item, &ApplyProfileExecute, kept.back().get());
        // The same data for both: a host may keep one word for the two.
        VqAVRibbonElementSetComputeEnabledProc(item, &SecureCommandIsEnabled, kept.back().get());
    }
}

AVRibbonElement FindProfileButton(bool password)
{
    const AVRibbonBar bar = VqAVAppGetRibbonBar();
    return bar ? VqAVRibbonGetPanelElement(bar, Atom(kSecureCategory), Atom(kSecurePanel),
                                           Atom(password ? kPasswordButton : kCertificateButton))
               : nullptr;
}

// Builds the lists again after the manager changed a profile: the password
// list first.
void RebuildLists(bool password, bool certificate)
{
    try {
        // The scan comes before any item is removed, so if it throws, the old items and the
        // strings they point at both remain.
        const ProfileNames names = ScanSecurityProfiles();
        for (bool kind : {true, false}) {
            if (!(kind ? password : certificate))
                continue;
            if (const AVRibbonElement button = FindProfileButton(kind)) {
                VqAVRibbonButtonRemoveAllSubItems(button);
                BuildProfileSubItems(button, kind, names);
            }
        }
    } catch (const CVqException&) {
        plugshell::ReportLastError("RebuildLists", "SecurityPlugIn", __LINE__);
    }
}

// The manager for kind, then the lists it may have changed.
void RunManager(int kind)
{
    // Without a manager, or when it reports no change, the lists stay as they are and nothing is
    // scanned.
    if (!gManager || !gManager(kind))
        return;
    // Each test rules out only the opposite kind, so kAllProfiles passes both and rebuilds both
    // lists, while kPasswordProfiles rebuilds just the password list.
    RebuildLists(kind != kCertificateProfiles, kind != kPasswordProfiles);
}

bool AddButton(AVRibbonBar bar, const ButtonRow& row, const ProfileNames& names)
{
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(SecurityString(row.caption), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonAddPanelElement(bar, Atom(kSecureCategory), Atom(row.panel), Atom(row.atom), kit);
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return false;
    }
    // The index is the row's distance from the start of kButtons, so row must refer to an element
    // of that table; a copy would give a meaningless number.
    const int index = static_cast<int>(&row - kButtons);
    VqAVRibbonElementAddSmallImage(kit, &ButtonImages().Rec(), index);
    VqAVRibbonElementAddLargeImage(kit, &ButtonImages().Rec(), index);
    VqAVRibbonElementSetExecuteProc(element, row.execute, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, row.enabled, row.dialog);
    VqAVRibbonElementSetToolTipText(kit, SecurityString(row.caption));
    VqAVRibbonElementSetDescription(kit, SecurityString(row.description));
    // The face only drops the list down: the managers have their own button.
    if (row.listKind >= 0) {
        OrIfMissing([&] { VqAVRibbonButtonSetDefaultCommand(kit, 0); });
        BuildProfileSubItems(element, row.listKind == 1, names);
    }
    return true;
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gGlobals.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    try {
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !VqAVRibbonGetCategory(bar, Atom(kSecureCategory)))
            return 0;
        // Both panels must exist before the loop below, because AddButton places each button in
        // its panel by name.
        if (!plugshell::FindOrMakePanel(bar, kSecureCategory, kSecurePanel, SecurityString(kStrSecureDocument),
                                        PlugInIcon("secure-panel")) ||
            !plugshell::FindOrMakePanel(bar, kSecureCategory, kDigitalIdsPanel, SecurityString(kStrDigitalIds),
                                        PlugInIcon("digital-ids-panel")))
            return 0;
        const ProfileNames names = ScanSecurityProfiles();
        // The result is not looked at, so one button that could not be added does not keep the
        // others off the ribbon. A CVqException does end the loop, and Init then returns 0.
        for (const ButtonRow& row : kButtons)
            AddButton(bar, row, names);
        // This runs once the buttons are in place, so a protector has to be set before Init to be
        // called at all.
        if (gProtectKeys)
            gProtectKeys();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload() { RemovePlugInTempFolder(); }

// Assigning a new Globals drops the handshake and frees the names that list items point at, so no
// item from before may run afterwards.
void ResetPlugIn() { gGlobals = Globals{}; }

void SetKeyProtector(PlainDialog protector) { gProtectKeys = protector; }

void SetDialogs(ManagerDialog manager, PlainDialog digitalIds, PlainDialog trustedContacts)
{
    gManager = manager;
    gDigitalIds = digitalIds;
    gTrustedContacts = trustedContacts;
}

// The reference follows later rebuilds, so its contents change when a manager has changed
// profiles; copy the vector to keep a snapshot.
const std::vector<std::string>& ListedProfiles(bool password)
{
    return password ? gGlobals.passwordListed : gGlobals.certificateListed;
}

ASBool SecureCommandIsEnabled(void*)
{
    try {
        const PDDoc doc = ActivePDDoc();
        if (!doc)
            return 0;
        // Only whether this call throws matters, and the type itself is dropped. A document that
        // already has security therefore keeps the commands enabled, and the execute procs that
        // refuse it say so with a note.
        VqPDDocGetSecurityType(doc);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool DigitalIDCommandIsEnabled(void* data)
{
    // The stores are the user's, not a document's: someone sent a file
    // secured for a digital ID imports that ID before any PDF is open. A
    // button whose dialog is not there stays disabled.
    const auto* dialog = static_cast<const PlainDialog*>(data);
    // The data is the address of a dialog variable from the button's row, read afresh on each
    // call. Both the address and the pointer stored there must be non-null.
    return dialog && *dialog ? 1 : 0;
}

ASBool PasswordSecurityExecute(void*)
{
    // Asked of the document each time: another document may be active now.
    if (DocumentHasSecurity(ActivePDDoc())) {
        plugshell::AlertNote(SecurityString(kStrDocumentHasSecurity));
        return 1;
    }
    RunManager(kPasswordProfiles);
    return 1;
}

ASBool CertificateSecurityExecute(void*)
{
    RunManager(kCertificateProfiles);
    return 1;
}

ASBool ManagePoliciesExecute(void*)
{
    RunManager(kAllProfiles);
    return 1;
}

ASBool MyDigitalIDsExecute(void*)
{
    if (gDigitalIds)
        gDigitalIds();
    return 1;
}

ASBool TrustedContactsExecute(void*)
{
    if (gTrustedContacts)
        gTrustedContacts();
    return 1;
}

ASBool ApplyProfileExecute(void* data)
{
    const auto* name = static_cast<const std::string*>(data);
    if (!name)
        return 1;
    // The document is picked once, before the question, so the one checked for security is also
    // the one that receives the profile.
    const PDDoc doc = ActivePDDoc();
    if (DocumentHasSecurity(doc)) {
        plugshell::AlertNote(SecurityString(kStrDocumentHasSecurity));
        return 1;
    }
    std::string question = SecurityString(kStrConfirmApply);
    // The search resumes after the inserted name, so a name that itself contains "<NAME>" cannot
    // make the loop endless. With "Use <NAME>?" and the name "Draft", the match is at 4, the text
    // becomes "Use Draft?" and the search goes on from 9.
    for (std::size_t at = question.find("<NAME>"); at != std::string::npos;
         at = question.find("<NAME>", at + name->size()))
        question.replace(at, 6, *name);
    try {
        if (!VqAVAlertConfirm(question.c_str()))
            return 1;
    } catch (const CVqException&) {
        // A question that could not be shown counts as a no, so nothing is applied without
        // consent.
        return 1;
    }
    if (!doc)
        return 1;
    try {
        ProfileCab profile;
        // The list keeps names only, so the settings are read at the moment of use. If reading
        // throws, ApplyProfile is not reached and the error is reported.
        ReadProfile(*name, profile);
        ApplyProfile(doc, profile);
    } catch (const CVqException&) {
        plugshell::ReportLastError("ApplyProfileExecute", "SecurityPlugIn", __LINE__);
    }
    return 1;
}

}  // namespace setsecurity
