/*
 * Turns one named file, or the picture on the clipboard, into a PDF in the temporary folder and
 * opens the result. Both routes first reserve an output name by creating it as an empty file, let
 * a CCreatePDF_Converter write to it, and then drop the file if it is still empty, so that its
 * existence afterwards is the sign of success. The file route hands an open document back to its
 * caller; the clipboard route first writes the pixels to a BMP file and ends by opening a viewer
 * window. The small classes at the top hold the wait cursor and the progress monitor, whose
 * failures never stop a conversion.
 */
#include "plugins/V5CreatePDF/SingleConversions.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqProductName.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiServices.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::OrIfMissing;

constexpr const char* kCreator = kVqProductName;
constexpr ASInt32 kWaitCursor = 258;
// The preset of both conversions: Print ready.
constexpr ASInt16 kPrintReady = 2;

// Null means the toolkit's clipboard. ReadClipboard and ClipboardHoldsPicture both look here, so a
// replacement answers for the test and for the reading alike.
ClipboardReader gClipboardReader = nullptr;

using plugshell::AlertNote;

// Cuts at the last slash of either kind, then at the last dot: "C:\in\report.v2.docx" gives
// "report.v2". A dot in first place does not count, so ".txt" stays whole instead of giving an
// empty stem.
std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// A file the conversion did not write stays empty: it is not left behind.
void DropIfEmpty(const std::string& path)
{
    // The name was reserved as a file of zero bytes, so any size above zero means that the
    // converter wrote to it. A file that is already gone is left alone, as GetItemInfo then fails.
    vq::sys::ItemInfo info;
    if (vq::sys::GetItemInfo(path, info) && !info.isFolder && info.size == 0)
        vq::sys::DeleteFile(path);
}

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    // The old cursor is read before the new one is set, because the destructor puts back whatever
    // is stored here.
    WaitCursor()
    {
        try {
            mOld = OrIfMissing([] { return VqAVSysGetCursor(); }, AVCursor{});
            if (const AVCursor wait = OrIfMissing([] { return VqAVSysGetStandardCursor(kWaitCursor); }, AVCursor{}))
                OrIfMissing([&] { return VqAVSysSetCursor(wait); }, AVCursor{});
        } catch (const CVqException&) {
        }
    }
    ~WaitCursor()
    {
        // An exception leaving a destructor would end the program, so a cursor that cannot be
        // restored is ignored.
        try {
            if (mOld)
                OrIfMissing([&] { return VqAVSysSetCursor(mOld); }, AVCursor{});
        } catch (const CVqException&) {
        }
    }
    // A copy would put the old cursor back a second time, and too early.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    AVCursor mOld = nullptr;
};

// The active document's progress monitor, when there is one.
class Progress {
public:
    // Without a monitor mMonitor stays null and Begin, Set and End do nothing, so callers need no
    // test of their own. mData comes from the same call and goes back with each callback.
    Progress()
    {
        try {
            mMonitor = OrIfMissing([&] { return VqAVAppGetDocProgressMonitor(&mData); }, ASProgressMonitor{});
        } catch (const CVqException&) {
            mMonitor = nullptr;
        }
    }
    void Begin(ASInt32 duration, const char* text)
    {
        if (!mMonitor)
            return;
        if (mMonitor->beginOperation)
            mMonitor->beginOperation(mData);
        if (mMonitor->setDuration)
            mMonitor->setDuration(duration, mData);
        if (mMonitor->setText) {
            try {
                // The label is optional: when its text cannot be made or set, the operation goes
                // on without it.
                const ASText t = VqASTextFromCharSetString(text, 0);
                mMonitor->setText(t, mData);
                VqASTextDestroy(t);
            } catch (const CVqException&) {
            }
        }
    }
    void Set(ASInt32 value)
    {
        if (mMonitor && mMonitor->setCurrValue)
            mMonitor->setCurrValue(value, mData);
    }
    // There is no destructor to end the operation, so a return path after Begin has to call this
    // itself.
    void End()
    {
        if (mMonitor && mMonitor->endOperation)
            mMonitor->endOperation(mData);
    }

private:
    ASProgressMonitor mMonitor = nullptr;
    void* mData = nullptr;
};

bool ReadClipboard(int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    if (gClipboardReader)
        return gClipboardReader(width, height, pixels);
    return vq::ui::GetClipboardImage(width, height, pixels);
}

// Appends the low byte first, as BMP fields need, whatever the byte order of the machine: the
// value 54 in 4 bytes becomes 36 00 00 00 in hex.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void SetClipboardReader(ClipboardReader reader) { gClipboardReader = reader; }

bool ClipboardHoldsPicture()
{
    int width = 0;
    int height = 0;
    // A replaced reader has to deliver the whole picture to answer this, while the toolkit is
    // asked for the size alone.
    if (gClipboardReader) {
        std::vector<std::uint32_t> pixels;
        return gClipboardReader(width, height, pixels);
    }
    return vq::ui::GetClipboardImageSize(width, height) && width > 0 && height > 0;
}

// Opening with kCreateNew tests and takes the name in one step, so two processes cannot both get
// it. The file then exists with no bytes, and the caller has to fill it or delete it.
std::string TakeTempPdfName(const std::string& stem, int first)
{
    const std::string folder = vq::sys::TempDir();
    if (folder.empty())
        return {};
    for (int n = first; n < first + 100000; ++n) {
        // Folder and stem are joined without a separator, so the folder text has to end in one.
        const std::string candidate = folder + stem + (n == 0 ? std::string() : std::to_string(n)) + ".pdf";
        vq::sys::File file;
        if (file.Open(candidate, vq::sys::File::kWrite | vq::sys::File::kCreateNew))
            return candidate;
        if (!vq::sys::Exists(candidate))
            return {};  // not a name in use: the folder refuses files
    }
    return {};
}

std::string MakeTempUntitledPath() { return TakeTempPdfName("Untitled", 1); }

bool WriteBmpFile(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    // Too few pixels are refused here, which lets the row loop below index without checks; extra
    // ones are ignored.
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::string out = "BM";
    // The headers take 14 + 40 = 54 bytes, which is also the offset where the pixels start. A
    // picture of 5 by 2 has 32 bytes of pixels and makes a file of 86.
    PutLe(out, 54 + dataBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    PutLe(out, static_cast<std::uint32_t>(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, dataBytes, 4);
    // 96 dots per inch, the screen's, as pixels per metre.
    PutLe(out, 3780, 4);
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // A positive height in the header means that the bottom row comes first, while the pixels
    // arrive top down.
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::size_t written = 0;
        for (int x = 0; x < width; ++x, written += 3) {
            const std::uint32_t p = pixels[row + static_cast<std::size_t>(x)];
            // The low byte of 0x00RRGGBB is blue, so taking the bytes upwards gives the blue,
            // green, red order of the format; the top byte is dropped.
            out.push_back(static_cast<char>(p & 0xFF));
            out.push_back(static_cast<char>((p >> 8) & 0xFF));
            out.push_back(static_cast<char>((p >> 16) & 0xFF));
        }
        // Fills the row up to rowBytes: for a width of 5, one zero after 15 bytes.
        out.append(rowBytes - written, '\0');
    }
    return vq::sys::WritePrivateFile(path, out);
}

PDDoc ConvertFileToTempDoc(const char* input)
{
    if (!input || !*input || vq::sys::TempDir().empty())
        return nullptr;
    const WaitCursor wait;
    const std::string source = input;
    std::string output = TakeTempPdfName(BaseNameOf(source), 0);
    if (output.empty())
        return nullptr;
    // The office program may take a minute: a window says what is being
    // converted, and its Cancel ends the conversion.
    bool cancelled = false;
    {
        // The inner block takes the window down before the document is opened or an alert is
        // shown.
        std::unique_ptr<CreateProgress> progress = MakeProgress();
        progress->SetRange(0, 0);
        progress->SetButtonText(CreatePDFText(kStrCancel));
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
        // the name.
        const std::string name = source.substr(source.find_last_of("/\\") + 1);
        // The format's length plus the name's, plus the final null, is enough for one inserted
        // name, since the placeholder itself drops out.
        std::vector<char> text(std::strlen(CreatePDFText(kStrConvertingNamed)) + name.size() + 1);
        std::snprintf(text.data(), text.size(), CreatePDFText(kStrConvertingNamed), name.c_str());
        progress->SetText(text.data());
        // The callback borrows progress by reference. Declared later, this scope ends first and
        // cannot call a window that is gone.
        const ConversionWaitScope wait([&progress] { return progress->Waiting(); });
        CCreatePDF_Converter converter(kPrintReady);
        converter.ConvertFile(source, output);
        cancelled = converter.Cancelled() || progress->CheckStop();
    }
    DropIfEmpty(output);
    if (cancelled) {
        // A cancelled run may have written part of the file, which DropIfEmpty keeps because it
        // has bytes.
        vq::sys::DeleteFile(output);
        return nullptr;
    }
    // A conversion that made nothing has told why already.
    if (!vq::sys::Exists(output))
        return nullptr;

    PDDoc doc = nullptr;
    VqASPathName path = nullptr;
    try {
        path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), output.c_str(), nullptr);
        // Sends a missing path name through the same handler as a failed open, so the user gets
        // the same alert.
        if (!path)
            VqASRaiseError(0x40000001);
        doc = VqPDDocOpen(path, nullptr, nullptr, 1);
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        const CosObj info = VqCosDocGetInfoDict(cos);
        const std::string creator = kCreator;
        VqCosDictPut(info, Atom("Creator"),
                     VqCosNewString(cos, 0, creator.data(), static_cast<ASInt32>(creator.size())));
    } catch (const CVqException&) {
        // A document can be open here when a later step failed, such as setting the Creator. It is
        // closed so that the caller gets either a finished document or null.
        if (doc) {
            try {
                VqPDDocClose(doc);
            } catch (const CVqException&) {
            }
        }
        doc = nullptr;
        AlertNote("The PDF file made of " + source.substr(source.find_last_of("/\\") + 1) +
                  " could not be opened: " + output);
    }
    // Runs after success and failure alike, with its own handler, so that a failed release does
    // not cost the caller the document.
    if (path) {
        try {
            VqASFileSysReleasePath(nullptr, path);
        } catch (const CVqException&) {
        }
    }
    return doc;
}

// Counts progress in 4 steps: 1 when the picture is read, 2 when the BMP stage is over, 4 at the
// end. No picture, or no BMP file, ends it quietly.
void CreatePDFFromClipboard()
{
    Progress progress;
    progress.Begin(4, CreatePDFText(kStrConvertingToPdf));
    std::string bmp;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    if (ReadClipboard(width, height, pixels)) {
        progress.Set(1);
        const std::string folder = vq::sys::TempDir();
        std::string made;
        // bmp is set when the file is complete, and not before. If the unique file was made but
        // the writing failed, the leftover is deleted and bmp stays empty.
        if (!folder.empty() && vq::sys::CreateUniqueTempFile(folder, "clipboard-", made, ".bmp") &&
            WriteBmpFile(made, width, height, pixels))
            bmp = made;
        else if (!made.empty())
            vq::sys::DeleteFile(made);
    }
    progress.Set(2);
    if (bmp.empty()) {
        progress.Set(4);
        progress.End();
        return;
    }
    const std::string output = MakeTempUntitledPath();
    {
        CCreatePDF_Converter converter(kPrintReady);
        if (!output.empty())
            converter.ConvertFile(bmp, output);
    }
    progress.Set(4);
    progress.End();
    if (output.empty())
        return;
    // Has to come before the Exists test below, which would otherwise find the reserved empty file
    // and open it as a PDF.
    DropIfEmpty(output);
    VqASPathName path = nullptr;
    try {
        path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), output.c_str(), nullptr);
        if (path && vq::sys::Exists(output))
            VqAVDocOpenFromFile(path, nullptr, nullptr);
    } catch (const CVqException&) {
    }
    if (path) {
        try {
            VqASFileSysReleasePath(nullptr, path);
        } catch (const CVqException&) {
        }
    }
}

}  // namespace v5createpdf
