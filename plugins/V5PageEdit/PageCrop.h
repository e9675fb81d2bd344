#pragma once
// Crop Pages: the command that opens the crop dialog on the current page's
// margins, the dialog's decisions without a window (margins in centimetres,
// their limits, the cropped size, the preview's rectangles) and the
// operation that sets the crop box of every chosen page in one undo group.
// Margins are measured from the media box's edges everywhere.

#include <array>
#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"

namespace pageedit {

// Shows the crop dialog on the request and the document; true on OK.
using CropDialog = bool (*)(ASCab request, PDDoc doc);
void SetCropDialog(CropDialog dialog);
// The dialog set; false (nothing shown) without one.
bool ShowCropDialog(ASCab request, PDDoc doc);

// "Crop Pages..." of the pages pane's menu.
void CropCommand(void* data = nullptr);

// Sets the crop box of each chosen page once, in one undo group "Crop
// pages"; a page whose box the core refused, that raised, or whose margins
// cross, keeps its box, gets no step and is named in one message. False
// when a page was named so or the request was refused.
bool CropPages(PDDoc doc, ASCab request);

// The margins of a crop box inside a media box, 16.16 points, each from the
// media box's own edge, in the order top, bottom, left, right.
std::array<ASFixed, 4> MarginsOf(const ASFixedRect& media, const ASFixedRect& crop);
// Puts those margins under the request's four margin keys.
void StoreCropMargins(ASCab request, const ASFixedRect& media, const ASFixedRect& crop);

enum CropSide : int { kCropTop = 0, kCropBottom = 1, kCropLeft = 2, kCropRight = 3 };

// What the crop dialog shows and decides.
class CropDialogModel {
public:
    // One centimetre in 16.16 points (72 / 2.54, rounded).
    static constexpr ASInt32 kPointsPerUnit = 1857713;

    CropDialogModel(ASCab request, PDDoc doc);

    // A margin box's text changed: answers the text the box is to show
    // (the same when it was accepted).
    std::string ChangeMargin(CropSide side, const std::string& text);
    // The side's spin arrows stepped to position (tenths): the text the box
    // is to show, accepted as typed text is.
    std::string SpinTo(CropSide side, int position);

    const std::string& Text(CropSide side) const { return mText[side]; }
    double Accepted(CropSide side) const { return mAccepted[side]; }
    // The spin's position: tenths of the value, held to the arrows' 0 to 500.
    int SpinPosition(CropSide side) const;
    double Limit(CropSide side) const;
    std::string SizeLabel() const;
    // The page the preview shows, within the document.
    ASInt32 PreviewPage() const { return mPreviewPage; }

    // In pixels of a preview of width by height (left, top, right, bottom):
    // where the media box lies, where the page's present crop box lies in
    // it (what the page drawing fills), and the part the margins keep.
    // All empty when the page cannot be read.
    struct PreviewRects {
        std::array<int, 4> page{};
        std::array<int, 4> shown{};
        std::array<int, 4> kept{};
        ASInt16 rotation = 0;  // undoes the page's own turn in the drawing
    };
    PreviewRects Preview(int width, int height) const;

    // OK: the range group, the margins and the Top box's number; Ok or an
    // alert and StayOpen / StayInRange.
    DialogAnswer Ok(const RangeGroupState& group);

private:
    double Leading(CropSide side) const;
    // The first page's size in units, width and height, uncut: a page of
    // 21.59 cm is not one of 21.
    std::pair<double, double> WholePageSize() const;

    ASCab mRequest;
    PDDoc mDoc;
    ASInt32 mPreviewPage = 0;
    std::array<std::string, 4> mText;
    std::array<double, 4> mAccepted{};
};

}  // namespace pageedit
