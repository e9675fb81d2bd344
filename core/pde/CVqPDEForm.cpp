/*
 * Backs form XObjects and transparency groups by reading and editing their Cos dictionaries in
 * place. A form's content is parsed from its stream when first asked for and kept in content_;
 * setting a content goes the other way, through the content writer into a new stream that then
 * becomes the form's. The class methods catch the library's exceptions, report them and return
 * false, and the service functions at the end turn that false back into a raised error with
 * CVqLibError::RaiseLast. A group has to get its dictionary from Create or CreateFromCosObj before
 * its flags or colour space are used.
 */
#include "core/pde/CVqPDEForm.h"

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObjStream.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEContentWriter.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using Predef = VqPredefinedAtom;

using vq::core::Key;

// An absent key is no error here, so callers can clear an entry without knowing whether the
// dictionary has it.
void RemoveFormKey(CosObj dict, ASAtom key)
{
    if (VqCosDictKnown(dict, key))
        VqCosDictRemove(dict, key);
}

// The numbers of an array entry; raises when it is missing, too short or
// holds other objects.
void ReadNumbers(CosObj dict, ASAtom key, ASFixed* out, ASInt32 count)
{
    const CosObj array = VqCosDictGet(dict, key);
    if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) < count)
        VqRaise(kVqErrInternalError);
    // Integers and fixed numbers may be mixed in one array: an integer 2 becomes 2 * ASFixedOne,
    // while a CosFixed item already has that scale. Items beyond count are ignored. When a later
    // item raises, out already holds the earlier ones, so callers must not use it after a failure.
    for (ASInt32 i = 0; i < count; ++i) {
        const CosObj item = VqCosArrayGet(array, i);
        const CosType type = VqCosObjGetType(item);
        if (type == CosInteger)
            out[i] = VqCosIntegerValue(item) * ASFixedOne;
        else if (type == CosFixed)
            out[i] = VqCosFixedValue(item);
        else
            VqRaise(kVqErrInternalError);
    }
}

}  // namespace

// content_ holds one counted reference, whether GetContent parsed it or SetContent was given it,
// and it is dropped here.
CVqPDEForm::~CVqPDEForm() { ReleaseRef(content_); }

// Never parses: the result is null until GetContent or SetContent has filled content_.
CVqPDEElement* CVqPDEForm::PrivateContent() const { return content_; }

// Raises instead of returning a null object, so callers inside the class must run it in a try
// block that reports and returns false.
CosObj CVqPDEForm::Dict() const
{
    const CosObj stream = CosObject();
    if (VqCosObjGetType(stream) != CosStream) {
        VQ_REPORT("The form has no stream.", kVqErrInternalError, 0);
        VqRaise(kVqErrInternalError);
    }
    return VqCosStreamDict(stream);
}

ASBool CVqPDEForm::CreateFromCosObj(CosObj stream, const CosObj* resources, const ASFixedMatrix* matrix)
{
    try {
        // Resources already in the form's dictionary win over the caller's. The entry is put into
        // the stream's own dictionary, so it becomes part of the document and not just of this
        // object.
        if (resources && VqCosObjGetType(*resources) != CosNull) {
            const CosObj dict = VqCosStreamDict(stream);
            const ASAtom key = VqAtom(Predef::Resources);
            if (!VqCosDictKnown(dict, key))
                VqCosDictPut(dict, key, *resources);
        }
    } catch (const CVqException& e) {
        VQ_REPORT("CreateFromCosObj error, due the preview error.", e.Code(), 0);
        return false;
    }
    Create(stream);
    // The matrix is set after Create, so when it is refused the form already has its stream and,
    // where one was missing, its Resources entry.
    if (matrix && !SetMatrix(matrix)) {
        VQ_REPORT("CreateFromCosObj error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

CVqPDEContent* CVqPDEForm::GetContent()
{
    // The pointer returned is borrowed: the form keeps its reference, and a caller that needs the
    // content longer than the form must take one of its own.
    if (content_)
        return content_;
    try {
        const CosObj dict = Dict();
        // A form without Resources still gets parsed; the parser is then handed whatever object
        // the dictionary lookup gives for a missing key.
        const CosObj resources = VqCosDictGet(dict, VqAtom(Predef::Resources));
        const CosObj stream = CosObject();
        // A new content's one owner reference is the form's.
        content_ = VqPDEContentCreateFromCosObj(&stream, &resources);
        return content_;
    } catch (const CVqException&) {
        VQ_REPORT("GetContent error.", kVqErrInternalError, 0);
        return nullptr;
    }
}

ASBool CVqPDEForm::SetContent(CVqPDEContent* content)
{
    // A form that owned a content leading back to itself would never be released, so such a
    // content is refused before a reference to it is taken. Setting the content already held skips
    // the test and simply writes the stream again, which is how edits made to that content reach
    // the document.
    if (content != content_ && WouldCycle(content))
        return false;
    if (!ReplaceRef(content_, content)) {
        VQ_REPORT("SetPDEContent error, due the preview error.", kVqErrInternalError, 0);
        return false;
    }
    try {
        // The old stream supplies both the document to write into and the dictionary to start
        // from, so the form must already have a stream.
        const CosObj old = CosObject();
        const CosDoc cosDoc = VqCosObjGetDoc(old);
        CVqPDEContentWriter writer;
        if (!writer.Init(content, VqPDDocFromCosDoc(cosDoc)) || !writer.Write(0, nullptr, nullptr))
            CVqLibError::RaiseLast();
        // Working on a copy leaves the old stream's dictionary alone while entries such as BBox,
        // Matrix and Group carry over. Resources must come from the writer, because the names in
        // the new bytes refer to its dictionary, and Length goes because it counts the old bytes.
        const CosObj dict = VqCosObjCopy(VqCosStreamDict(old), cosDoc, 0);
        VqCosDictPut(dict, VqAtom(Predef::Resources), writer.Resources());
        RemoveFormKey(dict, VqAtom(Predef::Length));
        // The new bytes are encoded as the old ones were where the layer
        // can: a single Flate filter without parameters. Anything else is
        // stored plain rather than labelled with filters it does not have.
        const CosObj filter = VqCosDictGet(dict, VqAtom(Predef::Filter));
        // Filter must be a name for this to hold. An array, even one with FlateDecode as its
        // single item, gives false, and so does a FlateDecode name with a DecodeParms entry beside
        // it; both end up stored without a filter.
        const bool flate = VqCosObjGetType(filter) == CosName &&
                           CosFilterFullName(VqCosNameValue(filter)) == VqAtom(Predef::FlateDecode) &&
                           VqCosObjGetType(VqCosDictGet(dict, VqAtom(Predef::DecodeParms))) == CosNull;
        if (!flate) {
            RemoveFormKey(dict, VqAtom(Predef::Filter));
            RemoveFormKey(dict, VqAtom(Predef::DecodeParms));
        }
        VqASStm source = writer.NewStream();
        if (!source)
            CVqLibError::RaiseLast();
        CosObj made;
        // The source stream is closed on both ways out. The inner handler catches everything,
        // closes it and rethrows, so the outer handlers still see the original error.
        try {
            made = VqCosInitializeStream(cosDoc, 1, source, 0, flate ? 1 : 0, dict, CosObj{}, -1);
        } catch (...) {
            VqASStmClose(source);
            throw;
        }
        VqASStmClose(source);
        // The form changes over to the new stream only as the last step; an error in writing or in
        // making the stream leaves it on the old one.
        Create(made);
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("SetPDEContent error, due the preview error.", e.Code(), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory arrives as a standard exception and not as a CVqException, so it
        // needs a handler of its own to end in a report and false like the other failures.
        VQ_REPORT("SetPDEContent error, due the preview error.", kVqErrOutOfMemory, 0);
    }
    return false;
}

ASBool CVqPDEForm::AcquireXGroup(CVqPDEXGroup** group)
{
    *group = nullptr;
    try {
        const CosObj dict = Dict();
        const ASAtom key = Key("Group");
        // A form without a Group entry is a success with *group null. Callers must look at the
        // return value to tell that from a failure, which also leaves *group null.
        if (!VqCosDictKnown(dict, key))
            return true;
        const CosObj groupDict = VqCosDictGet(dict, key);
        *group = VqPDEXGroupCreateFromCosObj(&groupDict);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("AcquireXGroup error.", kVqErrInternalError, 0);
        return false;
    }
}

// Tests only that the key is there. A Group entry of the wrong type still counts, and shows up
// when the group is read.
ASBool CVqPDEForm::HasXGroup(ASBool* has)
{
    try {
        *has = VqCosDictKnown(Dict(), Key("Group")) ? 1 : 0;
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("HasXGroup error.", kVqErrInternalError, 0);
        return false;
    }
}

ASBool CVqPDEForm::SetXGroup(CVqPDEXGroup* group)
{
    try {
        const CosObj dict = Dict();
        // The old entry goes first, so a null group is the way to make the form an ordinary one. A
        // given group's dictionary is put as it is, not copied, so later changes through that
        // group object also change the form's entry.
        RemoveFormKey(dict, Key("Group"));
        if (group) {
            CosObj groupDict;
            group->GetCosObj(&groupDict);
            VqCosDictPut(dict, Key("Group"), groupDict);
        }
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("SetXGroup error.", kVqErrInternalError, 0);
        return false;
    }
}

ASBool CVqPDEForm::GetBBox(ASFixedRect* rect)
{
    try {
        const CosObj dict = Dict();
        ASFixed box[4];
        ReadNumbers(dict, Key("BBox"), box, 4);
        // Matrix is optional and identity is its default. When present, its six numbers are read
        // straight into the struct from member a onwards, which relies on the members lying in the
        // order a, b, c, d, h, v, the same order as in the PDF array.
        ASFixedMatrix formMatrix = {ASFixedOne, 0, 0, ASFixedOne, 0, 0};
        if (VqCosDictKnown(dict, VqAtom(Predef::Matrix)))
            ReadNumbers(dict, VqAtom(Predef::Matrix), &formMatrix.a, 6);
        ASFixedMatrix combined;
        VqASFixedMatrixConcat(&combined, &Matrix(), &formMatrix);
        // BBox lists left, bottom, right, top, while ASFixedRect is filled as left, top, right,
        // bottom, hence the swapped indices: [0 0 100 50] becomes {0, 50, 100, 0}.
        const ASFixedRect r = {box[0], box[3], box[2], box[1]};
        VqASFixedMatrixTransformRect(rect, &combined, &r);
        return true;
    } catch (const CVqException&) {
        VQ_REPORT("GetBBox error.", kVqErrInternalError, 0);
        return false;
    }
}

// Transparency groups.

ASBool CVqPDEXGroup::Create(CosDoc doc, ASInt32 subtype)
{
    // Subtype 1 corresponds to the Transparency name put into S below. Other values are refused
    // before a dictionary is made in doc.
    if (subtype != 1) {
        VQ_REPORT("Only one such subtype is currently defined, a transparency group.", kVqErrBadParameter, 0);
        return false;
    }
    try {
        dict_ = VqCosNewDict(doc, 1, 2);
        VqCosDictPut(dict_, VqAtom(Predef::Type), VqCosNewName(doc, 0, Key("Group")));
        VqCosDictPut(dict_, Key("S"), VqCosNewName(doc, 0, Key("Transparency")));
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("Create error, due the preview error.", e.Code(), 0);
        return false;
    }
}

ASBool CVqPDEXGroup::GetFlag(ASAtom key, const char* message, ASBool* value)
{
    try {
        const CosObj entry = VqCosDictGet(dict_, key);
        const CosType type = VqCosObjGetType(entry);
        // A missing entry reads as false, the default for both flags. An entry of another type,
        // such as the number 1, is a failure and leaves *value untouched.
        if (type != CosNull && type != CosBoolean)
            VqRaise(kVqErrInternalError);
        *value = type == CosBoolean ? VqCosBooleanValue(entry) : 0;
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT(message, e.Code(), 0);
        return false;
    }
}

ASBool CVqPDEXGroup::GetIsolated(ASBool* value)
{
    return GetFlag(Key("I"), "GetIsolated error, due the preview error.", value);
}

ASBool CVqPDEXGroup::GetKnockout(ASBool* value)
{
    return GetFlag(VqAtom(Predef::K), "GetKnockout error, due the preview error.", value);
}

ASBool CVqPDEXGroup::AcquireColorSpace(PDEColorSpace* space)
{
    *space = nullptr;
    try {
        const CosObj cs = VqCosDictGet(dict_, Key("CS"));
        // Without CS the call succeeds and *space stays null, so null alone does not mean an
        // error.
        if (VqCosObjGetType(cs) != CosNull)
            *space = VqPDEColorSpaceCreateFromCosObj(&cs);
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("AcquireColorSpace error, due the preview error.", e.Code(), 0);
        return false;
    }
}

ASBool CVqPDEXGroup::SetFlag(ASAtom key, ASBool value, const char* message)
{
    try {
        RemoveFormKey(dict_, key);
        // False is written out as an entry instead of being left to the default, and a nonzero
        // value of any size is stored as true.
        VqCosDictPut(dict_, key, VqCosNewBoolean(VqCosObjGetDoc(dict_), 0, value ? 1 : 0));
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT(message, e.Code(), 0);
        return false;
    }
}

ASBool CVqPDEXGroup::SetIsolated(ASBool value)
{
    return SetFlag(Key("I"), value, "SetIsolated error, due the preview error.");
}

ASBool CVqPDEXGroup::SetKnockout(ASBool value)
{
    return SetFlag(VqAtom(Predef::K), value, "SetKnockout error, due the preview error.");
}

// The space is dereferenced without a test, so it must not be null; the service function checks
// that before calling.
ASBool CVqPDEXGroup::SetColorSpace(PDEColorSpace space)
{
    try {
        CosObj cs;
        if (!space->GetCosObj(&cs))
            CVqLibError::RaiseLast();
        // A space made by the layer lives in the scratch document.
        const CosDoc doc = VqCosObjGetDoc(dict_);
        // A name, such as DeviceRGB, belongs to no particular document and goes in as it is. Other
        // objects from a different document are copied first, since a dictionary cannot hold an
        // object of another document. The copy is made before the old CS is removed, so when
        // copying raises, the group keeps its old space.
        if (VqCosObjGetType(cs) != CosName && VqCosObjGetDoc(cs) != doc)
            cs = VqCosObjCopy(cs, doc, 1);
        RemoveFormKey(dict_, Key("CS"));
        VqCosDictPut(dict_, Key("CS"), cs);
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("SetColorSpace error, due the preview error.", e.Code(), 0);
        return false;
    }
}

// Table services.

namespace {

// The callback does nothing and reports success, which leaves the object just as its constructor
// made it.
template <class Kind>
Kind* NewKind()
{
    return VqPDENewObject<Kind>([](Kind*) { return true; });
}

// Runs a method of a form or group and raises its report when it fails.
template <class Object, class Method, class... Args>
void Checked(Object* object, ASInt32 type, Method method, Args&&... args)
{
    // The type is checked before the call because handles arrive from callers as plain pointers.
    // The method must report before it returns false, since RaiseLast raises the last report and
    // not an error of its own.
    VqPDECheckType(VqPDEObjectOf(object), type);
    if (!(object->*method)(std::forward<Args>(args)...))
        CVqLibError::RaiseLast();
}

}  // namespace

PDEForm VqPDEFormCreateFromCosObj(const CosObj* stream, const CosObj* resources, const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDEFormCreateFromCosObj", [&]() {
        // Only the stream is required; resources and matrix may both be null.
        if (!stream)
            VQ_BAD_PARAM("VqPDEFormCreateFromCosObj");
        return VqPDENewObject<CVqPDEForm>(
            [&](CVqPDEForm* f) { return f->CreateFromCosObj(*stream, resources, matrix); });
    });
}

// The form is as its constructor leaves it: nothing is taken from another form and no content is
// cached.
PDEForm VqPDEFormCreateClone(void* unused)
{
    return VQ_SERVICE("VqPDEFormCreateClone", [&]() {
        (void)unused;
        return NewKind<CVqPDEForm>();
    });
}

PDEContent VqPDEFormGetContent(PDEForm form)
{
    return VQ_SERVICE("VqPDEFormGetContent", [&]() {
        VqPDECheckType(VqPDEObjectOf(form), CVqPDEObject::kForm);
        // GetContent signals failure by a null pointer and not by false, so it cannot go through
        // Checked and the same steps are done by hand. The caller gets no reference of its own.
        CVqPDEContent* content = form->GetContent();
        if (!content)
            CVqLibError::RaiseLast();
        return content;
    });
}

ASBool VqPDEFormSetContent(PDEForm form, PDEContent content)
{
    return VQ_SERVICE("VqPDEFormSetContent", [&]() -> ASBool {
        VqPDECheckType(VqPDEObjectOf(form), CVqPDEObject::kForm);
        // The content's type is checked before the form sees it, so a wrong object is refused
        // before the form's current content is replaced.
        VqPDECheckType(VqPDEObjectOf(content), CVqPDEObject::kContent);
        Checked(form, CVqPDEObject::kForm, &CVqPDEForm::SetContent, content);
        return true;
    });
}

ASBool VqPDEFormGetCosObj(PDEForm form, CosObj* obj)
{
    return VQ_SERVICE("VqPDEFormGetCosObj", [&]() -> ASBool {
        if (!obj)
            VQ_BAD_PARAM("VqPDEFormGetCosObj");
        Checked(form, CVqPDEObject::kForm, &CVqPDEForm::GetCosObj, obj);
        return true;
    });
}

// Null means that the form has no group; a failure raises. A group that is returned belongs to the
// caller.
PDEXGroup VqPDEFormAcquireXGroup(PDEForm form)
{
    return VQ_SERVICE("VqPDEFormAcquireXGroup", [&]() {
        CVqPDEXGroup* group = nullptr;
        Checked(form, CVqPDEObject::kForm, &CVqPDEForm::AcquireXGroup, &group);
        return group;
    });
}

ASBool VqPDEFormHasXGroup(PDEForm form)
{
    return VQ_SERVICE("VqPDEFormHasXGroup", [&]() -> ASBool {
        ASBool has = 0;
        Checked(form, CVqPDEObject::kForm, &CVqPDEForm::HasXGroup, &has);
        // Zero means no Group entry, never a failure, as Checked raises in that case.
        return has;
    });
}

ASBool VqPDEFormSetXGroup(PDEForm form, PDEXGroup group)
{
    return VQ_SERVICE("VqPDEFormSetXGroup", [&]() -> ASBool {
        // Null is allowed and removes the group, so the type is checked only for a real one.
        if (group)
            VqPDECheckType(VqPDEObjectOf(group), CVqPDEObject::kXGroup);
        Checked(form, CVqPDEObject::kForm, &CVqPDEForm::SetXGroup, group);
        return true;
    });
}

PDEXGroup VqPDEXGroupCreate(CosDoc doc, ASInt32 subtype)
{
    return VQ_SERVICE("VqPDEXGroupCreate", [&]() {
        return VqPDENewObject<CVqPDEXGroup>([&](CVqPDEXGroup* g) { return g->Create(doc, subtype); });
    });
}

PDEXGroup VqPDEXGroupCreateFromCosObj(const CosObj* dict)
{
    return VQ_SERVICE("VqPDEXGroupCreateFromCosObj", [&]() {
        if (!dict)
            VQ_BAD_PARAM("VqPDEXGroupCreateFromCosObj");
        // The group keeps the caller's object and makes no copy, so its setters write into that
        // very dictionary.
        return VqPDENewObject<CVqPDEXGroup>([&](CVqPDEXGroup* g) { return g->CreateFromCosObj(*dict); });
    });
}

ASBool VqPDEXGroupGetCosObj(PDEXGroup group, CosObj* obj)
{
    return VQ_SERVICE("VqPDEXGroupGetCosObj", [&]() -> ASBool {
        if (!obj)
            VQ_BAD_PARAM("VqPDEXGroupGetCosObj");
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::GetCosObj, obj);
        return true;
    });
}

ASBool VqPDEXGroupGetKnockout(PDEXGroup group)
{
    return VQ_SERVICE("VqPDEXGroupGetKnockout", [&]() -> ASBool {
        ASBool value = 0;
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::GetKnockout, &value);
        // Zero stands both for an entry that is false and for one that is missing.
        return value;
    });
}

ASBool VqPDEXGroupGetIsolated(PDEXGroup group)
{
    return VQ_SERVICE("VqPDEXGroupGetIsolated", [&]() -> ASBool {
        ASBool value = 0;
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::GetIsolated, &value);
        return value;
    });
}

// Null means a group without CS. A space that is returned belongs to the caller.
PDEColorSpace VqPDEXGroupAcquireColorSpace(PDEXGroup group)
{
    return VQ_SERVICE("VqPDEXGroupAcquireColorSpace", [&]() {
        PDEColorSpace space = nullptr;
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::AcquireColorSpace, &space);
        return space;
    });
}

ASBool VqPDEXGroupSetKnockout(PDEXGroup group, ASBool value)
{
    return VQ_SERVICE("VqPDEXGroupSetKnockout", [&]() -> ASBool {
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::SetKnockout, value);
        return true;
    });
}

ASBool VqPDEXGroupSetIsolated(PDEXGroup group, ASBool value)
{
    return VQ_SERVICE("VqPDEXGroupSetIsolated", [&]() -> ASBool {
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::SetIsolated, value);
        return true;
    });
}

ASBool VqPDEXGroupSetColorSpace(PDEXGroup group, PDEColorSpace space)
{
    return VQ_SERVICE("VqPDEXGroupSetColorSpace", [&]() -> ASBool {
        // Unlike the form's group, the colour space cannot be removed by passing null, which is
        // refused as a bad parameter.
        if (!space)
            VQ_BAD_PARAM("VqPDEXGroupSetColorSpace");
        Checked(group, CVqPDEObject::kXGroup, &CVqPDEXGroup::SetColorSpace, space);
        return true;
    });
}
