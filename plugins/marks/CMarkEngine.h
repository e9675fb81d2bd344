#pragma once
// Turns one settings cab into marks on the selected pages of a document:
// reads placement, look and page selection, sets up a writer with a text
// state and a page list, and lets the writer mark each selected page.
// CBatesMarkEngine adds the text keys and the per-page Bates number. The
// stamp and watermark plug-ins share this code; what differs between them
// is their CMarkPolicy, chosen at run time.

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqTypes.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkWriter.h"
#include "plugins/marks/CPageRangeList.h"
#include "plugins/marks/CTextState.h"

namespace marks {

class CBPAction;
class CTextMarkWriter;

// What differs between the builds of the mark plug-ins.
class CMarkPolicy {
public:
    virtual ~CMarkPolicy() = default;
    // The progress text of a run.
    virtual std::string ProgressText() const;
    // Whether a run asks its progress for a cancel.
    virtual bool CanCancel() const { return true; }
    // The digit count Bates tokens are padded to where a caller pads them.
    virtual int BatesDigits() const { return 6; }
    // Whether the Bates tokens of dynamic text are padded to BatesDigits.
    virtual bool PadsBatesTokens() const { return false; }
    // The text of a mark that could not be written.
    virtual std::string CannotMarkText() const;
    // Whether marks are aligned in the page's displayed orientation.
    virtual bool UsePageRotation() const { return true; }
    // Whether a mark's kActionC document puts a link over the mark.
    virtual bool ReadsMarkAction() const { return false; }
};
// The policy in force (the stamp plug-in's unless set); borrowed.
const CMarkPolicy& MarkPolicy();
void SetMarkPolicy(const CMarkPolicy* policy);

// A run's progress on the status bar; a run ends it on every path.
class CMarkProgress {
public:
    virtual ~CMarkProgress() = default;
    virtual void Begin(ASInt32 duration) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetValue(ASInt32 value) = 0;
    virtual bool IsCancelled() = 0;
    virtual void End() = 0;
};

// The 14 standard fonts by kStyleStandardC.
inline constexpr int kStandardFontCount = 14;
extern const char* const kStandardFontNames[kStandardFontCount];

class CMarkEngine {
public:
    // A new cab (owned) holding kStampType.
    explicit CMarkEngine(ASInt32 stampType);
    // An existing cab, borrowed.
    explicit CMarkEngine(ASCab cab);
    virtual ~CMarkEngine();
    CMarkEngine(const CMarkEngine&) = delete;
    CMarkEngine& operator=(const CMarkEngine&) = delete;

    // Prepares, then marks every selected page.
    virtual bool ApplyToDocument(PDDoc doc, bool showProgress);
    // The same as one step of a longer run: the caller's progress advances
    // by one a page; no cancel, and the pages marked are not counted.
    bool ApplyToDocument(PDDoc doc, bool recordUndo, CBPProgress& progress);
    // Marks one page with the writer a Prepare made.
    virtual bool ApplyToPage(PDDoc doc, ASInt32 pageIndex);
    virtual bool IsPageSelected(ASInt32 pageIndex) const;
    virtual bool Prepare(PDDoc doc);
    virtual bool PreparePage(PDDoc doc, ASInt32 pageIndex);
    // Drops what a run made.
    void ReleaseAll();

    ASInt32 GetStampType() const;
    std::string GetStampName() const;
    void SetStampName(const std::string& name);
    void SetRecordUndo(bool on) { mRecordUndo = on; }
    // Off: every page is marked, the selection keys are not read.
    void SetPageSelection(bool on) { mPageSelection = on; }
    // 1 or more: the page list is for that many pages.
    void SetPageCountOverride(ASInt32 count) { mPageCountOverride = count; }
    // Borrowed; null: the host's status-bar progress.
    void SetProgress(CMarkProgress* progress) { mProgress = progress; }

    ASCab GetCab() const { return mCab; }
    const std::string& GetErrorText() const { return mErrorText; }
    CMarkWriter* GetWriter() const { return mWriter.get(); }
    CTextState* GetTextState() const { return mState.get(); }
    const CPageRangeList* GetPageList() const { return mPages.get(); }
    bool Succeeded() const { return mSuccess; }
    // The link action a Prepare read from kActionC; null without one.
    CBPAction* GetAction() const { return mAction.get(); }

protected:
    // Records a failure's text as the error and the last-error text.
    void Fail(const std::string& text);
    // The text keys (spacing, colours, size, font, outline) into w; false
    // when the font cannot be made. A refused system font is named in the
    // error only when nameSystemFont is set.
    bool ApplyTextKeys(CTextMarkWriter& w, bool nameSystemFont);
    // Marks page k with the prepared writer; false with the error recorded.
    bool MarkPage(PDDoc doc, ASInt32 k);

    ASCab mCab = nullptr;
    bool mOwned = false;
    bool mSuccess = false;
    bool mRecordUndo = false;
    bool mPageSelection = true;
    ASInt32 mPageCountOverride = -1;
    std::string mErrorText;
    std::unique_ptr<CBPDoc> mDoc;
    std::unique_ptr<CMarkWriter> mWriter;
    std::unique_ptr<CTextState> mState;
    std::unique_ptr<CPageRangeList> mPages;
    std::unique_ptr<CBPAction> mAction;
    CMarkProgress* mProgress = nullptr;

private:
    // The link of kActionC, when the policy reads it; false when an action
    // document holds an action that cannot be used.
    bool PrepareAction(PDDoc doc);
};

class CBatesMarkEngine : public CMarkEngine {
public:
    CBatesMarkEngine() : CMarkEngine(0) {}
    explicit CBatesMarkEngine(ASCab cab) : CMarkEngine(cab) {}

    bool Prepare(PDDoc doc) override;
    // Sets the page's text: prefix, its number, suffix.
    bool PreparePage(PDDoc doc, ASInt32 pageIndex) override;

    // What the Bates command sets before a run over doc, from the cab's
    // kPrefix, kStartAt, kSuffix and kCounter: the counter state and the
    // number's prefix, suffix and width.
    void BeginBatesRun(PDDoc doc);
    void SetBatesText(const std::string& prefix, const std::string& suffix, ASInt32 digits)
    {
        mPrefix = prefix;
        mSuffix = suffix;
        mDigits = digits;
    }
    const std::string& GetText() const { return mText; }

private:
    std::string mPrefix;
    std::string mSuffix;
    ASInt32 mDigits = 0;
    std::string mText;
    CTextMarkWriter* mTextWriter = nullptr;  // mWriter, typed
};

}  // namespace marks
