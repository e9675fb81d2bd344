/*
 * Makes text selections on one page and serves their ranges, words, quads, text and bounding box.
 * A create service checks its arguments and NewSelect returns an object holding a page reference
 * and the ranges; the words are looked up only when GetWords first runs. The enumerating services
 * then step through the whole word list and ask FindRange about each index, so results follow
 * word-list order, whatever the order of the ranges. The word count is 0 until GetWords has run,
 * so a service must call it before looping or it finds nothing.
 */
#include "core/pd/CVqPDTextSelect.h"

#include <algorithm>
#include <memory>

#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/pd/CVqPDStyle.h"
#include "core/pd/CVqPDWord.h"
#include "core/pd/CVqPDWordFinder.h"

// The page is dereferenced here, so callers must have checked it first, as CreateShort and
// CreateFull do with FindDoc.
CVqPDTextSelect::CVqPDTextSelect(PDPage page, std::vector<PDTextSelectRange> ranges, ASInt16 option)
    : page_(page), pageNum_(page->GetNumber()), ranges_(std::move(ranges)), option_(option)
{
    // A failed reference does not raise: NewSelect reads it through HoldsPage and drops the
    // object, and the destructor then leaves the page's count alone.
    holdsPage_ = page_->IncrementRefCount();
}

CVqPDTextSelect::~CVqPDTextSelect()
{
    // The word list goes back before its finder is deleted, since the finder is what releases it.
    if (finder_) {
        finder_->ReleaseWordList();
        delete finder_;
    }
    // The document may have gone first: only a page it still knows is
    // given back.
    if (holdsPage_ && CVqPDPage::FindDoc(page_))
        page_->Release();
}

void CVqPDTextSelect::GetWords()
{
    // The finder marks the lookup as done even when the walk gave no words, so a failed walk is
    // not repeated at each call.
    if (finder_)
        return;
    // The document may have been closed since the selection was made, so it is looked up again
    // rather than remembered.
    const PDDoc doc = CVqPDPage::FindDoc(page_);
    if (!doc)
        VqRaise(kVqErrBadParameter);
    finder_ = static_cast<CVqPDWordFinder*>(VqPDDocCreateWordFinderUCS(doc, option_, 2, nullptr));
    if (!finder_)
        return;
    numWords_ = finder_->AcquireWordList(pageNum_, &words_);
    // A failed walk and a page without words end alike: count 0 and no array, so loops bounded by
    // NumWords never touch words_.
    if (numWords_ <= 0) {
        numWords_ = 0;
        words_ = nullptr;
    }
}

// endWord is exclusive unless endOffset reaches into it. With firstWord 3 and endWord 5, an
// endOffset of 0 selects words 3 and 4, while an endOffset of 2 selects word 5 as well.
bool CVqPDTextSelect::FindRange(ASInt32 i) const
{
    for (const PDTextSelectRange& r : ranges_)
        if (r.firstWord <= i && (i < r.endWord || (i == r.endWord && r.endOffset > 0)))
            return true;
    return false;
}

// Needs GetWords to have run and i to be below NumWords. Only the first range that holds the word
// decides the part; later overlapping ranges are not merged in.
void CVqPDTextSelect::SelectedQuad(ASInt32 i, ASFixedQuad* quad) const
{
    const PDWord word = words_[i];
    ASInt32 from = 0;
    ASInt32 to = word->Length();
    for (const PDTextSelectRange& r : ranges_) {
        if (!(r.firstWord <= i && (i < r.endWord || (i == r.endWord && r.endOffset > 0))))
            continue;
        // The finder's text is two bytes a unit.
        if (i == r.firstWord && r.firstOffset > 0)
            from = std::min(2 * r.firstOffset, to);
        // Both offsets are clamped to the word's length in bytes. For a five-unit word (10 bytes)
        // with firstOffset 1 and endOffset 3 in the same word, from is 2 and to is 6, which covers
        // the second and third units.
        if (i == r.endWord && r.endOffset > 0)
            to = std::min(2 * r.endOffset, to);
        break;
    }
    // An end at or before the start still asks for one byte: from 6 and to 4 become 6 and 7.
    if (from == 0 && to == word->Length())
        word->GetQuad(quad);
    else
        word->GetQuadOfBytes(from, std::max(to, from + 1), quad);
}

ASFixedRect CVqPDTextSelect::QuadBox(const ASFixedQuad& q)
{
    // Takes the outer of the two corners on each side, so a slanted quad gets a box that encloses
    // it.
    return {std::min(q.tl.h, q.bl.h), std::max(q.tl.v, q.tr.v), std::max(q.tr.h, q.br.h), std::min(q.bl.v, q.br.v)};
}

// Replaces the old ranges, which are gone even if GetWords raises. The rectangle must have left <=
// right and bottom <= top for the overlap test to hold.
bool CVqPDTextSelect::SetToWordsInRect(const ASFixedRect& rect)
{
    ranges_.clear();
    GetWords();
    for (ASInt32 k = 0; k < numWords_; ++k) {
        const PDWord word = words_[k];
        for (ASInt32 q = 0; q < word->GetNumQuads(); ++q) {
            ASFixedQuad quad;
            word->GetQuad(&quad);
            const ASFixedRect box = QuadBox(quad);
            if (rect.right < box.left || box.right < rect.left || box.top < rect.bottom || rect.top < box.bottom)
                continue;
            // Zero offsets select the whole word. Neighbouring hits are not joined, so words 4 and
            // 5 give two ranges.
            ranges_.push_back({k, k + 1, 0, 0});
            break;
        }
    }
    return !ranges_.empty();
}

// Table services. Bad arguments raise without a report, except where a
// message is given.

namespace {

// Callers go on to use the checked arguments right after this call, so it must not return.
void RefuseSelect() { VqRaise(kVqErrBadParameter); }

// Gives null, without raising, when memory or the page reference cannot be had. Otherwise the
// caller owns the result.
PDTextSelect NewSelect(PDPage page, std::vector<PDTextSelectRange> ranges, ASInt16 option)
{
    auto select = std::unique_ptr<CVqPDTextSelect>(new (std::nothrow) CVqPDTextSelect(page, std::move(ranges), option));
    if (!select || !select->HoldsPage())
        return nullptr;
    return select.release();
}

PDTextSelect CreateShort(PDPage page, const PDTextSelectShortRange* ranges, ASInt32 count, ASInt16 option)
{
    // The count is checked before it is cast to size_t, where a negative one would turn into a
    // huge size.
    if (!CVqPDPage::FindDoc(page) || !ranges || count <= 0)
        RefuseSelect();
    std::vector<PDTextSelectRange> full;
    full.reserve(static_cast<size_t>(count));
    // A short range counts words, a full one names the word after the last: firstWord 4 with count
    // 3 becomes 4 to 7, that is words 4, 5 and 6.
    for (ASInt32 i = 0; i < count; ++i)
        full.push_back({ranges[i].firstWord, ranges[i].firstWord + ranges[i].count, 0, 0});
    return NewSelect(page, std::move(full), option);
}

PDTextSelect CreateFull(PDPage page, const PDTextSelectRange* ranges, ASInt32 count, ASInt16 option)
{
    if (!CVqPDPage::FindDoc(page) || !ranges || count <= 0)
        RefuseSelect();
    // The ranges are copied, so the caller's array need only last for this call.
    return NewSelect(page, std::vector<PDTextSelectRange>(ranges, ranges + count), option);
}

// The text of a word, its font, size and colour, to a procedure; the text
// is the word's UTF-16 bytes, or their host conversion.
ASBool EnumText(PDTextSelect select, PDTextSelectEnumTextProc proc, void* clientData, bool unicode)
{
    select->GetWords();
    // Both buffers are reused from word to word, so the procedure must copy any text it wants to
    // keep after it returns.
    std::vector<char> text;
    std::vector<ASUns8> host;
    for (ASInt32 i = 0; i < select->NumWords(); ++i) {
        if (!select->FindRange(i))
            continue;
        const PDWord word = select->Word(i);
        text.resize(static_cast<size_t>(word->Length()));
        word->GetString(text.data(), static_cast<ASInt32>(text.size()));
        // The style at index 0 stands for the whole word; a word without one is passed over.
        const CVqPDStyle* style = word->GetStyle(0);
        if (!style)
            continue;
        const PDFont font = style->GetPDFont();
        const ASFixed size = style->GetFontSize();
        const PDColorValue color{style->colorSpace, {style->color[0], style->color[1], style->color[2], style->color[3]}};
        ASBool go = 1;
        if (unicode) {
            go = proc(clientData, font, size, color, text.data(), static_cast<ASInt32>(text.size()));
        } else {
            const ASInt32 units = static_cast<ASInt32>(text.size() / 2);
            std::vector<ASUns16> u(static_cast<size_t>(units));
            // Units are stored low byte first: 0xE9 0x00 gives 0x00E9. The cast to ASUns8 keeps a
            // signed char from spreading its sign bit, which would give 0xFFE9.
            for (ASInt32 k = 0; k < units; ++k)
                u[k] = static_cast<ASUns16>(static_cast<ASUns8>(text[2 * k]) | static_cast<ASUns8>(text[2 * k + 1]) << 8);
            host.resize(static_cast<size_t>(units));
            // A failed conversion raises and ends the enumeration, after earlier words have
            // already been passed on.
            if (units > 0 && CVqBuiltinEncodingTables::WinAnsi().FromUnicode(u.data(), units, host.data(), units) < 0)
                CVqLibError::RaiseLast();
            go = proc(clientData, font, size, color, reinterpret_cast<const char*>(host.data()), units);
        }
        if (!go)
            return 0;
    }
    return 1;
}

}  // namespace

PDTextSelect VqPDDocCreateTextSelect(PDDoc doc, ASInt32 pageNum, const ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDDocCreateTextSelect", [&]() -> PDTextSelect {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || pageNum < 0 || !rect)
            VQ_BAD_PARAM("VqPDDocCreateTextSelect");
        const PDPage page = VqPDDocAcquirePage(doc, pageNum);
        PDTextSelect select = nullptr;
        try {
            // CreateShort refuses an empty list, so word 0 serves as a placeholder until
            // VqPDTextSelectSetToWordsInRect replaces it.
            PDTextSelectShortRange first;
            first.firstWord = 0;
            first.count = 1;
            select = VqPDTextSelectCreateWordRanges(page, &first, 1);
        } catch (const CVqException&) {
            VqPDPageRelease(page);
            throw;
        }
        // The selection has its own page reference by now, so the one acquired here can go.
        VqPDPageRelease(page);
        // Null means that no word meets the rectangle or that the selection could not be made.
        return select ? VqPDTextSelectSetToWordsInRect(select, rect) : nullptr;
    });
}

PDTextSelect VqPDTextSelectCreateRanges(PDPage page, const PDTextSelectShortRange* ranges, ASInt32 count)
{
    return VQ_SERVICE("VqPDTextSelectCreateRanges", [&]() { return CreateShort(page, ranges, count, 0); });
}

PDTextSelect VqPDTextSelectCreateWordRanges(PDPage page, const PDTextSelectShortRange* ranges, ASInt32 count)
{
    return VQ_SERVICE("VqPDTextSelectCreateWordRanges", [&]() { return CreateShort(page, ranges, count, 0); });
}

PDTextSelect VqPDTextSelectCreateRangesWithOption(PDPage page, const PDTextSelectShortRange* ranges, ASInt32 count,
                                                  ASInt16 option)
{
    return VQ_SERVICE("VqPDTextSelectCreateRangesWithOption",
                      [&]() { return CreateShort(page, ranges, count, option); });
}

PDTextSelect VqPDTextSelectCreateWordRangesWithOption(PDPage page, const PDTextSelectShortRange* ranges,
                                                      ASInt32 count, ASInt16 option)
{
    return VQ_SERVICE("VqPDTextSelectCreateWordRangesWithOption",
                      [&]() { return CreateShort(page, ranges, count, option); });
}

PDTextSelect VqPDTextSelectCreateRangesEx(PDPage page, const PDTextSelectRange* ranges, ASInt32 count)
{
    return VQ_SERVICE("VqPDTextSelectCreateRangesEx", [&]() { return CreateFull(page, ranges, count, 0); });
}

PDTextSelect VqPDTextSelectCreateRangesExWithOption(PDPage page, const PDTextSelectRange* ranges, ASInt32 count,
                                                    ASInt16 option)
{
    return VQ_SERVICE("VqPDTextSelectCreateRangesExWithOption",
                      [&]() { return CreateFull(page, ranges, count, option); });
}

void VqPDTextSelectDestroy(PDTextSelect select)
{
    VQ_SERVICE("VqPDTextSelectDestroy", [&]() {
        if (!select)
            RefuseSelect();
        delete select;
    });
}

ASInt32 VqPDTextSelectGetPageNumber(PDTextSelect select)
{
    return VQ_SERVICE("VqPDTextSelectGetPageNumber", [&]() -> ASInt32 {
        if (!select)
            RefuseSelect();
        // Asks the page for its number now, whereas PageNumber gives the one stored at creation.
        return VqPDPageGetNumber(select->Page());
    });
}

ASInt32 VqPDTextSelectGetNumRanges(PDTextSelect select)
{
    return VQ_SERVICE("VqPDTextSelectGetNumRanges", [&]() -> ASInt32 {
        if (!select)
            RefuseSelect();
        return static_cast<ASInt32>(select->Ranges().size());
    });
}

void VqPDTextSelectGetRange(PDTextSelect select, ASInt32 index, PDTextSelectRange* range)
{
    VQ_SERVICE("VqPDTextSelectGetRange", [&]() {
        if (!select || !range || index < 0 || index >= static_cast<ASInt32>(select->Ranges().size()))
            RefuseSelect();
        *range = select->Ranges()[static_cast<size_t>(index)];
    });
}

PDTextSelect VqPDTextSelectSetToWordsInRect(PDTextSelect select, const ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDTextSelectSetToWordsInRect", [&]() -> PDTextSelect {
        if (!select || !rect)
            RefuseSelect();
        if (select->SetToWordsInRect(*rect))
            return select;
        // With no word in the rectangle the selection is destroyed, so the caller must go on with
        // the returned handle and drop the old one.
        delete select;
        return nullptr;
    });
}

void VqPDTextSelectEnumQuads(PDTextSelect select, PDTextSelectEnumQuadProc proc, void* clientData)
{
    VQ_SERVICE("VqPDTextSelectEnumQuads", [&]() {
        if (!select || !proc)
            RefuseSelect();
        select->GetWords();
        // The stored number is the one GetWords looked the words up by, so it matches the quads.
        const ASInt32 pageNum = select->PageNumber();
        for (ASInt32 i = 0; i < select->NumWords(); ++i) {
            if (!select->FindRange(i))
                continue;
            ASFixedQuad quad;
            select->SelectedQuad(i, &quad);
            // A zero answer from the procedure ends the enumeration early; the service does not
            // tell its caller.
            if (!proc(clientData, pageNum, quad))
                return;
        }
    });
}

void VqPDTextSelectEnumText(PDTextSelect select, PDTextSelectEnumTextProc proc, void* clientData)
{
    VQ_SERVICE("VqPDTextSelectEnumText", [&]() {
        if (!select || !proc)
            RefuseSelect();
        EnumText(select, proc, clientData, false);
    });
}

void VqPDTextSelectEnumTextUCS(PDTextSelect select, PDTextSelectEnumTextProc proc, void* clientData)
{
    VQ_SERVICE("VqPDTextSelectEnumTextUCS", [&]() {
        if (!select || !proc)
            RefuseSelect();
        EnumText(select, proc, clientData, true);
    });
}

ASBool VqPDTextSelectEnumWords(PDTextSelect select, PDTextSelectEnumWordProc proc, void* clientData)
{
    return VQ_SERVICE("VqPDTextSelectEnumWords", [&]() -> ASBool {
        if (!select || !proc)
            RefuseSelect();
        select->GetWords();
        // The words belong to the selection's finder and are released with it, so the procedure
        // must not keep them beyond the selection's life. A selection without words answers 1.
        for (ASInt32 i = 0; i < select->NumWords(); ++i)
            if (select->FindRange(i) && !proc(clientData, select->Word(i)))
                return 0;
        return 1;
    });
}

void VqPDTextSelectGetBoundingRect(PDTextSelect select, ASFixedRect* rect)
{
    VQ_SERVICE("VqPDTextSelectGetBoundingRect", [&]() {
        if (!select || !rect)
            RefuseSelect();
        select->GetWords();
        // The first box seeds the union; starting from a zero rectangle would stretch it to the
        // origin. Boxes spanning 10 to 20 and 15 to 40 give 10 to 40. When no word is selected,
        // *rect is left as it was.
        bool first = true;
        for (ASInt32 i = 0; i < select->NumWords(); ++i) {
            if (!select->FindRange(i))
                continue;
            ASFixedQuad quad;
            select->SelectedQuad(i, &quad);
            const ASFixedRect box = CVqPDTextSelect::QuadBox(quad);
            if (first) {
                *rect = box;
                first = false;
                continue;
            }
            rect->left = std::min(rect->left, box.left);
            rect->bottom = std::min(rect->bottom, box.bottom);
            rect->top = std::max(rect->top, box.top);
            rect->right = std::max(rect->right, box.right);
        }
    });
}
