/*
 * Turns a page-range text into part files by running one parser over it in three passes.
 * RangeTokenizer cuts the text into tokens, Parse matches them to ranges, and Span does what the
 * current pass wants: count the parts, map pages to parts, or feed the writer. The counters and
 * flags are set back at the start of each Parse, so the passes meet the same part boundaries.
 * ComputeParts must run before WriteParts, because the build pass stops at a part above the count
 * it found.
 */
#include "plugins/V5PageEdit/SplitEngineByRange.h"

#include <limits>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/Fragment.h"
#include "plugins/V5PageEdit/PageEditStrings.h"

namespace pageedit {

using namespace vq::hft;
using Kind = RangeTokenizer::Kind;

namespace {

bool SameLetter(char c, char upper) { return c == upper || c == upper - 'A' + 'a'; }

}  // namespace

RangeTokenizer::Token RangeTokenizer::Next()
{
    while (mPos < mText.size() && mText[mPos] == ' ')
        ++mPos;
    if (mPos >= mText.size())
        return {Kind::End};
    const char c = mText[mPos];
    if (c >= '0' && c <= '9') {
        constexpr ASInt32 kMax = std::numeric_limits<ASInt32>::max();
        ASInt32 value = 0;
        for (; mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9'; ++mPos) {
            const ASInt32 digit = mText[mPos] - '0';
            // The test comes before the multiplication so that the value cannot overflow: at
            // 214748364 a digit 7 still gives 2147483647, while a digit 8 finds the limit at
            // 214748363 and sticks at the maximum. Further digits leave it there.
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
        return {Kind::Number, value};
    }
    switch (c) {
    case ',': ++mPos; return {Kind::Comma};
    case '-': ++mPos; return {Kind::Dash};
    case ';': ++mPos; return {Kind::Semicolon};
    case '\n':
    case '\r': ++mPos; return {Kind::Error};
    default: break;
    }
    if (SameLetter(c, 'E')) {
        ++mPos;
        MatchRest("VENS");
        return {Kind::Evens};
    }
    if (SameLetter(c, 'O')) {
        ++mPos;
        MatchRest("DDS");
        return {Kind::Odds};
    }
    return {Kind::Error};
}

// Stops at the first letter that differs and leaves it unread: after "EVX" the X is the next
// token, an error.
void RangeTokenizer::MatchRest(const char* rest)
{
    for (; *rest && mPos < mText.size() && SameLetter(mText[mPos], *rest); ++rest)
        ++mPos;
}

void RangeTokenizer::MatchAgain(Kind keyword)
{
    const char first = keyword == Kind::Evens ? 'E' : 'O';
    if (mPos < mText.size() && SameLetter(mText[mPos], first)) {
        ++mPos;
        MatchRest(keyword == Kind::Evens ? "VENS" : "DDS");
    }
}

// Defined here, where Fragment is complete, because the unique_ptr member has to be able to
// destroy it.
SplitEngineByRange::SplitEngineByRange() = default;
SplitEngineByRange::~SplitEngineByRange() = default;

bool SplitEngineByRange::ComputeParts()
{
    // The outcome is not looked at: a text that fails part-way leaves the count at the parts met
    // before the failure, and the build pass judges the text again.
    Parse(Pass::Count);
    mPartCount = mCounted;
    return true;
}

bool SplitEngineByRange::AssignPages()
{
    Parse(Pass::Assign);
    return true;
}

bool SplitEngineByRange::WriteParts()
{
    mWriter = std::make_unique<Fragment>(*this);
    const Outcome outcome = Parse(Pass::Build);
    bool written = false;
    if (outcome == Outcome::End) {
        written = FinishPart();
    } else {
        try {
            VqAVAlertNote(PageEditString(kStrInvalidSplitRange));
        } catch (...) {
        }
    }
    mWriter.reset();
    return written;
}

// Only notes that a boundary was passed; the next Span opens the part. A second ";" sets the same
// flag again, and a trailing one is never acted on.
void SplitEngineByRange::NextPart()
{
    if (mPartHasPages)
        mPending = true;
}

SplitEngineByRange::Outcome SplitEngineByRange::Parse(Pass pass)
{
    mPending = false;
    mPartHasPages = false;
    mRunning = 0;
    mCurrentPart = 1;
    mCounted = 0;
    const Outcome failed = pass == Pass::Build ? Outcome::BuildFailure : Outcome::OutOfRange;
    RangeTokenizer tokens(mOptions.pageRange);
    for (;;) {
        const auto first = tokens.Next();
        if (first.kind == Kind::Semicolon) {
            NextPart();
            continue;
        }
        if (first.kind == Kind::End)
            return Outcome::End;
        if (first.kind != Kind::Number)
            return Outcome::Error;
        const ASInt32 a = first.number;
        const auto second = tokens.Next();
        if (second.kind == Kind::Comma || second.kind == Kind::Semicolon || second.kind == Kind::End) {
            if (!Span(pass, a, a))
                return failed;
            if (second.kind == Kind::Semicolon)
                NextPart();
            if (second.kind == Kind::End)
                return Outcome::End;
            continue;
        }
        if (second.kind != Kind::Dash)
            return Outcome::Error;
        const auto third = tokens.Next();
        if (third.kind != Kind::Number)
            return Outcome::Error;
        const ASInt32 b = third.number;
        const auto fourth = tokens.Next();
        const ASInt32 step = a <= b ? 1 : -1;
        if (fourth.kind == Kind::Comma || fourth.kind == Kind::Semicolon || fourth.kind == Kind::End) {
            if (a <= b) {
                if (!Span(pass, a, b))
                    return failed;
            } else {
                // Each page is its own span, so the pages reach the writer in falling order: "6-4"
                // gives 6, 5, 4.
                for (ASInt32 i = a;; i -= 1) {
                    if (!Span(pass, i, i))
                        return failed;
                    if (i == b)
                        break;
                }
            }
            if (fourth.kind == Kind::Semicolon)
                NextPart();
            if (fourth.kind == Kind::End)
                return Outcome::End;
            continue;
        }
        if (fourth.kind != Kind::Evens && fourth.kind != Kind::Odds)
            return Outcome::Error;
        tokens.MatchAgain(fourth.kind);
        const int parity = fourth.kind == Kind::Evens ? 0 : 1;
        for (ASInt32 i = a;; i += step) {
            // A page beyond the document fails its span, so the walk over a
            // huge range ends at the document's end.
            if (i % 2 == parity && !Span(pass, i, i))
                return failed;
            if (i == b)
                break;
        }
        const auto fifth = tokens.Next();
        if (fifth.kind == Kind::Semicolon)
            NextPart();
        else if (fifth.kind == Kind::End)
            return Outcome::End;
        else if (fifth.kind != Kind::Comma)
            return Outcome::Error;
    }
}

bool SplitEngineByRange::Span(Pass pass, ASInt32 first, ASInt32 last)
{
    if (pass != Pass::Build && (first < 1 || last > mPageCount))
        return false;
    // The boundary is acted on only now that a page follows it. In the build pass the earlier part
    // is saved first, under its own number, before mCurrentPart moves on.
    if (mPending) {
        mPending = false;
        if (pass == Pass::Build && !FinishPart())
            return false;
        ++mCurrentPart;
        mRunning = 0;
    }
    mPartHasPages = true;
    switch (pass) {
    case Pass::Count:
        mCounted = mCurrentPart;
        return true;
    case Pass::Assign:
        // For "1,4-6;8-9" page 6 gets part 1, index 3, and page 8 gets part 2, index 0. A page
        // named twice keeps the later place.
        for (ASInt32 k = first; k <= last; ++k) {
            mPageToPart[k - 1] = mCurrentPart;
            mPageToIndex[k - 1] = mRunning++;
        }
        return true;
    case Pass::Build:
        if (mCurrentPart > mPartCount)
            return false;
        if (!mWriter->IsStarted() && !mWriter->Start(mCurrentPart))
            return false;
        if (!mWriter->AddPages(first, last - first + 1))
            return false;
        mRunning += last - first + 1;
        return true;
    }
    return false;
}

bool SplitEngineByRange::FinishPart()
{
    // A writer that never started has nothing to save, which counts as success; an empty text
    // therefore ends WriteParts with true.
    if (!mWriter || !mWriter->IsStarted())
        return true;
    bool saved = false;
    const std::string path = PartPath(mCurrentPart);
    if (mWriter->UpdateNavigation()) {
        if (mOptions.updateTitle)
            mWriter->SetTitle(path);
        const std::string staged = StagePart(mCurrentPart);
        saved = !staged.empty() && mWriter->Save(staged);
    }
    // Finish and Reset run even when saving failed, and both the save and Finish must succeed for
    // the part to count.
    const bool finished = mWriter->Finish();
    mWriter->Reset();
    return saved && finished;
}

}  // namespace pageedit
