/*
 * Reads the initial view settings from a document's catalog into plain values and writes the
 * edited ones back. Load fills mValues and keeps a copy in mRead; Write compares the two and
 * touches just the entries that differ, so Load has to come first. Layout, page mode and viewer
 * preferences are names and booleans in dictionaries, while page and zoom together form the
 * OpenAction. ZoomText and WriteOpenAction are the two directions of one mapping between zoom
 * texts and destination types and must be changed together.
 */
#include "host/dialogs/CVqDocPropInitialViewModel.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/hft/VqHFTCall.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/app/VqAVAtom.h"

namespace {

using namespace vq::hft;

// The position in these tables is the value stored in mValues, so their order is fixed. Layout 0
// has no name: it stands for a catalog without a known PageLayout.
constexpr const char* kLayoutNames[] = {nullptr, "SinglePage", "OneColumn", "TwoPageRight", "TwoColumnRight"};
constexpr const char* kModeNames[] = {"UseNone", "UseOutlines", "UseThumbs"};
// The viewer preference of each check box; full screen is the page mode.
constexpr const char* kCheckKeys[] = {"FitWindow", "CenterWindow", nullptr, "HideMenubar", "HideToolbar",
                                      "HideWindowUI"};
constexpr const char* kNamedZooms[] = {"Page width", "Page height", "Visible content", "Default"};

using vq::host::Atom;

std::string NameAt(CosObj dict, const char* key)
{
    // The type is tested before the key is looked up, so an object that is no dictionary, or a
    // value that is no name, gives the empty text.
    if (VqCosObjGetType(dict) != CosDict || !VqCosDictKnown(dict, Atom(key)))
        return {};
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosName)
        return {};
    const char* text = VqASAtomGetString(VqCosNameValue(value));
    return text ? text : std::string();
}

bool GetViewerPreference(CosObj catalog, const char* key)
{
    try {
        const CosObj prefs = VqCosDictGet(catalog, Atom("ViewerPreferences"));
        if (VqCosObjGetType(prefs) != CosDict || !VqCosDictKnown(prefs, Atom(key)))
            return false;
        const CosObj value = VqCosDictGet(prefs, Atom(key));
        // A missing or non-boolean entry counts as off.
        return VqCosObjGetType(value) == CosBoolean && VqCosBooleanValue(value);
    } catch (...) {
        return false;
    }
}

// Creates the dictionary when the catalog has none, so it is meant for writing;
// GetViewerPreference looks it up without changing the document.
CosObj ViewerPreferences(CosObj catalog)
{
    CosObj prefs = VqCosDictGet(catalog, Atom("ViewerPreferences"));
    if (VqCosObjGetType(prefs) != CosDict) {
        prefs = VqCosNewDict(VqCosObjGetDoc(catalog), false, 4);
        VqCosDictPut(catalog, Atom("ViewerPreferences"), prefs);
    }
    return prefs;
}

void SetViewerPreference(CosObj catalog, const char* key, bool value)
{
    try {
        const CosObj prefs = ViewerPreferences(catalog);
        VqCosDictPut(prefs, Atom(key), VqCosNewBoolean(VqCosObjGetDoc(catalog), false, value));
    } catch (...) {
    }
}

int IndexOf(const std::string& name, const char* const* names, int count, int otherwise)
{
    for (int i = 0; i < count; ++i)
        if (names[i] && name == names[i])
            return i;
    return otherwise;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A whole number at the start of text, as atoi reads it; 0 when none.
long LeadingPageNumber(const std::string& text)
{
    const std::string t = Trimmed(text);
    long value = 0;
    const char* begin = t.c_str();
    // from_chars does not take a leading plus, so it is stepped over. " +7" gives 7 and "3abc"
    // gives 3; a number too large for long leaves value at 0.
    if (*begin == '+')
        ++begin;
    std::from_chars(begin, t.c_str() + t.size(), value);
    return value;
}

// The whole of text as a number; false when anything else is in it.
bool WholeNumber(const std::string& text, double& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    const auto result = std::from_chars(t.c_str(), t.c_str() + t.size(), value);
    // The parse has to end at the end of the text: "12,5" stops at the comma and is refused.
    return result.ec == std::errc() && result.ptr == t.c_str() + t.size();
}

// The cast cuts toward zero, so half a unit is added away from zero first. 1.25 becomes 81920.
ASFixed RoundToFixed(double value) { return static_cast<ASFixed>(value * 65536.0 + (value < 0 ? -0.5 : 0.5)); }

// The open action's destination: the D of a GoTo action, or a destination
// given directly as OpenAction.
CosObj OpenDestination(CosObj catalog)
{
    if (!VqCosDictKnown(catalog, Atom("OpenAction")))
        return CosObj{};
    const CosObj action = VqCosDictGet(catalog, Atom("OpenAction"));
    // Both forms end in the destination itself. One given by name or string is no array, and Load
    // then leaves page and zoom alone.
    if (VqCosObjGetType(action) == CosArray)
        return action;
    if (VqCosObjGetType(action) == CosDict && VqCosDictKnown(action, Atom("D")))
        return VqCosDictGet(action, Atom("D"));
    return CosObj{};
}

void WriteOpenAction(PDDoc doc, CosObj catalog, const std::string& pageText, const std::string& zoom)
{
    // The old action goes first in every case: page 1 at the default zoom is expressed by having
    // no OpenAction at all.
    if (VqCosDictKnown(catalog, Atom("OpenAction")))
        VqCosDictRemove(catalog, Atom("OpenAction"));
    if (zoom == "Default" && pageText == "1")
        return;
    CosDoc cos = VqPDDocGetCosDoc(doc);
    // The text counts pages from 1, the core from 0. The page stays acquired until the destination
    // refers to its object, and both ways out release it.
    PDPage page = VqPDDocAcquirePage(doc, static_cast<ASInt32>(LeadingPageNumber(pageText) - 1));
    try {
        const CosObj action = VqCosNewDict(cos, false, 2);
        VqCosDictPut(catalog, Atom("OpenAction"), action);
        const CosObj dest = VqCosNewArray(cos, false, 5);
        VqCosArrayPut(dest, 0, VqPDPageGetCosObj(page));
        // Coordinates the destination leaves as they are are null.
        auto name = [&](const char* n) { return VqCosNewName(cos, false, Atom(n)); };
        if (zoom == "Page height") {
            VqCosArrayPut(dest, 1, name("Fit"));
        } else if (zoom == "Page width" || zoom == "Visible content") {
            // The null stands for the top coordinate, which the viewer then leaves as it is.
            VqCosArrayPut(dest, 1, name(zoom == "Page width" ? "FitH" : "FitBH"));
            VqCosArrayPut(dest, 2, VqCosNewNull());
        } else {
            double percent = 0;
            // Cuts off the percent sign that CheckZoomText and ZoomText put at the end: "125%"
            // gives 125, written as 1.25. "Default" keeps 0, which in an XYZ destination means an
            // unchanged zoom.
            if (zoom != "Default" && !WholeNumber(zoom.substr(0, zoom.size() - 1), percent))
                percent = 0;
            VqCosArrayPut(dest, 1, name("XYZ"));
            VqCosArrayPut(dest, 2, VqCosNewNull());
            VqCosArrayPut(dest, 3, VqCosNewNull());
            VqCosArrayPut(dest, 4, VqCosNewFixed(cos, false, RoundToFixed(percent / 100)));
        }
        VqCosDictPut(action, Atom("D"), dest);
        VqCosDictPut(action, Atom("S"), name("GoTo"));
    } catch (...) {
        // Releases the page before the error goes on to Write, which ends this step there.
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
}

}  // namespace

std::string CVqDocPropInitialViewModel::ZoomText(const char* fitType, ASFixed zoom)
{
    // A null fit type is treated like an unknown one and reads as "Default".
    const std::string fit = fitType ? fitType : "";
    if (fit == "FitH")
        return "Page width";
    if (fit == "Fit")
        return "Page height";
    if (fit == "FitBH")
        return "Visible content";
    if (fit != "XYZ")
        return "Default";
    // Cut toward zero at two decimals; the small allowance keeps 12.5 from
    // becoming 12.49 through the binary fraction.
    const double cents = std::trunc(static_cast<double>(zoom) * 100.0 * 100.0 / 65536.0 + 1e-6);
    // A zoom of 0 asks the viewer to keep its own, hence "Default".
    if (cents <= 0)
        return "Default";
    char buffer[64];
    const long whole = static_cast<long>(cents);
    int decimals = 2;
    if (whole % 100 == 0)
        decimals = 0;
    else if (whole % 10 == 0)
        decimals = 1;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, cents / 100.0, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr) + "%";
}

bool CVqDocPropInitialViewModel::PageTextValid(const std::string& text, ASInt32 pageCount)
{
    const long n = LeadingPageNumber(text);
    // Text without a leading number reads as 0 and so fails the lower bound.
    return n >= 1 && n <= pageCount;
}

bool CVqDocPropInitialViewModel::CheckZoomText(const std::string& typed, std::string& result)
{
    // The named zooms must match exactly, letter case included.
    for (const char* named : kNamedZooms)
        if (typed == named) {
            result = typed;
            return true;
        }
    std::string number = typed;
    if (!number.empty() && number.back() == '%')
        number.pop_back();
    double value = 0;
    // The range test is written as a negation so that "nan", which from_chars accepts, fails it
    // too. On false, result is left untouched.
    if (!WholeNumber(number, value) || !(value >= 12.5 && value <= 1600))
        return false;
    // Trimming again removes blanks before the sign: "150 %" becomes "150%".
    result = Trimmed(number) + "%";
    return true;
}

bool CVqDocPropInitialViewModel::Load(PDDoc doc)
{
    if (!doc)
        return false;
    mLoaded = true;
    try {
        mPageCount = VqPDDocGetNumPages(doc);
        const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
        // An unknown or missing name falls back to index 0.
        mValues.layout = IndexOf(NameAt(catalog, "PageLayout"), kLayoutNames, 5, 0);
        std::string mode = NameAt(catalog, "PageMode");
        if (mode == "FullScreen") {
            mode = NameAt(VqCosDictGet(catalog, Atom("ViewerPreferences")), "NonFullScreenPageMode");
            mValues.checks[kFullScreen] = !mode.empty();
        }
        mValues.navigation = IndexOf(mode, kModeNames, 3, 0);
        // windowTitle 0 means that the document's title is shown in the window.
        if (GetViewerPreference(catalog, "DisplayDocTitle"))
            mValues.windowTitle = 0;
        // A destination that cannot be read gets a try of its own, so that the check boxes below
        // are still loaded.
        try {
            const CosObj d = OpenDestination(catalog);
            // The page number from the core is zero-based, so one is added for the text.
            if (VqCosObjGetType(d) == CosArray) {
                const PDViewDest dest = VqPDViewDestFromCosObj(d);
                ASInt32 pageNum = 0;
                ASAtom fit = ASAtomNull;
                ASFixedRect rect{};
                ASFixed zoom = 0;
                VqPDViewDestGetAttr(dest, &pageNum, &fit, &rect, &zoom);
                mValues.zoom = ZoomText(fit == ASAtomNull ? "" : VqASAtomGetString(fit), zoom);
                mValues.page = std::to_string(pageNum + 1);
            }
        } catch (...) {
            mValues.page = "1";
            mValues.zoom = "Default";
        }
        for (int i = 0; i < kCheckCount; ++i)
            if (kCheckKeys[i])
                mValues.checks[i] = GetViewerPreference(catalog, kCheckKeys[i]);
    } catch (...) {
    }
    // Taken after an error as well: a value that could not be read equals its copy, so Write
    // leaves that entry of the document alone unless the user changes it.
    mRead = mValues;
    try {
        // If the permissions cannot be read, the settings count as not editable.
        mEditable = (VqPDDocGetPermissions(doc) & 0x20) != 0;
    } catch (...) {
        mEditable = false;
    }
    return true;
}

bool CVqDocPropInitialViewModel::Write(PDDoc doc) const
{
    if (!doc || !mLoaded)
        return false;
    // Nothing to do counts as success; false is kept for a missing document or a model that was
    // not loaded.
    if (!mEditable || !Changed())
        return true;
    // The properties are written with no undo step.
    CVqAVUndoManager::NoteChangedOutside(VqPDDocGetCosDoc(doc));
    CosObj catalog{};
    try {
        catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    } catch (...) {
        return true;
    }
    const Values& v = mValues;
    // Each step on its own: an error ends that step, the next ones still run.
    if (v.layout != mRead.layout) {
        try {
            // Layout 0 has no name to write, so the entry is removed, if present.
            if (v.layout <= 0 || v.layout > 4) {
                if (VqCosDictKnown(catalog, Atom("PageLayout")))
                    VqCosDictRemove(catalog, Atom("PageLayout"));
            } else {
                VqCosDictPut(catalog, Atom("PageLayout"),
                             VqCosNewName(VqCosObjGetDoc(catalog), false, Atom(kLayoutNames[v.layout])));
            }
        } catch (...) {
        }
    }
    // The two settings share PageMode and are written together. In full screen PageMode holds
    // "FullScreen" and the navigation choice moves to NonFullScreenPageMode, where Load looks for
    // it.
    if (v.navigation != mRead.navigation || v.checks[kFullScreen] != mRead.checks[kFullScreen]) {
        try {
            // An index outside the table falls back to "UseNone".
            const char* mode = kModeNames[(v.navigation >= 0 && v.navigation < 3) ? v.navigation : 0];
            const CosDoc cos = VqCosObjGetDoc(catalog);
            const bool full = v.checks[kFullScreen];
            VqCosDictPut(catalog, Atom("PageMode"), VqCosNewName(cos, false, Atom(full ? "FullScreen" : mode)));
            if (full) {
                VqCosDictPut(ViewerPreferences(catalog), Atom("NonFullScreenPageMode"),
                             VqCosNewName(cos, false, Atom(mode)));
            } else {
                // Looked up directly rather than through ViewerPreferences, which would create an
                // empty dictionary just to remove a key from it.
                const CosObj prefs = VqCosDictGet(catalog, Atom("ViewerPreferences"));
                if (VqCosObjGetType(prefs) == CosDict && VqCosDictKnown(prefs, Atom("NonFullScreenPageMode")))
                    VqCosDictRemove(prefs, Atom("NonFullScreenPageMode"));
            }
        } catch (...) {
        }
    }
    if (v.windowTitle != mRead.windowTitle)
        SetViewerPreference(catalog, "DisplayDocTitle", v.windowTitle == 0);
    // Page and zoom live in one destination, so a change of either rewrites both.
    if (v.page != mRead.page || v.zoom != mRead.zoom) {
        try {
            WriteOpenAction(doc, catalog, v.page, v.zoom);
        } catch (...) {
        }
    }
    for (int i = 0; i < kCheckCount; ++i)
        if (kCheckKeys[i] && v.checks[i] != mRead.checks[i])
            SetViewerPreference(catalog, kCheckKeys[i], v.checks[i]);
    // Also returned when a step above raised, so true does not prove that every change reached the
    // document.
    return true;
}
