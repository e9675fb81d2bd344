/*
 * Loads the Bates numbering settings from a cab into text and index fields, checks them and writes
 * them back. Numbers stay text while they are edited, so CheckBatesFields can refuse bad input and
 * name the control to focus, and SaveBatesFields converts them at the end. Saving does no range
 * checks of its own, so the check has to pass first. The preview is always prefix, start and
 * suffix joined, and is rebuilt rather than trusted from the cab.
 */
#include "plugins/V5Stamper/BatesDialogModel.h"

#include <charconv>
#include <cstdio>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CMarkFontWriter.h"
#include "plugins/marks/CPageRangeList.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/MarkColors.h"

namespace stamper {

using namespace vq::hft;

namespace {

constexpr ASInt32 kNoDocumentPages = 100000;

// Strips spaces and tabs at both ends only; text made up of nothing else becomes empty, which the
// number readers then refuse.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Turns a null from GetString into an empty string, because building a std::string from a null
// pointer is undefined.
std::string Str(const marks::CSettingsCab& cab, const char* key)
{
    const char* s = cab.GetString(key);
    return s ? s : "";
}

std::string RangeMessage(const std::string& low, const std::string& high)
{
    return "Please select a number between " + low + " and " + high;
}

// An integer field inside its bounds, as the data exchange checks it.
bool IntInRange(const std::string& text, long long low, long long high, long long* value, BatesCheck& check,
                int control)
{
    // ReadIntField has to come first: the bounds mean something only once value has been parsed.
    // On failure check holds the message and control, so the caller can return it as it is.
    if (ReadIntField(text, value) && *value >= low && *value <= high)
        return true;
    check.ok = false;
    check.message = RangeMessage(std::to_string(low), std::to_string(high));
    check.focus = control;
    return false;
}

// An exception counts as no open document, so callers need no handler of their own.
bool IsDocumentOpen()
{
    try {
        return VqAVAppGetActiveDoc() != nullptr;
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace

bool ReadDecimalField(const std::string& text, double* value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    // std::from_chars does not accept a leading plus sign, so it is skipped here. The text is not
    // empty at this point, so reading its first character is valid.
    const char* begin = t.data();
    if (*begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, t.data() + t.size(), *value);
    // The whole text must be consumed: "12 pt" parses 12 but stops before the end and is refused.
    return error == std::errc() && end == t.data() + t.size();
}

bool ReadIntField(const std::string& text, long long* value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    const char* begin = t.data();
    if (*begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, t.data() + t.size(), *value);
    return error == std::errc() && end == t.data() + t.size();
}

BatesFields LoadBatesFields(ASCab cab, const std::vector<std::string>& systemFonts)
{
    BatesFields f;
    const marks::CSettingsCab settings(cab);
    // %g drops trailing zeros, so a stored 36.0 appears in the field as "36".
    auto number = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return std::string(buffer);
    };
    f.unit = VqASCabGetInt(cab, "kUnitC", 0);
    f.horizontal = number(VqASCabGetDouble(cab, "kHorizontalS", 0));
    f.horizontalFrom = VqASCabGetInt(cab, "kHorizontalC", 0);
    f.vertical = number(VqASCabGetDouble(cab, "kVerticalS", 0));
    f.verticalFrom = VqASCabGetInt(cab, "kVerticalC", 0);
    f.rotation = std::to_string(VqASCabGetInt(cab, "kRotationS", 0));
    f.opacity = std::to_string(VqASCabGetInt(cab, "kOpacityS", 100));
    // The cab stores the opposite sense, overlay, so the flag is inverted here and again on
    // saving. A missing key means overlay.
    f.underlay = VqASCabGetBool(cab, "kOverlay", 1) == 0;
    f.pages = VqASCabGetInt(cab, "kPages", 0);
    f.stampOn = VqASCabGetInt(cab, "kStampOnC", 0);
    f.every = std::to_string(VqASCabGetInt(cab, "kEveryPageE", 1));
    f.fromPage = std::to_string(VqASCabGetInt(cab, "kFromPageE", 1));
    f.pagesText = settings.GetStringOrText("kPagesE");
    f.preview = Str(settings, "kTextE");
    f.prefix = Str(settings, "kPrefix");
    f.startAt = Str(settings, "kStartAt");
    f.suffix = Str(settings, "kSuffix");
    // At this point preview still holds the stored kTextE. When that is empty, as in a new cab,
    // the start number falls back to "000001"; the preview is rebuilt from the parts further down.
    if (f.preview.empty())
        f.startAt = "000001";
    f.counter = VqASCabGetBool(cab, "kCounter", 0) != 0;
    f.colorIndex = 0;
    const ASInt32 color = VqASCabGetInt(cab, "kColorFontC", 0);
    // A negative colour stands for no colour and keeps entry 0. Otherwise the combo entry is
    // looked up, and the raw value is kept only when it belongs to the custom entry, so that
    // saving returns the same colour.
    if (color >= 0) {
        f.colorIndex = marks::ColorComboIndex(color);
        if (f.colorIndex == marks::kCustomColorIndex)
            f.customColor = color;
    }
    f.type = VqASCabGetInt(cab, "kTypeC", 0);
    f.standardFont = VqASCabGetInt(cab, "kStyleStandardC", 0);
    const std::string system = Str(settings, "kStyleSystemC");
    // The first installed font is chosen up front and replaced only on an exact name match; with
    // no fonts the name stays empty.
    f.systemFont = systemFonts.empty() ? std::string() : systemFonts.front();
    for (const std::string& name : systemFonts)
        if (name == system)
            f.systemFont = name;
    f.size = std::to_string(VqASCabGetInt(cab, "kSizeE", 12));
    f.embed = VqASCabGetBool(cab, "kEmbedCH", 0) != 0;
    f.preview = BatesPreview(f);
    return f;
}

void SaveBatesFields(const BatesFields& f, ASCab cab)
{
    marks::CSettingsCab settings(cab);
    // std::from_chars leaves v alone when it finds no number, so the fallback survives: an empty
    // size is stored as 12.
    auto toInt = [](const std::string& text, long long fallback) {
        long long v = fallback;
        ReadIntField(text, &v);
        return static_cast<ASInt32>(v);
    };
    auto toDouble = [](const std::string& text) {
        double v = 0;
        return ReadDecimalField(text, &v) ? v : 0.0;
    };
    VqASCabPutInt(cab, "kUnitC", f.unit);
    VqASCabPutInt(cab, "kHorizontalC", f.horizontalFrom);
    VqASCabPutInt(cab, "kVerticalC", f.verticalFrom);
    VqASCabPutInt(cab, "kStampOnC", f.stampOn);
    VqASCabPutInt(cab, "kTypeC", f.type);
    VqASCabPutInt(cab, "kStyleStandardC", f.standardFont);
    VqASCabPutDouble(cab, "kHorizontalS", toDouble(f.horizontal));
    VqASCabPutDouble(cab, "kVerticalS", toDouble(f.vertical));
    VqASCabPutInt(cab, "kRotationS", toInt(f.rotation, 0));
    VqASCabPutInt(cab, "kOpacityS", toInt(f.opacity, 100));
    VqASCabPutInt(cab, "kFromPageE", toInt(f.fromPage, 1));
    VqASCabPutInt(cab, "kEveryPageE", toInt(f.every, 1));
    VqASCabPutInt(cab, "kSizeE", toInt(f.size, 12));
    VqASCabPutBool(cab, "kOverlay", f.underlay ? 0 : 1);
    // Anything but 1 or 2 is stored as 0, the stamp-on choice.
    VqASCabPutInt(cab, "kPages", f.pages == 1 || f.pages == 2 ? f.pages : 0);
    settings.PutString("kPagesE", f.pagesText);
    // Written from the current parts instead of f.preview, which may lag behind them. Loading uses
    // an empty kTextE as its sign to reset the start number.
    settings.PutString("kTextE", BatesPreview(f));
    settings.PutString("kPrefix", f.prefix);
    settings.PutString("kStartAt", f.startAt);
    settings.PutString("kSuffix", f.suffix);
    VqASCabPutBool(cab, "kCounter", f.counter ? 1 : 0);
    VqASCabPutInt(cab, "kColorFontC", BatesFieldColor(f));
    settings.PutString("kStyleSystemC", f.systemFont);
    VqASCabPutBool(cab, "kEmbedCH", f.embed ? 1 : 0);
}

std::string BatesPreview(const BatesFields& f) { return f.prefix + f.startAt + f.suffix; }

// Reverse of the colour lookup in LoadBatesFields: entry 0 gives -1, the named entries give their
// table colour, and any index past the table gives the custom colour.
ASInt32 BatesFieldColor(const BatesFields& f)
{
    if (f.colorIndex <= 0)
        return -1;
    if (f.colorIndex < marks::kNamedColorCount)
        return marks::kNamedColors[f.colorIndex].color;
    return f.customColor;
}

BatesCheck CheckBatesFields(BatesFields& f, ASInt32 pageCount)
{
    BatesCheck check;
    // Commas become points in the caller's fields before parsing, because ReadDecimalField ignores
    // the locale: "1,5" is checked, and later saved, as 1.5.
    for (std::string* text : {&f.horizontal, &f.vertical})
        for (char& c : *text)
            if (c == ',')
                c = '.';
    // The offsets are not bounded; a text that is no number is refused.
    double offset = 0;
    if (!ReadDecimalField(f.horizontal, &offset) || !ReadDecimalField(f.vertical, &offset)) {
        check.ok = false;
        check.message = RangeMessage("-99999", "99999");
        // The horizontal text is read again to find out which one failed; if both are bad, the
        // horizontal field gets the focus.
        check.focus = ReadDecimalField(f.horizontal, &offset) ? kIdVertical : kIdHorizontal;
        return check;
    }
    long long value = 0;
    // The || stops at the first failure, so check keeps the message and focus of the earliest bad
    // field.
    if (!IntInRange(f.rotation, -360, 360, &value, check, kIdRotation) ||
        !IntInRange(f.opacity, 0, 100, &value, check, kIdOpacity))
        return check;
    long long fromPage = 1;
    if (!IntInRange(f.fromPage, 1, 1000000000, &fromPage, check, kIdFromPage) ||
        !IntInRange(f.every, 1, 1000000000, &value, check, kIdEvery))
        return check;
    f.preview = BatesPreview(f);
    // Reached only when prefix, start and suffix are all empty. The start is filled in, yet the
    // check still fails, so the user sees the new text before applying again.
    if (f.preview.empty()) {
        f.startAt = "000001";
        f.preview = BatesPreview(f);
        return {false, "No text has been entered, please revise your Bates numbering settings.", kIdStartAt, false};
    }
    long long size = 0;
    if (!ReadIntField(f.size, &size) || size < 6 || size > 72)
        return {false, "Please select a font size between 6 and 72", kIdSize, false};
    const char* invalidRange = "Invalid page range entered. Please review your settings.";
    if (f.pages == 1 && Trimmed(f.pagesText).empty())
        return {false, invalidRange, kIdPagesText, false};
    // The ranges are parsed against pageCount, so the same text can pass for one document and fail
    // for a shorter one.
    if (f.pages == 1) {
        marks::CPageRangeList list(pageCount);
        if (!list.ParseRanges(f.pagesText))
            return {false, invalidRange, kIdPagesText, true};
    }
    // Only the upper limit is left to test, as fromPage is already known to be at least 1:
    // starting at page 5 of a 3-page document is refused.
    if (f.pages == 2 && pageCount < fromPage)
        return {false, invalidRange, kIdFromPage, true};
    return check;
}

std::vector<std::string> InstalledFontNames() { return marks::CMarkFontWriter::SystemFontNames(); }

// Having no document is an ordinary case and returns early without a report; only failures while
// reading an open document are reported.
ASInt32 ActiveDocPageCount()
{
    if (!IsDocumentOpen())
        return kNoDocumentPages;
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (pd)
            return VqPDDocGetNumPages(pd);
    } catch (const CVqException&) {
        // Reporting can throw as well; the inner handler keeps that from escaping, so the fallback
        // count is still returned.
        try {
            VqASReportError("Error: CBatesNumberingDlg::Validate", VqASGetLastErrorCode(), 0, "CBatesNumberingDlg",
                            __LINE__);
        } catch (const CVqException&) {
        }
    }
    return kNoDocumentPages;
}

}  // namespace stamper
