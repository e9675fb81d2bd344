/*
 * Reads, walks and changes the field tree of a PDF's interactive form, and carries field values to
 * and from FDF documents and URL-encoded text. The services at the end of the code wrap their work
 * in VQ_SERVICE and leave most of it to the helpers in the unnamed namespace. Name lookup and
 * enumeration start at the AcroForm's Fields array and go through FieldWalker, which hands nodes
 * to a callback that can end the walk; the export and reset helpers loop over Fields themselves.
 * Exports are gathered in an FdfWriter or a UrlEncodedText first and handed over or written once
 * complete. Trees come from documents and may hold loops or wrong types, so recursive walks are
 * bounded by VisitedNodes and a depth limit.
 */
#include "core/pd/CVqForms.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"

// The module's own failures carry no code of their own (0); those that are
// raised carry one, so that a caller reading the last error sees a failure.
#define VQ_FORMS_REPORT(description) VQ_REPORT((description), 0, 0)

namespace {

// Kept apart from CosNull so that a broken handle is not taken for an absent object: a null list
// exports all fields, while a broken one makes ExportToFDF raise.
constexpr CosType kUnusable = -1;
// 1.0 in 16.16 fixed point: the border width when BS gives none, and the divisor that turns a
// fixed number into whole degrees.
constexpr ASFixed kFixedOne = 0x10000;

ASAtom K(const char* name) { return VqASAtomFromString(name); }

// The type of the object an object stands for; kUnusable (never raising) for
// a broken handle.
CosType TypeOf(CosObj obj)
{
    // Null is answered before the validity test, so that absence reads as CosNull and not as a
    // broken handle.
    if (CosObjIsNull(obj))
        return CosNull;
    if (!CosObjIsValid(obj))
        return kUnusable;
    // The type is taken after resolving, so an indirect reference to a dictionary counts as a
    // dictionary.
    CosObj direct;
    CosType type = CosNull;
    if (!CosObjResolve(obj, &direct) || !CosObjGetOwnType(direct, &type))
        return kUnusable;
    return type;
}

// Like IsArray, this rests on TypeOf and so does not raise for null or broken handles. That is why
// it serves as the guard before Has and Get in the code below.
bool IsDict(CosObj obj) { return TypeOf(obj) == CosDict; }
bool IsArray(CosObj obj) { return TypeOf(obj) == CosArray; }
bool Has(CosObj dict, const char* key) { return VqCosDictKnown(dict, K(key)) != 0; }
CosObj Get(CosObj dict, const char* key) { return VqCosDictGet(dict, K(key)); }

// The bytes of a string object.
std::string StringBytes(CosObj str)
{
    // The length comes with the bytes, so zero bytes inside the string are kept. A null pointer
    // gives an empty string.
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(str, &length);
    return std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
}

// The partial name of a dictionary, when it has a string T.
std::optional<std::string> PartialName(CosObj dict)
{
    // No value means nameless: T is missing or of another type. A T that is an empty string still
    // gives a name, the empty one, and callers treat the two cases differently.
    if (!Has(dict, "T"))
        return std::nullopt;
    const CosObj t = Get(dict, "T");
    if (TypeOf(t) != CosString)
        return std::nullopt;
    return StringBytes(t);
}

// The text of a name object, by its bytes: a button's state may be longer
// than an atom holds.
std::string NameText(CosObj name)
{
    // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    ASInt32 length = 0;
    const char* bytes = VqCosNameGetBytes(name, &length);
    return std::string(bytes, static_cast<std::size_t>(std::max(length, 0)));
}

// The names of a list of name objects (raises for an element of another type).
std::vector<std::string> ListNames(CosObj list)
{
    std::vector<std::string> names;
    for (ASInt32 i = 0; i < VqCosArrayLength(list); ++i)
        names.push_back(NameText(VqCosArrayGet(list, i)));
    return names;
}

bool Listed(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

// A Kids array, or the null object when the node has none or it is not an
// array.
CosObj KidsOf(CosObj dict)
{
    // A missing and a malformed Kids look the same to the caller. FieldWalker::Node and IsTerminal
    // need to tell them apart and so read the key themselves.
    if (!Has(dict, "Kids"))
        return CosObj{};
    const CosObj kids = Get(dict, "Kids");
    return IsArray(kids) ? kids : CosObj{};
}

// A new handle on a dictionary, owned by the caller (freed with VqASMemFree);
// null when memory runs out (reported).
PDField NewField(CosObj dict)
{
    // The object is built in place in a VqASMemAlloc block because the caller releases it with
    // VqASMemFree, which runs no destructor; CVqPDField must therefore hold nothing that needs
    // one.
    void* block = VqASMemAlloc(sizeof(CVqPDField));
    if (!block) {
        VQ_REPORT("Not enough memory to create PDField.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    PDField field = new (block) CVqPDField();
    field->SetCosObj(dict);
    return field;
}

// The field dictionary of a handle; false (reported) for a null handle or
// one that holds no dictionary.
bool FieldDict(PDField field, CosObj* dict)
{
    // On failure the caller's dict is left as it was, so it may be read only after a true result.
    if (!field || !IsDict(field->GetCosObj())) {
        VQ_FORMS_REPORT("Invalid PDField");
        return false;
    }
    *dict = field->GetCosObj();
    return true;
}

bool ValidDoc(PDDoc doc) { return CVqPDDocManagement::Instance().IsValidDoc(doc); }

// ---------------------------------------------------------------------------
// The field tree walk.

enum class Walk { Go, Stop, Fail };

// One walk over the tree, parents before their kids. Node answers Go to carry on, Stop when the
// callback returned 0, and Fail when a broken top-level entry ends the walk. Both endings mean the
// same to VqPDDocEnumFieldTree; they differ only in their cause.
class FieldWalker {
public:
    FieldWalker(ASBool terminalOnly, PDFieldEnumProc proc, void* clientData)
        : terminalOnly_(terminalOnly), proc_(proc), clientData_(clientData)
    {
    }

    // The handle lives on the stack for the length of the call. A callback that wants to keep the
    // field must take its CosObj, as VqPDFieldMatchNameProc does, and not the PDField pointer.
    bool Call(CosObj node)
    {
        CVqPDField field;
        field.SetCosObj(node);
        return proc_(&field, clientData_) != 0;
    }

    // A field and its kids. At the top level (depth 0) a broken Fields entry
    // or Kids ends the whole walk; below it, only the subtree.
    Walk Node(CosObj node, int depth)
    {
        const bool top = depth == 0;
        if (top && !CosObjIsValid(node)) {
            VQ_FORMS_REPORT(terminalOnly_ ? "Item of Fields array is invalid" : "Item of Fields array is invalid.");
            return Walk::Fail;
        }
        if (!IsDict(node)) {
            // A top-level entry that is no dictionary (a null gap) is no field.
            if (!top)
                VQ_FORMS_REPORT("Item of Kids array is not valid object");
            return Walk::Go;
        }
        // Entering the node before going down breaks loops in Kids, and a node listed under two
        // parents is handed over once.
        if (!visited_.Enter(node))
            return Walk::Go;
        if (depth > kPDFieldMaxTreeDepth) {
            VQ_FORMS_REPORT("Field tree is too deep.");
            return Walk::Go;
        }
        const bool hasKids = Has(node, "Kids");
        // With terminalOnly the mere presence of Kids decides, not its content: a field with an
        // empty Kids array is not handed over. This test is simpler than IsTerminal, which also
        // looks at the kids' names.
        if ((!terminalOnly_ || !hasKids) && !Call(node))
            return Walk::Stop;
        if (!hasKids)
            return Walk::Go;
        const CosObj kids = Get(node, "Kids");
        if (!IsArray(kids)) {
            VQ_FORMS_REPORT("Children of field dictionary are not array.");
            return top ? Walk::Fail : Walk::Go;
        }
        for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i) {
            const CosObj kid = VqCosArrayGet(kids, i);
            // Only the terminal walk treats a broken kid of a top-level field as fatal. In the
            // other cases the call below finds that it is no dictionary, reports it and goes on
            // with the next kid.
            if (top && terminalOnly_ && !CosObjIsValid(kid)) {
                VQ_FORMS_REPORT("Item of Kids array is not valid object");
                return Walk::Fail;
            }
            // Fail needs no test here, since it is returned at depth 0 only and kids are at depth
            // 1 or more.
            if (Node(kid, depth + 1) == Walk::Stop)
                return Walk::Stop;
        }
        return Walk::Go;
    }

private:
    ASBool terminalOnly_;
    PDFieldEnumProc proc_;
    void* clientData_;
    // Shared by the top-level entries of a walk, so a node reachable from two of them is still
    // visited once.
    VisitedNodes visited_;
};

// Runs the callback over the document's fields. With topLevelFirst there are two passes, first the
// top-level dictionaries alone, then the whole tree. The first pass does not mark nodes as
// visited, so a top-level field comes up again in the second unless terminalOnly leaves it out
// there.
void VqPDDocEnumFieldTree(PDDoc doc, ASBool terminalOnly, ASBool topLevelFirst, PDFieldEnumProc proc, void* clientData)
{
    const CosObj fields = VqPDDocGetFieldsArray(doc);
    if (CosObjIsNull(fields))
        return;
    FieldWalker walker(terminalOnly, proc, clientData);
    if (topLevelFirst) {
        for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
            const CosObj entry = VqCosArrayGet(fields, i);
            // A broken entry ends the enumeration before the second pass begins, whereas an entry
            // that is valid but no dictionary is passed over without a report.
            if (!CosObjIsValid(entry)) {
                VQ_FORMS_REPORT("Item of Fields array is invalid");
                return;
            }
            if (IsDict(entry) && !walker.Call(entry))
                return;
        }
    }
    // Anything but Go ends the loop, so a callback that returns 0 deep in one field also keeps the
    // later top-level fields from being visited.
    for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i)
        if (walker.Node(VqCosArrayGet(fields, i), 0) != Walk::Go)
            return;
}

// ---------------------------------------------------------------------------
// Name lookup: the partial name must equal the sought name, byte for byte;
// a field whose name only starts the sought one (or the other way round) is
// a different field.

struct NameMatch {
    // The sought name need not end in a zero byte, as length bounds it. Found is set together with
    // matched and stays the null object otherwise.
    const char* bytes;
    std::size_t length;
    CosObj found;
    bool matched;
};

// Returns 1 to go on and 0 to end the walk, as the enumeration expects. A match and an unusable T
// both end it, so only matched tells success from failure.
ASBool VqPDFieldMatchNameProc(PDField field, void* clientData)
{
    NameMatch& m = *static_cast<NameMatch*>(clientData);
    const CosObj node = field->GetCosObj();
    if (!IsDict(node) || !Has(node, "T"))
        return 1;
    const CosObj t = Get(node, "T");
    if (!CosObjIsValid(t)) {
        VQ_FORMS_REPORT("Value of T key is not valid Cos object");
        return 0;
    }
    if (TypeOf(t) != CosString) {
        VQ_FORMS_REPORT("Value of the T key is not string");
        return 0;
    }
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(t, &length);
    // Lengths are compared first, so memcmp never reads past either name; the test for a length
    // above 0 keeps it from being called with a possibly null pointer for an empty T.
    if (static_cast<std::size_t>(length) != m.length || (length > 0 && std::memcmp(bytes, m.bytes, m.length) != 0))
        return 1;
    m.found = node;
    m.matched = true;
    return 0;
}

// Finds the first node, parents before kids, whose own T equals the name. Fields with kids count
// too, because the walk is not limited to terminal ones. No dotted path is put together: the name
// a.b matches only a T that is literally a.b, not a kid b under a.
bool FindField(PDDoc doc, const char* bytes, std::size_t length, CosObj* found)
{
    NameMatch m{bytes, length, CosObj{}, false};
    VqPDDocEnumFieldTree(doc, 0, 0, VqPDFieldMatchNameProc, &m);
    *found = m.found;
    return m.matched;
}

// ---------------------------------------------------------------------------
// Values, defaults, flags, terminal test.

CosObj FieldValue(CosObj dict)
{
    // V is inheritable, so the search climbs from the field through Parent and the nearest V wins.
    // VisitedNodes ends the climb when Parent links form a loop, and the Parent test ends it at
    // the root.
    VisitedNodes visited;
    for (CosObj node = dict; IsDict(node) && visited.Enter(node); node = Get(node, "Parent")) {
        if (Has(node, "V"))
            return Get(node, "V");
        if (!Has(node, "Parent"))
            break;
    }
    return CosObj{};
}

// The default is looked for node by node on the way up: DV first, then the first element of Opt. A
// nearer Opt therefore beats an ancestor's DV: a kid with options A and B under a parent with DV B
// gives A. An empty Opt lets the climb go on, and the null object means that no default was found.
CosObj VqPDFieldGetDefaultValue(CosObj dict)
{
    VisitedNodes visited;
    for (CosObj node = dict; IsDict(node) && visited.Enter(node); node = Get(node, "Parent")) {
        if (Has(node, "DV"))
            return Get(node, "DV");
        if (Has(node, "Opt")) {
            // An empty options array has no first element to serve.
            const CosObj opt = Get(node, "Opt");
            if (IsArray(opt) && VqCosArrayLength(opt) > 0)
                return VqCosArrayGet(opt, 0);
        }
        if (!Has(node, "Parent"))
            break;
    }
    return CosObj{};
}

// A missing Ff and a stored 0 both read as 0, which InheritedFieldFlags takes as a reason to look
// further up.
ASInt32 OwnFieldFlags(CosObj dict) { return Has(dict, "Ff") ? VqCosIntegerValue(Get(dict, "Ff")) : 0; }

// Returns the first nonzero Ff on the way up. A kid with Ff 0 under a parent with Ff 2 gives 2,
// and flags of different levels are not combined.
ASInt32 InheritedFieldFlags(CosObj dict)
{
    VisitedNodes visited;
    for (CosObj node = dict; IsDict(node) && visited.Enter(node); node = Get(node, "Parent")) {
        const ASInt32 flags = OwnFieldFlags(node);
        if (flags != 0 || !Has(node, "Parent"))
            return flags;
    }
    return 0;
}

// Whether every named kid (down the tree) carries a name that begins with
// the field's own; a kid without a name ends the scan with the result so far.
ASBool VqPDFieldKidsCarryName(CosObj kids, const std::string& name, VisitedNodes& visited, int depth)
{
    ASBool result = 1;
    if (depth > kPDFieldMaxTreeDepth)
        return result;
    for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i) {
        const CosObj kid = VqCosArrayGet(kids, i);
        if (!IsDict(kid) || !visited.Enter(kid))
            return result;
        const std::optional<std::string> kidName = PartialName(kid);
        if (!kidName)
            return result;
        // A prefix test: under a field named addr, a kid addr1 passes, while city or the shorter
        // ad gives 0. An empty field name is a prefix of every kid's name.
        if (kidName->compare(0, name.size(), name) != 0)
            return 0;
        result = 1;
        const CosObj grandKids = KidsOf(kid);
        if (!CosObjIsNull(grandKids))
            result = VqPDFieldKidsCarryName(grandKids, name, visited, depth + 1);
    }
    return result;
}

// Decides whether a node holds a value itself or only groups others. ResetField relies on it to
// leave grouping nodes alone. A field whose kids are nameless widgets counts as terminal, because
// the scan ends at the first nameless kid with 1; a field color with a kid red does not.
ASBool IsTerminal(CosObj dict)
{
    if (!Has(dict, "Kids"))
        return 1;
    const CosObj kids = Get(dict, "Kids");
    if (!IsArray(kids))
        return 1;
    // A node with kids but no name of its own only groups them.
    const std::optional<std::string> name = PartialName(dict);
    if (!name)
        return 0;
    // The node itself is entered first, so a kid that points back to it ends the scan instead of
    // starting it over.
    VisitedNodes visited;
    visited.Enter(dict);
    return VqPDFieldKidsCarryName(kids, *name, visited, 0);
}

// A value to store in `owner`'s document: indirect objects are referred to,
// direct ones copied, since a direct object has only one container.
CosObj StorableValue(CosObj value, CosDoc owner)
{
    if (CosObjIsNull(value) || VqCosObjIsIndirect(value))
        return value;
    return VqCosObjCopy(value, owner, 0);
}

// Sets V of a terminal field to its default, which may come from an ancestor. Without a default
// the null object is put. The default goes through StorableValue because a direct DV or option
// still belongs to the dictionary it was read from.
void ResetField(CosObj dict)
{
    if (!IsTerminal(dict))
        return;
    VqCosDictPut(dict, K("V"), StorableValue(VqPDFieldGetDefaultValue(dict), VqCosObjGetDoc(dict)));
}

// Resets a node and then its kids. The caller shares one VisitedNodes between the top-level
// fields, so a node reachable twice is handled once. Grouping nodes are passed through: ResetField
// leaves them unchanged, but their kids are still reached.
void VqPDFieldResetTree(CosObj dict, VisitedNodes& visited, int depth)
{
    if (!IsDict(dict) || !visited.Enter(dict) || depth > kPDFieldMaxTreeDepth)
        return;
    ResetField(dict);
    const CosObj kids = KidsOf(dict);
    if (CosObjIsNull(kids))
        return;
    for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i)
        VqPDFieldResetTree(VqCosArrayGet(kids, i), visited, depth + 1);
}

// Applies the list to one field: listedOnly 1 resets it when its name is listed, 0 when it is not,
// and other values reset nothing. Names are compared whole, byte for byte. A name listed twice
// resets the field twice with the same outcome. Nameless fields are left alone in both modes.
void ResetCandidate(CosObj dict, const std::vector<std::string>& names, ASBool listedOnly)
{
    const std::optional<std::string> name = PartialName(dict);
    if (!name)
        return;
    if (listedOnly == 1) {
        for (const std::string& n : names)
            if (n == *name)
                ResetField(dict);
    } else if (listedOnly == 0 && !Listed(names, *name)) {
        ResetField(dict);
    }
}

// A leaf is its own candidate; a field with kids is not, but each named kid
// is, and a kid with kids of its own is treated the same way.
void VqPDFieldResetListed(CosObj dict, const std::vector<std::string>& names, ASBool listedOnly, VisitedNodes& visited,
                 int depth)
{
    // An empty list resets nothing, whichever mode is asked for.
    if (names.empty() || depth > kPDFieldMaxTreeDepth)
        return;
    // Only a top-level field can take this branch, since the recursion below is entered only for
    // kids that have Kids. No field is therefore offered as a candidate twice.
    if (!Has(dict, "Kids")) {
        ResetCandidate(dict, names, listedOnly);
        return;
    }
    const CosObj kids = KidsOf(dict);
    if (CosObjIsNull(kids))
        return;
    for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i) {
        const CosObj kid = VqCosArrayGet(kids, i);
        if (!IsDict(kid))
            continue;
        ResetCandidate(kid, names, listedOnly);
        // Only kids that are descended into are entered, as they alone can close a loop. This
        // function does not enter its own dict, so the caller must have done so, as
        // VqPDDocResetFields does for the top level.
        if (Has(kid, "Kids") && visited.Enter(kid))
            VqPDFieldResetListed(kid, names, listedOnly, visited, depth + 1);
    }
}

// Replaces the flags of a node and everything below it; the old bits are not kept or combined.
// Here which 0 means the annotation flags F and 1 the field flags Ff. Another value walks the tree
// but writes nothing.
void SetFlagsTree(CosObj dict, ASInt32 which, ASInt32 value, VisitedNodes& visited, int depth)
{
    if (!IsDict(dict) || !visited.Enter(dict) || depth > kPDFieldMaxTreeDepth)
        return;
    const CosDoc doc = VqCosObjGetDoc(dict);
    if (which == 0) {
        const CosObj type = Has(dict, "Type") ? Get(dict, "Type") : CosObj{};
        // F belongs to annotations, so it is written only where Type is present and says Annot.
        // The type test comes first because the value is read as a name only once it is known to
        // be one.
        if (TypeOf(type) == CosName && VqCosNameValue(type) == VqAtom(VqPredefinedAtom::Annot))
            VqCosDictPut(dict, K("F"), VqCosNewInteger(doc, 0, value));
    } else if (which == 1) {
        // Each node gets an integer object of its own, since a direct object has only one
        // container.
        VqCosDictPut(dict, K("Ff"), VqCosNewInteger(doc, 0, value));
    }
    const CosObj kids = KidsOf(dict);
    if (CosObjIsNull(kids))
        return;
    for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i)
        SetFlagsTree(VqCosArrayGet(kids, i), which, value, visited, depth + 1);
}

// ---------------------------------------------------------------------------
// FDF export and import.

struct FdfFlags {
    // The export switches, passed together through the export helpers. The field listedOnly picks
    // the listed fields instead of all others, includeNoValue writes missing values as empty
    // strings, and blankPasswords empties the strings of fields that carry the password flag.
    ASBool listedOnly;
    ASBool includeNoValue;
    ASBool blankPasswords;
};

// The report must come first, because RaiseLast raises the error that was reported last.
[[noreturn]] void RaiseExportError()
{
    VQ_REPORT("Error during export of FDF document.", kVqErrBadParameter, 0);
    CVqLibError::RaiseLast();
}

// The new FDF Cos document while it is filled; closed again when the export
// fails, so a raise leaves nothing behind.
class FdfWriter {
public:
    // Fields is attached while still empty and filled later through the fields_ handle, so the
    // dictionary needs no further step before Finish puts it into the catalog.
    FdfWriter() : doc_(VqCosDocCreate(0))
    {
        fdf_ = VqCosNewDict(doc_, 0, 0);
        fields_ = VqCosNewArray(doc_, 0, 0);
        VqCosDictPut(fdf_, K("Fields"), fields_);
    }
    ~FdfWriter()
    {
        // After Finish doc_ is null and nothing is closed here. Exceptions are caught because the
        // destructor may run while another one is unwinding, where a second would end the program.
        if (doc_) {
            try {
                VqCosDocClose(doc_);
            } catch (const CVqException&) {
                // Already reported; the export's own failure is the one raised.
            }
        }
    }
    FdfWriter(const FdfWriter&) = delete;
    FdfWriter& operator=(const FdfWriter&) = delete;

    CosDoc Doc() const { return doc_; }
    // The new dictionary hangs in no container until Append or an insert into a Kids array, so an
    // entry that turns out to be unwanted can simply be dropped.
    CosObj NewEntry() const { return VqCosNewDict(doc_, 0, 0); }
    CosObj NewArray() const { return VqCosNewArray(doc_, 0, 0); }
    // Entries are appended: the written Fields has no gaps.
    void Append(CosObj entry) const { VqCosArrayInsert(fields_, VqCosArrayLength(fields_), entry); }
    CosObj Copy(CosObj value) const { return VqCosObjCopy(value, doc_, 0); }
    CosObj EmptyString() const { return VqCosNewString(doc_, 0, "", 0); }

    // Hands the document over, with FDF in its catalog when withFdf.
    CosDoc Finish(bool withFdf = true)
    {
        // Without FDF in its catalog the document is still a valid result for the caller, but
        // ImportFromFDF returns 0 for it.
        if (withFdf)
            VqCosDictPut(VqCosDocGetRoot(doc_), K("FDF"), fdf_);
        // Ownership moves to the caller only here, after the last step that can raise. Had the put
        // above failed, doc_ would still be set and the destructor would close the document.
        const CosDoc doc = doc_;
        doc_ = nullptr;
        return doc;
    }

private:
    CosDoc doc_;
    CosObj fdf_;
    CosObj fields_;
};

// The value to write for a field's value, or false to leave it out: a
// missing value is written empty only with includeNoValue; a password
// string is blanked, or left out when dropBlanked and not includeNoValue.
bool ExportedValue(const FdfWriter& out, CosObj value, ASInt32 flags, const FdfFlags& f, bool dropBlanked,
                   CosObj* result)
{
    // A V that is present but null is treated like a missing one, since both have type CosNull
    // here.
    const CosType type = TypeOf(value);
    if (type == CosNull) {
        if (!f.includeNoValue)
            return false;
        *result = out.EmptyString();
        return true;
    }
    if (type == CosString && f.blankPasswords && (flags & kPDFieldFlagPassword)) {
        // For a filled password field with blankPasswords on and includeNoValue off, the export of
        // all fields passes dropBlanked false and writes the name with an empty V, while the
        // export by name passes true and writes no entry.
        if (dropBlanked && !f.includeNoValue)
            return false;
        *result = out.EmptyString();
        return true;
    }
    *result = out.Copy(value);
    return true;
}

void PutName(const FdfWriter& out, CosObj entry, CosObj field)
{
    if (Has(field, "T"))
        VqCosDictPut(entry, K("T"), out.Copy(Get(field, "T")));
}

// Reads the field's own V only. Exports use it instead of FieldValue, so a value inherited from an
// ancestor is not written at the kid.
CosObj FieldValueOrNull(CosObj dict) { return Has(dict, "V") ? Get(dict, "V") : CosObj{}; }

// Writes the top-level fields and, for those with Kids, their named direct kids; the kids of kids
// are not visited. A leaf without a value to write gives no entry, but a field with Kids gives one
// even when its list of kids stays empty.
void VqFDFExportAllFields(FdfWriter& out, CosObj fields, const FdfFlags& f)
{
    for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
        const CosObj field = VqCosArrayGet(fields, i);
        if (!IsDict(field))
            continue;
        const ASInt32 ff = OwnFieldFlags(field);
        const CosObj entry = out.NewEntry();
        if (!Has(field, "Kids")) {
            CosObj v;
            if (!ExportedValue(out, FieldValueOrNull(field), ff, f, false, &v))
                continue;
            PutName(out, entry, field);
            VqCosDictPut(entry, K("V"), v);
            out.Append(entry);
            continue;
        }
        PutName(out, entry, field);
        const CosObj kidEntries = out.NewArray();
        VqCosDictPut(entry, K("Kids"), kidEntries);
        const CosObj kids = KidsOf(field);
        // A Kids that is no array comes back from KidsOf as null and ends the loop at once,
        // leaving an empty Kids array in the entry.
        for (ASInt32 k = 0; !CosObjIsNull(kids) && k < VqCosArrayLength(kids); ++k) {
            const CosObj kid = VqCosArrayGet(kids, k);
            if (!IsDict(kid) || !Has(kid, "T"))
                continue;
            CosObj v;
            // The parent's own flags are combined with the kid's, so a password flag set on the
            // parent alone also blanks the kids' strings.
            if (!ExportedValue(out, FieldValueOrNull(kid), ff | OwnFieldFlags(kid), f, false, &v))
                continue;
            const CosObj kidEntry = out.NewEntry();
            PutName(out, kidEntry, kid);
            VqCosDictPut(kidEntry, K("V"), v);
            VqCosArrayInsert(kidEntries, VqCosArrayLength(kidEntries), kidEntry);
        }
        out.Append(entry);
    }
}

// Exports top-level fields without Kids, chosen by partial name. The leaves are gathered first
// because the two modes write in different orders: a list B, A writes B before A whatever the
// document's order, and a name listed twice is written twice; the other mode follows the document.
void VqFDFExportNamedFields(FdfWriter& out, CosObj fields, CosObj list, const FdfFlags& f)
{
    // An element that is no name raises here. The writer's destructor then closes the half-made
    // document.
    const std::vector<std::string> names = ListNames(list);
    struct Leaf {
        CosObj dict;
        std::string name;
    };
    std::vector<Leaf> leaves;
    for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
        const CosObj field = VqCosArrayGet(fields, i);
        if (!IsDict(field) || Has(field, "Kids"))
            continue;
        if (std::optional<std::string> name = PartialName(field))
            leaves.push_back({field, *name});
    }
    auto write = [&](const Leaf& leaf) {
        CosObj v;
        if (!ExportedValue(out, FieldValueOrNull(leaf.dict), OwnFieldFlags(leaf.dict), f, true, &v))
            return;
        const CosObj entry = out.NewEntry();
        PutName(out, entry, leaf.dict);
        VqCosDictPut(entry, K("V"), v);
        out.Append(entry);
    };
    if (f.listedOnly) {
        for (const std::string& n : names)
            for (const Leaf& leaf : leaves)
                if (leaf.name == n)
                    write(leaf);
    } else {
        for (const Leaf& leaf : leaves)
            if (!Listed(names, leaf.name))
                write(leaf);
    }
}

// An entry with those of `keys` (name objects) that the field has.
CosObj KeysEntry(const FdfWriter& out, CosObj field, const std::vector<CosObj>& keys, const FdfFlags& f)
{
    // Copies only the asked keys, the field's name among them only when T is one of the keys. A
    // key the field lacks is passed over, so the entry may come back empty and is appended all the
    // same.
    const ASInt32 ff = OwnFieldFlags(field);
    const CosObj entry = out.NewEntry();
    for (const CosObj& key : keys) {
        const ASAtom atom = VqCosNameValue(key);
        if (!VqCosDictKnown(field, atom))
            continue;
        CosObj v;
        if (ExportedValue(out, VqCosDictGet(field, atom), ff, f, true, &v))
            VqCosDictPut(entry, atom, v);
    }
    return entry;
}

CosDoc VqFDFExportFieldKeys(FdfWriter& out, PDDoc doc, CosObj list, const FdfFlags& f)
{
    // Takes the first sublist that holds a field name and at least one key, and looks at no later
    // one. In a list of [(A)] and [(B) /V] the first has only one element, so the V of B is
    // exported.
    CosObj chosen;
    bool found = false;
    for (ASInt32 i = 0; i < VqCosArrayLength(list) && !found; ++i) {
        chosen = VqCosArrayGet(list, i);
        found = VqCosArrayLength(chosen) >= 2;
    }
    if (!found)
        return out.Finish(false);
    const CosObj name = VqCosArrayGet(chosen, 0);
    // The raise leaves the document with the writer, whose destructor closes it.
    if (TypeOf(name) != CosString)
        RaiseExportError();
    const std::string bytes = StringBytes(name);
    CosObj field;
    if (!FindField(doc, bytes.data(), bytes.size(), &field)) {
        // Nothing to copy: the FDF lists no field.
        VQ_FORMS_REPORT("Invalid PDField");
        return out.Finish();
    }
    std::vector<CosObj> keys;
    // Element 0 is the field's name, so the keys begin at 1.
    for (ASInt32 k = 1; k < VqCosArrayLength(chosen); ++k)
        keys.push_back(VqCosArrayGet(chosen, k));
    out.Append(KeysEntry(out, field, keys, f));
    return out.Finish();
}

void VqFDFExportKeysOfAllFields(FdfWriter& out, CosObj fields, CosObj list, const FdfFlags& f)
{
    // Element 0 is the null that selected this form of export, so the keys begin at 1: [null /T
    // /V] writes the name and value of every top-level field without Kids.
    std::vector<CosObj> keys;
    for (ASInt32 k = 1; k < VqCosArrayLength(list); ++k)
        keys.push_back(VqCosArrayGet(list, k));
    for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
        const CosObj field = VqCosArrayGet(fields, i);
        if (IsDict(field) && !Has(field, "Kids"))
            out.Append(KeysEntry(out, field, keys, f));
    }
}

// The shape of the list chooses the export. Null means all fields, an array of names selects or
// excludes fields, an array starting with null gives keys to copy from each leaf field, and one
// starting with a string or an array gives the keys of one field. Only the first element is looked
// at here. Another first element gives a document without FDF.
CosDoc ExportToFDF(PDDoc doc, CosObj list, const FdfFlags& f)
{
    const CosObj fields = VqPDDocGetFieldsArray(doc);
    if (CosObjIsNull(fields))
        RaiseExportError();
    const CosType listType = TypeOf(list);
    if (listType != CosNull && listType != CosArray)
        RaiseExportError();
    CosType kind = CosNull;
    if (listType == CosArray) {
        kind = TypeOf(VqCosArrayGet(list, 0));
        // The form that names a single field is accepted only with listedOnly set; without it the
        // export raises.
        if ((kind == CosString || kind == CosArray) && !f.listedOnly)
            RaiseExportError();
    }
    // Created only after the arguments are checked, so a refused call has made no document. From
    // here on a raise closes it through the destructor.
    FdfWriter out;
    if (listType == CosNull)
        VqFDFExportAllFields(out, fields, f);
    else if (kind == CosName)
        VqFDFExportNamedFields(out, fields, list, f);
    else if (kind == CosString || kind == CosArray)
        return VqFDFExportFieldKeys(out, doc, list, f);
    else if (kind == CosNull)
        VqFDFExportKeysOfAllFields(out, fields, list, f);
    else
        return out.Finish(false);
    return out.Finish();
}

// Writes V and Ff of the FDF's entries into the fields of the same partial name. Returns 1 even
// when some names were not found, and 0 for an unusable document or FDF. The changes are made one
// by one and not undone, so a 0 may follow entries that were already stored.
ASBool ImportFromFDF(PDDoc doc, CosDoc fdf)
{
    if (!ValidDoc(doc)) {
        VQ_FORMS_REPORT("Passed PDDoc is invalid");
        return 0;
    }
    CosObj root;
    // A root that cannot be read is turned into the null object, so that this case and a root of
    // the wrong type end in the same error below.
    try {
        root = VqCosDocGetRoot(fdf);
    } catch (const CVqException&) {
        root = CosObj{};
    }
    if (!IsDict(root)) {
        VQ_REPORT("Imported FDF does not contain a root dictionary", kVqErrPDBadRoot, 0);
        CVqLibError::RaiseLast();
    }
    // A document without FDF or Fields gives 0 without a report, unlike a missing root, which
    // raises.
    const CosObj fdfDict = Has(root, "FDF") ? Get(root, "FDF") : CosObj{};
    if (!IsDict(fdfDict) || !Has(fdfDict, "Fields"))
        return 0;
    const CosObj entries = Get(fdfDict, "Fields");
    if (!IsArray(entries))
        return 0;
    const CosDoc target = doc->GetCosDoc();
    for (ASInt32 i = 0; i < VqCosArrayLength(entries); ++i) {
        const CosObj entry = VqCosArrayGet(entries, i);
        // Gaps (null elements) that older exports wrote are no entries.
        if (!IsDict(entry))
            continue;
        const CosObj t = Has(entry, "T") ? Get(entry, "T") : CosObj{};
        // One entry without a string T ends the import; earlier entries keep their effect. A name
        // the document does not have is only reported, and the loop goes on.
        if (TypeOf(t) != CosString) {
            VQ_FORMS_REPORT("Invalid format of field item.");
            return 0;
        }
        const std::string name = StringBytes(t);
        CosObj field;
        if (!FindField(doc, name.data(), name.size(), &field)) {
            VQ_FORMS_REPORT("Invalid PDField");
            continue;
        }
        // The value belongs to the FDF document, so it is copied into the target's before it is
        // stored. The target then does not depend on the FDF staying open.
        if (Has(entry, "V"))
            VqCosDictPut(field, K("V"), VqCosObjCopy(Get(entry, "V"), target, 0));
        if (Has(entry, "Ff"))
            VqCosDictPut(field, K("Ff"), VqCosObjCopy(Get(entry, "Ff"), target, 0));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// URL-encoded export.

class UrlEncodedText {
public:
    UrlEncodedText(ASBool includeNoValue) : includeNoValue_(includeNoValue) {}

    // Appends one pair, encoding both halves, so that a separator inside a name or value cannot be
    // mistaken for a real one. After an earlier pair, the name "a b" with the value "1&2" adds
    // &a%20b=1%262.
    void Pair(const std::string& name, const std::string& value)
    {
        if (!text_.empty())
            text_ += '&';
        text_ += VqURLEncodeText(name.data(), name.size());
        text_ += '=';
        text_ += VqURLEncodeText(value.data(), value.size());
    }

    // Every named field, kids' pairs before their parent's; a node without
    // a name is left out together with its kids.
    void VqURLEncodeAllFields(CosObj array, VisitedNodes& visited, int depth)
    {
        if (depth > kPDFieldMaxTreeDepth)
            return;
        for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
            const CosObj node = VqCosArrayGet(array, i);
            if (!IsDict(node) || !visited.Enter(node))
                continue;
            const std::optional<std::string> name = PartialName(node);
            if (!name)
                continue;
            const CosObj kids = KidsOf(node);
            if (!CosObjIsNull(kids))
                VqURLEncodeAllFields(kids, visited, depth + 1);
            // Only the field's own V counts. When it is neither a name nor a string the pair is
            // still written, with an empty value, whatever includeNoValue says.
            if (Has(node, "V"))
                Pair(*name, ValueText(Get(node, "V")));
            else if (includeNoValue_)
                Pair(*name, std::string());
        }
    }

    // Every named node that `wanted` accepts, written with or without a value;
    // nameless nodes still have their kids visited.
    template <class Wanted>
    void VqURLEncodeListedFields(CosObj array, VisitedNodes& visited, int depth, const Wanted& wanted)
    {
        if (depth > kPDFieldMaxTreeDepth)
            return;
        for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
            const CosObj node = VqCosArrayGet(array, i);
            if (!IsDict(node) || !visited.Enter(node))
                continue;
            // Kids are visited before the node's name is looked at, which is what lets named
            // fields below a nameless group be written.
            const CosObj kids = KidsOf(node);
            if (!CosObjIsNull(kids))
                VqURLEncodeListedFields(kids, visited, depth + 1, wanted);
            const std::optional<std::string> name = PartialName(node);
            if (name && wanted(*name))
                Pair(*name, Has(node, "V") ? ValueText(Get(node, "V")) : std::string());
        }
    }

    // Adds a name with an empty value after the fields' pairs: x after a=1 gives a=1&x=.
    void ExtraName(const char* name)
    {
        text_ += '&';
        text_ += VqURLEncodeText(name, std::strlen(name));
        text_ += '=';
    }

    const std::string& Text() const { return text_; }

private:
    // Names and strings have a text form here. Arrays, numbers and broken values give an empty
    // one, so the field's name still appears in the output.
    static std::string ValueText(CosObj value)
    {
        switch (TypeOf(value)) {
        case CosName:
            return NameText(value);
        case CosString:
            return StringBytes(value);
        default:
            return std::string();
        }
    }

    ASBool includeNoValue_;
    std::string text_;
};

void ExportURLEncoded(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue, VqASFile file,
                      const char* extraName)
{
    const CosObj fields = VqPDDocGetFieldsArray(doc);
    // Without a form the Cos layer refuses the length of the null object, so
    // the caller hears of it and nothing is written.
    VqCosArrayLength(fields);
    UrlEncodedText text(includeNoValue);
    // A list that is neither null nor an array adds no pairs, which leaves only the extra name, if
    // there is one.
    const CosType listType = TypeOf(list);
    if (listType == CosNull) {
        VisitedNodes visited;
        text.VqURLEncodeAllFields(fields, visited, 0);
    } else if (listType == CosArray) {
        const std::vector<std::string> names = ListNames(list);
        if (listedOnly) {
            for (const std::string& n : names) {
                // Each listed name gets a walk of its own, so the output follows the list's order.
                // The visited set must be new each time, or the second walk would find its nodes
                // already entered and write nothing.
                VisitedNodes visited;
                text.VqURLEncodeListedFields(fields, visited, 0, [&](const std::string& name) { return name == n; });
            }
        } else {
            VisitedNodes visited;
            text.VqURLEncodeListedFields(fields, visited, 0, [&](const std::string& name) { return !Listed(names, name); });
        }
    }
    if (extraName)
        text.ExtraName(extraName);
    const std::string& bytes = text.Text();
    // With no pairs and no extra name the file is not touched.
    if (bytes.empty())
        return;
    // The write takes a signed 32-bit length, so a longer text is refused before the cast below
    // could change its size.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        VQ_REPORT("URL-encoded form data is too long to write.", kVqErrFileWriteError, 0);
        CVqLibError::RaiseLast();
    }
    const ASInt32 length = static_cast<ASInt32>(bytes.size());
    // A short write counts as a failure too. What was written up to then stays in the file.
    if (VqASFileWrite(file, bytes.data(), length) != length) {
        VQ_REPORT("Cannot write URL-encoded form data.", kVqErrFileWriteError, 0);
        CVqLibError::RaiseLast();
    }
}

// Reads a colour array of 1, 3 or 4 numbers; other lengths leave the record.
void ReadColor(CosObj array, PDColorValue* color)
{
    if (!color)
        return;
    // The number of entries tells the colour space, as for the MK colours in PDF: 1 is gray, 3 is
    // RGB and 4 is CMYK, stored as space 0, 1 and 2. The length is tested before anything is
    // stored, so a refused array changes nothing. Slots of value beyond the length keep what they
    // held.
    const ASInt32 n = VqCosArrayLength(array);
    if (n != 1 && n != 3 && n != 4)
        return;
    color->space = static_cast<ASUns16>(n == 1 ? 0 : n == 3 ? 1 : 2);
    for (ASInt32 i = 0; i < n; ++i)
        color->value[i] = VqCosFixedValue(VqCosArrayGet(array, i));
}

// The style code of a border style name, or -1.
ASInt32 BorderStyleCode(CosObj name)
{
    static const char* const kStyles[] = {"S", "D", "B", "I", "U"};
    const std::string text = NameText(name);
    for (ASInt32 i = 0; i < 5; ++i)
        if (text == kStyles[i])
            return i;
    return -1;
}

}  // namespace

// Goes from the catalog to AcroForm to Fields and tests each level before reading the next. Every
// failed test is reported and gives the null object, which callers must check for. A document
// without a form is therefore reported as well, and VqPDDocHasAcroForm can ask beforehand without
// that.
CosObj VqPDDocGetFieldsArray(PDDoc doc)
{
    if (!ValidDoc(doc)) {
        VQ_FORMS_REPORT("Passed PDDoc is invalid");
        return CosObj{};
    }
    const CosObj catalog = VqCosDocGetRoot(doc->GetCosDoc());
    if (!IsDict(catalog) || !Has(catalog, "AcroForm")) {
        VQ_FORMS_REPORT("Interactive forms are not contain in this document");
        return CosObj{};
    }
    const CosObj acroForm = Get(catalog, "AcroForm");
    if (!IsDict(acroForm)) {
        VQ_FORMS_REPORT("Returned AcroForm dictionary is invalid");
        return CosObj{};
    }
    if (!Has(acroForm, "Fields")) {
        VQ_FORMS_REPORT("No fields are defined in AcroForm dictionary");
        return CosObj{};
    }
    const CosObj fields = Get(acroForm, "Fields");
    if (!IsArray(fields)) {
        VQ_FORMS_REPORT("AcroForm has invalid object.");
        return CosObj{};
    }
    return fields;
}

// A new AcroForm is an empty dictionary, so VqPDDocGetFieldsArray still returns null until a
// Fields array is put into it. An AcroForm that exists is returned without a test of its type.
CosObj VqPDDocGetOrCreateAcroForm(PDDoc doc)
{
    if (!ValidDoc(doc)) {
        VQ_FORMS_REPORT("Param passed for method is not valid");
        return CosObj{};
    }
    const CosObj catalog = VqCosDocGetRoot(doc->GetCosDoc());
    if (!Has(catalog, "AcroForm"))
        VqCosDictPut(catalog, K("AcroForm"), VqCosNewDict(doc->GetCosDoc(), 0, 0));
    return Get(catalog, "AcroForm");
}

ASBool VqPDDocMergeFieldsArray(CosObj acroForm, CosObj newFields)
{
    if (!IsDict(acroForm) || !IsArray(newFields)) {
        VQ_FORMS_REPORT("Param is not valid");
        return 0;
    }
    if (!VqCosObjIsIndirect(newFields)) {
        VQ_FORMS_REPORT("Second param must be an indirect object");
        return 0;
    }
    if (Has(acroForm, "Fields")) {
        const CosObj old = Get(acroForm, "Fields");
        // Each old field is inserted at the front, so the old ones end up before the new ones and
        // in reverse: old A, B and new C become B, A, C. The loop reads the old array while
        // newFields grows, so the two must be different arrays. An old Fields that is no array
        // adds nothing.
        for (ASInt32 i = 0; IsArray(old) && i < VqCosArrayLength(old); ++i)
            VqCosArrayInsert(newFields, 0, StorableValue(VqCosArrayGet(old, i), VqCosObjGetDoc(newFields)));
    }
    VqCosDictPut(acroForm, K("Fields"), newFields);
    return 1;
}

// Records are written only for colours that are present and well formed, so the caller must preset
// them to tell a missing colour from a read one. Either pointer may be null when that colour is
// not wanted.
void VqPDFieldGetMKColors(CosObj dict, PDColorValue* border, PDColorValue* background)
{
    if (!Has(dict, "MK"))
        return;
    const CosObj mk = Get(dict, "MK");
    if (Has(mk, "BC"))
        ReadColor(Get(mk, "BC"), border);
    if (Has(mk, "BG"))
        ReadColor(Get(mk, "BG"), background);
}

// Reads the width and style from BS, then from the dictionary itself. A BS with W 2 and S D, next
// to an own W of 3, gives width 3 and style 1. An unknown style name stores -1 and returns 0. With
// neither BS nor own entries the record is left as it was and the result is 1, so the caller
// should preset it.
ASBool VqPDFieldGetBorderStyle(CosObj dict, PDBorderStyle* style)
{
    if (!style)
        return 0;
    if (Has(dict, "BS")) {
        const CosObj bs = Get(dict, "BS");
        // A BS that leaves out W or S stands for a solid border of width 1, as the PDF format
        // defines it.
        style->width = Has(bs, "W") ? VqCosFixedValue(Get(bs, "W")) : kFixedOne;
        style->style = 0;
        if (Has(bs, "S") && (style->style = BorderStyleCode(Get(bs, "S"))) < 0)
            return 0;
    }
    // The dictionary's own entries, when it has them, are the last word (a
    // border style dictionary passed itself is read this way).
    if (Has(dict, "W"))
        style->width = VqCosFixedValue(Get(dict, "W"));
    if (Has(dict, "S") && (style->style = BorderStyleCode(Get(dict, "S"))) < 0)
        return 0;
    return 1;
}

// Percent-encodes every byte except letters, digits and the marks - . _ and ~, working on bytes
// and not on characters. A space becomes %20, not a plus sign.
std::string VqURLEncodeText(const char* bytes, std::size_t length)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The unsigned type matters for bytes from 0x80 up: 0xE9 splits into 14 and 9 and gives
        // %E9, while a negative char would index outside the table.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Table services.

ASBool VqPDDocHasAcroForm(PDDoc doc)
{
    // Asks only whether the key is there and reports nothing when it is not. A 1 does not promise
    // that AcroForm is a dictionary or has Fields.
    return VQ_SERVICE("VqPDDocHasAcroForm", [&]() -> ASBool {
        const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
        return IsDict(catalog) && Has(catalog, "AcroForm") ? 1 : 0;
    });
}

void VqFormsStub2() {}

void VqPDDocEnumFields(PDDoc doc, ASBool terminalOnly, ASBool topLevelFirst, PDFieldEnumProc proc, void* clientData)
{
    VQ_SERVICE("VqPDDocEnumFields", [&]() {
        // The walker calls proc without a test of its own, so a null one has to be stopped here.
        if (!proc) {
            VQ_FORMS_REPORT("Invalid input parameter");
            return;
        }
        VqPDDocEnumFieldTree(doc, terminalOnly, topLevelFirst, proc, clientData);
    });
}

PDField VqPDDocFindFieldByName(PDDoc doc, const char* name)
{
    return VQ_SERVICE("VqPDDocFindFieldByName", [&]() -> PDField {
        if (!doc) {
            VQ_FORMS_REPORT("Invalid PDDoc");
            return nullptr;
        }
        if (!name) {
            VQ_FORMS_REPORT("Invalid input parameter");
            return nullptr;
        }
        CosObj found;
        // The name ends at its first zero byte and is compared as raw bytes, so a T stored as
        // UTF-16 is not found by its plain ASCII spelling. The caller owns the returned handle and
        // frees it with VqASMemFree.
        return FindField(doc, name, std::strlen(name), &found) ? NewField(found) : nullptr;
    });
}

PDField VqPDFieldFromCosObj(CosObj obj)
{
    return VQ_SERVICE("VqPDFieldFromCosObj", [&]() -> PDField {
        if (CosObjIsNull(obj) || !CosObjIsValid(obj)) {
            VQ_FORMS_REPORT("Passed param is not valid cos object");
            return nullptr;
        }
        if (!IsDict(obj)) {
            VQ_FORMS_REPORT("Passed param is not a dictionary");
            return nullptr;
        }
        // FT is inherited: a kid without one is a field when an ancestor has it.
        VisitedNodes visited;
        // The ancestors are only searched for FT; the handle returned is for the object passed in,
        // not for the ancestor that has it. Without FT up to the root the result is null and
        // nothing is reported.
        for (CosObj node = obj; IsDict(node) && visited.Enter(node); node = Get(node, "Parent")) {
            if (Has(node, "FT"))
                return NewField(obj);
            if (!Has(node, "Parent"))
                break;
        }
        return nullptr;
    });
}

CosObj* VqPDFieldGetCosObj(CosObj* out, PDField field)
{
    return VQ_SERVICE("VqPDFieldGetCosObj", [&]() -> CosObj* {
        if (!out || !field) {
            VQ_FORMS_REPORT("Invalid input parameter");
            // The result is cleared as well, so that a caller who ignores the report does not go
            // on with an old object.
            if (out)
                *out = CosObj{};
            return out;
        }
        *out = field->GetCosObj();
        return out;
    });
}

ASBool VqPDFieldIsValid(PDField field)
{
    return VQ_SERVICE("VqPDFieldIsValid", [&]() -> ASBool {
        if (!field) {
            VQ_FORMS_REPORT("Invalid PDField");
            return 0;
        }
        const CosObj obj = field->GetCosObj();
        // A handle that holds the null object counts as valid, and so does one whose object still
        // has its element. Whether that object is a dictionary is not asked; FieldDict tests that.
        return CosObjIsNull(obj) || CosObjGetElement(obj) ? 1 : 0;
    });
}

ASBool VqPDFieldIsTerminal(PDField field)
{
    return VQ_SERVICE("VqPDFieldIsTerminal", [&]() -> ASBool {
        CosObj dict;
        // A 0 can mean a field that groups others or an unusable handle; only the latter is
        // reported.
        return FieldDict(field, &dict) ? IsTerminal(dict) : 0;
    });
}

CosObj* VqPDFieldGetValue(CosObj* out, PDField field)
{
    return VQ_SERVICE("VqPDFieldGetValue", [&]() -> CosObj* {
        if (!out) {
            VQ_FORMS_REPORT("Invalid input parameter");
            return out;
        }
        CosObj dict;
        *out = FieldDict(field, &dict) ? FieldValue(dict) : CosObj{};
        return out;
    });
}

ASInt32 VqPDFieldGetFlags(PDField field, ASInt32 which)
{
    return VQ_SERVICE("VqPDFieldGetFlags", [&]() -> ASInt32 {
        CosObj dict;
        if (!FieldDict(field, &dict))
            return 0;
        // The annotation flags are read from this dictionary alone, while the field flags in the
        // next case are inherited from ancestors. Both read as 0 when nothing is set.
        if (which == 0)
            return Has(dict, "F") ? VqCosIntegerValue(Get(dict, "F")) : 0;
        if (which == 1)
            return InheritedFieldFlags(dict);
        VQ_FORMS_REPORT("Unkonw type of flags");
        return 0;
    });
}

char* VqPDFieldGetName(PDField field)
{
    return VQ_SERVICE("VqPDFieldGetName", [&]() -> char* {
        CosObj dict;
        if (!FieldDict(field, &dict) || !Has(dict, "T"))
            return nullptr;
        const std::string name = StringBytes(Get(dict, "T"));
        // The copy belongs to the caller, who frees it with VqASMemFree. It is the partial name
        // only, without those of the ancestors, and null means that T is missing or that a failure
        // was reported.
        char* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(name.size() + 1)));
        if (!copy) {
            VQ_REPORT("Not enough memory to copy name of field.", kVqErrOutOfMemory, 0);
            return nullptr;
        }
        std::memcpy(copy, name.data(), name.size());
        copy[name.size()] = '\0';
        return copy;
    });
}

ASBool VqPDFieldIsWidget(PDField field)
{
    return VQ_SERVICE("VqPDFieldIsWidget", [&]() -> ASBool {
        CosObj dict;
        if (!FieldDict(field, &dict) || !Has(dict, "Subtype"))
            return 0;
        const CosObj subtype = Get(dict, "Subtype");
        // The type is tested first, since NameText expects a name object. A field merged with its
        // only widget in one dictionary also answers 1.
        return TypeOf(subtype) == CosName && NameText(subtype) == "Widget" ? 1 : 0;
    });
}

void VqPDFieldSetValue(PDField field, CosObj value)
{
    VQ_SERVICE("VqPDFieldSetValue", [&]() {
        CosObj dict;
        // The value is stored as given, without the copy StorableValue would make, so a direct
        // object must not already sit in another container. V is written on this dictionary even
        // when the field had inherited its value.
        if (FieldDict(field, &dict))
            VqCosDictPut(dict, K("V"), value);
    });
}

void VqPDFieldSetFlags(PDField field, ASInt32 which, ASInt32 value)
{
    VQ_SERVICE("VqPDFieldSetFlags", [&]() {
        CosObj dict;
        if (!FieldDict(field, &dict))
            return;
        // Reading inherits field flags from above, while setting writes them on the node and on
        // all of its descendants.
        VisitedNodes visited;
        SetFlagsTree(dict, which, value, visited, 0);
    });
}

// Returns 0 for success and 1 for failure, the other way round from the services that return
// ASBool.
ASInt32 VqPDFieldSetOptions(PDField field, CosObj options)
{
    return VQ_SERVICE("VqPDFieldSetOptions", [&]() -> ASInt32 {
        if (!field) {
            VQ_FORMS_REPORT("Invalid PDField");
            return 1;
        }
        const CosObj dict = field->GetCosObj();
        if (!IsDict(dict)) {
            VQ_FORMS_REPORT("Invalid PDField");
            // The Cos layer raises its own error for an object it cannot use.
            VqCosDictRemove(dict, K("Opt"));
            return 1;
        }
        if (!IsArray(options)) {
            VQ_FORMS_REPORT("Passed param is not a array");
            return 1;
        }
        VqCosDictPut(dict, K("Opt"), options);
        return 0;
    });
}

void VqPDFieldReset(PDField field)
{
    VQ_SERVICE("VqPDFieldReset", [&]() {
        CosObj dict;
        // Resets this one field and does not go down to its kids; VqPDDocResetFields covers the
        // tree.
        if (FieldDict(field, &dict))
            ResetField(dict);
    });
}

CosDoc VqPDDocExportFieldsToFDF(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue,
                                ASBool blankPasswords, ASUns16 /*unused1*/, ASUns32 /*unused2*/)
{
    return VQ_SERVICE("VqPDDocExportFieldsToFDF", [&]() -> CosDoc {
        return ExportToFDF(doc, list, FdfFlags{listedOnly, includeNoValue, blankPasswords});
    });
}

CosDoc VqPDDocExportFieldsToFDFAlias(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue,
                                     ASBool blankPasswords, ASUns16 unused1, ASUns32 unused2)
{
    return VqPDDocExportFieldsToFDF(doc, list, listedOnly, includeNoValue, blankPasswords, unused1, unused2);
}

CosDoc VqPDDocExportFieldsToFDFWithParams(ExportFDFParams params)
{
    return VQ_SERVICE("VqPDDocExportFieldsToFDFWithParams", [&]() -> CosDoc {
        // A null document gives a new, empty Cos document, which the caller owns like any other
        // export result, instead of the raise ExportToFDF would end in.
        if (!params.doc) {
            VQ_FORMS_REPORT("PDDoc is not valid.");
            return VqCosDocCreate(0);
        }
        // Another encoding is only reported; the export goes on and copies the strings as they
        // are.
        if (params.encoding != 0xFFFF)
            VQ_FORMS_REPORT("PDDocEncoding is not supported.");
        return ExportToFDF(params.doc, params.list,
                           FdfFlags{params.listedOnly, params.includeNoValue, params.blankPasswords});
    });
}

ASBool VqPDDocImportFieldsFromFDF(PDDoc doc, CosDoc fdf)
{
    return VQ_SERVICE("VqPDDocImportFieldsFromFDF", [&]() -> ASBool { return ImportFromFDF(doc, fdf); });
}

void VqPDDocResetFields(PDDoc doc, CosObj list, ASBool listedOnly)
{
    VQ_SERVICE("VqPDDocResetFields", [&]() {
        if (!ValidDoc(doc)) {
            VQ_FORMS_REPORT("Passed PDDoc is invalid");
            return;
        }
        const CosObj catalog = VqCosDocGetRoot(doc->GetCosDoc());
        if (!IsDict(catalog) || !Has(catalog, "AcroForm")) {
            VQ_FORMS_REPORT("Documents does not contain a AcroForms");
            return;
        }
        const CosObj fields = Get(Get(catalog, "AcroForm"), "Fields");
        // One set serves all top-level fields, so a field listed twice in Fields is reset once.
        VisitedNodes visited;
        if (TypeOf(list) == CosNull) {
            for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i)
                VqPDFieldResetTree(VqCosArrayGet(fields, i), visited, 0);
            return;
        }
        const std::vector<std::string> names = ListNames(list);
        for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
            const CosObj field = VqCosArrayGet(fields, i);
            // Entered here because VqPDFieldResetListed enters only the kids it descends into, not
            // the field it is given.
            if (IsDict(field) && visited.Enter(field))
                VqPDFieldResetListed(field, names, listedOnly, visited, 0);
        }
    });
}

void VqPDDocExportFieldsURLEncoded(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue, VqASFile file)
{
    VQ_SERVICE("VqPDDocExportFieldsURLEncoded",
               [&]() { ExportURLEncoded(doc, list, listedOnly, includeNoValue, file, nullptr); });
}

void VqPDDocExportFieldsURLEncodedWithName(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue,
                                           VqASFile file, const char* extraName)
{
    VQ_SERVICE("VqPDDocExportFieldsURLEncodedWithName",
               [&]() { ExportURLEncoded(doc, list, listedOnly, includeNoValue, file, extraName); });
}

ASAtom VqPDFieldGetRotationAtom(CosObj widget)
{
    return VQ_SERVICE("VqPDFieldGetRotationAtom", [&]() -> ASAtom {
        // The answer whenever no usable rotation is found: no MK, no R, a fraction, or an angle
        // that is no multiple of 90.
        std::string text = "0";
        if (Has(widget, "MK")) {
            const CosObj mk = Get(widget, "MK");
            if (Has(mk, "R")) {
                const CosObj r = Get(mk, "R");
                // Integers are read whole, so a large one cannot wrap into a
                // multiple of 90.
                long long degrees = 0;
                bool whole = false;
                if (TypeOf(r) == CosInteger) {
                    degrees = VqCosIntegerValue(r);
                    whole = true;
                } else {
                    const ASFixed fixed = VqCosFixedValue(r);
                    // A remainder means a fraction: 90.0 is 0x5A0000 and leaves 0, giving 90,
                    // while 90.5 leaves 0x8000 and falls back to 0.
                    whole = fixed % kFixedOne == 0;
                    degrees = fixed / kFixedOne;
                }
                // The text is at most seven characters.
                const std::string decimal = std::to_string(degrees);
                // The angle is passed on without being brought into the range 0 to 359, so 450 and
                // -90 come out as they are. A longer number such as 10000080, though a multiple of
                // 90, has eight characters and gives 0.
                if (whole && degrees % 90 == 0 && decimal.size() <= 7)
                    text = decimal;
            }
        }
        return VqASAtomFromString(text.c_str());
    });
}
