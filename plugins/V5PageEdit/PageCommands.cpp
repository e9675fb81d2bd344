/*
 * Deletes and rotates pages of the active document as steps the user can undo. A command fills its
 * preference section with the page count, the current page and the pane's selection, lets the
 * registered dialog edit that section, and hands it to the operation. The operation reads the
 * pages from the section, changes them one at a time and adds an undo step after each change. The
 * dialogs and the selection callback are shared file-level pointers that have to be set
 * beforehand; without its dialog a command does nothing. Errors end in a message and do not leave
 * the commands.
 */
#include "plugins/V5PageEdit/PageCommands.h"

#include <memory>
#include <set>

#include "Libraries/ZURid/Utilities/pdf/BPPageFormFields.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageProgress.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageValueStep.h"

namespace pageedit {

using namespace vq::hft;

namespace {

RequestDialog gDeleteDialog = nullptr;
RequestDialog gRotateDialog = nullptr;
RequestDialog gExtractDialog = nullptr;
PaneSelection gPaneSelection = nullptr;

// A deleted page: its dictionary, read before the deletion, goes back at
// its index on Undo, and the form fields that went with it back into the
// form. The document is named by its Cos document, looked up again at each
// step.
struct DeletedPage {
    CosDoc cosDoc;
    ASInt32 index;
    CosObj page;
    // Taken off the form before the page is deleted. Undo puts them back with Restore, and Redo
    // stores a newly removed set here.
    ZURID_NS::BPRemovedFormFields fields;
};

// Reverses the deletion in the opposite order, first the page and then its fields. The insert call
// takes the page to insert after, so index 0 passes -1, meaning before the first page. Exceptions
// become a 0 because the host calls this through a plain function pointer.
ASBool UndoDelete(void* data)
{
    try {
        auto* d = static_cast<DeletedPage*>(data);
        VqPDDocInsertCosPage(VqPDDocFromCosDoc(d->cosDoc), d->index - 1, d->page);
        d->fields.Restore();
        return 1;
    } catch (...) {
        return 0;
    }
}
// Undo gave the fields back to the form, so they must be removed afresh. The new set replaces the
// stored one after the deletion has succeeded; if it fails, the fields return to the form and the
// old set stays.
ASBool RedoDelete(void* data)
{
    try {
        auto* d = static_cast<DeletedPage*>(data);
        const PDDoc doc = VqPDDocFromCosDoc(d->cosDoc);
        ZURID_NS::BPRemovedFormFields fields = ZURID_NS::BPRemovePageFormFields(doc, {d->index});
        try {
            VqPDDocDeletePages(doc, d->index, d->index, nullptr, nullptr);
        } catch (...) {
            fields.Restore();
            throw;
        }
        d->fields = std::move(fields);
        return 1;
    } catch (...) {
        return 0;
    }
}
void FreeDelete(void* data) { delete static_cast<DeletedPage*>(data); }

struct SetRotate {
    void operator()(PDPage page, ASInt16 angle) const { VqPDPageSetRotate(page, angle); }
};
using TurnedPage = PageValueStep<ASInt16, SetRotate>;

}  // namespace

// A message from SelectedPages means that the request cannot be used: it is shown to the user and
// the result is false. A CVqException is left to the caller, which is why both operations call
// this inside a try.
bool ReadRequest(PDDoc doc, ASCab request, RequestPages& pages)
{
    pages = SelectedPages(request, VqPDDocGetNumPages(doc));
    if (pages.message.empty())
        return true;
    VqAVAlertNote(pages.message.c_str());
    return false;
}

void SetDeleteDialog(RequestDialog dialog) { gDeleteDialog = dialog; }
void SetRotateDialog(RequestDialog dialog) { gRotateDialog = dialog; }
void SetExtractDialog(RequestDialog dialog) { gExtractDialog = dialog; }
RequestDialog ExtractDialog() { return gExtractDialog; }
void SetPaneSelection(PaneSelection selection) { gPaneSelection = selection; }
// The list is emptied first, so a caller does not see an old selection when no callback is set.
bool PaneSelectionOf(AVDoc doc, std::vector<ASInt32>& selected)
{
    selected.clear();
    return gPaneSelection && gPaneSelection(doc, selected);
}

void RunPageCommand(const char* section, RequestDialog dialog, bool (*operation)(PDDoc, ASCab))
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return;
        const ASCab request = VqAVAppGetPreferenceSection(section);
        if (!request)
            return;
        // These values go in before the dialog runs, because the dialog works on this same
        // section. Without a page view the current page is 0.
        VqASCabPutInt(request, kPageKeyDestPagesCount, VqPDDocGetNumPages(pdDoc));
        const AVPageView view = VqAVDocGetPageView(doc);
        VqASCabPutInt(request, kPageKeyCurrentPage, view ? VqAVPageViewGetPageNum(view) : 0);
        std::vector<ASInt32> selected;
        if (gPaneSelection && gPaneSelection(doc, selected))
            StoreSelection(request, selected);
        if (!dialog || !dialog(request))
            return;
        operation(pdDoc, request);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        // Nothing may leave a command for the host's dispatcher.
        ShowError(0);
    }
}

void DeleteCommand(void*) { RunPageCommand(kSectionDelete, gDeleteDialog, &DeletePages); }
void RotateCommand(void*) { RunPageCommand(kSectionRotate, gRotateDialog, &RotatePages); }

bool DeletePages(PDDoc doc, ASCab request)
{
    RequestPages pages;
    try {
        if (!ReadRequest(doc, request, pages))
            return false;
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    }
    // From the highest page down, so that a deletion does not shift the pages still to come. For
    // pages 2 and 5, page 5 goes first and 2 is still 2; the other way round, 5 would have become
    // 4. Undo runs backwards and puts 2 in before 5, so each index fits again.
    const std::vector<ASInt32> order = DistinctPagesDescending(pages);
    VqAVDocBeginUndoGroup(PageEditString(kStrUndoDelete));
    PageProgress progress(kStrDeletingPages, static_cast<ASInt32>(order.size()));
    ASInt32 visited = 0;
    try {
        const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
        for (ASInt32 index : order) {
            progress.Set(++visited);
            const PDPage page = VqPDDocAcquirePage(doc, index);
            CosObj dict{};
            try {
                dict = VqPDPageGetCosObj(page);
            } catch (...) {
                VqPDPageRelease(page);
                throw;
            }
            VqPDPageRelease(page);
            // The dictionary is read and the fields are removed while the page still exists. If
            // the deletion is then refused, the fields go back, so the form does not lose them for
            // a page that stayed.
            ZURID_NS::BPRemovedFormFields fields = ZURID_NS::BPRemovePageFormFields(doc, {index});
            try {
                VqPDDocDeletePages(doc, index, index, nullptr, nullptr);
            } catch (...) {
                fields.Restore();
                throw;
            }
            // The step follows the change: a refused deletion leaves none
            // that Undo would replay as a second copy of the page.
            auto step = std::make_unique<DeletedPage>(DeletedPage{cosDoc, index, dict, std::move(fields)});
            // The host owns the step once it accepts it and frees it through FreeDelete. If it
            // declines, the unique_ptr frees the step and the deletion stands without an undo.
            if (VqAVDocAddUndoClientStep(&UndoDelete, &RedoDelete, &FreeDelete, step.get()))
                step.release();
        }
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    } catch (...) {
        ShowError(0);
        return false;
    }
    return true;
}

bool RotatePages(PDDoc doc, ASCab request)
{
    RequestPages pages;
    ASInt32 angle = 0;
    try {
        if (!ReadRequest(doc, request, pages))
            return false;
        angle = VqASCabGetInt(request, kPageKeyRotateAngle, 0);
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    }
    // Items from the last to the first, pages from the highest down; a page
    // that two items name is turned once.
    std::vector<ASInt32> order;
    std::set<ASInt32> seen;
    // For the items {1, 2} and {2, 4} the order is 4, 2, 1. The second 2 is passed over, since
    // turning it again would double the angle.
    for (auto item = pages.items.rbegin(); item != pages.items.rend(); ++item)
        for (auto page = item->rbegin(); page != item->rend(); ++page)
            if (seen.insert(*page).second)
                order.push_back(*page);
    VqAVDocBeginUndoGroup(PageEditString(kStrUndoRotate));
    PageProgress progress(kStrRotatingPages, static_cast<ASInt32>(order.size()));
    ASInt32 visited = 0;
    try {
        for (ASInt32 index : order) {
            progress.Set(++visited);
            auto step = std::make_unique<TurnedPage>(TurnedPage{VqPDDocAcquirePage(doc, index), 0, 0});
            try {
                step->before = VqPDPageGetRotate(step->page);
                // The remainder of a negative number is negative in C++, so 360 is added before
                // the second remainder to bring the result into 0 to 359. From 0, a turn of -90
                // gives 270; from 270, a turn of 180 gives 90.
                step->after = static_cast<ASInt16>(((step->before + angle) % 360 + 360) % 360);
                VqPDPageSetRotate(step->page, step->after);
            } catch (...) {
                VqPDPageRelease(step->page);
                throw;
            }
            // An accepted step keeps the acquired page for Undo and Redo, so the page is not
            // released here. When the step is declined, or the rotation throws above, the page has
            // to be released by hand.
            if (VqAVDocAddUndoClientStep(&TurnedPage::Undo, &TurnedPage::Redo, &TurnedPage::Free, step.get()))
                step.release();
            else
                VqPDPageRelease(step->page);
        }
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    } catch (...) {
        ShowError(0);
        return false;
    }
    return true;
}

}  // namespace pageedit
