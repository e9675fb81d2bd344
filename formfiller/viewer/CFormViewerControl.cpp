/*
 * Runs one PDF form behind a page view: opening, saving, tools, field editing, view history,
 * printing and find. Clicks and keys come from the view through the tool records into FieldClick
 * and FieldKey, which change mEdit; StoreEdit writes the text to the document and ValueChanged
 * reads the field back. Painting calls in through DrawWidget, DrawFocus and DrawTextSelection.
 * mFocus, mEdit, mLayout and the scroll describe the same field, so a new focus or value has to
 * end in Relayout and Repaint. CloseDocument drops what points into the document before closing
 * it.
 */
#include "formfiller/viewer/CFormViewerControl.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "Libraries/PageText/PageText.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVCorePath.h"
#include "host/app/VqAVRaise.h"
#include "host/dialogs/CVqPrintJob.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"
#include "platform/print/VqPrintDevice.h"
#include "platform/print/VqPrinters.h"
#include "platform/sys/VqSysMemory.h"
#include "platform/sys/VqSysText.h"

using namespace vq::hft;
namespace ff = vq::formfields;

namespace {

// The tools offered, by the names the form windows write.
constexpr const char* kViewerToolNames[] = {"Hand Tool", "Select Text Tool", "ZoomIn Tool", "ZoomOut Tool",
                                            "Annot Tool"};
// These values index both kViewerToolNames and mTools, so the three must keep one order.
enum ViewerToolKind : int { kHandTool = 0, kSelectTool, kZoomInTool, kZoomOutTool, kAnnotTool };
constexpr int kViewerToolCount = 5;

constexpr ASInt32 kAuthRequestUser = 1;
constexpr ASInt32 kAuthRequestOwner = 2;
constexpr ASInt32 kAuthGrantedOpen = 1;
constexpr ASInt32 kAuthGrantedOwner = 2;
constexpr ASUns16 kSaveWhole = 0x01 | 0x20;  // full, without unreferenced objects
// Zooming in multiplies by this and zooming out divides by it, so one step each way returns to the
// start: 1.0 to 1.25 and back to 1.0.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.0833;
constexpr double kMaxZoom = 64.0;
// The rows of a list box: their spacing in font sizes.
constexpr double kFieldLineSpacing = 1.15;
// Stands in for an automatic font size when list rows are measured: 12 times 1.15 gives rows of
// 13.8 points.
constexpr double kFieldAutoSize = 12;

// Carries the password through the untyped client data of the open call; it lives on the stack of
// OpenDocument while the file is opened.
struct PasswordData {
    std::string password;
};

// Tries the password as the owner's first and as the user's second, so one that fits both gets the
// owner's rights. The answers are bit masks, hence the tests with &. Exceptions end here and do
// not pass through the core's callback.
ASBool AuthorizeWithPassword(PDDoc doc, void* clientData)
{
    auto* data = static_cast<PasswordData*>(clientData);
    if (!data)
        return false;
    try {
        if (VqPDDocAuthorize(doc, kAuthRequestOwner, data->password.data()) & kAuthGrantedOwner)
            return true;
        return (VqPDDocAuthorize(doc, kAuthRequestUser, data->password.data()) & kAuthGrantedOpen) != 0;
    } catch (...) {
        // A check the handler refuses counts as a wrong password.
        return false;
    }
}

// The fallback is used when the core has recorded no text of its own.
std::string ViewerErrorText(const char* fallback)
{
    std::string text = VqAVLastErrorText();
    return text.empty() ? fallback : text;
}

using vq::sys::AppendUtf8;

// A text string of the document (UTF-16 with its mark, else PDFDocEncoding
// read as Latin-1) as UTF-8.
std::string InfoTextUtf8(const std::string& bytes)
{
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Takes two bytes at a time, high byte first, starting after the mark; an odd byte at the
        // end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            std::uint32_t c = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            // Joins a surrogate pair into one character. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, and the extra step of i skips the second half. A first half without
            // its partner goes on as it stands.
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                const std::uint32_t low =
                    (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUtf8(out, c);
        }
        return out;
    }
    for (unsigned char b : bytes)
        AppendUtf8(out, b);
    return out;
}

// A comparison that fails counts as different, so callers treat the object as another field's.
bool SameObj(CosObj a, CosObj b)
{
    try {
        return VqCosObjEqual(a, b) != 0;
    } catch (...) {
        return false;
    }
}

// Gives a null or empty object instead of throwing when the value is no dictionary or stream. That
// allows nested calls such as DictEntry(DictEntry(root, "AcroForm"), "DA"), where callers check
// just the type of the final result.
CosObj DictEntry(CosObj dict, const char* key)
{
    try {
        if (VqCosObjGetType(dict) != CosDict && VqCosObjGetType(dict) != CosStream)
            return VqCosNewNull();
        return VqCosDictGet(dict, VqASAtomFromString(key));
    } catch (...) {
        return CosObj{};
    }
}

// The font size of a field's DA (its own, else the form's); 0 for auto.
double FieldFontSize(PDDoc doc, CosObj field)
{
    std::string da;
    // Climbs from the field through its Parent entries until a DA string turns up or there is no
    // parent dictionary, because a field inherits the entry from its ancestors.
    for (CosObj f = field; da.empty();) {
        const CosObj v = DictEntry(f, "DA");
        try {
            if (VqCosObjGetType(v) == CosString) {
                ASInt32 n = 0;
                const char* s = VqCosStringValue(v, &n);
                da.assign(s, static_cast<std::size_t>(n));
                break;
            }
        } catch (...) {
        }
        const CosObj parent = DictEntry(f, "Parent");
        try {
            if (VqCosObjGetType(parent) != CosDict)
                break;
        } catch (...) {
            break;
        }
        f = parent;
    }
    // Neither the field nor an ancestor gave a DA, so the form's default in AcroForm counts.
    if (da.empty()) {
        try {
            const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
            const CosObj v = DictEntry(DictEntry(root, "AcroForm"), "DA");
            if (VqCosObjGetType(v) == CosString) {
                ASInt32 n = 0;
                const char* s = VqCosStringValue(v, &n);
                da.assign(s, static_cast<std::size_t>(n));
            }
        } catch (...) {
        }
    }
    // The size is the word before the Tf operator. In "/Helv 9 Tf 0 g" Tf is at 8, the last
    // character before it that is no space at 6, and the space before that at 5, so the word is
    // "9".
    const std::size_t tf = da.find("Tf");
    if (tf == std::string::npos)
        return 0;
    std::size_t end = da.find_last_not_of(" \t\r\n", tf == 0 ? 0 : tf - 1);
    if (end == std::string::npos)
        return 0;
    std::size_t start = da.find_last_of(" \t\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    const double size = std::atof(da.substr(start, end - start + 1).c_str());
    // A size that is not a number, not above 0 or not below 1000 is treated as automatic.
    return std::isfinite(size) && size > 0 && size < 1000 ? size : 0;
}

}  // namespace

// The page view knows a tool by the address of rec, and the callbacks cast that address back to
// Tool to reach owner and kind.
struct CFormViewerControl::Tool {
    AVToolRec rec;  // first: the view hands the record back
    CFormViewerControl* owner;
    int kind;
};

struct CFormViewerControl::WidgetHandler {
    AVAnnotHandlerRec rec;  // first: the view hands the record back
    CFormViewerControl* owner;
};

// Items count from 1: item 1 reads mTexts[0] and item 8 reads mTexts[7]. Any other number gives an
// empty text, and Set ignores it.
std::string CFormDocumentInfo::Get(int item) const
{
    return item >= 1 && item <= 8 ? mTexts[item - 1] : std::string();
}

void CFormDocumentInfo::Set(int item, std::string text)
{
    if (item >= 1 && item <= 8)
        mTexts[item - 1] = std::move(text);
}

CFormViewerControl::CFormViewerControl(CVqAVRenderer& renderer) : mRenderer(renderer) { MakeTools(); }

CFormViewerControl::~CFormViewerControl() { CloseDocument(); }

// Fills one record for each tool and one for widget annotations. The records hold plain function
// pointers, so the lambdas capture nothing and find the control through owner; the control must
// therefore stay at its address while the view can call them.
void CFormViewerControl::MakeTools()
{
    for (int kind = 0; kind < kViewerToolCount; ++kind) {
        auto tool = std::make_unique<Tool>();
        // Procedures that are not set below must read as null, so the whole record is cleared
        // before its size is filled in.
        std::memset(&tool->rec, 0, sizeof tool->rec);
        tool->rec.size = sizeof tool->rec;
        tool->owner = this;
        tool->kind = kind;
        tool->rec.DoClick = reinterpret_cast<AVRecordProc>(
            +[](AVTool t, AVPageView handle, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clicks) -> ASBool {
                Tool* self = reinterpret_cast<Tool*>(t);
                CVqAVPageView* view = CVqAVPageView::Find(handle);
                // A double click on a field selects a word of its text.
                if (!view || clicks != 1)
                    return self->kind == kAnnotTool || (self->kind == kHandTool && clicks > 1)
                               ? self->owner->FieldClick(x, y, clicks)
                               : false;
                switch (self->kind) {
                case kHandTool: {
                    // A form is filled with the tool it opens with: a click
                    // on a field fills it, anywhere else the page pans.
                    if (self->owner->FieldClick(x, y))
                        return true;
                    // The page follows the pointer: the scroll moves back by
                    // what the pointer moved in the window.
                    struct Pan {
                        CVqAVPageView* view;
                        AVDevPoint startScroll;
                        ASInt32 wx, wy;
                    } pan{view, view->GetScrollPosition(), 0, 0};
                    // The pointer is compared in window coordinates because device coordinates
                    // shift with the very scroll this changes. Pressed at window x 200 with the
                    // scroll at 500, a pointer now at 230 gives 500 - 30 = 470. The callback uses
                    // pan on this stack frame, so it is good only while TrackMouse runs.
                    view->DevicePointToWindow(x, y, &pan.wx, &pan.wy);
                    view->TrackMouse(
                        [](ASInt32 px, ASInt32 py, void* data) {
                            auto* p = static_cast<Pan*>(data);
                            ASInt32 wx = 0, wy = 0;
                            p->view->DevicePointToWindow(px, py, &wx, &wy);
                            p->view->ScrollToPoint({p->startScroll.x - (wx - p->wx), p->startScroll.y - (wy - p->wy)});
                        },
                        &pan);
                    return true;
                }
                case kSelectTool: {
                    // The words dragged over stay selected for Copy, as in
                    // the main program; a click elsewhere lets them go.
                    self->owner->KeepTextSelection(nullptr);
                    // Stays null if tracking fails, which KeepTextSelection takes as nothing
                    // selected.
                    PDTextSelect selection = nullptr;
                    VqAVGuardedCall([&] { selection = view->TrackText(); });
                    self->owner->KeepTextSelection(selection);
                    return true;
                }
                case kZoomInTool:
                case kZoomOutTool: {
                    // The clamp holds repeated clicks between kMinZoom and kMaxZoom.
                    const double factor = self->kind == kZoomInTool ? kZoomStep : 1 / kZoomStep;
                    view->ZoomTo(kAVFitNone, std::clamp(view->GetZoom() * factor, kMinZoom, kMaxZoom));
                    return true;
                }
                default:
                    return self->owner->FieldClick(x, y);
                }
            });
        // Just the tools that can focus a field take keys. Choosing any other one through
        // SetCurrentTool lets the focus go, so there would be no field to type into.
        if (kind == kAnnotTool || kind == kHandTool)
            tool->rec.DoKeyDown = reinterpret_cast<AVRecordProc>(+[](AVTool t, ASUns16 key, ASInt16 modifiers) -> ASBool {
                return reinterpret_cast<Tool*>(t)->owner->FieldKey(key, static_cast<ASUns16>(modifiers));
            });
        mTools.push_back(std::move(tool));
    }
    auto handler = std::make_unique<WidgetHandler>();
    std::memset(&handler->rec, 0, sizeof handler->rec);
    handler->rec.size = sizeof handler->rec;
    handler->owner = this;
    handler->rec.Draw = reinterpret_cast<AVRecordProc>(&CFormViewerControl::DrawWidget);
    mWidgetHandler = std::move(handler);
}

// --- documents ---

bool CFormViewerControl::OpenDocument(const std::string& path, const std::string& password)
{
    // The old document goes before the new one is tried, so after a failed open nothing is open.
    CloseDocument();
    mLastError.clear();
    PasswordData data{password};
    try {
        CVqAVCorePath name(path);
        mPDDoc = VqPDDocOpenEx(name.Get(), nullptr, &AuthorizeWithPassword, &data, 1);
        // A file whose page tree cannot be read, or that has no pages, would
        // stand as an empty window: it is refused with the core's reason.
        if (mPDDoc && VqPDDocGetNumPages(mPDDoc) <= 0)
            VqAVRaise(kVqErrPDNoPages);
    } catch (...) {
        mLastError = ViewerErrorText("The document could not be opened.");
        // The document is set here when it did open but the page check then raised the error; it
        // has to be closed again. The error text is taken first, before closing can run into
        // errors of its own.
        if (mPDDoc)
            VqAVGuardedCall([&] { VqPDDocClose(mPDDoc); });
        mPDDoc = nullptr;
        return false;
    }
    if (!mPDDoc)
        return false;
    mPath = path;
    // The view is built once the document is known to have pages, and is given to the window
    // before its first update.
    mView = std::make_unique<CVqAVPageView>(*this);
    if (mWindow)
        mWindow->ShowView(mView.get());
    mView->SetLayoutMode(kAVLayoutOneColumn);
    mView->OnInitialUpdate();
    // The history begins with the view as it opened. Until this line mHistory is empty and
    // ViewRecordHistory returns early, so setting the layout above leaves no step to go back to.
    mHistory.assign(1, Here());
    mHistoryAt = 0;
    // Without this the first notification would report a page change although the page is the one
    // just opened.
    mLastPage = mView->CurrentPage();
    return true;
}

// May be called with nothing open. The text selection, the scrolled drawing and the view refer to
// the document's objects, so they are released before VqPDDocClose; the focus is reset directly,
// since laying out and repainting a field would be wasted here.
void CFormViewerControl::CloseDocument()
{
    KeepTextSelection(nullptr);
    mFocus.reset();
    mLayout.reset();
    mScrolled.reset();
    // A negative find page makes the next search begin at the page then shown, even for the same
    // text, and a negative hit page keeps old marks from being drawn.
    mFindPage = mFindWord = mFindHitPage = -1;
    if (mView) {
        if (mWindow)
            mWindow->ShowView(nullptr);
        mView.reset();
    }
    if (mPDDoc) {
        VqAVGuardedCall([&] { VqPDDocClose(mPDDoc); });
        mPDDoc = nullptr;
        vq::sys::GiveBackFreedMemory();
    }
    mHistory.clear();
    mHistoryAt = 0;
    mPath.clear();
}

// Writes the whole document. overItself decides only about mPath: saving under another name makes
// that the document's path, and not before the save has succeeded, so a failed one keeps the old
// path.
bool CFormViewerControl::Save(const std::string& path, bool overItself)
{
    mLastError.clear();
    if (!mPDDoc) {
        mLastError = "No document is open.";
        return false;
    }
    // The view lets go of its pages while the file is replaced, and takes
    // them again from the saved document.
    if (mView)
        mView->OnDocWillSave();
    bool ok = true;
    try {
        CVqAVCorePath name(path);
        VqPDDocSaveWithFlags(mPDDoc, kSaveWhole, name.Get(), nullptr, nullptr, nullptr);
        if (!overItself)
            mPath = path;
    } catch (...) {
        mLastError = ViewerErrorText("The document could not be saved.");
        ok = false;
    }
    // Runs after a failed save as well, because the view gave up its pages before the attempt and
    // needs them back either way.
    if (mView)
        mView->OnDocDidSave();
    RefindFocus();
    return ok;
}

void CFormViewerControl::RefindFocus()
{
    if (!mFocus)
        return;
    // A whole save reads the document again, so the focused field's objects
    // may name others now: it is found again by its page and place in the
    // page's annotations, and keeps its caret, selection and scroll.
    std::optional<ff::FieldWidget> again;
    // Index and name must both match, so another field that now stands at the same place in the
    // page is not taken for the focused one.
    for (ff::FieldWidget& w : ff::PageFieldWidgets(mPDDoc, mFocus->page))
        if (w.annotIndex == mFocus->annotIndex && w.name == mFocus->name) {
            again = std::move(w);
            break;
        }
    if (!again) {
        Focus(std::nullopt);
        return;
    }
    mFocus = std::move(again);
    // Sync, not Reset, because the field is the same one and its caret and selection are to stay.
    if (EditingText())
        mEdit.Sync(mFocus->value);
    Relayout();
    Repaint();
}

bool CFormViewerControl::SaveDocumentAs(const std::string& path) { return Save(path, false); }

bool CFormViewerControl::SaveDocument()
{
    if (mPath.empty()) {
        mLastError = "No document is open.";
        return false;
    }
    return Save(mPath, true);
}

CFormDocumentInfo CFormViewerControl::GetDocumentInfo() const
{
    CFormDocumentInfo info;
    if (!mPDDoc)
        return info;
    static constexpr const char* kKeys[] = {"Title",   "Author",   "Subject",      "Keywords",
                                            "Creator", "Producer", "CreationDate", "ModDate"};
    try {
        const CosObj dict = VqCosDocGetInfoDict(VqPDDocGetCosDoc(mPDDoc));
        // Key i fills item i + 1, so Title is item 1 and ModDate item 8. An entry that is missing
        // or no string leaves its item empty, and an error keeps what was read before it.
        for (int i = 0; i < 8; ++i) {
            const CosObj v = DictEntry(dict, kKeys[i]);
            if (VqCosObjGetType(v) != CosString)
                continue;
            ASInt32 n = 0;
            const char* s = VqCosStringValue(v, &n);
            info.Set(i + 1, InfoTextUtf8(std::string(s, static_cast<std::size_t>(n))));
        }
    } catch (...) {
    }
    return info;
}

bool CFormViewerControl::GetHasFormFields() const { return mPDDoc && ff::DocumentHasFormFields(mPDDoc); }

// --- pages, zoom, layout, rotation ---

std::int32_t CFormViewerControl::GetPageCount() const { return mView ? mView->PageCount() : 0; }

// Page indexes count from 0. The answer is also 0 when no document is open, so GetPageCount has to
// tell the two apart.
std::int32_t CFormViewerControl::GetCurrentPage() const { return mView ? std::max(0, mView->CurrentPage()) : 0; }

void CFormViewerControl::GoToPageIndex(std::int32_t index)
{
    if (!mView || index < 0 || index >= mView->PageCount())
        return;
    VqAVGuardedCall([&] { mView->GoTo(index); });
}

// Any number of quarter turns is brought into 0 to 3 before it becomes degrees: -1 gives 3 and 270
// degrees, 5 gives 1 and 90 degrees.
void CFormViewerControl::SetRotation(std::int16_t quarterTurns)
{
    if (mView)
        VqAVGuardedCall([&] { mView->SetRotation(((quarterTurns % 4) + 4) % 4 * 90); });
}

// Answers the rounded percentage less one: a zoom of 1.25 gives 124 and 1.0 gives 99, which is
// also the answer without a document. SetZoomLevel takes the percentage itself, so the two numbers
// differ by one.
std::int32_t CFormViewerControl::GetZoomLevel() const
{
    if (!mView)
        return 99;
    return static_cast<std::int32_t>(std::lround(mView->GetZoom() * 100)) - 1;
}

// Levels 0, 1 and 2 are codes for actual size, fit page and fit width; the rest are percentages.
// 150 becomes 1.5, while 5 becomes 0.05 and is raised to kMinZoom. The fit modes pass the present
// zoom along.
void CFormViewerControl::SetZoomLevel(std::int32_t level)
{
    if (!mView)
        return;
    VqAVGuardedCall([&] {
        switch (level) {
        case 0: mView->ZoomTo(kAVFitNone, 1.0); break;
        case 1: mView->ZoomTo(kAVFitPage, mView->GetZoom()); break;
        case 2: mView->ZoomTo(kAVFitWidth, mView->GetZoom()); break;
        default: mView->ZoomTo(kAVFitNone, std::clamp(level / 100.0, kMinZoom, kMaxZoom)); break;
        }
    });
}

// Two or more columns show pages side by side; continuous chooses between a flowing strip and one
// page or pair at a time.
void CFormViewerControl::SetPageLayout(std::int32_t continuous, std::int16_t columns)
{
    if (!mView)
        return;
    const bool flowing = continuous != 0;
    const ASInt32 mode = columns >= 2 ? (flowing ? kAVLayoutTwoColumnLeft : kAVLayoutTwoPageLeft)
                                      : (flowing ? kAVLayoutOneColumn : kAVLayoutSinglePage);
    VqAVGuardedCall([&] { mView->SetLayoutMode(mode); });
}

// --- history ---

CFormViewerControl::HistoryEntry CFormViewerControl::Here() const
{
    HistoryEntry e;
    if (!mView)
        return e;
    e.page = std::max(0, mView->CurrentPage());
    e.fitMode = mView->GetFitMode();
    e.zoom = mView->GetZoom();
    e.layout = mView->GetLayoutMode();
    e.rotation = mView->GetRotationDegrees();
    return e;
}

// Puts a history entry back into the view. mReplaying keeps ViewRecordHistory from recording these
// changes as new steps. The page comes last, since the layout, rotation and zoom set before it can
// move the view. The caller makes sure that a view exists.
void CFormViewerControl::Apply(const HistoryEntry& e)
{
    mReplaying = true;
    VqAVGuardedCall([&] {
        mView->SetLayoutMode(e.layout);
        mView->SetRotation(e.rotation);
        mView->ZoomTo(e.fitMode, e.zoom);
        mView->GoToPage(e.page);
    });
    mReplaying = false;
}

void CFormViewerControl::ViewRecordHistory(CVqAVPageView&, ASInt32 reason)
{
    if (mReplaying || !mView || mHistory.empty())
        return;
    const HistoryEntry here = Here();
    // Notifications that leave page, fit, zoom, layout and rotation as they were add no step.
    if (here == mHistory[mHistoryAt])
        return;
    // Scrolls in a row are one step.
    const bool scroll = reason == 3;
    // A new step after going back drops the steps ahead. With A, B, C recorded and the view back
    // at B, moving to D leaves A, B, D.
    mHistory.resize(mHistoryAt + 1);
    if (scroll && mHistoryAt > 0 && mHistory[mHistoryAt].page == here.page &&
        mHistory[mHistoryAt].layout == here.layout && mHistory[mHistoryAt].zoom == here.zoom) {
        mHistory[mHistoryAt] = here;
        return;
    }
    mHistory.push_back(here);
    mHistoryAt = mHistory.size() - 1;
}

bool CFormViewerControl::CanGoBackView() const { return mView && mHistoryAt > 0; }

bool CFormViewerControl::CanGoForwardView() const { return mView && mHistoryAt + 1 < mHistory.size(); }

// Moves the index and applies the entry found there; false at the oldest entry, with the view
// unchanged.
bool CFormViewerControl::GoBackView()
{
    if (!CanGoBackView())
        return false;
    Apply(mHistory[--mHistoryAt]);
    return true;
}

bool CFormViewerControl::GoForwardView()
{
    if (!CanGoForwardView())
        return false;
    Apply(mHistory[++mHistoryAt]);
    return true;
}

void CFormViewerControl::ViewHistoryStep(bool forward) { forward ? GoForwardView() : GoBackView(); }

// --- events ---

void CFormViewerControl::Fire(int event)
{
    // An exception from the sink is caught here, so it does not travel back into the page view
    // that sent the notification.
    if (mSink)
        VqAVGuardedCall([&] { mSink(event); });
}

// Turns the view's notification into the two events the form windows know. A page change is found
// by comparing with mLastPage and not read from the flags, so scrolling onto another page reports
// it too.
void CFormViewerControl::ViewBroadcast(ASInt32 number, std::initializer_list<VqNotificationValue> values)
{
    if (number != 1015 || !mView)
        return;
    const ASInt32 page = mView->CurrentPage();
    if (page != mLastPage) {
        mLastPage = page;
        Fire(kPageChanged);
    }
    // The second value holds the flags, taken as 0 when absent. kViewChanged is left out just when
    // the flags are exactly kAVViewPageChanged; a change of page and zoom together fires both
    // events.
    const auto flags = values.size() > 1 ? static_cast<ASUns16>(values.begin()[1].Word()) : 0;
    if (flags != kAVViewPageChanged)
        Fire(kViewChanged);
}

void CFormViewerControl::ViewReportLater(CVqAVPageView& view, const std::string& text)
{
    CVqAVPageViewWindow* window = view.Window();
    // The queued call keeps copies of the window pointer and the text, so it needs neither this
    // control nor the view when it runs.
    CFormViewerWindow* owner = mWindow;
    if (window && owner)
        window->RunLater([owner, text] { owner->Message(text); });
}

// --- tools ---

std::int16_t CFormViewerControl::GetToolCount() const { return kViewerToolCount; }

std::string CFormViewerControl::GetToolName(std::int16_t index) const
{
    return index >= 0 && index < kViewerToolCount ? kViewerToolNames[index] : std::string();
}

// An unknown name changes nothing and gives false. Leaving the annotation tool ends field editing,
// and leaving the text tool drops the selected words; the hand tool can focus a field again with
// its next click.
bool CFormViewerControl::SetCurrentTool(const std::string& name)
{
    for (int i = 0; i < kViewerToolCount; ++i)
        if (name == kViewerToolNames[i]) {
            if (i != kAnnotTool)
                Focus(std::nullopt);
            if (i != kSelectTool)
                KeepTextSelection(nullptr);
            mToolName = name;
            return true;
        }
    return false;
}

// The active tool is kept by name, so it is looked up on each call; a name that fits no tool gives
// null.
AVTool CFormViewerControl::ViewActiveTool() const
{
    for (int i = 0; i < kViewerToolCount; ++i)
        if (mToolName == kViewerToolNames[i])
            return reinterpret_cast<AVTool>(&mTools[static_cast<std::size_t>(i)]->rec);
    return nullptr;
}

AVTool CFormViewerControl::ViewDefaultTool() { return reinterpret_cast<AVTool>(&mTools[kHandTool]->rec); }

// Changes the name alone, without touching focus or selection as SetCurrentTool does. A record
// that is not one of mTools leaves the tool as it was.
void CFormViewerControl::ViewSetActiveTool(AVTool tool)
{
    for (const auto& t : mTools)
        if (reinterpret_cast<AVTool>(&t->rec) == tool)
            mToolName = kViewerToolNames[t->kind];
}

AVAnnotHandler CFormViewerControl::ViewAnnotHandler(ASAtom subtype)
{
    // Widgets show their fields' highlight under their appearance; the
    // page view draws every other annotation as viewers draw it.
    static const ASAtom widget = VqASAtomFromString("Widget");
    return subtype == widget ? reinterpret_cast<AVAnnotHandler>(&mWidgetHandler->rec) : nullptr;
}

std::vector<PageViewProc> CFormViewerControl::ViewProcs(PageViewProcKind kind)
{
    if (kind != PageViewProcKind::Drawing)
        return {};
    // Both procedures get this control as their client data and cast it back, since the view calls
    // them as plain functions.
    return {PageViewProc{reinterpret_cast<AVRecordProc>(&CFormViewerControl::DrawFocus), this},
            PageViewProc{reinterpret_cast<AVRecordProc>(&CFormViewerControl::DrawTextSelection), this}};
}

void CFormViewerControl::SetHighlightAlpha(std::int16_t alpha)
{
    // 0 turns the field highlight off, because DrawWidget then skips it; 255 makes it opaque.
    mHighlightAlpha = std::clamp<std::int16_t>(alpha, 0, 255);
    Repaint();
}

// --- drawing ---

namespace {

// A page point of the record at index as a window point.
bool PagePointToWindowOf(const CVqAVPageView& view, ASInt32 index, double px, double py, double& wx, double& wy)
{
    const PageViewPage* record = view.Record(index);
    if (!record)
        return false;
    // The matrix is in 16.16 fixed point, so its numbers are divided by 65536. The point goes from
    // page to device space, is moved to the page's place in the layout and then back by the
    // scroll: at scale 1 with no offset, x 100 on a page at 20 with the scroll at 50 lands at 70.
    const ASFixedMatrix& m = record->pageToDevice;
    const AVDevPoint scroll = view.GetScrollPosition();
    wx = m.a / 65536.0 * px + m.c / 65536.0 * py + m.h / 65536.0 + record->x - scroll.x;
    wy = m.b / 65536.0 * px + m.d / 65536.0 * py + m.v / 65536.0 + record->y - scroll.y;
    return true;
}

// A page rectangle of the record at index as a window rectangle.
bool PageRectToWindowOf(const CVqAVPageView& view, ASInt32 index, const ff::FieldRect& r, double& x0, double& y0,
                        double& x1, double& y1)
{
    // Two opposite corners are enough as long as pages turn by quarter turns. They are sorted
    // afterwards, because the matrix flips y and a rotation can swap the sides.
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (!PagePointToWindowOf(view, index, r.left, r.bottom, ax, ay) ||
        !PagePointToWindowOf(view, index, r.right, r.top, bx, by))
        return false;
    x0 = std::min(ax, bx);
    x1 = std::max(ax, bx);
    y0 = std::min(ay, by);
    y1 = std::max(ay, by);
    return true;
}

}  // namespace

// Paints one widget in layers: the highlight of a field first, then its text. The text comes from
// the scrolled drawing if this is the focused field and its scroll is not zero, else from the
// widget's normal appearance, else from a scratch appearance.
void CFormViewerControl::DrawWidget(AVAnnotHandler handler, CosObj annot, AVPageView handle, void*)
{
    CVqAVPageView* view = CVqAVPageView::Find(handle);
    if (!view)
        return;
    CFormViewerControl* self = reinterpret_cast<WidgetHandler*>(handler)->owner;
    AVDevRect rect{};
    if (!view->GetAnnotRect(annot, &rect))
        return;
    // The highlight of field widgets lies under the appearance, as in other
    // readers.
    const bool isField = [&] {
        try {
            // The type may stand on the widget itself or, when several widgets share one field, on
            // its parent.
            return VqCosObjGetType(DictEntry(annot, "FT")) == CosName ||
                   VqCosObjGetType(DictEntry(DictEntry(annot, "Parent"), "FT")) == CosName;
        } catch (...) {
            return false;
        }
    }();
    if (self->mHighlightAlpha > 0 && isField) {
        AVDevRect w{};
        view->DeviceRectToWindow(&rect, &w);
        // The port can be null or come without a drawing context. Whatever was acquired is
        // released below in either case.
        AVMachinePort port = view->AcquireMachinePort();
        if (auto* cr = static_cast<cairo_t*>(port ? port->deviceContext : nullptr)) {
            cairo_save(cr);
            cairo_set_source_rgba(cr, 0.8, 0.85, 1.0, self->mHighlightAlpha / 255.0);
            cairo_rectangle(cr, std::min(w.left, w.right), std::min(w.top, w.bottom), std::abs(w.right - w.left),
                            std::abs(w.bottom - w.top));
            cairo_fill(cr);
            cairo_restore(cr);
        }
        if (port)
            view->ReleaseMachinePort(port);
    }
    // The focused text, scrolled to its caret, shows a drawing of its own.
    if (self->EditingText() && (self->mScrollX != 0 || self->mScrollY != 0) && SameObj(annot, self->mFocus->widget)) {
        // The drawing is made once and kept until Relayout or CaretMoved marks it stale. The flag
        // is separate from mScrolled because the attempt may give nothing, and that result must
        // not be retried at each paint; the normal appearance then shows instead.
        if (self->mScrolledStale) {
            self->mScrolled = ff::DrawScrolledText(self->mPDDoc, *self->mFocus, -self->mScrollX, self->mScrollY);
            self->mScrolledStale = false;
        }
        if (self->mScrolled) {
            try {
                view->DrawCosObj(self->mScrolled->Form(), &rect);
            } catch (...) {
            }
            return;
        }
    }
    const CosObj form = vq::appearance::NormalAppearance(annot);
    try {
        if (VqCosObjGetType(form) == CosStream) {
            view->DrawCosObj(form, &rect);
        } else if (const std::unique_ptr<vq::appearance::ScratchForm> made =
                       vq::appearance::MakeScratchAppearance(annot)) {
            // A widget without an appearance shows its value all the same,
            // drawn outside the form so that looking changes nothing.
            view->DrawCosObj(made->Form(), &rect);
        }
    } catch (...) {
    }
}

// Paints what lies over the pages: the marks of the last find, then the dashed frame of the
// focused field with its selection or caret. None of it is part of the document.
void CFormViewerControl::DrawFocus(AVPageView handle, AVDevRect*, void* clientData)
{
    auto* self = static_cast<CFormViewerControl*>(clientData);
    CVqAVPageView* view = CVqAVPageView::Find(handle);
    if (!view)
        return;
    // The marks are drawn just while their page is among the visible ones.
    if (self->mFindHitPage >= view->FirstVisible() && self->mFindHitPage <= view->LastVisible() &&
        !self->mFindHits.empty()) {
        AVMachinePort port = view->AcquireMachinePort();
        if (auto* cr = static_cast<cairo_t*>(port ? port->deviceContext : nullptr)) {
            cairo_save(cr);
            cairo_set_source_rgba(cr, 1.0, 0.85, 0.0, 0.45);
            for (const ff::FieldRect& hit : self->mFindHits) {
                double hx0 = 0, hy0 = 0, hx1 = 0, hy1 = 0;
                if (PageRectToWindowOf(*view, self->mFindHitPage, hit, hx0, hy0, hx1, hy1))
                    cairo_rectangle(cr, hx0, hy0, hx1 - hx0, hy1 - hy0);
            }
            // One fill for all rectangles, so where two overlap the translucent colour is not laid
            // on twice.
            cairo_fill(cr);
            cairo_restore(cr);
        }
        if (port)
            view->ReleaseMachinePort(port);
    }
    if (!self->mFocus)
        return;
    const ff::FieldWidget& f = *self->mFocus;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (f.page < view->FirstVisible() || f.page > view->LastVisible() ||
        !PageRectToWindowOf(*view, f.page, f.rect, x0, y0, x1, y1))
        return;
    AVMachinePort port = view->AcquireMachinePort();
    auto* cr = static_cast<cairo_t*>(port ? port->deviceContext : nullptr);
    if (cr) {
        cairo_save(cr);
        cairo_set_line_width(cr, 1);
        const double dash[] = {2, 2};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // The half pixel puts the middle of a one-pixel line on a pixel's centre, which keeps it
        // sharp; the size shrinks by one so the frame stays inside the field.
        cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
        cairo_stroke(cr);
        if (self->EditingText() && self->mLayout) {
            // The selection and the caret where the text stands, scrolled
            // as it shows and kept inside the text's area.
            const ff::FieldTextLayout& layout = *self->mLayout;
            const ff::FieldRect& clip = layout.clip;
            const double sx = self->mScrollX, sy = self->mScrollY;
            // Text coordinates go through the field's own turn to the page and then to the window,
            // so a caret or selection in a rotated field follows its text.
            const auto toWindow = [&](double x, double y, double& wx, double& wy) {
                double px = 0, py = 0;
                layout.ToPage(x, y, &px, &py);
                PagePointToWindowOf(*view, f.page, px, py, wx, wy);
            };
            cairo_set_dash(cr, nullptr, 0, 0);
            const vq::formfields::FieldTextEdit& edit = self->mEdit;
            if (edit.HasSelection()) {
                for (const ff::FieldTextLine& line : layout.lines) {
                    // Cuts the selection to this line. For a line from stop 10 to 20 and a
                    // selection from 15 to 30, a is 15 and b is 20, and stops[5] and stops[10]
                    // give the two edges. A line without selected text has a >= b.
                    const std::size_t a = std::max(edit.SelectionStart(), line.first);
                    const std::size_t b = std::min(edit.SelectionEnd(), line.end);
                    if (a >= b)
                        continue;
                    const double x0 = std::max(clip.left, line.stops[a - line.first] - sx);
                    const double x1 = std::min(clip.right, line.stops[b - line.first] - sx);
                    const double y0 = std::max(clip.bottom, line.baseline + layout.descent + sy);
                    const double y1 = std::min(clip.top, line.baseline + layout.ascent + sy);
                    if (x1 <= x0 || y1 <= y0)
                        continue;
                    // All four corners are converted one by one because a turned field makes the
                    // band stand on its side in the window.
                    double wx = 0, wy = 0;
                    toWindow(x0, y0, wx, wy);
                    cairo_move_to(cr, wx, wy);
                    for (const auto& [x, y] : {std::pair{x1, y0}, {x1, y1}, {x0, y1}}) {
                        toWindow(x, y, wx, wy);
                        cairo_line_to(cr, wx, wy);
                    }
                    cairo_close_path(cr);
                }
                cairo_set_source_rgba(cr, 0.2, 0.45, 0.95, 0.35);
                cairo_fill(cr);
            } else {
                double x = 0;
                std::size_t at = 0;
                if (self->CaretPoint(edit.Caret(), &x, &at)) {
                    const ff::FieldTextLine& line = layout.lines[at];
                    x -= sx;
                    const double y0 = std::max(clip.bottom, line.baseline + layout.descent + sy);
                    const double y1 = std::min(clip.top, line.baseline + layout.ascent + sy);
                    // A caret scrolled out of the text's area is not drawn. The half point of
                    // tolerance keeps one that stands exactly on the edge.
                    if (x >= clip.left - 0.5 && x <= clip.right + 0.5 && y1 > y0) {
                        double ax = 0, ay = 0, bx = 0, by = 0;
                        toWindow(x, y0, ax, ay);
                        toWindow(x, y1, bx, by);
                        // One pixel wide on the pixel grid, whichever way the field is turned.
                        const bool upright = std::abs(ax - bx) < std::abs(ay - by);
                        if (upright)
                            ax = bx = std::floor(ax) + 0.5;
                        else
                            ay = by = std::floor(ay) + 0.5;
                        cairo_set_source_rgb(cr, 0, 0, 0);
                        cairo_move_to(cr, ax, ay);
                        cairo_line_to(cr, bx, by);
                        cairo_stroke(cr);
                    }
                }
            }
        }
        cairo_restore(cr);
    }
    if (port)
        view->ReleaseMachinePort(port);
}

void CFormViewerControl::Repaint()
{
    if (mView && mView->Window())
        mView->Window()->RedrawNow();
}

// --- Copy Text ---

void CFormViewerControl::KeepTextSelection(PDTextSelect selection)
{
    // A drag over no words selects nothing.
    std::u16string words;
    if (selection && !vq::pagetext::SelectionCopyText(selection, words)) {
        VqAVGuardedCall([&] { VqPDTextSelectDestroy(selection); });
        selection = nullptr;
    }
    // With nothing kept and nothing new there is no change to paint; CloseDocument and
    // SetCurrentTool often call with null in that state.
    if (!selection && !mTextSelection)
        return;
    if (mTextSelection)
        VqAVGuardedCall([&] { VqPDTextSelectDestroy(mTextSelection); });
    // The control owns the selection from here on and destroys it when the next one replaces it,
    // so a caller must not destroy what it passed in.
    mTextSelection = selection;
    Repaint();
}

std::string CFormViewerControl::SelectedText() const
{
    std::u16string words;
    std::string text;
    // The words are read from the kept selection on each call, and the text is empty when nothing
    // is selected.
    if (mTextSelection && vq::pagetext::SelectionCopyText(mTextSelection, words))
        vq::sys::Utf16ToUtf8(words, text);
    return text;
}

void CFormViewerControl::DrawTextSelection(AVPageView handle, AVDevRect*, void* clientData)
{
    auto* self = static_cast<CFormViewerControl*>(clientData);
    CVqAVPageView* view = CVqAVPageView::Find(handle);
    if (!view || !self->mTextSelection)
        return;
    // Drawn with the page it lies on, as each page is painted.
    VqAVGuardedCall([&] {
        if (VqPDTextSelectGetPageNumber(self->mTextSelection) == view->GetPageNum())
            view->HighlightText(self->mTextSelection);
    });
}

// --- the field tool ---

void CFormViewerControl::Focus(std::optional<ff::FieldWidget> field)
{
    // Everything that belongs to the former field is reset with it: half of a surrogate pair, the
    // list's rows, the lean of the caret, the edit buffer and the scroll. The buffer is loaded
    // before Relayout, which already places the caret in it. Just text fields bring a length
    // limit; a combo passes 0.
    mFocus = std::move(field);
    mPendingHigh = 0;
    mListAnchor = mListCursor = -1;
    mCaretLeans = false;
    if (EditingText())
        mEdit.Reset(mFocus->value, mFocus->kind == ff::FieldKind::Text ? static_cast<std::size_t>(mFocus->maxLength) : 0);
    mScrollX = mScrollY = 0;
    Relayout();
    Repaint();
}

// Follows each attempt to change a value, successful or not. Callers write the call that fills
// error in the same argument list as error itself; this works in any order of evaluation because
// error is taken by reference and read only in here.
void CFormViewerControl::ValueChanged(const ff::FieldWidget& widget, bool ok, const std::string& error)
{
    if (!ok && mWindow && !error.empty())
        mWindow->Message(error);
    std::optional<ff::FieldWidget> now = ff::ReadFieldWidget(mPDDoc, widget);
    // If the field cannot be read again, the widget passed in stays as the focus, so the keyboard
    // keeps its target.
    mFocus = now ? now : std::optional<ff::FieldWidget>(widget);
    // What the field holds now (a refused or shortened text included).
    if (EditingText())
        mEdit.Sync(mFocus->value);
    Relayout();
    Repaint();
}

// For changes made to the whole document, as by an import or a reset. The edit buffer is loaded
// anew and the scroll starts at zero, since an old caret would mean nothing in a new text. A field
// that can no longer be read loses the focus.
void CFormViewerControl::FocusReread()
{
    if (mFocus) {
        mFocus = ff::ReadFieldWidget(mPDDoc, *mFocus);
        if (EditingText())
            mEdit.Reset(mFocus->value, mFocus->kind == ff::FieldKind::Text ? static_cast<std::size_t>(mFocus->maxLength) : 0);
        mScrollX = mScrollY = 0;
        Relayout();
    }
    Repaint();
}

// True for a focused text field or a combo that allows typing. mEdit and mLayout have a meaning
// just while this holds, so code that uses them asks here first.
bool CFormViewerControl::EditingText() const
{
    return mFocus && (mFocus->kind == ff::FieldKind::Text || (mFocus->kind == ff::FieldKind::Combo && mFocus->editable));
}

void CFormViewerControl::Relayout()
{
    // A drawing made for the old layout must not be shown with the new one, so it goes even when
    // no text is being edited.
    mScrolled.reset();
    mScrolledStale = true;
    if (!EditingText() || !mPDDoc) {
        mLayout.reset();
        return;
    }
    mLayout = ff::LayOutFieldText(mPDDoc, *mFocus);
    // Without a repaint, as the callers do that themselves once they are finished.
    CaretMoved(false);
}

std::size_t CFormViewerControl::LineOf(std::size_t stop, bool lean) const
{
    const std::vector<ff::FieldTextLine>& lines = mLayout->lines;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lean && lines[i].end == stop && i + 1 < lines.size() && lines[i + 1].first == stop)
            return i;
        if (lines[i].first <= stop)
            at = i;
    }
    return at;
}

// Gives the caret's line and its x in text coordinates, before any scroll; false when there is no
// layout to place it in.
bool CFormViewerControl::CaretPoint(std::size_t stop, double* x, std::size_t* line) const
{
    if (!mLayout || mLayout->lines.empty())
        return false;
    *line = LineOf(stop, mCaretLeans);
    const ff::FieldTextLine& l = mLayout->lines[*line];
    // Brings the stop into the line before counting from its start. For a line from 10 to 18, stop
    // 13 gives 3, stop 25 gives 8 and stop 5 gives 0.
    const std::size_t at = std::min(stop, l.end) - std::min(stop, l.first);
    *x = l.stops[std::min(at, l.stops.size() - 1)];
    return true;
}

// Scrolls the focused text just far enough to show the caret. A single line moves sideways and a
// multiline one up and down; a comb field does not scroll, as its cells are fixed.
void CFormViewerControl::CaretMoved(bool repaint)
{
    double x = 0;
    std::size_t at = 0;
    if (EditingText() && CaretPoint(mEdit.Caret(), &x, &at)) {
        const ff::FieldTextLayout& layout = *mLayout;
        const ff::FieldRect& clip = layout.clip;
        const double oldX = mScrollX, oldY = mScrollY;
        if (!layout.multiline && !layout.comb) {
            // Sideways, as far as the caret needs and no further than the text.
            const ff::FieldTextLine& line = layout.lines.front();
            // One point is left free at each side for the caret. With the area from 2 to 102 the
            // limits are 3 and 101, so a caret at 130 sets the scroll to 29.
            const double left = clip.left + 1, right = clip.right - 1;
            if (x - mScrollX > right)
                mScrollX = x - right;
            if (x - mScrollX < left)
                mScrollX = x - left;
            // These limits pull the text back when it gets shorter. With the limit at 101 and the
            // text ending at 140 the scroll may reach 39; once the text ends before 101 it returns
            // to 0.
            const double lo = std::min(0.0, line.stops.front() - left);
            const double hi = std::max(0.0, line.stops.back() - right);
            mScrollX = std::clamp(mScrollX, lo, hi);
        } else if (layout.multiline) {
            // Up and down, by whole lines.
            const ff::FieldTextLine& line = layout.lines[at];
            // Page coordinates grow upward, so a positive mScrollY lifts the text. A line whose
            // bottom is at -14 in an area starting at 0 needs a scroll of 14.
            const double top = line.baseline + layout.ascent, bottom = line.baseline + layout.descent;
            if (bottom + mScrollY < clip.bottom)
                mScrollY = clip.bottom - bottom;
            if (top + mScrollY > clip.top)
                mScrollY = clip.top - top;
            // The last line limits the scroll: it may rise until it stands on the bottom of the
            // area, and a text that fits does not scroll at all.
            const double lastBottom = layout.lines.back().baseline + layout.descent;
            mScrollY = std::clamp(mScrollY, 0.0, std::max(0.0, clip.bottom - lastBottom));
        }
        // The kept drawing is thrown away just when the scroll really moved, so a caret moving
        // within view costs no new one.
        if (mScrollX != oldX || mScrollY != oldY) {
            mScrolled.reset();
            mScrolledStale = true;
        }
    }
    if (repaint)
        Repaint();
}

// Turns a page point into a caret stop. With character set it gives the stop before the character
// under the point, as selecting a word needs, else the nearest stop. Without a usable layout the
// caret stays where it is.
std::size_t CFormViewerControl::StopAt(double px, double py, bool character, bool* lean) const
{
    if (lean)
        *lean = false;
    double x = 0, y = 0;
    if (!mLayout || mLayout->lines.empty() || !mLayout->FromPage(px, py, &x, &y))
        return mEdit.Caret();
    // Drawing shifts the text by -mScrollX and +mScrollY; a pointer position has to undo both
    // before it is compared with the layout.
    x += mScrollX;
    y -= mScrollY;
    // The line whose band holds the point, else the nearest.
    const ff::FieldTextLayout& layout = *mLayout;
    std::size_t best = 0;
    double bestDistance = HUGE_VAL;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const double bottom = layout.lines[i].baseline + layout.descent, top = layout.lines[i].baseline + layout.ascent;
        // The distance is 0 inside a line's band, so a point on a line picks that line, and a
        // point above or below the text picks the first or last one.
        const double distance = y < bottom ? bottom - y : y > top ? y - top : 0;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    const ff::FieldTextLine& line = layout.lines[best];
    std::size_t at = 0;
    // With stops at 0, 6, 12 and 18, x = 10 gives stop 1 here, as the character from 6 to 12 lies
    // under it, but stop 2 in the other branch because 12 is nearer. The last stop is left out,
    // since no character begins there.
    if (character) {
        while (at + 1 < line.stops.size() - 1 && x >= line.stops[at + 1])
            ++at;
    } else {
        for (std::size_t i = 1; i < line.stops.size(); ++i)
            if (std::abs(line.stops[i] - x) < std::abs(line.stops[at] - x))
                at = i;
        // A click behind the end of a wrapped line must show the caret there and not at the start
        // of the next line, though both are the same stop.
        if (lean)
            *lean = at + 1 == line.stops.size() && best + 1 < layout.lines.size();
    }
    return line.first + at;
}

// Writes the complete text into the field after each edit, so the document is up to date while
// typing. If the field refuses or shortens it, ValueChanged puts what the field holds back into
// mEdit. The widget is copied because ValueChanged replaces mFocus.
void CFormViewerControl::StoreEdit()
{
    const ff::FieldWidget w = *mFocus;
    std::string error;
    ValueChanged(w, ff::SetTextValue(mPDDoc, w, mEdit.Text(), &error), error);
}

// Acts on the field under the pointer. True means the click is used up; false tells the hand tool
// to pan the page. A click beside all fields also ends the editing of the focused one.
bool CFormViewerControl::FieldClick(ASInt32 x, ASInt32 y, ASInt16 clicks)
{
    if (!mView || !mPDDoc)
        return false;
    ASFixedPoint p{};
    mView->DevicePointToPage(x, y, &p);
    const ASInt32 page = mView->GetPageNum();
    const double px = p.h / 65536.0, py = p.v / 65536.0;
    std::optional<ff::FieldWidget> hit = ff::FieldWidgetAt(mPDDoc, page, px, py);
    if (!hit) {
        Focus(std::nullopt);
        return false;
    }
    const ff::FieldWidget w = *hit;
    // These fields cannot be filled, but the click is still taken, so a drag that starts on one
    // does not move the page.
    if (w.readOnly || w.kind == ff::FieldKind::PushButton || w.kind == ff::FieldKind::Signature) {
        Focus(std::nullopt);
        return true;
    }
    std::string error;
    switch (w.kind) {
    case ff::FieldKind::Text: {
        // A click in the focused field keeps its scroll, so the caret lands
        // under the pointer.
        if (!mFocus || !SameObj(mFocus->widget, w.widget)) {
            Focus(w);
        } else if (w.value != mFocus->value) {
            // The value differs from the one last seen, so the buffer is brought up to date before
            // the click places the caret in it.
            mFocus = w;
            mEdit.Sync(w.value);
            Relayout();
        }
        if (!EditingText())
            break;
        // The middle button pastes the primary selection where it was clicked, so the caret moves
        // there first.
        if (mMiddleDown && mMiddleDown()) {
            mEdit.MoveTo(StopAt(px, py, false, &mCaretLeans), false);
            CaretMoved();
            FieldEditCommand(FieldEdit::PastePrimary);
            break;
        }
        if (clicks >= 2) {
            // Uses the character under the pointer, not the nearest stop; on the right half of a
            // word's last letter the nearest stop would already lie behind the word.
            mEdit.SelectWord(StopAt(px, py, true));
            mCaretLeans = false;
            CaretMoved();
            break;
        }
        mEdit.MoveTo(StopAt(px, py, false, &mCaretLeans), (ViewModifiers() & kAVModShift) != 0);
        CaretMoved();
        // A drag selects from where the button went down.
        mView->TrackMouse(
            [](ASInt32 tx, ASInt32 ty, void* data) {
                auto* self = static_cast<CFormViewerControl*>(data);
                if (!self->EditingText() || !self->mView)
                    return;
                ASFixedPoint q{};
                self->mView->DevicePointToPage(tx, ty, &q);
                bool lean = false;
                const std::size_t stop = self->StopAt(q.h / 65536.0, q.v / 65536.0, false, &lean);
                // Pointer moves that stay at the same stop are ignored, which saves a repaint for
                // each of them. The lean is compared too, because it can move the caret to another
                // line at an unchanged stop.
                if (stop != self->mEdit.Caret() || lean != self->mCaretLeans) {
                    self->mEdit.MoveTo(stop, true);
                    self->mCaretLeans = lean;
                    self->CaretMoved();
                }
            },
            this);
        break;
    }
    case ff::FieldKind::CheckBox: ValueChanged(w, ff::ToggleCheckBox(mPDDoc, w, &error), error); break;
    case ff::FieldKind::Radio: ValueChanged(w, ff::ChooseRadio(mPDDoc, w, &error), error); break;
    case ff::FieldKind::List: {
        double size = FieldFontSize(mPDDoc, w.field);
        if (size <= 0)
            size = kFieldAutoSize;
        const double row = size * kFieldLineSpacing;
        // Rows run down from the top inside a one-point border, from the
        // first row shown (TI).
        ASInt32 top = 0;
        try {
            const CosObj ti = DictEntry(w.field, "TI");
            if (VqCosObjGetType(ti) == CosInteger)
                top = std::max<ASInt32>(0, VqCosIntegerValue(ti));
        } catch (...) {
        }
        // With 10 point text a row is 11.5 points high. In a field whose top is at 700, a click at
        // 680 gives (700 - 1 - 680) / 11.5 = 1.65, so row 1 of those shown; with TI at 3 it is
        // option 4.
        const auto index = static_cast<ASInt32>(std::floor((w.rect.top - 1 - py) / row)) + top;
        if (!mFocus || !SameObj(mFocus->widget, w.widget))
            mListAnchor = mListCursor = -1;
        // A click below the last option just focuses the list and leaves its choice alone.
        if (index < 0 || index >= static_cast<ASInt32>(w.options.size()))
            Focus(w);
        else if (w.multiSelect)
            ChooseListRow(w, index, ViewModifiers());
        else
            ValueChanged(w, ff::ChooseOption(mPDDoc, w, index, &error), error);
        break;
    }
    case ff::FieldKind::Combo: {
        // The field is focused before the list opens and keeps the focus if nothing is chosen.
        Focus(w);
        if (!mWindow || w.options.empty())
            break;
        std::vector<std::string> texts;
        for (const ff::FieldOption& o : w.options)
            texts.push_back(o.text);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // y grows downward in the window, so x0 and y1 name the field's lower left corner, where
        // the list is to open.
        PageRectToWindowOf(*mView, w.page, w.rect, x0, y0, x1, y1);
        const int chosen = mWindow->ChooseFromList(texts, {static_cast<ASInt32>(x0), static_cast<ASInt32>(y1)});
        if (chosen >= 0)
            ValueChanged(w, ff::ChooseOption(mPDDoc, w, chosen, &error), error);
        break;
    }
    default: break;
    }
    return true;
}

// Control adds or removes one row, Shift chooses from the anchor to the row, and a plain click
// chooses that row alone. With the anchor at 2, Shift on row 5 gives 2 to 5, and Shift on row 0
// after that gives 0 to 2, because the anchor stays. Control wins if both are held.
void CFormViewerControl::ChooseListRow(const ff::FieldWidget& w, ASInt32 index, ASUns16 modifiers)
{
    std::vector<ASInt32> chosen = ff::ChosenOptions(w);
    if (modifiers & kAVModControl) {
        const auto at = std::find(chosen.begin(), chosen.end(), index);
        if (at != chosen.end())
            chosen.erase(at);
        else
            chosen.push_back(index);
    } else if ((modifiers & kAVModShift) && mListAnchor >= 0) {
        chosen.clear();
        for (ASInt32 i = std::min(mListAnchor, index); i <= std::max(mListAnchor, index); ++i)
            chosen.push_back(i);
    } else {
        chosen = {index};
    }
    // A range grows from the row last clicked without Shift.
    if (!(modifiers & kAVModShift) || mListAnchor < 0)
        mListAnchor = index;
    // Remembered for the space key, which toggles this row in FieldKey.
    mListCursor = index;
    std::string error;
    ValueChanged(w, ff::ChooseOptions(mPDDoc, w, std::move(chosen), &error), error);
}

// Moves the focus to the next or previous field that can be filled, over the whole document. stops
// points into all, so the list has to live until the chosen field has been copied.
void CFormViewerControl::FocusNext(bool backward)
{
    const std::vector<ff::FieldWidget> all = ff::DocumentFieldWidgets(mPDDoc);
    std::vector<const ff::FieldWidget*> stops;
    for (const ff::FieldWidget& w : all)
        if (!w.readOnly && !w.hidden && w.kind != ff::FieldKind::PushButton && w.kind != ff::FieldKind::Signature)
            stops.push_back(&w);
    if (stops.empty())
        return;
    // Used as it stands when no focused field is found in the list: forward begins at the first
    // field and backward at the last.
    std::size_t at = backward ? stops.size() - 1 : 0;
    if (mFocus)
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (SameObj(stops[i]->widget, mFocus->widget)) {
                // Wraps around at both ends. With three fields, going back from index 0 gives (0 +
                // 2) % 3 = 2, and going on from 2 gives 0. Adding the size first keeps the
                // unsigned index from dropping below zero.
                at = backward ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
                break;
            }
    const ff::FieldWidget next = *stops[at];
    if (mView && (next.page < mView->FirstVisible() || next.page > mView->LastVisible()))
        GoToPageIndex(next.page);
    Focus(next);
}

bool CFormViewerControl::FieldKey(ASUns16 key) { return FieldKey(key, ViewModifiers()); }

// Handles a key for the focused field. False hands the key back to the caller as unused, as for a
// field that is no text and has no use for a letter. Tab, Escape and a Return that ends the field
// come first because they work alike for each kind.
bool CFormViewerControl::FieldKey(ASUns16 key, ASUns16 modifiers)
{
    if (!mFocus || !mPDDoc)
        return false;
    const bool shift = (modifiers & kAVModShift) != 0;
    const bool control = (modifiers & kAVModControl) != 0;
    if (key == kAVKeyTab) {
        FocusNext(shift);
        return true;
    }
    if (key == kAVKeyEscape) {
        Focus(std::nullopt);
        return true;
    }
    // Return leaves a field as a click beside it does, with the value it
    // holds, and the page stays where it is; only a text of several lines
    // takes it as a line break.
    if (key == kAVKeyReturn && !(EditingText() && mFocus->multiline)) {
        Focus(std::nullopt);
        return true;
    }
    // Keys that move a caret stay with the focused field: they never
    // scroll or turn the pages under it.
    const bool moving = key == kAVKeyHome || key == kAVKeyEnd || key == kAVKeyLeft || key == kAVKeyRight ||
                        key == kAVKeyUp || key == kAVKeyDown;
    const ff::FieldWidget w = *mFocus;
    std::string error;
    if (w.kind == ff::FieldKind::CheckBox || w.kind == ff::FieldKind::Radio) {
        // Space alone acts on a check box or radio button. Caret keys are used up without effect,
        // and the rest are handed back.
        if (key != ' ')
            return moving;
        const bool ok = w.kind == ff::FieldKind::CheckBox ? ff::ToggleCheckBox(mPDDoc, w, &error)
                                                          : ff::ChooseRadio(mPDDoc, w, &error);
        ValueChanged(w, ok, error);
        return true;
    }
    // Toggles the row last clicked, as a click with Control would; before such a click there is no
    // row and the key does nothing.
    if (w.kind == ff::FieldKind::List && w.multiSelect && key == ' ') {
        if (mListCursor >= 0)
            ChooseListRow(w, mListCursor, kAVModControl);
        return true;
    }
    if (!EditingText())
        return moving;
    const bool multiline = mLayout && mLayout->multiline;
    // Home and End of the line the caret is on in a multiline field, else
    // of the whole text.
    // The caret leans back to the end of a wrapped line when a key puts it
    // there.
    bool lean = false;
    const auto lineEdge = [&](bool end) -> std::size_t {
        if (!multiline || control || !mLayout || mLayout->lines.empty())
            return end ? mEdit.Size() : 0;
        const std::size_t at = LineOf(mEdit.Caret(), mCaretLeans);
        const ff::FieldTextLine& line = mLayout->lines[at];
        // The end of a line that is not the last may also be the start of the next, so the caret
        // has to lean back to stay on its own line.
        lean = end && at + 1 < mLayout->lines.size();
        return end ? line.end : line.first;
    };
    // The stop of the line above or below nearest the caret; off the first
    // or last line, the text's start or end.
    const auto lineStep = [&](int step) -> std::size_t {
        double x = 0;
        std::size_t at = 0;
        if (!multiline || !CaretPoint(mEdit.Caret(), &x, &at))
            return step < 0 ? 0 : mEdit.Size();
        // Up from the first line goes to the start of the text, and down from the last one to its
        // end.
        if ((step < 0 && at == 0) || (step > 0 && at + 1 >= mLayout->lines.size()))
            return step < 0 ? 0 : mEdit.Size();
        const std::size_t target = at + step;
        const ff::FieldTextLine& line = mLayout->lines[target];
        // Looks for the stop nearest to the caret's x, so a step onto a shorter line lands at that
        // line's end.
        std::size_t best = 0;
        for (std::size_t i = 1; i < line.stops.size(); ++i)
            if (std::abs(line.stops[i] - x) < std::abs(line.stops[best] - x))
                best = i;
        lean = best + 1 == line.stops.size() && target + 1 < mLayout->lines.size();
        return line.first + best;
    };
    if (control && (key == 'a' || key == 'A')) {
        mEdit.SelectAll();
        mCaretLeans = false;
        CaretMoved();
        return true;
    }
    switch (key) {
    case kAVKeyLeft: mEdit.Left(shift); break;
    case kAVKeyRight: mEdit.Right(shift); break;
    case kAVKeyHome: mEdit.MoveTo(lineEdge(false), shift); break;
    case kAVKeyEnd: mEdit.MoveTo(lineEdge(true), shift); break;
    case kAVKeyUp: mEdit.MoveTo(lineStep(-1), shift); break;
    case kAVKeyDown: mEdit.MoveTo(lineStep(1), shift); break;
    default: {
        bool changed = false;
        // Key 8 is the backspace character.
        if (key == 8) {
            changed = mEdit.DeleteBackward();
        } else if (key == kAVKeyDelete) {
            changed = mEdit.DeleteForward();
        } else if (key == kAVKeyReturn) {
            changed = mEdit.Insert("\n");
        } else if (key >= 0xD800 && key < 0xDC00) {
            // A key carries 16 bits, so a character beyond U+FFFF comes as two keys. The first
            // half waits in mPendingHigh until the second completes it; a second half without a
            // first is swallowed.
            mPendingHigh = key;
            return true;
        } else if (key >= 0xDC00 && key < 0xE000) {
            if (!mPendingHigh)
                return true;
            std::string text;
            AppendUtf8(text, 0x10000 + ((mPendingHigh - 0xD800u) << 10) + (key - 0xDC00u));
            mPendingHigh = 0;
            changed = mEdit.Insert(text);
        } else if (key >= 0x20) {
            std::string text;
            AppendUtf8(text, key);
            changed = mEdit.Insert(text);
        } else {
            // Other control codes are no text and go back to the caller.
            return false;
        }
        // A key without effect, such as backspace at the start of the text, is still used up but
        // writes nothing to the document.
        if (changed) {
            mCaretLeans = false;
            StoreEdit();
        }
        return true;
    }
    }
    // Only the caret keys get here. lineEdge and lineStep have set lean where it applies; for Left
    // and Right it is false, so the caret shows at the start of the next line at a wrap.
    mCaretLeans = lean;
    CaretMoved();
    return true;
}

// Says whether an edit could do anything now, for the context menu and for FieldEditCommand.
// Pasting asks just for a window here; whether the clipboard holds text shows when it is read.
bool CFormViewerControl::CanFieldEdit(FieldEdit edit) const
{
    if (!EditingText())
        return false;
    switch (edit) {
    case FieldEdit::Undo: return mEdit.CanUndo();
    case FieldEdit::Redo: return mEdit.CanRedo();
    // A password's text never leaves its field.
    case FieldEdit::Cut:
    case FieldEdit::Copy: return mEdit.HasSelection() && !mFocus->password;
    case FieldEdit::Delete: return mEdit.HasSelection();
    case FieldEdit::SelectAll: return mEdit.Size() > 0;
    default: return mWindow != nullptr;
    }
}

// False means that no text is being edited and the command may go elsewhere. An edit that is not
// possible now still gives true, so that Copy without a selection in a field is not passed on to
// another target.
bool CFormViewerControl::FieldEditCommand(FieldEdit edit)
{
    if (!EditingText() || !mPDDoc)
        return false;
    if (!CanFieldEdit(edit))
        return true;
    bool changed = false;
    switch (edit) {
    case FieldEdit::Undo: changed = mEdit.Undo(); break;
    case FieldEdit::Redo: changed = mEdit.Redo(); break;
    case FieldEdit::Cut:
    case FieldEdit::Copy:
        // Cut takes the text only once the clipboard holds it.
        if (!mWindow || !mWindow->SetClipboardText(mEdit.SelectedText()) || edit == FieldEdit::Copy)
            return true;
        changed = mEdit.Cut();
        break;
    case FieldEdit::Paste:
    // mWindow is known to exist here, since CanFieldEdit gives false for a paste without one.
    case FieldEdit::PastePrimary: {
        std::string text;
        if (mWindow->ClipboardText(text, edit == FieldEdit::PastePrimary))
            changed = mEdit.Paste(text, mFocus->multiline);
        break;
    }
    case FieldEdit::Delete: changed = mEdit.DeleteForward(); break;
    case FieldEdit::SelectAll:
        mEdit.SelectAll();
        mCaretLeans = false;
        CaretMoved();
        return true;
    }
    if (changed) {
        // Typing, cutting and pasting leave the caret after the change, without the lean an
        // earlier End key may have set.
        mCaretLeans = false;
        StoreEdit();
    }
    return true;
}

// Offers the edit menu on fields that take typed text and are not read-only; a right click
// elsewhere does nothing. The point is converted just as in FieldClick.
void CFormViewerControl::ViewContextMenu(CVqAVPageView& view, ASInt32 x, ASInt32 y)
{
    if (!mPDDoc || !mWindow)
        return;
    ASFixedPoint p{};
    view.DevicePointToPage(x, y, &p);
    const std::optional<ff::FieldWidget> hit = ff::FieldWidgetAt(mPDDoc, view.GetPageNum(), p.h / 65536.0, p.v / 65536.0);
    if (!hit || hit->readOnly || !(hit->kind == ff::FieldKind::Text || (hit->kind == ff::FieldKind::Combo && hit->editable)))
        return;
    // A click on another field moves the focus there; on the focused one
    // the selection stays for the menu to act on.
    if (!mFocus || !SameObj(mFocus->widget, hit->widget))
        Focus(*hit);
    // An entry with an empty text separates groups. It needs some edit value to fill the
    // structure, but the value is not used because such an item is disabled.
    struct Entry {
        const char* text;
        FieldEdit edit;
    };
    static constexpr Entry kEntries[] = {{"Undo", FieldEdit::Undo},     {"", FieldEdit::Undo},
                                         {"Cut", FieldEdit::Cut},       {"Copy", FieldEdit::Copy},
                                         {"Paste", FieldEdit::Paste},   {"Delete", FieldEdit::Delete},
                                         {"", FieldEdit::Undo},         {"Select All", FieldEdit::SelectAll}};
    // The items are in the order of kEntries, so the chosen index serves for both.
    std::vector<CFormViewerWindow::MenuItem> items;
    for (const Entry& e : kEntries)
        items.push_back({e.text, *e.text && CanFieldEdit(e.edit)});
    const int chosen = mWindow->ChooseFromMenu(items);
    if (chosen >= 0 && chosen < static_cast<int>(items.size()) && items[static_cast<std::size_t>(chosen)].enabled)
        FieldEditCommand(kEntries[chosen].edit);
}

// --- form data and scripts ---

bool CFormViewerControl::ExportFormData(const std::string& fdfPath)
{
    mLastError.clear();
    if (!mPDDoc)
        return false;
    // The form by its name when the data lies beside it, else by its path.
    const std::size_t formSlash = mPath.find_last_of('/');
    const std::size_t fdfSlash = fdfPath.find_last_of('/');
    // For the form "/a/b/form.pdf" and the data "/a/b/data.fdf" both last slashes are at 4 and the
    // folders match, so "form.pdf" is passed. With "/a/c/data.fdf" the folders differ and the
    // whole path is passed.
    const bool beside = formSlash != std::string::npos && fdfSlash != std::string::npos &&
                        mPath.compare(0, formSlash, fdfPath, 0, fdfSlash) == 0 && formSlash == fdfSlash;
    return ff::ExportFormData(mPDDoc, fdfPath, &mLastError, beside ? mPath.substr(formSlash + 1) : mPath);
}

bool CFormViewerControl::ImportFormData(const std::string& fdfPath)
{
    mLastError.clear();
    if (!mPDDoc)
        return false;
    const bool ok = ff::ImportFormData(mPDDoc, fdfPath, &mLastError);
    // Runs whether or not the import succeeded, so the focused field shows what the document holds
    // now.
    FocusReread();
    return ok;
}

// The answer says whether the document was changed, not whether the work succeeded; an error is
// left in mLastError.
bool CFormViewerControl::SettleFieldAppearances()
{
    if (!mPDDoc)
        return false;
    bool changed = false;
    mLastError.clear();
    ff::SettleNeedAppearancesNow(mPDDoc, &changed, &mLastError);
    if (changed)
        Repaint();
    return changed;
}

// Compares the complete text, so a script written a little differently is ignored. The answer is
// empty in each case and does not tell whether something ran.
std::string CFormViewerControl::RunScript(const std::string& script)
{
    // The one script the form windows send; there is no script engine.
    if (script == "this.resetForm();" && mPDDoc) {
        mLastError.clear();
        ff::ResetFormFields(mPDDoc, &mLastError);
        FocusReread();
    }
    return "";
}

void CFormViewerControl::ShowFindDialog()
{
    if (mWindow && mView)
        mWindow->ShowFindBox();
}

// --- printing ---

std::string CFormViewerControl::PrintTo(vq::print::PrintDevice& device)
{
    // Printing needs the document and three of the renderer's entry points. The result is an empty
    // text on success, else the message that PrintDocument shows.
    if (!mPDDoc || !mRenderer.loadDocument || !mRenderer.loadPageEx || !mRenderer.renderPage)
        return "There is nothing to print.";
    const ASInt32 pages = VqPDDocGetNumPages(mPDDoc);
    std::vector<ASInt32> order;
    for (ASInt32 i = 0; i < pages; ++i)
        order.push_back(i);
    struct PageBox {
        double w = 612, h = 792;
        ASInt32 rotate = 0;
        ASFixedRect crop{};
    };
    // Measures the sheet of a page in points. A page turned by 90 or 270 degrees has width and
    // height exchanged: a crop box of 612 by 792 turned by 90 gives a sheet of 792 by 612.
    auto boxOf = [&](ASInt32 index) {
        PageBox b;
        VqAVGuardedCall([&] {
            PDPage page = VqPDDocAcquirePage(mPDDoc, index);
            VqPDPageGetCropBox(page, &b.crop);
            b.rotate = ((VqPDPageGetRotate(page) % 360) + 360) % 360;
            VqPDPageRelease(page);
        });
        const double w = std::abs(b.crop.right - b.crop.left) / 65536.0;
        const double h = std::abs(b.crop.top - b.crop.bottom) / 65536.0;
        b.w = b.rotate % 180 ? h : w;
        b.h = b.rotate % 180 ? w : h;
        return b;
    };
    VFRDocument rdoc = nullptr;
    try {
        // Loaded once and used for all sheets; it has to stay open until RunJob has returned.
        rdoc = mRenderer.loadDocument(VqPDDocGetCosDoc(mPDDoc));
    } catch (...) {
        return ViewerErrorText("The renderer cannot read the document.");
    }
    const std::string name = mPath.substr(mPath.find_last_of('/') == std::string::npos ? 0 : mPath.find_last_of('/') + 1);
    const std::string result = printjob::RunJob(
        device, name, order,
        [&](ASInt32 sheet) {
            const PageBox b = boxOf(sheet);
            SheetGeometry g;
            g.widthPt = b.w;
            g.heightPt = b.h;
            return g;
        },
        [&](ASInt32 sheet, cairo_t* cr, std::string& error) {
            const PageBox b = boxOf(sheet);
            const bool drawn = VqAVGuardedCall([&] {
                PDPage page = VqPDDocAcquirePage(mPDDoc, sheet);
                VFRPage rpage = nullptr;
                try {
                    rpage = mRenderer.loadPageEx(rdoc, page);
                    mRenderer.renderPage(cr, rpage, 0, 0, static_cast<ASInt32>(std::lround(b.w)),
                                         static_cast<ASInt32>(std::lround(b.h)), 0, 0);
                } catch (...) {
                    // The renderer's page and the document's page are given back before the error
                    // goes on to the guard, which makes drawn false. rpage is still null when
                    // loading it was what failed.
                    if (rpage && mRenderer.closePage)
                        mRenderer.closePage(rpage);
                    VqPDPageRelease(page);
                    throw;
                }
                if (mRenderer.closePage)
                    mRenderer.closePage(rpage);
                VqPDPageRelease(page);
            });
            if (!drawn) {
                error = "Page " + std::to_string(sheet + 1) + " could not be drawn: " +
                        ViewerErrorText("the renderer refused it.");
                return false;
            }
            // The annotations that print over the page (fields and comments,
            // those without an appearance drawn from their entries), page
            // space (y up) to the sheet's points (y down) turned by the page's
            // Rotate.
            VqAVGuardedCall([&] {
                // The page is acquired a second time because the drawing above has released it.
                // Trouble in this pass does not stop the sheet, which is already drawn.
                PDPage page = VqPDDocAcquirePage(mPDDoc, sheet);
                const ASInt32 n = VqPDPageGetNumAnnots(page);
                const double cl = std::min(b.crop.left, b.crop.right) / 65536.0;
                const double cb = std::min(b.crop.bottom, b.crop.top) / 65536.0;
                const double ct = std::max(b.crop.bottom, b.crop.top) / 65536.0;
                const double cr_ = std::max(b.crop.left, b.crop.right) / 65536.0;
                // Unturned, the point (72, 720) of a page cropped to 612 by 792 goes to (72, 792 -
                // 720) = (72, 72) from the sheet's top left. Turned by 90, x and y change places
                // and it lands at (720, 72) on the sheet of 792 by 612.
                ASDoubleMatrix toSheet{1, 0, 0, -1, -cl, ct};
                switch (b.rotate) {
                case 90: toSheet = {0, 1, 1, 0, -cb, -cl}; break;
                case 180: toSheet = {-1, 0, 0, 1, cr_, -cb}; break;
                case 270: toSheet = {0, -1, -1, 0, ct, cr_}; break;
                default: break;
                }
                const vq::appearance::FormRenderer procs{mRenderer.loadDocument, mRenderer.closeDocument,
                                                         mRenderer.loadForm, mRenderer.renderForm, mRenderer.closeForm};
                // Each annotation has its own guard, so one that cannot be drawn does not keep the
                // following ones off the paper.
                for (ASInt32 i = 0; i < n; ++i)
                    VqAVGuardedCall([&] {
                        vq::appearance::DrawAnnotAppearance(procs, rdoc, VqPDPageGetAnnot(page, i),
                                                            vq::appearance::AnnotShownOn::Paper, cr, toSheet);
                    });
                VqPDPageRelease(page);
            });
            return true;
        });
    if (mRenderer.closeDocument)
        mRenderer.closeDocument(rdoc);
    return result;
}

void CFormViewerControl::PrintDocument()
{
    if (!mPDDoc || !mWindow)
        return;
    std::string printer, path;
    if (!mWindow->ChoosePrintTarget(printer, path))
        return;
    std::string result;
    // An empty printer name means that the person chose a file, and path says where it goes.
    if (printer.empty()) {
        vq::print::FileDevice device(path);
        result = PrintTo(device);
    } else {
        std::unique_ptr<vq::print::PrinterSystem> cups = vq::print::NewCupsPrinterSystem();
        vq::print::PrinterDevice device(*cups, printer, {});
        result = PrintTo(device);
    }
    if (!result.empty())
        mWindow->Message(result);
}

// --- find ---

void CFormViewerControl::ClearFindHits()
{
    // Without a find page the next search begins at the page then shown.
    mFindHitPage = -1;
    mFindPage = -1;
    mFindHits.clear();
    Repaint();
}

namespace {

// The rectangles of a match on a page: its words, and of the first and last
// of them only what it covers, as the main program's find bar shows them.
std::vector<ff::FieldRect> MatchRects(PDDoc doc, ASInt32 page, const vq::pagetext::PageText::Match& match)
{
    std::vector<ff::FieldRect> rects;
    PDPage pdPage = nullptr;
    PDTextSelect select = nullptr;
    try {
        pdPage = VqPDDocAcquirePage(doc, page);
        // The range names the first and last word and how much of each is covered; the end in the
        // last word is held at 1 or more.
        const PDTextSelectRange range{match.first, match.last, match.firstUnit,
                                      std::max<ASInt32>(match.lastUnitEnd, 1)};
        select = VqPDTextSelectCreateRangesEx(pdPage, &range, 1);
        if (select)
            VqPDTextSelectEnumQuads(
                select,
                [](void* data, ASInt32, ASFixedQuad quad) -> ASBool {
                    static_cast<std::vector<ff::FieldRect>*>(data)->push_back(ff::FieldRect{
                        // Takes the upright box around each quad, so slanted text gets a box
                        // somewhat larger than itself, and turns fixed point into points.
                        std::min({quad.tl.h, quad.bl.h, quad.tr.h, quad.br.h}) / 65536.0,
                        std::min({quad.tl.v, quad.bl.v, quad.tr.v, quad.br.v}) / 65536.0,
                        std::max({quad.tl.h, quad.bl.h, quad.tr.h, quad.br.h}) / 65536.0,
                        std::max({quad.tl.v, quad.bl.v, quad.tr.v, quad.br.v}) / 65536.0});
                    return 1;
                },
                &rects);
    } catch (...) {
        rects.clear();
    }
    // Releases what was acquired also after an error, in a block of its own so that a failing
    // release does not lose the rectangles.
    try {
        if (select)
            VqPDTextSelectDestroy(select);
        if (pdPage)
            VqPDPageRelease(pdPage);
    } catch (...) {
    }
    return rects;
}

}  // namespace

// Searches on from the last hit in the given direction, marks the match and brings its page into
// view. The place is kept in mFindPage and mFindWord between calls, so repeating a call with the
// same text goes from match to match.
bool CFormViewerControl::FindNext(const std::string& text, bool forward)
{
    if (!mPDDoc || !mView)
        return false;
    const std::string needle = vq::pagetext::PrepareFindText(text, false);
    const ASInt32 pages = mView->PageCount();
    if (pages <= 0 || needle.empty()) {
        // A search that finds nothing (here one of spaces only) leaves no
        // marks of the one before.
        ClearFindHits();
        return false;
    }
    // Another text, or a search after the marks were cleared, starts at the page shown. The word
    // -1 makes a forward search begin at word 0, and the large number lets a backward one begin
    // behind the page's last word.
    if (needle != mFindText || mFindPage < 0 || mFindPage >= pages) {
        mFindText = needle;
        mFindPage = GetCurrentPage();
        mFindWord = forward ? -1 : 0x7fffffff;
    }
    PDWordFinder finder = nullptr;
    try {
        finder = VqPDDocCreateWordFinderUCS(mPDDoc, 0, 2, nullptr);
    } catch (...) {
        ClearFindHits();
        return false;
    }
    bool found = false;
    // Every page once, from the last hit on, then round to where it began;
    // a phrase is found across words and lines as the main program's find
    // bar finds it.
    for (ASInt32 step = 0; step <= pages && !found; ++step) {
        // The loop makes one round more than there are pages, because the first visit covers just
        // the words on one side of the last hit. With three pages and a hit on page 1, forward
        // visits 1, 2, 0 and then 1 again from its start.
        const ASInt32 page = mFindPage;
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqAVGuardedCall([&] {
            VqPDWordFinderAcquireWordList(finder, page, nullptr, &words, nullptr, &count);
            if (!words)
                count = 0;
            vq::pagetext::PageText pageText;
            pageText.Build(words, count, false);
            // One past the last hit, so the same match is not found again; backward, the start is
            // limited to the number of words on the page.
            const ASInt32 from = forward ? mFindWord + 1 : std::min(mFindWord, count);
            vq::pagetext::PageText::Match match;
            if (pageText.Find(mFindText, false, forward, from, match)) {
                mFindHits = MatchRects(mPDDoc, page, match);
                mFindHitPage = page;
                mFindWord = match.first;
                found = true;
            }
            VqPDWordFinderReleaseWordList(finder, page);
        });
        if (!found) {
            // Turns round at both ends: with three pages, forward from 2 gives 0, and backward
            // from 0 gives (0 + 2) % 3 = 2. A page that raised an error counts as one without a
            // match.
            mFindPage = (page + (forward ? 1 : pages - 1)) % pages;
            mFindWord = forward ? -1 : 0x7fffffff;
        }
    }
    VqAVGuardedCall([&] { VqPDWordFinderDestroy(finder); });
    if (!found) {
        ClearFindHits();
        return false;
    }
    // The view moves also when the hit's page is visible but not the current one, as can happen in
    // flowing or two-page layouts.
    if (mFindHitPage < mView->FirstVisible() || mFindHitPage > mView->LastVisible() ||
        mFindHitPage != mView->CurrentPage())
        GoToPageIndex(mFindHitPage);
    Repaint();
    return true;
}
