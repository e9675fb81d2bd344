/*
 * Turns page selections, given as a preset choice, numbers or text, into a list of one-based
 * ranges. CPageRangeItem checks a pair of page numbers by itself; CPageRangeList adds the check
 * against the page count and keeps the message of a refusal. A new selection clears the old ranges
 * before it is checked, except that SetStampOn leaves them alone for an unknown choice.
 * ParseRanges splits text at commas and ParseTerm decides what each piece means. Ranges may
 * overlap or run backwards, and ContainsPage allows for both.
 */
#include "plugins/marks/CPageRangeList.h"

#include <cctype>

namespace marks {

namespace {

// Messages are cut to what their 256-character field holds.
constexpr std::size_t kMaxMessage = 255;
// A term's pieces are read up to this many characters.
constexpr std::size_t kMaxPiece = 255;

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only the first %s is replaced. The value is inserted as plain text, so a %s typed by the user
// stays as it is.
std::string Fill(const char* pattern, const std::string& value)
{
    std::string out = pattern;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

}  // namespace

// Nine digits give at most 999999999, which fits an ASInt32, so the sum cannot overflow. "12abc"
// gives 12, "-3" gives -3 and "1234567890" gives 123456789.
ASInt32 ReadDecimal(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    ASInt32 value = 0;
    for (int digits = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (digits++ < kMaxDecimalDigits)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// A refusal sets the message and leaves the earlier pages in place.
bool CPageRangeItem::SetPages(ASInt32 first, ASInt32 last)
{
    if (first <= 0) {
        mMessage = "The start page must be greater than or equal to one.";
        return false;
    }
    if (last <= 0) {
        mMessage = "The end page  must be greater than or equal to one.";
        return false;
    }
    mFirst = first;
    mLast = last;
    return true;
}

bool CPageRangeItem::SetFromText(const std::string& firstText, const std::string& lastText)
{
    const std::string a = Trim(firstText);
    const std::string b = Trim(lastText);
    const ASInt32 first = ReadDecimal(a);
    const ASInt32 last = ReadDecimal(b);
    // ReadDecimal gives 0 for a text without digits and for "0" alike, so both end here. A
    // negative number goes on to SetPages, which refuses it with its own message.
    if (first == 0) {
        mMessage = Fill("The start page %s must be a number.", a).substr(0, kMaxMessage);
        return false;
    }
    if (last == 0) {
        mMessage = Fill("The end page %s must be a number.", b).substr(0, kMaxMessage);
        return false;
    }
    return SetPages(first, last);
}

// A document without pages starts with an empty list. mKind stays 0, the value of SetStampOn's
// choice for all pages.
CPageRangeList::CPageRangeList(ASInt32 pageCount) : mPageCount(pageCount)
{
    CPageRangeItem all;
    if (all.SetPages(1, pageCount > 0 ? pageCount : 1) && pageCount > 0)
        mRanges.push_back(all);
}

void CPageRangeList::SetMessage(std::string text)
{
    if (text.size() > kMaxMessage)
        text.resize(kMaxMessage);
    mMessage = std::move(text);
}

const CPageRangeItem* CPageRangeList::GetAt(ASInt32 index) const
{
    return index >= 0 && index < GetCount() ? &mRanges[static_cast<std::size_t>(index)] : nullptr;
}

bool CPageRangeList::ContainsPage(ASInt32 index) const
{
    for (const CPageRangeItem& r : mRanges) {
        // The ends are one-based and index is zero-based, hence the - 1. A range from 5 to 3 gives
        // low 2 and high 4.
        const ASInt32 low = std::min(r.GetFirst(), r.GetLast()) - 1;
        const ASInt32 high = std::max(r.GetFirst(), r.GetLast()) - 1;
        if (index >= low && index <= high)
            return true;
    }
    return false;
}

bool CPageRangeList::AddValidated(ASInt32 first, ASInt32 last)
{
    CPageRangeItem item;
    if (!item.SetPages(first, last)) {
        SetMessage(item.GetMessage());
        return false;
    }
    // Both ends are compared with the page count, because a backward range has its highest page
    // first.
    if (first > mPageCount) {
        SetMessage("The start page " + std::to_string(first) + " is greater than the number of pages in the document.");
        return false;
    }
    if (last > mPageCount) {
        SetMessage("The end page " + std::to_string(last) + " is greater than the number of pages in the document.");
        return false;
    }
    mRanges.push_back(item);
    return true;
}

bool CPageRangeList::AddValidatedText(const std::string& firstText, const std::string& lastText)
{
    CPageRangeItem item;
    if (!item.SetFromText(firstText, lastText)) {
        SetMessage(item.GetMessage());
        return false;
    }
    if (item.GetFirst() > mPageCount) {
        // The message quotes the text as it was typed, not the number read from it.
        SetMessage(Fill("The start page %s is greater than the number of pages in the document.", firstText));
        return false;
    }
    if (item.GetLast() > mPageCount) {
        SetMessage(Fill("The end page %s is greater than the number of pages in the document.", lastText));
        return false;
    }
    mRanges.push_back(item);
    return true;
}

// Adds each odd or even page between the ends as a range of its own, keeping the direction: 2 to 9
// odd gives 3, 5, 7, 9, and 9 to 2 odd gives 9, 7, 5, 3. Equal ends take the second branch, which
// adds the page if its parity fits and nothing otherwise.
void CPageRangeList::AddParity(ASInt32 first, ASInt32 last, bool odd)
{
    const auto wanted = [odd](ASInt32 page) { return (page % 2 != 0) == odd; };
    CPageRangeItem item;
    if (first < last) {
        for (ASInt32 p = wanted(first) ? first : first + 1; p <= last; p += 2)
            if (item.SetPages(p, p))
                mRanges.push_back(item);
    } else {
        for (ASInt32 p = wanted(first) ? first : first - 1; p >= last && p >= 1; p -= 2)
            if (item.SetPages(p, p))
                mRanges.push_back(item);
    }
}

bool CPageRangeList::SetStampOn(ASInt32 choice)
{
    if (choice < 0 || choice > 5)
        return false;
    mRanges.clear();
    // The choice itself becomes the kind, so choice 5 has the same value as kParsed.
    mKind = choice;
    CPageRangeItem item;
    switch (choice) {
    case 0:
        if (item.SetPages(1, mPageCount))
            mRanges.push_back(item);
        break;
    case 1:
    case 2:
        // With five pages, choice 1 gives 1, 3, 5 and choice 2 gives 2, 4.
        for (ASInt32 p = choice == 1 ? 1 : 2; p <= mPageCount; p += 2)
            if (item.SetPages(p, p))
                mRanges.push_back(item);
        break;
    case 3:
        if (item.SetPages(1, 1))
            mRanges.push_back(item);
        break;
    case 4:
        if (item.SetPages(mPageCount, mPageCount))
            mRanges.push_back(item);
        break;
    default: break;
    }
    return true;
}

// The list is cleared first, so a refused range leaves it empty.
bool CPageRangeList::SetSingleRange(ASInt32 first, ASInt32 last)
{
    mKind = kSingle;
    mRanges.clear();
    return AddValidated(first, last);
}

bool CPageRangeList::SetEvery(ASInt32 first, ASInt32 step)
{
    mKind = kSingle;
    mRanges.clear();
    if (first > mPageCount) {
        SetMessage("The start page " + std::to_string(first) + " is greater than the number of pages in the document.");
        return false;
    }
    if (step < 1)
        step = 1;
    CPageRangeItem item;
    // p is wider than ASInt32 so that adding a large step cannot overflow. With 10 pages, first 2
    // and step 3 give 2, 5, 8. Values below 1 are passed over, as SetPages refuses them.
    for (long long p = first; p <= mPageCount; p += step)
        if (item.SetPages(static_cast<ASInt32>(p), static_cast<ASInt32>(p)))
            mRanges.push_back(item);
    return true;
}

bool CPageRangeList::ParseTerm(const std::string& term)
{
    if (term.empty())
        return false;
    const std::size_t dash = term.find('-');
    if (dash == std::string::npos) {
        // Only the start of the term is compared, so "odd pages" works like "odd".
        if (term.rfind("odd", 0) == 0) {
            AddParity(1, mPageCount, true);
            return true;
        }
        if (term.rfind("even", 0) == 0) {
            AddParity(1, mPageCount, false);
            return true;
        }
        // A single number is a range with equal ends.
        if (AddValidatedText(term, term))
            return true;
    } else {
        const std::string firstText = term.substr(0, std::min(dash, kMaxPiece));
        const std::string lastText = term.substr(dash + 1, kMaxPiece);
        // The parity word is looked for after the dash. In "2-9 odd" the last text is "9 odd",
        // from which ReadDecimal still takes 9. If both words occur, odd wins.
        const bool odd = lastText.find("odd") != std::string::npos;
        const bool even = lastText.find("even") != std::string::npos;
        if (!odd && !even) {
            if (AddValidatedText(firstText, lastText))
                return true;
        } else {
            CPageRangeItem item;
            const std::size_t before = mRanges.size();
            // AddValidatedText is used here for its checks and messages. The range it appended is
            // copied and taken off again, then AddParity puts the single pages in its place.
            if (AddValidatedText(firstText, lastText)) {
                item = mRanges.back();
                mRanges.resize(before);
                AddParity(item.GetFirst(), item.GetLast(), odd);
                return true;
            }
        }
    }
    return false;
}

bool CPageRangeList::ParseRanges(const std::string& text)
{
    mKind = kParsed;
    mRanges.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma != std::string::npos && piece.size() > kMaxPiece)
            piece.resize(kMaxPiece);
        // Terms accepted before a refused one stay in the list, so callers have to look at the
        // result. An empty text or a trailing comma ends in an empty term and gives false.
        if (!ParseTerm(piece))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

}  // namespace marks
