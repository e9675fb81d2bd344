#pragma once
// The "Properties" page of a bookmark in the host's object properties
// sheet: its style (plain, italic, bold, both: the F value) and its colour.
// Every choice is written to the bookmark at once, as an undo group of the
// host; the tree follows through the core's change notice. The presenter
// is window-free; the page only shows and collects.

#include <cstdint>

#include "core/hft/VqTypes.h"

namespace bookmarks {

class BookmarkPropertiesPresenter {
public:
    // Black and "Plain" first; then, for a valid bookmark, its C and F.
    void SetBookmark(CosObj bookmark);
    CosObj Bookmark() const { return mBookmark; }
    // 0x00BBGGRR.
    std::int32_t Colour() const { return mColour; }
    // 0 plain, 1 italic, 2 bold, 3 both.
    ASInt32 Style() const { return mStyle; }

    void ColourChosen(int red, int green, int blue);
    // The colour button's "Automatic": black.
    void AutomaticChosen() { ColourChosen(0, 0, 0); }
    void StyleChosen(ASInt32 position);

private:
    CosObj mBookmark{};
    std::int32_t mColour = 0;
    ASInt32 mStyle = 0;
};

// The page inside the sheet, made once and reused, showing the bookmark;
// null without the toolkit running (tests). Destroyed at shutdown.
void* PropertiesPage(void* sheet, CosObj bookmark);
void DestroyPropertiesPage();

}  // namespace bookmarks
