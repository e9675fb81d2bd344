#pragma once
// The profiles dialog without its window: the tree of profiles (one file
// each in the folder of the profile kind) and their marks, kept on the
// shared multi-selection tree; new, rename, delete, import, export, moves
// and drops, each written to the profile files at once; the preview of the
// selection on a page of the active document; and Apply. The window shows
// the tree and the buttons' states and hands the clicks in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/MultiTree.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/marks/CBPDoc.h"

namespace watermarks {

using multitree::Item;

// A profile's item: its file, and the marks of kinds this build does not
// know, kept to be written back in their places.
class CProfileItem : public multitree::ItemData {
public:
    explicit CProfileItem(const CBPFileSpec& file) : profile(file) {}
    ~CProfileItem() override;
    CWatermarkProfile profile;
    struct Unknown {
        int before;  // known marks before it in the file
        ASCab cab;   // owned
    };
    std::vector<Unknown> unknown;
};

// A mark's item: its settings cab (owned) and the engine on it.
class CMarkItem : public multitree::ItemData {
public:
    // Takes cab; null engine for a kind other than 0, 1 and 2.
    explicit CMarkItem(ASCab cab);
    ~CMarkItem() override;
    marks::CMarkEngine* Mark() const { return mEngine.get(); }
    ASCab Cab() const { return mCab; }

private:
    ASCab mCab;
    std::unique_ptr<marks::CMarkEngine> mEngine;
};

// What the buttons and the page field allow now.
struct ProfileButtons {
    bool edit = false;  // Edit, Move Up, Move Down
    bool remove = false;
    bool add = false;
    bool exportProfile = false;
    bool apply = false;
    bool page = false;
    bool all = true;  // false while a design dialog is open
};

// The keys a mark's design dialog writes when it is saved unchanged: what
// New Text, New Image and New PDF Mark give a mark.
void PutNewMarkDefaults(ASCab cab, int kind);

class CProfilesModel {
public:
    // kind: 1 headers and footers, 2 watermarks. Makes the one-page blank
    // preview document.
    explicit CProfilesModel(int kind);
    ~CProfilesModel();
    CProfilesModel(const CProfilesModel&) = delete;
    CProfilesModel& operator=(const CProfilesModel&) = delete;

    multitree::CMultiTree& Tree() { return mTree; }
    bool IsHeaderFooter() const { return mHeaderFooter; }
    int Kind() const { return mHeaderFooter ? kHeaderProfiles : kWatermarkProfiles; }

    // ---- Profiles and files --------------------------------------------
    void LoadAllProfiles();
    // The profile's item, last, with its marks from the file.
    Item LoadProfile(const CBPFileSpec& file);
    // Writes a profile item's marks to its file; false for a mark item or
    // when the file cannot be written.
    bool SaveProfile(Item item);
    void SaveAllProfiles();
    CWatermarkProfile* FindProfileByName(const std::string& name);
    Item FindProfileItem(const std::string& name);
    // New Profile: a unique name, the file written, the menu rebuilt; the
    // new item, selected.
    Item NewProfile();

    // ---- Marks -----------------------------------------------------------
    // A new mark of kind (0 text, 1 image, 2 PDF) with a unique name for
    // the profile item; not in the tree yet.
    std::unique_ptr<CMarkItem> CreateMark(Item profileItem, int kind);
    // The item whose data is mark; null when none.
    Item FindItemOf(const CMarkItem* mark) const;
    Item FindMarkItem(Item profileItem, const std::string& name);
    // The profile item a new mark goes to: the caret's profile.
    Item TargetProfile() const;
    // New Text, New Image, New PDF Mark: without a design dialog, the
    // mark with its dialog's defaults goes in at once (the new item);
    // with one, the dialog opens on the new mark and answers later.
    Item AddMark(int kind);
    // Edit: the caret mark's design dialog; false when the caret is no
    // mark or a dialog is open.
    bool EditMark();
    // The design dialog of a new or edited mark; the model keeps the mark
    // and the dialog answers with one of the four below.
    std::function<void(CMarkItem* mark, bool isNew)> openDesign;
    bool DesignOpen() const { return mDesign.open; }
    // The new mark goes after the caret mark, or last in the caret
    // profile, and the profile is saved; the new item.
    Item OnMarkAdded();
    void OnMarkAddCancelled();
    // Saves the profile of the edited mark and shows its new name.
    void OnMarkEdited();
    void OnMarkEditCancelled();

    // ---- Label editing, deleting, moving ---------------------------------
    // The end of an edit of item's label: true when the name was taken.
    bool Rename(Item item, const std::string& text);
    // The question Delete asks; empty when nothing is selected.
    std::string DeleteQuestion();
    void DeleteSelection();
    // Move Up and Move Down of the caret mark.
    void MoveCaret(bool up);

    // ---- Import and export -----------------------------------------------
    // Copies the file into the folder as "Import of <name>" (made unique)
    // and lists it; the new item or null.
    Item Import(const std::string& path);
    // Copies the caret profile's file to path.
    bool Export(const std::string& path);

    // ---- Buttons, preview, apply -----------------------------------------
    ProfileButtons UpdateButtons() const;
    // The page field's text: RenderPreview reads it and writes back the
    // page it shows.
    std::string pageField = "1";
    bool previewOn = true;
    // Draws the selection onto page p of viewer document doc (null: a
    // blank A4 page); the preview's page, and the page count the spin
    // allows. False when the preview is off.
    bool RenderPreview(AVDoc doc);
    marks::CBPDoc& PreviewDoc() { return mPreview; }
    ASInt32 PreviewPageCount() const { return mPreviewCount; }
    // Shown when the page cannot be copied; the host's alert without it.
    std::function<void(const std::string&)> warn;

    // Saves the caret's profile, forgets every item and applies the profile
    // to the active document; false when there is none or it failed.
    bool Apply();
    // Keeps the preview switch and page in the preferences and forgets
    // every item.
    void Close();

    // Called after anything changed the profile menus' files.
    std::function<void()> menusChanged;

private:
    Item InsertProfileItem(std::unique_ptr<CProfileItem> profile);
    Item InsertMarkItem(std::unique_ptr<CMarkItem> mark, Item profileItem, Item after);
    void RebuildMenu();
    // The selected items without the marks of selected profiles.
    std::vector<Item> SelectionWithoutChildren();
    const CBPFileSpec* Folder() const;

    multitree::CMultiTree mTree;
    bool mHeaderFooter;
    struct Design {
        bool open = false;
        std::unique_ptr<CMarkItem> added;  // a new mark, until it is saved
        CMarkItem* edited = nullptr;
    } mDesign;
    marks::CBPDoc mPreview;
    ASInt32 mPreviewCount = 1;
};

// Whether the caret of tree is a mark (an item with a parent).
inline bool IsMarkItem(const multitree::CMultiTree& tree, Item item) { return item && tree.GetParent(item); }

}  // namespace watermarks
