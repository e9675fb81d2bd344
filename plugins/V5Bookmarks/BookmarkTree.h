#pragma once
// The bookmarks pane's model: one tree per viewer document, each a view of
// the document's outline read through the core's tables. Window-free: a
// window shows the current tree and hands its clicks and keys to it.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/MultiTree.h"

namespace bookmarks {

// The item data of every item but the placeholder.
struct BookmarkItemData : multitree::ItemData {
    BookmarkItemData(CosObj b, bool l) : bookmark(b), loaded(l) {}
    CosObj bookmark;
    bool loaded;  // false while the item shows only the placeholder
};

// The label of an item whose children are not read yet.
inline constexpr const char* kPlaceholder = "scanning...";
// Text heights: the default, and those of the three text sizes.
inline constexpr ASInt32 kDefaultTextHeight = 12;
ASInt32 TextHeightOfSize(ASInt32 size);

// A PDF text string's bytes as UTF-8: UTF-16BE behind FE FF,
// PDFDocEncoding otherwise.
std::string DecodeTitle(const std::string& bytes);
// An item's colour from C (red in the low byte; black without C) and its
// italic (F bit 1) and bold (F bit 2).
struct ItemLook {
    std::int32_t colour = 0;
    bool italic = false;
    bool bold = false;
};
ItemLook ReadLook(CosObj item);

class CBookmarkTree : public multitree::CMultiTree {
public:
    explicit CBookmarkTree(AVDoc doc);
    ~CBookmarkTree() override;

    AVDoc Doc() const { return mDoc; }
    // The Cos document the viewer document shows now: a full save reopens
    // the document on a new one, whose bookmarks the tree then shows.
    CosDoc GetCosDoc() const;
    bool ReadOnly() const { return mReadOnly; }
    ASInt32 TextHeight() const { return mTextHeight; }
    void SetTextHeight(ASInt32 height) { mTextHeight = height; }

    // Puts the chain item, item.Next, ... under parent (null: the top
    // level). Each item decides by its own Count: 1 or more shows its
    // children at once, expanded; none, 0 or less gives a placeholder that
    // expanding replaces.
    void Fill(CosObj first, multitree::Item parent);
    // Reads the whole tree again from the outline (after a save).
    void Refill();
    // Fills the empty tree from the outline, when the document has one;
    // the first item becomes the caret.
    void FillFromOutline();
    // Loads an item's children in place of its placeholder.
    void LoadChildren(multitree::Item item);
    // Finds the bookmark among item and its following siblings, loading
    // closed branches on the way; selects it, makes it the caret and the
    // first visible item. True when found.
    bool FindAndSelect(multitree::Item item, CosObj bookmark);
    // The first visible item the window scrolls to (after FindAndSelect).
    multitree::Item ScrollTop() const { return mScrollTop; }
    multitree::Item TakeScrollTop()
    {
        const multitree::Item top = mScrollTop;
        mScrollTop = nullptr;
        return top;
    }
    // Performs the item's action (or destination) on the document; true
    // when the action, or one in its Next chain, is a URI (the window then
    // lets the mouse go).
    bool PerformBookmarkAction(multitree::Item item);
    // A bookmark linked into the outline gets its item (and its children
    // theirs) at its place, and becomes the caret; under a branch not read
    // yet nothing changes, since reading it will show the bookmark.
    void InsertBookmarkItems(CosObj bookmark);
    // An unlinked bookmark's item goes with its data.
    void RemoveBookmarkItem(CosObj bookmark);
    // The item that shows the bookmark; null when none is loaded.
    multitree::Item FindItem(CosObj bookmark, multitree::Item start = nullptr) const;
    static BookmarkItemData* DataOf(multitree::Item item);

    // ---- Editing: each change is made in the outline through the core,
    // as a titled undo group whose steps are added once their change has
    // succeeded; the items follow through the core's notifications.

    // A new bookmark with the title's PDF text bytes, after the caret
    // item's bookmark, else after the last top-level one, else as the
    // first of an empty outline; its title opens for editing. The new
    // bookmark, or the null object when the core refused (reported).
    CosObj NewBookmark(const std::string& titleBytes);
    // A new "Untitled" bookmark, as NewBookmark, that leads to what the
    // person is looking at: the page view's page, position and zoom (a
    // GoTo action). Without a view to ask it has no action.
    CosObj NewBookmarkAtView();
    // Opens the editor on the caret item; false for a read-only tree or
    // without a caret.
    bool StartRename();
    // Ends editing: a non-empty UTF-8 text becomes the edited bookmark's
    // title (PDFDocEncoding when every character fits, else UTF-16BE).
    void CommitRename(const std::string& utf8);
    void CancelRename() { HideEditor(); }
    void HideEditor();
    bool Editing() const { return mEditItem != nullptr; }
    multitree::Item EditItem() const { return mEditItem; }
    // A left press on an already selected caret item of the focused tree
    // arms editing instead of following the bookmark; the click that ends
    // the press then opens the editor. True when the press armed it.
    bool PressArmsEditing(multitree::Item item, bool focused);
    // The click that ended a press; opens the editor when it was armed.
    void ClickEnded(multitree::Item item);
    // Unlinks every selected visible bookmark with its subtree, the last
    // first, in one group; an error is reported once and the others go on.
    void DeleteSelected();
    // Where the pointer of a drag is on the row under it: its upper or
    // lower quarter puts the dragged bookmark before or after the row's
    // bookmark, the middle makes it that bookmark's last child.
    void SetDropPlace(multitree::DropPlace place) { mDropPlace = place; }
    static multitree::DropPlace DropPlaceAt(int y, int rowTop, int rowHeight);
    // Ends a drag: the drop, or a beep when it is refused. The moved item,
    // or null. A bookmark dropped into a branch not read yet joins the
    // branch's real children, read first.
    multitree::Item DropDragged();
    bool Moving() const { return mMoving; }

protected:
    void OnItemExpanding(multitree::Item item) override { LoadChildren(item); }
    void OnDeleteSelection() override { DeleteSelected(); }
    void OnItemMoved(multitree::Item item, multitree::Item parent, multitree::Item previous) override;

private:
    void ReadPermissions();
    multitree::Item FindIn(multitree::Item first, CosObj bookmark) const;
    multitree::Item InsertOne(CosObj bookmark, int depth);

    AVDoc mDoc;
    bool mReadOnly = false;
    ASInt32 mTextHeight = kDefaultTextHeight;
    multitree::Item mScrollTop = nullptr;
    multitree::Item mEditItem = nullptr;
    bool mAdding = false;
    bool mArmed = false;
    bool mMoving = false;
    bool mMoveFailed = false;
    multitree::DropPlace mDropPlace = multitree::DropPlace::After;
};

// Shows the last error's text, or the fallback when it has none.
void ReportLastError(const char* fallback);
// The PDF text bytes of a title given in the host encoding (UTF-8) or as
// UTF-16BE behind FE FF, kept whole.
std::string TitleFromHost(const char* bytes, ASInt32 length);

// The window that shows the pane's trees; the tests run without one.
class PaneView {
public:
    virtual ~PaneView() = default;
    virtual void ShowTree(CBookmarkTree* tree) = 0;       // null: none shown
    virtual void TreeGoes(CBookmarkTree* tree) = 0;       // before it is destroyed
    virtual void TreeChanged(CBookmarkTree* tree) = 0;    // the items, look or font
};

class CBookmarksPane {
public:
    CBookmarkTree* FindTree(AVDoc doc) const;
    CBookmarkTree* CurrentTree() const { return mCurrent; }
    // Makes the document's tree when missing (filled from the outline) and
    // shows it; null when it cannot be made.
    CBookmarkTree* ShowDocumentTree(AVDoc doc);
    void RemoveDocumentTree(AVDoc doc);
    void RemoveAll();
    // Refills the tree of that document, when it has one.
    void RefillTree(AVDoc doc);
    void SetTextHeight(ASInt32 height);
    // Closes the current tree's editor (undo of a new bookmark).
    void HideActiveEditor();
    std::size_t TreeCount() const { return mEntries.size(); }
    std::vector<AVDoc> Docs() const;
    void SetView(PaneView* view) { mView = view; }
    PaneView* View() const { return mView; }

private:
    struct Entry {
        AVDoc doc;
        std::unique_ptr<CBookmarkTree> tree;
    };
    std::vector<Entry> mEntries;
    CBookmarkTree* mCurrent = nullptr;
    PaneView* mView = nullptr;
};

}  // namespace bookmarks
