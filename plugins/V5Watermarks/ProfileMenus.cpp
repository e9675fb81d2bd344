/*
 * Fills the drop-down menus of two ribbon buttons from the profile files in two per-user folders,
 * and runs the commands of their items. CProfileFolders finds the folders; BuildMenu lists one of
 * them into a new menu, hangs it on the button and only then removes the menu it replaces. A
 * profile's item carries its file specifier as client data, so the command procedures apply that
 * profile, or open the profiles dialog when there is no data. Everything is shared through
 * gGlobals, so the owner, icon, buttons and folders must be set before a build that is to use
 * them.
 */
#include "plugins/V5Watermarks/ProfileMenus.h"

#include <memory>
#include <vector>

#include "Libraries/ZURid/Utilities/CBPFolderEnumerator.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"

namespace watermarks {

using namespace vq::hft;

namespace {

constexpr ASInt32 kUserCategory = 0;
constexpr ASInt32 kHeadersFolder = 21;
constexpr ASInt32 kWatermarksFolder = 22;

using SpecList = std::vector<std::unique_ptr<CBPFileSpec>>;

// What one kind's menu is made of.
struct MenuKind {
    int kind;
    int folder;
    const char* profileMenu;
    const char* title;
    const char* itemFormat;
    const char* dropDownFormat;
    int manageText;
    const char* manageName;
    const char* applyName;
    AVExecuteProc proc;
};

const MenuKind kWatermarkMenu{kWatermarkProfiles,
                              kWatermarksFolder,
                              "AVRibbon:Insert:Graphics:MenuProfiles",
                              "Ribbon Watermarks Menu",
                              "AVRibbon:Insert:Graphics:Watermarks:Profile",
                              "AVRibbon:Insert:Graphics:Menu:",
                              kStrManageWatermarks,
                              "AVRibbon:Insert:Graphics:ManageWatermarks",
                              "AVRibbon:Insert:Graphics:ManageProfiles",
                              &OnWatermarkProfileCommand};
// Both menus' apply items had one name: the header menu's has its own.
const MenuKind kHeaderMenu{kHeaderProfiles,
                           kHeadersFolder,
                           "AVRibbon:Insert:Text:Header:MenuProfiles",
                           "Ribbon Headers Menu",
                           "AVRibbon:Insert:Text:Header:Profile",
                           "AVRibbon:Insert:Text:Header:ManageProfiles",
                           kStrManageHeaders,
                           "AVRibbon:Insert:Text:Header:ManageHeaders",
                           "AVRibbon:Insert:Text:Header:ApplyProfiles",
                           &OnHeaderProfileCommand};

// Index 0 is watermarks and 1 headers in each pair, as Slot gives it. lists[i] owns the specifiers
// that the items of menus[i] point to, so a list may be replaced only after its menu is removed.
struct Globals {
    std::unique_ptr<CBPFileSpec> folders[2];  // watermarks, headers
    SpecList lists[2];
    AVMenu menus[2] = {nullptr, nullptr};
    AVRibbonKitElement buttons[2] = {nullptr, nullptr};
    int menuCounter = 0;
    int itemCounter = 0;
    void* owner = nullptr;
    AVIcon icon = nullptr;
    std::string names[marks::kDynamicTokenCount];
    ProfilesDialog dialog = nullptr;
};
Globals gGlobals;

// The kind is not the index: kind 1 (headers) gives slot 1, but kind 2 (watermarks) gives slot 0,
// as does a kind that is neither.
int Slot(int kind) { return kind == kHeaderProfiles ? 1 : 0; }

// The folder's specifier, the folder made when missing; null when the host
// does not name it.
std::unique_ptr<CBPFileSpec> LoadFolder(ASInt32 folder)
{
    VqASFileSys fs = nullptr;
    VqASPathName path = nullptr;
    std::unique_ptr<CBPFileSpec> spec;
    try {
        if (AVAcquireSpecialFolderPathName(kUserCategory, folder, 1, &fs, &path) == 0 && path)
            spec = std::make_unique<CBPFileSpec>(path);
    } catch (const CVqException&) {
        spec.reset();
    }
    // Stands outside the block above so that the acquired path is released even when making the
    // specifier from it throws.
    if (path) {
        try {
            VqASFileSysReleasePath(fs, path);
        } catch (const CVqException&) {
        }
    }
    if (spec && spec->Path().empty())
        spec.reset();
    if (spec && !spec->Exists()) {
        // The folder is created through a copy, so the specifier returned keeps the path as the
        // host gave it.
        CBPFileSpec folderPath(*spec);
        if (!folderPath.Path().empty() && folderPath.Path().back() != u'/')
            folderPath.Append(u"");
        folderPath.Create(1);
    }
    return spec;
}

// Builds the new menu completely before touching the old one; each early return leaves the button
// with the menu and list it had.
void BuildMenu(const MenuKind& k)
{
    const int slot = Slot(k.kind);
    const int m = ++gGlobals.menuCounter;
    void* owner = gGlobals.owner;
    const AVMenu profiles = VqAVMenuNew(k.title, k.profileMenu, owner);
    if (!profiles)
        return;

    SpecList list;
    if (const CBPFileSpec* folder = gGlobals.folders[slot].get()) {
        CBPFolderEnumerator folderEnum;
        CBPFileSpec entry;
        for (bool open = folderEnum.Open(*folder); open;) {
            entry.Set("");
            // False with an entry: the last one, the listing failing after it.
            open = folderEnum.Next(entry);
            if (entry.Path().empty())
                break;
            ASInt32 type = 0;
            if (entry.IsFile() && entry.GetFileType(type) && type == zurid::kBPFileTypeProfile) {
                auto spec = std::make_unique<CBPFileSpec>(entry);
                const std::string name = CWatermarkProfile(*spec).GetName();
                // The counter is shared by both kinds and goes on across rebuilds, so a new item's
                // name never meets that of an old item still in the host.
                const std::string itemName = k.itemFormat + std::to_string(gGlobals.itemCounter);
                if (const AVMenuItem item =
                        VqAVMenuItemNew(name.c_str(), itemName.c_str(), nullptr, 0, 0, gGlobals.icon, owner)) {
                    VqAVMenuAddMenuItem(profiles, item, 0);
                    // The host keeps a bare pointer to the specifier. Moving its unique_ptr into
                    // the list, and later the list into gGlobals, leaves the object where it is,
                    // so the pointer holds.
                    VqAVMenuItemSetExecuteProc(item, k.proc, spec.get());
                    VqAVMenuItemRelease(item);
                    list.push_back(std::move(spec));
                }
            }
            // Counts every entry listed, not just profiles: with a profile, a text file and a
            // profile, a first build numbers its items 0 and 2.
            ++gGlobals.itemCounter;
        }
    }

    const std::string dropDownName = k.dropDownFormat + std::to_string(m);
    const AVMenu dropDown = VqAVMenuNew(k.title, dropDownName.c_str(), owner);
    if (!dropDown) {
        // The menu goes first; the specifiers its items point to are freed when list leaves scope
        // on return.
        VqAVMenuRemove(profiles);
        return;
    }
    if (const AVMenuItem manage =
            VqAVMenuItemNew(WatermarkString(k.manageText), k.manageName, nullptr, 0, 0, gGlobals.icon, owner)) {
        // No client data is what tells the command procedure to open the profiles dialog instead
        // of applying a file.
        VqAVMenuItemSetExecuteProc(manage, k.proc, nullptr);
        VqAVMenuItemSetComputeEnabledProc(manage, &AlwaysEnabled, nullptr);
        VqAVMenuAddMenuItem(dropDown, manage, 0);
        VqAVMenuItemRelease(manage);
    }
    // The profile menu hangs under this item as its submenu. Without the item nothing would hold
    // that menu, so the other branch removes it.
    if (const AVMenuItem apply = VqAVMenuItemNew(WatermarkString(kStrApplyToDocument), k.applyName, profiles, 0, 0,
                                                 gGlobals.icon, owner)) {
        VqAVMenuItemSetExecuteProc(apply, k.proc, nullptr);
        VqAVMenuItemSetComputeEnabledProc(apply, &AlwaysEnabled, nullptr);
        VqAVMenuAddMenuItem(dropDown, apply, 1);
        VqAVMenuItemRelease(apply);
    } else {
        VqAVMenuRemove(profiles);
    }
    VqAVAppAddMenu(dropDown, 0);
    if (gGlobals.buttons[slot])
        VqAVRibbonButtonSetMenu(gGlobals.buttons[slot], dropDown, 1);

    // The button shows the new menu now: the old one goes with its items,
    // and only then the files its items named.
    if (const AVMenu previous = gGlobals.menus[slot])
        VqAVMenuRemove(previous);
    gGlobals.menus[slot] = dropDown;
    gGlobals.lists[slot] = std::move(list);
}

void RunProfileCommand(int kind, void* data)
{
    if (!data) {
        OpenProfilesDialog(kind);
        return;
    }
    // data is one of the specifiers in gGlobals.lists, which live as long as the menu the command
    // came from.
    CWatermarkProfile profile(*static_cast<const CBPFileSpec*>(data));
    // ApplyProfileToActiveDoc takes no kind, so the kind has to be set before it is called.
    SetProfileKind(kind);
    ApplyProfileToActiveDoc(&profile);
}

}  // namespace

bool CProfileFolders::Load()
{
    gGlobals.folders[0] = LoadFolder(kWatermarksFolder);
    gGlobals.folders[1] = LoadFolder(kHeadersFolder);
    // One folder is enough for success; the other stays null and its menu is then built without
    // profile items.
    return gGlobals.folders[0] || gGlobals.folders[1];
}

void CProfileFolders::Free()
{
    // Only the folders go. The menus' items point to copies held in the lists, so their commands
    // still find their files.
    gGlobals.folders[0].reset();
    gGlobals.folders[1].reset();
}

const CBPFileSpec* CProfileFolders::Watermarks() { return gGlobals.folders[0].get(); }
const CBPFileSpec* CProfileFolders::Headers() { return gGlobals.folders[1].get(); }
const CBPFileSpec* CProfileFolders::Of(int kind) { return gGlobals.folders[Slot(kind)].get(); }

void SetMenuOwner(void* identity) { gGlobals.owner = identity; }
void* MenuOwner() { return gGlobals.owner; }

void SetProfileButtons(AVRibbonKitElement header, AVRibbonKitElement watermark)
{
    gGlobals.buttons[1] = header;
    gGlobals.buttons[0] = watermark;
}

void SetProfileMenuIcon(AVIcon icon) { gGlobals.icon = icon; }

void KeepStartMenu(int kind, AVMenu menu) { gGlobals.menus[Slot(kind)] = menu; }

void RebuildProfileMenus()
{
    // The folders come first because both builds below list them. Unlike RebuildProfileMenu,
    // nothing is caught here, so a host failure reaches the caller.
    CProfileFolders::Load();
    marks::CStamperPreferences::Bind();
    // Token i takes the string kStrFirstDynamicTextName + i, so the strings' numbers must run on
    // without a gap and in the order of the tokens.
    for (int i = 0; i < marks::kDynamicTokenCount; ++i)
        gGlobals.names[i] = WatermarkString(kStrFirstDynamicTextName + i);
    BuildWatermarkProfileMenu();
    BuildHeaderProfileMenu();
}

void BuildWatermarkProfileMenu() { BuildMenu(kWatermarkMenu); }
void BuildHeaderProfileMenu() { BuildMenu(kHeaderMenu); }

void RebuildProfileMenu(int kind)
{
    // A host failure ends the rebuild quietly, so callers such as CProfilesModel go on with their
    // own work.
    try {
        if (kind == kHeaderProfiles)
            BuildHeaderProfileMenu();
        else
            BuildWatermarkProfileMenu();
    } catch (const CVqException&) {
    }
}

const std::string& DynamicTextName(int index)
{
    // Static, so that the reference returned for an index out of range stays valid after the call.
    static const std::string none;
    return index >= 0 && index < marks::kDynamicTokenCount ? gGlobals.names[index] : none;
}

void SetProfilesDialog(ProfilesDialog dialog) { gGlobals.dialog = dialog; }

void OpenProfilesDialog(int kind)
{
    // The kind is set even when no dialog has been registered.
    SetProfileKind(kind);
    if (gGlobals.dialog)
        gGlobals.dialog(kind);
}

void OnHeaderProfileCommand(void* data)
{
    // The host calls this directly, so a host exception stops here instead of passing through the
    // caller.
    try {
        RunProfileCommand(kHeaderProfiles, data);
    } catch (const CVqException&) {
    }
}

void OnWatermarkProfileCommand(void* data)
{
    try {
        RunProfileCommand(kWatermarkProfiles, data);
    } catch (const CVqException&) {
    }
}

ASBool AlwaysEnabled(void*) { return 1; }

void ResetProfileMenus()
{
    // The dialog is kept because the program registers it. Owner, icon and buttons are cleared
    // with the rest and have to be set again before the next build, and both counters restart at
    // 0.
    ProfilesDialog dialog = gGlobals.dialog;
    gGlobals = Globals{};
    gGlobals.dialog = dialog;
}

}  // namespace watermarks
