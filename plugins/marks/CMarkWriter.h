#pragma once
// The base of every object that writes one mark (text, a page of another
// PDF, an image) into one page: the target document, the placement, in
// front of or behind the page's content, opacity and a border. Marks are
// written as raw content text, each added as a content stream of its own
// before the page's content (index -1) or after it (index kInFront).
//
// A writer is configured through its setters, then asked to write page after
// page. It keeps no page between calls, and no operation throws: a raised
// error becomes a false result (the page writers also keep its message as
// the error text).

#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

class CBPAction;
class CBPDoc;
class CTextState;

class CMarkWriter {
public:
    static constexpr ASInt32 kBehind = -1;
    static constexpr ASInt32 kInFront = 0x7FFFFFFE;

    // DrawBox's modes.
    enum BoxMode { kBoxStroke = 0, kBoxFill = 1, kBoxTopLine = 2 };

    CMarkWriter() = default;
    virtual ~CMarkWriter() = default;
    CMarkWriter(const CMarkWriter&) = delete;
    CMarkWriter& operator=(const CMarkWriter&) = delete;

    // Borrowed; every page operation fails while it is null.
    virtual void SetDocument(CBPDoc* doc) { mDoc = doc; }
    // The base writes nothing.
    virtual bool WriteToPage(ASInt32 pageIndex);

    void SetTextState(CTextState* state) { mTextState = state; }
    void SetUnderlay(bool behind) { mIndex = behind ? kBehind : kInFront; }
    void SetOpacity(double opacity) { mFillOpacity = mStrokeOpacity = opacity; }
    void SetFillOpacity(double opacity) { mFillOpacity = opacity; }
    void SetStrokeOpacity(double opacity) { mStrokeOpacity = opacity; }
    // Ignored when not above 0.
    void SetBorderWidth(double width);
    void SetBorderColor(double r, double g, double b);
    // 0 solid, 1 to 4 dashes, 5 solid; ignored outside 0..5.
    void SetBorderDash(ASInt32 style);
    // Borrowed; a valid action puts a Link annotation over each mark.
    void SetLinkAction(CBPAction* action) { mLinkAction = action; }
    // Ignored when negative.
    void SetLinkBorderWidth(ASInt32 width);
    // 0 solid, 1 [3], 2 [2], 3 [2 1], 4 [3 5], 5 [2 3]; ignored outside 0..5.
    void SetLinkBorderDash(ASInt32 style);
    const PDLinkAnnotBorder& GetLinkBorder() const { return mLinkBorder; }
    // When on, changes to the active viewer document's pages are recorded
    // as undo steps.
    void SetRecordUndo(bool on) { mRecordUndo = on; }

    CBPDoc* GetDocument() const { return mDoc; }
    CTextState* GetTextState() const { return mTextState; }
    ASInt32 GetInsertionIndex() const { return mIndex; }
    double GetBorderWidth() const { return mBorderWidth; }
    ASInt32 GetBorderDash() const { return mBorderDash; }
    bool GetRecordUndo() const { return mRecordUndo; }
    const std::string& GetGStateName() const { return mGStateName; }
    const std::string& GetErrorText() const { return mErrorText; }

    // Adds one content stream holding text to the page dictionary, before
    // the page's content (kBehind) or after it (kInFront), recording an undo
    // step when asked. An empty text adds nothing and succeeds.
    bool AddContentStream(CosDoc doc, CosObj page, const std::string& text, ASInt32 index);
    // Adds " q " before the page's content and " Q " after it.
    bool BracketPageContents(ASInt32 pageIndex);

    // The content text of one box (modes stroke and fill) or of a line along
    // its top edge, mapped through matrix; empty and false when the line
    // width is not above 0.
    static bool DrawBox(std::string& out, const ASFixedRect& rect, const ASFixedMatrix& matrix, double lineWidth,
                        ASInt32 dash, double r, double g, double b, BoxMode mode, const std::string& gstateName);
    // The dash operator of a style for lines of width lineWidth; solid gives
    // `solid`.
    static std::string DashText(ASInt32 style, double lineWidth, const char* solid);
    // "%.2f g " (or "G ") when r, g and b are equal, else "rg "/"RG ".
    static std::string ColorText(double r, double g, double b, bool fill);

    // Adds a Link annotation with the link border and action over rect
    // (page space) after the page's last annotation; false without a valid
    // link action.
    bool AddLinkAnnot(const ASFixedRect& rect, PDPage page);

    // The page's Resources: its own, or the nearest inherited one through
    // Parent, or a new dictionary put on the page.
    bool GetPageResources(ASInt32 pageIndex, CosObj* resources);
    // prefix followed by the smallest n from 0 to 9999 that dict lacks.
    static bool FindFreeResourceName(std::string& name, const char* prefix, CosObj dict);
    // An ExtGState with the writer's opacities under a free "VqGS" name,
    // kept as the graphics-state name.
    bool AddOpacityGState(ASInt32 pageIndex);

protected:
    // The core document of mDoc, or null.
    CosDoc WriterCosDoc() const;
    // The opacity graphics state added to page, named among its effective
    // resources.
    bool AddOpacityGState(PDPage page);
    // The same, raising the error instead.
    void PutOpacityGState(PDPage page);
    // Puts obj among page's resources of category under name, with an undo
    // step when the writer records them.
    void AddPageResource(PDPage page, const char* category, const std::string& name, CosObj obj);
    // The message of an error code, kept as the error text (at most 255
    // bytes).
    void KeepError(ASErrorCode code);

    CBPDoc* mDoc = nullptr;
    CBPAction* mLinkAction = nullptr;
    CTextState* mTextState = nullptr;
    ASInt32 mIndex = kInFront;
    double mFillOpacity = 1.0;
    double mStrokeOpacity = 1.0;
    double mBorderWidth = 0;
    double mBorderColor[3] = {0, 0, 0};
    ASInt32 mBorderDash = 0;
    PDLinkAnnotBorder mLinkBorder{};
    bool mRecordUndo = false;
    std::string mGStateName;
    std::string mErrorText;
};

// The nearest Resources dictionary of a page dictionary through Parent
// (bounded, so a looping tree ends); a null object when there is none.
CosObj InheritedResources(CosObj pageDict);

}  // namespace marks
