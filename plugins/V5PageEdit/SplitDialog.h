#pragma once
// What the split dialog decides, without a window: the boxes as they open
// on the split options, which of them are enabled, and the checks of
// "Split", which write the options the engine reads.

#include <string>

#include "core/hft/VqTypes.h"

namespace pageedit {

struct SplitDialogState {
    ASInt32 method = -1;  // the chosen method radio: 0, 2 or 3; -1 none
    std::string pagesBox;
    std::string lowerBox;
    std::string upperBox;
    std::string rangeBox;
    bool fastWebView = true;
    bool updateNavigation = true;
    bool showProgress = false;
    bool pageByPage = false;
    bool updateTitle = false;
    ASInt32 bookmarkState = 0;
    std::string baseName;
    bool useFileName = true;
    ASInt32 nameOption = 2;  // -1: nothing selected
    std::string firstNumber;
    bool otherFolder = false;
    std::string folder;

    bool PagesEnabled() const { return method == 0; }
    bool LevelsEnabled() const { return method == 2; }
    bool RangeEnabled() const { return method == 3; }
    bool BaseNameEnabled() const { return !useFileName; }
    bool NumberEnabled() const { return nameOption == 2 || nameOption == 3; }
    bool FolderEnabled() const { return otherFolder; }
};

// The dialog as it opens: only the boxes of the stored method are filled.
SplitDialogState InitSplitDialog(ASCab request);

enum class SplitAnswer { Ok, FocusNameList, FocusFolder, FocusPages, Stay };
// "Split": the checks in order, each refusal shown in a note; on Ok the
// options are written. Stay without a message when there is no active
// document.
SplitAnswer SplitDialogOk(ASCab request, const SplitDialogState& state);

// The leading integer of a box ("12abc" reads 12); fallback when it starts
// with no number.
ASInt32 ReadLeadingNumber(const std::string& text, ASInt32 fallback);

}  // namespace pageedit
