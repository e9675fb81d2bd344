#pragma once
// A text selection: words of one page named by their place in the page's
// word list (content order). The list is found once, on first use, by a
// word finder with UTF-16 output that the selection owns.

#include <vector>

#include "core/hft/VqTypes.h"

class CVqPDWordFinder;

class CVqPDTextSelect {
public:
    // Takes a reference on the page; false when it cannot.
    CVqPDTextSelect(PDPage page, std::vector<PDTextSelectRange> ranges, ASInt16 option);
    ~CVqPDTextSelect();
    CVqPDTextSelect(const CVqPDTextSelect&) = delete;
    CVqPDTextSelect& operator=(const CVqPDTextSelect&) = delete;

    // Whether the constructor got its page reference.
    bool HoldsPage() const { return holdsPage_; }
    PDPage Page() const { return page_; }
    // The page's number when the selection was made.
    ASInt32 PageNumber() const { return pageNum_; }
    const std::vector<PDTextSelectRange>& Ranges() const { return ranges_; }

    // The page's words, found on first use; none when the walk failed.
    void GetWords();
    ASInt32 NumWords() const { return numWords_; }
    PDWord Word(ASInt32 i) const { return words_[i]; }
    // Whether word i belongs to one of the ranges.
    bool FindRange(ASInt32 i) const;
    // The quad of what the ranges select of word i: the whole word, or part
    // of it where a range begins (firstOffset) or ends (endOffset) inside
    // it, both counted in the word's UTF-16 units.
    void SelectedQuad(ASInt32 i, ASFixedQuad* quad) const;
    // One range per word whose quad's box meets the rectangle, edges
    // included; false when none does.
    bool SetToWordsInRect(const ASFixedRect& rect);

    // The box of a quad.
    static ASFixedRect QuadBox(const ASFixedQuad& quad);

private:
    PDPage page_;
    ASInt32 pageNum_;
    bool holdsPage_ = false;
    std::vector<PDTextSelectRange> ranges_;
    ASInt16 option_;
    CVqPDWordFinder* finder_ = nullptr;
    PDWord* words_ = nullptr;
    ASInt32 numWords_ = 0;
};
