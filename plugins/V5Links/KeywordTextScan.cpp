// The page's text elements under the keyword's rectangles, matched word by
// word against the keyword. Matching changes no element, so the page's
// content is never written back.
#include "plugins/V5Links/KeywordSearch.h"

#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/V5Links/LinksPlugIn.h"

namespace v5links {

namespace {

using namespace vq::hft;

constexpr ASInt32 kPDEText = 1, kPDEContainer = 12, kPDEGroup = 17;
constexpr int kMaxDepth = 32;  // nested containers and groups followed

// Gathers a page's text elements and counts the keyword's words in those that touch the
// rectangles. An object serves one ProcessPage call: mTexts is not emptied between calls, and its
// elements belong to the content released at the end.
class CPageTextElementList {
public:
    CPageTextElementList(PDDoc doc, std::vector<ASFixedRect> rects) : mDoc(doc), mRects(std::move(rects)) {}

    // The number of words of the keyword matched on the page.
    int ProcessPage(ASInt32 page, const std::string& keyword)
    {
        PDPage p = nullptr;
        PDEContent content = nullptr;
        int matches = 0;
        try {
            p = VqPDDocAcquirePage(mDoc, page);
            content = VqPDPageAcquirePDEContent(p, PlugInIdentity());
            Collect(content, 0);
            // Testing whole runs first spares the character-by-character scan for elements with no
            // run near a rectangle.
            for (PDEObject text : mTexts)
                if (AnyRunInRects(text))
                    matches += MatchKeyword(text, keyword);
        } catch (const CVqException&) {
        }
        // Reached after an error too, so whatever was acquired before it is still released, the
        // content before its page. Matches counted up to the error are returned.
        try {
            if (content)
                VqPDPageReleasePDEContent(p, PlugInIdentity());
            if (p)
                VqPDPageRelease(p);
        } catch (const CVqException&) {
        }
        return matches;
    }

private:
    // Walks nested containers and groups depth first, so texts are listed in content order; the
    // depth limit bounds the recursion.
    void Collect(PDEContent content, int depth)
    {
        const ASInt32 n = VqPDEContentGetNumElems(content);
        for (ASInt32 i = 0; i < n; ++i) {
            const PDEElement e = VqPDEContentGetElem(content, i);
            const ASInt32 type = VqPDEGetType(reinterpret_cast<PDEObject>(e));
            if (type == kPDEText)
                mTexts.push_back(reinterpret_cast<PDEObject>(e));
            else if (depth < kMaxDepth && type == kPDEContainer)
                Collect(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(e)), depth + 1);
            else if (depth < kMaxDepth && type == kPDEGroup)
                Collect(VqPDEGroupGetContent(reinterpret_cast<PDEGroup>(e)), depth + 1);
        }
    }
    // flags says what index counts: 1 for a run, as in AnyRunInRects, and 2 for a single
    // character, as in MatchKeyword.
    bool InRects(PDEObject text, ASUns32 flags, ASInt32 index)
    {
        ASFixedRect box{};
        VqPDETextGetBBox(reinterpret_cast<PDEText>(text), flags, index, &box);
        for (const ASFixedRect& r : mRects)
            if (RectsIntersect(box, r))
                return true;
        return false;
    }
    bool AnyRunInRects(PDEObject text)
    {
        const ASInt32 runs = VqPDETextGetNumRuns(reinterpret_cast<PDEText>(text));
        for (ASInt32 i = 0; i < runs; ++i)
            if (InRects(text, 1, i))
                return true;
        return false;
    }
    int MatchKeyword(PDEObject element, const std::string& keyword)
    {
        const auto text = reinterpret_cast<PDEText>(element);
        const ASInt32 n = VqPDETextGetNumBytes(text);
        std::vector<std::string> words;
        const std::string folded = vq::sys::FoldCase(keyword);
        for (std::size_t at = 0; at < folded.size();) {
            // Without a further blank, find returns npos and min turns it into the end of the
            // string; doubled blanks yield no word.
            const std::size_t end = std::min(folded.find(' ', at), folded.size());
            if (end > at)
                words.push_back(folded.substr(at, end - at));
            at = end + 1;
        }
        int matches = 0;
        for (ASInt32 i = 0; i < n;) {
            // Only the character at which a word would start must touch a rectangle; the rest of
            // the word may lie outside.
            if (!InRects(element, 2, i)) {
                ++i;
                continue;
            }
            std::size_t advance = 1;
            // The words are tried in the keyword's order and the first match wins. For "Red Car"
            // at the text "CAR", "red" fails, "car" matches, and the scan moves on by 3, so
            // matched characters are not counted twice.
            for (const std::string& w : words) {
                std::string read;
                // Near the end of the element the read stops early instead of asking for
                // characters past n.
                for (ASInt32 k = 0; k < static_cast<ASInt32>(w.size()) && i + k < n; ++k) {
                    ASUns8 c[8] = {};
                    VqPDETextGetText(text, 2, i + k, c);
                    read += static_cast<char>(c[0]);
                }
                if (vq::sys::FoldCase(read) == w) {
                    ++matches;
                    advance = w.size();
                    break;
                }
            }
            i += static_cast<ASInt32>(advance);
        }
        return matches;
    }

    PDDoc mDoc;
    std::vector<ASFixedRect> mRects;
    std::vector<PDEObject> mTexts;
};

}  // namespace

ASInt16 ColorKeywordText(PDDoc doc, ASInt32 page, const ASFixedRect* rects, ASInt32 count, const char* keyword,
                         ASCab)
{
    // Missing input gives the same 1 as a finished scan, so the result says nothing about matches;
    // the count from ProcessPage is dropped.
    if (!doc || !rects || !keyword)
        return 1;
    std::vector<ASFixedRect> boxes;
    // Puts each rectangle's sides in order, with left below right and bottom below top: one given
    // with left 300 and right 100 becomes 100 to 300.
    for (ASInt32 i = 0; i < count; ++i)
        boxes.push_back({std::min(rects[i].left, rects[i].right), std::max(rects[i].top, rects[i].bottom),
                         std::max(rects[i].left, rects[i].right), std::min(rects[i].top, rects[i].bottom)});
    CPageTextElementList(doc, std::move(boxes)).ProcessPage(page, keyword);
    return 1;
}

}  // namespace v5links
