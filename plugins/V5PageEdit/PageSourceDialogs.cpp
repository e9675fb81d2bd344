/*
 * Holds the logic of the insert and replace dialogs apart from their windows. The insert functions
 * fill a state from the request and, on OK, check it and write page numbers back.
 * ReplaceDialogModel instead keeps its numbers between calls and works out the end of the
 * replacement run again after each change. Boxes and messages count pages from one, while the
 * request and the model count from zero.
 */
#include "plugins/V5PageEdit/PageSourceDialogs.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageTransfer.h"

namespace pageedit {

using namespace vq::hft;

namespace {

// The arguments must match the conversions in the table's text in number, order and type, and
// strings must be passed as C strings, since they go through snprintf's variable arguments.
template <class... Args>
std::string Format(ASUns32 id, Args... args)
{
    const char* f = PageEditString(id);
    // The first pass only measures. A negative result, snprintf's sign of an error, leaves a
    // one-byte buffer.
    const int n = std::snprintf(nullptr, 0, f, args...);
    std::vector<char> buffer(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), f, args...);
    return buffer.data();
}

void Note(const std::string& text) { VqAVAlertNote(text.c_str()); }

}  // namespace

// Reading stops at the first character that is no digit: "12a" gives 12, while "-3", " 5" and an
// empty box give 0.
ASInt32 ReadNumberBox(const std::string& text)
{
    // Digits from the start; a number too long to hold stays the largest,
    // so it is out of every range rather than wrapping into one.
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // the 64-bit arithmetic cannot overflow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<ASInt32>(value);
}

InsertDialogState InitInsertDialog(ASCab request)
{
    InsertDialogState s;
    ShowInsertSource(request, s);
    s.before = VqASCabGetBool(request, kPageKeyBeforePage, 0) != 0;
    s.destCount = std::to_string(VqASCabGetInt(request, kPageKeyDestPagesCount, 0));
    // Widened before adding one, so a stored INT_MAX does not overflow.
    s.fromText = std::to_string(static_cast<long long>(VqASCabGetInt(request, kPageKeyFromPage, 0)) + 1);
    s.toText = std::to_string(static_cast<long long>(VqASCabGetInt(request, kPageKeyToPage, 0)) + 1);
    switch (VqASCabGetInt(request, kPageKeyLastSelDestPageRB, kDestFirst)) {
    case kDestFirst: s.destination = kDestFirst; break;
    case kDestLast: s.destination = kDestLast; break;
    case kDestPage:
        s.destination = kDestPage;
        s.destText = std::to_string(static_cast<long long>(VqASCabGetInt(request, kPageKeyDestPage, 0)) + 1);
        break;
    // An unknown stored code selects the page choice but, unlike kDestPage itself, fills in no
    // page number.
    default: s.destination = kDestPage; break;
    }
    // The default of 1 is not kRangePages, so a request without the key starts with the whole
    // source.
    s.someSourcePages = VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, 1) == kRangePages;
    return s;
}

// Touches only the source's name and count, so it can refresh a state without losing the other
// choices in it.
void ShowInsertSource(ASCab request, InsertDialogState& state)
{
    state.sourceName = RequestText(request, kPageKeySourceFileName);
    state.sourceCount = std::to_string(VqASCabGetInt(request, kPageKeySourcePagesCount, 0));
}

// The before flag and the radio choices are stored as they are read, even if a later check
// refuses. The page numbers are stored only at the end, when every check has passed.
DialogAnswer InsertDialogOk(ASCab request, const InsertDialogState& s)
{
    const ASInt32 sourceCount = VqASCabGetInt(request, kPageKeySourcePagesCount, 0);
    const ASInt32 destCount = VqASCabGetInt(request, kPageKeyDestPagesCount, 0);
    VqASCabPutBool(request, kPageKeyBeforePage, s.before ? 1 : 0);
    ASInt32 first = 0;
    ASInt32 last = sourceCount - 1;
    ASInt32 count = sourceCount;
    if (s.someSourcePages) {
        VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, kRangePages);
        // An empty box reads 0, which names no page of the source either.
        first = ReadNumberBox(s.fromText) - 1;
        // An empty box or "0" gives -1 and is refused; adding one again makes the message show the
        // number as read.
        if (first < 0 || first >= sourceCount) {
            Note(Format(kStrNoSourcePage, first + 1));
            return DialogAnswer::StayOpen;
        }
        last = ReadNumberBox(s.toText) - 1;
        if (last < 0 || last >= sourceCount) {
            Note(Format(kStrNoSourcePage, last + 1));
            return DialogAnswer::StayOpen;
        }
        // Both ends are included: boxes 3 and 5 give indexes 2 and 4 and a count of 3, while 5 and
        // 3 give -1 and are refused.
        count = last - first + 1;
        if (count < 1) {
            Note(PageEditString(kStrStartAfterEnd));
            return DialogAnswer::StayOpen;
        }
    } else {
        VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, kRangeAll);
    }
    ASInt32 destination = 0;
    switch (s.destination) {
    case kDestPage:
        destination = ReadNumberBox(s.destText) - 1;
        VqASCabPutInt(request, kPageKeyLastSelDestPageRB, kDestPage);
        break;
    case kDestFirst:
        destination = 0;
        VqASCabPutInt(request, kPageKeyLastSelDestPageRB, kDestFirst);
        break;
    default:
        // With no pages in the destination this is -1, which the range check below refuses; the
        // first-page choice fails there too, as 0 >= 0.
        destination = destCount - 1;
        VqASCabPutInt(request, kPageKeyLastSelDestPageRB, kDestLast);
        break;
    }
    // An empty box reads 0: a page below 1 is out of range as one above the
    // count is, never the front of the document.
    if (destination < 0 || destination >= destCount) {
        Note(Format(kStrDestinationOutOfRange, destCount));
        return DialogAnswer::StayInRange;
    }
    // These four belong together: first, last and count describe the same source run, and
    // destination is a checked index.
    VqASCabPutInt(request, kPageKeyFromPage, first);
    VqASCabPutInt(request, kPageKeyToPage, last);
    VqASCabPutInt(request, kPageKeyPagesCount, count);
    VqASCabPutInt(request, kPageKeyDestPage, destination);
    return DialogAnswer::Ok;
}

// The document's path and page count are read once here, so later changes to those keys do not
// reach the model.
ReplaceDialogModel::ReplaceDialogModel(ASCab request) : mRequest(request)
{
    mDocumentPath = RequestText(request, kPageKeyCurrentFileName);
    mDocumentCount = VqASCabGetInt(request, kPageKeyDestPagesCount, 0);
    UpdateReplacementEnd();
}

// An empty box is stored as -1, which UpdateReplacementEnd treats as not fitting.
void ReplaceDialogModel::SetFirstToReplace(const std::string& text)
{
    mFirstToReplace = ReadNumberBox(text) - 1;
    UpdateReplacementEnd();
}

void ReplaceDialogModel::SetLastToReplace(const std::string& text)
{
    mLastToReplace = ReadNumberBox(text) - 1;
    UpdateReplacementEnd();
}

void ReplaceDialogModel::SetFirstReplacement(const std::string& text)
{
    mFirstReplacement = ReadNumberBox(text) - 1;
    UpdateReplacementEnd();
}

// The request must already hold the new source's page count when chosen is true. Without a source
// the count is 0, so no run fits.
void ReplaceDialogModel::SourceChosen(bool chosen)
{
    mSourceChosen = chosen;
    mSourceCount = chosen ? VqASCabGetInt(mRequest, kPageKeySourcePagesCount, 0) : 0;
    UpdateReplacementEnd();
}

// The replacement run is as long as the replaced one. Replacing pages 3 to 5 starting from source
// page 10 gives 9 + 4 - 2 = 11, shown as "12", and fits only if the source has at least 12 pages.
bool ReplaceDialogModel::UpdateReplacementEnd()
{
    // 64-bit sums: boxes of many digits must not wrap into a fitting run.
    const long long last = static_cast<long long>(mFirstReplacement) + mLastToReplace - mFirstToReplace;
    mLastReplacement = last > INT_MAX ? INT_MAX : last < INT_MIN ? INT_MIN : static_cast<ASInt32>(last);
    const bool fits = mLastToReplace >= 0 && mFirstToReplace >= 0 && mFirstReplacement >= 0 &&
                      mLastToReplace >= mFirstToReplace && mLastToReplace < mDocumentCount &&
                      last < mSourceCount;
    // The addition cannot overflow, because a fitting end lies below mSourceCount.
    mEndLabel = fits ? std::to_string(mLastReplacement + 1) : "???";
    return fits;
}

// The source is checked first, then that it is another document, and only then the page numbers;
// the first failure ends the call with the dialog still open.
DialogAnswer ReplaceDialogModel::Ok()
{
    if (!mSourceChosen) {
        Note(PageEditString(kStrNoDocumentSelected));
        return DialogAnswer::StayOpen;
    }
    if (IsSameDocument(RequestText(mRequest, kPageKeySourceFilePath), mDocumentPath)) {
        Note(PageEditString(kStrReplaceByItself));
        return DialogAnswer::StayOpen;
    }
    if (UpdateReplacementEnd()) {
        // Written before the question is asked, so the keys keep these values even when the user
        // declines. The run's end is not stored; it follows from the count, as indexes 2 to 4 give
        // 3.
        VqASCabPutInt(mRequest, kPageKeyDestPage, mFirstToReplace);
        VqASCabPutInt(mRequest, kPageKeyFromPage, mFirstReplacement);
        VqASCabPutInt(mRequest, kPageKeyPagesCount, mLastToReplace - mFirstToReplace + 1);
        const std::string question =
            Format(kStrConfirmReplace, mFirstToReplace + 1, mLastToReplace + 1, mDocumentPath.c_str());
        return VqAVAlertConfirm(question.c_str()) ? DialogAnswer::Ok : DialogAnswer::StayOpen;
    }
    // At most one box is named, the first found past the end of its document, in the order
    // original start, original end, replacement start.
    if (static_cast<long long>(mFirstToReplace) + 1 > mDocumentCount)
        Note(Format(kStrNoOriginalPage, mFirstToReplace + 1));
    else if (static_cast<long long>(mLastToReplace) + 1 > mDocumentCount)
        Note(Format(kStrNoOriginalPage, mLastToReplace + 1));
    else if (static_cast<long long>(mFirstReplacement) + 1 > mSourceCount)
        Note(Format(kStrNoReplacementPage, mFirstReplacement + 1));
    return DialogAnswer::StayOpen;
}

// Depends on the chosen flag rather than on the key, so a file name left in the request does not
// show before a source is chosen.
std::string ReplaceDialogModel::SourceName() const
{
    return mSourceChosen ? RequestText(mRequest, kPageKeySourceFileName) : PageEditString(kStrNoFileSelected);
}

std::string ReplaceDialogModel::SourceCountLabel() const
{
    return mSourceChosen ? std::to_string(mSourceCount) : "???";
}

std::string ReplaceDialogModel::DocumentName() const { return FileNameOf(mDocumentPath); }

bool IsSameDocument(const std::string& source, const std::string& document)
{
    // An empty path identifies no file, so two empty paths do not count as the same document.
    if (source.empty() || document.empty())
        return false;
    bool same = false;
    // The return value tells whether the comparison worked, and same holds its answer. If it did
    // not work, the paths are compared as plain text.
    if (vq::sys::SameFile(source, document, same))
        return same;
    return source == document;
}

}  // namespace pageedit
