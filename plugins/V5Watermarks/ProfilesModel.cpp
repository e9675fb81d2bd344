/*
 * Holds the profiles of one kind and their marks as a two-level tree, and keeps the profile files
 * in step with it. LoadProfile moves each mark's cab out of the file's cab into a tree item, and
 * SaveProfile writes the items back in tree order after a change. Adding or editing a mark takes
 * two steps: AddMark or EditMark opens the design dialog and sets mDesign.open, and one of the
 * OnMark methods must then be called to end it. Until then creating, deleting, moving, importing
 * and applying are refused. RenderPreview draws the selection on a one-page document, and Close
 * stores the preview settings and empties the tree.
 */
#include "plugins/V5Watermarks/ProfilesModel.h"

#include <algorithm>
#include <cctype>

#include "Libraries/ZURid/Utilities/CBPFolderEnumerator.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/Shared/PlugInShell.h"

namespace watermarks {

using namespace vq::hft;

namespace {

// Images of the tree's list: a profile 1 (0 selected), a mark of kind k
// 2k+3 (2k+2 selected).
constexpr int kProfileImage = 1;
constexpr int kProfileSelectedImage = 0;
// Kind 2, the highest, shows image 7 and 6 when selected, so with the profile's two the image list
// needs eight images.
int MarkImage(int kind) { return 2 * kind + 3; }
int MarkSelectedImage(int kind) { return 2 * kind + 2; }

// Permission bits Apply needs: change the document, its contents, and
// comments.
constexpr ASUns32 kApplyPermissions = 4 | 8 | 32;
// The longest label an edit may leave.
constexpr std::size_t kMaxName = 255;

// Compares without regard to case, byte by byte. The sizes are compared first because std::equal
// is given no end for b, and the casts are needed because tolower is undefined for negative char
// values.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void ReportProfilesError(const char* what, int line) { plugshell::ReportLastError(what, "CProfilesDlg", line); }

// Swallows host failures because the destructors below call it, and an exception leaving a
// destructor ends the program.
void DestroyCab(ASCab cab)
{
    if (!cab)
        return;
    try {
        VqASCabDestroy(cab);
    } catch (const CVqException&) {
    }
}

// Null for a null item and for an item holding the other type, so callers can test an item and
// fetch its data in one step.
CProfileItem* ProfileOf(Item item) { return item ? dynamic_cast<CProfileItem*>(item->data) : nullptr; }
CMarkItem* MarkOf(Item item) { return item ? dynamic_cast<CMarkItem*>(item->data) : nullptr; }

}  // namespace

// These cabs were detached from the file's cab by LoadProfile and SaveProfile writes only copies
// of them, so this item is their one owner.
CProfileItem::~CProfileItem()
{
    for (const Unknown& u : unknown)
        DestroyCab(u.cab);
}

// Takes over the cab: the engine works on it, and the destructor destroys it.
CMarkItem::CMarkItem(ASCab cab) : mCab(cab), mEngine(MakeMarkEngine(cab)) {}

CMarkItem::~CMarkItem()
{
    // The engine was made on the cab, so it goes while the cab still exists.
    mEngine.reset();
    DestroyCab(mCab);
}

// Puts the settings every kind has, then those of its own group. The name is not among them:
// CreateMark sets it afterwards through the engine.
void PutNewMarkDefaults(ASCab cab, int kind)
{
    VqASCabPutInt(cab, "kStampType", kind);
    VqASCabPutInt(cab, "kUnitC", 0);
    VqASCabPutDouble(cab, "kHorizontalS", 0);
    VqASCabPutDouble(cab, "kVerticalS", 0);
    VqASCabPutInt(cab, "kHorizontalC", 0);
    VqASCabPutInt(cab, "kVerticalC", 0);
    VqASCabPutInt(cab, "kRotationS", 0);
    VqASCabPutInt(cab, "kOpacityS", 100);
    VqASCabPutBool(cab, "kOverlay", 1);
    VqASCabPutInt(cab, "kPages", 0);
    VqASCabPutInt(cab, "kStampOnC", 0);
    VqASCabPutInt(cab, "kFromPageE", 1);
    VqASCabPutInt(cab, "kEveryPageE", 1);
    VqASCabPutInt(cab, "kColorC", -1);
    VqASCabPutDouble(cab, "kWeightC", 0.1);
    VqASCabPutInt(cab, "kDashedC", 0);
    // Only kind 0 takes the text settings; kinds 1 and 2 share the file settings, so an image mark
    // carries a page number too.
    if (kind == 0) {
        VqASCabPutInt(cab, "kLineSpacingC", 0);
        VqASCabPutBool(cab, "kWordWrapCH", 0);
        VqASCabPutInt(cab, "kDynamicTextC", 0);
        VqASCabPutInt(cab, "kTypeC", 0);
        VqASCabPutInt(cab, "kSizeE", 12);
        VqASCabPutInt(cab, "kStyleStandardC", 0);
        VqASCabPutBool(cab, "kEmbedCH", 0);
        VqASCabPutInt(cab, "kColorFontC", 0);
        VqASCabPutInt(cab, "kUnderlineC", 0);
        VqASCabPutInt(cab, "kFillColorC", -1);
        VqASCabPutBool(cab, "kOutlineCH", 0);
    } else {
        VqASCabPutInt(cab, "kSizeS", 100);
        VqASCabPutInt(cab, "kPageNoS", 1);
    }
}

CProfilesModel::CProfilesModel(int kind) : mHeaderFooter(kind == kHeaderProfiles)
{
    // One preview document serves the model's whole life; RenderPreview only changes its page, and
    // the destructor closes it.
    mPreview.CreateNew();
    // Saves all profiles, since a mark dragged to another profile changes two files.
    mTree.moved = [this] {
        SaveAllProfiles();
    };
    // Only marks move: into a profile as its last mark, onto a mark after
    // it; the tree itself refuses the mark's own profile.
    mTree.dropPermission = [this](Item dragged, Item target, bool* allowed, multitree::DropPlace* place) {
        // With no target the drop is refused and place is left as it was.
        if (!target) {
            *allowed = false;
            return;
        }
        // A mark dropped on a profile goes into it and on a mark goes after it. A dragged profile
        // is refused, and the place then set has no effect.
        const bool mark = IsMarkItem(mTree, dragged);
        *allowed = mark;
        *place = mark && !IsMarkItem(mTree, target) ? multitree::DropPlace::Into : multitree::DropPlace::After;
    };
}

CProfilesModel::~CProfilesModel()
{
    mTree.DeleteAllWithData();
    // A mark still in the design dialog is not in the tree yet, so deleting the tree's items does
    // not free it.
    mDesign.added.reset();
    mPreview.Close();
}

const CBPFileSpec* CProfilesModel::Folder() const { return CProfileFolders::Of(Kind()); }

void CProfilesModel::RebuildMenu()
{
    RebuildProfileMenu(Kind());
    if (menusChanged)
        menusChanged();
}

// ---- Profiles and files ----------------------------------------------------

void CProfilesModel::LoadAllProfiles()
{
    // Emptied before the folder is looked up, so without a folder the tree ends up empty rather
    // than stale. Items and mark pointers taken earlier are no longer valid.
    mTree.DeleteAllWithData();
    const CBPFileSpec* folder = Folder();
    if (!folder)
        return;
    CBPFolderEnumerator folderEnum;
    CBPFileSpec entry;
    for (bool open = folderEnum.Open(*folder); open;) {
        entry.Set("");
        open = folderEnum.Next(entry);
        if (entry.Path().empty())
            break;
        ASInt32 type = 0;
        if (entry.IsFile() && entry.GetFileType(type) && type == zurid::kBPFileTypeProfile)
            LoadProfile(entry);
    }
    // Inserting a mark opens its profile, so the whole tree is closed again once everything is
    // loaded.
    mTree.ExpandAll(mTree.GetRoot(), false);
}

Item CProfilesModel::InsertProfileItem(std::unique_ptr<CProfileItem> profile)
{
    // Read before the call below, whose arguments give the profile away by release().
    const std::string name = profile->profile.GetName();
    Item item = mTree.InsertItem(nullptr, multitree::Place::Last, name, profile.release(), kProfileImage,
                                 kProfileSelectedImage);
    mTree.SelectItem(item);
    return item;
}

Item CProfilesModel::InsertMarkItem(std::unique_ptr<CMarkItem> mark, Item profileItem, Item after)
{
    // Kind and name are read while the mark is surely alive. With after set the mark goes behind
    // that item, otherwise it becomes the profile's last.
    const int kind = mark->Mark()->GetStampType();
    const std::string name = mark->Mark()->GetStampName();
    Item item = after ? mTree.InsertAfter(profileItem, after, name, mark.get(), MarkImage(kind),
                                          MarkSelectedImage(kind))
                      : mTree.InsertItem(profileItem, multitree::Place::Last, name, mark.get(), MarkImage(kind),
                                         MarkSelectedImage(kind));
    // Given up only after the insertion, so the mark is still freed when the tree throws.
    mark.release();
    // A new mark shows: its profile opens.
    mTree.Expand(profileItem, true);
    mTree.SelectItem(item);
    return item;
}

Item CProfilesModel::LoadProfile(const CBPFileSpec& file)
{
    auto data = std::make_unique<CProfileItem>(file);
    // Stays valid after the item takes the data over, because only ownership moves, not the
    // object.
    CProfileItem* profile = data.get();
    Item item = InsertProfileItem(std::move(data));
    marks::CSettingsCab cab;
    try {
        CBPFileSpec path(profile->profile.GetFile());
        cab.ReadFromFile(path.GetNarrow());
        const ASInt32 n = VqASCabGetInt(cab.Get(), "kNumberOfStamps", 0);
        // Counts the marks of known kinds so far, which is the place remembered for an unknown
        // one. For a text mark, a kind 5 and an image, the kind 5 is kept with before = 1, and
        // SaveProfile puts it back between the two.
        int known = 0;
        for (ASInt32 i = 0; i < n; ++i) {
            const std::string key = "kStamp" + std::to_string(i);
            // The type is checked before detaching. A detached cab no longer belongs to the file's
            // cab, so it outlives this method and has to be owned by a mark item or by the unknown
            // list.
            const ASCab mark = VqASCabKnown(cab.Get(), key.c_str()) && VqASCabGetType(cab.Get(), key.c_str()) == kASCabTypeCab
                                   ? VqASCabDetachCab(cab.Get(), key.c_str())
                                   : nullptr;
            // A missing entry is reported and skipped without counting, so the marks after it
            // close up when the profile is next saved.
            if (!mark) {
                const std::string message =
                    "CProfilesDlg::LoadProfile ... The cab doesn't contains cab named: " + key;
                ReportProfilesError(message.c_str(), __LINE__);
                continue;
            }
            const ASInt32 kind = VqASCabGetInt(mark, "kStampType", 0);
            if (kind < 0 || kind > 2) {
                // Another build's kind: kept as it is and written back in
                // its place.
                profile->unknown.push_back({known, mark});
                continue;
            }
            InsertMarkItem(std::make_unique<CMarkItem>(mark), item, nullptr);
            ++known;
        }
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::LoadProfile", __LINE__);
    }
    // Each inserted mark took the selection, so it is put back on the profile.
    mTree.SelectItem(item);
    return item;
}

// Builds a fresh cab from the tree, so the order of the items becomes the order in the file.
// Returns false for a mark item and when writing fails.
bool CProfilesModel::SaveProfile(Item item)
{
    CProfileItem* profile = ProfileOf(item);
    if (!profile || mTree.GetParent(item))
        return false;
    try {
        marks::CSettingsCab cab;
        std::vector<ASCab> marks;
        int known = 0;
        // Adds the unknown marks that stood before known mark k, so they keep their place among
        // the others.
        auto unknownBefore = [&](int k) {
            for (const CProfileItem::Unknown& u : profile->unknown)
                if (u.before == k)
                    marks.push_back(u.cab);
        };
        for (Item child = mTree.GetChild(item); child; child = mTree.GetNextSibling(child)) {
            CMarkItem* mark = MarkOf(child);
            if (!mark)
                break;
            unknownBefore(known++);
            marks.push_back(mark->Cab());
        }
        // Takes the rest, whose place is at or past the end. One kept with before = 3 still gets
        // written, as the last, when only one known mark is left.
        for (const CProfileItem::Unknown& u : profile->unknown)
            if (u.before >= known)
                marks.push_back(u.cab);
        VqASCabPutInt(cab.Get(), "kNumberOfStamps", static_cast<ASInt32>(marks.size()));
        // Copies go into the file's cab, because the tree's items go on owning and using the
        // originals after this cab is gone.
        for (std::size_t i = 0; i < marks.size(); ++i)
            VqASCabPutCab(cab.Get(), ("kStamp" + std::to_string(i)).c_str(), VqASCabDup(marks[i]));
        CBPFileSpec path(profile->profile.GetFile());
        return cab.WriteToFile(path.GetNarrow());
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::SaveProfile", __LINE__);
        return false;
    }
}

void CProfilesModel::SaveAllProfiles()
{
    // Writes every profile, changed or not. A failure in one is reported by SaveProfile and does
    // not keep the others from being written.
    for (Item item = mTree.GetRoot(); item; item = mTree.GetNextSibling(item))
        SaveProfile(item);
}

Item CProfilesModel::FindProfileItem(const std::string& name)
{
    for (Item item = mTree.GetRoot(); item; item = mTree.GetNextSibling(item))
        if (SameName(item->label, name))
            return item;
    return nullptr;
}

CWatermarkProfile* CProfilesModel::FindProfileByName(const std::string& name)
{
    // The pointer returned points into the tree item's data, so it lasts only until that item is
    // deleted or the profiles are reloaded.
    CProfileItem* profile = ProfileOf(FindProfileItem(name));
    return profile ? &profile->profile : nullptr;
}

Item CProfilesModel::NewProfile()
{
    const CBPFileSpec* folder = Folder();
    if (!folder || mDesign.open)
        return nullptr;
    const std::string base = WatermarkString(kStrNewProfile);
    std::string name = base;
    // The first free name wins, ignoring case: with the base name and base name 1 taken, the new
    // profile gets number 2.
    for (int k = 1; FindProfileByName(name); ++k)
        name = base + std::to_string(k);
    CBPFileSpec path(*folder);
    path.Append((name + ".vqp").c_str());
    Item item = InsertProfileItem(std::make_unique<CProfileItem>(path));
    // The file must exist before the menu is rebuilt, since the rebuild lists the folder and not
    // this tree.
    SaveProfile(item);
    RebuildMenu();
    return item;
}

// ---- Marks -------------------------------------------------------------------

Item CProfilesModel::FindMarkItem(Item profileItem, const std::string& name)
{
    for (Item child = mTree.GetChild(profileItem); child; child = mTree.GetNextSibling(child))
        if (SameName(child->label, name))
            return child;
    return nullptr;
}

Item CProfilesModel::FindItemOf(const CMarkItem* mark) const
{
    // Compares addresses only and never reads through mark, so it can be asked about a mark that
    // may be gone. The visible items are tried first, then the marks of every profile, closed ones
    // included.
    for (Item item : mTree.VisibleItems())
        if (item->data == mark && mTree.GetParent(item))
            return item;
    for (Item p = mTree.GetRoot(); p; p = mTree.GetNextSibling(p))
        for (Item c = mTree.GetChild(p); c; c = mTree.GetNextSibling(c))
            if (c->data == mark)
                return c;
    return nullptr;
}

std::unique_ptr<CMarkItem> CProfilesModel::CreateMark(Item profileItem, int kind)
{
    // A kind out of range becomes a text mark, which also keeps the index into kBases within its
    // three entries.
    if (kind < 0 || kind > 2)
        kind = 0;
    static const int kBases[] = {kStrMarkText, kStrMarkImage, kStrMarkPdf};
    const std::string base = WatermarkString(kBases[kind]);
    std::string name = base;
    for (int k = 1; FindMarkItem(profileItem, name); ++k)
        name = base + std::to_string(k);
    const ASCab cab = VqASCabNew();
    // Until a CMarkItem owns the cab nobody else frees it, so it is destroyed here before the
    // exception goes on to AddMark.
    try {
        PutNewMarkDefaults(cab, kind);
    } catch (const CVqException&) {
        DestroyCab(cab);
        throw;
    }
    auto mark = std::make_unique<CMarkItem>(cab);
    mark->Mark()->SetStampName(name);
    return mark;
}

Item CProfilesModel::TargetProfile() const
{
    Item caret = mTree.GetCaret();
    // A mark under the caret stands for its profile and a profile for itself; with no caret the
    // result is null.
    return caret && mTree.GetParent(caret) ? mTree.GetParent(caret) : caret;
}

Item CProfilesModel::AddMark(int kind)
{
    Item profile = TargetProfile();
    if (mDesign.open || !profile)
        return nullptr;
    try {
        mDesign.added = CreateMark(profile, kind);
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::AddMark", __LINE__);
        return nullptr;
    }
    // Set before the dialog is opened, so a handler that runs the dialog to its end before
    // returning leaves the flag cleared.
    mDesign.open = true;
    if (openDesign) {
        openDesign(mDesign.added.get(), true);
        // Null here does not mean failure: the item comes later, from OnMarkAdded. With no handler
        // set the mark goes in at once with its defaults.
        return nullptr;
    }
    return OnMarkAdded();
}

bool CProfilesModel::EditMark()
{
    Item caret = mTree.GetCaret();
    CMarkItem* mark = IsMarkItem(mTree, caret) ? MarkOf(caret) : nullptr;
    if (mDesign.open || !mark || !openDesign)
        return false;
    mDesign.open = true;
    // Borrowed from the tree, which goes on owning the mark; OnMarkEdited looks it up again before
    // using it.
    mDesign.edited = mark;
    openDesign(mark, false);
    return true;
}

Item CProfilesModel::OnMarkAdded()
{
    mDesign.open = false;
    std::unique_ptr<CMarkItem> mark = std::move(mDesign.added);
    if (!mark)
        return nullptr;
    // The caret is read now, not when the dialog was opened. With it on a profile's second mark
    // the new one becomes the third; with it on the profile, the last.
    Item caret = mTree.GetCaret();
    Item profile = TargetProfile();
    if (!profile)
        return nullptr;
    Item item = nullptr;
    try {
        item = InsertMarkItem(std::move(mark), profile, IsMarkItem(mTree, caret) ? caret : nullptr);
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::OnMarkAdded", __LINE__);
        return nullptr;
    }
    SaveProfile(profile);
    return item;
}

void CProfilesModel::OnMarkAddCancelled()
{
    mDesign.open = false;
    // The new mark never reached the tree or a file, so dropping it undoes the addition.
    mDesign.added.reset();
}

void CProfilesModel::OnMarkEdited()
{
    mDesign.open = false;
    CMarkItem* mark = mDesign.edited;
    mDesign.edited = nullptr;
    // The mark is used below only once its item has been found, so one deleted meanwhile is left
    // alone.
    Item item = FindItemOf(mark);
    if (!item || !mTree.GetParent(item))
        return;
    mTree.SetItemText(item, mark->Mark()->GetStampName());
    SaveProfile(mTree.GetParent(item));
}

void CProfilesModel::OnMarkEditCancelled()
{
    // Only ends the editing state; nothing is saved and the label is left as it was.
    mDesign.open = false;
    mDesign.edited = nullptr;
}

// ---- Label editing, deleting, moving ---------------------------------------

bool CProfilesModel::Rename(Item item, const std::string& text)
{
    // An edit that ends on the name there is changes nothing.
    if (!item || text.empty() || text.size() > kMaxName || text == item->label)
        return false;
    // An item without a parent is a profile, and its name is its file's name: the file is moved
    // first, and the label follows only if that worked.
    if (!mTree.GetParent(item)) {
        CProfileItem* profile = ProfileOf(item);
        const CBPFileSpec* folder = Folder();
        // The name stays a name inside the folder.
        if (!profile || !folder || text.find_first_of("/\\") != std::string::npos || text == "." || text == "..")
            return false;
        CBPFileSpec target(*folder);
        target.Append(text.c_str());
        target.SetFileType(zurid::kBPFileTypeProfile);
        if (!profile->profile.MoveTo(target))
            return false;
        mTree.SetItemText(item, text);
        if (menusChanged)
            menusChanged();
        return true;
    }
    CMarkItem* mark = MarkOf(item);
    if (!mark || FindMarkItem(mTree.GetParent(item), text))
        return false;
    mark->Mark()->SetStampName(text);
    mTree.SetItemText(item, text);
    // Written now: the dialog may be closed next.
    SaveProfile(mTree.GetParent(item));
    return true;
}

// Leaves out items that have a selected ancestor. With profile A, its mark a1 and profile B's mark
// b1 selected, the result is A and b1, so a1 is not deleted or drawn a second time.
std::vector<Item> CProfilesModel::SelectionWithoutChildren()
{
    std::vector<Item> list = mTree.GetSelectedList();
    std::vector<Item> out;
    for (Item item : list) {
        bool underSelected = false;
        for (Item p = mTree.GetParent(item); p; p = mTree.GetParent(p))
            if (std::find(list.begin(), list.end(), p) != list.end())
                underSelected = true;
        if (!underSelected)
            out.push_back(item);
    }
    return out;
}

std::string CProfilesModel::DeleteQuestion()
{
    const int n = mTree.GetSelectedCount();
    // An empty answer means there is nothing to delete and so nothing to ask.
    if (n == 0)
        return {};
    if (n > 1)
        return WatermarkString(mHeaderFooter ? kStrDeleteSelectedHeaders : kStrDeleteSelectedWatermarks);
    // Exactly one item is selected here, and the caret tells whether it is a mark or a profile.
    if (IsMarkItem(mTree, mTree.GetCaret()))
        return WatermarkString(mHeaderFooter ? kStrDeleteHeader : kStrDeleteWatermark);
    return WatermarkString(mHeaderFooter ? kStrDeleteHeaderProfile : kStrDeleteWatermarkProfile);
}

void CProfilesModel::DeleteSelection()
{
    if (mDesign.open)
        return;
    std::vector<Item> list = SelectionWithoutChildren();
    bool profileGone = false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Inside the loop, so a failure on one item is reported and the others are still deleted.
        try {
            if (CProfileItem* profile = ProfileOf(*it); profile && !mTree.GetParent(*it)) {
                // The file goes before the item's data, since the profile object that knows the
                // file is part of that data.
                profile->profile.DeleteFile();
                profileGone = true;
            }
            mTree.DeleteItemData(*it);
            mTree.DeleteItem(*it);
        } catch (const CVqException&) {
            ReportProfilesError("CProfilesDlg::DeleteSelection", __LINE__);
        }
    }
    // Deleted marks leave no trace in the files until their profiles are written. The menu lists
    // only profile files, so it is rebuilt only when one of those went.
    SaveAllProfiles();
    if (profileGone)
        RebuildMenu();
}

void CProfilesModel::MoveCaret(bool up)
{
    // Nothing is saved here; that is left to the moved callback set in the constructor.
    Item caret = mTree.GetCaret();
    if (!mDesign.open && IsMarkItem(mTree, caret))
        mTree.MoveItem(caret, up);
}

// ---- Import and export -------------------------------------------------------

Item CProfilesModel::Import(const std::string& path)
{
    const CBPFileSpec* folder = Folder();
    if (!folder || path.empty() || mDesign.open)
        return nullptr;
    try {
        CBPFileSpec source(path.c_str());
        std::string name;
        if (!source.IsFile() || !source.Exists() || !source.GetName(name))
            return nullptr;
        CBPFileSpec target(*folder);
        target.Append((WatermarkString(kStrImportOf) + name).c_str());
        target.SetFileType(zurid::kBPFileTypeProfile);
        // An existing file is not overwritten: the target gets another name, and without one the
        // import is refused.
        if (target.Exists() && !target.MakeUnique())
            return nullptr;
        if (!source.Copy(target, 1, 0, 0) || !target.Exists())
            return nullptr;
        // Loads the copy in the profile folder, so later changes are written there and the
        // imported file stays as it was.
        return LoadProfile(target);
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::Import", __LINE__);
        return nullptr;
    }
}

bool CProfilesModel::Export(const std::string& path)
{
    Item caret = mTree.GetCaret();
    // Only a profile under the caret is exported. Its file is copied as last saved, not rebuilt
    // from the tree.
    CProfileItem* profile = IsMarkItem(mTree, caret) ? nullptr : ProfileOf(caret);
    if (!profile || path.empty())
        return false;
    try {
        CBPFileSpec target(path.c_str());
        // The dialog's default extension.
        std::string extension;
        // A path ending in "mine" becomes "mine.vqp", while "mine.txt" is kept as typed.
        if (!target.GetExtension(extension) || extension.empty())
            target.Set((path + ".vqp").c_str());
        return profile->profile.GetFile().Copy(target, 1, 0, 0) && target.Exists();
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::Export", __LINE__);
        return false;
    }
}

// ---- Buttons, preview, apply -------------------------------------------------

ProfileButtons CProfilesModel::UpdateButtons() const
{
    ProfileButtons b;
    if (mDesign.open) {
        // While the design dialog is open nothing else is worked out, so the other members keep
        // their initial values.
        b.all = false;
        return b;
    }
    const int n = mTree.GetSelectedCount();
    const bool one = n == 1;
    const bool mark = one && IsMarkItem(mTree, mTree.GetCaret());
    bool doc = false;
    // A host failure while asking counts as having no usable document.
    try {
        const AVDoc avDoc = VqAVAppGetActiveDoc();
        const PDDoc pd = avDoc ? VqAVDocGetPDDoc(avDoc) : nullptr;
        // All the bits must be there: the mask is 44, so permissions of 12, lacking the comment
        // bit, mask to 12 and fail.
        doc = pd && (static_cast<ASUns32>(VqPDDocGetPermissions(pd)) & kApplyPermissions) == kApplyPermissions;
    } catch (const CVqException&) {
        doc = false;
    }
    b.edit = mark;
    b.remove = n > 0;
    b.add = one;
    b.exportProfile = one && !mark;
    b.apply = one && doc;
    b.page = doc;
    return b;
}

bool CProfilesModel::RenderPreview(AVDoc doc)
{
    if (!previewOn)
        return false;
    long long parsed = 0;
    // Only a field made up wholly of digits counts as a number; an empty one, "-3" or "2a" leaves
    // parsed at 0 and so ends up as page 1.
    bool number = !pageField.empty();
    for (char c : pageField)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            number = false;
    if (number) {
        try {
            parsed = std::stoll(pageField);
        } catch (...) {
            // Too many digits for long long: taken as the largest page, which the page count then
            // cuts down.
            parsed = 0x7FFFFFFF;
        }
    }
    // Capped before the cast, as a number such as 99999999999 would not fit into ASInt32.
    ASInt32 p = static_cast<ASInt32>(std::min<long long>(parsed, 0x7FFFFFFF));
    if (p < 1) {
        p = 1;
        pageField = "1";
    }
    ASInt32 count = 1;
    bool source = doc != nullptr;
    PDDoc sourceDoc = nullptr;
    if (source) {
        try {
            sourceDoc = VqAVDocGetPDDoc(doc);
            count = VqPDDocGetNumPages(sourceDoc);
            // Page 12 of a five-page document becomes 5, and the field is rewritten to show it.
            if (count < p) {
                p = count;
                pageField = std::to_string(p);
            }
            const PDDoc preview = mPreview.GetPDDoc();
            // The preview holds one page. The source page goes in behind it before the old one at
            // 0 is deleted, so the document is never left without a page. p counts from 1, the
            // host's pages from 0.
            VqPDDocInsertPages(preview, 0, sourceDoc, p - 1, 1, 0, nullptr, nullptr, nullptr, nullptr);
            VqPDDocDeletePages(preview, 0, 0, nullptr, nullptr);
        } catch (const CVqException& e) {
            // Falls back to a blank page; clearing sourceDoc makes the tokens read the preview
            // document instead.
            source = false;
            sourceDoc = nullptr;
            count = 1;
            std::string text;
            if (e.Code() != 0) {
                char buffer[256] = {};
                try {
                    VqASGetErrorString(e.Code(), buffer, sizeof buffer - 1);
                    text = buffer;
                } catch (const CVqException&) {
                }
            }
            if (text.empty())
                text = "Preview is limited, Unknown error";
            if (warn)
                warn(text);
            else
                VqAVAlertNote(text.c_str());
        }
    }
    if (!source) {
        if (p > 1) {
            p = 1;
            pageField = "1";
        }
        mPreview.DeleteAllPages();
        mPreview.InsertBlankPage(-1);
    }
    mPreviewCount = count;

    // The tokens read the document the marks go to; its page p shows.
    marks::BatesState& s = marks::Bates();
    s.currentDoc = sourceDoc ? sourceDoc : mPreview.GetPDDoc();
    s.batchOffset = 0;
    s.batchTotal = count;
    s.totalPages = count;
    s.firstPage = 0;
    // Counted from 0, unlike the p handed to the drawing calls below: page 3 gives 2 here.
    s.currentPage = p - 1;
    s.startOffset = 0;

    // Children of a selected profile are left out, because the profile draws its own marks. The
    // list is drawn from its end, so earlier items are drawn after later ones.
    const std::vector<Item> list = SelectionWithoutChildren();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        try {
            if (CMarkItem* mark = MarkOf(*it); mark && mark->Mark())
                PreviewMark(*mark->Mark(), mPreview, source, count, p);
            else if (CProfileItem* profile = ProfileOf(*it))
                profile->profile.RenderPreview(mPreview, source, count, p);
        } catch (const CVqException&) {
            ReportProfilesError("CProfilesDlg::RenderPreview", __LINE__);
        }
    }
    return true;
}

bool CProfilesModel::Apply()
{
    if (mDesign.open)
        return false;
    Item profileItem = TargetProfile();
    CProfileItem* profile = ProfileOf(profileItem);
    if (!profile)
        return false;
    // The profile applied is made from the file alone, so the tree's state has to be written
    // first.
    SaveProfile(profileItem);
    // Made before Close, which deletes the tree's items and with them the object profile points
    // to.
    CWatermarkProfile chosen(profile->profile.GetFile());
    Close();
    try {
        if (!VqAVAppGetActiveDoc())
            return false;
        SetProfileKind(Kind());
        return ApplyProfileToActiveDoc(&chosen);
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::Apply", __LINE__);
        return false;
    }
}

void CProfilesModel::Close()
{
    try {
        marks::CStamperPreferences::SetPreviewProfiles(previewOn);
        long long page = 1;
        try {
            // Text that does not start with a number, or one too large to parse, leaves page at 1;
            // "12ab" gives 12, as stoll stops at the first other character.
            page = std::stoll(pageField);
        } catch (...) {
        }
        marks::CStamperPreferences::SetPreviewPageNumber(
            static_cast<ASInt32>(std::clamp<long long>(page, 1, 1000000000)));
    } catch (const CVqException&) {
        ReportProfilesError("CProfilesDlg::Close", __LINE__);
    }
    // Runs even when storing the preferences failed. The preview document stays open until the
    // model is destroyed.
    mTree.DeleteAllWithData();
}

}  // namespace watermarks
