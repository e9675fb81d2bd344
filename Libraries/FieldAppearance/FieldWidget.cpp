/*
 * Turns one widget annotation into a FieldWidget that stands on its own. ReadWidget drives the
 * work: it finds the field behind the widget, takes the kind from FT and Ff, then fills in flags,
 * alignment and value. Entries of the field are mostly looked up through Inherited, so an ancestor
 * can supply them, while Rect, F, AS and AP come from the widget alone. ValuesOf reduces V to a
 * list of strings first, and the kind then decides which members that list fills.
 */
#include "Libraries/FieldAppearance/FieldWidget.h"

#include <algorithm>

#include "Libraries/FieldAppearance/FieldCos.h"
#include "core/hft/VqHFTCall.h"

namespace vq::formfields::detail {

using namespace vq::hft;

namespace {

// Field flags (Ff) and annotation flags (F) only the model reads.
constexpr ASInt32 kFfRequired = 1 << 1;
// The shifts are one less than the bit positions in the PDF standard, which count from 1:
// multiline is bit 13.
constexpr ASInt32 kFfMultiline = 1 << 12;
constexpr ASInt32 kFfPassword = 1 << 13;
constexpr ASInt32 kFfRadio = 1 << 15;
constexpr ASInt32 kFfCombo = 1 << 17;
constexpr ASInt32 kFfMultiSelect = 1 << 21;
constexpr ASInt32 kFfComb = 1 << 24;
constexpr ASInt32 kAnnotHidden = 1 << 1;
constexpr ASInt32 kAnnotNoView = 1 << 5;

// Collects the T strings from the field up to the root, then joins them in reverse: "zip" below
// "address" below "form" gives "form.address.zip". A node without a T string adds no part.
std::string FullName(CosObj field)
{
    std::vector<std::string> parts;
    CosObj node = field;
    // The depth limit ends the walk when Parent links form a loop.
    for (int depth = 0; depth < kMaxFieldDepth && IsDict(node); ++depth) {
        if (TypeOf(Get(node, "T")) == CosString)
            parts.push_back(TextToUtf8(Bytes(Get(node, "T"))));
        node = Get(node, "Parent");
    }
    std::string name;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        name += (name.empty() ? "" : ".") + *part;
    return name;
}

// Accepts the two corners in either order: [200 50 100 80] gives left 100, bottom 50, right 200,
// top 80. An array that is missing or too short leaves the rectangle all zero.
FieldRect RectOf(CosObj widget)
{
    FieldRect r;
    const CosObj rect = Get(widget, "Rect");
    if (TypeOf(rect) != CosArray || VqCosArrayLength(rect) < 4)
        return r;
    const double x1 = Number(VqCosArrayGet(rect, 0)), y1 = Number(VqCosArrayGet(rect, 1));
    const double x2 = Number(VqCosArrayGet(rect, 2)), y2 = Number(VqCosArrayGet(rect, 3));
    r.left = std::min(x1, x2);
    r.right = std::max(x1, x2);
    r.bottom = std::min(y1, y2);
    r.top = std::max(y1, y2);
    return r;
}

}  // namespace

CosObj FieldOfWidget(CosObj widget)
{
    if (Has(widget, "T") || !Has(widget, "Parent"))
        return widget;
    const CosObj parent = Get(widget, "Parent");
    return IsDict(parent) ? parent : widget;
}

ASInt32 FieldFlags(CosObj field)
{
    const CosObj ff = Inherited(field, "Ff");
    return TypeOf(ff) == CosInteger ? VqCosIntegerValue(ff) : 0;
}

std::string OnStateOf(CosObj widget, FieldKind kind)
{
    const CosObj ap = Get(widget, "AP");
    for (const char* key : {"N", "D"}) {
        const CosObj states = Get(ap, key);
        if (!IsDict(states))
            continue;
        struct Found {
            std::string name;
        } found;
        // The callback returns 0 to stop at the first usable name and 1 to go on past "Off" or an
        // empty name.
        VqCosObjEnum(
            states,
            [](CosObj stateKey, CosObj, void* data) -> ASBool {
                const std::string name = NameOf(stateKey);
                if (name.empty() || name == "Off")
                    return 1;
                static_cast<Found*>(data)->name = name;
                return 0;
            },
            &found);
        if (!found.name.empty())
            return found.name;
    }
    // A check box whose N is a dictionary holding only "Off" gets an empty state here, not "Yes".
    return kind == FieldKind::CheckBox && !IsDict(Get(ap, "N")) ? "Yes" : std::string();
}

std::vector<FieldOption> OptionsOf(CosObj field)
{
    std::vector<FieldOption> options;
    const CosObj opt = Inherited(field, "Opt");
    if (TypeOf(opt) != CosArray)
        return options;
    for (ASInt32 i = 0, n = VqCosArrayLength(opt); i < n; ++i) {
        const CosObj item = VqCosArrayGet(opt, i);
        FieldOption option;
        // A pair such as ["us" "United States"] stores "us" and shows "United States".
        if (TypeOf(item) == CosArray && VqCosArrayLength(item) >= 2) {
            option.value = TextToUtf8(Bytes(VqCosArrayGet(item, 0)));
            option.text = TextToUtf8(Bytes(VqCosArrayGet(item, 1)));
        } else {
            option.value = option.text = TextToUtf8(Bytes(item));
        }
        options.push_back(option);
    }
    return options;
}

// Entries that are neither string nor name are dropped, so a position in the result may differ
// from the one in the array.
std::vector<std::string> ValuesOf(CosObj v)
{
    std::vector<std::string> values;
    const auto one = [&](CosObj item) {
        if (TypeOf(item) == CosString)
            values.push_back(TextToUtf8(Bytes(item)));
        else if (TypeOf(item) == CosName)
            values.push_back(NameOf(item));
    };
    if (TypeOf(v) == CosArray) {
        for (ASInt32 i = 0, n = VqCosArrayLength(v); i < n; ++i)
            one(VqCosArrayGet(v, i));
    } else {
        one(v);
    }
    return values;
}

// The model is built in a local and moved to out at the end, so a false answer leaves out
// untouched.
bool ReadWidget(CosObj widget, ASInt32 page, ASInt32 annotIndex, FieldWidget* out)
{
    if (!IsDict(widget) || NameOf(Get(widget, "Subtype")) != "Widget")
        return false;
    const CosObj field = FieldOfWidget(widget);
    const std::string type = NameOf(Inherited(field, "FT"));
    if (type.empty())
        return false;
    FieldWidget w;
    w.field = field;
    w.widget = widget;
    w.page = page;
    w.annotIndex = annotIndex;
    w.name = FullName(field);
    w.rect = RectOf(widget);
    const ASInt32 ff = FieldFlags(field);
    // The push button bit is tested before the radio bit, so a field with both set is a push
    // button. An unknown type is refused.
    if (type == "Tx")
        w.kind = FieldKind::Text;
    else if (type == "Btn")
        w.kind = (ff & kFfPushButton) ? FieldKind::PushButton : (ff & kFfRadio) ? FieldKind::Radio : FieldKind::CheckBox;
    else if (type == "Ch")
        w.kind = (ff & kFfCombo) ? FieldKind::Combo : FieldKind::List;
    else if (type == "Sig")
        w.kind = FieldKind::Signature;
    else
        return false;
    w.readOnly = ff & kFfReadOnly;
    w.required = ff & kFfRequired;
    // These flags count only for the kind they belong to: a multiline bit on a combo box leaves
    // multiline false.
    w.multiline = w.kind == FieldKind::Text && (ff & kFfMultiline);
    w.password = w.kind == FieldKind::Text && (ff & kFfPassword);
    w.comb = w.kind == FieldKind::Text && (ff & kFfComb);
    w.multiSelect = w.kind == FieldKind::List && (ff & kFfMultiSelect);
    w.editable = w.kind == FieldKind::Combo && (ff & kFfEdit);
    const CosObj f = Get(widget, "F");
    const ASInt32 annotFlags = TypeOf(f) == CosInteger ? VqCosIntegerValue(f) : 0;
    w.hidden = annotFlags & (kAnnotHidden | kAnnotNoView);
    const CosObj maxLen = Inherited(field, "MaxLen");
    w.maxLength = TypeOf(maxLen) == CosInteger ? std::max<ASInt32>(0, VqCosIntegerValue(maxLen)) : 0;
    // The nearest alignment wins: the widget's own, then the field's tree, then the form's
    // default. Values are clamped, so 5 becomes 2 and -1 becomes 0.
    CosObj q = Get(widget, "Q");
    if (TypeOf(q) != CosInteger)
        q = Inherited(field, "Q");
    if (TypeOf(q) != CosInteger)
        q = Get(Get(VqCosDocGetRoot(VqCosObjGetDoc(widget)), "AcroForm"), "Q");
    w.quadding = TypeOf(q) == CosInteger ? std::clamp<ASInt32>(VqCosIntegerValue(q), 0, 2) : 0;

    const std::vector<std::string> values = ValuesOf(Inherited(field, "V"));
    switch (w.kind) {
    case FieldKind::CheckBox:
    case FieldKind::Radio:
        w.value = values.empty() ? "Off" : values.front();
        w.onState = OnStateOf(widget, w.kind);
        // Compares the widget's own AS, not V, so each button of a group answers for itself. The
        // empty check keeps a widget with neither an on state nor an AS name from counting as on.
        w.on = !w.onState.empty() && NameOf(Get(widget, "AS")) == w.onState;
        break;
    case FieldKind::Combo:
    case FieldKind::List:
        w.options = OptionsOf(field);
        w.selected = values;
        w.value = values.empty() ? std::string() : values.front();
        break;
    default:
        // A signature whose V is a dictionary ends with an empty value, as ValuesOf takes only
        // strings and names.
        w.value = values.empty() ? std::string() : values.front();
        break;
    }
    *out = std::move(w);
    return true;
}

}  // namespace vq::formfields::detail
