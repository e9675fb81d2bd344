#pragma once
// The pages pane without its window: one page list per open document (the
// list's items, selection and thumbnails), the list the pane shows, what
// the user's clicks, keys and drops do to it, and how the core's page
// changes reach it. The window (PagesPaneUi) paints the current list and
// hands the input over; the tests drive the same calls.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageThumbList.h"

namespace pageedit {

// A document's page list and its thumbnails: each an image of Size() square
// pixels (0xRRGGBB a pixel, rows top down), empty until drawn.
struct PageList {
    AVDoc doc = nullptr;
    PDDoc pdDoc = nullptr;
    CPageThumbModel model;
    std::vector<std::vector<std::uint32_t>> images;
};

class CPagesPane {
public:
    // What the window is told; none without a window.
    class Window {
    public:
        virtual ~Window() = default;
        // The current list changed (another list, new items, new sizes,
        // selection or images): paint it again.
        virtual void ListChanged() = 0;
    };
    void SetWindow(Window* window) { mWindow = window; }

    // The document's list, made and filled on first use, becomes the
    // current one.
    PageList* SelectDocument(AVDoc doc);
    // The document's list goes; the pane then shows no list.
    void DropDocument(AVDoc doc);
    void DropAll();
    PageList* Current() const { return mCurrent; }
    PageList* Find(AVDoc doc) const;
    // The client area the window gives the list.
    void SetClient(int width, int height);

    // The selection of the document's list when it is the current one.
    bool SelectionOf(AVDoc doc, std::vector<ASInt32>& selected) const;

    // Draws the next out-of-date visible thumbnail of the current list;
    // false when none is left.
    bool DrawNext();

    // Input on the current list (modifiers: Shift 1, Control 2).
    // A press on an item: the view goes to its page, the selection follows
    // the click (a press on a selected item without keys keeps the
    // selection until the release, so it can be dragged).
    void Press(int x, int y, ASUns16 modifiers);
    // The release without a drag.
    void Release(int x, int y);
    // A right click: true when it lies on a thumbnail's picture (less 5
    // pixels at either side), whose menu then shows. A thumbnail outside
    // the selection becomes the selection first, so the menu's commands
    // act on the page clicked.
    bool ContextClick(int x, int y);
    // Whether the document's permissions let pages be dragged.
    bool CanDrag() const;
    // During a drag: the insertion marker for the point (empty for none).
    ThumbRect DragOver(int x, int y);
    // The drop: the selected pages move after the target in one undo group;
    // nothing outside every drop zone or where no marker shows.
    bool DropAt(int x, int y);
    void EndDrag();
    ThumbRect Marker() const { return mMarker; }
    // Keys: Enter, Delete and the moving keys (kAVKey codes of the host).
    void Key(ASUns16 key, ASUns16 modifiers);
    void ScrollTo(int y);

    // The menus' operations on the current list.
    bool CanEnlarge() const { return mCurrent && mCurrent->model.CanEnlarge(); }
    bool CanReduce() const { return mCurrent && mCurrent->model.CanReduce(); }
    void Enlarge();
    void Reduce();
    void RemoveThumbs();

    // The core's notification 10 for a document: pages inserted (0),
    // deleted (1), moved (3), turned (4) or cropped (5).
    void PagesChanged(PDDoc doc, ASInt32 change, ASInt32 a, ASInt32 b, ASErrorCode error);

private:
    void Changed() const
    {
        if (mWindow)
            mWindow->ListChanged();
    }
    void Refill(PageList& list);

    std::vector<std::unique_ptr<PageList>> mLists;
    PageList* mCurrent = nullptr;
    Window* mWindow = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    int mPressed = -1;  // an item whose click waits for the release
    ThumbRect mMarker;
};

// The plug-in's pane.
CPagesPane& ThumbnailsPane();

// Draws page's thumbnail into an image of size square pixels; grey when the
// page could not be drawn.
std::vector<std::uint32_t> RenderThumbnail(PDDoc doc, ASInt32 page, int size);

}  // namespace pageedit
