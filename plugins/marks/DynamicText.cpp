/*
 * Replaces tokens in mark text with page numbers, file facts, dates and document information.
 * SetBatesRun prepares the one shared BatesState, and ExpandDynamicTextTokens walks the token
 * table and asks GetDynamicTextValue for each value by index. Bracketed tokens carry their own
 * start number, which expansion writes into the shared startOffset before asking for the value.
 * BatesNumberText reads that same state, so the order of these calls matters.
 */
#include "plugins/marks/DynamicText.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <locale>
#include <sstream>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CPageRangeList.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/MarkNumbers.h"

namespace marks {

using namespace vq::hft;

// The position in this table is the token's index, on which kDynamicTokenNames, IsBracketed, the
// switch in GetDynamicTextValue, kTimeFormats (from 8) and kInfoKeys (from 16) all depend. Moving
// an entry means changing them together.
const char* const kDynamicTokens[kDynamicTokenCount] = {
    "$PageNo[",  "$TotalPages", "$BatchPageNo[", "$BatchTotalPages", "$BatesNo[",    "$BatesTotalPages",
    "$FileName", "$FilePath",   "$Date",         "$Time",            "$Day",         "$Month",
    "$Year",     "$Hour",       "$Min",          "$Sec",             "$PDInfoTitle", "$PDInfoSubject",
    "$PDInfoAuthor", "$PDInfoKeywords"};

const char* const kDynamicTokenNames[kDynamicTokenCount] = {
    "Page No. []", "Total pages", "Batch Page No. []", "Batch Total pages", "Bates No. []", "Bates Total pages",
    "File Name",   "File Path",   "Date",              "Time",              "Day",          "Month",
    "Year",        "Hour",        "Minute",            "Second",            "Title",        "Subject",
    "Author",      "Keywords"};

namespace {

// Indexed by token index less 8: "$Day" is token 10 and takes entry 2, "%d".
const char* const kTimeFormats[8] = {"%x", "%X", "%d", "%m", "%y", "%H", "%M", "%S"};
const char* const kInfoKeys[4] = {"Title", "Subject", "Author", "Keywords"};

std::time_t (*gClock)() = nullptr;

// Must name exactly the tokens that end in "[" in the table, since expansion looks for a number
// and "]" after these.
bool IsBracketed(int index) { return index == 0 || index == 2 || index == 4; }

std::string TimeText(const char* format)
{
    const std::time_t now = gClock ? gClock() : std::time(nullptr);
    std::tm local{};
    const std::tm* got = std::localtime(&now);
    if (!got)
        return {};
    // localtime returns a pointer to storage that a later call may overwrite, so the fields are
    // copied at once.
    local = *got;
    std::ostringstream out;
    // The user's date and time conventions, when the environment names a
    // locale this system has.
    try {
        out.imbue(std::locale(""));
    } catch (const std::exception&) {
        out.imbue(std::locale::classic());
    }
    out << std::put_time(&local, format);
    return out ? out.str() : std::string();
}

// The number text of a page token, in the plug-in's number style.
std::string NumberText(long long n)
{
    const int style = CStamperPreferences::GetNumberStyle();
    if (style <= 0)
        return Int(n);
    // Numbers outside FormatRoman's range give empty text in the roman styles. Style 1 is upper
    // case, higher styles stay lower case.
    std::string roman = n >= 0 && n <= 3999999 ? FormatRoman(static_cast<ASInt32>(n)) : std::string();
    if (style == 1)
        for (char& c : roman)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return roman;
}

}  // namespace

BatesState& Bates()
{
    static BatesState state;
    return state;
}

// startOffset is the first number less one, because the page formulas add 1. A start of 5 gives 4,
// and the first page shows 0 + 4 - 0 + 1 = 5. With counter on and 10 pages already marked it is 5
// + 10 - 1 = 14, so numbering goes on at 15. Without counter the count of marked pages starts
// again from 0.
void SetBatesRun(PDDoc doc, ASInt32 pageCount, const std::string& start, bool counter)
{
    BatesState& s = Bates();
    s.currentDoc = doc;
    s.batchOffset = 0;
    s.batchTotal = pageCount;
    s.totalPages = pageCount;
    s.firstPage = 0;
    s.currentPage = 0;
    const long long first = ReadDecimal(start);
    long long offset = counter ? first + s.pagesMarked - 1 : first - 1;
    if (!counter)
        s.pagesMarked = 0;
    // A start of 0 would give -1; it is raised to 0, so numbering begins at 1.
    if (offset < 0)
        offset = 0;
    s.startOffset = static_cast<ASInt32>(std::min<long long>(offset, 0x7FFFFFFF));
}

void SetDynamicTextClock(std::time_t (*now)()) { gClock = now; }

std::string FormatRoman(ASInt32 number)
{
    // The limit keeps the millions digit at 3 or less, so the blank symbols of the last place are
    // not reached. Zero has no digits to write and gives "".
    if (number < 0 || number > 3999999)
        return {};
    // One, five and ten of each place, from the units up.
    static const char* const kSymbols[7][3] = {{"i", "v", "x"},    {"x", "l", "c"},    {"c", "d", "m"},
                                               {"m", "v_", "x_"},  {"x_", "l_", "c_"}, {"c_", "d_", "m_"},
                                               {"m_", " ", " "}};
    std::string out;
    int divisor = 1000000;
    for (int place = 6; place >= 0; --place, divisor /= 10) {
        // Each decimal digit is written by itself from the millions down: 1994 gives "m", "cm",
        // "xc", "iv", and 4000 gives "mv_".
        const int d = (number / divisor) % 10;
        const char* const* s = kSymbols[place];
        if (d >= 1 && d <= 3) {
            for (int i = 0; i < d; ++i)
                out += s[0];
        } else if (d == 4) {
            out += s[0];
            out += s[1];
        } else if (d >= 5 && d <= 8) {
            out += s[1];
            for (int i = 0; i < d - 5; ++i)
                out += s[0];
        } else if (d == 9) {
            out += s[0];
            out += s[2];
        }
    }
    return out;
}

std::string GetDynamicTextValue(int index)
{
    const BatesState& s = Bates();
    try {
        switch (index) {
        // The page's distance from the first page plus the start number: currentPage 4, firstPage
        // 2 and startOffset 9 give 12. The leading 0LL makes the sum 64-bit, so it cannot
        // overflow.
        case 0: return NumberText(0LL + s.currentPage + s.startOffset - s.firstPage + 1);
        case 1: return NumberText(s.totalPages);
        case 2: return NumberText(0LL + s.currentPage + s.batchOffset + s.startOffset - s.firstPage + 1);
        case 3: return NumberText(s.batchTotal);
        case 4:
        case 5: {
            std::string n = NumberText(index == 4 ? 0LL + s.currentPage + s.batchOffset + s.startOffset - s.firstPage + 1
                                                  : 0LL + s.batchTotal);
            const std::size_t digits = static_cast<std::size_t>(std::max(0, MarkPolicy().BatesDigits()));
            // Zeros are added only when the policy asks for them, and a longer number is not cut:
            // with 6 digits, "42" becomes "000042".
            if (MarkPolicy().PadsBatesTokens() && n.size() < digits)
                n.insert(0, digits - n.size(), '0');
            return n;
        }
        case 6:
        case 7: {
            if (!s.currentDoc)
                return {};
            VqASFile file = VqPDDocGetFile(s.currentDoc);
            VqASPathName path = VqASFileAcquirePathName(file);
            VqASFileSys fileSys = VqASFileGetFileSys(file);
            std::string text;
            // The inner try keeps a raised service from skipping the release of the path below;
            // the value is then empty.
            try {
                if (index == 6) {
                    // The buffer is zeroed and its last byte withheld from the call, so the name
                    // stays terminated.
                    char name[1020] = {};
                    if (VqASFileSysGetNameFromPath(fileSys, path, name, sizeof name - 1) == 0)
                        text = name;
                } else if (char* shown = VqASFileSysDisplayStringFromPath(fileSys, path)) {
                    text = shown;
                    VqASMemFree(shown);
                }
            } catch (const CVqException&) {
                text.clear();
            }
            VqASFileSysReleasePath(fileSys, path);
            return text;
        }
        default: break;
        }
        if (index >= 8 && index <= 15)
            return TimeText(kTimeFormats[index - 8]);
        if (index >= 16 && index <= 19) {
            if (!s.currentDoc)
                return {};
            const CBPDoc doc(s.currentDoc);
            return doc.GetInfoText(kInfoKeys[index - 16]);
        }
    } catch (const CVqException&) {
    }
    // Reached for an index outside the table and after a service raised.
    return {};
}

// Tokens are handled in table order, each through the whole text. The startOffset of the last
// bracketed token stays in the shared state afterwards, so numbers asked for later,
// BatesNumberText's included, build on it. The leading "$" keeps "$TotalPages" from matching
// inside "$BatchTotalPages".
std::string ExpandDynamicTextTokens(const std::string& text)
{
    std::string work = text;
    for (int index = 0; index < kDynamicTokenCount; ++index) {
        const std::string token = kDynamicTokens[index];
        // Scanning resumes after each inserted value: a value is never read
        // as text again, so one holding a token cannot repeat forever.
        for (std::size_t from = 0;;) {
            const std::size_t at = work.find(token, from);
            if (at == std::string::npos)
                break;
            std::size_t end = at + token.size();
            if (IsBracketed(index)) {
                Bates().startOffset = 0;
                const std::size_t close = work.find(']', end);
                // A missing "]" or empty brackets end the search for this token: that occurrence
                // and later ones stay as typed, and startOffset is left at 0.
                if (close == std::string::npos || close == end)
                    break;
                // The offset must be set before the value is asked for. On the first page "p.
                // $PageNo[5]" stores 4 and becomes "p. 5".
                Bates().startOffset = ReadDecimal(work.substr(end, close - end)) - 1;
                end = close + 1;
            }
            const std::string value = GetDynamicTextValue(index);
            work.replace(at, end - at, value);
            from = at + value.size();
        }
    }
    return work;
}

bool HasPageNumberToken(const std::string& text)
{
    // Only the opening part is looked for, so a token without its "]" counts too, although
    // expansion leaves it unchanged.
    return text.find("$PageNo[") != std::string::npos || text.find("$BatchPageNo[") != std::string::npos ||
           text.find("$BatesNo[") != std::string::npos;
}

bool HasBatchTotalToken(const std::string& text)
{
    return text.find("$BatchTotalPages") != std::string::npos || text.find("$BatesTotalPages") != std::string::npos;
}

bool HasBatesToken(const std::string& text) { return text.find("$BatesNo[") != std::string::npos; }

std::string BatesNumberText(const std::string& prefix, ASInt32 digits, const std::string& suffix)
{
    const BatesState& s = Bates();
    // Decimal whatever the number style, and without batchOffset. currentPage 11, firstPage 10 and
    // startOffset 99 give 101, which 6 digits turn into "000101".
    std::string number = Int(0LL + s.currentPage + s.startOffset - s.firstPage + 1);
    if (digits > 0 && number.size() < static_cast<std::size_t>(digits))
        number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    return prefix + number + suffix;
}

}  // namespace marks
