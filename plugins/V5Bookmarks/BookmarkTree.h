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
    CosDoc GetCosDoc() const { return mCosDoc; }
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

protected:
    void OnItemExpanding(multitree::Item item) override { LoadChildren(item); }

private:
    void ReadPermissions();
    multitree::Item FindIn(multitree::Item first, CosObj bookmark) const;
    multitree::Item InsertOne(CosObj bookmark, int depth);

    AVDoc mDoc;
    CosDoc mCosDoc = nullptr;
    bool mReadOnly = false;
    ASInt32 mTextHeight = kDefaultTextHeight;
    multitree::Item mScrollTop = nullptr;
};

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
