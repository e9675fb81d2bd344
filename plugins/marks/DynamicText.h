#pragma once
// Numbers and facts that change from page to page and from document to
// document in marks: the Bates counter state, the twenty dynamic-text
// tokens with their expansion, and roman numerals.

#include <ctime>
#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

// The counter state of the plug-in: what the Bates driver sets before a run
// and the engine advances. Plain values; the pages-marked count lives as
// long as the program.
struct BatesState {
    PDDoc currentDoc = nullptr;  // borrowed; the document the tokens show
    ASInt32 batchOffset = 0;
    ASInt32 batchTotal = 0;
    ASInt32 totalPages = 0;
    ASInt32 firstPage = 0;    // zero-based first page of the first range
    ASInt32 currentPage = 0;  // zero-based page being marked
    ASInt32 startOffset = 0;  // the first marked page's number less one
    ASInt32 pagesMarked = 0;
};
BatesState& Bates();

// Sets the state for a run over doc from Bates settings: start is the text
// of the first number (its length the minimum digit count), counter keeps
// counting from the pages marked before.
void SetBatesRun(PDDoc doc, ASInt32 pageCount, const std::string& start, bool counter);

inline constexpr int kDynamicTokenCount = 20;
extern const char* const kDynamicTokens[kDynamicTokenCount];
extern const char* const kDynamicTokenNames[kDynamicTokenCount];

// The value of token index (0 to 19); empty outside or when reading fails.
std::string GetDynamicTextValue(int index);
// text with every token replaced by its value. A value is never scanned
// again, so a title holding its own token is inserted once.
std::string ExpandDynamicTextTokens(const std::string& text);
bool HasPageNumberToken(const std::string& text);
bool HasBatchTotalToken(const std::string& text);
bool HasBatesToken(const std::string& text);

// Lower-case roman numeral of 0 to 3999999 ("" above); a letter followed by
// "_" stands for a thousand times its value.
std::string FormatRoman(ASInt32 number);

// prefix + the number (zero-padded to digits) + suffix of the page being
// marked.
std::string BatesNumberText(const std::string& prefix, ASInt32 digits, const std::string& suffix);

// The clock the date and time tokens read; null: the system's.
void SetDynamicTextClock(std::time_t (*now)());

}  // namespace marks
