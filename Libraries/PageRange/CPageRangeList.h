#pragma once
// Page ranges of a document typed as text ("1,3,5-12", "1-10odd", "even"),
// or chosen as all, odd, even, first or last pages, or given as numbers. A
// failing operation leaves its reason, in the user's words, in the message
// that callers show; the list's message is only ever overwritten, so a caller
// that reuses a list empties it (ClearMessage) before judging a new parse.
// The texts come from the module that builds the list (the program and each
// plug-in have their own wording), given as a table of messages.

#include <memory>
#include <string>
#include <vector>

// The messages of a module's build of the parser; each is a printf format
// with the argument its comment names; none may be null but decimalNumber.
// The table outlives every list made with it.
struct PageRangeMessages {
    const char* firstBelowOne;
    const char* lastBelowOne;
    const char* firstNotValid;   // %s: the starting text
    const char* lastNotValid;    // %s: the ending text
    const char* emptyText;
    const char* noPageNumber;    // %d: the page number
    const char* noPageText;      // %s: the page as typed
    const char* notWellDefined;  // %s: the whole text or the item
    // Null: "2.5" reads as its leading number 2. Otherwise a number whose
    // whole and decimal readings differ is refused with this text.
    const char* decimalNumber;
};

class CPageRangeItem {
public:
    explicit CPageRangeItem(const PageRangeMessages& messages) : texts(&messages) {}
    // Set(a, b) with the message emptied whatever it answered.
    CPageRangeItem(const PageRangeMessages& messages, int a, int b);

    // One-based ends; last may be below first (the range runs backwards).
    // False when an end is below 1; an end that fails keeps its old value.
    bool Set(int a, int b);
    // The ends as the user typed them: blanks around them are ignored and
    // each is read as its leading number.
    bool SetFromText(const char* a, const char* b);
    int GetFirst() const { return first; }
    int GetLast() const { return last; }
    const std::string& Message() const { return message; }

private:
    const PageRangeMessages* texts;
    std::string message;
    int first = 0;
    int last = 0;
};

class CPageRangeList {
public:
    // How the list was last filled.
    enum Mode : int {
        kAll = 0,
        kOdd = 1,
        kEven = 2,
        kFirst = 3,
        kLast = 4,
        kCurrent = 5,
        kParsed = 6,
        kNumbers = 7,
    };

    CPageRangeList(int pageCount, const PageRangeMessages& messages);
    CPageRangeList(const CPageRangeList&) = delete;
    CPageRangeList& operator=(const CPageRangeList&) = delete;

    // The ranges stay as they are.
    void SetPageCount(int n) { pageCount = n; }
    int GetPageCount() const { return pageCount; }
    // One of the predefined choices 0 to 4; any other, the current page
    // included (the list does not know it: callers use SetSingleRange), is
    // refused and leaves the list as it was.
    bool SetMode(int m);
    int GetMode() const { return mode; }
    bool SetSingleRange(int a, int b);
    // Single pages start, start + step, ... up to the page count; step >= 1.
    bool SetStepRange(int start, int step);
    // Parses a comma-separated list of items. Callers judge the result by
    // the message: parsing stops at the first item that fails, and the
    // ranges before it stay in the list.
    bool ParseRanges(const char* text);

    int GetCount() const { return static_cast<int>(ranges.size()); }
    // Null outside 0 to count - 1.
    const CPageRangeItem* GetAt(int i) const;
    // index is zero-based.
    bool ContainsPage(int index) const;
    void Clear();

    const std::string& Message() const { return message; }
    void ClearMessage() { message.clear(); }

private:
    std::unique_ptr<CPageRangeItem> MakeRange(int a, int b);
    std::unique_ptr<CPageRangeItem> MakeRangeFromText(const std::string& a, const std::string& b);
    bool ParseList(const std::string& text);
    bool ParseItem(const std::string& item);
    void Append(std::unique_ptr<CPageRangeItem> item) { ranges.push_back(std::move(item)); }
    void AppendPage(int k) { Append(std::make_unique<CPageRangeItem>(*texts, k, k)); }

    const PageRangeMessages* texts;
    std::string message;
    int mode = kAll;
    int pageCount = 0;
    std::vector<std::unique_ptr<CPageRangeItem>> ranges;
};
