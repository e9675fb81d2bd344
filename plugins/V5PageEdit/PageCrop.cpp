/*
 * Turns page margins into crop boxes. The command loads the current page's margins into the crop
 * preference section and shows the dialog; on OK the operation reads the section back and rebuilds
 * a box per chosen page from that page's own media box. That section is the link between the two
 * halves: the dialog model reads it when constructed and writes it back on OK. Margins travel
 * there as 16.16 points, while the model works in centimetre text, so values are converted on the
 * way in and on the way out.
 */
#include "plugins/V5PageEdit/PageCrop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/model/VqUiDataExchange.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageProgress.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageValueStep.h"

namespace pageedit {

using namespace vq::hft;

namespace {

// Stays null until SetCropDialog is called; ShowCropDialog then answers false, which callers treat
// as a cancelled dialog.
CropDialog gCropDialog = nullptr;

// The order must match the CropSide values and the array MarginsOf returns, because all three are
// indexed by the same side number.
constexpr const char* kMarginKeys[4] = {kPageKeyCropTop, kPageKeyCropBottom, kPageKeyCropLeft, kPageKeyCropRight};

struct SetCrop {
    void operator()(PDPage page, const ASFixedRect& box) const { VqPDPageSetCropBox(page, box); }
};
using CroppedPage = PageValueStep<ASFixedRect, SetCrop>;

// Exact comparison without tolerance: a difference of one 16.16 unit counts as another box.
bool SameBox(const ASFixedRect& a, const ASFixedRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A margin of the request in whole 16.16 units, held to 32 bits.
ASFixed MarginOf(ASCab request, const char* key)
{
    // Truncates toward zero, so 100.9 becomes 100 and -0.5 becomes 0.
    const double v = std::trunc(VqASCabGetDouble(request, key, 0));
    // True only for NaN, which has to go before the clamp because fmin and fmax would replace it
    // with a bound.
    if (!(v == v))
        return 0;
    // The clamp comes before the cast, since converting an out-of-range double to a 32-bit integer
    // is undefined.
    return static_cast<ASFixed>(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0));
}

// The page is released on both paths, so a failed read leaves no reference behind; the error still
// reaches the caller.
ASFixedRect MediaBoxOf(PDDoc doc, ASInt32 index)
{
    ASFixedRect box{};
    const PDPage page = VqPDDocAcquirePage(doc, index);
    try {
        VqPDPageGetMediaBox(page, &box);
    } catch (...) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    return box;
}

std::string OneDecimal(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The number a text starts with and how many characters it took; 0 taken
// when it starts with none. Locale-free.
double LeadingNumber(const std::string& text, std::size_t* taken)
{
    double v = 0;
    // from_chars skips no leading blanks and takes no plus sign: "2.5cm" gives 2.5 with 3
    // characters taken, " 2" gives none. Text such as "inf" parses but is turned away by the
    // finite check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || !std::isfinite(v)) {
        *taken = 0;
        return 0;
    }
    *taken = static_cast<std::size_t>(end - text.data());
    return v;
}

}  // namespace

void SetCropDialog(CropDialog dialog) { gCropDialog = dialog; }
bool ShowCropDialog(ASCab request, PDDoc doc) { return gCropDialog && gCropDialog(request, doc); }

std::array<ASFixed, 4> MarginsOf(const ASFixedRect& m, const ASFixedRect& c)
{
    // Positive means the crop edge lies inside the media box. With a media top of 792 points and a
    // crop top of 720, the top margin is 72 points, stored as 4718592.
    return {m.top - c.top, c.bottom - m.bottom, c.left - m.left, m.right - c.right};
}

void StoreCropMargins(ASCab request, const ASFixedRect& media, const ASFixedRect& crop)
{
    const std::array<ASFixed, 4> margins = MarginsOf(media, crop);
    for (int side = 0; side < 4; ++side)
        VqASCabPutInt(request, kMarginKeys[side], margins[side]);
}

void CropCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return;
        const ASCab request = VqAVAppGetPreferenceSection(kSectionCrop);
        if (!request)
            return;
        const ASInt32 count = VqPDDocGetNumPages(pdDoc);
        const AVPageView view = VqAVDocGetPageView(doc);
        // Without a view, or with a page number outside the document, the first page stands in as
        // the current one.
        ASInt32 current = view ? VqAVPageViewGetPageNum(view) : 0;
        if (current < 0 || current >= count)
            current = 0;
        VqASCabPutInt(request, kPageKeyDestPagesCount, count);
        VqASCabPutInt(request, kPageKeyCurrentPage, current);
        ASFixedRect media{};
        ASFixedRect crop{};
        // The margins start from the current page's present crop box, replacing whatever an
        // earlier run left in the section. The page is released before the dialog opens.
        const PDPage page = VqPDDocAcquirePage(pdDoc, current);
        try {
            VqPDPageGetMediaBox(page, &media);
            VqPDPageGetCropBox(page, &crop);
        } catch (...) {
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
        StoreCropMargins(request, media, crop);
        // The preview always names a page of this document.
        std::vector<ASInt32> selected;
        // When the pane shows another document, selected is expected to stay empty, so the checks
        // below fall back to the current page for both range and preview.
        const bool paneIsOurs = PaneSelectionOf(doc, selected);
        if (paneIsOurs)
            StoreSelection(request, selected);
        if (selected.empty())
            VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, kRangeCurrent);
        VqASCabPutInt(request, kPageKeyPageToPreview, selected.empty() ? current : selected.front());
        if (ShowCropDialog(request, pdDoc))
            CropPages(pdDoc, request);
    } catch (const CVqException& e) {
        ShowError(e.Code());
    } catch (...) {
        ShowError(0);
    }
}

bool CropPages(PDDoc doc, ASCab request)
{
    RequestPages pages;
    std::array<ASFixed, 4> margins{};
    try {
        // The range and the margins are read before the undo group opens, so a refused request
        // changes no page.
        if (!ReadRequest(doc, request, pages))
            return false;
        for (int side = 0; side < 4; ++side)
            margins[side] = MarginOf(request, kMarginKeys[side]);
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    }
    // Items from the last to the first, pages from the lowest up; a page
    // that two items name is cropped once.
    std::vector<ASInt32> order;
    // Items {1,2} and {2,5} give the order 2, 5, 1: the last item goes first, and the second
    // mention of 2 is dropped.
    std::set<ASInt32> seen;
    for (auto item = pages.items.rbegin(); item != pages.items.rend(); ++item)
        for (ASInt32 page : *item)
            if (seen.insert(page).second)
                order.push_back(page);

    std::vector<ASInt32> unchanged;
    try {
        VqAVDocBeginUndoGroup(PageEditString(kStrUndoCrop));
        // Lives inside the try block, so it is destroyed before the error or the list of uncropped
        // pages is shown.
        PageProgress progress(kStrCroppingPages, static_cast<ASInt32>(order.size()));
        ASInt32 visited = 0;
        for (ASInt32 index : order) {
            progress.Set(++visited);
            PDPage page = nullptr;
            try {
                page = VqPDDocAcquirePage(doc, index);
                ASFixedRect media{};
                VqPDPageGetMediaBox(page, &media);
                // Built from this page's media box, so equal margins give different boxes on pages
                // of different sizes. On a 612 by 792 page at the origin, 72-point margins give 72
                // to 540 across and 72 to 720 up.
                const ASFixedRect box{media.left + margins[kCropLeft], media.top - margins[kCropTop],
                                      media.right - margins[kCropRight], media.bottom + margins[kCropBottom]};
                ASFixedRect before{};
                VqPDPageGetCropBox(page, &before);
                if (box.right <= box.left || box.top <= box.bottom) {
                    // Margins that cross would turn the page inside out.
                    unchanged.push_back(index);
                } else if (!SameBox(before, box)) {
                    VqPDPageSetCropBox(page, box);
                    ASFixedRect after{};
                    VqPDPageGetCropBox(page, &after);
                    if (SameBox(after, before)) {
                        // The core keeps its box when it refuses one (too small).
                        unchanged.push_back(index);
                    } else {
                        // The step follows the change, built from the box read
                        // before: Undo restores exactly what was there.
                        auto step = std::make_unique<CroppedPage>(CroppedPage{page, before, box});
                        // Once the step is accepted, the undo list holds both the step and its
                        // page reference; clearing page keeps the release below from dropping a
                        // reference the step still needs.
                        if (VqAVDocAddUndoClientStep(&CroppedPage::Undo, &CroppedPage::Redo, &CroppedPage::Free, step.get())) {
                            step.release();
                            page = nullptr;
                        }
                    }
                }
            } catch (const CVqException&) {
                // An error on one page is recorded and the loop moves on to the next.
                unchanged.push_back(index);
            }
            // Reached for pages with no accepted step. A failing release is swallowed so that it
            // cannot stop the remaining pages.
            if (page) {
                try {
                    VqPDPageRelease(page);
                } catch (...) {
                }
            }
        }
    } catch (const CVqException& e) {
        // Errors from the pages are handled inside the loop, so this one comes from the group or
        // the progress. Pages already cropped keep their new boxes.
        ShowError(e.Code());
        return false;
    }
    if (!unchanged.empty()) {
        // Sorted because the visiting order is not ascending; indexes 4 and 1 are listed as "2,
        // 5".
        std::set<ASInt32> sorted(unchanged.begin(), unchanged.end());
        std::string list;
        for (ASInt32 page : sorted)
            list += (list.empty() ? "" : ", ") + std::to_string(page + 1);
        const char* f = PageEditString(kStrPagesNotCropped);
        // Room for the format, the list and the terminator; the placeholder's own characters are
        // spare.
        std::vector<char> text(std::strlen(f) + list.size() + 1);
        std::snprintf(text.data(), text.size(), f, list.c_str());
        try {
            VqAVAlertNote(text.data());
        } catch (const CVqException&) {
        }
    }
    // A page that already had the requested box is not in the list, so a run that alters nothing
    // can still answer true.
    return unchanged.empty();
}

CropDialogModel::CropDialogModel(ASCab request, PDDoc doc) : mRequest(request), mDoc(doc)
{
    const ASInt32 count = VqPDDocGetNumPages(doc);
    const ASInt32 current = VqASCabGetInt(request, kPageKeyCurrentPage, 0);
    ASInt32 preview = VqASCabGetInt(request, kPageKeyPageToPreview, current);
    // A page remembered from another document is held to this one.
    if (preview >= count)
        preview = count - 1;
    mPreviewPage = preview < 0 ? 0 : preview;
    // The order decides who gives way. Opposite text is still empty for the first side of each
    // pair, so bottom and left are limited by the full page and top and right by what remains: on
    // a height of 29.7, a bottom of 20.0 cuts a top of 15.0 to 9.7.
    for (CropSide side : {kCropBottom, kCropTop, kCropLeft, kCropRight}) {
        const double v = static_cast<double>(VqASCabGetInt(request, kMarginKeys[side], 0)) / kPointsPerUnit;
        ChangeMargin(side, OneDecimal(v));
    }
}

std::string CropDialogModel::ChangeMargin(CropSide side, const std::string& text)
{
    std::size_t taken = 0;
    double v = LeadingNumber(text, &taken);
    // The whole text must be a number. Empty text passes too, since 0 characters taken equals its
    // length: it counts as 0 and the box stays empty.
    if (taken != text.size()) {
        // Not a number: the last accepted value comes back.
        mText[side] = OneDecimal(mAccepted[side]);
        return mText[side];
    }
    mText[side] = text;
    if (v < 0) {
        v = 0;
        mText[side] = "0";
    }
    // Depends on the opposite side's current text, so the same entry can be accepted or cut
    // depending on the other box.
    const double limit = Limit(side);
    if (limit < v) {
        v = limit;
        mText[side] = OneDecimal(limit);
    }
    mAccepted[side] = v;
    return mText[side];
}

// Goes through the same checks as typing: position 25 becomes "2.5" and is cut if it exceeds the
// limit.
std::string CropDialogModel::SpinTo(CropSide side, int position) { return ChangeMargin(side, OneDecimal(position / 10.0)); }

int CropDialogModel::SpinPosition(CropSide side) const
{
    // The arrows run over 0.0 to 50.0; a larger margin puts them at the top.
    const double tenths = std::trunc(mAccepted[side] * 10);
    return tenths > 500 ? 500 : tenths < 0 ? 0 : static_cast<int>(tenths);
}

// Reads the displayed text rather than the accepted value, so a limit of 9.74 shown as "9.7"
// counts as 9.7 from then on.
double CropDialogModel::Leading(CropSide side) const
{
    std::size_t taken = 0;
    const double v = LeadingNumber(mText[side], &taken);
    return v < 0 ? 0 : v;
}

std::pair<double, double> CropDialogModel::WholePageSize() const
{
    try {
        const ASFixedRect m = MediaBoxOf(mDoc, 0);
        // Widened to 64 bits because edges of opposite sign can differ by more than 32 bits hold;
        // abs below covers a box with swapped edges.
        const double width = static_cast<double>(static_cast<long long>(m.right) - m.left) / kPointsPerUnit;
        const double height = static_cast<double>(static_cast<long long>(m.top) - m.bottom) / kPointsPerUnit;
        return {std::abs(width), std::abs(height)};
    } catch (const CVqException&) {
        // A zero size brings a positive margin down to the limit instead of letting the error
        // leave the dialog.
        return {0, 0};
    }
}

// What the opposite margin leaves of the first page, whichever page the preview shows. At a height
// of 27.94 with a top of 3, the bottom may reach 24.94.
double CropDialogModel::Limit(CropSide side) const
{
    const auto [width, height] = WholePageSize();
    switch (side) {
    case kCropTop: return height - Leading(kCropBottom);
    case kCropBottom: return height - Leading(kCropTop);
    case kCropLeft: return width - Leading(kCropRight);
    default: return width - Leading(kCropLeft);
    }
}

std::string CropDialogModel::SizeLabel() const
{
    const auto [width, height] = WholePageSize();
    char text[96];
    std::snprintf(text, sizeof text, "%.2f x %.2f", width - (Leading(kCropLeft) + Leading(kCropRight)),
                  height - (Leading(kCropTop) + Leading(kCropBottom)));
    return text;
}

CropDialogModel::PreviewRects CropDialogModel::Preview(int width, int height) const
{
    PreviewRects r;
    ASFixedRect m{};
    ASFixedRect c{};
    ASInt32 turn = 0;
    try {
        const PDPage page = VqPDDocAcquirePage(mDoc, mPreviewPage);
        try {
            VqPDPageGetMediaBox(page, &m);
            VqPDPageGetCropBox(page, &c);
            turn = VqPDPageGetRotate(page);
        } catch (...) {
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
    } catch (const CVqException&) {
        return r;
    }
    // Whole points, nearest.
    const auto points = [](ASFixed v) { return static_cast<int>((static_cast<long long>(v) + 0x8000) >> 16); };
    const int pw = points(m.right) - points(m.left);
    const int ph = points(m.top) - points(m.bottom);
    // Six pixels go to a border of three on each side, so a smaller panel has nothing to draw in
    // and the rectangles stay empty.
    if (pw <= 0 || ph <= 0 || width <= 6 || height <= 6)
        return r;
    const double aspect = static_cast<double>(pw) / ph;
    const int cx = width / 2;
    const int cy = height / 2;
    // The longer page side takes the panel's length first. A 612 by 792 page in a 206 by 206 panel
    // becomes 154 by 200; in a 106 by 206 panel the width of 154 does not fit, and the last
    // correction gives 100 by 129.
    int w = width - 6;
    int h = height - 6;
    if (aspect > 1)
        h = static_cast<int>(w / aspect);
    else
        w = static_cast<int>(h * aspect);
    // A page shaped unlike the panel stays inside it all the same.
    if (h > height - 6) {
        h = height - 6;
        w = static_cast<int>(h * aspect);
    }
    if (w > width - 6) {
        w = width - 6;
        h = static_cast<int>(w / aspect);
    }
    // The far edges are the near edges plus the size, so an odd width loses no pixel to the
    // halving.
    r.page = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    const double scale = static_cast<double>(w) / pw;
    // The page drawing shows the crop box, so it goes where that box lies in
    // the media box, upright as the margins are measured.
    // Each edge measured from its own side of the media box, as the margins.
    const auto inset = [&](long long from, long long to) { return static_cast<int>(scale * std::max(0LL, to - from)); };
    // Pixels count downward, so the top edge comes from the upper crop edge. Min and max accept a
    // crop box with swapped edges, and inset holds a crop edge outside the media box to the page's
    // edge.
    r.shown = {r.page[0] + inset(points(m.left), points(std::min(c.left, c.right))),
               r.page[1] + inset(points(std::max(c.top, c.bottom)), points(m.top)),
               r.page[2] - inset(points(std::max(c.left, c.right)), points(m.right)),
               r.page[3] - inset(points(m.bottom), points(std::min(c.top, c.bottom)))};
    // The inner remainders bring negative turns into 0 to 359: a turn of 90 gives 270, -90 gives
    // 90, and 0 stays 0.
    r.rotation = static_cast<ASInt16>((360 - ((turn % 360) + 360) % 360) % 360);
    const auto marginPoints = [&](CropSide side) {
        const double fixed = std::trunc(Leading(side) * kPointsPerUnit);
        return static_cast<int>((static_cast<long long>(fixed) + 0x8000) >> 16);
    };
    // Uses the text being edited, not the page's crop box. In the 154-pixel-wide example a left
    // margin of 2.5 is 71 points, which moves the left edge in by 17 pixels.
    r.kept = {r.page[0] + static_cast<int>(scale * marginPoints(kCropLeft)),
              r.page[1] + static_cast<int>(scale * marginPoints(kCropTop)),
              r.page[2] - static_cast<int>(scale * marginPoints(kCropRight)),
              r.page[3] - static_cast<int>(scale * marginPoints(kCropBottom))};
    return r;
}

DialogAnswer CropDialogModel::Ok(const RangeGroupState& group)
{
    // A refused range returns before any margin is written to the request.
    const DialogAnswer range = CropRangeOk(mRequest, group);
    if (range != DialogAnswer::Ok)
        return range;
    for (CropSide side : {kCropTop, kCropBottom, kCropLeft, kCropRight}) {
        // A text of 2.5 is stored as 4644282, the fraction of the 16.16 unit being cut.
        const double fixed = std::trunc(Leading(side) * kPointsPerUnit);
        VqASCabPutInt(mRequest, kMarginKeys[side],
                      static_cast<ASInt32>(std::fmax(std::fmin(fixed, 2147483647.0), -2147483648.0)));
    }
    double top = 0;
    // Runs after the margins are stored, so a refused Top text keeps the dialog open with the
    // request already updated.
    const vq::ui::ExchangeCheck check = vq::ui::ParseReal(mText[kCropTop], top);
    if (!check.ok) {
        VqAVAlertNote(check.message.c_str());
        return DialogAnswer::StayOpen;
    }
    return DialogAnswer::Ok;
}

}  // namespace pageedit
