// View destinations: an explicit destination is an array [page fit numbers];
// a named one is a string or a name that the document's Dests tree (or, in
// older files, the catalog's Dests dictionary) maps to an explicit one. A destination is nothing but its Cos object.

#include <cstring>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// "No value" in a rectangle field or the zoom.
constexpr ASFixed kNoValue = static_cast<ASFixed>(0x80000000u);

using vq::core::Atom;

bool IsFit(ASAtom fit, const char* name) { return fit == Atom(name); }

// An element as a real number; the null object gives `ifNull`.
ASFixed NumberOr(CosObj array, ASInt32 index, ASFixed ifNull)
{
    // Only null is replaced. Other elements go to VqCosFixedValue, so an integer and a real are
    // both read through the one call.
    const CosObj element = VqCosArrayGet(array, index);
    return VqCosObjGetType(element) == CosNull ? ifNull : VqCosFixedValue(element);
}

// The destination that the catalog's Dests dictionary, where files of PDF
// 1.1 keep their named destinations, gives a name, or a string by its bytes;
// the null object when it has none.
CosObj CatalogDest(PDDoc doc, CosObj dest, const char* name, ASInt32 length)
{
    const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    // The root and Dests are each tested to be a dictionary before a key is looked up, so a
    // document without this older table simply yields the null object.
    if (VqCosObjGetType(root) != CosDict)
        return CosObj{};
    const CosObj dests = VqCosDictGet(root, VqAtom(VqPredefinedAtom::Dests));
    if (VqCosObjGetType(dests) != CosDict)
        return CosObj{};
    ASAtom key = ASAtomNull;
    // A name already carries its atom, which serves as the key directly. A string has to be turned
    // into one from its bytes, and here `name` and `length` are used.
    if (VqCosObjGetType(dest) == CosName) {
        key = VqCosNameValue(dest);
    } else {
        // A name holds no zero byte, and a key is an atom already made:
        // looking up makes no atom of every string a file holds.
        const std::string bytes(name ? name : "", name ? static_cast<std::size_t>(length) : 0);
        // The zero byte test must come first, because c_str() would end at that byte: the five
        // bytes "ab\0cd" would otherwise be looked up as "ab" and could find the wrong
        // destination.
        if (bytes.find('\0') != std::string::npos || !VqASAtomExistsForString(bytes.c_str(), &key))
            return CosObj{};
    }
    return VqCosDictGet(dests, key);
}

}  // namespace

// Table services.

PDViewDest VqPDViewDestCreate(PDDoc doc, PDPage page, ASAtom fitType, ASFixedRect rect, ASFixed zoom)
{
    return VQ_SERVICE("VqPDViewDestCreate", [&]() -> PDViewDest {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || !CVqPDPage::FindDoc(page))
            VQ_BAD_PARAM("VqPDViewDestCreate");
        const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
        // Six is the largest size needed: the page, the fit name and the four numbers of FitR.
        const CosObj dest = VqCosNewArray(cosDoc, 0, 6);
        VqCosArrayPut(dest, 0, VqPDPageGetCosObj(page));
        VqCosArrayPut(dest, 1, VqCosNewName(cosDoc, 0, fitType));
        ASFixed numbers[4];
        ASInt32 count = 0;
        // The fit type decides which numbers are stored and in what order, and VqPDViewDestGetAttr
        // reads them back by the same positions, so the two must change together. XYZ gives [page
        // /XYZ left top zoom] and FitH gives [page /FitH top]. A type not listed here, such as
        // Fit, adds no numbers and leaves a two-element array.
        if (IsFit(fitType, "XYZ")) {
            numbers[count++] = rect.left;
            numbers[count++] = rect.top;
            numbers[count++] = zoom;
        } else if (IsFit(fitType, "FitH") || IsFit(fitType, "FitBH")) {
            numbers[count++] = rect.top;
        } else if (IsFit(fitType, "FitV") || IsFit(fitType, "FitBV")) {
            numbers[count++] = rect.left;
        } else if (IsFit(fitType, "FitR")) {
            // The order left, bottom, right, top is that of a PDF rectangle and not that of the
            // other branches, where top directly follows left.
            numbers[count++] = rect.left;
            numbers[count++] = rect.bottom;
            numbers[count++] = rect.right;
            numbers[count++] = rect.top;
        }
        for (ASInt32 i = 0; i < count; ++i)
            VqCosArrayPut(dest, 2 + i, VqCosNewFixed(cosDoc, 0, numbers[i]));
        return dest;
    });
}

void VqPDViewDestDestroy(PDViewDest dest)
{
    VQ_SERVICE("VqPDViewDestDestroy", [&]() { VqCosObjDestroy(dest); });
}

ASBool VqPDViewDestIsValid(CosObj obj)
{
    return VQ_SERVICE("VqPDViewDestIsValid", [&]() -> ASBool {
        // This judges the form alone: an array is not checked for a page or fit name, and a string
        // or name may still lead nowhere when VqPDViewDestResolve looks it up.
        if (CosObjIsNull(obj) || !CosObjIsValid(obj))
            return 0;
        const CosType type = VqCosObjGetType(obj);
        return type == CosArray || type == CosString || type == CosName;
    });
}

void VqPDViewDestGetAttr(PDViewDest dest, ASInt32* pageNum, ASAtom* fitType, ASFixedRect* rect, ASFixed* zoom)
{
    VQ_SERVICE("VqPDViewDestGetAttr", [&]() {
        // All four outputs are required, and the destination must already be explicit. A named one
        // has to go through VqPDViewDestResolve first.
        if (!pageNum || !fitType || !rect || !zoom || !CosObjIsValid(dest) || VqCosObjGetType(dest) != CosArray)
            VQ_BAD_PARAM("VqPDViewDestGetAttr");
        // The rectangle and zoom start as "no value", so the fields that a fit type does not use
        // can be told from a real 0.
        rect->left = rect->top = rect->right = rect->bottom = kNoValue;
        *zoom = kNoValue;
        const CosObj page = VqCosArrayGet(dest, 0);
        // The page may be a page dictionary, whose number is looked up, or an integer, which is
        // taken as it is. With anything else *pageNum keeps what the caller had in it, so callers
        // should set it beforehand.
        const CosType pageType = VqCosObjGetType(page);
        if (pageType == CosDict)
            *pageNum = VqPDPageNumberFromCosObj(page);
        else if (pageType == CosInteger)
            *pageNum = VqCosIntegerValue(page);
        const CosObj fit = VqCosArrayGet(dest, 1);
        // Without a fit name the call ends here: *fitType is left as it was, and the rectangle and
        // zoom stay at "no value".
        if (VqCosObjGetType(fit) != CosName)
            return;
        *fitType = VqCosNameValue(fit);
        if (IsFit(*fitType, "XYZ")) {
            // For XYZ a null element becomes 0, not kNoValue, so [page /XYZ null 700 null] gives
            // left 0, top 700 and zoom 0. The FitH and FitV families keep kNoValue for a null.
            rect->left = NumberOr(dest, 2, 0);
            rect->top = NumberOr(dest, 3, 0);
            *zoom = NumberOr(dest, 4, 0);
        } else if (IsFit(*fitType, "FitH") || IsFit(*fitType, "FitBH")) {
            rect->top = NumberOr(dest, 2, kNoValue);
        } else if (IsFit(*fitType, "FitV") || IsFit(*fitType, "FitBV")) {
            rect->left = NumberOr(dest, 2, kNoValue);
        } else if (IsFit(*fitType, "FitR")) {
            rect->left = VqCosFixedValue(VqCosArrayGet(dest, 2));
            rect->bottom = VqCosFixedValue(VqCosArrayGet(dest, 3));
            rect->right = VqCosFixedValue(VqCosArrayGet(dest, 4));
            rect->top = VqCosFixedValue(VqCosArrayGet(dest, 5));
        }
    });
}

CosObj VqPDViewDestGetCosObj(PDViewDest dest)
{
    return VQ_SERVICE("VqPDViewDestGetCosObj",
                      [&]() -> CosObj { return VqPDViewDestIsValid(dest) ? dest : CosObj{}; });
}

PDViewDest VqPDViewDestFromCosObj(CosObj obj)
{
    return VQ_SERVICE("VqPDViewDestFromCosObj", [&]() -> PDViewDest {
        // Raises for an object that cannot be a destination, where VqPDViewDestGetCosObj would
        // answer the null object.
        if (!VqPDViewDestIsValid(obj))
            VqRaise(kVqErrSys4BadAction);
        return obj;
    });
}

PDViewDest VqPDViewDestResolve(PDViewDest dest, PDDoc doc)
{
    return VQ_SERVICE("VqPDViewDestResolve", [&]() -> PDViewDest {
        if (!VqPDViewDestIsValid(dest))
            VqRaise(kVqErrSys4BadAction);
        const CosType type = VqCosObjGetType(dest);
        // An explicit destination is its own answer, and the document is not consulted.
        if (type == CosArray)
            return dest;
        const char* name = nullptr;
        ASInt32 length = 0;
        // Both kinds of name are brought to bytes and a length for the tree lookup. The name
        // /Chap1 becomes "Chap1" with length 5; a string brings its own length, as it may hold
        // zero bytes.
        if (type == CosName) {
            name = VqASAtomGetString(VqCosNameValue(dest));
            length = name ? static_cast<ASInt32>(std::strlen(name)) : 0;
        } else {
            name = VqCosStringValue(dest, &length);
        }
        const CosObj tree = VqPDDocGetNameTree(doc, VqAtom(VqPredefinedAtom::Dests));
        CosObj value;
        // The Dests tree comes first, and the catalog's dictionary is asked only when the tree is
        // unusable or lacks the name. When both hold the name, the tree's entry wins.
        if (!VqPDNameTreeIsValid(tree) || !VqPDNameTreeGet(tree, name, length, &value))
            value = CatalogDest(doc, dest, name, length);
        if (CosObjIsNull(value))
            VqRaise(kVqErrSys4BadAction);
        const CosType valueType = VqCosObjGetType(value);
        if (valueType == CosArray)
            return value;
        // A name may map to the array itself or to a dictionary that holds the destination under
        // D. One such level is unwrapped; a dictionary without D ends in the raise below, like any
        // other kind of value.
        if (valueType == CosDict) {
            const CosObj inner = VqCosDictGet(value, VqAtom(VqPredefinedAtom::D));
            if (!CosObjIsNull(inner))
                return inner;
        }
        VqRaise(kVqErrSys4BadAction);
    });
}
