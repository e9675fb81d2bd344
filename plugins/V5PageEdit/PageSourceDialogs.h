#pragma once
// What the insert and replace dialogs decide, without a window: the values
// they show from the request, the boxes as the person left them, and the
// checks of OK, which write the request the operation reads. The windows
// show a state, collect it back and act on the answer.

#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"

namespace pageedit {

// The destination choices of the insert dialog (kPageKeyLastSelDestPageRB).
enum DestinationChoice : int { kDestFirst = 1, kDestLast = 2, kDestPage = 5 };

struct InsertDialogState {
    std::string sourceName;       // the source file's name
    std::string sourceCount;      // its page count
    std::string destCount;        // the document's page count
    bool before = false;          // the location list: "Before" or "After"
    bool someSourcePages = false; // "Page from:" rather than "All"
    std::string fromText = "1";
    std::string toText = "1";
    int destination = kDestPage;
    std::string destText;  // the "Page:" box
    bool PageBoxEnabled() const { return destination == kDestPage; }
    bool SourceBoxesEnabled() const { return someSourcePages; }
};

// The dialog as it opens on a request that holds a source.
InsertDialogState InitInsertDialog(ASCab request);
// The source's name and count after "Browse..." chose another file.
void ShowInsertSource(ASCab request, InsertDialogState& state);
// OK: Ok, or an alert and StayOpen; StayInRange puts the focus into the
// "Page:" box.
DialogAnswer InsertDialogOk(ASCab request, const InsertDialogState& state);

// A box of digits read as a number from its start; an empty box reads 0.
ASInt32 ReadNumberBox(const std::string& text);

// The replace dialog: the run of the document to replace, the source and
// its first replacement page; the last replacement page follows.
class ReplaceDialogModel {
public:
    explicit ReplaceDialogModel(ASCab request);

    // The change handlers of the three page boxes (one-based text).
    void SetFirstToReplace(const std::string& text);
    void SetLastToReplace(const std::string& text);
    void SetFirstReplacement(const std::string& text);
    // After "Browse...", with ChooseSourceFile's answer.
    void SourceChosen(bool chosen);

    // Recomputes the last replacement page; false, showing "???", when the
    // run or the source's pages do not fit.
    bool UpdateReplacementEnd();
    DialogAnswer Ok();

    const std::string& EndLabel() const { return mEndLabel; }
    std::string SourceName() const;
    std::string SourceCountLabel() const;
    std::string DocumentName() const;
    std::string DocumentCountLabel() const { return std::to_string(mDocumentCount); }

private:
    ASCab mRequest;
    ASInt32 mFirstToReplace = 0;
    ASInt32 mLastToReplace = 0;
    ASInt32 mFirstReplacement = 0;
    ASInt32 mLastReplacement = 0;
    ASInt32 mDocumentCount = 0;
    ASInt32 mSourceCount = 0;
    std::string mDocumentPath;
    bool mSourceChosen = false;
    std::string mEndLabel = "???";
};

// Whether the source is the document's own file: the same file by device
// and inode (a link or another spelling too), or the same text when either
// cannot be looked at.
bool IsSameDocument(const std::string& source, const std::string& document);

}  // namespace pageedit
