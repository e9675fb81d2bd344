#pragma once
// Split by page ranges: "," separates the ranges of one part file, ";" the
// part files ("1,4-6;8-9;"). A range is a page, "a-b" (b below a: the pages
// from a down to b), or "a-b EVENS" / "a-b ODDS" (the keyword's letters in
// any case, as many as are typed: "E" is EVENS). The text is read twice:
// once to map the pages, once to build the parts with one writer.

#include <memory>
#include <string>

#include "plugins/V5PageEdit/SplitEngine.h"

namespace pageedit {

class Fragment;

// The tokens of a page-range text, read from the start.
class RangeTokenizer {
public:
    enum class Kind { Number, Comma, Dash, Semicolon, Evens, Odds, End, Error };
    struct Token {
        Kind kind = Kind::End;
        ASInt32 number = 0;  // for Number: numbers beyond the type read as its largest value
    };

    explicit RangeTokenizer(const std::string& text) : mText(text) {}
    // Skips blanks (the space only) before the token. A line break is an
    // error and is consumed; any other character that starts no token is an
    // error and is not.
    Token Next();
    // The keyword's letters once more, right at the read position (blanks
    // are not skipped): "1-10 EE;" reads as EVENS.
    void MatchAgain(Kind keyword);

private:
    void MatchRest(const char* rest);

    const std::string& mText;
    std::size_t mPos = 0;
};

class SplitEngineByRange : public SplitEngine {
public:
    enum class Outcome { End, Error, OutOfRange, BuildFailure };

    SplitEngineByRange();
    ~SplitEngineByRange() override;

protected:
    // The parts: those that receive pages, however many ";" separate them
    // (runs of ";" are one separator, and leading or trailing ones add no
    // part).
    bool ComputeParts() override;
    bool AssignPages() override;
    // Builds the parts; the text's last part ends at its end, with or
    // without a final ";". A text that turns out invalid shows the range
    // message: parts closed before stay, the one being built is not saved.
    bool WriteParts() override;

private:
    enum class Pass { Count, Assign, Build };
    Outcome Parse(Pass pass);
    bool Span(Pass pass, ASInt32 first, ASInt32 last);
    void NextPart();
    bool FinishPart();

    std::unique_ptr<Fragment> mWriter;
    ASInt32 mRunning = 0;
    ASInt32 mCounted = 0;
    bool mPending = false;
    bool mPartHasPages = false;
};

}  // namespace pageedit
