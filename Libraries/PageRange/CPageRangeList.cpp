/*
 * Builds lists of page ranges from typed text, from predefined choices or from numbers. Typed text
 * goes from ParseRanges to ParseList, which cuts it at commas, and on to ParseItem, which turns
 * each piece into one range or a run of single pages. MakeRange and MakeRangeFromText check the
 * ends against the page count and copy a failed item's message into the list; AppendPage makes no
 * such check and reports nothing. Filling the list replaces the old ranges, but a success never
 * clears an earlier message.
 */
#include "Libraries/PageRange/CPageRangeList.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The format with one argument put in; the user's text is quoted whole.
template <typename Arg>
std::string Format(const char* format, Arg arg)
{
    // The first call only measures. The buffer gets one byte more for the terminating zero, which
    // the resize then drops.
    const int n = std::snprintf(nullptr, 0, format, arg);
    if (n <= 0)
        return format;
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, arg);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& text)
{
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && IsBlank(text[a]))
        ++a;
    while (b > a && IsBlank(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// The text's leading number as atoi reads it (blanks, a sign, digits), held
// within int: a number too large for it reads as the largest, which no
// document has as a page.
int LeadingNumber(const std::string& text)
{
    errno = 0;
    // strtoll stops at the first character that is no digit, so "10odd" gives 10, and text without
    // leading digits gives 0. Past its own range it returns the nearest limit, which the checks
    // below bring down to int.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

bool Holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Whether the text's decimal reading ("2.5", "3e1") is another number than
// its leading whole number; the text is already trimmed.
bool IsFraction(const std::string& text)
{
    // from_chars reads the C locale's decimal point whatever the process
    // locale is, and takes no blanks or plus sign: the text is trimmed and
    // strtoll reads a sign the same way below.
    const char* begin = text.c_str();
    if (*begin == '+')
        ++begin;
    double d = 0;
    const auto [end, error] = std::from_chars(begin, text.c_str() + text.size(), d);
    // Text with no readable decimal number is no fraction; judging it is left to LeadingNumber.
    if (error != std::errc() || end == begin)
        return false;
    // "2.0" passes, as both readings are 2; "2.5" (2.5 against 2) and "3e1" (30 against 3) count
    // as fractions.
    return d != static_cast<double>(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace

// The answer of Set is dropped, so an end it refuses stays 0 and the caller gets no sign of it.
CPageRangeItem::CPageRangeItem(const PageRangeMessages& messages, int a, int b) : texts(&messages)
{
    Set(a, b);
    message.clear();
}

bool CPageRangeItem::Set(int a, int b)
{
    if (a < 1) {
        message = texts->firstBelowOne;
        return false;
    }
    // Stored before b is checked: Set(3, 0) on a new item answers false with first 3 and last 0.
    first = a;
    if (b < 1) {
        message = texts->lastBelowOne;
        return false;
    }
    last = b;
    return true;
}

bool CPageRangeItem::SetFromText(const char* a, const char* b)
{
    const std::string ta = Trim(a ? a : "");
    const std::string tb = Trim(b ? b : "");
    // Must come before LeadingNumber, which would cut "2.5" to 2 unnoticed.
    if (texts->decimalNumber && (IsFraction(ta) || IsFraction(tb))) {
        message = texts->decimalNumber;
        return false;
    }
    const int na = LeadingNumber(ta);
    const int nb = LeadingNumber(tb);
    // Zero stands for "abc" and empty text as well as a typed "0". A negative number passes here
    // and is refused by Set with its own message.
    if (na == 0) {
        message = Format(texts->firstNotValid, ta.c_str());
        return false;
    }
    if (nb == 0) {
        message = Format(texts->lastNotValid, tb.c_str());
        return false;
    }
    return Set(na, nb);
}

CPageRangeList::CPageRangeList(int pageCount, const PageRangeMessages& messages) : texts(&messages), pageCount(pageCount)
{
    // Needs texts and pageCount already set, since the item made here uses both.
    SetMode(kAll);
}

bool CPageRangeList::SetMode(int m)
{
    // A refused m keeps the ranges, but the mode is kAll from here on.
    mode = kAll;
    if (m < kAll || m > kLast)
        return false;
    mode = m;
    Clear();
    switch (m) {
    case kAll: Append(std::make_unique<CPageRangeItem>(*texts, 1, pageCount)); break;
    case kOdd:
    case kEven:
        // One item for each page: with 5 pages, kOdd gives 1, 3, 5 and kEven gives 2, 4.
        for (int k = m == kOdd ? 1 : 2; k <= pageCount; k += 2)
            AppendPage(k);
        break;
    case kFirst: AppendPage(1); break;
    case kLast: AppendPage(pageCount); break;
    }
    return true;
}

bool CPageRangeList::SetSingleRange(int a, int b)
{
    mode = kNumbers;
    // The old ranges go before the new ends are checked, so a failure leaves the list empty.
    Clear();
    auto item = MakeRange(a, b);
    if (!item)
        return false;
    Append(std::move(item));
    return true;
}

bool CPageRangeList::SetStepRange(int start, int step)
{
    mode = kNumbers;
    Clear();
    if (start > pageCount) {
        message = Format(texts->noPageNumber, start);
        return false;
    }
    // A step of 0 would keep the loop below from ending.
    if (step < 1)
        step = 1;
    // Counts in long long so that adding a large step cannot overflow int. Start 2 and step 3 with
    // 10 pages give 2, 5, 8.
    for (long long k = start; k <= pageCount; k += step)
        AppendPage(static_cast<int>(k));
    return true;
}

// Returns null with the reason in message and appends nothing. Either end may be the larger, so
// both are held against the page count.
std::unique_ptr<CPageRangeItem> CPageRangeList::MakeRange(int a, int b)
{
    auto item = std::make_unique<CPageRangeItem>(*texts);
    if (!item->Set(a, b)) {
        message = item->Message();
        return nullptr;
    }
    if (a > pageCount) {
        message = Format(texts->noPageNumber, a);
        return nullptr;
    }
    if (b > pageCount) {
        message = Format(texts->noPageNumber, b);
        return nullptr;
    }
    return item;
}

std::unique_ptr<CPageRangeItem> CPageRangeList::MakeRangeFromText(const std::string& a, const std::string& b)
{
    auto item = std::make_unique<CPageRangeItem>(*texts);
    if (!item->SetFromText(a.c_str(), b.c_str())) {
        message = item->Message();
        return nullptr;
    }
    if (item->GetFirst() > pageCount) {
        // Quotes the text as it came in, with its blanks and any "odd" or "even" after the number.
        message = Format(texts->noPageText, a.c_str());
        return nullptr;
    }
    if (item->GetLast() > pageCount) {
        message = Format(texts->noPageText, b.c_str());
        return nullptr;
    }
    return item;
}

bool CPageRangeList::ParseRanges(const char* text)
{
    mode = kParsed;
    // Returns before ParseList clears the list, so the earlier ranges stay. Text of blanks alone
    // goes on and fails as a number that is not valid.
    if (!text || !*text) {
        message = texts->emptyText;
        return false;
    }
    return ParseList(text);
}

bool CPageRangeList::ParseList(const std::string& text)
{
    try {
        Clear();
        std::size_t start = 0;
        for (;;) {
            // "1,3-5" gives "1", then "3-5", where no further comma ends the loop. After a comma
            // at the end, start equals the text's length; substr allows that and gives the empty
            // piece refused below.
            const std::size_t comma = text.find(',', start);
            const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // An empty item ("1-3,,7", a comma at the end) is an error the
            // user is told of; without a message the caller would print the
            // ranges before it as if the text were whole.
            if (piece.empty()) {
                message = Format(texts->notWellDefined, text.c_str());
                return false;
            }
            if (!ParseItem(piece))
                return false;
            if (comma == std::string::npos)
                return true;
            start = comma + 1;
        }
    } catch (const std::exception&) {
        message = Format(texts->notWellDefined, text.c_str());
        return false;
    }
}

bool CPageRangeList::ParseItem(const std::string& item)
{
    try {
        // The dash is looked for before the words, so "1-10odd" is a range with a filter. In "-4"
        // the dash comes first, which leaves the starting text empty and fails.
        const std::size_t dash = item.find('-');
        if (dash != std::string::npos) {
            const std::string before = item.substr(0, dash);
            const std::string after = item.substr(dash + 1);
            auto range = MakeRangeFromText(before, after);
            if (!range)
                return false;
            const bool odd = Holds(after, "odd");
            const bool even = Holds(after, "even");
            if (!odd && !even) {
                Append(std::move(range));
                return true;
            }
            int a = range->GetFirst();
            const int b = range->GetLast();
            const bool aOdd = a % 2 != 0;
            // The first page is moved one step towards the end when its parity is wrong: "2-9odd"
            // gives 3, 5, 7, 9 and "9-2even" gives 8, 6, 4, 2. Equal ends count as backwards, so
            // "4-4odd" moves to 3, the loop does not run, and the item succeeds without adding a
            // page.
            const int step = a < b ? 1 : -1;
            if (odd && !aOdd)
                a += step;
            if (even && aOdd)
                a += step;
            if (step > 0) {
                for (long long k = a; k <= b; k += 2) {
                    auto single = MakeRange(static_cast<int>(k), static_cast<int>(k));
                    if (!single)
                        return false;
                    Append(std::move(single));
                }
            } else {
                for (long long k = a; k >= b; k -= 2) {
                    auto single = MakeRange(static_cast<int>(k), static_cast<int>(k));
                    if (!single)
                        return false;
                    Append(std::move(single));
                }
            }
            return true;
        }
        // rfind from position 0 is a test for how the item starts.
        if (item.rfind("odd", 0) == 0 || item.rfind("even", 0) == 0) {
            for (int k = Holds(item, "odd") ? 1 : 2; k <= pageCount; k += 2)
                AppendPage(k);
            return true;
        }
        // The same text serves as both ends, so "7" becomes the range 7 to 7.
        auto single = MakeRangeFromText(item, item);
        if (!single)
            return false;
        Append(std::move(single));
        return true;
    } catch (const std::exception&) {
        message = Format(texts->notWellDefined, item.c_str());
        return false;
    }
}

const CPageRangeItem* CPageRangeList::GetAt(int i) const
{
    return i >= 0 && i < GetCount() ? ranges[static_cast<std::size_t>(i)].get() : nullptr;
}

bool CPageRangeList::ContainsPage(int index) const
{
    for (const auto& r : ranges) {
        // Ends are one-based and index is zero-based. The second half of the test covers backwards
        // ranges: 9 to 5 holds indexes 4 to 8.
        const int f = r->GetFirst() - 1;
        const int l = r->GetLast() - 1;
        if ((f <= index && index <= l) || (l <= index && index <= f))
            return true;
    }
    return false;
}

// Removes only the ranges; mode and message stay.
void CPageRangeList::Clear()
{
    while (!ranges.empty())
        ranges.pop_back();
}
