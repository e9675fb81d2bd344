/*
 * Keeps one comments list per document and marks one of them as current. The window itself is
 * made, destroyed and refreshed through three procedures set from outside, so the lists work with
 * no window at all. Opening, dropping or sorting a list ends in ListChanged, and so does a change
 * a list reports about its own rows. The commands read the selection of the current list. The free
 * functions at the end work out inserted page ranges and answer the ribbon and menus.
 */
#include "plugins/V5Annots/CommentsPane.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/CommentsPaneState.h"

namespace v5annots {

namespace {

CommentsPaneWindowMaker gMake = nullptr;
CommentsPaneWindowDestroyer gDestroy = nullptr;
CommentsPaneRefresher gRefresh = nullptr;

void ListChanged(CommentsChange what = CommentsChange::Rows, CommentsRowId row = kNoRow)
{
    if (gRefresh)
        gRefresh(what, row);
}

}  // namespace

void SetCommentsPaneWindowMaker(CommentsPaneWindowMaker make, CommentsPaneWindowDestroyer destroy)
{
    gMake = make;
    gDestroy = destroy;
}

void SetCommentsPaneRefresher(CommentsPaneRefresher refresh) { gRefresh = refresh; }

CVqCommentsPane::~CVqCommentsPane()
{
    if (mWindow && gDestroy)
        gDestroy(mWindow);
}

bool CVqCommentsPane::CreatePaneWindow(void* mainFrame, const char* caption, ASInt32 height)
{
    if (!gMake)
        return false;
    mWindow = gMake(mainFrame, caption, AVDevRect{0, 0, 400, height});
    return mWindow != nullptr;
}

bool CVqCommentsPane::OpenDocumentList(AVDoc doc, PDDoc pdDoc)
{
    if (!doc || !pdDoc)
        return false;
    // The first call for a document leaves a null entry here, which is then made and filled; later
    // calls find the list and only make it current again.
    auto& list = mLists[doc];
    if (!list) {
        list = std::make_unique<CVqCommentsList>(mOrder);
        // The lambda captures nothing, so it fits the plain function pointer, and the data
        // argument stays null because the refresher is shared by all lists.
        list->SetChanged([](void*, CommentsChange what, CommentsRowId row) { ListChanged(what, row); }, nullptr);
        list->Fill(pdDoc);
    }
    mCurrent = list.get();
    ListChanged();
    return true;
}

void CVqCommentsPane::DropDocumentList(AVDoc doc)
{
    // The window lets go of the list before it goes.
    mCurrent = nullptr;
    ListChanged();
    mLists.erase(doc);
}

void CVqCommentsPane::SortList(ASInt16 order, PDDoc pdDoc)
{
    if (order < kSortByType || order > kSortByDate)
        return;
    // Kept even with no current list, because OpenDocumentList hands it to the lists it makes
    // later.
    mOrder = order;
    if (mCurrent && pdDoc) {
        mCurrent->SetOrder(order);
        mCurrent->Fill(pdDoc);
        ListChanged();
    }
}

void CVqCommentsPane::ShowSelectedProperties(AVPageView view)
{
    CosObj annot;
    if (!SelectedComment(annot))
        return;
    const AVAnnotHandler handler = vq::hft::VqAVAppGetAnnotHandlerByType(vq::hft::VqPDAnnotGetSubtype(annot));
    if (!handler || !handler->ShowProperties)
        return;
    reinterpret_cast<void (*)(AVAnnotHandler, CosObj, AVPageView)>(handler->ShowProperties)(handler, annot, view);
}

bool CVqCommentsPane::SelectedComment(CosObj& annot, CosObj* page) const
{
    if (!mCurrent)
        return false;
    const CommentsRowId row = mCurrent->Selected();
    // The kNoRow test has to come first: Row() indexes its vector unchecked, and kNoRow is -1.
    if (row == kNoRow || mCurrent->Row(row).IsGroup())
        return false;
    annot = mCurrent->Row(row).annot;
    if (page)
        *page = mCurrent->Row(row).hasPage ? mCurrent->Row(row).page : CosObj{};
    return true;
}

// Expects numPages as counted after the insertion. Three source pages [0, 3) put after page 2 of
// what is now an 8 page document give first 3 and last 5; with position -2 they give 5 and 7.
// Position -1 needs no case of its own, since adding 1 makes first 0.
bool InsertedPageRange(ASInt32 position, ASInt32 firstSource, ASInt32 endSource, ASInt32 error, ASInt32 numPages,
                       ASInt32& first, ASInt32& last)
{
    const ASInt32 count = endSource - firstSource;
    if (error != 0 || count <= 0)
        return false;
    // After the last page the new pages are the document's last ones.
    first = position == -2 ? numPages - count : position + 1;
    last = first + count - 1;
    if (first < 0 || last >= numPages)
        return false;
    return true;
}

ASBool CommentsPaneToggle(void*)
{
    CommentsPaneToggleActive();
    return 1;
}

// Asking for the state also brings the button's caption up to date. A failing host call answers
// disabled.
ASBool CommentsPaneStateEnabled(void*)
{
    CommentsPaneFollowCaption();
    try {
        return vq::hft::VqAVAppGetActiveDoc() != nullptr;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool CommentsPaneChecked(void*) { return CommentsPaneIsChecked(); }

void CommentsPaneToggleItem(void* clientData) { CommentsPaneToggle(clientData); }

}  // namespace v5annots
