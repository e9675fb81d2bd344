#pragma once
// The part writer: builds one part of a split as a new document from the
// engine's working document (its pages and an outline of its own), saves it
// and closes it.

#include <set>
#include <string>

#include "core/hft/VqTypes.h"

namespace pageedit {

class SplitEngine;

// Deeper outlines than this are not copied into a part: a hostile file's
// outline must not exhaust the stack.
inline constexpr int kMaxOutlineDepth = 256;

class Fragment {
public:
    explicit Fragment(SplitEngine& engine);
    // A part still open is closed unsaved.
    virtual ~Fragment();
    Fragment(const Fragment&) = delete;
    Fragment& operator=(const Fragment&) = delete;

    // A new empty document for part n (1-based); false with the error shown.
    bool Start(ASInt32 part);
    // Whole-copy mode: the working copy itself, whose navigation
    // UpdateNavigation rewrites for the split (it stays open at Finish).
    bool PrepareWhole(PDDoc working);
    bool IsStarted() const { return mStarted; }
    // Appends count source pages from first (1-based). False for pages
    // outside the source, and, with the error shown, when the pages could
    // not all be copied: such a part is not to be saved.
    bool AddPages(ASInt32 first, ASInt32 count);
    // Builds the part's outline (once all its pages are in): every item of
    // the source's outline once, in its place, leading to its page when that
    // page is in the part.
    bool UpdateNavigation();
    // The part's Info Title becomes its file name without ".pdf".
    void SetTitle(const std::string& path);
    // Saves with the Creator set; linearized when asked, once more without
    // when that fails. False, with the error shown, when the part could not
    // be saved.
    bool Save(const std::string& path);
    // Closes the part's document.
    bool Finish();
    void Reset();

    PDDoc Document() const { return mDoc; }
    ASInt32 Part() const { return mPart; }

    // One action rewritten for the split: a GoTo or a page-navigation Named
    // action that leads to a page of a part becomes a GoToR to that part's
    // file at the page's place there. source is read (in the source
    // document), target rewritten; a target that is a bare destination is
    // replaced by a new action, handed back in replacement (null object
    // otherwise). False when the action could not be read.
    bool FixAction(PDAction source, PDAction target, CosObj& replacement);
    void FixAdditionalActions(CosObj source, CosObj target);
    // The page whose links are repaired (zero-based); -1 for bookmarks.
    void SetCurrentSourcePage(ASInt32 page) { mCurrentSourcePage = page; }
    // Copies the source's named destinations into the part: those whose
    // page is in the part lead to it there, the others are null.
    void CopyDests();
    void CopyNames();
    // Sets the open states of the part's outline by the chosen state.
    void FixBookmarks();
    // Drops the action of items whose local destination is no page of the
    // part; one item's error does not end the pass.
    void CleanBookmarkActions(CosObj item);

private:
    void RebuildOutline();
    void RebuildItem(CosObj source, CosObj target, int depth, std::set<ASUns32>& visited);
    // The action of a part's copy of item: a GoTo to the part's page when
    // the item leads to a page in the part, a copy of an action that names
    // no page of the source, else none (null).
    CosObj PartAction(CosObj item);
    void UnwrapOutline();
    void CloseDocument();

    bool FixGoTo(PDAction source, PDAction target, CosObj& replacement);
    bool FixNamedAction(PDAction source, PDAction target);
    // Makes target (a dictionary) a GoToR to part's file.
    void MakeRemote(CosObj target, ASInt32 part);
    void CopyRootData();
    // The part's form: the source's AcroForm (its NeedAppearances, DR, DA
    // and the like) with the fields whose widgets are on the part's pages,
    // each field's Kids cut to what the part holds.
    void CopyForm();
    // A node met before (Kids shared or looping) is copied as null: the
    // part's tree is a tree, each source node copied once.
    void CopyNameTreeNode(CosObj source, CosObj target, int depth, std::set<ASUns32>& copied);
    bool RemoveBeads();
    bool RepairLinks();
    // walked holds every source item met, as RebuildItem's visited does:
    // items sharing children are walked once, in the order they were built.
    void WalkOutline(CosObj source, CosObj target, int depth, bool& local, std::set<ASUns32>& walked);
    void CleanBookmarkItem(CosObj item, int depth, std::set<ASUns32>& walked);
    void FixBookmarkAction(CosObj source, CosObj target);
    bool LeadsIntoPart(CosObj item);
    // The action of an item whose GoToR leads into this part: a GoTo to its
    // page here; null when it leads elsewhere.
    CosObj LocalAction(PDAction remote);
    // The part's links and additional actions (of its pages and their
    // annotations) that the working copy's rewrite made GoToR actions to
    // this part's own file: GoTo actions to its page here.
    void LocalizeLinks();
    // The entry key of holder, when it is a GoToR into this part, becomes
    // its local action.
    void LocalizeEntry(CosObj holder, ASAtom key);

    SplitEngine& mEngine;
    PDDoc mDoc = nullptr;
    CosDoc mCosDoc = nullptr;
    bool mStarted = false;
    ASInt32 mPart = 0;
    ASInt32 mPagesAdded = 0;
    bool mOutlineStale = false;
    bool mWholeCopy = false;
    ASInt32 mCurrentSourcePage = -1;
    ASInt32 mOutlineTotal = 0;
    ASInt32 mOutlineCounter = 0;
    ASInt32 mNamesTotal = 0;
    ASInt32 mNamesCounter = 0;
};

// Whether action goes to a page of its own document: a GoTo, or a bare
// destination (an array, a name or a string).
bool IsGoToAction(CosObj action);

// The explicit destination dest leads to in doc: the core's resolution,
// and for a name the catalog's Dests dictionary of older files as well.
PDViewDest ResolveDest(CosObj dest, PDDoc doc);

// Whether action is a GoToR whose file names path (its whole text, or the
// file name alone), ignoring case.
bool IsLinkToPart(CosObj action, const std::string& path);

}  // namespace pageedit
