/*
 * Turns a content stream into element objects while keeping the graphics state its operators build
 * up. Open prepares the state stack and the element stack, ParseContent runs the operator
 * handlers, and Close drops the stacks and the cached resources. Path operators collect segments
 * until a painting operator calls FinishPath; text, images, forms and shadings become elements at
 * once. A new element takes a copy of the state and shares the current clip, then goes into the
 * innermost open container. Handlers return false for an operator that is left out, and call
 * RequestStop when a limit is passed.
 */
#include "core/pde/CVqPDEContentParser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEContainer.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/CVqPDEDeviceNColors.h"
#include "core/pde/CVqPDEElementStack.h"
#include "core/pde/CVqPDEFont.h"
#include "core/pde/CVqPDEForm.h"
#include "core/pde/CVqPDEGraphicsState.h"
#include "core/pde/CVqPDEImage.h"
#include "core/pde/CVqPDEPS.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEPlace.h"
#include "core/pde/CVqPDEShading.h"

#include "core/pde/CVqPDEText.h"
#include "core/pde/CVqPDEXObject.h"
#include "core/as/VqCoreHelpers.h"
#include "syntax/VqFilterNames.h"

namespace {

using Predef = VqPredefinedAtom;

using vq::core::kIdentity;

using vq::core::Atom;

// Runs a handler body that calls table services, which raise: a raise
// becomes false, the service having reported.
template <class Body>
ASBool Guarded(Body&& body)
{
    try {
        return body();
    } catch (const CVqException&) {
        return false;
    } catch (const std::bad_alloc&) {
        // No service has reported this failure, unlike a raise, so it is reported here.
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
}

using vq::core::ToDouble;
using vq::core::ToFixed;

// The long form of an inline image's abbreviated key or name.
const char* Expand(const char* name, bool isKey)
{
    struct Pair {
        const char* abbreviation;
        const char* full;
    };
    static constexpr Pair kKeys[] = {
        {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"},
        {"F", "Filter"}, {"H", "Height"}, {"IM", "ImageMask"}, {"I", "Interpolate"}, {"W", "Width"},
        {"L", "Length"},
    };
    static constexpr Pair kNames[] = {
        {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
    };
    const Pair* first = isKey ? std::begin(kKeys) : std::begin(kNames);
    const Pair* last = isKey ? std::end(kKeys) : std::end(kNames);
    for (const Pair* p = first; p != last; ++p)
        if (std::strcmp(p->abbreviation, name) == 0)
            return p->full;
    // The full names are constants of the shared table, so terminated.
    return isKey ? name : vq::syntax::FullFilterName(name).data();
}

}  // namespace

CVqPDEContentParser::CVqPDEContentParser(CVqPDEContent* content) : content_(content)
{
    clearAfterOperator_ = true;
    // An operator that cannot be read (a resource that is missing, operands
    // of the wrong kind, a Q or EMC too many) is left out, reported, as
    // readers leave it out when they draw: the rest of the page is kept.
    // Only the limits against hostile content stop the parse.
    skipFailures_ = true;
}

CVqPDEContentParser::~CVqPDEContentParser()
{
    // After an explicit Close this second run finds isOpen_ false and the members already emptied,
    // so nothing is released twice.
    Close();
}

ASBool CVqPDEContentParser::Open(const CosObj* contents, const CosObj* resources)
{
    // Cached objects belong to the resources of one content. Closing first keeps a name such as F1
    // from finding the font of the content parsed before.
    if (isOpen_)
        Close();
    // The result is returned only at the end. The stacks are made even when the base could not
    // open, so that isOpen_ is set and Close takes its full path.
    const ASBool opened = CVqContentParser::Open(contents, resources);
    try {
        states_.clear();
        // The states are held by pointer, so state_ stays valid when the vector grows. This first
        // entry is the state the content starts with and is never popped by a Q.
        states_.push_back(std::make_unique<CVqPDEGraphicsState>());
        state_ = states_.back().get();
        elements_ = std::make_unique<CVqPDEElementStack>();
        openContainers_ = 0;
        unnestedSequences_ = 0;
        clipCopies_ = 0;
        pathData_.clear();
        pathExact_.clear();
        lastSegment_ = -1;
        pendingClip_ = 0;
        clipShared_ = false;
        // The content is the bottom of the element stack, so elements outside any container become
        // its children.
        if (!elements_->Push(content_))
            return false;
    } catch (...) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    isOpen_ = true;
    return opened;
}

void CVqPDEContentParser::DropTextClip()
{
    if (textClip_)
        CVqPDEObject::ReleaseRef(textClip_);
    textClip_ = nullptr;
}

void CVqPDEContentParser::ShareRecord(CVqPDEElement* element)
{
    // When the records can be shared, lastStated_ stays as it is, so a row of elements under one
    // state refers to the record of the first. Otherwise this element becomes the one that later
    // elements are compared with.
    if (lastStated_ && element->ShareGStateOf(*lastStated_))
        return;
    CVqPDEObject::ReplaceRef(lastStated_, element);
}

ASBool CVqPDEContentParser::Close()
{
    // These two references are dropped whether or not a content is open, and their pointers are
    // cleared so that a second Close finds nothing to release.
    DropTextClip();
    CVqPDEObject::ReleaseRef(lastStated_);
    lastStated_ = nullptr;
    if (!isOpen_)
        return CVqContentParser::Close();
    // Containers still open go with the stack; the content is borrowed.
    elements_.reset();
    // state_ points into states_, so it must not outlive the clearing of the vector.
    state_ = nullptr;
    states_.clear();
    const ASBool ok = CVqContentParser::Close();
    // The merged list only borrows its pointers, and the objects are owned by extGStates_. It is
    // emptied first so that it never refers to released objects.
    mergedExtGStates_.clear();
    ReleaseCache(extGStates_);
    ReleaseCache(colorSpaces_);
    ReleaseCache(patterns_);
    ReleaseCache(fonts_);
    isOpen_ = false;
    return ok;
}

ASBool CVqPDEContentParser::ParseContent(ASInt32 rotation, const ASFixedRect* box, const ASFixedMatrix* matrix)
{
    if (!isOpen_ || !state_)
        return false;
    const ASFixedRect none = {0, 0, 0, 0};
    // Without a box the rotation is given an empty rectangle. Rotation and matrix have to be set
    // before Parse, because elements copy the matrix in force when they are made.
    state_->SetRotation(rotation, box ? *box : none);
    if (matrix)
        state_->SetCTM(*matrix);
    if (!Parse())
        return false;
    // Sequences the content never closed still hold what they marked.
    while (openContainers_ > 0) {
        --openContainers_;
        if (!elements_->Pop(CVqPDEObject::kContainer))
            return false;
    }
    return true;
}

// Resources.

CosObj CVqPDEContentParser::GetFromResources(ASAtom kind, ASAtom name, const char* text)
{
    try {
        // The lookup goes from the resources to the dictionary of the kind and then to the entry,
        // for example Font and then F1. A gap at any level is reported and gives the null object,
        // so callers only test for CosNull.
        if (VqCosObjGetType(Resources()) != CosDict) {
            VQ_REPORT("The resource type is missing.", kVqErrInternalError, 0);
            return CosObj{};
        }
        const CosObj dict = VqCosDictGet(Resources(), kind);
        if (VqCosObjGetType(dict) != CosDict) {
            VQ_REPORT("The resource type is missing.", kVqErrInternalError, 0);
            return CosObj{};
        }
        CosObj entry;
        // A name without an atom is looked up by its text instead; ASAtomNull alone could not tell
        // two such names apart.
        if (name != ASAtomNull || !text)
            entry = VqCosDictGet(dict, name);
        else if (!CosDictGetByName(dict, text, &entry))
            CVqLibError::RaiseLast();
        if (VqCosObjGetType(entry) == CosNull)
            VQ_REPORT("The resorce name is missing.", kVqErrInternalError, 0);
        return entry;
    } catch (const CVqException& e) {
        VQ_REPORT("GetFromResources error due to the previous error.", e.Code(), 0);
        return CosObj{};
    }
}

CVqPDEObject* CVqPDEContentParser::FindCached(const Cache& cache, ASAtom name, const char* text)
{
    // With an atom the atom alone decides. Entries without one all carry ASAtomNull, so their
    // stored texts have to be compared as well.
    for (const Cached& entry : cache)
        if (entry.name == name && (name != ASAtomNull || entry.longName == (text ? text : "")))
            return entry.object;
    return nullptr;
}

bool CVqPDEContentParser::CacheResource(Cache& cache, ASAtom name, CVqPDEObject* object, const char* text)
{
    try {
        // The cache takes over the caller's reference. When the entry cannot be stored the object
        // is released, so callers must not use it after a false result. The text is kept only for
        // a name without an atom.
        cache.push_back(Cached{name, name == ASAtomNull && text ? text : "", object});
    } catch (const std::bad_alloc&) {
        CVqPDEObject::ReleaseRef(object);
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

void CVqPDEContentParser::ReleaseCache(Cache& cache)
{
    for (const auto& entry : cache)
        CVqPDEObject::ReleaseRef(entry.object);
    cache.clear();
}

CVqPDEObject* CVqPDEContentParser::ColorSpaceNamed(ASAtom name, const char* text)
{
    if (CVqPDEObject* found = FindCached(colorSpaces_, name, text))
        return found;
    PDEColorSpace space = nullptr;
    // These four names are made directly and never looked up in the resources; all others need an
    // entry there.
    if (name == VqAtom(Predef::DeviceGray) || name == VqAtom(Predef::DeviceRGB) || name == VqAtom(Predef::DeviceCMYK) ||
        name == VqAtom(Predef::Pattern)) {
        space = VqPDEColorSpaceCreateFromName(name);
    } else {
        const CosObj obj = GetFromResources(VqAtom(Predef::ColorSpace), name, text);
        if (VqCosObjGetType(obj) == CosNull)
            return nullptr;
        space = VqPDEColorSpaceCreateFromCosObj(&obj);
    }
    auto* object = reinterpret_cast<CVqPDEObject*>(space);
    // The cache owns the reference, so the caller gets a borrowed pointer that lasts until Close
    // and must not release it.
    return CacheResource(colorSpaces_, name, object, text) ? object : nullptr;
}

// Elements.

bool CVqPDEContentParser::AttachClip(CVqPDEElement* element)
{
    if (!element->SetClip(state_->Clip()))
        return false;
    // An element now refers to the clip of the state. AddToClip has to copy it before the next
    // change, or this element would be clipped by paths that came later.
    clipShared_ = true;
    return true;
}

bool CVqPDEContentParser::Insert(CVqPDEElement* element)
{
    CVqPDEElement* top = elements_->Top();
    // The order matters: an element over the limit is refused before it gets a clip, and only one
    // that has its clip enters the tree.
    const bool ok = CountElement() && AttachClip(element) && top && top->InsertChild(CVqPDEElement::kLastIndex, element);
    // The creator's reference is given up on success and on failure alike; after success the
    // parent keeps the element alive. Callers must therefore not release it again after Insert.
    CVqPDEObject::ReleaseRef(element);
    return ok;
}

bool CVqPDEContentParser::TakeGState(CVqPDEElement* element)
{
    if (!element->SetGState(&state_->GState(), sizeof(PDEGState)))
        return false;
    ShareRecord(element);
    // setFlags marks what was set since an element last took the state. It is cleared only after
    // the copy succeeded, so a failed element leaves the marks for the next one.
    state_->EditGState().setFlags = 0;
    return true;
}

bool CVqPDEContentParser::CountClipCopy()
{
    ASInt32 members = 0;
    state_->Clip()->GetChildCount(&members);
    // The total runs over the whole content and counts clip members, not copies: a clip of 10
    // paths copied 100 times adds 1000. This bounds the work of a content that narrows its clip
    // and saves its state again and again.
    clipCopies_ += members;
    if (clipCopies_ > kMaxClipCopies) {
        VQ_REPORT("The content is too complex.", kVqErrTooComplex, 0);
        // A false result alone would only leave out this operator, because failures are skipped;
        // the request is what ends the parse.
        RequestStop();
        return false;
    }
    return true;
}

bool CVqPDEContentParser::CountElement()
{
    // The count is raised before the test, so exactly maxElements_ elements pass and the next one
    // stops the parse.
    if (++elementCount_ > maxElements_) {
        VQ_REPORT("The content is too complex.", kVqErrTooComplex, 0);
        RequestStop();
        return false;
    }
    return true;
}

bool CVqPDEContentParser::AddToClip(CVqPDEElement* path)
{
    // The cost is counted before the copy is made. This method owns the reference to the path from
    // the start, so each early return has to release it.
    if (clipShared_ && !CountClipCopy()) {
        CVqPDEObject::ReleaseRef(path);
        return false;
    }
    if (clipShared_) {
        // Elements made so far keep the clip they were given.
        PDEClip copy = VqPDEClipCreate();
        if (!copy->CopyElements(state_->Clip()) || !state_->SetClip(copy)) {
            CVqPDEObject::ReleaseRef(copy);
            CVqPDEObject::ReleaseRef(path);
            return false;
        }
        // The state holds its own reference after SetClip. From here on no element refers to this
        // clip, so more paths can be added without another copy.
        CVqPDEObject::ReleaseRef(copy);
        clipShared_ = false;
    }
    const bool ok = state_->Clip()->InsertChild(CVqPDEElement::kLastIndex, path);
    CVqPDEObject::ReleaseRef(path);
    return ok;
}

bool CVqPDEContentParser::FinishPath(ASInt32 paint)
{
    const ASInt32 clip = pendingClip_;
    const ASBool ok = Guarded([&]() -> ASBool {
        // The path is painted before it narrows the clip, so the painted element still gets the
        // clip in force before this operator. A paint value of 0 makes no element and leaves only
        // the clip part.
        if (paint != 0) {
            PDEPath path = VqPDEPathCreate();
            if (!path->SetExactData(pathData_, pathExact_) || !path->SetPaintOp(paint) ||
                !path->SetExactMatrix(state_->ExactCTM()) || !TakeGState(path)) {
                // Insert has not taken the reference yet, so a failure up to this point has to
                // release the path here.
                CVqPDEObject::ReleaseRef(path);
                return false;
            }
            if (!Insert(path))
                return false;
        }
        if (clip != 0) {
            // The clip gets a path object of its own, built from the same segments, because the
            // painted one may already belong to the content.
            PDEPath path = VqPDEPathCreate();
            if (!path->SetExactData(pathData_, pathExact_) || !path->SetModifyOp(clip) ||
                !path->SetExactMatrix(state_->ExactCTM())) {
                CVqPDEObject::ReleaseRef(path);
                return false;
            }
            return AddToClip(path);
        }
        return true;
    });
    // The segments and the pending clip go after a failure too, so a path that was left out cannot
    // run into the next one.
    pathData_.clear();
    pathExact_.clear();
    lastSegment_ = -1;
    pendingClip_ = 0;
    return ok;
}

void CVqPDEContentParser::AppendSegment(ASInt32 code, const double* operands, int count)
{
    // The two arrays run in parallel, with a 0 in pathExact_ where pathData_ has the segment code.
    // A line to 10 20 adds three entries to each: the code, 655360 and 1310720 in one, and 0, 10
    // and 20 in the other. lastSegment_ is the index of the code.
    lastSegment_ = static_cast<std::ptrdiff_t>(pathData_.size());
    pathData_.push_back(code);
    pathExact_.push_back(0);
    for (int i = 0; i < count; ++i) {
        pathData_.push_back(ToFixed(operands[i]));
        pathExact_.push_back(operands[i]);
    }
}

// Operands.

bool CVqPDEContentParser::PopNumbers(ASFixed* values, int count)
{
    // The last operand lies on top of the stack, so the array is filled from its end: for 10 20
    // the 20 goes to values[1] first. When an operand is missing, the entries already read have
    // been overwritten, so callers pass a copy if the old values matter.
    for (int i = count - 1; i >= 0; --i)
        if (!PopNumber(&values[i]))
            return false;
    return true;
}

bool CVqPDEContentParser::PopReals(double* values, int count)
{
    for (int i = count - 1; i >= 0; --i)
        if (!PopReal(&values[i]))
            return false;
    return true;
}

bool CVqPDEContentParser::PopMatrix(ASDoubleMatrix* matrix)
{
    // Read into a local array, so *matrix is unchanged when one of the six numbers is missing.
    double v[6];
    for (int i = 5; i >= 0; --i)
        if (!PopReal(&v[i]))
            return false;
    *matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

bool CVqPDEContentParser::PopRounded(ASInt32* value)
{
    // Adding half a unit before dropping the 16 fraction bits rounds to the nearest integer: 1.5
    // is 0x18000, plus 0x8000 is 0x20000, which gives 2. The sum is made in 64 bits because the
    // largest fixed values would overflow 32.
    ASFixed f = 0;
    if (!PopNumber(&f)) {
        VQ_REPORT("Pop Fixed error.", kVqErrInternalError, 0);
        return false;
    }
    *value = static_cast<ASInt32>((static_cast<ASInt64>(f) + 0x8000) >> 16);
    return true;
}

// Graphics state.

ASBool CVqPDEContentParser::OpSaveGState()
{
    // The starting state counts as well, so one q fewer than kMaxSavedStates can be open at a
    // time.
    if (states_.size() >= kMaxSavedStates) {
        VQ_REPORT("Too many saved graphics states.", kVqErrTooComplex, 0);
        RequestStop();
        return false;
    }
    // Saving a state is charged like a copy of its clip, before the new state is made.
    if (!CountClipCopy())
        return false;
    try {
        states_.push_back(std::make_unique<CVqPDEGraphicsState>(*state_));
    } catch (...) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    state_ = states_.back().get();
    return true;
}

ASBool CVqPDEContentParser::OpRestoreGState()
{
    if (states_.empty()) {
        VQ_REPORT("Pop Graphics State error.", kVqErrInternalError, 0);
        return false;
    }
    // A Q without its q keeps the state the content started with.
    if (states_.size() == 1) {
        VQ_REPORT("Fetch Graphics State error.", kVqErrInternalError, 0);
        return false;
    }
    // The pop destroys the state that state_ points to, so the pointer is moved to the one below
    // at once.
    states_.pop_back();
    state_ = states_.back().get();
    // The restored clip may be held by elements made before the save.
    clipShared_ = true;
    return true;
}

ASBool CVqPDEContentParser::OpConcatMatrix()
{
    ASDoubleMatrix m;
    if (!PopMatrix(&m))
        return false;
    ASDoubleMatrix ctm = state_->ExactCTM();
    // The operand matrix is applied first and the matrix in force after it, so the new coordinates
    // lie inside the old ones. Swapping the factors would move and scale in the wrong space.
    ASDoubleMatrixMultiply(&ctm, &m, &ctm);
    state_->SetCTM(ctm);
    return true;
}

ASBool CVqPDEContentParser::OpSetLineWidth()
{
    PDEGState& g = state_->EditGState();
    // Each parameter has its own bit in setFlags: 0x20 for the width here, then 0x100 cap, 0x200
    // join, 0x40 miter limit, 0x10 dash, 0x400 rendering intent and 0x80 flatness. TakeGState
    // clears them once an element has copied them.
    g.setFlags |= 0x20;
    return PopNumber(&g.lineWidth);
}

ASBool CVqPDEContentParser::OpSetLineCap()
{
    PDEGState& g = state_->EditGState();
    g.setFlags |= 0x100;
    return PopRounded(&g.lineCap);
}

ASBool CVqPDEContentParser::OpSetLineJoin()
{
    PDEGState& g = state_->EditGState();
    g.setFlags |= 0x200;
    return PopRounded(&g.lineJoin);
}

ASBool CVqPDEContentParser::OpSetMiterLimit()
{
    PDEGState& g = state_->EditGState();
    g.setFlags |= 0x40;
    return PopNumber(&g.miterLimit);
}

ASBool CVqPDEContentParser::OpSetDash()
{
    PDEGState& g = state_->EditGState();
    ASFixed phase = 0;
    // The phase is on top, with the end of the array below it. What then remains on the stack must
    // be the start of the array and its lengths, and nothing before it.
    if (!PopNumber(&phase) || !PopOperand(nullptr, kTokenArrayEnd))
        return false;
    const ASInt32 entries = GetStackTop();
    // The start token is counted too, so up to 11 lengths fit. For [3 2] 0 d the entries are 3 and
    // the dash count is 2; an empty array has 1 entry and gives a count of 0, a solid line.
    if (entries < 1 || entries > 12 || GetTokenType(0) != kTokenArrayBegin)
        return false;
    g.dash.phase = phase;
    g.dash.count = entries - 1;
    for (ASInt32 k = 1; k < entries; ++k)
        if (GetTokenType(k) == kTokenNumber)
            g.dash.lengths[k - 1] = GetToken(k).number;
    ClearStack();
    g.setFlags |= 0x10;
    return true;
}

ASBool CVqPDEContentParser::OpSetRenderingIntent()
{
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    PDEGState& g = state_->EditGState();
    g.setFlags |= 0x400;
    g.renderIntent = Atom(name);
    return true;
}

ASBool CVqPDEContentParser::OpSetFlatness()
{
    PDEGState& g = state_->EditGState();
    g.setFlags |= 0x80;
    return PopNumber(&g.flatness);
}

ASBool CVqPDEContentParser::OpSetExtGState()
{
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    return Guarded([&]() -> ASBool {
        const ASAtom atom = Atom(name);
        CVqPDEObject* gs = FindCached(extGStates_, atom, name);
        if (!gs) {
            const CosObj obj = GetFromResources(VqAtom(Predef::ExtGState), atom, name);
            if (VqCosObjGetType(obj) == CosNull)
                return false;
            gs = reinterpret_cast<CVqPDEObject*>(VqPDEExtGStateCreate(&obj));
            if (!CacheResource(extGStates_, atom, gs, name))
                return false;
        }
        auto* current = reinterpret_cast<CVqPDEObject*>(state_->GState().extGState);
        // An element refers to a single extended state, so a second gs has to be combined with the
        // one in force instead of replacing it. Choosing the same one again needs no merge.
        if (current && current != gs)
            gs = MergedExtGState(current, gs);
        return state_->SetExtGState(reinterpret_cast<PDEExtGState>(gs));
    });
}

namespace {

// Entries that content operators set too (w, J, j, M, d, ri, i, Tf): an
// operator after the earlier state may have changed them, and the element's
// own record holds what is in force.
bool SetByOperators(const std::string& key)
{
    static const char* const kKeys[] = {"LW", "LC", "LJ", "ML", "D", "RI", "FL", "Font"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

}  // namespace

CVqPDEObject* CVqPDEContentParser::MergedExtGState(CVqPDEObject* earlier, CVqPDEObject* later)
{
    // A pair met before gives the object made then, so a page that repeats the same two gs
    // operators does not gain a new dictionary each time. The order counts: the same two states
    // the other way round are another pair.
    for (const Merged& m : mergedExtGStates_)
        if (m.earlier == earlier && m.later == later)
            return m.made;
    CosObj from{};
    CosObj over{};
    VqPDEExtGStateGetCosObj(reinterpret_cast<PDEExtGState>(earlier), &from);
    VqPDEExtGStateGetCosObj(reinterpret_cast<PDEExtGState>(later), &over);
    if (VqCosObjGetType(from) != CosDict || VqCosObjGetType(over) != CosDict)
        return later;
    // A direct dictionary of the content's document, written only if the
    // content is: reading a page leaves its document unchanged.
    const CosObj made = VqCosNewDict(VqCosObjGetDoc(over), 0, 8);
    struct Fill {
        CosObj into;
        bool earlier;
    };
    const auto put = [](CosObj key, CosObj value, void* data) -> ASBool {
        const auto* f = static_cast<const Fill*>(data);
        ASInt32 length = 0;
        const char* bytes = VqCosNameGetBytes(key, &length);
        // The length is kept from going below zero, because a negative one would turn into a huge
        // string size.
        const std::string name(bytes, static_cast<std::size_t>(std::max<ASInt32>(length, 0)));
        if (f->earlier && SetByOperators(name))
            return true;
        // Objects of the file are shared by reference; direct values copied.
        VqCosDictPutByName(f->into, name.c_str(), length,
                           VqCosObjIsIndirect(value) ? value : VqCosObjCopy(value, VqCosObjGetDoc(f->into), true));
        return true;
    };
    // The earlier entries go in first and the later ones overwrite them. With CA 0.5 and LW 2 in
    // the earlier state and ca 0.3 in the later one, the result holds CA 0.5 and ca 0.3; LW is
    // dropped, but would be kept if the later state had it.
    Fill first{made, true};
    VqCosObjEnum(from, put, &first);
    Fill second{made, false};
    VqCosObjEnum(over, put, &second);
    auto* gs = reinterpret_cast<CVqPDEObject*>(VqPDEExtGStateCreate(&made));
    // Kept under a text no resource name can have (names hold no blanks).
    if (!CacheResource(extGStates_, ASAtomNull, gs, " merged"))
        return later;
    // All merged objects share one cache text, so they are found again only through this list. It
    // holds plain pointers, as the cache owns the reference.
    mergedExtGStates_.push_back(Merged{earlier, later, gs});
    return gs;
}

// Text state.

ASBool CVqPDEContentParser::OpBeginText()
{
    // A clip left from a text object without its ET is discarded here and never joins the clip.
    DropTextClip();
    // Both text matrices already include the CTM, starting as a copy of it. The text operators can
    // therefore multiply into them directly, and a run takes its matrix as it stands.
    state_->TextMatrix() = state_->ExactCTM();
    state_->TextLineMatrix() = state_->ExactCTM();
    return true;
}

ASBool CVqPDEContentParser::OpEndText()
{
    if (!textClip_)
        return true;
    PDEText clip = textClip_;
    // Cleared before the handover, so that DropTextClip cannot release the same reference a second
    // time.
    textClip_ = nullptr;
    // AddToClip takes the reference.
    return AddToClip(clip);
}

ASBool CVqPDEContentParser::OpSetCharSpacing()
{
    PDETextStateRecord& t = state_->TextState();
    // The text record has flags of its own: 0x1 for character spacing, 0x2 word spacing, 0x10
    // horizontal scaling, 0x8 font and size, 0x4 render mode and 0x20 rise. ShowString clears them
    // when a run has taken the record.
    t.setFlags |= 0x1;
    return PopNumber(&t.charSpacing);
}

ASBool CVqPDEContentParser::OpSetWordSpacing()
{
    PDETextStateRecord& t = state_->TextState();
    t.setFlags |= 0x2;
    return PopNumber(&t.wordSpacing);
}

ASBool CVqPDEContentParser::OpSetHorizontalScaling()
{
    PDETextStateRecord& t = state_->TextState();
    t.setFlags |= 0x10;
    return PopNumber(&t.hScale);
}

// The leading lies outside the text record and has no flag. It only decides how far OpNextLine
// moves.
ASBool CVqPDEContentParser::OpSetLeading() { return PopNumber(&state_->Leading()); }

ASBool CVqPDEContentParser::OpSetFont()
{
    PDETextStateRecord& t = state_->TextState();
    const char* name = nullptr;
    // The size stands after the font name in the content, so it is popped first.
    if (!PopNumber(&t.fontSize))
        return false;
    t.setFlags |= 0x8;
    if (!PopName(&name))
        return false;
    const ASBool set = Guarded([&]() -> ASBool {
        const ASAtom atom = Atom(name);
        CVqPDEObject* font = FindCached(fonts_, atom, name);
        if (!font) {
            const CosObj obj = GetFromResources(VqAtom(Predef::Font), atom, name);
            if (VqCosObjGetType(obj) == CosNull)
                return false;
            font = reinterpret_cast<CVqPDEObject*>(VqPDEFontCreateFromCosObj(&obj));
            if (!CacheResource(fonts_, atom, font, name))
                return false;
        }
        return state_->SetFont(font);
    });
    // A font that cannot be had leaves none in force, not the one before:
    // readers draw nothing of the text shown in it.
    if (!set)
        state_->SetFont(nullptr);
    return set;
}

ASBool CVqPDEContentParser::OpSetTextRender()
{
    PDETextStateRecord& t = state_->TextState();
    t.setFlags |= 0x4;
    return PopRounded(&t.renderMode);
}

ASBool CVqPDEContentParser::OpSetTextRise()
{
    PDETextStateRecord& t = state_->TextState();
    t.setFlags |= 0x20;
    return PopNumber(&t.textRise);
}

void CVqPDEContentParser::TranslateLine(double tx, double ty)
{
    const ASDoubleMatrix translation = {1, 0, 0, 1, tx, ty};
    ASDoubleMatrix& line = state_->TextLineMatrix();
    // The translation is the first factor, so it is measured in text space and scaled by the line
    // matrix. The text matrix then restarts from the line, which drops the advance of text shown
    // since the line began.
    ASDoubleMatrixMultiply(&line, &translation, &line);
    state_->TextMatrix() = line;
}

ASBool CVqPDEContentParser::OpMoveText()
{
    double t[2];
    if (!PopReal(&t[1]) || !PopReal(&t[0]))
        return false;
    TranslateLine(t[0], t[1]);
    return true;
}

ASBool CVqPDEContentParser::OpMoveTextSetLeading()
{
    double t[2];
    if (!PopReal(&t[1]) || !PopReal(&t[0]))
        return false;
    // The leading is the downward distance, so 0 -14 TD sets it to 14. The smallest fixed value
    // has no positive counterpart, and the largest one is taken in its place.
    const ASFixed ty = ToFixed(t[1]);
    state_->Leading() = ty == ASFixedMin ? ASFixedMax : -ty;
    TranslateLine(t[0], t[1]);
    return true;
}

ASBool CVqPDEContentParser::OpSetTextMatrix()
{
    ASDoubleMatrix m;
    if (!PopMatrix(&m))
        return false;
    // The matrix replaces the text position instead of adding to it: the product is taken with the
    // CTM, not with the text matrix in force.
    ASDoubleMatrixMultiply(&state_->TextMatrix(), &m, &state_->ExactCTM());
    state_->TextLineMatrix() = state_->TextMatrix();
    return true;
}

ASBool CVqPDEContentParser::OpNextLine()
{
    // A leading of 14 moves the line by 0 -14. The smallest fixed value is replaced here as in
    // OpMoveTextSetLeading.
    const ASFixed leading = state_->Leading();
    TranslateLine(0, -ToDouble(leading == ASFixedMin ? ASFixedMax : leading));
    return true;
}

void CVqPDEContentParser::AdjustText(double adjustment)
{
    const PDETextStateRecord& t = state_->TextState();
    // The number counts thousandths of the font size, and a positive one moves back. With 120 at
    // size 10 and a scaling of 100 percent, tx is -120 * 0.001 * 10 * 100 * 0.01 = -1.2.
    const double tx = -adjustment * 0.001 * ToDouble(t.fontSize) * ToDouble(t.hScale) * 0.01;
    const ASDoubleMatrix translation = {1, 0, 0, 1, tx, 0};
    ASDoubleMatrixMultiply(&state_->TextMatrix(), &translation, &state_->TextMatrix());
}

bool CVqPDEContentParser::ShowString(const ContentStringToken* string)
{
    // Text shown before any font (or after a font that could not be read)
    // draws nothing in a reader, and a run without its font cannot be
    // written back: it is left out.
    if (!state_->Font()) {
        VQ_REPORT("No font for the text.", kVqErrPDBadFont, 0);
        return false;
    }
    return Guarded([&]() -> ASBool {
        PDETextStateRecord& t = state_->TextState();
        auto* font = reinterpret_cast<CVqPDEFont*>(state_->Font());
        // Taken before the text matrix moves on, because both the shown run and its clipping twin
        // start here.
        const ASDoubleMatrix exact = state_->TextMatrix();
        const ASFixedMatrix start = {ToFixed(exact.a), ToFixed(exact.b), ToFixed(exact.c),
                                     ToFixed(exact.d), ToFixed(exact.h), ToFixed(exact.v)};
        PDETextItem run = VqPDETextItemCreate(string->Bytes(), string->length, font, &state_->GState(),
                                              sizeof(PDEGState), &t, sizeof t, &start);
        run->SetExactMatrix(exact);
        ShareRecord(run);
        // The run was made from both records with their flags, so only now can the flags be
        // cleared; the next run then marks only what changed in between.
        state_->EditGState().setFlags = 0;
        t.setFlags = 0;
        // The run measures itself as it will be shown: widths at the font
        // size, spacing by the font's codes, horizontal scaling.
        double tx = 0;
        // When the run cannot be measured, the text advances by the character spacing alone: 4
        // bytes with a spacing of 0.5 at 100 percent give 2.
        if (!font || !run->GetOffsetShift(string->length, &tx))
            tx = string->length * ToDouble(t.charSpacing) * ToDouble(t.hScale) * 0.01;
        // The text moves on before the run is inserted, so a run that fails below still leaves its
        // gap and the text after it keeps its place.
        const ASDoubleMatrix translation = {1, 0, 0, 1, tx, 0};
        ASDoubleMatrixMultiply(&state_->TextMatrix(), &translation, &state_->TextMatrix());
        // Consecutive runs under one clip share a text element.
        CVqPDEElement* top = elements_->Top();
        CVqPDEElement* last = top ? top->GetLastChild() : nullptr;
        CVqPDEElement* text = nullptr;
        // The same clip object is required, not just an equal one. Only the last child is looked
        // at, so an element inserted in between starts a new text element and the painting order
        // is kept.
        if (last && last->GetType() == CVqPDEObject::kText && last->GetClip() == state_->Clip()) {
            text = last;
        } else {
            PDEText made = VqPDETextCreate();
            // Insert gives up the reference even on success; the new text element then lives on as
            // a child of top, which is why it can still be used below.
            if (!Insert(made)) {
                CVqPDEObject::ReleaseRef(run);
                return false;
            }
            text = made;
        }
        // The run counts towards the element limit separately from its text element and gets the
        // clip itself.
        bool ok = CountElement() && AttachClip(run) && text->InsertChild(CVqPDEElement::kLastIndex, run);
        // Text in a clipping render mode clips what follows its text
        // object: a run of its own goes to the clip made at ET.
        if (ok && t.renderMode >= 4 && t.renderMode <= 7) {
            // Made by the first clipping run and then shared by all such runs up to ET, so that
            // they clip together as one shape.
            if (!textClip_)
                textClip_ = VqPDETextCreate();
            PDETextItem clipRun = VqPDETextItemCreate(string->Bytes(), string->length, font, &run->GState(),
                                                      sizeof(PDEGState), &t, sizeof t, &start);
            clipRun->SetExactMatrix(exact);
            clipRun->ShareGStateOf(*run);
            ok = textClip_->InsertChild(CVqPDEElement::kLastIndex, clipRun);
            // textClip_ holds the run from here on, so the creation reference goes, whether or not
            // the insertion worked.
            CVqPDEObject::ReleaseRef(clipRun);
        }
        CVqPDEObject::ReleaseRef(run);
        return ok;
    });
}

ASBool CVqPDEContentParser::OpShowText()
{
    const ContentStringToken* string = nullptr;
    return PopString(&string) && ShowString(string);
}

ASBool CVqPDEContentParser::OpShowTextArray()
{
    ContentToken top;
    if (!Pop(&top))
        return false;
    // A single string in place of an array is shown as by Tj.
    if (top.type == kTokenString)
        return ShowString(top.string);
    // The array was not collected into one token. Its elements still lie on the stack, so the
    // start is searched for from the top downwards.
    ASInt32 begin = GetStackTop() - 1;
    while (begin >= 0 && GetTokenType(begin) != kTokenArrayBegin)
        --begin;
    if (begin < 0) {
        VQ_REPORT("Bad Operands For Token.", kVqErrInternalError, 0);
        return false;
    }
    // Every number moves the text, wherever it stands in the array.
    const ASInt32 end = GetStackTop();
    for (ASInt32 i = begin + 1; i < end; ++i) {
        // The elements are handled in content order, since each one moves the matrix for the next.
        // In [(A) 120 (B)] at size 10 the B starts 1.2 units nearer to A than its width alone
        // would put it.
        const ContentToken& t = GetToken(i);
        if (t.type == kTokenString && !ShowString(t.string))
            return false;
        if (t.type == kTokenNumber)
            AdjustText(t.real);
    }
    // The elements were read in place without being popped, so the stack is cut back to where the
    // array began.
    SetStackTop(begin);
    return true;
}

// The two glyph width operands are taken off the stack and not used; no element comes from them.
ASBool CVqPDEContentParser::OpSetCharWidth() { return Pop(nullptr) && Pop(nullptr); }

ASBool CVqPDEContentParser::OpSetCacheDevice()
{
    for (int i = 0; i < 6; ++i)
        if (!Pop(nullptr))
            return false;
    return true;
}

// Colour.

bool CVqPDEContentParser::SetColorSpace(ASAtom name, bool stroke, const char* text)
{
    return Guarded([&]() -> ASBool {
        auto* space = reinterpret_cast<PDEColorSpace>(ColorSpaceNamed(name, text));
        if (!space)
            return false;
        if (!(stroke ? state_->SetStrokeColorSpace(space) : state_->SetFillColorSpace(space)))
            return false;
        PDEColorValue value{};
        ASAtom family = ASAtomNull;
        space->GetName(&family);
        // A new space starts with its initial colour: zeros in general, black for DeviceCMYK (0 0
        // 0 1), and full tint for Separation and DeviceN.
        if (family == VqAtom(Predef::DeviceCMYK)) {
            value.color[3] = ASFixedOne;
        } else if (family == VqAtom(Predef::Separation) || family == VqAtom(Predef::DeviceN)) {
            std::fill(value.color, value.color + 7, ASFixedOne);
        }
        // Setting the initial colour below would also mark the colour as set, so the flags are
        // remembered first.
        const ASUns32 flags = state_->GState().setFlags;
        const bool ok = stroke ? state_->SetStrokeColor(value) : state_->SetFillColor(value);
        // Choosing a space marks the space only.
        state_->EditGState().setFlags = flags;
        return ok;
    });
}

ASBool CVqPDEContentParser::OpSetStrokeColorSpace()
{
    const char* name = nullptr;
    return PopName(&name) && SetColorSpace(Atom(name), true, name);
}

ASBool CVqPDEContentParser::OpSetFillColorSpace()
{
    const char* name = nullptr;
    return PopName(&name) && SetColorSpace(Atom(name), false, name);
}

bool CVqPDEContentParser::SetColor(bool stroke)
{
    const PDEColorSpec& spec = stroke ? state_->GState().strokeColorSpec : state_->GState().fillColorSpec;
    ASInt32 count = 0;
    // This form takes at most four components; a space with more, or one whose count cannot be
    // read, is refused.
    if (!spec.space || !spec.space->GetNumComps(&count) || count >= 5 || count < 0)
        return false;
    // The numbers go into a copy, so the colour in force is unchanged when an operand is missing.
    PDEColorValue value = spec.value;
    if (!PopNumbers(value.color, count))
        return false;
    return stroke ? state_->SetStrokeColor(value) : state_->SetFillColor(value);
}

bool CVqPDEContentParser::SetColorN(bool stroke)
{
    const PDEColorSpec& spec = stroke ? state_->GState().strokeColorSpec : state_->GState().fillColorSpec;
    if (!spec.space)
        return false;
    return Guarded([&]() -> ASBool {
        ASAtom family = ASAtomNull;
        if (!spec.space->GetName(&family))
            return false;
        PDEGState& g = state_->EditGState();
        if (family == VqAtom(Predef::Pattern)) {
            const char* name = nullptr;
            if (!PopName(&name))
                return false;
            const ASAtom atom = Atom(name);
            // A pattern is looked up in the resources only on its first use and then comes from
            // the cache, which owns it.
            CVqPDEObject* pattern = FindCached(patterns_, atom, name);
            if (!pattern) {
                const CosObj obj = GetFromResources(VqAtom(Predef::Pattern), atom, name);
                if (VqCosObjGetType(obj) != CosNull) {
                    pattern = reinterpret_cast<CVqPDEObject*>(VqPDEPatternCreate(&obj));
                    if (!CacheResource(patterns_, atom, pattern, name))
                        return false;
                }
            }
            // A missing pattern leaves the side without one; parsing goes on.
            auto* p = reinterpret_cast<PDEPattern>(pattern);
            if (!(stroke ? state_->SetStrokePattern(p) : state_->SetFillPattern(p)))
                return false;
            // An uncoloured pattern is painted in the colour given before its
            // name, in the space under the pattern space; without it the
            // pattern would be written back in no colour at all.
            const PDEColorSpec& now = stroke ? state_->GState().strokeColorSpec : state_->GState().fillColorSpec;
            // The count is 0 for a space without a readable base, and then no colour operands are
            // looked for.
            const ASInt32 colour = now.space ? now.space->PatternColourComps() : 0;
            if (colour > 0 && colour <= 7) {
                PDEColorValue value = now.value;
                // When the colour operands are missing, the pattern stays set and the operator
                // still succeeds; only a colour the state refuses makes it fail.
                if (PopNumbers(value.color, colour) &&
                    !(stroke ? state_->SetStrokeColor(value) : state_->SetFillColor(value)))
                    return false;
            }
        } else {
            ASInt32 count = 0;
            if (!spec.space->GetNumComps(&count) || count < 0)
                return false;
            if (family == VqAtom(Predef::DeviceN)) {
                // A DeviceN space can have more components than a colour value holds, so its
                // numbers go into an object of their own.
                std::vector<ASFixed> values(static_cast<std::size_t>(count));
                if (count < 1 || !PopNumbers(values.data(), count))
                    return false;
                PDEDeviceNColors colors = VqPDEDeviceNColorsCreate(values.data(), count);
                const bool ok = stroke ? state_->SetStrokeDeviceNColors(colors) : state_->SetFillDeviceNColors(colors);
                // The reference from the creation is dropped in both cases; a state that accepted
                // the colours keeps its own.
                CVqPDEObject::ReleaseRef(colors);
                if (!ok)
                    return false;
            } else {
                // A colour value holds seven components; more are not written.
                PDEColorSpec& side = stroke ? g.strokeColorSpec : g.fillColorSpec;
                // All operands are popped, also those that have no place: with a count of 9, the
                // ones at index 8 and 7 are read and dropped, and the first seven are kept.
                for (ASInt32 i = count - 1; i >= 0; --i) {
                    ASFixed v = 0;
                    if (!PopNumber(&v))
                        return false;
                    if (i < 7)
                        side.value.color[i] = v;
                }
            }
        }
        // The colour is marked as set, with 0x8 for stroking and 0x2 for filling, only after the
        // whole operator succeeded.
        g.setFlags |= stroke ? 0x8 : 0x2;
        return true;
    });
}

bool CVqPDEContentParser::SetDeviceColor(bool stroke, int components)
{
    // The number of operands chooses the space: 1 is gray, 3 is RGB, and the remaining case is
    // CMYK with 4.
    const Predef family = components == 1 ? Predef::DeviceGray : components == 3 ? Predef::DeviceRGB : Predef::DeviceCMYK;
    if (!SetColorSpace(VqAtom(family), stroke))
        return false;
    // Read after the space was set, so the value starts from the initial colour of the new space
    // and not from the colour before it.
    const PDEColorSpec& spec = stroke ? state_->GState().strokeColorSpec : state_->GState().fillColorSpec;
    PDEColorValue value = spec.value;
    if (!PopNumbers(value.color, components))
        return false;
    return stroke ? state_->SetStrokeColor(value) : state_->SetFillColor(value);
}

// Paths.

ASBool CVqPDEContentParser::OpMoveTo()
{
    double p[2];
    if (!PopReals(p, 2))
        return false;
    // A move-to right after a move-to replaces it.
    if (lastSegment_ >= 0 && pathData_[static_cast<std::size_t>(lastSegment_)] == CVqPDEPath::kMoveTo) {
        // Both arrays are cut at the same index, because an entry must describe the same operand
        // in each.
        pathData_.resize(static_cast<std::size_t>(lastSegment_));
        pathExact_.resize(static_cast<std::size_t>(lastSegment_));
    }
    AppendSegment(CVqPDEPath::kMoveTo, p, 2);
    return true;
}

ASBool CVqPDEContentParser::OpLineTo()
{
    double p[2];
    if (!PopReals(p, 2))
        return false;
    AppendSegment(CVqPDEPath::kLineTo, p, 2);
    return true;
}

ASBool CVqPDEContentParser::OpCurveTo()
{
    double p[6];
    if (!PopReals(p, 6))
        return false;
    AppendSegment(CVqPDEPath::kCurveTo, p, 6);
    return true;
}

ASBool CVqPDEContentParser::OpCurveToV()
{
    double p[4];
    if (!PopReals(p, 4))
        return false;
    // Kept as a segment kind of its own with four operands, the first control point being the
    // current point, and not expanded to the six of a full curve.
    AppendSegment(CVqPDEPath::kCurveToV, p, 4);
    return true;
}

ASBool CVqPDEContentParser::OpCurveToY()
{
    double p[4];
    if (!PopReals(p, 4))
        return false;
    AppendSegment(CVqPDEPath::kCurveToY, p, 4);
    return true;
}

ASBool CVqPDEContentParser::OpClosePath()
{
    AppendSegment(CVqPDEPath::kClosePath, nullptr, 0);
    return true;
}

ASBool CVqPDEContentParser::OpAppendRect()
{
    double p[4];
    if (!PopReals(p, 4))
        return false;
    // The rectangle stays one segment with x, y, width and height, and is not split into lines.
    AppendSegment(CVqPDEPath::kRect, p, 4);
    return true;
}

ASBool CVqPDEContentParser::OpCloseStroke()
{
    // The closing segment has to be appended first, because FinishPath uses up the collected path.
    OpClosePath();
    return FinishPath(1);
}

ASBool CVqPDEContentParser::OpCloseFillStroke()
{
    OpClosePath();
    return FinishPath(3);
}

ASBool CVqPDEContentParser::OpCloseFillStrokeEvenOdd()
{
    OpClosePath();
    return FinishPath(5);
}

ASBool CVqPDEContentParser::OpClip()
{
    // The operator only remembers the rule, 1 for nonzero winding and 2 for even-odd. The clip
    // changes when the next painting operator calls FinishPath, which uses the value after
    // painting and sets it back to 0.
    pendingClip_ = 1;
    return true;
}

ASBool CVqPDEContentParser::OpClipEvenOdd()
{
    pendingClip_ = 2;
    return true;
}

// Shadings and XObjects.

ASBool CVqPDEContentParser::OpPaintShading()
{
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    return Guarded([&]() -> ASBool {
        const CosObj obj = GetFromResources(VqAtom(Predef::Shading), Atom(name), name);
        if (VqCosObjGetType(obj) == CosNull)
            return false;
        PDEShading shading = VqPDEShadingCreateFromCosObj(&obj, &state_->CTM());
        // The shading was made from the fixed-point matrix and now gets the exact one. TakeGState
        // comes last, so the state's flags are not cleared for a shading that failed before it.
        if (!shading->SetExactMatrix(state_->ExactCTM()) || !TakeGState(shading)) {
            CVqPDEObject::ReleaseRef(shading);
            return false;
        }
        return Insert(shading);
    });
}

ASBool CVqPDEContentParser::OpDoXObject()
{
    const char* name = nullptr;
    if (!PopName(&name))
        return false;
    return Guarded([&]() -> ASBool {
        const CosObj obj = GetFromResources(VqAtom(Predef::XObject), Atom(name), name);
        if (VqCosObjGetType(obj) == CosNull)
            return false;
        if (VqCosObjGetType(obj) != CosStream) {
            VQ_REPORT("It's not possible to read an XObject.", kVqErrInternalError, 0);
            return false;
        }
        const CosObj subtype = VqCosDictGet(VqCosStreamDict(obj), VqAtom(Predef::Subtype));
        // A subtype that is absent or not a name becomes ASAtomNull, which leads to the generic
        // object in the last branch.
        const ASAtom kind = VqCosObjGetType(subtype) == CosName ? VqCosNameValue(subtype) : ASAtomNull;
        CVqPDEElement* element = nullptr;
        if (kind == VqAtom(Predef::Image)) {
            PDEImage image = VqPDEImageCreateFromCosObj(&obj, &state_->CTM(), nullptr, nullptr);
            element = image;
            if (!image->SetExactMatrix(state_->ExactCTM()) || !TakeGState(image)) {
                CVqPDEObject::ReleaseRef(image);
                return false;
            }
        } else if (kind == VqAtom(Predef::PS)) {
            // This kind gets neither the matrix nor the graphics state; only the clip is attached,
            // by Insert.
            element = VqPDEPSCreateFromCosObj(&obj);
        } else if (kind == VqAtom(Predef::Form)) {
            PDEForm form = VqPDEFormCreateFromCosObj(&obj, nullptr, &state_->CTM());
            element = form;
            if (!form->SetExactMatrix(state_->ExactCTM()) || !TakeGState(form)) {
                CVqPDEObject::ReleaseRef(form);
                return false;
            }
        } else {
            // An XObject of another subtype is kept as a generic element with its matrix but
            // without a copy of the graphics state.
            PDEXObject xobject = VqPDEXObjectCreate(&obj);
            element = xobject;
            if (!xobject->SetExactMatrix(state_->ExactCTM())) {
                CVqPDEObject::ReleaseRef(xobject);
                return false;
            }
        }
        return Insert(element);
    });
}

// Marked content.

bool CVqPDEContentParser::PopProperties(CosObj* dict, ASBool* isInline)
{
    ContentToken token;
    if (!Pop(&token))
        return false;
    *dict = CosObj{};
    *isInline = 1;
    if (token.type == kTokenName) {
        // A name that is not in the resources is no failure: the dictionary stays null and
        // isInline stays 1, so the mark is kept without its properties.
        const CosObj found = GetFromResources(VqAtom(Predef::Properties), Atom(token.name), token.name);
        if (VqCosObjGetType(found) != CosNull) {
            *dict = found;
            *isInline = 0;
        }
        return true;
    }
    if (token.type == kTokenDict) {
        // The inline dictionary is kept, in the document of the content.
        const CosDoc doc = Content().doc ? Content().doc : CVqPDEDefaults::Instance().GetScratchCosDoc();
        ASInt32 at = 0;
        return TokenToCosObj(doc, &token, 1, &at, dict);
    }
    VQ_REPORT("Bad Operands For Token.", kVqErrInternalError, 0);
    return false;
}

ASBool CVqPDEContentParser::OpMarkPoint()
{
    // The tag goes, so the next operator does not find it.
    const char* tag = nullptr;
    return PopName(&tag);
}

ASBool CVqPDEContentParser::OpMarkPointProps()
{
    CosObj dict;
    ASBool isInline = 1;
    const char* tag = nullptr;
    // The properties follow the tag in the content, so they are on top of the stack and come off
    // first.
    if (!PopProperties(&dict, &isInline) || !PopName(&tag))
        return false;
    return Guarded([&]() -> ASBool {
        const bool hasDict = VqCosObjGetType(dict) != CosNull;
        // The tag is passed as bytes in a second step; the place is created without an atom for
        // it.
        PDEPlace place = VqPDEPlaceCreate(ASAtomNull, hasDict ? &dict : nullptr, isInline);
        if (place && !place->SetMCTagBytes(tag)) {
            CVqPDEObject::ReleaseRef(place);
            return false;
        }
        return Insert(place);
    });
}

ASBool CVqPDEContentParser::OpBeginMarked()
{
    const char* tag = nullptr;
    if (!PopName(&tag))
        return false;
    if (openContainers_ >= kMaxOpenContainers) {
        // Past the depth limit a sequence is only counted, not made into a container. Its elements
        // go into the innermost container that is open, so nothing inside it is lost.
        ++unnestedSequences_;
        return true;
    }
    return Guarded([&]() -> ASBool {
        PDEContainer container = VqPDEContainerCreate(ASAtomNull, nullptr, 1);
        const bool ok = container->SetMCTagBytes(tag) && AttachClip(container) && elements_->Push(container);
        // The element stack refers to the container once it is pushed, so the creation reference
        // goes in any case. After a failed step this releases the container.
        CVqPDEObject::ReleaseRef(container);
        if (ok)
            ++openContainers_;
        return ok;
    });
}

ASBool CVqPDEContentParser::OpBeginMarkedProps()
{
    CosObj dict;
    ASBool isInline = 1;
    const char* tag = nullptr;
    if (!PopProperties(&dict, &isInline) || !PopName(&tag))
        return false;
    if (openContainers_ >= kMaxOpenContainers) {
        // Counted as in OpBeginMarked, after the operands have been popped, so they do not stay
        // behind for the next operator.
        ++unnestedSequences_;
        return true;
    }
    return Guarded([&]() -> ASBool {
        const bool hasDict = VqCosObjGetType(dict) != CosNull;
        PDEContainer container = VqPDEContainerCreate(ASAtomNull, hasDict ? &dict : nullptr, isInline);
        const bool ok = container->SetMCTagBytes(tag) && AttachClip(container) && elements_->Push(container);
        CVqPDEObject::ReleaseRef(container);
        if (ok)
            ++openContainers_;
        return ok;
    });
}

ASBool CVqPDEContentParser::OpEndMarked()
{
    // Sequences that were only counted lie inside all the open containers, so an EMC closes those
    // first. With two of them open, the first two EMCs lower this count and the third pops a
    // container.
    if (unnestedSequences_ > 0) {
        --unnestedSequences_;
        return true;
    }
    // An EMC without an open sequence must not take the count below zero, since ParseContent uses
    // it to close what is left.
    if (openContainers_ > 0)
        --openContainers_;
    return elements_->Pop(CVqPDEObject::kContainer);
}

// Inline images.

bool CVqPDEContentParser::BuildInlineImageDict(CosObj* dict)
{
    const CosDoc doc = CVqPDEDefaults::Instance().GetScratchCosDoc();
    *dict = VqCosNewDict(doc, false, 8);
    // An inline image does not state that it is an image XObject, so these two entries are added
    // before its own.
    VqCosDictPut(*dict, VqAtom(Predef::Type), VqCosNewName(doc, false, VqAtom(Predef::XObject)));
    VqCosDictPut(*dict, VqAtom(Predef::Subtype), VqCosNewName(doc, false, VqAtom(Predef::Image)));
    const ASInt32 count = GetStackTop();
    // Work on copies, because the names are replaced below while the tokens on the stack have to
    // keep their short forms.
    std::vector<ContentToken> tokens;
    for (ASInt32 i = 0; i < count; ++i)
        tokens.push_back(GetToken(i));
    // Abbreviated names stand for their long forms wherever they occur.
    std::vector<std::string> expanded;
    // The tokens point into these strings. Growing the vector would move the strings and leave the
    // pointers dangling, so the room for all of them is reserved in advance.
    expanded.reserve(tokens.size());
    for (ContentToken& t : tokens) {
        if (t.type == kTokenName) {
            expanded.emplace_back(Expand(t.name, false));
            t.name = expanded.back().c_str();
        }
    }
    // Token 0 is the start of the image, so the pairs begin at 1. A last key without a value is
    // not read.
    ASInt32 at = 1;
    while (at + 1 < count) {
        const ContentToken key = GetToken(at++);
        const ASInt32 valueAt = at;
        CosObj value;
        // The call moves at past the whole value, which can be an array of several tokens, so at
        // then stands on the next key.
        if (!TokenToCosObj(doc, tokens.data(), count, &at, &value))
            return false;
        if (key.type != kTokenName)
            continue;
        const char* full = Expand(key.name, true);
        // A stated length is not carried into the dictionary; the data is handed over separately
        // as a string with its own size.
        if (std::strcmp(full, "Length") == 0)
            continue;
        if (std::strcmp(full, "ColorSpace") == 0 && tokens[static_cast<std::size_t>(valueAt)].type == kTokenName) {
            const ASAtom name = Atom(tokens[static_cast<std::size_t>(valueAt)].name);
            // The token is already expanded, so G is compared as DeviceGray. The device spaces and
            // Indexed stay plain names; any other name is looked up in the resources.
            if (name != VqAtom(Predef::DeviceGray) && name != VqAtom(Predef::DeviceRGB) && name != VqAtom(Predef::DeviceCMYK) &&
                name != VqAtom(Predef::Indexed)) {
                // A colour space of the resources.
                auto* space = reinterpret_cast<PDEColorSpace>(
                    ColorSpaceNamed(name, tokens[static_cast<std::size_t>(valueAt)].name));
                if (!space || !space->GetCosObj(&value))
                    return false;
                // The image's dictionary lives in the scratch document: a
                // space of the page's document (an indexed one with its
                // lookup) goes in as a copy.
                if (VqCosObjGetType(value) != CosName && VqCosObjGetDoc(value) != doc)
                    value = VqCosObjCopy(value, doc, true);
            }
        }
        VqCosDictPutByName(*dict, full, static_cast<ASInt32>(std::strlen(full)), value);
    }
    return true;
}

ASBool CVqPDEContentParser::OpImageData()
{
    if (GetStackTop() < 1 || GetTokenType(0) != kTokenInlineImageBegin)
        return false;
    return Guarded([&]() -> ASBool {
        CosObj dict;
        if (!BuildInlineImageDict(&dict))
            return false;
        std::string data;
        // The dictionary is built first because it reads the tokens that ClearStack removes below.
        if (!ReadInlineImageData(&data))
            return false;
        ClearStack();
        auto* image = new (std::nothrow) CVqPDEImage();
        if (!image) {
            VQ_REPORT("Out of memory.", kVqErrPDEWrongType, 0);
            return false;
        }
        // As with the other elements, the state is taken last, so an image that cannot be made
        // leaves the flags for the next element.
        if (!image->CreateInline(dict, data, &state_->CTM()) || !image->SetExactMatrix(state_->ExactCTM()) ||
            !TakeGState(image)) {
            CVqPDEObject::ReleaseRef(image);
            return false;
        }
        return Insert(image);
    });
}
