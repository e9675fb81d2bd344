/*
 * Holds the state behind one FreeText box: its style, font, border, lines and caret, and the form
 * built from them. LoadFromAnnot must run first, since the later steps rely on the document, font
 * and lines it sets. The lines then become text operators, the operators become a form, and Commit
 * attaches the last form to the annotation together with the rectangle and text. A refresh without
 * typing borrows the loading and the line layout alone. The session owns its measuring form and
 * replaces its built form on each rebuild, so both have to be given up in the right order.
 */
#include "plugins/V5Annots/FreeTextSession.h"

#include <algorithm>

#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AppearanceBuilders.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;
bool IsNullSession(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

// A host service the host lacks answers as if absent.
template <class Call, class T>
T OrNone(Call&& call, T fallback)
{
    try {
        return call();
    } catch (const CVqException&) {
        return fallback;
    }
}

// /Arial of the Resources of the annotation's normal appearance, when it
// is a font dictionary of the annotation's document; else null.
CosObj AppearanceFont(CosObj annot)
{
    try {
        CosObj at = annot;
        for (const char* key : {"AP", "N", "Resources", "Font", "Arial"}) {
            const ASAtom k = Atom(key);
            const CosType type = VqCosObjGetType(at);
            if ((type != CosDict && type != CosStream) || !VqCosDictKnown(at, k))
                return VqCosNewNull();
            at = VqCosDictGet(at, k);
        }
        // Only an indirect font can be referenced by one more form.
        if (VqCosObjGetType(at) == CosDict && VqCosObjIsIndirect(at) && VqCosObjGetDoc(at) == VqCosObjGetDoc(annot) &&
            VqCosDictKnown(at, Atom("Subtype")))
            return at;
    } catch (const CVqException&) {
    }
    return VqCosNewNull();
}

// The font resource DA names, as the annotation's own appearance or the
// form's default resources (the catalog's AcroForm DR) hold it, when it is
// a font dictionary of the annotation's document; else null. The program's
// own Arial is found by AppearanceFont.
CosObj NamedFont(CosObj annot, const std::string& name)
{
    if (name.empty() || name == "Arial")
        return VqCosNewNull();
    const auto walk = [](CosObj at, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            // Each step needs a dictionary or stream that has the key; a gap anywhere on the path
            // ends in null.
            const CosType type = VqCosObjGetType(at);
            if ((type != CosDict && type != CosStream) || !VqCosDictKnown(at, Atom(key)))
                return VqCosNewNull();
            at = VqCosDictGet(at, Atom(key));
        }
        return at;
    };
    try {
        const ASAtom key = VqASAtomFromString(name.c_str());
        const CosDoc doc = VqCosObjGetDoc(annot);
        for (const CosObj fonts : {walk(annot, {"AP", "N", "Resources", "Font"}),
                                   walk(VqCosDocGetRoot(doc), {"AcroForm", "DR", "Font"})}) {
            if (VqCosObjGetType(fonts) != CosDict || !VqCosDictKnown(fonts, key))
                continue;
            const CosObj font = VqCosDictGet(fonts, key);
            // A direct dictionary will do here, unlike in AppearanceFont, because LoadFromAnnot
            // passes the result through IndirectCopy.
            if (VqCosObjGetType(font) == CosDict && VqCosObjGetDoc(font) == doc)
                return font;
        }
    } catch (const CVqException&) {
    }
    return VqCosNewNull();
}

// An indirect dictionary of doc with the entries of a direct one: a direct
// object belongs to one container, and every form built while typing
// refers to the font.
CosObj IndirectCopy(CosObj direct, CosDoc doc)
{
    if (VqCosObjIsIndirect(direct))
        return direct;
    const CosObj copy = VqCosNewDict(doc, 1, 8);
    struct Target {
        CosObj dict;
        CosDoc doc;
    } target{copy, doc};
    VqCosObjEnum(
        direct,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* t = static_cast<Target*>(data);
            // Values are copied into the target document rather than shared with the source
            // dictionary. Returning 1 keeps the enumeration going.
            VqCosDictPut(t->dict, VqCosNameValue(key), VqCosObjCopy(value, t->doc, 0));
            return 1;
        },
        &target);
    return copy;
}

}  // namespace

// Makes bytes fit between the parentheses of a PDF string. Parentheses and backslashes get a
// backslash, and bytes outside 32 to 126 become octal: 233 gives the digits 3, 5 and 1.
std::string EscapeLiteralString(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // char may be signed; without the cast, bytes above 127 would be negative and give wrong
        // octal digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            // Three digits are written even for small values, so a digit that follows in the text
            // is not read as part of the escape.
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7))};
            out.append(octal, sizeof octal);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Binds the session to the active document's view. When the host has none, view_ stays null and
// the drawing methods return early, so a session can still be used to rebuild an appearance.
FreeTextEditSession::FreeTextEditSession()
{
    doc_ = OrNone([] { return VqAVAppGetActiveDoc(); }, AVDoc{});
    if (doc_)
        view_ = OrNone([this] { return VqAVDocGetPageView(doc_); }, AVPageView{});
    if (view_)
        pageNum_ = OrNone([this] { return VqAVPageViewGetPageNum(view_); }, ASInt32{-1});
}

FreeTextEditSession::~FreeTextEditSession() { ReleaseMeasuring(); }

// Safe to call repeatedly. The text is dropped first because it belongs to the form, and the
// form's pointer is cleared even if the release fails, so it is not released twice.
void FreeTextEditSession::ReleaseMeasuring()
{
    measuringText_ = nullptr;
    if (measuringForm_) {
        try {
            VqPDERelease(reinterpret_cast<PDEObject>(measuringForm_));
        } catch (const CVqException&) {
        }
        measuringForm_ = nullptr;
    }
}

// Brings any position into the text: a line past the end becomes the last line, and a column past
// the end becomes that line's end.
void FreeTextEditSession::SetCaret(std::size_t line, std::size_t column)
{
    caretLine_ = std::min(line, lines_.empty() ? 0 : lines_.size() - 1);
    caretColumn_ = lines_.empty() ? 0 : std::min(column, lines_[caretLine_].size());
}

// Reads everything the layout needs from the annotation and puts the caret at the start. Errors in
// the text are tolerated, but a missing font raises, which StartFreeTextEditing reports as false.
void FreeTextEditSession::LoadFromAnnot(CosObj annot)
{
    annot_ = annot;
    style_ = ReadFreeTextStyle(annot);
    hasOpacity_ = VqCosDictKnown(annot, Atom("CA")) != 0;
    VqPDAnnotGetRect(annot, &rect_);
    cos_ = VqCosObjGetDoc(annot);

    // Every refresh loads a session: the font the appearance holds is taken
    // again rather than another copy of it made each time.
    font_ = NamedFont(annot, style_.fontName);
    if (IsNullSession(font_))
        font_ = AppearanceFont(annot);
    if (IsNullSession(font_))
        font_ = FindArialFontDict(cos_);
    if (IsNullSession(font_))
        VqASRaiseError(kVqErrBadParameter);
    font_ = IndirectCopy(font_, cos_);
    widths_.clear();
    if (style_.quadding != 0) {
        // Without widths a line stays where Q 0 puts it.
        try {
            if (const PDFont font = PDFontFromCosObj(font_)) {
                // One width for each byte value, so LineX can index the table with any character.
                widths_.assign(256, 0);
                VqPDFontGetWidths(font, widths_.data());
            }
        } catch (const CVqException&) {
            widths_.clear();
        }
    }

    // Also sets hw_, on which the text's place and the box's growth depend.
    border_ = BorderStyleOperators(annot, &hw_);
    stroke_ = AnnotDAColorAsStrokeOp(annot, nullptr);

    // There is at least one line, even without Contents, so the caret has a line to stand on.
    lines_.assign(1, std::string());
    const ASAtom contents = Atom("Contents");
    std::string_view text;
    try {
        if (VqCosDictKnown(annot, contents)) {
            const CosObj value = VqCosDictGet(annot, contents);
            if (VqCosObjGetType(value) == CosString) {
                ASInt32 length = 0;
                const char* bytes = VqCosStringValue(value, &length);
                if (bytes && length > 0)
                    text = std::string_view(bytes, static_cast<std::size_t>(length));
            }
        }
    } catch (const CVqException&) {
        text = {};
    }
    // A line is cut at kFreeTextMaxLine and the rest is dropped up to the next break. The editing
    // steps count on no line being longer than that.
    for (const char c : text) {
        if (c == '\n' || c == '\r')
            lines_.emplace_back();
        else if (lines_.back().size() < kFreeTextMaxLine)
            lines_.back() += c;
    }
    caretLine_ = 0;
    caretColumn_ = 0;
}

double FreeTextEditSession::LineX(const std::string& line) const
{
    if (style_.quadding == 0 || widths_.empty())
        return TextX();
    double width = 0;
    for (const char c : line)
        width += widths_[static_cast<unsigned char>(c)] * style_.fontSize / 1000.0;
    const double box = FixedToDouble(rect_.right) - FixedToDouble(rect_.left);
    const double room = box - 2 * TextX() - width;
    return TextX() + (style_.quadding == 1 ? room / 2 : room);
}

// Writes each line as a Tj followed by the matrix that places the next line. With height 100, hw_
// 1 and leading 12, base is 100 - 2 - 14 = 84, so the second line is set at 72.
std::string FreeTextEditSession::BuildLineOperators() const
{
    const double height = FixedToDouble(rect_.top) - FixedToDouble(rect_.bottom);
    const double leading = style_.leading;
    const double topOffset = 2 * hw_ + leading;
    const double base = height - 2 * hw_ - topOffset;
    std::string out;
    // The form's first text matrix stands at the first line's left; a line
    // that Q places elsewhere is set after a matrix of its own.
    const double firstX = lines_.empty() ? TextX() : LineX(lines_.front());
    // For Q 0, LineX returns TextX() itself, so this exact comparison holds and no extra matrix is
    // written.
    if (firstX != TextX())
        out += FormatContent("1 0 0 1 %f %f Tm\n", {firstX, base - 0.5});
    for (std::size_t k = 1; k <= lines_.size(); ++k) {
        if (k > 1)
            out += '\n';
        out += '(';
        out += EscapeLiteralString(lines_[k - 1]);
        out += ") Tj\n1 0 0 1 ";
        // After the last line there is none to align, so the matrix goes back to the left margin.
        const double nextX = k < lines_.size() ? LineX(lines_[k]) : TextX();
        out += FormatContent("%f %f", {nextX, base - leading * static_cast<double>(k)});
        out += " Tm";
    }
    return out;
}

// Builds a form from the present lines and rectangle and makes it form_. The measuring text is
// released when a form is replaced, so callers that measure must reload it afterwards.
CosObj FreeTextEditSession::BuildAppearance()
{
    const double width = FixedToDouble(rect_.right) - FixedToDouble(rect_.left);
    const double height = FixedToDouble(rect_.top) - FixedToDouble(rect_.bottom);
    const std::string lineOps = BuildLineOperators();
    FreeTextLayout layout;
    layout.stroke = stroke_;
    std::copy(style_.fill, style_.fill + 3, layout.fill);
    layout.filled = style_.filled;
    layout.textColor = style_.textColor;
    layout.fontSize = style_.fontSize;
    layout.leading = style_.leading;
    layout.border = border_;
    layout.halfWidth = hw_;
    layout.width = width;
    layout.height = height;
    layout.opacity = hasOpacity_;
    layout.text = lineOps;
    const CosObj states = hasOpacity_ ? BuildOpacityExtGState(annot_) : VqCosNewNull();
    const CosObj form = BuildFreeTextForm(cos_, width, height, FreeTextAppearanceContent(layout), font_, states);

    // The form it replaces was never attached (the commit attaches the last
    // one and ends typing), so it goes now, not at the next save.
    const CosObj previous = form_;
    form_ = form;
    if (!IsNullSession(previous)) {
        // The measuring form was opened from the previous form's object, so it must go before that
        // object is destroyed.
        ReleaseMeasuring();
        bool attached = false;
        try {
            const ASAtom ap = Atom("AP");
            if (VqCosDictKnown(annot_, ap)) {
                const CosObj dict = VqCosDictGet(annot_, ap);
                // A previous form that the annotation's N still refers to must survive, or the
                // annotation would be left with a destroyed appearance.
                attached = VqCosObjGetType(dict) == CosDict && VqCosDictKnown(dict, Atom("N")) &&
                           VqCosObjEqual(VqCosDictGet(dict, Atom("N")), previous);
            }
            if (!attached)
                VqCosObjDestroy(previous);
        } catch (const CVqException&) {
        }
    }
    return form_;
}

// Writes the rectangle, form and text to the annotation; without changes it does nothing. The
// session stays usable, and ending the selection is left to the caller.
void FreeTextEditSession::Commit()
{
    if (!modified_)
        return;
    // A session that was never drawn, for instance without a view, has no form yet.
    if (IsNullSession(form_))
        BuildAppearance();
    VqPDAnnotSetRect(annot_, &rect_);
    const ASAtom apKey = Atom("AP");
    CosObj ap{};
    // An AP dictionary already there is kept with its other entries, and only its N is replaced.
    if (VqCosDictKnown(annot_, apKey) && VqCosObjGetType(VqCosDictGet(annot_, apKey)) == CosDict) {
        ap = VqCosDictGet(annot_, apKey);
    } else {
        ap = VqCosNewDict(cos_, 1, 1);
        VqCosDictPut(annot_, apKey, ap);
    }
    VqCosDictPut(ap, Atom("N"), form_);
    // Lines are joined by a carriage return, which LoadFromAnnot splits at again: "ab" and "c" are
    // stored as five bytes less one, that is "ab", the return and "c".
    std::string joined;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            joined += '\r';
        joined += lines_[i];
    }
    VqCosDictPut(annot_, Atom("Contents"),
                 VqCosNewString(cos_, 0, joined.data(), static_cast<ASInt32>(joined.size())));
    // Cleared last: if a write above raises, the session still counts as modified and
    // LosingSelection tries the commit again.
    modified_ = false;
}

}  // namespace v5annots
