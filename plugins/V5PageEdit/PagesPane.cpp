/*
 * Keeps a list of page thumbnails for each document shown and turns clicks, keys and drops on the
 * current list into selection changes, page views and page moves. SelectDocument makes a list or
 * brings an older one up to date, and the input methods then reach it through mCurrent, a plain
 * pointer to an entry owned by mLists. DrawNext renders the images one at a time, while
 * PagesChanged carries the core's page changes into the model and the images. Both are indexed by
 * page number, so a change to one has to be matched in the other.
 */
#include "plugins/V5PageEdit/PagesPane.h"

#include <cairo.h>

#include <algorithm>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageCommands.h"

namespace pageedit {

using namespace vq::hft;

namespace {

// The grey of a thumbnail not drawn, or that could not be drawn.
constexpr std::uint32_t kGrey = 0xC0C0C0;

// The permission bit that lets pages be moved (modify contents).
constexpr ASUns32 kModifyBit = 8;

// A failed lookup becomes null, which Refill takes as a document with no pages.
PDDoc CoreDocOf(AVDoc doc)
{
    try {
        return VqAVDocGetPDDoc(doc);
    } catch (const CVqException&) {
        return nullptr;
    }
}

}  // namespace

CPagesPane& ThumbnailsPane()
{
    static CPagesPane pane;
    return pane;
}

std::vector<std::uint32_t> RenderThumbnail(PDDoc doc, ASInt32 page, int size)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, kGrey);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    const bool drawn = DrawThumbnail(doc, page, size, cr);
    cairo_destroy(cr);
    // Cairo may still hold drawing back; the flush brings it into the memory read below.
    cairo_surface_flush(s);
    if (drawn && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < size; ++y) {
            // Rows start stride bytes apart, which may be more than size pixels. The mask drops
            // the top byte, which RGB24 leaves unused.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < size; ++x)
                pixels[static_cast<std::size_t>(y) * size + x] = row[x] & 0xFFFFFFu;
        }
    }
    cairo_surface_destroy(s);
    return pixels;
}

// The pointer stays valid while mLists grows, because each list is held by its own unique_ptr; it
// dies with DropDocument or DropAll.
PageList* CPagesPane::Find(AVDoc doc) const
{
    for (const auto& list : mLists)
        if (list->doc == doc)
            return list.get();
    return nullptr;
}

// A document or page count that cannot be read gives an empty list instead of an exception.
void CPagesPane::Refill(PageList& list)
{
    ASInt32 count = 0;
    try {
        list.pdDoc = CoreDocOf(list.doc);
        count = list.pdDoc ? VqPDDocGetNumPages(list.pdDoc) : 0;
    } catch (const CVqException&) {
        count = 0;
    }
    list.model.Fill(count);
    // One empty image per page: DrawNext and PagesChanged index the images by the model's item
    // numbers.
    list.images.assign(static_cast<std::size_t>(count), {});
}

PageList* CPagesPane::SelectDocument(AVDoc doc)
{
    if (!doc)
        return nullptr;
    PageList* list = Find(doc);
    if (!list) {
        auto made = std::make_unique<PageList>();
        made->doc = doc;
        Refill(*made);
        list = made.get();
        mLists.push_back(std::move(made));
    } else {
        // While another list was shown its pages may have changed.
        ASInt32 count = -1;
        // A count that cannot be read stays -1 and so differs from the model's, which forces a
        // refill. With an equal count the pages are only marked stale, and the old images stay
        // until DrawNext replaces them.
        try {
            count = list->pdDoc ? VqPDDocGetNumPages(list->pdDoc) : -1;
        } catch (const CVqException&) {
        }
        if (count != list->model.Count())
            Refill(*list);
        else
            list->model.MarkStale(0, count - 1);
    }
    mCurrent = list;
    // The marker and the waiting press refer to items of the list shown before.
    mMarker = {};
    mPressed = -1;
    // Resizes reach only the current list, so one shown again may still have an old size.
    list->model.SetClient(mWidth, mHeight);
    Changed();
    return list;
}

void CPagesPane::DropDocument(AVDoc doc)
{
    const auto it = std::find_if(mLists.begin(), mLists.end(), [&](const auto& l) { return l->doc == doc; });
    if (it == mLists.end())
        return;
    // This may free the list mCurrent points to, so the pointer has to be cleared before Changed
    // lets the window read it.
    mLists.erase(it);
    // The pane shows no list until it is asked to show a document again.
    mCurrent = nullptr;
    mPressed = -1;
    mMarker = {};
    Changed();
}

void CPagesPane::DropAll()
{
    mLists.clear();
    mCurrent = nullptr;
    mPressed = -1;
    mMarker = {};
}

// The size is kept even without a list, for SelectDocument to hand on later.
void CPagesPane::SetClient(int width, int height)
{
    mWidth = width;
    mHeight = height;
    if (mCurrent)
        mCurrent->model.SetClient(width, height);
}

// On false the caller's vector is left as it was; true can still come with an empty selection.
bool CPagesPane::SelectionOf(AVDoc doc, std::vector<ASInt32>& selected) const
{
    if (!mCurrent || mCurrent->doc != doc)
        return false;
    selected = mCurrent->model.Selection();
    return true;
}

bool CPagesPane::DrawNext()
{
    if (!mCurrent || !mCurrent->pdDoc)
        return false;
    const int item = mCurrent->model.NextToDraw();
    if (item < 0)
        return false;
    mCurrent->images[item] = RenderThumbnail(mCurrent->pdDoc, item, mCurrent->model.Size());
    // A page that cannot be drawn stays grey until it changes.
    mCurrent->model.MarkDrawn(item);
    return true;
}

void CPagesPane::Press(int x, int y, ASUns16 modifiers)
{
    if (!mCurrent)
        return;
    CPageThumbModel& m = mCurrent->model;
    const int item = m.ItemAt(x, y);
    mPressed = -1;
    // Clicking at once would reduce a selection of several pages before a drag could carry it, so
    // the item is only remembered for Release.
    if (item >= 0 && m.IsSelected(item) && modifiers == 0)
        mPressed = item;
    else
        m.Click(item, modifiers);
    if (item >= 0) {
        try {
            if (const AVPageView view = VqAVDocGetPageView(mCurrent->doc))
                VqAVPageViewGoTo(view, item);
        } catch (const CVqException&) {
        }
    }
    Changed();
}

// Applies the click that Press held back. DragOver and DropAt clear mPressed, so no click is left
// over from a drag.
void CPagesPane::Release(int, int)
{
    if (mCurrent && mPressed >= 0)
        mCurrent->model.Click(mPressed, 0);
    mPressed = -1;
    Changed();
}

bool CPagesPane::ContextClick(int x, int y)
{
    if (!mCurrent)
        return false;
    CPageThumbModel& m = mCurrent->model;
    const int item = m.ItemAt(x, y);
    if (item < 0)
        return false;
    const ThumbRect r = m.IconRect(item);
    // With an icon from left 10 to right 110, x counts from 15 to 104.
    if (!(x >= r.left + 5 && x < r.right - 5 && y >= r.top && y < r.bottom))
        return false;
    if (!m.IsSelected(item)) {
        m.Click(item, 0);
        mPressed = -1;
        Changed();
    }
    return true;
}

bool CPagesPane::CanDrag() const
{
    if (!mCurrent || !mCurrent->pdDoc)
        return false;
    try {
        return (VqPDDocGetPermissions(mCurrent->pdDoc) & kModifyBit) != 0;
    } catch (const CVqException&) {
        // Permissions that cannot be read do not stop a drag.
        return true;
    }
}

ThumbRect CPagesPane::DragOver(int x, int y)
{
    mPressed = -1;
    const ThumbRect marker = mCurrent ? mCurrent->model.DropAt(x, y).marker : ThumbRect{};
    // Moves that keep the same marker cause no repaint.
    if (!(marker == mMarker)) {
        mMarker = marker;
        Changed();
    }
    return mMarker;
}

bool CPagesPane::DropAt(int x, int y)
{
    mPressed = -1;
    mMarker = {};
    if (!mCurrent || !mCurrent->pdDoc || !CanDrag()) {
        Changed();
        return false;
    }
    CPageThumbModel& m = mCurrent->model;
    // Target and selection are both read before ClearSelection; MovePages then works from the
    // copied page numbers.
    const CPageThumbModel::Drop d = m.DropAt(x, y);
    const std::vector<ASInt32> selection = m.Selection();
    if (!d.inZone || d.marker.Empty() || selection.empty()) {
        Changed();
        return false;
    }
    // Each dragged page is deselected as it goes.
    m.ClearSelection();
    const bool moved = MovePages(mCurrent->pdDoc, selection, d.target);
    Changed();
    return moved;
}

void CPagesPane::EndDrag()
{
    mMarker = {};
    Changed();
}

void CPagesPane::Key(ASUns16 key, ASUns16 modifiers)
{
    if (!mCurrent)
        return;
    CPageThumbModel& m = mCurrent->model;
    const std::vector<ASInt32> selection = m.Selection();
    if (key == kAVKeyReturn) {
        // The view's page is set, not scrolled to.
        if (!selection.empty())
            try {
                if (const AVPageView view = VqAVDocGetPageView(mCurrent->doc))
                    VqAVPageViewSetPageNum(view, selection.front());
            } catch (const CVqException&) {
            }
        return;
    }
    if (key == kAVKeyDelete) {
        if (!selection.empty())
            DeleteCommand();
        return;
    }
    // With no items the clamp below would get an upper bound of -1.
    const int count = m.Count();
    if (count == 0)
        return;
    const int from = m.Focus() >= 0 ? m.Focus() : 0;
    const int columns = m.Columns();
    // A row takes the thumbnail size plus 30 pixels: height 400 and size 100 give 400 / 130 = 3
    // rows, so with 2 columns Page Down moves 6 items. The lower bounds prevent a division by zero
    // and a page step of no rows.
    const int rows = std::max(1, m.ClientHeight() / std::max(1, m.Size() + 30));
    int to = from;
    switch (key) {
    case kAVKeyLeft: to = from - 1; break;
    case kAVKeyRight: to = from + 1; break;
    case kAVKeyUp: to = from - columns; break;
    case kAVKeyDown: to = from + columns; break;
    case kAVKeyHome: to = 0; break;
    case kAVKeyEnd: to = count - 1; break;
    case kAVKeyPageUp: to = from - columns * rows; break;
    case kAVKeyPageDown: to = from + columns * rows; break;
    default: return;
    }
    to = std::clamp(to, 0, count - 1);
    // Only the Shift bit is passed on, so Control does not alter a moving key.
    m.Click(to, modifiers & 1);
    m.ScrollTo(to);
    Changed();
}

void CPagesPane::ScrollTo(int y)
{
    if (!mCurrent)
        return;
    mCurrent->model.SetScroll(y);
    Changed();
}

void CPagesPane::Enlarge()
{
    if (mCurrent && mCurrent->model.Enlarge()) {
        // The old images have the wrong number of pixels for the new size. They are emptied, but
        // each page keeps its entry.
        std::fill(mCurrent->images.begin(), mCurrent->images.end(), std::vector<std::uint32_t>{});
        Changed();
    }
}

void CPagesPane::Reduce()
{
    if (mCurrent && mCurrent->model.Reduce()) {
        std::fill(mCurrent->images.begin(), mCurrent->images.end(), std::vector<std::uint32_t>{});
        Changed();
    }
}

void CPagesPane::RemoveThumbs()
{
    if (mCurrent && mCurrent->pdDoc)
        RemoveEmbeddedThumbs(mCurrent->pdDoc);
}

void CPagesPane::PagesChanged(PDDoc doc, ASInt32 change, ASInt32 a, ASInt32 b, ASErrorCode error)
{
    PageList* list = mCurrent;
    // Changes to a list not shown are skipped here; SelectDocument compares the page count and
    // marks or refills the list when it is shown again.
    if (!list || !doc || list->pdDoc != doc)
        return;
    CPageThumbModel& m = list->model;
    switch (change) {
    case 0:  // inserted
    case 1:  // deleted
        Refill(*list);
        break;
    case 3:  // moved: a the insertion point, b the page's old index
        if (error != 0)
            return;
        if (b >= 0 && b < m.Count()) {
            // Taking out entry b shifts the later ones down: with 5 pages, b = 1 and a = 4 give
            // index 3, while b = 4 and a = 1 give 1. The image moves with its page.
            const int to = std::clamp(a > b ? a - 1 : a, 0, m.Count() - 1);
            auto image = std::move(list->images[b]);
            list->images.erase(list->images.begin() + b);
            list->images.insert(list->images.begin() + to, std::move(image));
        }
        m.PageMoved(a, b);
        break;
    case 4:  // turned
    case 5:  // crop box set
        m.MarkStale(a, b);
        break;
    default:
        return;
    }
    Changed();
}

}  // namespace pageedit
