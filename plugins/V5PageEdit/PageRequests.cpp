/*
 * Turns a page selection into range text kept in the request, and turns such text back into page
 * indexes for an operation. StoreSelection writes the text, SelectedPages parses it against the
 * request's page count and odd/even flags, and DistinctPagesDescending flattens the result. Texts
 * count pages from one and the vectors from zero, so each crossing adds or subtracts one.
 */
#include "plugins/V5PageEdit/PageRequests.h"

#include <cstring>
#include <functional>
#include <set>

#include "Libraries/PageRange/CPageRangeList.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditStrings.h"

namespace pageedit {

using namespace vq::hft;

std::string RequestText(ASCab request, const char* key)
{
    if (!request || !VqASCabKnown(request, key))
        return std::string();
    const char* text = VqASCabGetString(request, key);
    // Building a std::string from a null pointer is undefined, so null becomes an empty text.
    return text ? text : "";
}

void PutRequestText(ASCab request, const char* key, const std::string& text)
{
    // The cab takes the block; a growable copy, so a long range is never cut.
    char* block = static_cast<char*>(VqASMemAlloc(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    VqASCabPutString(request, key, block);
}

// A run is opened with "first-" and closed only when a gap or the end is met: {0,4,5} grows as
// "1-", "1-1,5-", "1-1,5-6".
std::string SelectionRangeText(const std::vector<ASInt32>& selected)
{
    std::string text;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const ASInt32 page = selected[i] + 1;
        if (i == 0) {
            text += std::to_string(page) + "-";
        } else if (selected[i] != selected[i - 1] + 1) {
            text += std::to_string(selected[i - 1] + 1) + ",";
            text += std::to_string(page) + "-";
        }
    }
    if (!selected.empty())
        text += std::to_string(selected.back() + 1);
    return text;
}

bool StoreSelection(ASCab request, const std::vector<ASInt32>& selected)
{
    // Without a selection the earlier choice stays, but the range text is still overwritten with
    // an empty one.
    if (!selected.empty())
        VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, kRangeSelection);
    const std::string text = SelectionRangeText(selected);
    PutRequestText(request, kPageKeyPageRange, text);
    return !text.empty();
}

RequestPages SelectedPages(ASCab request, ASInt32 defaultPageCount)
{
    RequestPages out;
    const ASInt32 count = VqASCabGetInt(request, kPageKeyDestPagesCount, defaultPageCount);
    // A missing parity flag counts as set, so a request without both keys keeps odd and even
    // pages.
    const bool odd = VqASCabGetBool(request, kPageKeyOddPage, 1) != 0;
    const bool even = VqASCabGetBool(request, kPageKeyEvenPage, 1) != 0;
    CPageRangeList list(count, PageEditRangeMessages());
    const std::string text = RequestText(request, kPageKeyPageRange);
    if (!text.empty() && !list.ParseRanges(text.c_str()) && !list.Message().empty()) {
        out.message = list.Message();
        return out;
    }
    for (int i = 0; i < list.GetCount(); ++i) {
        const CPageRangeItem* item = list.GetAt(i);
        std::vector<ASInt32> pages;
        // Parity is tested on the one-based number before the shift: "1-4" with odd pages only
        // gives 0 and 2.
        for (ASInt32 p = item->GetFirst(); p <= item->GetLast(); ++p)
            if (p % 2 != 0 ? odd : even)
                pages.push_back(p - 1);
        // Pushed even when no page was kept, so items stay in step with the ranges as written.
        out.items.push_back(std::move(pages));
    }
    return out;
}

// Overlapping ranges repeat pages in SelectedPages; the set merges them, so "1-3,2-5" gives
// 4,3,2,1,0.
std::vector<ASInt32> DistinctPagesDescending(const RequestPages& pages)
{
    std::set<ASInt32, std::greater<>> distinct;
    for (const auto& item : pages.items)
        distinct.insert(item.begin(), item.end());
    return std::vector<ASInt32>(distinct.begin(), distinct.end());
}

}  // namespace pageedit
