/*
 * Converts PDF text strings to and from UTF-8 and uses those conversions to read and write string
 * entries of a dictionary. Reading branches on the byte-order mark: marked bytes are taken as
 * UTF-16BE, the rest go through the core to the Windows Latin page and from there to UTF-16.
 * Writing tries the one-byte form first, reads it back with the same helper and falls back to
 * marked UTF-16 if the two texts differ. Errors thrown by the core end here as an empty text, the
 * UTF-16 form or false.
 */
#include "host/dialogs/VqDocPropText.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysCodePage.h"
#include "platform/sys/VqSysText.h"

namespace {

using namespace vq::hft;

// The host text of the core's conversions is the Windows Latin page.
constexpr ASUns32 kHostCodePage = 1252;

// The casts matter where char is signed: there the byte 0xFE would compare as -2 and the mark
// would not be found.
bool IsMarkedUnicode(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
           static_cast<unsigned char>(bytes[1]) == 0xFF;
}

// PDFDocEncoding bytes to UTF-16 through the core's table to the host page.
bool PdfDocToUtf16(std::string_view bytes, std::u16string& units)
{
    units.clear();
    if (bytes.empty())
        return true;
    std::string host(bytes.size(), '\0');
    const ASInt32 written = VqPDXlateToHostEx(bytes.data(), static_cast<ASInt32>(bytes.size()), host.data(),
                                              static_cast<ASInt32>(host.size()));
    // The count is clamped before it becomes a size: -1 would otherwise turn into a huge length,
    // and now gives an empty text.
    host.resize(static_cast<std::size_t>(std::clamp<ASInt32>(written, 0, static_cast<ASInt32>(bytes.size()))));
    return vq::sys::CodePageToUtf16(kHostCodePage, host, units);
}

// High byte first, whatever the machine's byte order: U+03A9 becomes FE FF 03 A9. A character
// beyond U+FFFF is two units and so four bytes.
std::string MarkedUtf16(const std::u16string& units)
{
    std::string out("\xFE\xFF", 2);
    out.reserve(2 + units.size() * 2);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

}  // namespace

std::string PdfTextToUtf8(std::string_view bytes)
{
    std::u16string units;
    if (IsMarkedUnicode(bytes)) {
        // Starts after the mark and takes whole pairs only: FE FF 00 41 00 gives "A", and the
        // single last byte is left out.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 1])));
    } else {
        try {
            if (!PdfDocToUtf16(bytes, units))
                return {};
        } catch (...) {
            return {};
        }
    }
    std::string out;
    return vq::sys::Utf16ToUtf8(units, out) ? out : std::string();
}

std::string Utf8ToPdfText(const std::string& utf8)
{
    std::u16string units;
    if (!vq::sys::Utf8ToUtf16(utf8, units))
        return {};
    // PDFDocEncoding only when reading the bytes back gives the same text:
    // a character the host page or PDFDocEncoding lacks (Greek, CJK, ...)
    // would otherwise come back as '?' or a blank.
    try {
        std::string host;
        if (vq::sys::Utf16ToCodePage(kHostCodePage, units, host) && !host.empty()) {
            std::string doc(host.size(), '\0');
            const ASInt32 written = VqPDXlateToPDFDocEncEx(0, host.data(), static_cast<ASInt32>(host.size()),
                                                           doc.data(), static_cast<ASInt32>(doc.size()));
            // Text that itself starts with the characters U+00FE U+00FF would be stored as the
            // bytes FE FF and read back as a mark, so it has to take the UTF-16 form too.
            if (written == static_cast<ASInt32>(host.size()) && !IsMarkedUnicode(doc)) {
                std::u16string back;
                if (PdfDocToUtf16(doc, back) && back == units)
                    return doc;
            }
        } else if (host.empty() && units.empty()) {
            return {};
        }
    } catch (...) {
    }
    // Reached by a failed or inexact round trip and by an exception alike, so a core error costs
    // only the shorter form.
    return MarkedUtf16(units);
}

std::string ReadInfoText(CosObj dict, const char* key)
{
    try {
        const ASAtom atom = VqASAtomFromString(key);
        if (VqCosObjGetType(dict) != CosDict || !VqCosDictKnown(dict, atom))
            return {};
        const CosObj value = VqCosDictGet(dict, atom);
        if (VqCosObjGetType(value) != CosString)
            return {};
        // The length comes from the core and not from a terminator, since UTF-16 text has zero
        // bytes inside: "A" is 00 41.
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(value, &length);
        if (!bytes || length <= 0)
            return {};
        return PdfTextToUtf8(std::string_view(bytes, static_cast<std::size_t>(length)));
    } catch (...) {
        return {};
    }
}

bool WriteInfoText(CosObj dict, const std::string& value, const char* key)
{
    try {
        const ASAtom atom = VqASAtomFromString(key);
        // Clearing a key that is not there counts as success and leaves the dictionary untouched.
        if (value.empty()) {
            if (VqCosDictKnown(dict, atom))
                VqCosDictRemove(dict, atom);
            return true;
        }
        const std::string bytes = Utf8ToPdfText(value);
        const CosObj string =
            VqCosNewString(VqCosObjGetDoc(dict), false, bytes.data(), static_cast<ASInt32>(bytes.size()));
        VqCosDictPut(dict, atom, string);
        return true;
    } catch (...) {
        return false;
    }
}
