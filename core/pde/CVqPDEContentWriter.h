#pragma once
// Turns a content element and the tree under it back into the bytes of one
// content stream and a new resources dictionary in a target document. One
// writer serves one write: resource names restart at 0 for every writer.
//
// The writer keeps a stack of graphics states mirroring the q/Q levels it
// has written and writes, for every element, only what differs from the
// state on top. Clip members and extended graphics states each live in a
// q level of their own, so a later element that lacks them closes those
// levels instead of inheriting them.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cos/CVqCosManagement.h"
#include "core/pde/CVqPDEObject.h"

class CVqPDEGraphicsState;

class CVqPDEContentWriter {
public:
    // Resource kinds, in the order of their counters.
    enum Kind : int { kExtGState, kColorSpace, kPattern, kShading, kXObject, kFont, kProperties, kKindCount };

    CVqPDEContentWriter();
    ~CVqPDEContentWriter();
    CVqPDEContentWriter(const CVqPDEContentWriter&) = delete;
    CVqPDEContentWriter& operator=(const CVqPDEContentWriter&) = delete;

    // Binds the writer to a content and the document whose Cos document
    // receives every new object; makes the resources dictionary.
    ASBool Init(CVqPDEElement* content, PDDoc doc);
    // The same with the Cos document itself.
    ASBool InitCos(CVqPDEElement* content, CosDoc cosDoc);
    // Writes the bound content. Rotation, box and matrix set up the initial
    // state; the callers pass 0, null, null.
    ASBool Write(ASInt32 rotation, const ASFixedRect* box, const ASFixedMatrix* matrix);

    CosObj Resources() const { return resources_; }
    const std::string& Bytes() const { return out_; }
    // A new memory stream over the bytes, positioned at its start; the
    // caller closes it.
    VqASStm NewStream() const;

    // One write of `content` into `cosDoc`: the stream's bytes and the new
    // resources dictionary. Records its failure and answers false.
    static bool WriteContent(CVqPDEContent* content, CosDoc cosDoc, std::vector<char>* bytes, CosObj* resources);

    // The resource name of `obj` of a kind (copied into the target document
    // first when it lives elsewhere or is direct), or ASAtomNull, reported.
    ASAtom WriteToResources(Kind kind, CosObj obj);

    // Output, each operand followed by one space.
    void WriteString(const char* text) { out_ += text; }
    void WriteNewLine() { out_ += '\n'; }
    void WriteSpace() { out_ += ' '; }
    // The shortest decimal that reads back as `value` (0.1 for 6554, not
    // 0.10001, which a reader in doubles takes as more than a tenth); gives
    // the number as written.
    double WriteFixed(ASFixed value);
    // A value kept in doubles (see CVqPDEElement::ExactMatrix), to fifteen
    // significant digits; gives the number as written.
    double WriteExact(double value);
    void WriteInteger(ASInt32 value);
    void WriteIntegerNoSpace(ASInt32 value);
    // A solidus, the name with bytes outside the regular characters written
    // as #xx, one space.
    void WriteName(const char* name);
    void WriteAtomName(ASAtom name);
    // The bytes of a string without its parentheses: "(", ")" and "\" get
    // a backslash, and so do carriage returns and line feeds (as \r and \n)
    // since a reader turns a bare line end inside a string into one line feed.
    void WriteEscapedBytes(const char* bytes, ASInt32 count);

    ASBool PushGraphicsState();
    ASBool PopGraphicsState();
    // Closes levels until `depth` levels are left.
    ASBool PopTo(ASInt32 depth);
    ASInt32 Depth() const { return depth_; }
    CVqPDEGraphicsState* Current() const { return current_; }

    ASBool WriteElement(CVqPDEElement* element);
    ASBool WriteContent(CVqPDEElement* content);

    // Graphics state, colours, matrix, paths and clips.
    ASBool CompareColorSpecs(const PDEColorSpec& a, const PDEColorSpec& b);
    ASBool WriteColorSpec(ASInt32 flags, const PDEColorSpec& spec);
    ASBool WriteExtGState(PDEExtGState gs);
    // From a graphics state record: colours, line parameters, dash, intent,
    // and the extended graphics state in a q level of its own.
    ASBool WriteGStateRecord(const PDEGState& record);
    ASBool WriteGraphicState(CVqPDEElement* element);
    ASBool WriteMatrix(const ASFixedMatrix& matrix);
    // With the doubles an element keeps beside its fixed matrix, or null.
    ASBool WriteMatrix(const ASFixedMatrix& matrix, const ASDoubleMatrix* exact);
    ASBool WriteMatrix(CVqPDEElement* element);
    // A path in the flow is painted; its clipping operator is not written,
    // since the clip it makes lives in the clips of the elements it clips.
    ASBool WritePath(CVqPDEElement* path, bool asClip = false);
    ASBool WriteClip(CVqPDEElement* element);
    // Closes the levels whose extended graphics state is not `target`
    // (null: any), so an element never inherits one it does not name.
    ASBool LeaveExtGState(PDEExtGState target);
    // Closes the levels whose matrix has no inverse, so later matrices can
    // be written relative to the current one.
    ASBool LeaveMatrix();

    // Text objects.
    ASBool WriteText(CVqPDEElement* text);
    ASBool WriteTextState(const PDETextStateRecord& state, PDEFont font, const ASFixedMatrix* matrix,
                          const ASDoubleMatrix* exact = nullptr);
    ASBool WriteTextItem(PDETextItem item);
    // A text element as a clip member: its runs' outlines added to the clip.
    ASBool WriteTextClip(CVqPDEElement* text);
    // Equal for joining runs: colours, line parameters, dash and intent.
    static bool CompareGraphicStates(const PDEGState& a, const PDEGState& b);

    // The rest of the element kinds.
    ASBool WriteMarked(CVqPDEElement* element, const char* withoutDict, const char* withDict);
    ASBool WriteContainer(CVqPDEElement* element);
    // Gives a form the resources it used from the content that draws it.
    void KeepFormNamesResolvable(CosObj form);
    ASBool WriteXObject(CVqPDEElement* element);
    ASBool WriteShading(CVqPDEElement* element);
    ASBool WriteUnknown(CVqPDEElement* element);
    ASBool WriteGroup(CVqPDEElement* element);

private:
    void Cleanup();
    // Writes `want` and `op` and stores it when it differs from `have`.
    bool WriteFixedIfChanged(ASFixed want, ASFixed& have, const char* op);
    // The matrix relative to the current one (so that it, followed by the
    // current matrix, gives `matrix`), then `op`; taken against the current
    // matrix as written, so that a reader multiplying the two in doubles
    // lands on `matrix`. Gives the matrix as written. Raises.
    ASDoubleMatrix WriteRelativeMatrix(const ASFixedMatrix& matrix, const char* op);
    // The same for a matrix in doubles; `exact`: its numbers are written as
    // doubles (WriteExact), else each as the fixed number it rounds to.
    ASDoubleMatrix WriteRelativeMatrix(const ASDoubleMatrix& target, bool exact, const char* op);
    // The indirect object of the target document `obj` stands for: itself,
    // the object a direct body belongs to, or else a copy made once per
    // writer.
    CosObj TargetObject(CosObj obj);

    CosDoc cosDoc_ = nullptr;
    CosObj resources_{};
    std::string out_;
    CVqPDEElement* content_ = nullptr;
    static constexpr int kMaxNesting = 256;
    int nesting_ = 0;
    int counters_[kKindCount] = {};
    std::vector<std::unique_ptr<CVqPDEGraphicsState>> stack_;
    CVqPDEGraphicsState* current_ = nullptr;
    ASInt32 depth_ = 0;
    // Per kind: the name of each object named so far, by object number.
    std::map<ASUns32, ASAtom> written_[kKindCount];
    CosObj subDicts_[kKindCount] = {};
    // Objects copied into the target document, by source, and per source
    // document what its copies numbered, so shared objects are copied once.
    std::map<std::pair<CosDoc, ASUns32>, CosObj> copies_;
    std::map<CosDoc, CosCopyMap> copyMaps_;
    // Fonts of the target by object number: whether they grow with the
    // text shown in them (a subset of an installed font), and the codes
    // shown in them so far. A font grows once for all its text when the
    // writing ends: each growth makes a new subset and its streams.
    struct Growing {
        CosObj font{};
        bool grows = false;
        bool shown[256] = {};
    };
    std::map<ASUns32, Growing> growing_;
    // The record of the font of the last run written: runs in a row mostly
    // share one font.
    PDEFont lastFont_ = nullptr;
    Growing* lastGrowing_ = nullptr;
    // The fonts that grow gain the glyphs of what they showed.
    void GrowFonts();
};
