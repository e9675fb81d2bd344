// Annotations: typed access to the keys every annotation shares. An
// annotation is nothing but its dictionary; every setter removes the old
// value and puts a new direct one between notifications 26 and 27.

#include "core/pd/CVqPDAnnot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// The single colour space this code handles: VqPDAnnotGetColor reports it and VqPDAnnotSetColor
// refuses a colour that carries another value.
constexpr ASUns16 kSpaceRGB = 1;
// The longest date text read from M.
constexpr std::size_t kMaxDateText = 31;

using vq::core::Atom;
using vq::core::Key;

void RemoveKey(PDAnnot annot, ASAtom key)
{
    if (VqCosDictKnown(annot, key))
        VqCosDictRemove(annot, key);
}

// Removes the key, then puts the value `make` creates (when it makes one).
template <class Make>
void ReplaceKey(PDAnnot annot, ASAtom key, bool hasValue, Make&& make)
{
    // The old value is already gone when `make` runs, so a `make` that raises leaves the
    // annotation without the key. A check that must preserve the old value therefore belongs
    // before this call, as in VqPDAnnotSetColor.
    VqPDAnnotChangeKey(annot, key, [&]() {
        RemoveKey(annot, key);
        // Without a value the call is a plain removal. This is how a null rectangle, colour or
        // date, or an empty text, deletes its entry.
        if (hasValue)
            VqCosDictPut(annot, key, make(VqCosObjGetDoc(annot)));
    });
}

// T and Contents: copied as a C string of at most `size` bytes; answers the
// whole length.
ASInt32 ReadText(PDAnnot annot, ASAtom key, char* buffer, ASInt32 size)
{
    const CosObj text = VqCosDictGet(annot, key);
    // A missing entry returns before the buffer is touched, so a caller has to go by the 0 and not
    // by what the buffer holds.
    if (CosObjIsNull(text))
        return 0;
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(text, &length);
    // A null buffer or a size of 0 merely asks for the length. Otherwise the buffer is cleared
    // first: a 5-byte text read into 10 bytes fills the first five and leaves the other five zero.
    if (buffer && size > 0) {
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        for (ASInt32 i = 0; i < size && i < length && bytes[i] != '\0'; ++i)
            buffer[i] = bytes[i];
    }
    // This is the stored length, not the number of bytes copied. It is larger than that number
    // when the text exceeds `size` or has a zero byte inside it.
    return length;
}

void WriteText(PDAnnot annot, ASAtom key, const char* bytes, ASInt32 length)
{
    // Null bytes or a length of 0 or less remove the entry instead of storing an empty string.
    ReplaceKey(annot, key, bytes && length > 0,
               [&](CosDoc doc) { return VqCosNewString(doc, 0, bytes, length); });
}

// The pop-up note whose open state the annotation shows: the annotation
// itself for a pop-up, else its Popup; the null object when there is none.
CosObj PopupOf(PDAnnot annot)
{
    if (VqPDAnnotGetSubtype(annot) == Key(VqPredefinedAtom::Popup))
        return annot;
    return VqCosDictGet(annot, Key(VqPredefinedAtom::Popup));
}

}  // namespace

void VqPDAnnotNotifyWillChange(PDAnnot annot, ASAtom key)
{
    VQ_SERVICE("VqPDAnnotNotifyWillChange",
               [&]() { CVqCoreNotifications::Instance().Raise(kVqNotifyAnnotWillChange, annot, key); });
}

void VqPDAnnotNotifyDidChange(PDAnnot annot, ASAtom key, ASErrorCode error)
{
    VQ_SERVICE("VqPDAnnotNotifyDidChange",
               [&]() { CVqCoreNotifications::Instance().Raise(kVqNotifyAnnotDidChange, annot, key, error); });
}

// The test is shallow: Type may be absent but, when present, must be the name Annot, and Rect only
// has to exist. Neither the contents of Rect nor the presence of a Subtype is checked here.
ASBool VqPDAnnotIsValid(CosObj obj)
{
    return VQ_SERVICE("VqPDAnnotIsValid", [&]() -> ASBool {
        if (CosObjIsNull(obj) || !CosObjIsValid(obj) || VqCosObjGetType(obj) != CosDict)
            return 0;
        const CosObj type = VqCosDictGet(obj, Key(VqPredefinedAtom::Type));
        if (!CosObjIsNull(type) &&
            (VqCosObjGetType(type) != CosName || VqCosNameValue(type) != Atom("Annot")))
            return 0;
        return VqCosDictKnown(obj, Atom("Rect")) ? 1 : 0;
    });
}

// A missing Subtype, or one that is not a name, gives ASAtomNull, so callers can compare the
// result with an atom such as Link without testing the type themselves.
ASAtom VqPDAnnotGetSubtype(PDAnnot annot)
{
    return VQ_SERVICE("VqPDAnnotGetSubtype", [&]() -> ASAtom {
        const CosObj subtype = VqCosDictGet(annot, Key(VqPredefinedAtom::Subtype));
        return VqCosObjGetType(subtype) == CosName ? VqCosNameValue(subtype) : ASAtomNull;
    });
}

void VqPDAnnotGetRect(PDAnnot annot, ASFixedRect* rect)
{
    VQ_SERVICE("VqPDAnnotGetRect", [&]() {
        if (!rect)
            VQ_BAD_PARAM("VqPDAnnotGetRect");
        const CosObj array = VqCosDictGet(annot, Atom("Rect"));
        // The array order is left, bottom, right, top, the same order VqPDAnnotSetRect writes. The
        // numbers are passed on as stored; the sides are not swapped when left is greater than
        // right.
        rect->left = VqCosFixedValue(VqCosArrayGet(array, 0));
        rect->bottom = VqCosFixedValue(VqCosArrayGet(array, 1));
        rect->right = VqCosFixedValue(VqCosArrayGet(array, 2));
        rect->top = VqCosFixedValue(VqCosArrayGet(array, 3));
    });
}

// A null rectangle removes Rect, after which VqPDAnnotIsValid answers 0 for this annotation.
void VqPDAnnotSetRect(PDAnnot annot, const ASFixedRect* rect)
{
    VQ_SERVICE("VqPDAnnotSetRect", [&]() {
        ReplaceKey(annot, Atom("Rect"), rect != nullptr, [&](CosDoc doc) {
            const CosObj array = VqCosNewArray(doc, 0, 4);
            const ASFixed values[] = {rect->left, rect->bottom, rect->right, rect->top};
            for (ASInt32 i = 0; i < 4; ++i)
                VqCosArrayPut(array, i, VqCosNewFixed(doc, 0, values[i]));
            return array;
        });
    });
}

ASBool VqPDAnnotEqual(PDAnnot a, PDAnnot b)
{
    return VQ_SERVICE("VqPDAnnotEqual", [&]() -> ASBool { return VqCosObjEqual(a, b); });
}

ASBool VqPDAnnotGetColor(PDAnnot annot, PDColorValue* color)
{
    return VQ_SERVICE("VqPDAnnotGetColor", [&]() -> ASBool {
        if (!color)
            VQ_BAD_PARAM("VqPDAnnotGetColor");
        *color = PDColorValue{};
        // The result is filled in before C is looked up, so an annotation without a colour returns
        // 0 and still leaves an RGB value with zero components in `color`.
        color->space = kSpaceRGB;
        const CosObj c = VqCosDictGet(annot, Atom("C"));
        if (CosObjIsNull(c))
            return 0;
        for (ASInt32 i = 0; i < 3; ++i)
            color->value[i] = VqCosFixedValue(VqCosArrayGet(c, i));
        return 1;
    });
}

void VqPDAnnotSetColor(PDAnnot annot, const PDColorValue* color)
{
    VQ_SERVICE("VqPDAnnotSetColor", [&]() {
        // Refused before anything changes, so a bad colour never costs the
        // annotation the colour it had.
        if (color && color->space != kSpaceRGB)
            VqRaise(kVqErrSys4BadAnnotColor);
        // A null colour passes the check above and removes C here.
        ReplaceKey(annot, Atom("C"), color != nullptr, [&](CosDoc doc) {
            const CosObj array = VqCosNewArray(doc, 0, 3);
            for (ASInt32 i = 0; i < 3; ++i)
                VqCosArrayPut(array, i, VqCosNewFixed(doc, 0, color->value[i]));
            return array;
        });
    });
}

ASInt32 VqPDAnnotGetTitle(PDAnnot annot, char* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDAnnotGetTitle", [&]() -> ASInt32 { return ReadText(annot, Atom("T"), buffer, size); });
}

// Unlike VqPDAnnotSetContents, a new title does not touch the modification date.
void VqPDAnnotSetTitle(PDAnnot annot, const char* bytes, ASInt32 length)
{
    VQ_SERVICE("VqPDAnnotSetTitle", [&]() { WriteText(annot, Atom("T"), bytes, length); });
}

ASInt32 VqPDAnnotGetContents(PDAnnot annot, char* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDAnnotGetContents", [&]() -> ASInt32 {
        return ReadText(annot, Key(VqPredefinedAtom::Contents), buffer, size);
    });
}

// Makes two separate changes, first Contents and then M through VqPDAnnotSetDate, so observers
// hear of each key on its own. Clearing the text stamps the date as well.
void VqPDAnnotSetContents(PDAnnot annot, const char* bytes, ASInt32 length)
{
    VQ_SERVICE("VqPDAnnotSetContents", [&]() {
        WriteText(annot, Key(VqPredefinedAtom::Contents), bytes, length);
        // Declared outside the try block so that the date object is destroyed below whether the
        // stamping worked or raised.
        ASDate now = nullptr;
        try {
            now = VqASDateNew();
            VqASDateSetToCurrentLocalTime(now);
            ASTimeRec rec{};
            VqASDateGetLocalTime(now, &rec);
            VqPDAnnotSetDate(annot, &rec);
        } catch (const CVqException&) {
            // The contents changed; a modification date that could not be
            // stamped is no reason to report the change as failed.
        }
        if (now)
            VqASDateDestroy(now);
    });
}

// Answers 0 when M is missing, empty or cannot be parsed, and raises only when M is not a string
// or `date` is null.
ASBool VqPDAnnotGetDate(PDAnnot annot, ASTimeRec* date)
{
    return VQ_SERVICE("VqPDAnnotGetDate", [&]() -> ASBool {
        if (!date)
            VQ_BAD_PARAM("VqPDAnnotGetDate");
        const CosObj m = VqCosDictGet(annot, Atom("M"));
        if (CosObjIsNull(m))
            return 0;
        if (VqCosObjGetType(m) != CosString)
            VqRaise(kVqErrSys4BadAnnot);
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(m, &length);
        // The array is one byte longer than the limit and starts zeroed, so the text stays
        // terminated even when M is cut. A full date such as D:20240131120000+01'00' has 23
        // characters and fits within the 31.
        char text[kMaxDateText + 1] = {};
        const std::size_t n = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), kMaxDateText);
        for (std::size_t i = 0; i < n && bytes[i] != '\0'; ++i)
            text[i] = bytes[i];
        if (text[0] == '\0')
            return 0;
        ASDate parsed = nullptr;
        ASBool ok = 0;
        try {
            parsed = VqASDateNew();
            ok = VqASDateSetTimeFromString(parsed, text, kASTimePDF);
            // M in the machine's local time, not in the zone it was written
            // in: the record keeps its offset, so written back it is the
            // same instant.
            if (ok) {
                VqASDateSetLocalTimeOffset(parsed);
                VqASDateGetLocalTime(parsed, date);
            }
        } catch (const CVqException&) {
            // The parse may have succeeded before a later conversion raised, so an earlier success
            // has to be withdrawn here.
            ok = 0;
        }
        if (parsed)
            VqASDateDestroy(parsed);
        return ok ? 1 : 0;
    });
}

void VqPDAnnotSetDate(PDAnnot annot, const ASTimeRec* date)
{
    VQ_SERVICE("VqPDAnnotSetDate", [&]() {
        // A null date removes M, and the function that builds the text is then not called.
        ReplaceKey(annot, Atom("M"), date != nullptr, [&](CosDoc doc) {
            ASDate value = nullptr;
            CosObj text;
            try {
                value = VqASDateNew();
                VqASDateSetTimeFromRec(value, date);
                const char* string = VqASDateGetTimeString(value, kASTimePDF);
                // The characters come from `value`, so the string object is made before `value` is
                // destroyed.
                text = VqCosNewString(doc, 0, string, static_cast<ASInt32>(std::strlen(string)));
            } catch (const CVqException&) {
                if (value)
                    VqASDateDestroy(value);
                // Whatever library error stopped the formatting, the caller sees the bad
                // annotation error. The date object is released first because the raise leaves
                // this function.
                VqRaise(kVqErrSys4BadAnnot);
            }
            VqASDateDestroy(value);
            return text;
        });
    });
}

// Answers the null object for something that is no annotation, whereas VqPDAnnotFromCosObj raises
// for the same input.
CosObj VqPDAnnotGetCosObj(PDAnnot annot)
{
    return VQ_SERVICE("VqPDAnnotGetCosObj",
                      [&]() -> CosObj { return VqPDAnnotIsValid(annot) ? annot : CosObj{}; });
}

PDAnnot VqPDAnnotFromCosObj(CosObj obj)
{
    return VQ_SERVICE("VqPDAnnotFromCosObj", [&]() -> PDAnnot {
        if (!VqPDAnnotIsValid(obj))
            VqRaise(kVqErrSys4BadAnnot);
        return obj;
    });
}

// No pop-up, no Open entry, or an Open that is not a boolean all count as closed.
ASBool VqPDAnnotIsOpen(PDAnnot annot)
{
    return VQ_SERVICE("VqPDAnnotIsOpen", [&]() -> ASBool {
        const CosObj popup = PopupOf(annot);
        if (VqCosObjGetType(popup) != CosDict)
            return 0;
        const CosObj open = VqCosDictGet(popup, Key(VqPredefinedAtom::Open));
        return VqCosObjGetType(open) == CosBoolean ? VqCosBooleanValue(open) : 0;
    });
}

void VqPDAnnotSetOpen(PDAnnot annot, ASBool open)
{
    VQ_SERVICE("VqPDAnnotSetOpen", [&]() {
        const CosObj popup = PopupOf(annot);
        // An annotation without a pop-up is left as it is: none is created and nothing is
        // announced.
        if (VqCosObjGetType(popup) != CosDict)
            return;
        const ASAtom key = Key(VqPredefinedAtom::Open);
        const CosDoc doc = VqCosObjGetDoc(annot);
        // The change is announced for the pop-up, the dictionary that really changes, even when
        // the caller passed the annotation that owns it.
        VqPDAnnotChangeKey(popup, key, [&]() {
            RemoveKey(popup, key);
            VqCosDictPut(popup, key, VqCosNewBoolean(doc, 0, open ? 1 : 0));
        });
    });
}

ASInt32 VqPDAnnotGetFlags(PDAnnot annot)
{
    return VQ_SERVICE("VqPDAnnotGetFlags", [&]() -> ASInt32 {
        const CosObj flags = VqCosDictGet(annot, Atom("F"));
        return CosObjIsNull(flags) ? 0 : VqCosIntegerValue(flags);
    });
}

void VqPDAnnotSetFlags(PDAnnot annot, ASInt32 flags)
{
    VQ_SERVICE("VqPDAnnotSetFlags", [&]() {
        // Flags of 0 are written as an entry and do not remove F, although VqPDAnnotGetFlags
        // answers 0 in both cases.
        ReplaceKey(annot, Atom("F"), true, [&](CosDoc doc) { return VqCosNewInteger(doc, 0, flags); });
    });
}

ASBool VqPDAnnotCanCopy(PDPage page, PDAnnot annot)
{
    (void)page;  // whether an annotation can be copied does not depend on its page
    return VQ_SERVICE("VqPDAnnotCanCopy", [&]() -> ASBool {
        if (!VqPDAnnotIsValid(annot))
            VqRaise(kVqErrSys4BadAnnot);
        // Only a link with a valid action can be refused, when its document does not permit
        // copying. VqPDAnnotCopy is more lenient: it copies such a link but leaves the action out.
        if (VqPDAnnotGetSubtype(annot) == VqASAtomFromString("Link")) {
            const PDAction action = VqPDLinkAnnotGetAction(annot);
            if (VqPDActionIsValid(action))
                return VqPDActionCanCopy(action);
        }
        return 1;
    });
}

namespace {

// The copy records handed out and not yet destroyed: a record is looked up
// before it is read.
std::set<PDAnnotCopy>& LiveAnnotCopies()
{
    static std::set<PDAnnotCopy> copies;
    return copies;
}

// What CopyEntry needs, handed through the untyped client pointer of VqCosObjEnum. Copying and
// pasting both use it with the same two keys to skip, A and P.
struct EntryCopy {
    CosObj target;
    ASAtom skipAction;
    ASAtom skipPage;
};

ASBool CopyEntry(CosObj key, CosObj value, void* clientData)
{
    const auto* copy = static_cast<const EntryCopy*>(clientData);
    const ASAtom name = VqCosNameValue(key);
    // A is left out because a link's action travels in its own action copy, which turns
    // destination pages into indexes and back. P is left out because it refers to the page the
    // annotation came from; both callers deal with it themselves.
    if (name != copy->skipAction && name != copy->skipPage)
        VqCosDictPut(copy->target, name, VqCosObjCopy(value, VqCosObjGetDoc(copy->target), 1));
    return 1;
}

}  // namespace

// The record belongs to the caller, who ends it with VqPDAnnotDestroyCopy. The annotation is kept
// in a scratch document of its own, apart from the source document.
PDAnnotCopy VqPDAnnotCopy(PDPage page, PDAnnot annot)
{
    return VQ_SERVICE("VqPDAnnotCopy", [&]() -> PDAnnotCopy {
        if (!page)
            VQ_BAD_PARAM("VqPDAnnotCopy");
        if (!VqPDAnnotIsValid(annot))
            VqRaise(kVqErrSys4BadAnnot);
        auto* record = new PDAnnotCopyRec{};
        // Registered before it is filled, because the failure path below uses
        // VqPDAnnotDestroyCopy, which accepts only registered records.
        LiveAnnotCopies().insert(record);
        CosDoc scratch = nullptr;
        try {
            scratch = VqCosDocCreate(0);
            record->annot = VqCosNewDict(scratch, 1, 8);
            const ASAtom pageKey = Atom("P");
            EntryCopy entries;
            entries.target = record->annot;
            entries.skipAction = Atom("A");
            entries.skipPage = pageKey;
            VqCosObjEnum(annot, &CopyEntry, &entries);
            // Marks that the annotation lay on a page, so a paste gives it
            // its new page; a null value would remove the key, so the mark is
            // a boolean that the paste never copies.
            if (VqCosDictKnown(annot, pageKey))
                VqCosDictPut(record->annot, pageKey, VqCosNewBoolean(scratch, 0, 1));
            if (VqPDAnnotGetSubtype(annot) == Atom("Link")) {
                const PDAction action = VqPDLinkAnnotGetAction(annot);
                if (VqPDActionIsValid(action) && VqPDActionCanCopy(action))
                    record->actionCopy = VqPDActionCopy(action);
            }
        } catch (...) {
            // VqPDAnnotDestroyCopy finds the scratch document through the record's annotation. If
            // the failure came after the document was created but before the dictionary was, the
            // record cannot lead to it, and it is closed here. The test comes first because the
            // record is deleted by the next call.
            const bool scratchHeld = !CosObjIsNull(record->annot);
            VqPDAnnotDestroyCopy(record);
            if (scratch && !scratchHeld)
                VqCosDocClose(scratch);
            throw;
        }
        return record;
    });
}

// Null arguments are refused as bad parameters, not answered with 0. Whether the record is still
// live is checked only by VqPDAnnotPaste.
ASBool VqPDAnnotCanPaste(PDPage page, const ASFixedPoint* center, PDAnnotCopy copy)
{
    (void)center;  // any centre will do
    return VQ_SERVICE("VqPDAnnotCanPaste", [&]() -> ASBool {
        if (!page || !copy)
            VQ_BAD_PARAM("VqPDAnnotCanPaste");
        return 1;
    });
}

namespace {

// a + b or a - b of two ASFixed values, held within the ASFixed range.
ASFixed FixedSum(ASFixed a, ASInt64 b)
{
    // `b` is 64 bits wide, so the sum is formed without overflow: 2147483647 + 65536 gives
    // 2147549183, which is held at 2147483647. Subtraction is done by passing a negative `b`.
    return static_cast<ASFixed>(std::clamp<ASInt64>(a + b, INT32_MIN, INT32_MAX));
}

}  // namespace

PDAnnot VqPDAnnotPaste(PDPage page, const ASFixedPoint* center, PDAnnotCopy copy)
{
    return VQ_SERVICE("VqPDAnnotPaste", [&]() -> PDAnnot {
        if (!page || !copy || !LiveAnnotCopies().count(copy))
            VQ_BAD_PARAM("VqPDAnnotPaste");
        const CosObj pageDict = VqPDPageGetCosObj(page);
        const ASAtom pageKey = Atom("P");
        // What is made before a failure stays in the page's document,
        // unlisted by the page.
        const PDAnnot annot = VqCosNewDict(VqCosObjGetDoc(pageDict), 1, 8);
        EntryCopy entries;
        entries.target = annot;
        entries.skipAction = Atom("A");
        entries.skipPage = pageKey;
        VqCosObjEnum(copy->annot, &CopyEntry, &entries);
        // Subtype is among the entries just copied, so this test has to follow the enumeration.
        if (VqPDAnnotGetSubtype(annot) == Atom("Link") && copy->actionCopy) {
            const PDDoc doc = VqPDPageGetDoc(page);
            // When the target document does not permit changes, the link is still pasted, without
            // its action.
            if (VqPDActionCanPaste(doc, copy->actionCopy))
                VqPDLinkAnnotSetAction(annot, VqPDActionPaste(doc, copy->actionCopy));
        }
        // Only the presence of the mark counts. CopyEntry skipped its boolean value, and the new
        // page's dictionary is put in its place.
        if (VqCosDictKnown(copy->annot, pageKey))
            VqCosDictPut(annot, pageKey, pageDict);

        ASFixedPoint at{};
        if (center) {
            at = *center;
        } else {
            ASFixedRect box{};
            VqPDPageGetMediaBox(page, &box);
            // Without a given centre the middle of the media box is used. The sides are added in
            // 64 bits because two large ASFixed values can exceed 32 bits.
            at.h = static_cast<ASFixed>((static_cast<ASInt64>(box.left) + box.right) / 2);
            at.v = static_cast<ASFixed>((static_cast<ASInt64>(box.top) + box.bottom) / 2);
        }
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        // The annotation keeps its size and moves to the centre. In whole units, a rectangle from
        // 100 to 200 across and 50 to 110 up, centred on (300, 400), has halves of 50 and 30 and
        // becomes 250 to 350 and 370 to 430. The division drops a remainder, so an odd width of 5
        // raw units becomes 4.
        const ASInt64 halfWidth = (static_cast<ASInt64>(rect.right) - rect.left) / 2;
        const ASInt64 halfHeight = (static_cast<ASInt64>(rect.top) - rect.bottom) / 2;
        ASFixedRect moved;
        moved.left = FixedSum(at.h, -halfWidth);
        moved.top = FixedSum(at.v, halfHeight);
        moved.right = FixedSum(at.h, halfWidth);
        moved.bottom = FixedSum(at.v, -halfHeight);
        VqPDAnnotSetRect(annot, &moved);
        // Listed by the page last, once the entries, the action and the final rectangle are in
        // place.
        VqPDPageAddAnnot(page, -2, annot);
        return annot;
    });
}

// A null record is refused here, whereas VqPDActionDestroyCopy accepts null and does nothing.
void VqPDAnnotDestroyCopy(PDAnnotCopy copy)
{
    VQ_SERVICE("VqPDAnnotDestroyCopy", [&]() {
        if (!copy || !LiveAnnotCopies().count(copy))
            VQ_BAD_PARAM("VqPDAnnotDestroyCopy");
        // Taken off the list before it is deleted, so a repeated call with the same pointer fails
        // the lookup above.
        LiveAnnotCopies().erase(copy);
        const PDActionCopy actionCopy = copy->actionCopy;
        // Both handles are read out before the record is deleted. A record whose annotation was
        // never made leads to no document, and then nothing is closed here.
        const CosDoc scratch = CosObjIsNull(copy->annot) ? nullptr : VqCosObjGetDoc(copy->annot);
        delete copy;
        // The action copy has its own scratch document, which its own destroy call closes.
        if (actionCopy)
            VqPDActionDestroyCopy(actionCopy);
        if (scratch)
            VqCosDocClose(scratch);
    });
}
