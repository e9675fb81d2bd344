#include "plugins/V5PageEdit/PageTransfer.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/BPPageFormFields.h"
#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageProgress.h"
#include "plugins/V5PageEdit/PageRequests.h"

namespace pageedit {

using namespace vq::hft;

namespace {

RequestDialog gInsertDialog = nullptr;
RequestDialog gReplaceDialog = nullptr;

constexpr const char* kSourceFilter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
// Copy the page's annotations and, with bit 1, the source's bookmarks.
constexpr ASUns16 kCopyPage = 0;
constexpr ASUns16 kCopyPageAndOutline = 3;

// A source file opened for one operation with its key (a password the
// person types when it needs one), closed however the operation leaves. A
// file that is refused, for its password or because its security forbids
// taking its pages, raises SourceRefused with the message naming it; any
// other failure raises the core's error.
struct SourceRefused {
    std::string message;
};

class SourceDoc {
public:
    explicit SourceDoc(const std::string& path) : mSource(path)
    {
        if (mSource.Doc())
            return;
        if (!mSource.Refusal().empty())
            throw SourceRefused{mSource.Refusal()};
        throw CVqException::FromCode(mSource.Code() != 0 ? mSource.Code() : kVqErrInternalError);
    }

    PDDoc Doc() const { return mSource.Doc(); }

private:
    ZURID_NS::BPSourceDoc mSource;
};

void ShowRefusal(const SourceRefused& refused)
{
    try {
        VqAVAlertNote(refused.message.c_str());
    } catch (...) {
    }
}

// A request cab of one use, destroyed afterwards.
class OwnedNewCab {
public:
    OwnedNewCab() : mCab(VqASCabNew()) {}
    ~OwnedNewCab()
    {
        try {
            if (mCab)
                VqASCabDestroy(mCab);
        } catch (...) {
        }
    }
    OwnedNewCab(const OwnedNewCab&) = delete;
    OwnedNewCab& operator=(const OwnedNewCab&) = delete;
    ASCab Get() const { return mCab; }

private:
    ASCab mCab;
};

// Where pages inserted after `after` begin: -1 is the front, -2 the end.
ASInt32 InsertionIndex(ASInt32 after, ASInt32 count) { return after == -1 ? 0 : after == -2 ? count : after + 1; }

// Inserts the source's pages, or none: pages a failed copy left behind are
// taken out again before the error goes on, so the document is as it was.
void InsertAllOrNothing(PDDoc doc, ASInt32 after, PDDoc source, ASInt32 from, ASInt32 count, ASUns16 flags,
                        const PageProgress* progress)
{
    const ASInt32 before = VqPDDocGetNumPages(doc);
    try {
        VqPDDocInsertPages(doc, after, source, from, count, flags, progress ? progress->Monitor() : nullptr,
                           progress ? progress->Data() : nullptr, nullptr, nullptr);
    } catch (...) {
        try {
            const ASInt32 added = VqPDDocGetNumPages(doc) - before;
            if (added > 0) {
                const ASInt32 at = InsertionIndex(after, before);
                VqPDDocDeletePages(doc, at, at + added - 1, nullptr, nullptr);
            }
        } catch (...) {
        }
        throw;
    }
}

std::string Formatted(ASUns32 format, const std::string& text)
{
    const char* f = PageEditString(format);
    std::vector<char> buffer(std::strlen(f) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), f, text.c_str());
    return buffer.data();
}

// One-based page numbers, "2, 5, 7".
std::string PageListText(const std::vector<ASInt32>& pages)
{
    std::string out;
    for (ASInt32 page : pages)
        out += (out.empty() ? "" : ", ") + std::to_string(page + 1);
    return out;
}

// The display form of the document's file; empty when it has none.
std::string DocumentDisplayPath(PDDoc doc)
{
    try {
        const VqASFile file = VqPDDocGetFile(doc);
        if (!file)
            return std::string();
        const VqASPathName path = VqASFileAcquirePathName(file);
        if (!path)
            return std::string();
        std::string text;
        try {
            if (char* display = VqASFileSysDisplayStringFromPath(VqASFileGetFileSys(file), path)) {
                text = display;
                VqASMemFree(display);
            }
        } catch (const CVqException&) {
            text.clear();
        }
        VqASFileSysReleasePath(nullptr, path);
        return text;
    } catch (const CVqException&) {
        return std::string();
    }
}

void* MainFrame()
{
    try {
        return VqAVAppGetMainFrame();
    } catch (const CVqException&) {
        return nullptr;
    }
}

// The program's open dialog for a PDF file; the window layer's own where the
// host has none. False when the person cancelled.
bool AskSourcePath(std::string& path)
{
    const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, kSourceFilter};
    try {
        char* chosen = VqAVAppChooseFile(&dialog);
        if (!chosen)
            return false;
        path = chosen;
        VqASMemFree(chosen);
        return !path.empty();
    } catch (const CVqException& e) {
        if (e.Code() != kVqErrNotImplemented) {
            ShowError(e.Code());
            return false;
        }
    }
    vq::ui::FileDialogOptions options;
    options.mustExist = true;
    options.filter = kSourceFilter;
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(static_cast<wxWindow*>(MainFrame()), options, paths) || paths.empty())
        return false;
    path = paths.front();
    return true;
}

}  // namespace

void SetInsertDialog(RequestDialog dialog) { gInsertDialog = dialog; }
void SetReplaceDialog(RequestDialog dialog) { gReplaceDialog = dialog; }

std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ChooseSourceFile(ASCab request)
{
    std::string path;
    if (!AskSourcePath(path))
        return false;
    const std::string name = FileNameOf(path);
    try {
        const SourceDoc source(path);
        const ASInt32 count = VqPDDocGetNumPages(source.Doc());
        // Only a file that passed goes into the request: a refused choice
        // leaves the source the dialog shows as it was.
        PutRequestText(request, kPageKeySourceFilePath, path);
        PutRequestText(request, kPageKeySourceFileName, name);
        VqASCabPutInt(request, kPageKeySourcePagesCount, count);
        return true;
    } catch (const SourceRefused& refused) {
        ShowRefusal(refused);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
    return false;
}

void InsertCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return;
        const ASCab request = VqAVAppGetPreferenceSection(kSectionInsert);
        if (!request)
            return;
        VqASCabPutInt(request, kPageKeyDestPagesCount, VqPDDocGetNumPages(pdDoc));
        if (gInsertDialog && gInsertDialog(request))
            InsertPages(pdDoc, request);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
}

void ReplaceCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return;
        // Nothing of a replacement is remembered.
        const OwnedNewCab request;
        VqASCabPutInt(request.Get(), kPageKeyDestPagesCount, VqPDDocGetNumPages(pdDoc));
        PutRequestText(request.Get(), kPageKeyCurrentFileName, DocumentDisplayPath(pdDoc));
        if (gReplaceDialog && gReplaceDialog(request.Get()))
            ReplacePages(pdDoc, request.Get());
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
}

void ExtractCommand(void*) { RunPageCommand(kSectionExtract, ExtractDialog(), &ExtractPages); }

bool InsertPages(PDDoc doc, ASCab request)
{
    try {
        const SourceDoc source(RequestText(request, kPageKeySourceFilePath));
        ASInt32 after = VqASCabGetInt(request, kPageKeyDestPage, -1);
        const bool before = VqASCabGetBool(request, kPageKeyBeforePage, 0) != 0;
        const ASInt32 from = VqASCabGetInt(request, kPageKeyFromPage, 0);
        const ASInt32 count = VqASCabGetInt(request, kPageKeyPagesCount, VqPDDocGetNumPages(source.Doc()));
        // Before page n is after page n - 1; before the first page is the
        // front.
        if (before && after != -1)
            after -= 1;
        if (after < 0 && after != -2)
            after = -1;
        const PageProgress progress(kStrInsertingPages, count);
        InsertAllOrNothing(doc, after, source.Doc(), from, count, kCopyPageAndOutline, &progress);
        return true;
    } catch (const SourceRefused& refused) {
        ShowRefusal(refused);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
    return false;
}

bool ReplacePages(PDDoc doc, ASCab request)
{
    try {
        const SourceDoc source(RequestText(request, kPageKeySourceFilePath));
        const ASInt32 dest = VqASCabGetInt(request, kPageKeyDestPage, 0);
        const ASInt32 from = VqASCabGetInt(request, kPageKeyFromPage, 0);
        const ASInt32 n = VqASCabGetInt(request, kPageKeyPagesCount, VqPDDocGetNumPages(source.Doc()));
        if (dest < 0 || n < 1 || dest > VqPDDocGetNumPages(doc) - n)
            throw CVqException::FromCode(kVqErrBadParameter);
        const PageProgress progress(kStrReplacingPages, n);
        // The new pages go in behind the run first: when their copy fails
        // the run is still there, and the document is as it was.
        InsertAllOrNothing(doc, dest + n - 1, source.Doc(), from, n, kCopyPageAndOutline, &progress);
        std::vector<ASInt32> replaced;
        for (ASInt32 i = dest; i < dest + n; ++i)
            replaced.push_back(i);
        ZURID_NS::BPRemovedFormFields fields = ZURID_NS::BPRemovePageFormFields(doc, replaced);
        try {
            VqPDDocDeletePages(doc, dest, dest + n - 1, progress.Monitor(), progress.Data());
        } catch (...) {
            fields.Restore();
            throw;
        }
        return true;
    } catch (const SourceRefused& refused) {
        ShowRefusal(refused);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
    return false;
}

bool ExtractPages(PDDoc doc, ASCab request)
{
    RequestPages pages;
    bool deleteAfter = false;
    PDDoc extracted = nullptr;
    // A document whose security forbids taking its pages says so once,
    // before anything is made, rather than failing page by page.
    const std::string refusal = ZURID_NS::BPSourceRefusal(doc, FileNameOf(DocumentDisplayPath(doc)));
    if (!refusal.empty()) {
        ShowRefusal(SourceRefused{refusal});
        return false;
    }
    try {
        pages = SelectedPages(request, VqPDDocGetNumPages(doc));
        if (!pages.message.empty()) {
            VqAVAlertNote(pages.message.c_str());
            return false;
        }
        deleteAfter = VqASCabGetBool(request, kPageKeyDeleteAfterExtract, 0) != 0;
        extracted = VqPDDocCreate();
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    }
    ASInt32 duration = 0;
    for (const auto& item : pages.items)
        duration += static_cast<ASInt32>(item.size());

    // The pages in the order written; the source's outline comes along once,
    // with the last page of the first item (or, should that copy fail, the
    // next page copied). The core brings only the bookmarks that lead to the
    // pages of the copy that carries the outline, so a first item that is
    // one run of pages goes over in one copy, with the outline; should that
    // copy fail, its pages go one by one.
    std::set<ASInt32> copied;
    std::set<ASInt32> failed;
    try {
        PageProgress progress(kStrExtractingPages, duration);
        ASInt32 done = 0;
        bool outlineDue = false;
        bool outlineDone = false;
        bool firstItem = true;
        for (const auto& item : pages.items) {
            const bool run = firstItem && item.size() > 1 &&
                             std::adjacent_find(item.begin(), item.end(),
                                                [](ASInt32 a, ASInt32 b) { return b != a + 1; }) == item.end();
            if (run) {
                try {
                    progress.Set(done);
                    InsertAllOrNothing(extracted, -2, doc, item.front(), static_cast<ASInt32>(item.size()),
                                       kCopyPageAndOutline, nullptr);
                    copied.insert(item.begin(), item.end());
                    done += static_cast<ASInt32>(item.size());
                    outlineDone = true;
                    firstItem = false;
                    continue;
                } catch (const CVqException&) {
                }
            }
            for (std::size_t i = 0; i < item.size(); ++i) {
                const ASInt32 page = item[i];
                progress.Set(done++);
                if (firstItem && i + 1 == item.size())
                    outlineDue = true;
                const bool withOutline = outlineDue && !outlineDone;
                try {
                    InsertAllOrNothing(extracted, -2, doc, page, 1, withOutline ? kCopyPageAndOutline : kCopyPage,
                                       nullptr);
                    copied.insert(page);
                    outlineDone = outlineDone || withOutline;
                } catch (const CVqException&) {
                    failed.insert(page);
                }
            }
            if (!item.empty())
                firstItem = false;
        }
    } catch (const CVqException& e) {
        ShowError(e.Code());
    }
    // A page copied once and refused another time is in the new document.
    for (ASInt32 page : copied)
        failed.erase(page);

    if (deleteAfter && !copied.empty()) {
        try {
            PageProgress progress(kStrExtractingPages, duration);
            ASInt32 done = 0;
            // Highest first, each page once, so every deletion removes the
            // page the request named; only pages that reached the new
            // document leave this one.
            for (auto page = copied.rbegin(); page != copied.rend(); ++page) {
                progress.Set(done++);
                ZURID_NS::BPRemovedFormFields fields;
                try {
                    fields = ZURID_NS::BPRemovePageFormFields(doc, {*page});
                    VqPDDocDeletePages(doc, *page, *page, nullptr, nullptr);
                } catch (const CVqException&) {
                    // A page that stays keeps its fields.
                    try {
                        fields.Restore();
                    } catch (const CVqException&) {
                    }
                }
            }
        } catch (const CVqException& e) {
            ShowError(e.Code());
        }
    }
    if (!failed.empty()) {
        const std::string list = PageListText(std::vector<ASInt32>(failed.begin(), failed.end()));
        try {
            VqAVAlertNote(Formatted(deleteAfter ? kStrPagesNotExtractedKept : kStrPagesNotExtracted, list).c_str());
        } catch (const CVqException&) {
        }
    }

    try {
        if (copied.empty()) {
            VqPDDocClose(extracted);
            return false;
        }
        const char* product = PageEditString(kStrProductName);
        VqPDDocSetInfo(extracted, "Creator", product, static_cast<ASInt32>(std::strlen(product)));
        if (!VqAVDocOpenFromPDDoc(extracted, nullptr)) {
            VqPDDocClose(extracted);
            return false;
        }
    } catch (const CVqException& e) {
        ShowError(e.Code());
        try {
            VqPDDocClose(extracted);
        } catch (...) {
        }
        return false;
    }
    return failed.empty();
}

}  // namespace pageedit
