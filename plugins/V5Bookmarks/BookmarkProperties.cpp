/*
 * Holds the window-free state behind the style and colour controls and writes a choice to the
 * bookmark as soon as it is made. SetBookmark comes first and loads what the controls show. A
 * choice then reads the old value, writes the new one, records both in an undo group and only then
 * changes the state shown, so a refused write leaves the old value showing.
 */
#include "plugins/V5Bookmarks/BookmarkProperties.h"

#include <algorithm>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Bookmarks/BookmarkTree.h"
#include "plugins/V5Bookmarks/BookmarkUndo.h"

namespace bookmarks {

using namespace vq::hft;

void BookmarkPropertiesPresenter::SetBookmark(CosObj bookmark)
{
    mBookmark = bookmark;
    mColour = 0;
    mStyle = 0;
    if (!VqPDBookmarkIsValid(bookmark))
        return;
    PDColorValue c{};
    // Only an RGB colour (space 1) is taken over; other spaces show as black. The red of 32768
    // (0.5) becomes 127 in the low byte.
    if (VqPDBookmarkGetColor(bookmark, &c) && c.space == 1) {
        std::int32_t packed = 0;
        for (int i = 0; i < 3; ++i) {
            const int v = std::clamp(static_cast<int>(static_cast<double>(c.value[i]) / 65536.0 * 255.0), 0, 255);
            packed |= v << (8 * i);
        }
        mColour = packed;
    }
    mStyle = VqPDBookmarkGetFlags(bookmark) & 3;
}

void BookmarkPropertiesPresenter::ColourChosen(int red, int green, int blue)
{
    if (!VqPDBookmarkIsValid(mBookmark))
        return;
    const UndoGroup::Colour from = ReadColour(mBookmark);
    UndoGroup::Colour to;
    to.present = true;
    to.value.space = 1;
    const int rgb[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i)
        to.value.value[i] = static_cast<ASFixed>(std::clamp(rgb[i], 0, 255) / 255.0 * 65536.0 + 0.5);
    try {
        VqPDBookmarkSetColor(mBookmark, &to.value);
    } catch (const CVqException&) {
        ReportLastError("Error");
        return;
    }
    UndoGroup(kPropertiesTitle).AddColour(mBookmark, to, from);
    mColour = (std::clamp(red, 0, 255)) | (std::clamp(green, 0, 255) << 8) | (std::clamp(blue, 0, 255) << 16);
}

void BookmarkPropertiesPresenter::StyleChosen(ASInt32 position)
{
    // The list position is the F value itself, so 3 sets italic and bold; the -1 of an empty
    // selection is turned away here.
    if (!VqPDBookmarkIsValid(mBookmark) || position < 0 || position > 3)
        return;
    const UndoGroup::Style from = ReadStyle(mBookmark);
    try {
        VqPDBookmarkSetFlags(mBookmark, position);
    } catch (const CVqException&) {
        ReportLastError("Error");
        return;
    }
    UndoGroup(kPropertiesTitle).AddStyle(mBookmark, UndoGroup::Style{true, position}, from);
    mStyle = position;
}

}  // namespace bookmarks
