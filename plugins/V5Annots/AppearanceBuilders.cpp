#include "plugins/V5Annots/AppearanceBuilders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "Libraries/AnnotAppearance/IconTemplates.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsNumbers.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// Dash arrays longer than this are cut: no border style has more than four.
constexpr ASInt32 kMaxDashElements = 32;

bool Known(CosObj dict, const char* key) { return VqCosDictKnown(dict, Atom(key)); }
CosObj DictGet(CosObj dict, const char* key) { return VqCosDictGet(dict, Atom(key)); }
void Put(CosObj dict, const char* key, CosObj value) { VqCosDictPut(dict, Atom(key), value); }
bool IsNull(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

CosObj Name(CosDoc doc, const char* name) { return VqCosNewName(doc, 0, Atom(name)); }
CosObj Fixed(CosDoc doc, double value) { return VqCosNewFixed(doc, 0, FloatToFixed(value)); }

CosObj FixedArray(CosDoc doc, std::initializer_list<ASFixed> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (const ASFixed v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, v));
    return array;
}

CosObj MatrixArray(CosDoc doc, const ASFixedMatrix& m) { return FixedArray(doc, {m.a, m.b, m.c, m.d, m.h, m.v}); }

CosObj ProcSetPdf(CosDoc doc)
{
    const CosObj procSet = VqCosNewArray(doc, 0, 1);
    VqCosArrayPut(procSet, 0, Name(doc, "PDF"));
    return procSet;
}

// The stream of a form dictionary: content as it is, unfiltered.
CosObj FormStream(CosDoc doc, CosObj dict, std::string_view content)
{
    const VqASStm source = VqASMemStmOpen(content.data(), static_cast<ASInt32>(content.size()));
    if (!source)
        VqASRaiseError(kVqErrOutOfMemory);
    CosObj stream;
    try {
        stream = VqCosInitializeStream(doc, 1, source, 0, 0, dict, VqCosNewNull(), static_cast<ASInt32>(content.size()));
    } catch (...) {
        VqASStmClose(source);
        throw;
    }
    VqASStmClose(source);
    return stream;
}

// R0: {AIS false, BM /Multiply (with blend), Type /ExtGState, CA and ca}.
CosObj OpacityState(CosDoc doc, bool multiply, std::optional<double> opacity)
{
    const CosObj state = VqCosNewDict(doc, 0, 5);
    Put(state, "AIS", VqCosNewBoolean(doc, 0, 0));
    if (multiply)
        Put(state, "BM", Name(doc, "Multiply"));
    Put(state, "Type", Name(doc, "ExtGState"));
    if (opacity) {
        Put(state, "CA", Fixed(doc, *opacity));
        Put(state, "ca", Fixed(doc, *opacity));
    }
    return state;
}

CosObj ExtGStateR0(CosObj form)
{
    return DictGet(DictGet(DictGet(form, "Resources"), "ExtGState"), "R0");
}

void SetStateOpacity(CosObj form, double opacity)
{
    const CosObj state = ExtGStateR0(form);
    const CosDoc doc = VqCosObjGetDoc(state);
    Put(state, "CA", Fixed(doc, opacity));
    Put(state, "ca", Fixed(doc, opacity));
}

// The value of a form's entry copied into doc; fallback when it has none.
CosObj CopiedOr(CosObj form, const char* key, CosDoc doc, CosObj fallback)
{
    return Known(form, key) ? VqCosObjCopy(DictGet(form, key), doc, 1) : fallback;
}

double NumberAt(CosObj array, ASInt32 index) { return FixedToDouble(VqCosFixedValue(VqCosArrayGet(array, index))); }

// Wraps the existing appearance under key of apDict without rebuilding it:
// a middle form "VqForm" (a transparency group drawing it as "Form") inside
// an outer form that applies R0. The old BBox, under the old Matrix, is
// moved to the origin of the new BBox, so the appearance keeps its place in
// the annotation's rectangle whatever its coordinates. Nothing changes
// unless every step succeeds.
void WrapAppearance(CosObj apDict, ASAtom key, std::optional<double> opacity, bool multiply)
{
    const CosObj old = VqCosDictGet(apDict, key);
    if (VqCosObjGetType(old) != CosStream)
        VqASRaiseError(kVqErrBadParameter);
    const CosDoc doc = VqCosObjGetDoc(old);
    const CosObj bbox = DictGet(old, "BBox");
    const double box[4] = {NumberAt(bbox, 0), NumberAt(bbox, 1), NumberAt(bbox, 2), NumberAt(bbox, 3)};
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (Known(old, "Matrix")) {
        const CosObj matrix = DictGet(old, "Matrix");
        for (ASInt32 i = 0; i < 6; ++i)
            m[i] = NumberAt(matrix, i);
    }
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const auto& [x, y] : {std::pair{box[0], box[1]}, {box[0], box[3]}, {box[2], box[1]}, {box[2], box[3]}}) {
        const double tx = m[0] * x + m[2] * y + m[4];
        const double ty = m[1] * x + m[3] * y + m[5];
        x0 = std::min(x0, tx);
        y0 = std::min(y0, ty);
        x1 = std::max(x1, tx);
        y1 = std::max(y1, ty);
    }
    const ASFixed w = FloatToFixed(x1 - x0);
    const ASFixed h = FloatToFixed(y1 - y0);

    std::vector<CosObj> made;
    try {
        auto header = [&](CosObj dict, const ASFixedRect& frame, const ASFixedMatrix& matrix) {
            Put(dict, "BBox", FixedArray(doc, {frame.left, frame.bottom, frame.right, frame.top}));
            Put(dict, "FormType", CopiedOr(old, "FormType", doc, VqCosNewInteger(doc, 0, 1)));
            Put(dict, "Subtype", CopiedOr(old, "Subtype", doc, Name(doc, "Form")));
            Put(dict, "Type", CopiedOr(old, "Type", doc, Name(doc, "XObject")));
            Put(dict, "Matrix", MatrixArray(doc, matrix));
        };

        const CosObj middleDict = VqCosNewDict(doc, 0, 7);
        header(middleDict, ASFixedRect{FloatToFixed(x0), FloatToFixed(y1), FloatToFixed(x1), FloatToFixed(y0)},
               ASFixedMatrix{ASFixedOne, 0, 0, ASFixedOne, FloatToFixed(-x0), FloatToFixed(-y0)});
        const CosObj middleRes = VqCosNewDict(doc, 0, 2);
        Put(middleRes, "ProcSet", ProcSetPdf(doc));
        const CosObj middleXObjects = VqCosNewDict(doc, 0, 1);
        Put(middleXObjects, "Form", old);
        Put(middleRes, "XObject", middleXObjects);
        Put(middleDict, "Resources", middleRes);
        const CosObj group = VqCosNewDict(doc, 0, 1);
        Put(group, "S", Name(doc, "Transparency"));
        Put(middleDict, "Group", group);
        made.push_back(FormStream(doc, middleDict, "/Form Do"));

        const CosObj outerDict = VqCosNewDict(doc, 0, 6);
        header(outerDict, ASFixedRect{0, h, w, 0}, kIdentityMatrix);
        const CosObj outerRes = VqCosNewDict(doc, 0, 3);
        const CosObj states = VqCosNewDict(doc, 0, 1);
        Put(states, "R0", OpacityState(doc, multiply, opacity));
        Put(outerRes, "ExtGState", states);
        Put(outerRes, "ProcSet", ProcSetPdf(doc));
        const CosObj outerXObjects = VqCosNewDict(doc, 0, 1);
        Put(outerXObjects, "VqForm", made.back());
        Put(outerRes, "XObject", outerXObjects);
        Put(outerDict, "Resources", outerRes);
        made.push_back(FormStream(doc, outerDict, "/R0 gs\n/VqForm Do"));

        VqCosDictPut(apDict, key, made.back());
    } catch (...) {
        for (const CosObj& stream : made) {
            try {
                VqCosObjDestroy(stream);
            } catch (const CVqException&) {
            }
        }
        throw;
    }
}

// The annotation's colour as RGB, yellow when it has none.
void AnnotColor(CosObj annot, double rgb[3])
{
    PDColorValue color{};
    if (VqPDAnnotGetColor(annot, &color)) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = FixedToDouble(color.value[i]);
    } else {
        rgb[0] = 1;
        rgb[1] = 1;
        rgb[2] = 0;
    }
}

bool ParseNumber(std::string_view token, double* value)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty())
        return false;
    double v = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size() || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

bool IsPdfSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// The tokens of the annotation's DA string, split at white space; none
// without a DA string. They point into the core's copy of the string.
std::vector<std::string_view> DATokens(CosObj annot)
{
    std::vector<std::string_view> tokens;
    if (!Known(annot, "DA") || VqCosObjGetType(DictGet(annot, "DA")) != CosString)
        return tokens;
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(DictGet(annot, "DA"), &length);
    const std::string_view da(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
    for (std::size_t i = 0; i < da.size();) {
        while (i < da.size() && IsPdfSpace(da[i]))
            ++i;
        const std::size_t start = i;
        while (i < da.size() && !IsPdfSpace(da[i]))
            ++i;
        if (i > start)
            tokens.push_back(da.substr(start, i - start));
    }
    return tokens;
}

// A number as content writes sizes: whole numbers without decimals.
std::string ShortNumber(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        return FormatContent("%d", {static_cast<ASInt32>(v)});
    return FormatContent("%f", {v});
}

}  // namespace

CosObj BuildFormXObject(CosDoc doc, const ASFixedRect& bbox, const ASFixedMatrix& matrix, std::string_view content)
{
    const CosObj dict = VqCosNewDict(doc, 0, 6);
    Put(dict, "BBox", FixedArray(doc, {bbox.left, bbox.bottom, bbox.right, bbox.top}));
    Put(dict, "FormType", VqCosNewInteger(doc, 0, 1));
    Put(dict, "Matrix", MatrixArray(doc, matrix));
    const CosObj resources = VqCosNewDict(doc, 0, 3);
    Put(resources, "ProcSet", ProcSetPdf(doc));
    Put(dict, "Resources", resources);
    Put(dict, "Subtype", Name(doc, "Form"));
    Put(dict, "Type", Name(doc, "XObject"));
    return FormStream(doc, dict, content);
}

bool AnnotBuildOpacityForm(CosObj apDict, ASAtom key, const ASFixedRect& bbox, const ASFixedMatrix& matrix,
                           std::string_view content, bool noBlend, std::optional<double> opacity)
{
    const CosDoc doc = VqCosObjGetDoc(apDict);
    const ASFixedRect frame{0, VqFixedSpan(bbox.bottom, bbox.top), VqFixedSpan(bbox.left, bbox.right), 0};

    const CosObj outer = BuildFormXObject(doc, frame, kIdentityMatrix, "/R0 gs\n/VQForm Do");
    VqCosDictPut(apDict, key, outer);
    const CosObj outerRes = DictGet(outer, "Resources");
    const CosObj outerXObjects = VqCosNewDict(doc, 0, 1);
    Put(outerRes, "XObject", outerXObjects);
    const CosObj states = VqCosNewDict(doc, 0, 1);
    Put(states, "R0", OpacityState(doc, !noBlend, opacity));
    Put(outerRes, "ExtGState", states);

    const CosObj middle = BuildFormXObject(doc, frame, kIdentityMatrix, "/Form Do");
    Put(outerXObjects, "VQForm", middle);
    const CosObj middleXObjects = VqCosNewDict(doc, 0, 1);
    Put(DictGet(middle, "Resources"), "XObject", middleXObjects);
    const CosObj group = VqCosNewDict(doc, 0, 1);
    Put(group, "S", Name(doc, "Transparency"));
    Put(middle, "Group", group);

    Put(middleXObjects, "Form", BuildFormXObject(doc, bbox, matrix, content));
    return true;
}

bool HasOpacityExtGState(CosObj form)
{
    try {
        if (!Known(form, "Resources"))
            return false;
        const CosObj resources = DictGet(form, "Resources");
        if (!Known(resources, "ExtGState"))
            return false;
        const CosObj states = DictGet(resources, "ExtGState");
        return Known(states, "R0") && VqCosObjGetType(DictGet(states, "R0")) == CosDict;
    } catch (const CVqException&) {
        return false;
    }
}

bool AnnotSetAppearanceOpacity(CosObj annot, double opacity)
{
    try {
        if (!Known(annot, "AP"))
            return false;
        const CosObj ap = DictGet(annot, "AP");
        if (!Known(ap, "N") || VqCosObjGetType(DictGet(ap, "N")) != CosStream)
            return false;
        const CosObj normal = DictGet(ap, "N");
        if (HasOpacityExtGState(normal))
            SetStateOpacity(normal, opacity);
        else
            WrapAppearance(ap, Atom("N"), opacity, false);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool BuildIconAppearanceContent(CosObj annot, std::string& normal, std::string& down)
{
    const ASAtom subtype = VqPDAnnotGetSubtype(annot);
    double c[3];
    if (subtype == Atom("Text")) {
        AnnotColor(annot, c);
        auto light = [](double x) { return x + (1 - x) * 4 / 5; };
        const char* pattern = IconTemplate(kNoteIconTemplateId);
        normal = FormatContent(pattern, {light(c[0]), light(c[1]), light(c[2]), c[0], c[1], c[2]});
        down = FormatContent(pattern, {0.3, 0.3, 0.3, c[0], c[1], c[2]});
        return true;
    }
    if (subtype == Atom("FileAttachment")) {
        AnnotColor(annot, c);
        const char* pattern = IconTemplate(kAttachmentIconTemplateId);
        normal = FormatContent(pattern, {c[0], c[1], c[2]});
        down = FormatContent(pattern, {c[0] / 2, c[1] / 2, c[2] / 2});
        return true;
    }
    return false;
}

bool AnnotBuildIconAppearance(CosObj annot, ASAtom key, std::optional<double> opacity)
{
    if (!Known(annot, "AP"))
        return false;
    const CosObj ap = DictGet(annot, "AP");
    if (!VqCosDictKnown(ap, key))
        return false;
    const CosObj entry = VqCosDictGet(ap, key);
    const ASAtom subtype = VqPDAnnotGetSubtype(annot);
    const bool note = subtype == Atom("Text");
    const bool attachment = subtype == Atom("FileAttachment");

    if (HasOpacityExtGState(entry)) {
        if (opacity)
            SetStateOpacity(entry, *opacity);
        return true;
    }
    if (!note && !attachment) {
        // Replacing another comment's drawing with an empty one would lose
        // it: the drawing is wrapped as it is.
        WrapAppearance(ap, key, opacity, true);
        return true;
    }
    std::string normal;
    std::string down;
    if (!BuildIconAppearanceContent(annot, normal, down))
        return false;
    const ASFixedRect box{0, FloatToFixed(kIconHeight), FloatToFixed(note ? kNoteIconWidth : kAttachmentIconWidth), 0};
    return AnnotBuildOpacityForm(ap, key, box, kIdentityMatrix, key == Atom("D") ? down : normal, true, opacity);
}

CosObj BuildOpacityExtGState(CosObj annot)
{
    const CosDoc doc = VqCosObjGetDoc(annot);
    const double opacity = FixedToDouble(VqCosFixedValue(DictGet(annot, "CA")));
    const CosObj states = VqCosNewDict(doc, 0, 1);
    Put(states, "R0", OpacityState(doc, false, opacity));
    return states;
}

std::string FreeTextAppearanceContent(const FreeTextLayout& l)
{
    const double hw = l.halfWidth;
    const std::string_view paint = l.filled ? (hw != 0 ? "\nB\nBT\n" : "\nf\nBT\n")
                                            : (hw != 0 ? "\nS\nBT\n" : "\nn\nBT\n");
    std::string content = FormatContent(l.opacity ? "%s\n/R0 gs\n" : "%s\n", {l.stroke});
    if (l.filled)
        content += FormatContent("%f %f %f rg\n", {l.fill[0], l.fill[1], l.fill[2]});
    content += FormatContent("%s%f %f %f %f re%s1 0 0 1 %f %f Tm\n%s\n/Arial %s Tf %s TL\n%s \nET",
                             {l.border, hw, hw, l.width - 2 * hw, l.height - 2 * hw - 0.5, paint, 4 * hw,
                              l.height - 4 * hw - l.leading - 0.5, l.textColor, ShortNumber(l.fontSize),
                              ShortNumber(l.leading), l.text});
    return content;
}

FreeTextStyle ReadFreeTextStyle(CosObj annot)
{
    FreeTextStyle style;
    try {
        PDColorValue color{};
        style.filled = VqPDAnnotGetColor(annot, &color) != 0;
        if (style.filled)
            for (int i = 0; i < 3; ++i)
                style.fill[i] = FixedToDouble(color.value[i]);
    } catch (const CVqException&) {
        style.filled = false;
    }
    try {
        if (Known(annot, "Q") && VqCosObjGetType(DictGet(annot, "Q")) == CosInteger)
            style.quadding = std::clamp<ASInt32>(VqCosIntegerValue(DictGet(annot, "Q")), 0, 2);
    } catch (const CVqException&) {
    }
    const std::vector<std::string_view> tokens = DATokens(annot);
    // The font operator's operands, and the last colour operator's.
    std::string_view font;
    double size = 0;
    std::size_t tf = tokens.size(), colour = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "Tf" && i >= 2 && !tokens[i - 2].empty() && tokens[i - 2].front() == '/' &&
            ParseNumber(tokens[i - 1], &size)) {
            font = tokens[i - 2].substr(1);
            tf = i;
        }
        const std::size_t operands = tokens[i] == "g" ? 1 : tokens[i] == "rg" ? 3 : tokens[i] == "k" ? 4 : 0;
        if (operands && i >= operands &&
            std::all_of(tokens.begin() + static_cast<std::ptrdiff_t>(i - operands),
                        tokens.begin() + static_cast<std::ptrdiff_t>(i),
                        [](std::string_view t) { return ParseNumber(t, nullptr); }))
            colour = i;
    }
    const bool ours = font == "Arial" && size == 9 && colour < tf && tokens[colour] == "rg";
    if (font.empty() || ours)
        return style;
    style.fontName = std::string(font);
    if (size > 0) {
        style.fontSize = size;
        style.leading = size * 12.0 / 9.0;
    }
    if (colour < tokens.size()) {
        const std::size_t operands = tokens[colour] == "g" ? 1 : tokens[colour] == "rg" ? 3 : 4;
        std::string op;
        for (std::size_t i = colour - operands; i <= colour; ++i)
            op += std::string(tokens[i]) + (i < colour ? " " : "");
        style.textColor = op;
    }
    return style;
}

CosObj BuildFreeTextForm(CosDoc doc, double width, double height, std::string_view content, CosObj fontDict,
                         CosObj extGState)
{
    const CosObj dict = VqCosNewDict(doc, 0, 6);
    Put(dict, "BBox", FixedArray(doc, {0, 0, FloatToFixed(width), FloatToFixed(height)}));
    Put(dict, "Matrix", MatrixArray(doc, kIdentityMatrix));
    Put(dict, "FormType", VqCosNewInteger(doc, 0, 1));
    Put(dict, "Subtype", Name(doc, "Form"));
    Put(dict, "Type", Name(doc, "XObject"));
    const CosObj resources = VqCosNewDict(doc, 0, 2);
    const CosObj fonts = VqCosNewDict(doc, 0, 1);
    if (!IsNull(fontDict))
        Put(fonts, "Arial", fontDict);
    Put(resources, "Font", fonts);
    if (!IsNull(extGState))
        Put(resources, "ExtGState", extGState);
    Put(dict, "Resources", resources);
    return FormStream(doc, dict, content);
}

CosObj BuildFreeTextAppearance(CosObj annot, std::string_view textOperators, CosObj fontDict)
{
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    FreeTextLayout layout;
    const FreeTextStyle style = ReadFreeTextStyle(annot);
    std::copy(style.fill, style.fill + 3, layout.fill);
    layout.filled = style.filled;
    layout.textColor = style.textColor;
    layout.fontSize = style.fontSize;
    layout.leading = style.leading;
    const std::string stroke = AnnotDAColorAsStrokeOp(annot, nullptr);
    const std::string border = BorderStyleOperators(annot, &layout.halfWidth);
    layout.stroke = stroke;
    layout.border = border;
    layout.width = FixedToDouble(rect.right) - FixedToDouble(rect.left);
    layout.height = FixedToDouble(rect.top) - FixedToDouble(rect.bottom);
    layout.opacity = Known(annot, "CA");
    layout.text = textOperators;
    const CosDoc doc = VqCosObjGetDoc(annot);
    return BuildFreeTextForm(doc, layout.width, layout.height, FreeTextAppearanceContent(layout), fontDict,
                             layout.opacity ? BuildOpacityExtGState(annot) : VqCosNewNull());
}

AnnotBorder ReadAnnotBorder(CosObj annot)
{
    AnnotBorder style;
    const auto readDashes = [&](CosObj array) {
        std::vector<ASInt32> dashes;
        const ASInt32 count = std::min(VqCosArrayLength(array), kMaxDashElements);
        for (ASInt32 i = 0; i < count; ++i)
            dashes.push_back(VqCosIntegerValue(VqCosArrayGet(array, i)));
        style.dashes = std::move(dashes);
    };
    try {
        if (Known(annot, "BS") && VqCosObjGetType(DictGet(annot, "BS")) == CosDict) {
            const CosObj bs = DictGet(annot, "BS");
            if (Known(bs, "W")) {
                style.width = VqCosIntegerValue(DictGet(bs, "W"));
                style.hasWidth = true;
            }
            const bool dashed = Known(bs, "S") && VqCosObjGetType(DictGet(bs, "S")) == CosName &&
                                VqCosNameValue(DictGet(bs, "S")) == Atom("D");
            if (dashed) {
                if (Known(bs, "D") && VqCosObjGetType(DictGet(bs, "D")) == CosArray)
                    readDashes(DictGet(bs, "D"));
                else
                    style.dashes = {3};
            }
        } else if (Known(annot, "Border") && VqCosObjGetType(DictGet(annot, "Border")) == CosArray) {
            const CosObj border = DictGet(annot, "Border");
            if (VqCosArrayLength(border) >= 3) {
                style.width = VqCosIntegerValue(VqCosArrayGet(border, 2));
                style.hasWidth = true;
            }
            if (VqCosArrayLength(border) >= 4 && VqCosObjGetType(VqCosArrayGet(border, 3)) == CosArray)
                readDashes(VqCosArrayGet(border, 3));
        }
    } catch (const CVqException&) {
    }
    return style;
}

std::string BorderStyleOperators(CosObj annot, double* halfWidth)
{
    const AnnotBorder style = ReadAnnotBorder(annot);
    std::string text;
    if (style.hasWidth)
        text += FormatContent("%d w\n", {style.width});
    if (!style.dashes.empty()) {
        std::string pattern = "[";
        for (const ASInt32 d : style.dashes)
            pattern += FormatContent("%d ", {d});
        text += pattern + "] 0 d\n";
    }
    if (halfWidth)
        *halfWidth = style.width / 2.0;
    return text;
}

std::string AnnotDAColorAsStrokeOp(CosObj annot, ASUns32* rgb)
{
    const std::vector<std::string_view> tokens = DATokens(annot);
    const auto rg = std::find(tokens.begin(), tokens.end(), "rg");
    if (rg == tokens.end() || rg - tokens.begin() < 3)
        return {};
    const std::string_view red = rg[-3];
    const std::string_view green = rg[-2];
    const std::string_view blue = rg[-1];
    double values[3];
    if (!ParseNumber(red, &values[0]) || !ParseNumber(green, &values[1]) || !ParseNumber(blue, &values[2]))
        return {};
    if (rgb) {
        *rgb = 0;
        for (int i = 0; i < 3; ++i)
            *rgb |= static_cast<ASUns32>(std::clamp(values[i], 0.0, 1.0) * 255) << (8 * i);
    }
    if (red == "0" && green == "0" && blue == "0")
        return "0 G";
    return FormatContent("%s %s %s RG", {red, green, blue});
}

void SetFreeTextDefaultDA(CosObj annot, double r, double g, double b)
{
    const std::string da = FormatContent("%f %f %f rg /Arial 9 Tf", {r, g, b});
    const CosObj string = VqCosNewString(VqCosObjGetDoc(annot), 0, da.data(), static_cast<ASInt32>(da.size()));
    Put(annot, "DA", string);
    VqPDAnnotNotifyDidChange(annot, Atom("DA"), 0);
}

CosObj FindArialFontDict(CosDoc doc)
{
    struct Search {
        PDSysFont arial = nullptr;
        PDSysFont liberation = nullptr;
    } search;
    try {
        VqPDEnumSysFonts(
            [](PDSysFont font, void* data) -> ASBool {
                auto* s = static_cast<Search*>(data);
                const char* name = VqASAtomGetString(VqPDSysFontGetName(font));
                if (name && std::strncmp(name, "Arial", 5) == 0) {
                    s->arial = font;
                    return 0;
                }
                if (!s->liberation && name && std::strcmp(name, "LiberationSans") == 0)
                    s->liberation = font;
                return 1;
            },
            &search);
        const PDSysFont chosen = search.arial ? search.arial : search.liberation;
        if (!chosen)
            return VqCosNewNull();
        const PDEFont font = PDEFontCreateFromSysFont(chosen);
        // The dictionary is copied while the font that holds it is alive.
        CosObj dict;
        try {
            VqPDEFontGetCosObj(font, &dict);
            if (VqCosObjGetDoc(dict) != doc)
                dict = VqCosObjCopy(dict, doc, 1);
        } catch (...) {
            VqPDERelease(reinterpret_cast<PDEObject>(font));
            throw;
        }
        VqPDERelease(reinterpret_cast<PDEObject>(font));
        return dict;
    } catch (const CVqException&) {
        return VqCosNewNull();
    }
}

}  // namespace v5annots
