/*
 * Reads the form fields of an open document as widgets, changes their values, and moves values to
 * and from FDF files. A change from the interface runs inside Guarded, which turns core exceptions
 * into an error text, passes Changeable, and mostly ends in StoreValue, which sets V and redraws
 * the field's widgets. Import and reset alter many fields first and then redraw the whole document
 * through WriteEveryWidget. A form with NeedAppearances set gets its widgets drawn before a single
 * value changes, and the flag is removed once they are done. The state lives in the document; a
 * FieldWidget is a reading of it at one moment.
 */
#include "formfiller/viewer/fields/FormFields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Libraries/FieldAppearance/FieldAppearance.h"
#include "Libraries/FieldAppearance/FieldCos.h"
#include "Libraries/ZURid/Utilities/pdf/BPFdfFile.h"
#include "core/hft/VqHFTCall.h"

namespace vq::formfields {

using namespace vq::hft;
using namespace detail;

namespace {

constexpr const char* kFdfHeader = "%FDF-1.2";

// Releases a page acquired from the core.
struct FieldPageHold {
    PDPage page = nullptr;
    // The destructor may run while another exception is on its way, and one leaving it would end
    // the program, so a failed release is swallowed.
    ~FieldPageHold()
    {
        if (page) {
            try {
                VqPDPageRelease(page);
            } catch (const CVqException&) {
            }
        }
    }
};

std::string CoreErrorText(const CVqException& e, const char* fallback)
{
    // The core is told of one byte less than the buffer has, so the last zero stays and the text
    // ends. If the lookup throws or writes nothing, text[0] is still zero and the fallback is
    // used.
    std::vector<char> text(512, '\0');
    try {
        VqASGetErrorString(e.Code(), text.data(), static_cast<ASInt32>(text.size() - 1));
    } catch (const CVqException&) {
    }
    return text[0] ? std::string(text.data()) : std::string(fallback);
}

bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    // The result is false in each case, so callers can report and leave with one return statement.
    return false;
}

CosObj AnnotsOf(PDPage page)
{
    const CosObj annots = Get(VqPDPageGetCosObj(page), "Annots");
    return TypeOf(annots) == CosArray ? annots : CosObj{};
}

std::vector<FieldWidget> ReadPage(PDDoc doc, ASInt32 pageNumber)
{
    std::vector<FieldWidget> widgets;
    if (!doc || pageNumber < 0 || pageNumber >= VqPDDocGetNumPages(doc))
        return widgets;
    // The hold gives the page back on each way out, including an exception from a read below.
    FieldPageHold hold{VqPDDocAcquirePage(doc, pageNumber)};
    const CosObj annots = AnnotsOf(hold.page);
    for (ASInt32 i = 0, n = TypeOf(annots) == CosArray ? VqCosArrayLength(annots) : 0; i < n; ++i) {
        FieldWidget w;
        if (ReadWidget(VqCosArrayGet(annots, i), pageNumber, i, &w))
            widgets.push_back(std::move(w));
    }
    // R orders by rows and C by columns, with larger tops first because page coordinates grow
    // upwards. For R, widgets at (left 50, top 700), (left 10, top 650) and (left 10, top 700)
    // come out as third, first, second. The sort is stable, so equal places keep their order in
    // Annots. Each widget keeps its annotIndex, which HitTest needs after the sort.
    const std::string tabs = NameOf(Get(VqPDPageGetCosObj(hold.page), "Tabs"));
    if (tabs == "R")
        std::stable_sort(widgets.begin(), widgets.end(), [](const FieldWidget& a, const FieldWidget& b) {
            return a.rect.top != b.rect.top ? a.rect.top > b.rect.top : a.rect.left < b.rect.left;
        });
    else if (tabs == "C")
        std::stable_sort(widgets.begin(), widgets.end(), [](const FieldWidget& a, const FieldWidget& b) {
            return a.rect.left != b.rect.left ? a.rect.left < b.rect.left : a.rect.top > b.rect.top;
        });
    return widgets;
}

// The widgets of a terminal field: its kids, or the field itself.
std::vector<CosObj> WidgetsOfField(CosObj field)
{
    std::vector<CosObj> widgets;
    const CosObj kids = Get(field, "Kids");
    if (TypeOf(kids) == CosArray) {
        for (ASInt32 i = 0, n = VqCosArrayLength(kids); i < n; ++i) {
            const CosObj kid = VqCosArrayGet(kids, i);
            // A kid counts only if its field is this one, which leaves out a widget that belongs
            // to another field below.
            if (IsDict(kid) && NameOf(Get(kid, "Subtype")) == "Widget" && SameObj(FieldOfWidget(kid), field))
                widgets.push_back(kid);
        }
    }
    // A field with a single widget is often one dictionary with it, and then has no Kids to look
    // through.
    if (widgets.empty() && NameOf(Get(field, "Subtype")) == "Widget")
        widgets.push_back(field);
    return widgets;
}

// The page a widget lies on, from its P, else by looking through the pages.
ASInt32 PageOfWidget(PDDoc doc, CosObj widget, ASInt32 hint, ASInt32* annotIndex)
{
    // Tries the cheap places first: the caller's hint, then the page P names, then the rest of the
    // document. P is believed only if that page's Annots really lists the widget, since a file's P
    // can be stale.
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    const auto lookIn = [&](ASInt32 p) -> bool {
        if (p < 0 || p >= pages)
            return false;
        FieldPageHold hold{VqPDDocAcquirePage(doc, p)};
        const CosObj annots = AnnotsOf(hold.page);
        for (ASInt32 i = 0, n = TypeOf(annots) == CosArray ? VqCosArrayLength(annots) : 0; i < n; ++i)
            if (SameObj(VqCosArrayGet(annots, i), widget)) {
                *annotIndex = i;
                return true;
            }
        return false;
    };
    if (lookIn(hint))
        return hint;
    const CosObj p = Get(widget, "P");
    if (IsDict(p)) {
        // A P that leads to no page may make the core throw; that only means going on to the full
        // search.
        try {
            const ASInt32 number = VqPDPageNumberFromCosObj(p);
            if (lookIn(number))
                return number;
        } catch (const CVqException&) {
        }
    }
    for (ASInt32 i = 0; i < pages; ++i)
        if (i != hint && lookIn(i))
            return i;
    *annotIndex = -1;
    // Found on no page, the widget gets index -1. ReadFieldWidget takes that as gone, while
    // RewriteFieldWidgets goes on with the hinted page.
    return hint;
}

// A value on a nameless widget below its field (the whole-tree reset puts
// the default there) would hide the field's own from readers that look at
// the widget first.
void DropWidgetValue(CosObj widget, CosObj field)
{
    // When widget and field are one dictionary, V is the field's own value and has to stay; a kid
    // with a T is a field by itself and keeps its V as well.
    if (!SameObj(widget, field) && !Has(widget, "T") && Has(widget, "V"))
        VqCosDictRemove(widget, Atom("V"));
}

void RewriteFieldWidgets(PDDoc doc, CosObj field, ASInt32 pageHint)
{
    for (const CosObj widget : WidgetsOfField(field)) {
        DropWidgetValue(widget, field);
        ASInt32 index = -1;
        const ASInt32 page = PageOfWidget(doc, widget, pageHint, &index);
        // The widget is read again here because the caller's FieldWidget still holds the value
        // from before the change, and the drawing follows what was read.
        FieldWidget w;
        if (ReadWidget(widget, page, index, &w))
            WriteWidgetAppearance(doc, w);
    }
}

void WriteEveryWidget(PDDoc doc)
{
    for (ASInt32 p = 0, pages = VqPDDocGetNumPages(doc); p < pages; ++p)
        for (const FieldWidget& w : ReadPage(doc, p)) {
            DropWidgetValue(w.widget, w.field);
            WriteWidgetAppearance(doc, w);
        }
    // The flag goes last: if drawing a widget throws, it is still there and readers go on drawing
    // the fields themselves.
    const CosObj acroForm = Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm");
    // Every widget now shows its value: readers need not draw them again.
    if (Has(acroForm, "NeedAppearances"))
        VqCosDictRemove(acroForm, Atom("NeedAppearances"));
}

// Before the first change of a form that asks readers to draw its fields,
// every widget gets its appearance, so that no reader is left drawing some
// fields from their values and others from ours.
void SettleNeedAppearances(PDDoc doc)
{
    const CosObj acroForm = Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm");
    const CosObj need = Get(acroForm, "NeedAppearances");
    // WriteEveryWidget removes the flag, so this costs a full pass once and later changes skip it.
    if (TypeOf(need) == CosBoolean && VqCosBooleanValue(need))
        WriteEveryWidget(doc);
}

// Stores V through the core's field service, then draws every widget.
// Whether the field already holds this text and every widget shows one: a
// viewer that stores the text at each key adds no object for keys that
// change nothing.
bool HoldsText(CosObj field, CosObj value)
{
    const CosObj current = Get(field, "V");
    // Only strings can match. Names, as check boxes and radio buttons store, and arrays of several
    // choices give false and are stored each time.
    if (TypeOf(current) != CosString || TypeOf(value) != CosString || Bytes(current) != Bytes(value))
        return false;
    // Equal text is not enough: a widget without a normal appearance stream, or with a V of its
    // own that hides the field's, still needs the rewrite.
    for (const CosObj widget : WidgetsOfField(field))
        if (TypeOf(Get(Get(widget, "AP"), "N")) != CosStream || (!SameObj(widget, field) && Has(widget, "V")))
            return false;
    return true;
}

void StoreValue(PDDoc doc, const FieldWidget& widget, CosObj value)
{
    // Comes before the comparison, so a form that asks for drawing is settled even when the value
    // turns out to be the same.
    SettleNeedAppearances(doc);
    if (HoldsText(widget.field, value))
        return;
    const PDField field = VqPDFieldFromCosObj(widget.field);
    if (!field)
        throw CVqException::FromCode(kVqErrBadParameter);
    // The field handle has to be freed by us on both paths; the exception then goes on to Guarded.
    try {
        VqPDFieldSetValue(field, value);
    } catch (...) {
        VqASMemFree(field);
        throw;
    }
    VqASMemFree(field);
    // Rich text would show the old value in readers that prefer it.
    if (Has(widget.field, "RV"))
        VqCosDictRemove(widget.field, Atom("RV"));
    // All widgets of the field are redrawn, not just the one acted on: choosing one radio button
    // must switch its siblings off, and a text shown in two places must change in both.
    RewriteFieldWidgets(doc, widget.field, widget.page);
}

// The checks every change makes before touching the document.
bool Changeable(PDDoc doc, const FieldWidget& widget, std::initializer_list<FieldKind> kinds, std::string* error)
{
    if (!doc || !IsDict(widget.field) || !IsDict(widget.widget))
        return Fail(error, "The field is not part of an open document.");
    if (std::find(kinds.begin(), kinds.end(), widget.kind) == kinds.end())
        return Fail(error, "The field \"" + widget.name + "\" does not take this kind of value.");
    // The flags are read from the document now, as the caller's widget may have been read some
    // time ago.
    if (FieldFlags(widget.field) & kFfReadOnly)
        return Fail(error, "The field \"" + widget.name + "\" is read-only.");
    return true;
}

template <class Body>
bool Guarded(std::string* error, const char* fallback, Body body)
{
    // A false from the body means it has already put its message through Fail; only thrown errors
    // get theirs here. Exceptions of other types pass through to the caller.
    try {
        return body();
    } catch (const CVqException& e) {
        return Fail(error, CoreErrorText(e, fallback));
    } catch (const std::bad_alloc&) {
        return Fail(error, "Not enough memory.");
    }
}

VqASPathName FieldsPathName(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
}

// The whole-form export writes a field with kids as its kids' entries only,
// so a radio group (whose value sits on the parent, above nameless widgets)
// would travel without it: its entry gets the parent's value.
void AddGroupValues(PDDoc doc, CosDoc fdf)
{
    // Both lists are the top level only, and names are compared as raw bytes without decoding.
    const CosObj entries = Get(Get(VqCosDocGetRoot(fdf), "FDF"), "Fields");
    const CosObj fields = Get(Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
    if (TypeOf(entries) != CosArray || TypeOf(fields) != CosArray)
        return;
    for (ASInt32 i = 0, n = VqCosArrayLength(entries); i < n; ++i) {
        const CosObj entry = VqCosArrayGet(entries, i);
        // An entry that already has a V keeps it, and one without Kids was written with its own
        // value, so neither is touched.
        if (!IsDict(entry) || !Has(entry, "Kids") || Has(entry, "V") || TypeOf(Get(entry, "T")) != CosString)
            continue;
        const std::string name = Bytes(Get(entry, "T"));
        for (ASInt32 k = 0, m = VqCosArrayLength(fields); k < m; ++k) {
            const CosObj field = VqCosArrayGet(fields, k);
            if (IsDict(field) && Has(field, "Kids") && Has(field, "V") && Bytes(Get(field, "T")) == name &&
                TypeOf(Get(field, "T")) == CosString) {
                // The value belongs to the form's document, and the FDF is another one, so a copy
                // made for the FDF goes in.
                VqCosDictPut(entry, Atom("V"), VqCosObjCopy(Get(field, "V"), fdf, 0));
                break;
            }
        }
    }
}

// The field whose full name is `name`, or the null object.
CosObj FieldByFullName(PDDoc doc, const std::string& name)
{
    const CosObj fields = Get(Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
    if (TypeOf(fields) != CosArray)
        return CosObj{};
    CosObj level = fields;
    CosObj found{};
    std::size_t start = 0;
    // One name part is matched per level: for "a.b" the first round finds "a" in Fields and moves
    // to its Kids, the second finds "b" there and returns it. A part with no match returns the
    // null object at once. The loop's bound ends names with more parts than the depth allowed.
    for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? dot : dot - start);
        found = CosObj{};
        for (ASInt32 i = 0, n = TypeOf(level) == CosArray ? VqCosArrayLength(level) : 0; i < n; ++i) {
            const CosObj node = VqCosArrayGet(level, i);
            if (IsDict(node) && TypeOf(Get(node, "T")) == CosString && TextToUtf8(Bytes(Get(node, "T"))) == part) {
                found = node;
                break;
            }
        }
        if (!IsDict(found) || dot == std::string::npos)
            return found;
        level = Get(found, "Kids");
        start = dot + 1;
    }
    return CosObj{};
}

// The values of the kids of FDF entries (fields below the top level), which
// the core's import leaves out: each found by its full name.
void ImportKidValues(PDDoc doc, CosObj entries, const std::string& prefix, int depth)
{
    // Kids read from a file may lead back to themselves, so the depth limit is what ends the
    // recursion then.
    if (depth > kMaxFieldDepth || TypeOf(entries) != CosArray)
        return;
    for (ASInt32 i = 0, n = VqCosArrayLength(entries); i < n; ++i) {
        const CosObj entry = VqCosArrayGet(entries, i);
        if (!IsDict(entry) || TypeOf(Get(entry, "T")) != CosString)
            continue;
        const std::string name = prefix + TextToUtf8(Bytes(Get(entry, "T")));
        // Depth 0 is skipped because the core's import has already set the top-level fields. Below
        // it, name holds the path so far, as "a." plus "b" for a kid "b" of "a".
        if (depth > 0 && Has(entry, "V")) {
            const CosObj field = FieldByFullName(doc, name);
            if (IsDict(field)) {
                const PDField handle = VqPDFieldFromCosObj(field);
                if (handle) {
                    try {
                        // The value is copied into the form's document because the FDF it comes
                        // from is closed at the end of the import.
                        VqPDFieldSetValue(handle, VqCosObjCopy(Get(entry, "V"), VqPDDocGetCosDoc(doc), 0));
                    } catch (...) {
                        VqASMemFree(handle);
                        throw;
                    }
                    VqASMemFree(handle);
                }
            }
        }
        ImportKidValues(doc, Get(entry, "Kids"), name + ".", depth + 1);
    }
}

// The fields that hold values: the nodes of AcroForm's Fields tree without
// named kids, then the fields of the pages' widgets that the tree misses.
std::vector<CosObj> FieldsWithValues(PDDoc doc)
{
    std::vector<CosObj> fields;
    // Holds the numbers of fields already taken, which also lets the pass over the pages add just
    // the ones the tree did not give.
    std::set<ASUns32> seen;
    const auto take = [&](CosObj field) {
        // Trees from files may name a node twice; indirect nodes are known by number.
        if (VqCosObjIsIndirect(field) && !seen.insert(VqCosObjGetID(field)).second)
            return false;
        fields.push_back(field);
        return true;
    };
    // A stack instead of recursion. Top nodes and kids are pushed last to first, so they come off
    // in document order: for Fields A, B, the node B is pushed first and A is handled first, with
    // its kids before B.
    std::vector<std::pair<CosObj, int>> pending;
    const CosObj top = Get(Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
    for (ASInt32 i = TypeOf(top) == CosArray ? VqCosArrayLength(top) : 0; i-- > 0;)
        pending.emplace_back(VqCosArrayGet(top, i), 0);
    std::set<ASUns32> walked;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Unlike seen, walked also covers the nodes with named kids, so a Kids loop between
        // indirect nodes is entered once. Direct nodes have no number to go by, and for them the
        // depth limit ends the walk.
        if (!IsDict(node) || depth > kMaxFieldDepth ||
            (VqCosObjIsIndirect(node) && !walked.insert(VqCosObjGetID(node)).second))
            continue;
        const CosObj kids = Get(node, "Kids");
        std::vector<CosObj> named;
        for (ASInt32 i = 0, n = TypeOf(kids) == CosArray ? VqCosArrayLength(kids) : 0; i < n; ++i)
            if (Has(VqCosArrayGet(kids, i), "T"))
                named.push_back(VqCosArrayGet(kids, i));
        // Kids without a T are mere widgets, so a node with no named kid is the end of its branch
        // and the place of the value. It is taken only if it has a type, its own or a parent's.
        if (named.empty()) {
            if (TypeOf(Inherited(node, "FT")) == CosName)
                take(node);
            continue;
        }
        for (auto kid = named.rbegin(); kid != named.rend(); ++kid)
            pending.emplace_back(*kid, depth + 1);
    }
    for (ASInt32 p = 0, pages = VqPDDocGetNumPages(doc); p < pages; ++p)
        for (const FieldWidget& w : ReadPage(doc, p))
            if (!VqCosObjIsIndirect(w.field) || !seen.count(VqCosObjGetID(w.field)))
                take(w.field);
    return fields;
}

// A field back to what the form says it starts with: its DV, else no
// value; a check box or radio button Off unless DV names its state.
void ResetField(CosDoc cos, CosObj field)
{
    const std::string type = NameOf(Inherited(field, "FT"));
    const ASInt32 ff = FieldFlags(field);
    const CosObj dv = Inherited(field, "DV");
    // A direct default has one container already.
    const auto defaultValue = [&]() { return VqCosObjIsIndirect(dv) ? dv : VqCosObjCopy(dv, cos, 0); };
    if (type == "Btn") {
        // A push button keeps no value, so there is nothing to put back.
        if (ff & kFfPushButton)
            return;
        VqCosDictPut(field, Atom("V"), TypeOf(dv) == CosName ? defaultValue() : NewName(cos, "Off"));
    } else if (type == "Tx" || type == "Ch") {
        if (TypeOf(dv) != CosNull)
            VqCosDictPut(field, Atom("V"), defaultValue());
        else if (Has(field, "V"))
            VqCosDictRemove(field, Atom("V"));
        // The chosen indices and rich text would contradict the value.
        for (const char* key : {"I", "RV"})
            if (Has(field, key))
                VqCosDictRemove(field, Atom(key));
    }
}

}  // namespace

// A Fields array counts only if it holds at least one dictionary. A core error while looking is
// answered as no fields.
bool DocumentHasFormFields(PDDoc doc)
{
    if (!doc)
        return false;
    try {
        const CosObj fields = Get(Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
        if (TypeOf(fields) != CosArray)
            return false;
        for (ASInt32 i = 0, n = VqCosArrayLength(fields); i < n; ++i)
            if (IsDict(VqCosArrayGet(fields, i)))
                return true;
    } catch (const CVqException&) {
    }
    return false;
}

std::vector<FieldWidget> PageFieldWidgets(PDDoc doc, ASInt32 page)
{
    try {
        return ReadPage(doc, page);
    } catch (const CVqException&) {
        return {};
    }
}

std::vector<FieldWidget> DocumentFieldWidgets(PDDoc doc)
{
    std::vector<FieldWidget> all;
    try {
        // A null document counts as zero pages. If a page throws, the widgets of the pages before
        // it are still returned.
        for (ASInt32 p = 0, pages = doc ? VqPDDocGetNumPages(doc) : 0; p < pages; ++p) {
            std::vector<FieldWidget> page = ReadPage(doc, p);
            all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        }
    } catch (const CVqException&) {
    }
    return all;
}

int HitTest(const std::vector<FieldWidget>& widgets, double x, double y)
{
    // Later entries of Annots are drawn above earlier ones, so of overlapping widgets the one with
    // the largest annotIndex wins. The list's own order will not do, as ReadPage may have sorted
    // it by Tabs. The result is a position in widgets, or -1, and not an annotIndex.
    int best = -1;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const FieldWidget& w = widgets[i];
        if (w.hidden || !w.rect.Contains(x, y))
            continue;
        if (best < 0 || w.annotIndex > widgets[static_cast<std::size_t>(best)].annotIndex)
            best = static_cast<int>(i);
    }
    return best;
}

std::optional<FieldWidget> FieldWidgetAt(PDDoc doc, ASInt32 page, double x, double y)
{
    std::vector<FieldWidget> widgets = PageFieldWidgets(doc, page);
    const int at = HitTest(widgets, x, y);
    if (at < 0)
        return std::nullopt;
    return std::move(widgets[static_cast<std::size_t>(at)]);
}

std::optional<FieldWidget> ReadFieldWidget(PDDoc doc, const FieldWidget& widget)
{
    try {
        // Finds the widget again before reading it, as annotations may have moved since; one that
        // no page lists any more gives an empty result.
        ASInt32 index = -1;
        const ASInt32 page = PageOfWidget(doc, widget.widget, widget.page, &index);
        FieldWidget w;
        if (index >= 0 && ReadWidget(widget.widget, page, index, &w))
            return w;
    } catch (const CVqException&) {
    }
    return std::nullopt;
}

bool SetTextValue(PDDoc doc, const FieldWidget& widget, const std::string& text, std::string* error)
{
    return Guarded(error, "The text could not be set.", [&]() {
        if (!Changeable(doc, widget, {FieldKind::Text, FieldKind::Combo}, error))
            return false;
        // Without the Edit flag a combo box takes its values through ChooseOption instead.
        if (widget.kind == FieldKind::Combo && !(FieldFlags(widget.field) & kFfEdit))
            return Fail(error, "The field \"" + widget.name + "\" takes only one of its choices.");
        std::string value = text;
        const CosObj maxLen = Inherited(widget.field, "MaxLen");
        // The limit counts code points, not bytes: with MaxLen 3 the text "añbc" becomes "añb",
        // which is four bytes of UTF-8. A MaxLen of 0 leaves an empty text, and a negative one is
        // ignored.
        if (widget.kind == FieldKind::Text && TypeOf(maxLen) == CosInteger && VqCosIntegerValue(maxLen) >= 0) {
            const std::vector<char32_t> points = CodePoints(text);
            const std::size_t limit = static_cast<std::size_t>(VqCosIntegerValue(maxLen));
            if (points.size() > limit) {
                value.clear();
                for (std::size_t i = 0; i < limit; ++i)
                    value += Utf8Of(points[i]);
            }
        }
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        // The index of an earlier choice would contradict a text typed freely.
        if (widget.kind == FieldKind::Combo && Has(widget.field, "I"))
            VqCosDictRemove(widget.field, Atom("I"));
        StoreValue(doc, widget, NewString(cos, Utf8ToText(value)));
        return true;
    });
}

bool ToggleCheckBox(PDDoc doc, const FieldWidget& widget, std::string* error)
{
    return Guarded(error, "The check box could not be changed.", [&]() {
        if (!Changeable(doc, widget, {FieldKind::CheckBox}, error))
            return false;
        const std::string onState = OnStateOf(widget.widget, widget.kind);
        if (onState.empty())
            return Fail(error, "The check box \"" + widget.name + "\" has no on state.");
        // The state is taken from the field's V, which a parent may hold, and not from what the
        // widget shows. With the on state "Yes", a V of "Yes" turns to "Off"; "Off", no value or
        // another name turns to "Yes".
        const std::vector<std::string> current = ValuesOf(Inherited(widget.field, "V"));
        const bool on = !current.empty() && current.front() == onState;
        StoreValue(doc, widget, NewName(VqPDDocGetCosDoc(doc), on ? "Off" : onState));
        return true;
    });
}

bool ChooseRadio(PDDoc doc, const FieldWidget& widget, std::string* error)
{
    return Guarded(error, "The radio button could not be chosen.", [&]() {
        if (!Changeable(doc, widget, {FieldKind::Radio}, error))
            return false;
        const std::string onState = OnStateOf(widget.widget, widget.kind);
        if (onState.empty())
            return Fail(error, "The radio button of \"" + widget.name + "\" has no on state.");
        // There is no way back to Off here: choosing the button that is already on stores the same
        // state again.
        StoreValue(doc, widget, NewName(VqPDDocGetCosDoc(doc), onState));
        return true;
    });
}

bool ChooseOption(PDDoc doc, const FieldWidget& widget, ASInt32 index, std::string* error)
{
    return Guarded(error, "The choice could not be made.", [&]() {
        if (!Changeable(doc, widget, {FieldKind::List, FieldKind::Combo}, error))
            return false;
        // The options come from the document and not from widget.options, so the index is checked
        // against what the field offers now.
        const std::vector<FieldOption> options = OptionsOf(widget.field);
        if (index < 0 || static_cast<std::size_t>(index) >= options.size())
            return Fail(error, "The field \"" + widget.name + "\" has no choice " + std::to_string(index) + ".");
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        // I names the chosen option by index, which two equal values cannot.
        const CosObj indices = VqCosNewArray(cos, 0, 1);
        VqCosArrayPut(indices, 0, VqCosNewInteger(cos, 0, index));
        VqCosDictPut(widget.field, Atom("I"), indices);
        StoreValue(doc, widget, NewString(cos, Utf8ToText(options[static_cast<std::size_t>(index)].value)));
        return true;
    });
}

std::vector<ASInt32> ChosenOptions(const FieldWidget& widget)
{
    std::vector<ASInt32> chosen;
    const ASInt32 count = static_cast<ASInt32>(widget.options.size());
    try {
        // I tells apart options of equal value; it counts only while it names
        // the options V holds.
        const CosObj indices = Inherited(widget.field, "I");
        if (TypeOf(indices) == CosArray && VqCosArrayLength(indices) == static_cast<ASInt32>(widget.selected.size())) {
            for (ASInt32 i = 0, n = VqCosArrayLength(indices); i < n; ++i) {
                const CosObj at = VqCosArrayGet(indices, i);
                const ASInt32 index = TypeOf(at) == CosInteger ? VqCosIntegerValue(at) : -1;
                if (index < 0 || index >= count ||
                    widget.options[static_cast<std::size_t>(index)].value != widget.selected[static_cast<std::size_t>(i)]) {
                    chosen.clear();
                    break;
                }
                chosen.push_back(index);
            }
            if (!chosen.empty())
                return chosen;
        }
    } catch (const CVqException&) {
        chosen.clear();
    }
    for (ASInt32 i = 0; i < count; ++i)
        if (std::find(widget.selected.begin(), widget.selected.end(), widget.options[static_cast<std::size_t>(i)].value) !=
            widget.selected.end())
            chosen.push_back(i);
    return chosen;
}

bool ChooseOptions(PDDoc doc, const FieldWidget& widget, std::vector<ASInt32> indices, std::string* error)
{
    return Guarded(error, "The choice could not be made.", [&]() {
        if (!Changeable(doc, widget, {FieldKind::List}, error))
            return false;
        const std::vector<FieldOption> options = OptionsOf(widget.field);
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (const ASInt32 index : indices)
            if (index < 0 || static_cast<std::size_t>(index) >= options.size())
                return Fail(error, "The field \"" + widget.name + "\" has no choice " + std::to_string(index) + ".");
        if (indices.size() > 1 && !widget.multiSelect)
            return Fail(error, "The field \"" + widget.name + "\" takes only one choice.");
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        const auto text = [&](ASInt32 index) {
            return NewString(cos, Utf8ToText(options[static_cast<std::size_t>(index)].value));
        };
        const CosObj numbers = VqCosNewArray(cos, 0, static_cast<ASInt32>(indices.size()));
        CosObj value{};
        // V is a plain string for one choice and an array of strings for several, in the same
        // order as I, which ChosenOptions relies on.
        if (indices.size() == 1) {
            value = text(indices.front());
        } else {
            value = VqCosNewArray(cos, 0, static_cast<ASInt32>(indices.size()));
            for (std::size_t i = 0; i < indices.size(); ++i)
                VqCosArrayPut(value, static_cast<ASInt32>(i), text(indices[i]));
        }
        for (std::size_t i = 0; i < indices.size(); ++i)
            VqCosArrayPut(numbers, static_cast<ASInt32>(i), VqCosNewInteger(cos, 0, indices[i]));
        if (indices.empty()) {
            // Nothing chosen: no value, and no indices to contradict it.
            SettleNeedAppearances(doc);
            for (const char* key : {"V", "I"})
                if (Has(widget.field, key))
                    VqCosDictRemove(widget.field, Atom(key));
            // This path does not go through StoreValue, so it has to settle the form and redraw
            // the widgets itself.
            RewriteFieldWidgets(doc, widget.field, widget.page);
            return true;
        }
        VqCosDictPut(widget.field, Atom("I"), numbers);
        StoreValue(doc, widget, value);
        return true;
    });
}

bool WriteAllAppearances(PDDoc doc, std::string* error)
{
    return Guarded(error, "The fields could not be drawn.", [&]() {
        if (!doc)
            return Fail(error, "No document is open.");
        WriteEveryWidget(doc);
        return true;
    });
}

bool SettleNeedAppearancesNow(PDDoc doc, bool* changed, std::string* error)
{
    // Cleared before anything can fail, so the caller reads false after an error as well.
    if (changed)
        *changed = false;
    return Guarded(error, "The fields could not be drawn.", [&]() {
        if (!doc)
            return Fail(error, "No document is open.");
        const CosObj acroForm = Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm");
        if (!Has(acroForm, "NeedAppearances"))
            return true;
        SettleNeedAppearances(doc);
        // The flag may be present but false. Then SettleNeedAppearances does nothing, the flag
        // stays, and changed stays false.
        if (changed)
            *changed = !Has(acroForm, "NeedAppearances");
        return true;
    });
}

namespace {

// The FDF dictionary again with F (the form's file) as its first entry.
void PutFormReference(CosDoc fdf, const std::string& reference)
{
    const CosObj dict = Get(VqCosDocGetRoot(fdf), "FDF");
    if (!IsDict(dict))
        return;
    // The entries are collected first and removed afterwards, so the dictionary does not change
    // under its own enumeration. Putting F into the emptied dictionary and the rest after it is
    // what makes F the first entry.
    std::vector<std::pair<ASAtom, CosObj>> entries;
    VqCosObjEnum(
        dict,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            static_cast<std::vector<std::pair<ASAtom, CosObj>>*>(data)->emplace_back(VqCosNameValue(key), value);
            return true;
        },
        &entries);
    for (const auto& [key, value] : entries)
        VqCosDictRemove(dict, key);
    VqCosDictPut(dict, Atom("F"),
                 VqCosNewString(fdf, false, reference.data(), static_cast<ASInt32>(reference.size())));
    // An F that was there before is left out, or it would overwrite the reference just written.
    for (const auto& [key, value] : entries)
        if (key != Atom("F"))
            VqCosDictPut(dict, key, value);
}

// The writer puts a line break after "1 0 obj"; two blanks in its place
// keep every offset and bring the FDF dictionary, and its F, onto the third
// line.
void JoinFirstObjectLine(const std::string& path)
{
    // Opened for update in binary, so the bytes are overwritten in place: the file keeps its
    // length and no line ends are converted.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return;
    char head[64] = {};
    const std::size_t got = std::fread(head, 1, sizeof head - 1, file);
    const std::string text(head, got);
    const std::size_t at = text.find("\n1 0 obj\r\n<<");
    // The match starts with a line feed followed by the seven characters of "1 0 obj", so the CR
    // and LF to replace are at 8 and 9. It must also be the first line feed among the bytes read;
    // a file laid out otherwise is left as it is.
    if (at != std::string::npos && text.find("\n") == at && std::fseek(file, static_cast<long>(at + 8), SEEK_SET) == 0)
        std::fwrite("  ", 1, 2, file);
    std::fclose(file);
}

}  // namespace

bool ExportFormData(PDDoc doc, const std::string& fdfPath, std::string* error, const std::string& formReference)
{
    if (!DocumentHasFormFields(doc))
        return Fail(error, "The document has no form fields.");
    // Declared outside the guarded body so that the FDF is closed below however the body ends.
    CosDoc fdf = nullptr;
    const bool done = Guarded(error, "The form data could not be exported.", [&]() {
        fdf = VqPDDocExportFieldsToFDF(doc, CosObj{}, 0, 0, 0, 0, 0);
        if (!fdf)
            return Fail(error, "The form data could not be exported.");
        AddGroupValues(doc, fdf);
        if (!formReference.empty())
            PutFormReference(fdf, formReference);
        // The callback gets the path of the file as written, and joins the line only when a form
        // reference was put in. A returned text is the reason the file could not be saved.
        const std::string refused = zurid::SaveFdfReplacing(
            fdf, fdfPath, kFdfHeader, [&](const std::string& written) {
                if (!formReference.empty())
                    JoinFirstObjectLine(written);
            });
        if (!refused.empty())
            return Fail(error, "The file \"" + fdfPath + "\" cannot be written: " + refused);
        return true;
    });
    // A failure to close is swallowed and does not change the result of the export.
    if (fdf) {
        try {
            VqCosDocClose(fdf);
        } catch (const CVqException&) {
        }
    }
    return done;
}

bool ImportFormData(PDDoc doc, const std::string& fdfPath, std::string* error)
{
    if (!DocumentHasFormFields(doc))
        return Fail(error, "The document has no form fields.");
    PDDoc fdf = nullptr;
    const bool done = Guarded(error, "The form data could not be imported.", [&]() {
        // The path name is ours to release, both after opening and when opening throws.
        const VqASPathName name = FieldsPathName(fdfPath);
        try {
            fdf = VqPDDocOpen(name, nullptr, nullptr, 0);
        } catch (...) {
            VqASFileSysReleasePath(nullptr, name);
            throw;
        }
        VqASFileSysReleasePath(nullptr, name);
        if (!fdf)
            return Fail(error, "The file \"" + fdfPath + "\" cannot be read.");
        // Done before values come in, so the widgets are first drawn with the values they had.
        SettleNeedAppearances(doc);
        const CosDoc fdfCos = VqPDDocGetCosDoc(fdf);
        if (!VqPDDocImportFieldsFromFDF(doc, fdfCos))
            return Fail(error, "The file \"" + fdfPath + "\" holds no form data.");
        // Runs after the core's import has set the top-level fields, and while the FDF is still
        // open, since its entries are read here.
        ImportKidValues(doc, Get(Get(VqCosDocGetRoot(fdfCos), "FDF"), "Fields"), "", 0);
        // Import may have changed fields on different pages, so one pass over the document
        // replaces redrawing field by field.
        WriteEveryWidget(doc);
        return true;
    });
    if (fdf) {
        try {
            VqPDDocClose(fdf);
        } catch (const CVqException&) {
        }
    }
    return done;
}

bool ResetFormFields(PDDoc doc, std::string* error)
{
    return Guarded(error, "The form could not be reset.", [&]() {
        if (!DocumentHasFormFields(doc))
            return Fail(error, "The document has no form fields.");
        // ResetField writes V straight into the dictionaries without drawing. The pass after the
        // loop draws the widgets once and also drops values left on nameless widgets.
        for (const CosObj field : FieldsWithValues(doc))
            ResetField(VqPDDocGetCosDoc(doc), field);
        WriteEveryWidget(doc);
        return true;
    });
}

}  // namespace vq::formfields
