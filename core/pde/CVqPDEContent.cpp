/*
 * Reads, queries and writes the element list of one content stream. Creation from Cos objects runs
 * a content parser that adds the elements to this object as children; writing runs a content
 * writer over them and wraps its bytes in a new Cos stream. Resource queries walk the
 * sub-dictionary of one kind in the kept resources dictionary through an enumeration callback.
 * Methods signal failure by a false, null or negative result, which the services at the end turn
 * into a raise.
 */
#include "core/pde/CVqPDEContent.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqAtomManagement.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContentParser.h"
#include "core/pde/CVqPDEContentWriter.h"

CVqPDEContent* CVqPDEContent::NewPrivate()
{
    // The nothrow form gives null when memory runs out, so callers such as CVqPDEContainer::Init
    // test the pointer and need no handler.
    auto* content = new (std::nothrow) CVqPDEContent();
    if (!content)
        VQ_REPORT("Cannot create the private content.", kVqErrOutOfMemory, 0);
    return content;
}

ASBool CVqPDEContent::CreateFromCosObj(const CosObj* contents, CosObj resources)
{
    // Kept before the early return, so a content made without a stream still answers GetResources
    // from its dictionary.
    resources_ = resources;
    if (!contents)
        return true;
    bool ok = false;
    {
        CVqPDEContentParser parser(this);
        ok = parser.Open(contents, &resources_) && parser.ParseContent(0, nullptr, nullptr);
        // Close stands first in the && so that it runs even after a failed open or parse; its own
        // failure also makes the result false.
        ok = parser.Close() && ok;
    }
    if (!ok)
        VQ_REPORT_PREVIOUS("CreateFromCosObj error, due the preview error.");
    return ok;
}

ASBool CVqPDEContent::GetAttrs(void* buffer, ASInt32 size) const
{
    // A zero or negative size copies nothing and still succeeds. The test also guards the cast,
    // because -1 as std::size_t would be a huge number and std::min would then pick the whole
    // block.
    if (size > 0)
        std::memcpy(buffer, &attrs_, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof attrs_));
    return true;
}

namespace {

// Carried through VqCosObjEnum to OnResource. With objects null the walk only counts; otherwise
// the array needs room for one object per resource of the kind.
struct ResourceWalk {
    ASInt32 kind;
    PDEObject* objects;
    ASInt32 count = 0;
    bool failed = false;
};

// A new object of the kind for one resource, or null. Every XObject comes
// back as a generic one, whatever its subtype.
PDEObject NewResourceObject(ASInt32 kind, CosObj value)
{
    if (kind == kPDEResourceColorSpace)
        return VqPDEObjectOf(VqPDEColorSpaceCreateFromCosObj(&value));
    if (kind == kPDEResourceFont)
        return VqPDEObjectOf(VqPDEFontCreateFromCosObj(&value));
    if (kind == kPDEResourceXObject)
        return VqPDEObjectOf(VqPDEXObjectCreate(&value));
    return nullptr;
}

ASBool OnResource(CosObj, CosObj value, void* clientData)
{
    auto* walk = static_cast<ResourceWalk*>(clientData);
    ++walk->count;
    // A counting call builds no objects, so it does not find out whether the resources can be
    // read.
    if (!walk->objects)
        return true;
    PDEObject object = nullptr;
    try {
        // The create services raise. The exception ends here instead of passing through the
        // enumeration, and the object left null takes the failure path below.
        object = NewResourceObject(walk->kind, value);
    } catch (const CVqException&) {
    }
    if (!object) {
        VQ_REPORT("The resource is invalid.", kVqErrInternalError, 0);
        walk->failed = true;
        return false;
    }
    // The count was raised on entry, so the first resource sees 1 and goes to index 0.
    walk->objects[walk->count - 1] = object;
    return true;
}

}  // namespace

ASInt32 CVqPDEContent::GetResources(ASInt32 kind, PDEObject* objects)
{
    VqPredefinedAtom key;
    switch (kind) {
    case kPDEResourceFont: key = VqPredefinedAtom::Font; break;
    case kPDEResourceXObject: key = VqPredefinedAtom::XObject; break;
    case kPDEResourceColorSpace: key = VqPredefinedAtom::ColorSpace; break;
    default:
        VQ_REPORT("The type of resources is invalid.", kVqErrBadParameter, 0);
        return -1;
    }
    // A content made empty has no resources dictionary, so none of any kind.
    if (VqCosObjGetType(resources_) != CosDict)
        return 0;
    ResourceWalk walk{kind, objects};
    try {
        const CosObj dict = VqCosDictGet(resources_, VqAtom(key));
        if (VqCosObjGetType(dict) != CosDict)
            return 0;
        VqCosObjEnum(dict, OnResource, &walk);
    } catch (const CVqException&) {
        VQ_REPORT("The resource is invalid.", VqASGetLastErrorCode(), 0);
        return -1;
    }
    // After a failure the count includes the resource that could not be made, so it is not
    // returned.
    return walk.failed ? -1 : walk.count;
}

ASBool CVqPDEContent::ToCosObj(CosDoc cosDoc, CosObj* stream, CosObj* resources)
{
    try {
        CVqPDEContentWriter writer;
        // The writer's failures become exceptions here, so that they meet those of the Cos
        // services in the handlers at the end.
        if (!writer.Init(this, VqPDDocFromCosDoc(cosDoc)) || !writer.Write(0, nullptr, nullptr))
            CVqLibError::RaiseLast();
        VqASStm source = writer.NewStream();
        if (!source)
            CVqLibError::RaiseLast();
        CosObj made;
        try {
            made = VqCosInitializeStream(cosDoc, 1, source, 0, 0, CosObj{}, CosObj{},
                                         static_cast<ASInt32>(writer.Bytes().size()));
        } catch (...) {
            // The source stream has to be closed on this path too; the exception then goes on to
            // the outer handlers, which report it.
            VqASStmClose(source);
            throw;
        }
        // The caller's two results are written only after the Cos stream exists, so a failure
        // leaves them as they were.
        VqASStmClose(source);
        *stream = made;
        *resources = writer.Resources();
        return true;
    } catch (const CVqException& e) {
        VQ_REPORT("ToCosObj error, due the preview error.", e.Code(), 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("ToCosObj error, due the preview error.", kVqErrOutOfMemory, 0);
    }
    return false;
}

// Table services.

namespace {

// The initialiser has nothing to do and just succeeds: the default members already make an empty
// content without resources.
CVqPDEContent* NewContent()
{
    return VqPDENewObject<CVqPDEContent>([](CVqPDEContent*) { return true; });
}

}  // namespace

PDEContent VqPDEContentCreate()
{
    return VQ_SERVICE("VqPDEContentCreate", [&]() { return NewContent(); });
}

PDEContent VqPDEContentCreateFromCosObj(const CosObj* contents, const CosObj* resources)
{
    return VQ_SERVICE("VqPDEContentCreateFromCosObj", [&]() {
        // The resources are dereferenced below, so they are required. The contents may be null,
        // which gives a content without elements.
        if (!resources)
            VQ_BAD_PARAM("VqPDEContentCreateFromCosObj");
        return VqPDENewObject<CVqPDEContent>(
            [&](CVqPDEContent* c) { return c->CreateFromCosObj(contents, *resources); });
    });
}

ASBool VqPDEContentGetAttrs(PDEContent content, PDEContentAttrs* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDEContentGetAttrs", [&]() -> ASBool {
        if (!buffer)
            VQ_BAD_PARAM("VqPDEContentGetAttrs");
        VqPDECheckType(content, CVqPDEObject::kContent);
        return content->GetAttrs(buffer, size);
    });
}

ASInt32 VqPDEContentGetResources(PDEContent content, ASInt32 kind, PDEObject* objects)
{
    return VQ_SERVICE("VqPDEContentGetResources", [&]() {
        VqPDECheckType(content, CVqPDEObject::kContent);
        const ASInt32 count = content->GetResources(kind, objects);
        // Only a negative count is a failure; 0 is a valid answer for a kind the resources do not
        // hold.
        if (count < 0)
            CVqLibError::RaiseLast();
        return count;
    });
}

ASInt32 VqPDEContentGetNumElems(PDEContent content)
{
    return VQ_SERVICE("VqPDEContentGetNumElems", [&]() {
        VqPDECheckType(content, CVqPDEObject::kContent);
        ASInt32 count = 0;
        if (!content->GetChildCount(&count))
            CVqLibError::RaiseLast();
        return count;
    });
}

PDEElement VqPDEContentGetElem(PDEContent content, ASInt32 index)
{
    return VQ_SERVICE("VqPDEContentGetElem", [&]() {
        VqPDECheckType(content, CVqPDEObject::kContent);
        CVqPDEElement* element = content->GetChild(index);
        if (!element)
            CVqLibError::RaiseLast();
        return element;
    });
}

ASInt32 VqPDEContentQueryStub(PDEContent content, ASUns16 value)
{
    return VQ_SERVICE("VqPDEContentQueryStub", [&]() {
        (void)value;
        VqPDECheckType(content, CVqPDEObject::kContent);
        return 0;
    });
}

ASBool VqPDEContentRemoveElem(PDEContent content, ASInt32 index)
{
    return VQ_SERVICE("VqPDEContentRemoveElem", [&]() -> ASBool {
        VqPDECheckType(content, CVqPDEObject::kContent);
        if (!content->RemoveChildren(index, 1))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEContentAddElem(PDEContent content, ASInt32 afterIndex, PDEElement element)
{
    return VQ_SERVICE("VqPDEContentAddElem", [&]() -> ASBool {
        if (!element)
            VQ_BAD_PARAM("VqPDEContentAddElem");
        VqPDECheckType(content, CVqPDEObject::kContent);
        CVqPDEElement* child = VqPDEElementOf(element);
        // The caller names the element to insert behind, while InsertChild takes a position;
        // PositionAfter converts one into the other.
        if (!content->InsertChild(CVqPDEElement::PositionAfter(afterIndex), child))
            CVqLibError::RaiseLast();
        return true;
    });
}

ASBool VqPDEContentToCosObj(PDEContent content, ASUns32 flags, const void* attrs, ASInt32 attrsSize, CosDoc cosDoc,
                            void* filters, CosObj* stream, CosObj* resources)
{
    // The flags, attributes and filters have no influence on what is written.
    return VQ_SERVICE("VqPDEContentToCosObj", [&]() -> ASBool {
        (void)flags;
        (void)attrs;
        (void)attrsSize;
        (void)filters;
        if (!stream || !resources || !cosDoc)
            VQ_BAD_PARAM("VqPDEContentToCosObj");
        VqPDECheckType(content, CVqPDEObject::kContent);
        if (!content->ToCosObj(cosDoc, stream, resources))
            CVqLibError::RaiseLast();
        return true;
    });
}
