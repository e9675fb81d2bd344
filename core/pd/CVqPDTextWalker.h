#pragma once
// What the word finder and the text-run finder share: a walk over the
// content of a page or form that follows the text state (style stack, font
// cache, matrices, colour) and hands every shown string to the finder.
// Positioning operators that begin new text set breakPending_; the word
// finder cuts words there, the run finder ignores it.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "core/pd/CVqContentParser.h"

class CVqPDStyle;

class CVqPDTextWalker : public CVqContentParser {
public:
    // A walk never goes deeper into nested forms than this.
    static constexpr size_t kMaxFormDepth = 64;

    explicit CVqPDTextWalker(PDDoc doc);
    ~CVqPDTextWalker() override;

    ASBool OpSaveGState() override;
    ASBool OpRestoreGState() override;
    ASBool OpConcatMatrix() override;
    ASBool OpBeginText() override;
    ASBool OpEndText() override;
    ASBool OpSetCharSpacing() override;
    ASBool OpSetWordSpacing() override;
    ASBool OpSetHorizontalScaling() override;
    ASBool OpSetLeading() override;
    ASBool OpSetFont() override;
    ASBool OpSetTextRender() override;
    ASBool OpSetTextRise() override;
    ASBool OpMoveText() override;
    ASBool OpMoveTextSetLeading() override;
    ASBool OpSetTextMatrix() override;
    ASBool OpNextLine() override;
    ASBool OpShowText() override;
    ASBool OpNextLineShowText() override { return true; }
    ASBool OpSpacingNextLineShowText() override { return true; }
    ASBool OpShowTextArray() override;
    ASBool OpSetCharWidth() override;
    ASBool OpSetCacheDevice() override;
    ASBool OpSetFillColorSpace() override;
    ASBool OpSetFillColor() override;
    ASBool OpSetFillGray() override;
    ASBool OpSetFillRGB() override;
    ASBool OpSetFillCMYK() override;
    ASBool OpMarkPoint() override { return true; }
    ASBool OpBeginMarked() override;
    ASBool OpBeginMarkedProps() override;
    ASBool OpEndMarked() override;

    CVqPDStyle* CurrentStyle() const { return style_; }

protected:
    // What a shown string did to the walk.
    enum class Shown { kDone, kFailed, kStopped };

    // The font of the current style and what the walk needs of it, found
    // once per font.
    struct FontInfo {
        PDEFont font = nullptr;
        std::string name;
        const ASInt16* widths = nullptr;
        // Every code one byte long with at most kMaxUnits units, read up
        // front into units and unitCount; else each code is asked of the
        // font as it comes.
        static constexpr int kMaxUnits = 4;
        bool simple = false;
        ASUns16 units[256][kMaxUnits] = {};
        ASUns8 unitCount[256] = {};
        // In thousandths of text space; 0 when the font has none.
        ASInt32 spaceWidth = 0;
        // The widths could not be read: every glyph counts as 0 wide.
        bool noWidths = false;
        // A Type 3 font's widths, which are in its own glyph space, turned
        // into thousandths through its FontMatrix; `widths` points here.
        ASInt16 scaledWidths[256] = {};
    };

    // A rectangle in the page's default user space.
    struct Box {
        double left, bottom, right, top;
        bool Contains(double x, double y) const { return x >= left && x <= right && y >= bottom && y <= top; }
    };
    static constexpr Box kEverywhere{-1e30, -1e30, 1e30, 1e30};

    // A string to show: `adjustment` is the TJ number after it (thousandths
    // of text space), `position` where it stands in the content.
    virtual Shown ShowString(const ASUns8* bytes, ASInt32 length, ASFixed adjustment, ASInt64 position,
                             bool inArray) = 0;

    // Opens the walk: styles from scratch (own stack only), then the content.
    ASBool OpenWalk(const CosObj* content, const CosObj* resources);
    // Drops styles and fonts, then closes the content. False when a step
    // failed.
    ASBool CloseWalk();
    // Resets the current style with the rotation and, for a form, its CTM;
    // then parses the content.
    ASBool Run(ASInt32 rotation, const ASFixedMatrix* initialCtm);
    // Acquires page `pageNum`, opens the walk on its contents and resources
    // (through the finder's Open) and runs `walk` on it, then releases it.
    // A page that cannot be acquired reports `cannotAcquire` and raises, a
    // content that cannot be opened `cannotParse` and raises; what is raised
    // during the walk is reported as `cannotParse` and the walk's findings
    // stand. False only when the walk asked to stop.
    bool WalkPage(ASInt32 pageNum, const char* cannotAcquire, const char* cannotParse,
                  const std::function<bool(PDPage)>& walk);

    // The object `name` of the resource category `type`, or the null object
    // (reported). A form that lacks it finds it in the resources of the
    // content that draws the form, as readers do.
    CosObj GetFromResources(ASAtom type, const char* name);

    // A form a Do draws: its stream, the resources it uses and its CTM.
    struct FormToWalk {
        bool walk = false;
        CosObj form{};
        CosObj resources{};
        ASFixedMatrix ctm{};
        // What the reader sees of the form: its box on the page within the
        // part of the page seen where it is drawn.
        Box visible = kEverywhere;
    };
    // Pops the name of a Do and looks it up: false (reported) when the
    // handler fails; `form->walk` set when it names a form to walk. A form
    // already being walked, or one too deep, is passed over.
    bool LookUpXObject(FormToWalk* form);
    // A child walks a form with its parent's forms (and that form) on its
    // chain.
    void InheritChain(const CVqPDTextWalker& parent, CosObj form);

    // The record of the current style's font, or null when no font is set.
    const FontInfo* CurrentFont();
    // Sum of the glyph widths (thousandths) and count of one-byte spaces;
    // false when the widths cannot be read.
    bool SumWidths(const FontInfo& font, const ASUns8* bytes, ASInt32 length, ASInt32* width, ASInt32* spaces);
    // The advance of a string in text space, before the text matrix.
    double Advance(ASInt32 width, ASFixed adjustment, ASInt32 length, ASInt32 spaces) const;
    // Moves the text matrix origin by the user-space image of (tx, 0).
    void AdvanceOrigin(double tx);

    // Whether the text being shown is in optional content that is off, or
    // follows a text operator refused for its operands in the same text
    // object: readers skip that operator and leave its text undrawn.
    bool Hidden() const { return hiddenDepth_ > 0 || spoiled_; }
    // Marks the text object spoiled; false, as the refused operator gives.
    ASBool Spoil()
    {
        spoiled_ = true;
        return false;
    }
    // Whether a character whose baseline runs from (x0, y0) to (x1, y1) in
    // page space stands in what the reader sees: the page's crop box and
    // the boxes of the forms that draw it.
    bool Visible(double x0, double y0, double x1, double y1) const;
    // The part of the page the reader sees of this walk's content.
    Box visible_ = kEverywhere;

    // The break threshold of positioning: 2/3 of the space width, in text
    // space units of the current font size.
    double BreakDistance() const;

    CVqPDStyle* style_ = nullptr;
    bool isOpen_ = false;
    bool breakPending_ = false;
    PDDoc doc_;
    ASInt32 pageNum_ = -1;
    // A child finder uses its parent's lists; each finder its own styles.
    std::vector<CVqPDStyle*> styles_;

private:
    void MoveText(double tx, double ty);
    // Makes the text matrices include the CTM, once per text object.
    void ApplyCtm();
    FontInfo* MakeFontInfo(PDEFont font, const char* name);
    // Fills `info->scaledWidths` when `dict` is a Type 3 font; false else.
    static bool ScaleType3Widths(CosObj dict, FontInfo* info);
    bool PopMatrix(ASFixedMatrix* m);
    void ReleaseFonts();

    // The object `name` of the category `type` in this walk's resources or
    // those of the walks that draw it; the null object when none has it.
    CosObj FindResource(ASAtom type, const char* name) const;

    // Whether optional content `oc` (a group or a membership dictionary)
    // is off in the document's default configuration.
    bool IsOff(CosObj oc) const;
    // Reads the groups the default configuration turns off.
    void ReadOffGroups();

    // Object numbers of the optional content groups that are off.
    std::vector<ASUns32> offGroups_;
    // Per marked-content sequence open: whether it hid its content.
    std::vector<bool> marked_;
    int hiddenDepth_ = 0;
    bool spoiled_ = false;  // until the text object ends

    // The walk of the content that draws this form, or null.
    const CVqPDTextWalker* parent_ = nullptr;
    std::vector<FontInfo*> fontCache_;
    // The last answer of CurrentFont.
    FontInfo* lastFont_ = nullptr;
    // Object numbers of the forms enclosing this walk.
    std::vector<ASUns32> formChain_;
};
