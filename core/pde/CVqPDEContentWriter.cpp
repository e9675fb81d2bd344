/*
 * Turns an element tree back into content stream operators, collected in out_, and gathers the
 * resources those operators name in a new dictionary. InitCos must succeed before Write, which
 * walks the tree through WriteElement and closes the q levels still open once the elements are
 * written. The state stack mirrors what a reader of the output would hold at each point, so an
 * operator is written where an element differs from that mirror, and a Q brings the mirror back
 * together with the reader. Clips and extended graphics states live in q levels of their own,
 * because content has no operator that widens a clip again. Objects pass through WriteToResources,
 * which gives one target object one name per resource kind. Failures are mostly reported and
 * returned as false or a null atom, and exceptions are caught near the step that raised them.
 */
#include "core/pde/CVqPDEContentWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjArray.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEBeginContainer.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEContainer.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEDeviceNColors.h"
#include "core/pde/CVqPDEExtGState.h"
#include "core/pde/CVqPDEGraphicsState.h"
#include "core/pde/CVqPDEGroup.h"
#include "core/pde/CVqPDEGroupMarkers.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEPlace.h"
#include "core/pde/CVqPDEShading.h"
#include "core/pde/CVqPDEXObject.h"

namespace {

using Predef = VqPredefinedAtom;

// One row per resource kind: the key of its sub-dictionary in the resources and the start of the
// names made for it. WriteToResources adds a running number, so a font met with the counter at 3
// becomes F3.
struct KindInfo {
    Predef key;
    const char* prefix;
};

// Rows are found by using the Kind value as the index, so their order has to follow that
// enumeration; a swapped pair would file fonts under another key.
constexpr KindInfo kKinds[CVqPDEContentWriter::kKindCount] = {
    {Predef::ExtGState, "GS"}, {Predef::ColorSpace, "CS"}, {Predef::Pattern, "P"},     {Predef::Shading, "S"},
    {Predef::XObject, "X"},    {Predef::Font, "F"},        {Predef::Properties, "Prop"},
};

// Tells which bytes may stand in a name as they are. The range test has to come first: strchr also
// matches the terminating zero of its string, so a zero byte would otherwise be found there. '#'
// counts as irregular because it starts an escape.
bool IsRegularNameChar(unsigned char c)
{
    if (c < 0x21 || c > 0x7E)
        return false;
    return std::strchr("()<>[]{}/%#", c) == nullptr;
}

// Exact equality of the fixed-point words, with no tolerance: a difference of one unit makes
// WriteMatrix write a new matrix.
bool SameMatrix(const ASFixedMatrix& a, const ASFixedMatrix& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.h == b.h && a.v == b.v;
}

// The members of a clip (none for null), borrowed.
std::vector<CVqPDEElement*> Members(CVqPDEClip* clip)
{
    // A clip whose children cannot be counted gives an empty list, the same as no clip. The
    // pointers stay valid only as long as the clip holds its members.
    std::vector<CVqPDEElement*> members;
    ASInt32 count = 0;
    if (!clip || !clip->GetChildCount(&count))
        return members;
    members.reserve(static_cast<std::size_t>(count));
    for (ASInt32 i = 0; i < count; ++i)
        members.push_back(clip->GetChild(i));
    return members;
}

// Whether the first members of `whole` are `prefix`.
bool IsPrefix(const std::vector<CVqPDEElement*>& prefix, const std::vector<CVqPDEElement*>& whole)
{
    // Members are compared by identity, not by shape, so two equal paths held as separate objects
    // count as different. An empty prefix fits any list, which is how an unclipped state accepts
    // every clip.
    if (prefix.size() > whole.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (prefix[i] != whole[i])
            return false;
    return true;
}

// The kinds that paint, and so must not inherit a clip or an extended
// graphics state they do not name.
bool Paints(ASInt32 type)
{
    // Containers, places, groups and their markers fall to false: they may stand between painting
    // elements without forcing q levels to close.
    switch (type) {
    case CVqPDEObject::kText:
    case CVqPDEObject::kPath:
    case CVqPDEObject::kImage:
    case CVqPDEObject::kForm:
    case CVqPDEObject::kPostScript:
    case CVqPDEObject::kXObject:
    case CVqPDEObject::kShading:
        return true;
    default:
        return false;
    }
}

// Raises rather than returning a null atom, so callers need a try block around it.
ASAtom FamilyOf(PDEColorSpace space)
{
    ASAtom family = ASAtomNull;
    if (!space || !space->GetName(&family))
        VqRaise(kVqErrInternalError);
    return family;
}

// Enters every reference inside a direct array or dictionary (not following
// them) into a copy map as standing for itself.
void MapReferencesToThemselves(CosObj obj, CosCopyMap& map, int depth)
{
    // The enumeration callback is a plain function pointer and cannot capture, so what it needs
    // travels through the data pointer in this struct.
    struct Walk {
        CosCopyMap* map;
        int depth;
        bool array;  // an array's enumeration hands its items as the key
    } walk{&map, depth + 1, false};
    const auto visit = [](CosObj key, CosObj entry, void* data) -> ASBool {
        auto* w = static_cast<Walk*>(data);
        const CosObj value = w->array ? key : entry;
        CosType type = CosNull;
        if (!CosObjGetOwnType(value, &type))
            return 0;
        ASUns32 number = 0, generation = 0;
        // The key packs the object number above the generation: object 12, generation 0 goes in
        // under 12 * 2^32 with the value 12. emplace leaves an entry that is already there
        // unchanged, so earlier mappings win.
        if (type == CosReference && CosReferenceGetValue(value, &number, &generation))
            w->map->emplace((static_cast<ASUns64>(number) << 32) | generation, number);
        else if ((type == CosDict || type == CosArray) && w->depth < 32)
            MapReferencesToThemselves(value, *w->map, w->depth);
        return 1;
    };
    CosType type = CosNull;
    if (!CosObjGetOwnType(obj, &type))
        return;
    ASBool completed = 0;
    if (type == CosDict)
        CosDictEnum(obj, visit, &walk, &completed);
    else if (type == CosArray) {
        walk.array = true;
        CosArrayEnum(obj, visit, &walk, &completed);
    }
}

ASDoubleMatrix ToDoubleMatrix(const ASFixedMatrix& m)
{
    return {ASFixedToDouble(&m.a), ASFixedToDouble(&m.b), ASFixedToDouble(&m.c),
            ASFixedToDouble(&m.d), ASFixedToDouble(&m.h), ASFixedToDouble(&m.v)};
}

bool SameMatrix(const ASDoubleMatrix& a, const ASDoubleMatrix& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.h == b.h && a.v == b.v;
}

// Whether a relative matrix can be written after this one: a matrix without
// an inverse in the fixed-point range cannot be undone by a "cm".
bool Invertible(const ASDoubleMatrix& m)
{
    // The quotient is the size of the largest entry in the inverse of the 2 by 2 part. A scale of
    // 0.001 gives 0.001 / 0.000001 = 1000 and passes; a scale of 0.00001 gives 100000, more than a
    // 16.16 number holds, and is refused. The zero test comes first so that the division is not
    // reached with a zero determinant.
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    const double det = a * d - b * c;
    const double largest = std::max(std::max(std::abs(a), std::abs(b)), std::max(std::abs(c), std::abs(d)));
    return det != 0.0 && largest / std::abs(det) < 32767.0;
}

bool IsOneOf(ASAtom family, std::initializer_list<Predef> list)
{
    for (Predef a : list)
        if (family == VqAtom(a))
            return true;
    return false;
}

}  // namespace

CVqPDEContentWriter::CVqPDEContentWriter() = default;

CVqPDEContentWriter::~CVqPDEContentWriter() { Cleanup(); }

void CVqPDEContentWriter::Cleanup()
{
    // current_ points into stack_, so it must not outlive the clear. Being null, it also makes
    // Write refuse until InitCos has run again.
    current_ = nullptr;
    stack_.clear();
    depth_ = 0;
    for (auto& list : written_)
        list.clear();
    lastFont_ = nullptr;
    lastGrowing_ = nullptr;
}

// Only fetches the Cos document behind the PDDoc and leaves the set-up to InitCos; an exception
// from that lookup becomes a reported false.
ASBool CVqPDEContentWriter::Init(CVqPDEElement* content, PDDoc doc)
{
    CosDoc cosDoc = nullptr;
    try {
        cosDoc = VqPDDocGetCosDoc(doc);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Create new resources Error.");
        return false;
    }
    return InitCos(content, cosDoc);
}

ASBool CVqPDEContentWriter::InitCos(CVqPDEElement* content, CosDoc cosDoc)
{
    Cleanup();
    // The pointer is stored without taking a reference, so the caller has to keep the content
    // alive until Write returns.
    content_ = content;
    cosDoc_ = cosDoc;
    try {
        resources_ = VqCosNewDict(cosDoc, 1, kKindCount);
    } catch (const CVqException&) {
        VQ_REPORT("Create new resources Error.", kVqErrInternalError, 0);
        return false;
    }
    out_.clear();
    try {
        // The bottom state stands for what the reader holds before the first operator. It has no q
        // in the output, so the stack stays one entry longer than depth_.
        stack_.push_back(std::make_unique<CVqPDEGraphicsState>());
    } catch (...) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    current_ = stack_.back().get();
    return true;
}

VqASStm CVqPDEContentWriter::NewStream() const
{
    // The nothrow form makes a failed allocation a null result that can be reported. The writer
    // keeps no pointer to the stream, so it is the caller's to give back.
    auto* stream = new (std::nothrow) CVqASStm(out_.data(), static_cast<ASInt64>(out_.size()));
    if (!stream) {
        VQ_REPORT("Create ASStream Error.", kVqErrInternalError, 0);
        return nullptr;
    }
    stream->Seek(0, 1);
    return stream;
}

bool CVqPDEContentWriter::WriteContent(CVqPDEContent* content, CosDoc cosDoc, std::vector<char>* bytes,
                                       CosObj* resources)
{
    // A writer of its own keeps names and copies apart from any other write. The two results are
    // filled only after the whole content was written, so on failure the caller's bytes and
    // resources stay as they were.
    CVqPDEContentWriter writer;
    if (!writer.InitCos(content, cosDoc) || !writer.Write(0, nullptr, nullptr))
        return false;
    bytes->assign(writer.out_.begin(), writer.out_.end());
    *resources = writer.resources_;
    return true;
}

ASBool CVqPDEContentWriter::Write(ASInt32 rotation, const ASFixedRect* box, const ASFixedMatrix* matrix)
{
    // No current state means InitCos was not called or did not succeed.
    if (!current_) {
        VQ_REPORT("Cannot create a new content.", kVqErrInternalError, 0);
        return false;
    }
    const ASFixedRect none{};
    // Nothing goes to the output here. The rotation, box and matrix tell the mirror which matrix a
    // reader starts with, so that later cm operators come out relative to it; they should match
    // those given when the content is parsed.
    current_->SetRotation(rotation, box ? *box : none);
    if (matrix)
        current_->SetCTM(*matrix);
    // The result is held back so that GrowFonts runs after a failed element too. The open levels
    // are closed only when the elements were written.
    const bool written = WriteElement(content_);
    GrowFonts();
    return written && PopTo(0);
}

// Output.

double CVqPDEContentWriter::WriteFixed(ASFixed value)
{
    // Returns the value that the digits stand for, which may differ from the one asked for through
    // rounding. WriteRelativeMatrix relies on it to follow what a reader will compute.
    char text[ZURID_NS::kBPPdfNumberChars];
    double written = 0;
    out_.append(text, ZURID_NS::BPPdfFixedNumber(value, text, &written));
    out_ += ' ';
    return written;
}

double CVqPDEContentWriter::WriteExact(double value)
{
    // Fifteen digits: the last bits of a value taken relative to another
    // in doubles are no digits of the content.
    char text[ZURID_NS::kBPPdfNumberChars];
    const std::size_t length = ZURID_NS::BPPdfNumberSignificant(value, 15, text);
    out_.append(text, length);
    out_ += ' ';
    double written = 0;
    // Reading the text back gives the double a reader gets from it: 0.1 + 0.2, held as
    // 0.30000000000000004, has fifteen significant digits that read back as 0.3.
    std::from_chars(text, text + length, written);
    return written;
}

void CVqPDEContentWriter::WriteIntegerNoSpace(ASInt32 value)
{
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no test.
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, r.ptr);
}

void CVqPDEContentWriter::WriteInteger(ASInt32 value)
{
    WriteIntegerNoSpace(value);
    out_ += ' ';
}

// Writes bytes outside the regular set as '#' and two hex digits: "A B" becomes /A#20B. The name
// ends at its first zero byte, and a space follows so that the next token stays apart.
void CVqPDEContentWriter::WriteName(const char* name)
{
    static const char kHex[] = "0123456789ABCDEF";
    out_ += '/';
    for (const char* p = name; *p; ++p) {
        // char may be signed; without this conversion a byte above 0x7F would give a negative
        // index into the hex digits.
        const auto c = static_cast<unsigned char>(*p);
        if (IsRegularNameChar(c)) {
            out_ += static_cast<char>(c);
        } else {
            out_ += '#';
            out_ += kHex[c >> 4];
            out_ += kHex[c & 15];
        }
    }
    out_ += ' ';
}

void CVqPDEContentWriter::WriteAtomName(ASAtom name)
{
    // The null atom, or an atom without text, is written as the empty name, a lone slash, so that
    // the operator keeps its operand.
    const char* text = name == ASAtomNull ? nullptr : VqASAtomGetString(name);
    WriteName(text ? text : "");
}

void CVqPDEContentWriter::WriteEscapedBytes(const char* bytes, ASInt32 count)
{
    // Writes the inside of a literal string; the parentheses around it are the caller's. The count
    // bounds the loop, so zero bytes go through like others.
    for (ASInt32 i = 0; i < count; ++i) {
        const char c = bytes[i];
        switch (c) {
        case '(':
        case ')':
        case '\\':
            out_ += '\\';
            out_ += c;
            break;
        // A bare carriage return inside a literal string is read as a line feed, so it has to be
        // escaped to come back as the same byte.
        case '\r':
            out_ += "\\r";
            break;
        case '\n':
            out_ += "\\n";
            break;
        default:
            out_ += c;
        }
    }
}

// Resources.

CosObj CVqPDEContentWriter::TargetObject(CosObj obj)
{
    // Finds or makes the indirect object of the target document that stands for this one. An
    // indirect object of that document is returned as it is, a direct body is traced to the
    // reference that owns it, and what remains is copied once and remembered in copies_.
    const bool foreign = VqCosObjGetDoc(obj) != cosDoc_;
    const bool indirect = VqCosObjIsIndirect(obj);
    if (!foreign && indirect)
        return obj;
    // The body of an indirect object (a font is known by the dictionary
    // its reference names) is that object: written as a copy, every write
    // of the page would add another of it.
    if (!foreign) {
        CosObj anchor{};
        CosObj body{};
        CosType type = CosNull;
        if (CosObjGetOwner(obj, &anchor) && !CosObjIsNull(anchor) && CosObjGetOwnType(anchor, &type) &&
            type == CosReference && CosObjResolve(anchor, &body) && body.id == obj.id && body.doc == obj.doc)
            return anchor;
    }
    // Ids are unique only within a document, so the document is part of the key. A second request
    // for the same object gets the first copy back.
    const auto key = std::make_pair(obj.doc, obj.id);
    if (auto it = copies_.find(key); it != copies_.end())
        return it->second;
    CosObj copy = obj;
    // The copy map is kept per source document and reused, so something shared by two copied
    // resources, such as one font file, need not be copied for each.
    if (foreign && !CosObjCopyInto(obj, cosDoc_, 1, copyMaps_[obj.doc], &copy))
        CVqLibError::RaiseLast();
    if (!VqCosObjIsIndirect(copy)) {
        // A direct object gets a number of its own; a copy made just now
        // has no holder yet, one of this document's is copied first. The
        // objects it refers to are its document's already: the copy map
        // names each as itself, so they are shared, not duplicated.
        if (!foreign) {
            CosCopyMap& map = copyMaps_[obj.doc];
            MapReferencesToThemselves(obj, map, 0);
            if (!CosObjCopyInto(obj, cosDoc_, 1, map, &copy))
                CVqLibError::RaiseLast();
        }
        copy = CosFinishNew(cosDoc_, 1, copy);
    }
    // Stored only once the copy has succeeded; a raised error leaves no entry, and a later call
    // tries again.
    copies_[key] = copy;
    return copy;
}

// Gives the name under which the object stands in the resources, entering it if needed. Exceptions
// of the library and failed allocations end here: callers test for ASAtomNull and do not see them.
ASAtom CVqPDEContentWriter::WriteToResources(Kind kind, CosObj obj)
{
    if (kind < 0 || kind >= kKindCount) {
        VQ_REPORT("Invalid resource type.", kVqErrInternalError, 0);
        return ASAtomNull;
    }
    try {
        // A reference, so the dictionary made below is kept for the next call. Each sub-dictionary
        // is made at its first use, and kinds the content never names leave no key in the
        // resources.
        CosObj& sub = subDicts_[kind];
        if (CosObjIsNull(sub)) {
            sub = VqCosNewDict(cosDoc_, 1, 4);
            VqCosDictPut(resources_, VqAtom(kKinds[kind].key), sub);
        }
        // Every target is an indirect object of the target document, so it
        // is known by its object number, whichever reference names it.
        const CosObj target = TargetObject(obj);
        // The first request leaves a null atom here, which is then filled with a new name; a later
        // request for the same target finds that name. If target 12 became F3, it stays F3 however
        // often the font is used, and the counter moves only for new targets.
        ASAtom& name = written_[kind].try_emplace(VqCosObjGetID(target), ASAtomNull).first->second;
        if (name == ASAtomNull) {
            const std::string text = kKinds[kind].prefix + std::to_string(counters_[kind]++);
            name = VqASAtomFromString(text.c_str());
        }
        VqCosDictPut(sub, name, target);
        return name;
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("WriteToResources error due to the previous error.");
    } catch (const std::bad_alloc&) {
        VQ_REPORT("WriteToResources error due to the previous error.", kVqErrOutOfMemory, 0);
    }
    return ASAtomNull;
}

// The state stack.

ASBool CVqPDEContentWriter::PushGraphicsState()
{
    // The copy is pushed before q is written, so a failed allocation leaves output, stack and
    // depth_ in step. The new level starts with everything the outer one holds, as q does for a
    // reader.
    try {
        stack_.push_back(std::make_unique<CVqPDEGraphicsState>(*current_));
    } catch (...) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    current_ = stack_.back().get();
    out_ += "q\n";
    ++depth_;
    return true;
}

ASBool CVqPDEContentWriter::PopGraphicsState()
{
    // At the base level there is nothing to close, and that counts as success; no Q without its q
    // can come from here.
    if (depth_ <= 0)
        return true;
    if (stack_.size() < 2) {
        VQ_REPORT("Pop Graphics State error.", kVqErrInternalError, 0);
        return false;
    }
    // Dropping the copy restores matrix, clip, colours and line settings in the mirror at one go,
    // as the Q does for the reader. Pointers and references into the old state end here.
    stack_.pop_back();
    current_ = stack_.back().get();
    out_ += "Q\n";
    --depth_;
    return true;
}

ASBool CVqPDEContentWriter::PopTo(ASInt32 depth)
{
    // Does nothing when the depth is already at or below the one asked for; it closes levels and
    // never opens them.
    while (depth_ > depth)
        if (!PopGraphicsState())
            return false;
    return true;
}

ASBool CVqPDEContentWriter::LeaveMatrix()
{
    // Works its way out to a level whose matrix has a usable inverse, since the next cm is
    // computed through that inverse. WriteMatrix opens a level before writing such a matrix, so
    // closing it brings back the earlier one.
    while (depth_ > 0 && !Invertible(current_->ExactCTM()))
        if (!PopGraphicsState())
            return false;
    return true;
}

ASBool CVqPDEContentWriter::LeaveExtGState(PDEExtGState target)
{
    // Closes levels until the state in force is the target or there is none. With A in force and
    // no target, A's level closes; with A in force and A wanted, nothing happens. A target that is
    // not in force yet is opened later by WriteGStateRecord.
    while (depth_ > 0 && current_->GState().extGState && current_->GState().extGState != target)
        if (!PopGraphicsState())
            return false;
    return true;
}

// Elements.

ASBool CVqPDEContentWriter::WriteElement(CVqPDEElement* element)
{
    if (!element)
        return false;
    const ASInt32 type = element->GetType();
    // A matrix that cannot be undone lives in a level of its own (see
    // WriteMatrix); what follows it closes that level first.
    if (Paints(type) && !LeaveMatrix())
        return false;
    if (Paints(type) && type != CVqPDEObject::kText) {
        // Text names its state per run, inside its own text object.
        const PDEExtGState target = CVqPDEElement::HasGStateKind(type) ? element->GState().extGState : nullptr;
        // Kinds without a state record ask for null here, so they are drawn with no extended
        // graphics state left over from an earlier element.
        if (!LeaveExtGState(target))
            return false;
    }
    // The clip has to be settled before colours and matrix: WriteClip may close levels, which
    // brings back older values, and the state must be compared with what is in force after that.
    if (!WriteClip(element))
        return false;
    switch (type) {
    case CVqPDEObject::kContent:
        return WriteContent(element);
    case CVqPDEObject::kText:
        return WriteText(element);
    case CVqPDEObject::kPath:
        return WriteGraphicState(element) && WriteMatrix(element) && WritePath(element);
    case CVqPDEObject::kImage:
    case CVqPDEObject::kForm:
    case CVqPDEObject::kPostScript:
    case CVqPDEObject::kXObject:
        return WriteXObject(element);
    case CVqPDEObject::kPlace:
        return WriteMarked(element, "MP", "DP");
    case CVqPDEObject::kContainer:
        return WriteContainer(element);
    case CVqPDEObject::kShading:
        return WriteGraphicState(element) && WriteMatrix(element) && WriteShading(element);
    case CVqPDEObject::kGroup:
        return WriteGroup(element);
    case CVqPDEObject::kUnknown:
        return WriteUnknown(element);
    case CVqPDEObject::kBeginContainer:
        return WriteMarked(element, "BMC", "BDC");
    case CVqPDEObject::kEndContainer:
        out_ += "EMC\n";
        return true;
    // Group markers have no operator in the content; they write nothing and count as written.
    case CVqPDEObject::kBeginGroup:
    case CVqPDEObject::kEndGroup:
        return true;
    default:
        return false;
    }
}

ASBool CVqPDEContentWriter::WriteContent(CVqPDEElement* content)
{
    // Contents nest through containers and groups; a tree deeper than any
    // stream needs is refused rather than walked off the stack.
    if (nesting_ >= kMaxNesting) {
        VQ_REPORT("The content nests deeper than can be written.", kVqErrTooComplex, 0);
        return false;
    }
    // Counts the nesting down on each way out, returns and exceptions alike, so that a refused
    // branch does not use up depth for its siblings.
    struct Nest {
        int& n;
        explicit Nest(int& count) : n(count) { ++n; }
        ~Nest() { --n; }
    } nest(nesting_);
    // A child that fails does not stop the ones after it: they are still written, and the result
    // reports the loss. A raised exception ends the loop at once.
    ASBool result = true;
    try {
        ASInt32 count = 0;
        content->GetChildCount(&count);
        for (ASInt32 i = 0; i < count; ++i) {
            CVqPDEElement* child = content->GetChild(i);
            if (!child || !WriteElement(child))
                result = false;
        }
    } catch (const CVqException& e) {
        // The raised code names the cause; an internal error would hide it.
        VQ_REPORT("Cannot write an element from the PDEContent.", e.Code(), 0);
        return false;
    }
    return result;
}

// Writes the tag and the operator for a marked point or the start of a sequence: "/Span BMC"
// without properties, "/Span /Prop2 BDC" with them. Only the opening operator comes from here;
// WriteContainer or an end element supplies EMC.
ASBool CVqPDEContentWriter::WriteMarked(CVqPDEElement* element, const char* withoutDict, const char* withDict)
{
    // The element's type picks the cast; a kind other than place or container is taken to be a
    // begin marker, so no other kind may be passed in.
    const bool place = element->GetType() == CVqPDEObject::kPlace;
    const PDEMarkedContentInfo* info = nullptr;
    if (place)
        info = &static_cast<CVqPDEPlace*>(element)->Info();
    else if (element->GetType() == CVqPDEObject::kContainer)
        info = &static_cast<CVqPDEContainer*>(element)->Info();
    else
        info = &static_cast<CVqPDEBeginContainer*>(element)->Info();
    // A tag too long for an atom comes with the null atom and its text in longTag.
    if (info->tag == ASAtomNull && !info->longTag.empty())
        WriteName(info->longTag.c_str());
    else
        WriteAtomName(info->tag);
    // An element that claims a dictionary but holds the null object is written in the form without
    // one, so that the operator is not left naming an empty entry.
    if (!info->hasDict || VqCosObjGetType(info->dict) == CosNull) {
        out_ += withoutDict;
        out_ += '\n';
        return true;
    }
    // An inline dictionary goes into the Properties resources as well: the
    // operator reads the same either way.
    const ASAtom name = WriteToResources(kProperties, info->dict);
    if (name == ASAtomNull) {
        VQ_REPORT_PREVIOUS(place ? "It's not possible to write the PDEPlace."
                                 : "It's not possible to write the PDEBeginContainer.");
        return false;
    }
    WriteAtomName(name);
    out_ += withDict;
    out_ += '\n';
    return true;
}

ASBool CVqPDEContentWriter::WriteContainer(CVqPDEElement* element)
{
    auto* container = static_cast<CVqPDEContainer*>(element);
    // Taken after WriteElement has settled the clip, so levels that belong to the container itself
    // lie outside the sequence and stay open after EMC.
    const ASInt32 depth = depth_;
    if (!WriteMarked(element, "BMC", "BDC"))
        return false;
    CVqPDEContent* content = container->GetContent();
    // A container without content is still written, as an empty sequence. If a child fails, EMC
    // follows all the same, so the sequence is closed, and the failure is returned afterwards.
    const bool written = !content || WriteContent(content);
    // Levels opened inside close before the sequence ends, so q/Q and
    // marked content nest.
    if (!PopTo(depth))
        return false;
    out_ += "EMC\n";
    return written;
}

ASBool CVqPDEContentWriter::WriteGroup(CVqPDEElement* element)
{
    CVqPDEContent* content = static_cast<CVqPDEGroup*>(element)->GetContent();
    if (!content)
        return true;
    const ASInt32 depth = depth_;
    if (!PushGraphicsState())
        return false;
    const bool written = WriteContent(content);
    // PopTo stands first so that the group's level is closed even when its content failed.
    return PopTo(depth) && written;
}

ASBool CVqPDEContentWriter::WriteShading(CVqPDEElement* element)
{
    CosObj shading;
    static_cast<CVqPDEShading*>(element)->GetCosObj(&shading);
    const ASInt32 depth = depth_;
    if (!PushGraphicsState())
        return false;
    const ASAtom name = WriteToResources(kShading, shading);
    if (name == ASAtomNull) {
        VQ_REPORT_PREVIOUS("It's not possible to write the PDEShading.");
        // Closes the level opened above before giving up, so q and Q stay paired in the output.
        PopTo(depth);
        return false;
    }
    WriteAtomName(name);
    out_ += "sh\n";
    return PopTo(depth);
}

ASBool CVqPDEContentWriter::WriteUnknown(CVqPDEElement* element)
{
    const ASAtom op = static_cast<CVqPDEUnknown*>(element)->GetOpName();
    const char* text = op == ASAtomNull ? nullptr : VqASAtomGetString(op);
    if (!text) {
        VQ_REPORT("It's not possible to write the PDEUnknown.", kVqErrInternalError, 0);
        return false;
    }
    out_ += text;
    out_ += '\n';
    return true;
}

namespace {

// Puts into `into` every entry of `from` that it lacks, one level deep for
// dictionaries present in both.
void MergeMissing(CosObj into, CosObj from, int depth)
{
    // Depth 0 is the resource dictionary with its categories, depth 1 the names in one category.
    // With /Font holding F1 in `into`, and direct /Font (F1, F2) and /XObject (X0) in `from`, the
    // result keeps its own F1 and gains F2 and X0.
    struct Merge {
        CosObj into;
        int depth;
    } merge{into, depth};
    VqCosObjEnum(
        from,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* m = static_cast<Merge*>(data);
            // Keys by their bytes: a resource's name may be longer than an
            // atom holds.
            ASInt32 length = 0;
            const char* bytes = VqCosNameGetBytes(key, &length);
            const std::string text(bytes, static_cast<std::size_t>(length));
            const char* name = text.c_str();
            CosObj own = VqCosDictGetByName(m->into, name, length);
            if (m->depth == 0 && VqCosObjGetType(value) == CosDict && !VqCosObjIsIndirect(value)) {
                if (VqCosObjGetType(own) == CosNull) {
                    VqCosDictPutByName(m->into, name, length, VqCosNewDict(VqCosObjGetDoc(m->into), 0, 4));
                    // Read back from the parent, so that the recursion fills the dictionary that
                    // the parent holds.
                    own = VqCosDictGetByName(m->into, name, length);
                }
                // An entry of another type under the same key is left alone, as are names that are
                // present already: what the form defines itself takes precedence.
                if (VqCosObjGetType(own) == CosDict)
                    MergeMissing(own, value, 1);
            } else if (VqCosObjGetType(own) == CosNull) {
                // Objects of the file are shared by reference; direct
                // values are copied.
                VqCosDictPutByName(
                    m->into, name, length,
                    VqCosObjIsIndirect(value) ? value : VqCosObjCopy(value, VqCosObjGetDoc(m->into), true));
            }
            return 1;
        },
        &merge);
}

}  // namespace

void CVqPDEContentWriter::KeepFormNamesResolvable(CosObj form)
{
    // A form that names resources it does not hold relies on those of the
    // content that draws it; that content's names are given afresh here,
    // so the form keeps what it used in resources of its own.
    if (!content_ || content_->GetType() != CVqPDEObject::kContent)
        return;
    // Entries are shared by reference, and a reference means something only inside its own
    // document, so the form and the original resources must come from the same one.
    const CosObj original = static_cast<CVqPDEContent*>(content_)->GetResourcesDict();
    if (VqCosObjGetType(original) != CosDict || VqCosObjGetType(form) != CosStream ||
        VqCosObjGetDoc(form) != VqCosObjGetDoc(original))
        return;
    const CosObj dict = VqCosStreamDict(form);
    const ASAtom key = VqAtom(Predef::Resources);
    CosObj own = VqCosDictGet(dict, key);
    if (VqCosObjGetType(own) != CosDict) {
        // A form with no resource dictionary gets an empty one first. The entry goes into the
        // form's own stream dictionary, so the form object itself changes, not just the output.
        own = VqCosNewDict(VqCosObjGetDoc(form), 0, 4);
        VqCosDictPut(dict, key, own);
        own = VqCosDictGet(dict, key);
    }
    MergeMissing(own, original, 0);
}

ASBool CVqPDEContentWriter::WriteXObject(CVqPDEElement* element)
{
    // The matrix of an image or form serves that object alone. In a level of its own it is undone
    // by Q, and the next element's cm is not taken through, say, an image's scale.
    const ASInt32 depth = depth_;
    if (!PushGraphicsState())
        return false;
    CosObj obj;
    bool written = WriteGraphicState(element) && WriteMatrix(element) &&
                   static_cast<CVqPDEXObject*>(element)->GetCosObj(&obj);
    // Done before WriteToResources, so that a form copied there into another document takes the
    // added resources along. A failure is reported, but the form is drawn all the same.
    if (written && element->GetType() == CVqPDEObject::kForm) {
        try {
            KeepFormNamesResolvable(obj);
        } catch (const CVqException&) {
            VQ_REPORT_PREVIOUS("The resources of a form could not be kept, due the preview error.");
        }
    }
    if (written) {
        const ASAtom name = WriteToResources(kXObject, obj);
        written = name != ASAtomNull;
        if (written) {
            WriteAtomName(name);
            out_ += "Do\n";
        }
    }
    if (!written)
        VQ_REPORT_PREVIOUS("It's not possible to write the PDEXObject.");
    // WriteGraphicState may have opened a second level for an extended graphics state, and
    // WriteMatrix another; going back to the noted depth closes them together, on failure too.
    return PopTo(depth) && written;
}

// Graphics state, colours, matrix.

ASBool CVqPDEContentWriter::CompareColorSpecs(const PDEColorSpec& a, const PDEColorSpec& b)
{
    // Spaces are compared by identity: two objects describing the same space count as different,
    // which costs a repeated colour operator but no wrong colour.
    if (a.space != b.space)
        return false;
    try {
        ASInt32 n = 0;
        if (!a.space)
            return a.value.deviceNColors == b.value.deviceNColors && a.value.pattern == b.value.pattern;
        if (FamilyOf(a.space) == VqAtom(Predef::Indexed)) {
            if (!a.space->GetBaseNumComps(&n))
                VqRaise(kVqErrInternalError);
        } else if (FamilyOf(a.space) == VqAtom(Predef::Pattern)) {
            n = a.space->PatternColourComps();
        } else if (!a.space->GetNumComps(&n)) {
            VqRaise(kVqErrInternalError);
        }
        // The value array is read for at most seven components. Larger colours keep their values
        // in deviceNColors, compared below by pointer.
        n = std::min(std::max(n, 0), 7);
        for (ASInt32 i = 0; i < n; ++i)
            if (a.value.color[i] != b.value.color[i])
                return false;
        return a.value.deviceNColors == b.value.deviceNColors && a.value.pattern == b.value.pattern;
    } catch (const CVqException&) {
        VQ_REPORT("It's not possible to compare PDEColorSpecs.", kVqErrInternalError, 0);
        // A comparison that fails counts as a difference, so the caller goes on to write the
        // colour.
        return false;
    }
}

ASBool CVqPDEContentWriter::WriteColorSpec(ASInt32 flags, const PDEColorSpec& spec)
{
    // The bits of flags: 1 fill space, 2 fill colour, 4 stroke space, 8 stroke colour. So 3 writes
    // a whole fill colour and 12 a whole stroke colour.
    const bool stroke = (flags & 12) != 0;
    try {
        const ASAtom family = FamilyOf(spec.space);
        const auto values = [&](ASInt32 n) {
            for (ASInt32 i = 0; i < n; ++i)
                WriteFixed(spec.value.color[i]);
        };
        struct Device {
            std::initializer_list<Predef> families;
            ASInt32 count;
            const char* fill;
            const char* stroke;
        };
        const Device devices[] = {
            {{Predef::DeviceGray, Predef::DefaultGray}, 1, "g\n", "G\n"},
            {{Predef::DeviceRGB, Predef::DefaultRGB}, 3, "rg\n", "RG\n"},
            {{Predef::DeviceCMYK, Predef::DefaultCMYK}, 4, "k\n", "K\n"},
        };
        for (const Device& d : devices) {
            if (!IsOneOf(family, d.families))
                continue;
            // The device operators set space and values together, so they fit only when both are
            // wanted. Red with flags 3 becomes "1 0 0 rg"; with one bit alone the separate
            // operators below are used.
            if ((flags & 12) == 12 || (flags & 3) == 3) {
                values(d.count);
                out_ += stroke ? d.stroke : d.fill;
                return true;
            }
        }
        // A pattern space over a base (for uncoloured patterns) is an array
        // of the resources; a bare one is named as it stands.
        const ASInt32 patternColour = family == VqAtom(Predef::Pattern) ? spec.space->PatternColourComps() : 0;
        if (flags & 5) {
            // These families can be named directly as an operand of cs or CS. Other spaces are
            // arrays and have to be entered in the ColorSpace resources to get a name.
            if (patternColour == 0 && IsOneOf(family, {Predef::Pattern, Predef::DeviceGray, Predef::DeviceRGB, Predef::DeviceCMYK, Predef::DefaultGray, Predef::DefaultRGB,
                                 Predef::DefaultCMYK})) {
                WriteAtomName(family);
            } else {
                CosObj obj;
                spec.space->GetCosObj(&obj);
                const ASAtom name = WriteToResources(kColorSpace, obj);
                if (name == ASAtomNull)
                    VqRaise(kVqErrInternalError);
                WriteAtomName(name);
            }
            out_ += (flags & 4) ? "CS " : "cs ";
        }
        if (flags & 10) {
            ASInt32 n = 0;
            if (!spec.space->GetNumComps(&n))
                VqRaise(kVqErrInternalError);
            const bool pattern = family == VqAtom(Predef::Pattern);
            // sc and SC serve these families; the rest, such as ICCBased, Separation, DeviceN and
            // patterns, need scn or SCN, which also accept a pattern name.
            if (IsOneOf(family, {Predef::CalRGB, Predef::CalGray, Predef::Lab, Predef::Indexed})) {
                values(n);
                out_ += (flags & 8) ? "SC" : "sc";
            } else if (pattern && !spec.value.pattern) {
                // A Pattern colour needs a pattern to name: without one only
                // the space is set.
            } else {
                // Colours with DeviceN values take their numbers from that object, whatever their
                // count. Without it, more than seven components cannot come from the value array
                // and are refused.
                if (spec.value.deviceNColors) {
                    for (ASInt32 i = 0; i < n; ++i) {
                        ASFixed v = 0;
                        if (!spec.value.deviceNColors->GetValue(&v, i))
                            VqRaise(kVqErrInternalError);
                        WriteFixed(v);
                    }
                } else if (n > 7) {
                    VQ_REPORT("A colour of more than seven components has no DeviceN values.", kVqErrInternalError,
                              0);
                    VqRaise(kVqErrInternalError);
                } else {
                    // An uncoloured pattern is preceded by the colour it is painted in, as many
                    // numbers as its base space has: over an RGB base "1 0 0 /P1 scn". A coloured
                    // pattern has a count of zero and writes its name alone.
                    values(pattern ? std::min<ASInt32>(patternColour, 7) : n);
                }
                if (pattern) {
                    CosObj obj;
                    VqPDEPatternGetCosObj(spec.value.pattern, &obj);
                    const ASAtom name = WriteToResources(kPattern, obj);
                    if (name == ASAtomNull)
                        VqRaise(kVqErrInternalError);
                    WriteAtomName(name);
                    out_ += ' ';
                }
                out_ += (flags & 8) ? "SCN" : "scn";
            }
        }
        out_ += '\n';
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("It's not possible to write the PDEColorSpec.", kVqErrInternalError, 0);
        return false;
    }
}

ASBool CVqPDEContentWriter::WriteExtGState(PDEExtGState gs)
{
    // Writes the operator only; the mirror is not touched, so the caller must pass the same object
    // to SetExtGState afterwards.
    CosObj obj;
    gs->GetCosObj(&obj);
    const ASAtom name = WriteToResources(kExtGState, obj);
    if (name == ASAtomNull) {
        VQ_REPORT_PREVIOUS("It's not possible to write the PDEExtGState.");
        return false;
    }
    WriteAtomName(name);
    out_ += "gs\n";
    return true;
}

ASBool CVqPDEContentWriter::WriteGraphicState(CVqPDEElement* element)
{
    if (!CVqPDEElement::HasGStateKind(element->GetType()))
        return true;
    return WriteGStateRecord(element->GState());
}

ASBool CVqPDEContentWriter::WriteGStateRecord(const PDEGState& record)
{
    const PDEGState& cur = current_->GState();
    // A record without a fill space says nothing about the fill, and the colour in force is kept.
    // The mirror is changed only after the operator was written, so a failed write is not taken
    // for done.
    if (record.fillColorSpec.space && !CompareColorSpecs(record.fillColorSpec, cur.fillColorSpec)) {
        if (!WriteColorSpec(3, record.fillColorSpec) || !current_->SetFillColorSpace(record.fillColorSpec.space) ||
            !current_->SetFillColor(record.fillColorSpec.value))
            return false;
    }
    if (record.strokeColorSpec.space && !CompareColorSpecs(record.strokeColorSpec, cur.strokeColorSpec)) {
        if (!WriteColorSpec(12, record.strokeColorSpec) ||
            !current_->SetStrokeColorSpace(record.strokeColorSpec.space) ||
            !current_->SetStrokeColor(record.strokeColorSpec.value))
            return false;
    }
    try {
        // The simple parameters are changed in a copy and handed over in a single SetRecord, with
        // flags collecting which of them were written.
        PDEGState next = current_->GState();
        ASUns32 flags = 0;
        const auto fixedParam = [&](ASFixed want, ASFixed& have, const char* op, ASUns32 bit) {
            if (WriteFixedIfChanged(want, have, op))
                flags |= bit;
        };
        const auto intParam = [&](ASInt32 want, ASInt32& have, const char* op, ASUns32 bit) {
            if (want == have)
                return;
            WriteInteger(want);
            out_ += op;
            have = want;
            flags |= bit;
        };
        // With a width of 1 in force and 2 wanted, "2 w" is written, bit 0x20 is set and the copy
        // takes 2; the next element of width 2 then writes nothing.
        fixedParam(record.flatness, next.flatness, "i\n", 0x80);
        fixedParam(record.lineWidth, next.lineWidth, "w\n", 0x20);
        fixedParam(record.miterLimit, next.miterLimit, "M\n", 0x40);
        intParam(record.lineJoin, next.lineJoin, "j\n", 0x200);
        intParam(record.lineCap, next.lineCap, "J\n", 0x100);
        if (record.renderIntent != next.renderIntent) {
            // An intent never set reads as the default one.
            const auto intent = static_cast<ASAtom>(record.renderIntent);
            const bool unset = record.renderIntent == 0 || intent == ASAtomNull;
            if (unset)
                WriteName("RelativeColorimetric");
            else
                WriteAtomName(intent);
            out_ += "ri\n";
            next.renderIntent = record.renderIntent;
            flags |= 0x400;
        }
        // Counts are limited to 0 to 11 before they index the lengths, on both sides, so a count
        // out of range cannot read past the array.
        const ASInt32 count = std::min(std::max(record.dash.count, 0), 11);
        const ASInt32 haveCount = std::min(std::max(next.dash.count, 0), 11);
        // Only lengths below the count are compared; leftovers behind it do not make two dashes
        // differ.
        bool sameDash = record.dash.phase == next.dash.phase && count == haveCount;
        for (ASInt32 i = 0; sameDash && i < count; ++i)
            sameDash = record.dash.lengths[i] == next.dash.lengths[i];
        if (!sameDash) {
            // Lengths 3 and 2 with phase 0 come out as "[3 2 ]0 d"; a count of zero gives "[]0 d",
            // a solid line.
            out_ += '[';
            for (ASInt32 i = 0; i < count; ++i)
                WriteFixed(record.dash.lengths[i]);
            out_ += ']';
            WriteFixed(record.dash.phase);
            out_ += "d\n";
            next.dash = record.dash;
            next.dash.count = count;
            flags |= 0x010;
        }
        if (flags) {
            next.setFlags |= flags;
            if (!current_->SetRecord(next))
                VqRaise(kVqErrInternalError);
        }
    } catch (const CVqException&) {
        VQ_REPORT("It's not possible to write the graphic state.", kVqErrInternalError, 0);
        return false;
    }
    // Comes last, so the parameters above were written in the outer level and stay in force when
    // this level closes. A record without an extended state opens nothing.
    if (record.extGState && record.extGState != current_->GState().extGState) {
        // Its own level, closed when an element no longer names it.
        if (!PushGraphicsState() || !WriteExtGState(record.extGState) || !current_->SetExtGState(record.extGState))
            return false;
    }
    return true;
}

// Returns true only when the operator was written, and then brings `have` up to date; fixedParam
// turns that answer into a flag bit.
bool CVqPDEContentWriter::WriteFixedIfChanged(ASFixed want, ASFixed& have, const char* op)
{
    if (want == have)
        return false;
    WriteFixed(want);
    out_ += op;
    have = want;
    return true;
}

ASDoubleMatrix CVqPDEContentWriter::WriteRelativeMatrix(const ASDoubleMatrix& target, bool exact, const char* op)
{
    // A cm is multiplied in front of the matrix in force, so the operand is target times the
    // inverse of the current one. With a current scale of 2 and a target scale of 6 moved by 10 in
    // x, "3 0 0 3 5 0 cm" is written: 3 * 2 = 6 and 5 * 2 = 10.
    ASDoubleMatrix inverse, m;
    VqASDoubleMatrixInvert(&inverse, &current_->ExactCTM());
    ASDoubleMatrixMultiply(&m, &target, &inverse);
    ASDoubleMatrix written;
    double* out[] = {&written.a, &written.b, &written.c, &written.d, &written.h, &written.v};
    const double in[] = {m.a, m.b, m.c, m.d, m.h, m.v};
    // Collects the numbers as the digits give them, not as computed, so that the caller can carry
    // the rounding along.
    for (int i = 0; i < 6; ++i)
        *out[i] = exact ? WriteExact(in[i]) : WriteFixed(ASDoubleToFixed(&in[i]));
    out_ += op;
    return written;
}

ASDoubleMatrix CVqPDEContentWriter::WriteRelativeMatrix(const ASFixedMatrix& matrix, const char* op)
{
    return WriteRelativeMatrix(ToDoubleMatrix(matrix), false, op);
}

ASBool CVqPDEContentWriter::WriteMatrix(const ASFixedMatrix& matrix)
{
    return WriteMatrix(matrix, nullptr);
}

ASBool CVqPDEContentWriter::WriteMatrix(const ASFixedMatrix& matrix, const ASDoubleMatrix* exact)
{
    // With an exact matrix the comparison is made in doubles; without one the fixed words decide,
    // and a matrix that differs only below their precision needs no operator.
    if (exact ? SameMatrix(*exact, current_->ExactCTM()) : SameMatrix(matrix, current_->CTM()))
        return true;
    const ASDoubleMatrix target = exact ? *exact : ToDoubleMatrix(matrix);
    // The level is opened before the matrix is written, because no later cm could lead back from
    // it; LeaveMatrix closes the level again.
    if (!Invertible(target) && !PushGraphicsState())
        return false;
    try {
        const ASDoubleMatrix written = WriteRelativeMatrix(target, exact != nullptr, "cm\n");
        ASDoubleMatrix product;
        // The mirror keeps the product of the written digits, which is what the reader has. Taking
        // the target instead would let rounding errors add up unseen from one cm to the next. The
        // fixed matrix is stored as asked for, so the next element with the same one passes the
        // test above.
        ASDoubleMatrixMultiply(&product, &written, &current_->ExactCTM());
        current_->SetCTM(matrix, product);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("It's not possible to write the current matrix.", kVqErrInternalError, 0);
        return false;
    }
}

ASBool CVqPDEContentWriter::WriteMatrix(CVqPDEElement* element)
{
    ASFixedMatrix matrix;
    // An element without a matrix leaves the one in force alone.
    if (!element->GetMatrix(&matrix))
        return true;
    return WriteMatrix(matrix, element->ExactMatrix());
}

ASBool CVqPDEContentWriter::WritePath(CVqPDEElement* element, bool asClip)
{
    // Both tables are indexed by the segment code, 0 to 6: the number of operands and the operator
    // that follows them. The words 0, x, y thus become "x y m".
    static constexpr ASInt32 kOperands[] = {2, 2, 6, 4, 4, 4, 0};
    static constexpr const char* kOperators[] = {"m\n", "l\n", "c\n", "v\n", "y\n", "re\n", "h\n"};
    auto* path = static_cast<CVqPDEPath*>(element);
    const ASInt32 size = path->GetData(nullptr, 0);
    if (size <= 0)
        return true;
    // GetData gives the size in bytes: 12 bytes are three words, a code and two operands.
    std::vector<ASInt32> words(static_cast<std::size_t>(size) / sizeof(ASInt32));
    path->GetData(words.data(), static_cast<ASUns32>(words.size() * sizeof(ASInt32)));
    // Operands as the content gave them, where their fixed words would lose.
    const std::vector<double>& exact = path->ExactData();
    // The exact values run parallel to the words, one for each, codes included, so the same index
    // serves both. With any other length they cannot be matched up and the fixed words are used.
    const bool useExact = exact.size() == words.size();
    for (std::size_t i = 0; i < words.size();) {
        // The code is stepped over before the length test, so that words.size() - i counts only
        // what is left for its operands.
        const ASInt32 code = words[i++];
        // Data that ends inside a segment's operands is refused, not read past.
        if (code < 0 || code > CVqPDEPath::kClosePath || words.size() - i < static_cast<std::size_t>(kOperands[code])) {
            VQ_REPORT("It's not possible to write the PDEPath.", kVqErrInternalError, 0);
            return false;
        }
        for (ASInt32 k = 0; k < kOperands[code]; ++k, ++i) {
            if (useExact)
                WriteExact(exact[i]);
            else
                WriteFixed(words[i]);
        }
        out_ += kOperators[code];
    }
    if (asClip) {
        // W marks the path as a clip and n ends it without painting; the clip takes effect only
        // with that ending operator. A modify value of 2 selects the even-odd rule.
        out_ += path->GetModifyOp() == 2 ? "W*\nn\n" : "W\nn\n";
        return true;
    }
    // Paint is a set of bits: 1 stroke, 2 nonzero fill, 4 even-odd fill. So 3 gives B, 5 gives B*
    // and 0 gives n. If both fill bits are set, the nonzero rule wins.
    const ASInt32 paint = path->GetPaintOp();
    const bool stroke = paint & 1;
    const char* op = nullptr;
    if (paint == 0)
        op = "n";
    else if (paint & 2)
        op = stroke ? "B" : "f";
    else if (paint & 4)
        op = stroke ? "B*" : "f*";
    else if (paint == 1)
        op = "S";
    // Higher bits are refused even where an operator was found: 10 contains the fill bit and would
    // otherwise pass as f.
    if (!op || (paint & ~7)) {
        VQ_REPORT("It's not possible to write the PDEPath.", kVqErrInternalError, 0);
        return false;
    }
    out_ += op;
    out_ += '\n';
    return true;
}

ASBool CVqPDEContentWriter::WriteClip(CVqPDEElement* element)
{
    CVqPDEClip* clip = element->GetClip();
    // An element that paints and has no clip is not clipped; one that does
    // not paint leaves the clip as it is.
    if (!clip && !Paints(element->GetType()))
        return true;
    const std::vector<CVqPDEElement*> want = Members(clip);
    // Within a level a clip can only shrink, so members that are not wanted are removed by closing
    // levels. With A, B in force and A, C wanted, B's level closes and C is added. A painting
    // element without a clip wants the empty list and closes levels until no member is left.
    while (!IsPrefix(Members(current_->Clip()), want)) {
        if (depth_ == 0) {
            VQ_REPORT("Cannot write a PDEClip.", kVqErrInternalError, 0);
            return false;
        }
        if (!PopGraphicsState())
            return false;
    }
    std::size_t have = Members(current_->Clip()).size();
    for (; have < want.size(); ++have) {
        CVqPDEElement* member = want[have];
        // Each member gets a level of its own, so that a later element sharing only the first
        // members can go back to just that point.
        if (!PushGraphicsState())
            return false;
        switch (member->GetType()) {
        case CVqPDEObject::kPath:
            // The member's own matrix, which its segments are in.
            if (!WriteMatrix(member) || !WritePath(member, true)) {
                VQ_REPORT_PREVIOUS("Cannot write a PDEClip.");
                return false;
            }
            break;
        case CVqPDEObject::kText:
            if (!WriteTextClip(member))
                return false;
            break;
        // These members write no clipping operator, but they still get a level and an entry in the
        // mirror, so that the prefix comparison lines up by position.
        case CVqPDEObject::kPlace:
        case CVqPDEObject::kContainer:
        case CVqPDEObject::kGroup:
            break;
        default:
            VQ_REPORT("Cannot write a PDEClip.", kVqErrInternalError, 0);
            return false;
        }
        // The level holds the members up to this one.
        auto* level = new (std::nothrow) CVqPDEClip();
        bool kept = level != nullptr;
        for (std::size_t k = 0; kept && k <= have; ++k)
            kept = level->InsertChild(CVqPDEElement::kLastIndex, want[k]);
        kept = kept && current_->SetClip(level);
        // Gives back the reference that came with new; from here on the state is what keeps the
        // clip.
        CVqPDEObject::ReleaseRef(level);
        if (!kept) {
            VQ_REPORT_PREVIOUS("Cannot write a PDEClip.");
            return false;
        }
    }
    return true;
}

bool CVqPDEContentWriter::CompareGraphicStates(const PDEGState& a, const PDEGState& b)
{
    // Compares the whole value byte by byte, including components the space does not use, so it is
    // stricter than CompareColorSpecs: a leftover in an unused slot makes two colours differ.
    const auto sameValue = [](const PDEColorValue& x, const PDEColorValue& y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    // The extended graphics state and the set flags are not part of this comparison, so a caller
    // to whom they matter has to compare them itself. Intents are compared in their low 16 bits,
    // and the dash with its whole array, also past the count.
    return a.fillColorSpec.space == b.fillColorSpec.space && sameValue(a.fillColorSpec.value, b.fillColorSpec.value) &&
           a.strokeColorSpec.space == b.strokeColorSpec.space &&
           sameValue(a.strokeColorSpec.value, b.strokeColorSpec.value) && a.flatness == b.flatness &&
           a.lineWidth == b.lineWidth && a.miterLimit == b.miterLimit && a.lineJoin == b.lineJoin &&
           a.lineCap == b.lineCap && static_cast<ASUns16>(a.renderIntent) == static_cast<ASUns16>(b.renderIntent) &&
           std::memcmp(&a.dash, &b.dash, sizeof a.dash) == 0;
}
