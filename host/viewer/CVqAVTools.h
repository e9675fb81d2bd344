#pragma once
// The viewer's own tools, registered at start-up before the plug-ins in the
// order Hand (the default tool), Zoom, Select and Snapshot:
// - Hand drags the page, passes clicks on annotations to their handlers and
//   deletes the focus annotation with Delete;
// - Zoom steps the zoom in or out at a click, or zooms to a dragged band;
// - Select selects the words a drag starts on, or those inside a band, and
//   offers the markup, note, link and bookmark commands of plug-ins;
// - Snapshot copies a dragged area of the view to the clipboard as an image.
// The window-free parts (zoom steps, permission tests, bookmark titles, the
// page-text cache) are functions of their own so they can be tested alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVApp;
class CVqAVPageView;

namespace vq::tools {

constexpr double kMinZoom = 0.125;
constexpr double kMaxZoom = 16.0;

// The zoom as the steps see it: rounded to three decimals.
double RoundedZoom(double zoom);
// The first step strictly above (in) or below (out) zoom; none outside the
// steps' range.
std::optional<double> ZoomStepIn(double zoom);
std::optional<double> ZoomStepOut(double zoom);

// A band under 16 pixels wide or high is a click.
bool BandIsClick(const AVDevRect& band);
// The zoom that makes band fill aperture, within the zoom's limits.
double BandZoom(double zoom, const AVDevRect& aperture, const AVDevRect& band);

// Document permissions (-1: no security) against the menu items' flags:
// 0x20 asks for the annotate permission, 0x10 (with a text selection) the
// same, 0x08 a text selection for SelectionTest.
bool PermissionTest(bool hasDoc, ASInt32 perms, ASInt32 flags);
bool SelectionTest(bool hasDoc, ASInt32 perms, bool hasTextSelection, ASInt32 flags);

// A bookmark title for text (UTF-16) in the host encoding (UTF-8), as the
// bookmark service takes it; at most 1024 characters.
std::string BookmarkTitle(std::u16string_view text);

// The view's rotation turned by angle degrees, kept within 0 to 270.
ASInt32 TurnedRotation(ASInt32 degrees, ASInt32 angle);

// The undo title of RemoveAnnot: the text of the Delete command.
inline constexpr const char* kRemoveAnnotTitle = "Delete";

// Takes annot off the view's page as one undo step and repaints where it
// was (the focus is cleared first).
void RemoveAnnot(CVqAVPageView& view, CosObj annot);

// Zoom tool mode: 1 zooms in, 2 out; other values are refused.
bool SetZoomToolMode(ASInt32 mode);
ASInt32 GetZoomToolMode();

// The four tools, their menus and the page-text cache's notifications;
// once per run. Unregister drops what the tools keep (at exit).
void RegisterBuiltInTools(CVqAVApp& app);
void UnregisterBuiltInTools(CVqAVApp& app);

}  // namespace vq::tools

// Every word of a page as one text selection, made once per page and kept
// until the page changes: its contents are rewritten, pages are inserted,
// deleted or moved (the numbers shift), or its document's frame closes.
class CVqAVPageTextCache {
public:
    static CVqAVPageTextCache& Instance();
    ~CVqAVPageTextCache();

    // The page's words; null when the page has none or cannot be read.
    PDTextSelect Lookup(PDDoc doc, ASInt32 page);
    // Drops the document's entry of page, or every entry with page -1.
    void Drop(PDDoc doc, ASInt32 page);
    void Clear();
    std::size_t Size() const { return mEntries.size(); }

    // The notifications that keep it current.
    void Register(CVqAVApp& app, bool doRegister);

private:
    struct Entry {
        PDDoc doc;
        ASInt32 page;
        PDTextSelect words;
    };
    std::vector<Entry> mEntries;
    bool mRegistered = false;
};
