/*
 * Moves the keyword link settings between the settings cab and plain structures, and turns stored
 * values into display text and colours. The fields are loaded and saved as a whole, while an
 * action is chosen through the callbacks in ActionDialogs and enters the cab only after they have
 * answered. DestinationText reads back the keys that ChooseKeywordAction writes, with pages stored
 * zero-based and shown one-based. The address history is a single string in the cab; the helpers
 * that split and join it must agree on its format.
 */
#include "plugins/V5Links/KeywordSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"
#include "plugins/Shared/CNamedDestList.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using namespace vq::hft;

// Maps a component of 0 to 1 onto 0 to 255. The added half decides the borderline: 0.5 * 255 is
// 127.5, which gives 127 when truncated and 128 when rounded.
int Byte(double value, bool round)
{
    const int v = static_cast<int>(value * 255 + (round ? 0.5 : 0.0));
    return v & 0xFF;
}

// snprintf cuts the result at 1023 bytes, so a long path or address shortens the text instead of
// overrunning the buffer. A format that uses one string ignores b.
std::string Format(const char* format, const std::string& a, const std::string& b = {})
{
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string Format(const char* format, int n)
{
    char text[256];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

std::string FormatFilePage(const char* format, const std::string& file, int page)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, file.c_str(), page);
    return text;
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return vq::sys::FoldCase(a) < vq::sys::FoldCase(b);
}

}  // namespace

// Allocates one byte more than the text for the closing zero. Throwing on a failed allocation
// keeps a null from reaching the cab; the argument is evaluated before the put call, so the key
// then keeps its old value.
char* CabText(const std::string& text)
{
    auto* block = static_cast<char*>(VqASMemAlloc(static_cast<ASInt32>(text.size() + 1)));
    if (!block)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// Missing keys fall back to defaults: an empty cab loads as no action, an invisible rectangle,
// zoom 100, black and an empty search text.
KeywordFields LoadKeywordFields(ASCab cab)
{
    KeywordFields f;
    if (VqASCabKnown(cab, kKeyFind))
        f.find = StringOf(cab, kKeyFind);
    f.exact = VqASCabGetBool(cab, kKeyMatchAll, 0) != 0;
    f.actionType = VqASCabGetInt(cab, kKeyActionType, kActionNone);
    f.styleType = VqASCabGetInt(cab, kKeyStyleType, 0);
    f.style = VqASCabGetInt(cab, kKeyStyleStyle, 0);
    f.width = VqASCabGetInt(cab, kKeyStyleWidth, 0);
    f.magnification = VqASCabGetInt(cab, kKeyMagnification, 0);
    f.zoom = VqASCabGetInt(cab, kKeyZoom, 100);
    f.color = ColorFromCab(cab, false);
    return f;
}

void SaveKeywordFields(ASCab cab, const KeywordFields& f)
{
    VqASCabPutString(cab, kKeyFind, CabText(f.find.substr(0, kMaxFindChars)));
    VqASCabPutBool(cab, kKeyMatchAll, f.exact ? 1 : 0);
    VqASCabPutInt(cab, kKeyStyleType, f.styleType);
    if (f.styleType == 1) {
        VqASCabPutInt(cab, kKeyStyleWidth, f.width);
        VqASCabPutInt(cab, kKeyStyleStyle, f.style);
        // The colour is stored as RGB with components of 0 to 1, so 255 becomes 1.0. The fourth
        // value is set to 0 to overwrite one left by a four-component colour.
        VqASCabPutInt(cab, kKeyColorSpace, 1);
        VqASCabPutDouble(cab, kKeyColorValue[0], f.color.red / 255.0);
        VqASCabPutDouble(cab, kKeyColorValue[1], f.color.green / 255.0);
        VqASCabPutDouble(cab, kKeyColorValue[2], f.color.blue / 255.0);
        VqASCabPutDouble(cab, kKeyColorValue[3], 0);
    } else {
        // Once these keys are gone, LoadKeywordFields reads width 0, style 0 and black again.
        for (const char* key : {kKeyStyleWidth, kKeyStyleStyle, kKeyColorSpace, kKeyColorValue[0], kKeyColorValue[1],
                                kKeyColorValue[2], kKeyColorValue[3]})
            VqASCabRemove(cab, key);
    }
    VqASCabPutInt(cab, kKeyMagnification, f.magnification);
    VqASCabPutInt(cab, kKeyZoom, f.zoom);
}

RgbColor ColorFromCab(ASCab cab, bool round)
{
    const ASInt32 space = VqASCabGetInt(cab, kKeyColorSpace, 1);
    int c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = Byte(VqASCabGetDouble(cab, kKeyColorValue[i], 0), round);
    switch (space) {
    case 0: return {c[0], c[0], c[0]};
    case 1: return {c[0], c[1], c[2]};
    case 2:
        // Black is added to each ink and the sum capped at 255 before inverting, so no component
        // goes negative. Truncated, cyan 1 with black 0.5 is 255 + 127, capped to 255, so red is
        // 0; with no magenta, green is 255 - 127 = 128.
        return {255 - std::min(255, c[0] + c[3]), 255 - std::min(255, c[1] + c[3]), 255 - std::min(255, c[2] + c[3])};
    default: return {};
    }
}

std::string DestinationText(ASCab cab)
{
    // Both the flag and a stored name are needed; with the flag alone the text falls back to the
    // page, where a stored 0 or a missing key reads as page 1.
    const bool named = VqASCabGetBool(cab, kKeyNamedDest, 0) != 0 && VqASCabKnown(cab, kKeyActionName);
    const int page = VqASCabGetInt(cab, kKeyActionPage, 0) + 1;
    switch (VqASCabGetInt(cab, kKeyActionType, kActionNone)) {
    case kActionGoTo:
        return named ? Format(LinksString(kStrGoToDest), StringOf(cab, kKeyActionName))
                     : Format(LinksString(kStrGoToPage), page);
    case kActionGoToR: {
        const std::string file = VqASCabKnown(cab, kKeyDocPath) ? StringOf(cab, kKeyDocPath)
                                                                 : LinksString(kStrUndefined);
        return named ? Format(LinksString(kStrOpenFileDest), file, StringOf(cab, kKeyActionName))
                     : FormatFilePage(LinksString(kStrOpenFilePage), file, page);
    }
    case kActionUri:
        return Format(LinksString(kStrOpenUrl),
                      VqASCabKnown(cab, kKeyUrl) ? StringOf(cab, kKeyUrl) : std::string(LinksString(kStrUndefined)));
    case kActionNextInstance: return LinksString(kStrNextInstance);
    default: return LinksString(kStrNoAction);
    }
}

double ClampKeywordZoom(double zoom)
{
    // Tested before the clamp, which would turn 0 into 12.5. Other values go to the nearer limit:
    // 5 becomes 12.5 and 2000 becomes 1600.
    if (zoom == 0)
        return 100;
    return std::clamp(zoom, 12.5, 1600.0);
}

// Each case returns before its first put when a callback is unset or cancelled, which is what
// leaves the cab unchanged. An unknown selection also returns false.
bool ChooseKeywordAction(ASCab cab, int selection, int pageCount, const ActionDialogs& dialogs)
{
    switch (selection) {
    case kActionGoTo: {
        GoToAnswer a;
        if (!dialogs.goTo || !dialogs.goTo(cab, pageCount, a))
            return false;
        VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
        // The flag decides which key counts. Choosing a page leaves an older name in the cab, but
        // DestinationText ignores it while the flag is 0. Page 1 is stored as 0.
        if (a.pageChosen) {
            VqASCabPutBool(cab, kKeyNamedDest, 0);
            VqASCabPutInt(cab, kKeyActionPage, a.page - 1);
        } else {
            VqASCabPutBool(cab, kKeyNamedDest, 1);
            VqASCabPutString(cab, kKeyActionName, CabText(a.name));
        }
        return true;
    }
    case kActionGoToR: {
        if (!dialogs.chooseFile || !dialogs.goToR)
            return false;
        const std::string path = dialogs.chooseFile(StringOf(cab, kKeyDocPath));
        GoToRAnswer a;
        if (path.empty() || !dialogs.goToR(path, a))
            return false;
        VqASCabPutInt(cab, kKeyActionType, kActionGoToR);
        // The second dialog may replace the path picked in the first; an empty answer keeps the
        // picked one.
        VqASCabPutString(cab, kKeyDocPath, CabText(a.path.empty() ? path : a.path));
        if (a.named) {
            VqASCabPutBool(cab, kKeyNamedDest, 1);
            VqASCabPutString(cab, kKeyActionName, CabText(a.name));
        } else {
            VqASCabPutBool(cab, kKeyNamedDest, 0);
            VqASCabPutInt(cab, kKeyActionPage, a.page - 1);
        }
        return true;
    }
    case kActionUri: {
        UriAnswer a;
        if (!dialogs.uri || !dialogs.uri(cab, a))
            return false;
        VqASCabPutInt(cab, kKeyActionType, kActionUri);
        VqASCabPutString(cab, kKeyUrl, CabText(a.address));
        VqASCabPutString(cab, kKeyStoredUrls, CabText(a.stored));
        return true;
    }
    case kActionNextInstance:
    case kActionNone: VqASCabPutInt(cab, kKeyActionType, selection); return true;
    default: return false;
    }
}

std::vector<std::string> SplitStoredUrls(const std::string& stored)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    // Only a piece followed by a blank is taken, so "a b " gives a and b, but "a b" gives a alone.
    // The inner test drops the empty pieces between doubled blanks.
    for (std::size_t blank; (blank = stored.find(' ', at)) != std::string::npos; at = blank + 1)
        if (blank > at)
            out.push_back(stored.substr(at, blank - at));
    return out;
}

void AddUrlToList(std::vector<std::string>& list, const std::string& address)
{
    const std::string folded = vq::sys::FoldCase(address);
    for (const std::string& item : list)
        if (vq::sys::FoldCase(item).rfind(folded, 0) == 0)
            return;
    // upper_bound needs the list already sorted by this same comparison, and inserting at its
    // result keeps it so for the next call.
    list.insert(std::upper_bound(list.begin(), list.end(), address, &LessIgnoringCase), address);
}

std::string JoinStoredUrls(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& item : list)
        out += item + " ";
    return out;
}

std::vector<std::string> NamedDestChoices(PDDoc doc)
{
    std::vector<std::string> out;
    if (!doc)
        return out;
    CNamedDestList names(doc);
    if (!names.Load())
        return out;
    const int n = names.GetCount();
    for (int i = 0; i < std::min(n, kMaxListedDests); ++i)
        out.push_back(names.GetName(i));
    // With 201 names the list holds 200 and this entry, so the item at index 200 is not a
    // destination name.
    if (n > kMaxListedDests)
        out.push_back(LinksString(kStrMore));
    return out;
}

std::vector<std::string> AllNamedDests(PDDoc doc, const std::string& name, int* selected)
{
    std::vector<std::string> out;
    if (selected)
        *selected = 0;
    if (!doc)
        return out;
    CNamedDestList names(doc);
    if (!names.Load())
        return out;
    const std::string folded = vq::sys::FoldCase(name);
    for (int i = 0; i < names.GetCount(); ++i) {
        out.push_back(names.GetName(i));
        // The loop goes on after a match because all names are wanted; if several differ only in
        // case, the last one is selected.
        if (selected && !name.empty() && vq::sys::FoldCase(out.back()) == folded)
            *selected = i;
    }
    return out;
}

}  // namespace v5links
