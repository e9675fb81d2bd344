/*
 * Brings errors and messages to the user, tidies file names, and copies Cos dictionary entries
 * from one document to another. An error code becomes text through ErrorText and ends in a host
 * alert, with a stock text when the host has none. Apart from the redraw in RefreshDocView, the
 * host calls run under a handler for CVqException, so a raise ends as an empty text, a 0, a false
 * or an error box instead of reaching the command.
 */
#include "plugins/V5PageEdit/PageEditGlobal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditStrings.h"

namespace pageedit {

using namespace vq::hft;

namespace {

std::string ErrorText(ASErrorCode code)
{
    char buffer[1024] = {};
    try {
        // The buffer starts zeroed and its full size is passed, so a text the host cuts off has to
        // fit in 1024 bytes with its end mark.
        VqASGetErrorString(code, buffer, sizeof buffer);
    } catch (const CVqException&) {
        // Drops whatever a raising call may have written, so the callers see an empty text and
        // take their stock one.
        buffer[0] = '\0';
    }
    return buffer;
}

}  // namespace

void ShowErrorBox(const char* /*sourceFile*/, long /*line*/, unsigned long /*value*/)
{
    // Stays 0 when the last error cannot be read; the box then shows the host's text for code 0,
    // or the unknown-error text.
    ASErrorCode code = 0;
    try {
        code = VqASGetLastErrorCode();
    } catch (const CVqException&) {
    }
    std::string text = ErrorText(code);
    if (text.empty())
        text = PageEditString(kStrUnknownError);
    ShowMessageBox(("Error: " + text).c_str());
}

ASInt32 ShowMessageBox(const char* text)
{
    if (!text)
        return 0;
    try {
        return VqAVAlert(2, text, "OK", nullptr, nullptr, 1);
    } catch (const CVqException&) {
        return 0;
    }
}

void ShowError(ASErrorCode code)
{
    std::string text;
    if (code == kErrNotPdf) {
        text = PageEditString(kStrUnsupportedFile);
    } else {
        // Cuts the text to 255 bytes for the note; ShowErrorBox shows it uncut.
        text = ErrorText(code).substr(0, 255);
        if (text.empty())
            text = PageEditString(kStrUnknownError);
    }
    try {
        VqAVAlertNote(text.c_str());
    } catch (const CVqException&) {
    }
}

void ShowLastError()
{
    ASErrorCode code = 0;
    try {
        code = VqASGetLastErrorCode();
    } catch (const CVqException&) {
    }
    ShowError(code);
}

void RefreshDocView(AVDoc doc)
{
    const AVPageView view = VqAVDocGetPageView(doc);
    if (!view)
        return;
    VqAVPageViewInvalidateRect(view, nullptr);
    VqAVPageViewFlushInvalidRects(view);
}

bool SplitPdfExtension(std::string& path, std::string* extension)
{
    if (extension)
        extension->clear();
    // "report.PDF" gives the path "report" and the extension ".PDF". A path that is just ".pdf"
    // passes too and ends up empty.
    if (path.size() < 4)
        return false;
    const std::string tail = path.substr(path.size() - 4);
    // c - 'a' + 'A' is the capital of c: for 'p', 112 - 97 + 65 = 80, which is 'P'. Each letter is
    // compared by itself, so ".Pdf" matches as well.
    const auto is = [&](std::size_t i, char c) { return tail[i] == c || tail[i] == c - 'a' + 'A'; };
    if (tail[0] != '.' || !is(1, 'p') || !is(2, 'd') || !is(3, 'f'))
        return false;
    if (extension)
        *extension = tail;
    path.resize(path.size() - 4);
    return true;
}

std::string CopyBounded(const std::string& source, int n)
{
    // The test for n below 1 has to come before the cast: -1 as a size_t is the largest value
    // there is and would copy the whole source.
    return n < 1 ? std::string() : source.substr(0, static_cast<std::size_t>(n));
}

void MakeFileNameSafe(std::string& text, bool replaceDots, bool replacePath)
{
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they stay, so UTF-8 names survive.
        const auto u = static_cast<unsigned char>(c);
        bool bad = u < 32;
        switch (c) {
        case '*': case '?': case '"': case '<': case '>': case '|': case '\t': bad = true; break;
        case '.': bad = bad || replaceDots; break;
        case ':': case '\\': case '/': bad = bad || replacePath; break;
        default: break;
        }
        if (bad)
            c = '_';
    }
}

bool IsCosType(CosObj obj, CosType type)
{
    try {
        return VqCosObjGetType(obj) == type;
    } catch (const CVqException&) {
        ShowErrorBox("global", __LINE__, 0);
        return false;
    }
}

bool IsCosName(CosObj obj, const char* name)
{
    try {
        // The type is tested before the name's value is read, and a null name is turned away
        // because comparing a std::string with a null pointer is undefined.
        if (VqCosObjGetType(obj) != CosName || !name)
            return false;
        return std::string(VqASAtomGetString(VqCosNameValue(obj))) == name;
    } catch (const CVqException&) {
        ShowErrorBox("global", __LINE__, 0);
        return false;
    }
}

void CopyDictEntry(const char* key, CosObj source, CosObj target)
{
    try {
        const auto length = static_cast<ASInt32>(std::strlen(key));
        const CosObj value = VqCosDictGetByName(source, key, length);
        // The copy is made in target's document, since a dictionary entry has to belong to the
        // document that holds it.
        VqCosDictPutByName(target, key, length, VqCosObjCopy(value, VqCosObjGetDoc(target), 1));
    } catch (const CVqException&) {
        ShowErrorBox("global", __LINE__, 0);
    }
}

void CopyDictEntries(CosObj source, CosObj target)
{
    // Travels through the enumeration's void pointer, because a lambda passed as a plain function
    // pointer cannot capture anything.
    struct Walk {
        CosObj target;
        // Keys whose value is a dictionary. They are only noted during the walk; the loop after it
        // copies these entries once more, over the first copy.
        std::vector<std::string> dictKeys;
    } walk{target, {}};
    try {
        VqCosObjEnum(
            source,
            [](CosObj key, CosObj value, void* data) -> ASBool {
                auto* w = static_cast<Walk*>(data);
                // A key that is not a name is passed over; returning 1 goes on with the next
                // entry.
                if (VqCosObjGetType(key) != CosName)
                    return 1;
                // By its bytes: a key of its own may be longer than an atom holds.
                ASInt32 length = 0;
                const char* name = VqCosNameGetBytes(key, &length);
                VqCosDictPutByName(w->target, name, length, VqCosObjCopy(value, VqCosObjGetDoc(w->target), 1));
                if (VqCosObjGetType(value) == CosDict)
                    w->dictKeys.emplace_back(name, static_cast<std::size_t>(length));
                return 1;
            },
            &walk);
    } catch (const CVqException&) {
        ShowErrorBox("global", __LINE__, 0);
        // After a failed walk the list of keys may be incomplete, so the second pass is left out.
        return;
    }
    for (const std::string& key : walk.dictKeys)
        CopyDictEntry(key.c_str(), source, target);
}

}  // namespace pageedit
