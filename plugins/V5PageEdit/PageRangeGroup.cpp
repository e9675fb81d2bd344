#include "plugins/V5PageEdit/PageRangeGroup.h"

#include <algorithm>
#include <vector>

#include "Libraries/PageRange/CPageRangeList.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRequests.h"

namespace pageedit {

using namespace vq::hft;

namespace {

void WriteParity(ASCab request, const RangeGroupState& group)
{
    VqASCabPutInt(request, kPageKeyLastSelRangeType, group.parity);
    VqASCabPutBool(request, kPageKeyOddPage, group.parity != kEvenOnly);
    VqASCabPutBool(request, kPageKeyEvenPage, group.parity != kOddOnly);
}

// The range text of a choice on OK. Page counts are 32-bit in every dialog.
std::string ChoiceText(PageDialog dialog, ASCab request, const RangeGroupState& group)
{
    // Rotate reads a missing page count as 1 for All and Last, the others as 0.
    const ASInt32 countDefault = dialog == PageDialog::Rotate ? 1 : 0;
    const ASInt32 count = VqASCabGetInt(request, kPageKeyDestPagesCount, countDefault);
    switch (group.choice) {
    case kRangeAll: return "1-" + std::to_string(count);
    case kRangeFirst: return "1";
    case kRangeLast: return std::to_string(count);
    case kRangeSelection: return RequestText(request, kPageKeyPageRange);
    case kRangeCurrent: return std::to_string(VqASCabGetInt(request, kPageKeyCurrentPage, 0) + 1);
    case kRangePages: return group.rangeText;
    default: return std::string();
    }
}

// Steps 1 to 3 of every OK: the choice, the odd/even list and the text go
// into the request; the text is checked by the caller.
std::string CollectGroup(PageDialog dialog, ASCab request, const RangeGroupState& group)
{
    const std::string text = ChoiceText(dialog, request, group);
    if (group.choice >= 0)
        VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, group.choice);
    if (dialog != PageDialog::Crop)
        WriteParity(request, group);
    PutRequestText(request, kPageKeyPageRange, text);
    return text;
}

// Parses text for the request's page count; false after showing the
// parser's message.
bool ParseChecked(ASCab request, const std::string& text, CPageRangeList& list)
{
    list.SetPageCount(VqASCabGetInt(request, kPageKeyDestPagesCount, 0));
    list.ParseRanges(text.c_str());
    if (list.Message().empty())
        return true;
    VqAVAlertNote(list.Message().c_str());
    return false;
}

bool CoversEveryPage(const CPageRangeList& list)
{
    for (ASInt32 page = 0; page < list.GetPageCount(); ++page)
        if (!list.ContainsPage(page))
            return false;
    return true;
}

// The pages the list selects with the group's parity, an item written high
// to low selecting none; each page once.
std::vector<bool> ChosenPages(const CPageRangeList& list, int parity)
{
    std::vector<bool> chosen(static_cast<std::size_t>(std::max(0, list.GetPageCount())), false);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPageRangeItem* item = list.GetAt(i);
        for (ASInt32 p = item->GetFirst(); p <= item->GetLast(); ++p) {
            const bool odd = p % 2 != 0;
            if ((odd && parity != kEvenOnly) || (!odd && parity != kOddOnly))
                if (p >= 1 && p <= list.GetPageCount())
                    chosen[static_cast<std::size_t>(p - 1)] = true;
        }
    }
    return chosen;
}

}  // namespace

RangeGroupState InitRangeGroup(PageDialog dialog, ASCab request)
{
    RangeGroupState g;
    g.parity = VqASCabGetInt(request, kPageKeyLastSelRangeType, 0);
    if (g.parity < kEvenAndOdd || g.parity > kEvenOnly)
        g.parity = kEvenAndOdd;
    g.pageCountLabel = std::to_string(VqASCabGetInt(request, kPageKeyDestPagesCount, 0));
    const std::string stored = RequestText(request, kPageKeyPageRange);
    const ASInt32 code = VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, 4);
    const auto valid = [](ASInt32 c) { return c >= kRangeAll && c <= kRangePages ? c : -1; };
    switch (dialog) {
    case PageDialog::Crop:
        g.selectionEnabled = code == kRangeSelection;
        g.choice = valid(code);
        g.rangeText = stored;
        break;
    case PageDialog::Rotate: {
        g.selectionEnabled = code == kRangeSelection;
        g.choice = valid(VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, 0));
        if (g.choice == kRangePages)
            g.rangeText = stored;
        break;
    }
    case PageDialog::Delete:
        g.selectionEnabled = code == kRangeSelection && !stored.empty();
        g.choice = g.selectionEnabled ? kRangeSelection : kRangeCurrent;
        break;
    case PageDialog::Extract:
        g.choice = code == kRangeCurrent ? kRangeCurrent : kRangePages;
        if (g.choice == kRangePages)
            g.rangeText = stored;
        break;
    }
    // A disabled Selection radio cannot stay chosen.
    if (g.choice == kRangeSelection && !g.selectionEnabled)
        g.choice = -1;
    return g;
}

int RotateAngleIndex(ASCab request)
{
    switch (VqASCabGetInt(request, kPageKeyRotateAngle, 0)) {
    case 180: return 1;
    case 270: return 2;
    default: return 0;
    }
}

DialogAnswer DeleteDialogOk(ASCab request, const RangeGroupState& group)
{
    const std::string text = CollectGroup(PageDialog::Delete, request, group);
    CPageRangeList list(0, PageEditRangeMessages());
    if (!ParseChecked(request, text, list))
        return DialogAnswer::StayInRange;
    // The odd/even choice plays no part here: a range over every page is
    // refused even when the parity would leave some.
    if (CoversEveryPage(list)) {
        VqAVAlertNote(PageEditString(kStrAllPagesDelete));
        return DialogAnswer::StayInRange;
    }
    return VqAVAlertConfirm(PageEditString(kStrConfirmDelete)) ? DialogAnswer::Ok : DialogAnswer::Cancel;
}

DialogAnswer ExtractDialogOk(ASCab request, const RangeGroupState& group, bool deleteAfter)
{
    const std::string text = CollectGroup(PageDialog::Extract, request, group);
    CPageRangeList list(0, PageEditRangeMessages());
    if (!ParseChecked(request, text, list))
        return DialogAnswer::StayInRange;
    const std::vector<bool> chosen = ChosenPages(list, group.parity);
    std::size_t count = 0;
    for (bool c : chosen)
        count += c ? 1 : 0;
    if (deleteAfter) {
        // The pages that would go are those chosen with the parity applied:
        // taking them all would leave the document without a page.
        const bool all = !chosen.empty() && count == chosen.size();
        if (all || (group.parity == kEvenAndOdd && CoversEveryPage(list))) {
            VqAVAlertNote(PageEditString(kStrAllPagesDelete));
            return DialogAnswer::StayInRange;
        }
    } else if (count == 0) {
        VqAVAlertNote(PageEditString(kStrNoPagesToExtract));
        return DialogAnswer::StayOpen;
    }
    VqASCabPutBool(request, kPageKeyDeleteAfterExtract, deleteAfter ? 1 : 0);
    return DialogAnswer::Ok;
}

DialogAnswer RotateDialogOk(ASCab request, const RangeGroupState& group, int angleIndex)
{
    const std::string text = CollectGroup(PageDialog::Rotate, request, group);
    static const ASInt32 kAngles[] = {90, 180, 270};
    if (angleIndex >= 0 && angleIndex < 3)
        VqASCabPutInt(request, kPageKeyRotateAngle, kAngles[angleIndex]);
    CPageRangeList list(0, PageEditRangeMessages());
    if (!ParseChecked(request, text, list))
        return DialogAnswer::StayInRange;
    return VqAVAlertConfirm(PageEditString(kStrConfirmRotate)) ? DialogAnswer::Ok : DialogAnswer::StayOpen;
}

DialogAnswer CropRangeOk(ASCab request, const RangeGroupState& group)
{
    const std::string text = CollectGroup(PageDialog::Crop, request, group);
    CPageRangeList list(0, PageEditRangeMessages());
    if (!ParseChecked(request, text, list))
        return DialogAnswer::StayInRange;
    WriteParity(request, group);
    return DialogAnswer::Ok;
}

}  // namespace pageedit
