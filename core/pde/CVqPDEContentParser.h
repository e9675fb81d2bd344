#pragma once
// Builds the element tree of a content object from its content streams:
// paths under their matrices, clips, text, images (inline ones included),
// XObjects, shadings and marked content, each element with a copy of the
// graphics state in force and the current clip. Named resources become one
// shared object each per parse.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/pd/CVqContentParser.h"

class CVqPDEContent;
class CVqPDEElement;
class CVqPDEElementStack;
class CVqPDEGraphicsState;

class CVqPDEContentParser : public CVqContentParser {
public:
    // Saved graphics states deeper than this are refused.
    static constexpr std::size_t kMaxSavedStates = 4096;
    // Clip members copied in one parse (by q and by clipping a clip that
    // elements hold) beyond this refuse the content: each copy costs the
    // clip's length, so a hostile page could otherwise take hours.
    static constexpr ASInt64 kMaxClipCopies = 1000000;
    // Elements and text runs one parse makes beyond this refuse the content:
    // each holds a copy of the graphics state, so a Flate bomb of small
    // paths would otherwise take gigabytes before the parser's bound of
    // operators.
    static constexpr ASInt64 kMaxElements = 2000000;
    // Marked content nests at most this deep; a sequence opened deeper adds
    // no container and its content stays at the level reached. Print
    // pipelines open one sequence a strip and never close them, and the
    // content writer writes at most 256 levels.
    static constexpr ASInt32 kMaxOpenContainers = 200;

    // content: the content object the elements go to; borrowed.
    explicit CVqPDEContentParser(CVqPDEContent* content);
    ~CVqPDEContentParser() override;

    ASBool Open(const CosObj* contents, const CosObj* resources) override;
    ASBool Close() override;
    // Sets up the initial matrix (rotation of the page box, or the given
    // matrix) and parses the whole content. Containers still open at the end
    // are closed and attached.
    ASBool ParseContent(ASInt32 rotation, const ASFixedRect* box, const ASFixedMatrix* matrix);
    // Elements and runs made so far (the work the bound counts).
    ASInt64 ElementCount() const { return elementCount_; }
    // Lowers the bound of elements (tests).
    void SetMaxElements(ASInt64 bound) { maxElements_ = bound; }

    ASBool OpSaveGState() override;
    ASBool OpRestoreGState() override;
    ASBool OpConcatMatrix() override;
    ASBool OpSetLineWidth() override;
    ASBool OpSetLineCap() override;
    ASBool OpSetLineJoin() override;
    ASBool OpSetMiterLimit() override;
    ASBool OpSetDash() override;
    ASBool OpSetRenderingIntent() override;
    ASBool OpSetFlatness() override;
    ASBool OpSetExtGState() override;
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
    ASBool OpShowTextArray() override;
    ASBool OpSetCharWidth() override;
    ASBool OpSetCacheDevice() override;
    ASBool OpSetStrokeColorSpace() override;
    ASBool OpSetFillColorSpace() override;
    ASBool OpSetStrokeColor() override { return SetColor(true); }
    ASBool OpSetStrokeColorN() override { return SetColorN(true); }
    ASBool OpSetFillColor() override { return SetColor(false); }
    ASBool OpSetFillColorN() override { return SetColorN(false); }
    ASBool OpSetStrokeGray() override { return SetDeviceColor(true, 1); }
    ASBool OpSetFillGray() override { return SetDeviceColor(false, 1); }
    ASBool OpSetStrokeRGB() override { return SetDeviceColor(true, 3); }
    ASBool OpSetFillRGB() override { return SetDeviceColor(false, 3); }
    ASBool OpSetStrokeCMYK() override { return SetDeviceColor(true, 4); }
    ASBool OpSetFillCMYK() override { return SetDeviceColor(false, 4); }
    ASBool OpPaintShading() override;
    ASBool OpMoveTo() override;
    ASBool OpLineTo() override;
    ASBool OpCurveTo() override;
    ASBool OpCurveToV() override;
    ASBool OpCurveToY() override;
    ASBool OpClosePath() override;
    ASBool OpAppendRect() override;
    ASBool OpStroke() override { return FinishPath(1); }
    ASBool OpCloseStroke() override;
    ASBool OpFill() override { return FinishPath(2); }
    ASBool OpFillCompat() override { return FinishPath(2); }
    ASBool OpFillEvenOdd() override { return FinishPath(4); }
    ASBool OpFillStroke() override { return FinishPath(3); }
    ASBool OpFillStrokeEvenOdd() override { return FinishPath(5); }
    ASBool OpCloseFillStroke() override;
    ASBool OpCloseFillStrokeEvenOdd() override;
    ASBool OpEndPath() override { return FinishPath(0); }
    ASBool OpClip() override;
    ASBool OpClipEvenOdd() override;
    ASBool OpMarkPoint() override;
    ASBool OpMarkPointProps() override;
    ASBool OpBeginMarked() override;
    ASBool OpBeginMarkedProps() override;
    ASBool OpEndMarked() override;
    ASBool OpDoXObject() override;
    ASBool OpBeginCompat() override { return true; }
    ASBool OpEndCompat() override { return true; }
    ASBool OpImageData() override;

private:
    // Named resources of one kind, each object held once by the cache. A
    // name too long for an atom (ASAtomNull) is told apart by its text.
    struct Cached {
        ASAtom name;
        std::string longName;
        CVqPDEObject* object;
    };
    using Cache = std::vector<Cached>;

    // The entry of the resource dictionary, or the null object (reported).
    // `text`, the name as written, finds a name too long for an atom.
    CosObj GetFromResources(ASAtom kind, ASAtom name, const char* text = nullptr);
    static CVqPDEObject* FindCached(const Cache& cache, ASAtom name, const char* text = nullptr);
    // The cache takes over the caller's reference.
    bool CacheResource(Cache& cache, ASAtom name, CVqPDEObject* object, const char* text = nullptr);
    static void ReleaseCache(Cache& cache);
    // The colour space of a family or resource name, from the cache;
    // borrowed; null, reported, when there is none.
    CVqPDEObject* ColorSpaceNamed(ASAtom name, const char* text = nullptr);
    // The state of `earlier` with `later` applied over it, as one object
    // (cached): an element keeps one extended graphics state, and what an
    // earlier one set that the later one leaves alone (a fill opacity, a
    // soft mask, a blend mode) is still in force for it. Borrowed.
    CVqPDEObject* MergedExtGState(CVqPDEObject* earlier, CVqPDEObject* later);

    bool AttachClip(CVqPDEElement* element);
    // Gives the element the current clip, appends it to the open container
    // and gives back the caller's reference, also on failure.
    bool Insert(CVqPDEElement* element);
    // Copies the record into the element and clears its set flags.
    bool TakeGState(CVqPDEElement* element);
    bool AddToClip(CVqPDEElement* path);
    // Counts a copy of the current clip; false, reported, past the limit.
    bool CountClipCopy();
    // Counts one more element or run; false, reported, past the bound.
    bool CountElement();
    bool FinishPath(ASInt32 paint);
    void AppendSegment(ASInt32 code, const double* operands, int count);
    bool PopNumbers(ASFixed* values, int count);
    // Numbers as written, not rounded to ASFixed.
    bool PopReals(double* values, int count);
    bool PopRounded(ASInt32* value);
    // Six numbers as written: a matrix operand.
    bool PopMatrix(ASDoubleMatrix* matrix);
    bool SetColorSpace(ASAtom name, bool stroke, const char* text = nullptr);
    bool SetColor(bool stroke);
    bool SetColorN(bool stroke);
    bool SetDeviceColor(bool stroke, int components);
    bool ShowString(const ContentStringToken* string);
    // Moves the text matrix by an adjustment in thousandths of text space.
    void AdjustText(double adjustment);
    void TranslateLine(double tx, double ty);
    // The property list operand of BDC and DP: a dictionary and whether it
    // stood inline.
    bool PopProperties(CosObj* dict, ASBool* isInline);
    bool BuildInlineImageDict(CosObj* dict);

    CVqPDEContent* content_;
    bool isOpen_ = false;
    std::vector<std::unique_ptr<CVqPDEGraphicsState>> states_;
    CVqPDEGraphicsState* state_ = nullptr;
    Cache extGStates_, colorSpaces_, fonts_, patterns_;
    struct Merged {
        CVqPDEObject* earlier;
        CVqPDEObject* later;
        CVqPDEObject* made;  // held by the cache
    };
    std::vector<Merged> mergedExtGStates_;
    std::vector<ASInt32> pathData_;
    // The operands of pathData_ as written, word for word (codes hold 0).
    std::vector<double> pathExact_;
    // Where the last segment starts, or -1.
    std::ptrdiff_t lastSegment_ = -1;
    ASInt32 pendingClip_ = 0;
    bool clipShared_ = false;
    // The runs of the open text object shown in a clipping render mode (4
    // to 7): at ET they join the clip of what follows, as the text clips
    // it; null while there are none.
    PDEText textClip_ = nullptr;
    void DropTextClip();
    // The last element given the state's record, acquired: the next one
    // drawn in the same state shares its record instead of a copy.
    CVqPDEElement* lastStated_ = nullptr;
    void ShareRecord(CVqPDEElement* element);
    std::unique_ptr<CVqPDEElementStack> elements_;
    // Containers open above the content.
    ASInt32 openContainers_ = 0;
    // Sequences opened past kMaxOpenContainers, waiting for their ends.
    ASInt64 unnestedSequences_ = 0;
    ASInt64 clipCopies_ = 0;
    ASInt64 elementCount_ = 0;
    ASInt64 maxElements_ = kMaxElements;
};
