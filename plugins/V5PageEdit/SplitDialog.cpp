/*
 * Turns the stored split options into the contents of the dialog's boxes, and the boxes back into
 * options, without touching a window. InitSplitDialog reads the request once as the dialog opens;
 * SplitDialogOk runs its checks on the collected state and writes the request only after the last
 * of them has passed. Numbers travel as the text the user typed and are read by ReadLeadingNumber
 * when they are checked or stored.
 */
#include "plugins/V5PageEdit/SplitDialog.h"

#include <algorithm>
#include <limits>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/SplitEngine.h"

namespace pageedit {

using namespace vq::hft;

// Skips blanks and tabs, takes one sign, then reads digits up to the first other character: " -5x"
// gives -5, while "abc", "-" and an empty box give the fallback.
ASInt32 ReadLeadingNumber(const std::string& text, ASInt32 fallback)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return fallback;
    long long value = 0;
    // The limit is applied after each digit, so a long row of digits cannot overflow: 99999999999
    // stops at 2147483647. Its negative also fits the result type.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), std::numeric_limits<ASInt32>::max());
    return static_cast<ASInt32>(negative ? -value : value);
}

SplitDialogState InitSplitDialog(ASCab request)
{
    SplitDialogState s;
    // A stored method that matches no case leaves method at -1 and all four method boxes empty.
    const ASInt32 method = VqASCabGetInt(request, kOLMPSMSplitOperation, 0);
    switch (method) {
    case kSplitByPages:
        s.method = method;
        s.pagesBox = std::to_string(VqASCabGetInt(request, kOLMPSMPagesPerFile, 1));
        break;
    case kSplitByBookmarks:
        s.method = method;
        s.lowerBox = std::to_string(VqASCabGetInt(request, kOLMPSMBookmarkLowerLevel, 1));
        s.upperBox = std::to_string(VqASCabGetInt(request, kOLMPSMBookmarkUpperLevel, 1));
        break;
    case kSplitByRange:
        s.method = method;
        s.rangeBox = RequestText(request, kOLMPSMPageRange);
        break;
    default: break;
    }
    s.fastWebView = VqASCabGetBool(request, kOLMPSMFastWebView, 1) != 0;
    s.updateNavigation = VqASCabGetBool(request, kOLMPSMUpdateNavigationalElements, 1) != 0;
    s.pageByPage = VqASCabGetBool(request, kOLMPSMPageByPageCopy, 0) != 0;
    s.updateTitle = VqASCabGetBool(request, kOLMPSMUpdateTitle, 0) != 0;
    s.showProgress = VqASCabGetBool(request, kOLMPSMShowProgressReport, 0) != 0;
    s.bookmarkState = VqASCabGetInt(request, kOLMPSMBookmarkState, 0);
    s.useFileName = VqASCabGetBool(request, kOLMPUseFileNameAsBase, 1) != 0;
    s.baseName = RequestText(request, kOLMPSMBaseFileName);
    s.nameOption = VqASCabGetInt(request, kOLMPSMOutputFilenameOptions, 2);
    s.firstNumber = std::to_string(VqASCabGetInt(request, kOLMPSMFirstFileNumber, 1));
    s.folder = RequestText(request, kOLMPSMTargetFolderName);
    s.otherFolder = !s.folder.empty();
    return s;
}

SplitAnswer SplitDialogOk(ASCab request, const SplitDialogState& s)
{
    if (s.nameOption == kNameNothing && s.method != kSplitByBookmarks) {
        VqAVAlertNote("File name option \"Nothing\" is allowed only with split by bookmarks.");
        return SplitAnswer::FocusNameList;
    }
    if (s.otherFolder) {
        vq::sys::ItemInfo info;
        if (s.folder.empty() || !vq::sys::GetItemInfo(vq::sys::NormalizeSeparators(s.folder), info) ||
            !info.isFolder) {
            VqAVAlertNote("Destination folder selected does not exist.");
            return SplitAnswer::FocusFolder;
        }
    }
    const AVDoc doc = VqAVAppGetActiveDoc();
    const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
    if (!pdDoc)
        return SplitAnswer::Stay;
    const ASInt32 pages = VqPDDocGetNumPages(pdDoc);
    // The pages box is read whatever the method. It is empty when another method was stored, and
    // then reads as 1, which passes for a document that has pages.
    const ASInt32 perFile = ReadLeadingNumber(s.pagesBox, 1);
    if (perFile < 1 || perFile > pages) {
        const std::string text = "The number " + std::to_string(perFile) + " must be between 1 and " +
                                 std::to_string(pages);
        VqAVAlertNote(text.c_str());
        return SplitAnswer::FocusPages;
    }
    const ASInt32 method = s.method < 0 ? kSplitByPages : s.method;
    // Nothing is written before this point, so a refused "Split" leaves the request as it was.
    VqASCabPutInt(request, kOLMPSMSplitOperation, method);
    std::string range = s.rangeBox;
    // A range request is stored with a closing semicolon, the mark that ends a file: "1,4-6"
    // becomes "1,4-6;" and an empty box becomes ";".
    if (method == kSplitByRange && (range.empty() || range.back() != ';'))
        range += ';';
    PutRequestText(request, kOLMPSMPageRange, range);
    VqASCabPutInt(request, kOLMPSMBookmarkLowerLevel, ReadLeadingNumber(s.lowerBox, 1));
    VqASCabPutInt(request, kOLMPSMBookmarkUpperLevel, ReadLeadingNumber(s.upperBox, 1));
    VqASCabPutInt(request, kOLMPSMPagesPerFile, perFile);
    VqASCabPutBool(request, kOLMPSMFastWebView, s.fastWebView);
    VqASCabPutBool(request, kOLMPSMUpdateNavigationalElements, s.updateNavigation);
    VqASCabPutBool(request, kOLMPSMUpdateTitle, s.updateTitle);
    VqASCabPutBool(request, kOLMPSMShowProgressReport, s.showProgress);
    VqASCabPutBool(request, kOLMPSMPageByPageCopy, s.pageByPage);
    VqASCabPutInt(request, kOLMPSMBookmarkState, s.bookmarkState);
    PutRequestText(request, kOLMPSMBaseFileName, s.baseName);
    VqASCabPutBool(request, kOLMPUseFileNameAsBase, s.useFileName);
    VqASCabPutBool(request, kOLMPSMSameAsSource, !s.otherFolder);
    std::string folder = s.folder;
    // One trailing separator is dropped, "/out/" to "/out", but a lone "/" is kept, as without it
    // the root would become an empty name.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/') && folder.size() > 1)
        folder.pop_back();
    PutRequestText(request, kOLMPSMTargetFolderName, folder);
    // With nothing selected in the list the parts are numbered.
    VqASCabPutInt(request, kOLMPSMOutputFilenameOptions, s.nameOption < 0 ? kNameNumber : s.nameOption);
    VqASCabPutInt(request, kOLMPSMFirstFileNumber, ReadLeadingNumber(s.firstNumber, 1));
    return SplitAnswer::Ok;
}

}  // namespace pageedit
