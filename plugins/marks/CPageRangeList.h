#pragma once
// Which pages get a mark: ranges of one-based pages, filled from the
// stamp-on choices, a page-range text ("1-3,7", "even", "2-9 odd"), one
// range or every n-th page, refusing what does not fit the document with a
// message the user sees. Another class than the host's page-range list of
// the same name (the print dialog's), hence the marks' namespace.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace marks {

class CPageRangeItem {
public:
    // Both at least 1; the first may be above the last.
    bool SetPages(ASInt32 first, ASInt32 last);
    // Each text trimmed and read as a decimal number.
    bool SetFromText(const std::string& firstText, const std::string& lastText);
    ASInt32 GetFirst() const { return mFirst; }
    ASInt32 GetLast() const { return mLast; }
    ASInt32 GetPageCount() const { return mLast - mFirst + 1; }
    const std::string& GetMessage() const { return mMessage; }

private:
    std::string mMessage;
    ASInt32 mFirst = 0;
    ASInt32 mLast = 0;
};

class CPageRangeList {
public:
    // The last selection applied.
    enum Kind { kParsed = 5, kSingle = 6 };

    // Every page of a document of pageCount pages.
    explicit CPageRangeList(ASInt32 pageCount);

    // 0 all, 1 odd, 2 even, 3 first, 4 last, 5 none; false for any other
    // choice (list unchanged).
    bool SetStampOn(ASInt32 choice);
    // True when every term was accepted; parsing stops at the first refused.
    bool ParseRanges(const std::string& text);
    bool SetSingleRange(ASInt32 first, ASInt32 last);
    // first, first + step, ... up to the page count; step at least 1.
    bool SetEvery(ASInt32 first, ASInt32 step);
    // Whether zero-based index lies in a range, in either order of its ends.
    bool ContainsPage(ASInt32 index) const;
    ASInt32 GetCount() const { return static_cast<ASInt32>(mRanges.size()); }
    const CPageRangeItem* GetAt(ASInt32 index) const;
    const std::string& GetMessage() const { return mMessage; }
    ASInt32 GetKind() const { return mKind; }
    ASInt32 GetPageCount() const { return mPageCount; }

private:
    bool AddValidated(ASInt32 first, ASInt32 last);
    bool AddValidatedText(const std::string& firstText, const std::string& lastText);
    // Refused terms leave their own message (an empty term none).
    bool ParseTerm(const std::string& term);
    void AddParity(ASInt32 first, ASInt32 last, bool odd);
    void SetMessage(std::string text);

    std::string mMessage;
    ASInt32 mKind = 0;
    ASInt32 mPageCount = 0;
    std::vector<CPageRangeItem> mRanges;
};

// A leading decimal number: blanks and a sign allowed, digits up to the
// first other character, 0 when there are none. Only the first
// kMaxDecimalDigits digits count; the rest are passed over.
inline constexpr int kMaxDecimalDigits = 9;
ASInt32 ReadDecimal(const std::string& text);

// The named colours of the mark dialogs (0x00BBGGRR), "(none)" first.
struct NamedColor {
    const char* name;
    ASInt32 color;
};
inline constexpr NamedColor kNamedColors[] = {
    {"(none)", 0x000000}, {"Black", 0x000000},  {"White", 0xFFFFFF}, {"Grey", 0x7F7F7F},
    {"Red", 0x0000FF},    {"Orange", 0x007FFF}, {"Yellow", 0x00FFFF}, {"Green", 0x00FF00},
    {"Cyan", 0xFFFF00},   {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF},
};

}  // namespace marks
