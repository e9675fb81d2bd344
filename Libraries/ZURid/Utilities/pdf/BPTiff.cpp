/*
 * Connects libtiff, loaded at run time, to the library's own file class and error store.
 * BPTiffOpen makes sure the functions are loaded, sets the handlers for this one handle and passes
 * the file's address as libtiff's client handle. Each callback turns that address back into the
 * file through FileOf. The file must therefore outlive the TIFF handle, which holds only a pointer
 * to it.
 */
#include "Libraries/ZURid/Utilities/pdf/BPTiff.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "platform/sys/VqSysModule.h"

namespace ZURID_NS {

namespace {

vq::sys::File& FileOf(thandle_t handle)
{
    return *static_cast<vq::sys::File*>(handle);
}

// libtiff takes -1 as an error, while a short read is returned as the count really read.
tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t size)
{
    std::size_t got = 0;
    if (size < 0 || !FileOf(handle).Read(buffer, static_cast<std::size_t>(size), got))
        return -1;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriteFile(thandle_t handle, void* buffer, tmsize_t size)
{
    std::size_t written = 0;
    if (size < 0 || !FileOf(handle).Write(buffer, static_cast<std::size_t>(size), written))
        return -1;
    return static_cast<tmsize_t>(written);
}

// toff_t is unsigned, so a backward move arrives wrapped around; the cast to a signed 64-bit value
// makes it negative again. A failure is reported as all bits set, libtiff's error value.
toff_t SeekFile(thandle_t handle, toff_t offset, int whence)
{
    const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : 0;
    std::int64_t position = 0;
    if (!FileOf(handle).Seek(static_cast<std::int64_t>(offset), origin, &position))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(position);
}

int CloseFile(thandle_t)
{
    // The file belongs to its CBPFile.
    return 0;
}

toff_t FileSize(thandle_t handle)
{
    std::int64_t size = 0;
    if (!FileOf(handle).Size(size))
        return 0;
    return static_cast<toff_t>(size);
}

// Returning 0 says that the file cannot be mapped, so libtiff reads through ReadFile instead.
int NoMapping(thandle_t, void**, toff_t*)
{
    return 0;
}

void NoUnmapping(thandle_t, void*, toff_t) {}

int StoreTiffError(TIFF*, void*, const char*, const char* format, va_list args)
{
    try {
        // The first vsnprintf only measures, but it uses up its argument list. It works on a copy
        // so that args is still unread for the second call.
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length < 0)
            return 1;
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        const std::string cut =
            BPCutText(std::string(text.data(), static_cast<std::size_t>(length)), kBPTiffMessageBytes);
        gBPErrors.StoreError(kBPMsgTiffError, cut.c_str());
    } catch (...) {
        // The message is lost; the failing call still fails.
    }
    return 1;  // handled: libtiff's process-wide handler stays silent
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    // Nonzero stops libtiff from going on to its process-wide warning handler.
    return 1;
}

}  // namespace

std::string BPCutText(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped, and it exists because the text is longer than maxBytes.
    // For "aé" (61 C3 A9) cut to 2 bytes it is A9, a continuation byte, so end moves back to 1 and
    // only "a" is kept.
    std::size_t end = maxBytes;
    // Back over the continuation bytes of a character the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

const BPTiffApi* BPTiffLibrary()
{
    using vq::sys::Symbol;
    static BPTiffApi api;
    // Runs once, at the first call, and the outcome is kept: a failed load is not tried again in
    // this process. api is declared first because this initializer fills it.
    static const bool ok = vq::sys::OpenSystemLibrary("libtiff.so.6", {
        Symbol("TIFFOpenOptionsAlloc", api.openOptionsAlloc),
        Symbol("TIFFOpenOptionsFree", api.openOptionsFree),
        Symbol("TIFFOpenOptionsSetErrorHandlerExtR", api.openOptionsSetErrorHandlerExtR),
        Symbol("TIFFOpenOptionsSetWarningHandlerExtR", api.openOptionsSetWarningHandlerExtR),
        Symbol("TIFFClientOpenExt", api.clientOpenExt),
        Symbol("TIFFClose", api.close),
        Symbol("TIFFCleanup", api.cleanup),
        Symbol("TIFFFlush", api.flush),
        Symbol("TIFFGetField", api.getField),
        Symbol("TIFFGetFieldDefaulted", api.getFieldDefaulted),
        Symbol("TIFFSetField", api.setField),
        Symbol("TIFFIsTiled", api.isTiled),
        Symbol("TIFFNumberOfStrips", api.numberOfStrips),
        Symbol("TIFFStripSize", api.stripSize),
        Symbol("TIFFVStripSize", api.vStripSize),
        Symbol("TIFFRawStripSize", api.rawStripSize),
        Symbol("TIFFDefaultStripSize", api.defaultStripSize),
        Symbol("TIFFReadRawStrip", api.readRawStrip),
        Symbol("TIFFReadEncodedStrip", api.readEncodedStrip),
        Symbol("TIFFWriteEncodedStrip", api.writeEncodedStrip),
        Symbol("TIFFWriteScanline", api.writeScanline),
        Symbol("TIFFSwabArrayOfShort", api.swabArrayOfShort),
    });
    return ok ? &api : nullptr;
}

TIFF* BPTiffOpen(CBPFile& file, const char* name, const char* mode)
{
    // Must come before any use of BPTiff(), which dereferences the library pointer without a
    // check.
    if (!BPTiffLibrary()) {
        gBPErrors.StoreError(kBPMsgTiffError, "libtiff.so.6 cannot be loaded.");
        return nullptr;
    }
    TIFFOpenOptions* options = BPTiff().openOptionsAlloc();
    if (!options) {
        gBPErrors.StoreError(kBPMsgNoMemory);
        return nullptr;
    }
    BPTiff().openOptionsSetErrorHandlerExtR(options, &StoreTiffError, nullptr);
    BPTiff().openOptionsSetWarningHandlerExtR(options, &DropTiffWarning, nullptr);
    TIFF* tiff = BPTiff().clientOpenExt(name ? name : "", mode, &file.GetHandle(), &ReadFile, &WriteFile, &SeekFile,
                                   &CloseFile, &FileSize, &NoMapping, &NoUnmapping, options);
    // The options can go whether or not the open succeeded, since libtiff copies the handlers into
    // the handle it creates.
    BPTiff().openOptionsFree(options);
    return tiff;
}

}  // namespace ZURID_NS
