/*
 * Lists the desktop's printers and papers and sends jobs, using libcups functions loaded on first
 * use. CupsPrinterSystem turns CUPS destinations into plain structs, with Destination holding the
 * CUPS objects while papers are read. PrinterDevice is the drawing side: it passes each sheet to a
 * FileDevice that writes a temporary PDF, and its EndDoc gives the finished file to the printer
 * system's Submit and deletes it. Without libcups the lists come back empty and Submit fails with
 * a message.
 */
#include "platform/print/VqPrinters.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>

#include "platform/sys/VqSysModule.h"
#include "platform/sys/VqSysPath.h"

namespace vq::print {
namespace {

// CUPS's printer-state values.
constexpr int kCupsProcessing = 4;
constexpr int kCupsStopped = 5;

// libcups, opened when printers are first asked for; it brings the TLS,
// Kerberos and service-discovery libraries.
struct CupsApi {
    // Typed from the CUPS header through decltype, so a member's signature follows the header;
    // Cups() fills them by symbol name.
    decltype(&cupsGetOption) GetOption = nullptr;
    decltype(&cupsGetNamedDest) GetNamedDest = nullptr;
    decltype(&cupsCopyDestInfo) CopyDestInfo = nullptr;
    decltype(&cupsFreeDestInfo) FreeDestInfo = nullptr;
    decltype(&cupsFreeDests) FreeDests = nullptr;
    decltype(&cupsGetDests2) GetDests2 = nullptr;
    decltype(&cupsGetDefault2) GetDefault2 = nullptr;
    decltype(&cupsGetDestMediaCount) GetDestMediaCount = nullptr;
    decltype(&cupsGetDestMediaByIndex) GetDestMediaByIndex = nullptr;
    decltype(&cupsGetDestMediaDefault) GetDestMediaDefault = nullptr;
    decltype(&cupsAddOption) AddOption = nullptr;
    decltype(&cupsPrintFile2) PrintFile2 = nullptr;
    decltype(&cupsFreeOptions) FreeOptions = nullptr;
    decltype(&cupsLastErrorString) LastErrorString = nullptr;
};

const CupsApi* Cups()
{
    // Must stand before ok, whose initialiser writes into it. The outcome of the single load
    // attempt is kept for the life of the process.
    static CupsApi api;
    static const bool ok = vq::sys::OpenSystemLibrary("libcups.so.2", {
        vq::sys::Symbol("cupsGetOption", api.GetOption),
        vq::sys::Symbol("cupsGetNamedDest", api.GetNamedDest),
        vq::sys::Symbol("cupsCopyDestInfo", api.CopyDestInfo),
        vq::sys::Symbol("cupsFreeDestInfo", api.FreeDestInfo),
        vq::sys::Symbol("cupsFreeDests", api.FreeDests),
        vq::sys::Symbol("cupsGetDests2", api.GetDests2),
        vq::sys::Symbol("cupsGetDefault2", api.GetDefault2),
        vq::sys::Symbol("cupsGetDestMediaCount", api.GetDestMediaCount),
        vq::sys::Symbol("cupsGetDestMediaByIndex", api.GetDestMediaByIndex),
        vq::sys::Symbol("cupsGetDestMediaDefault", api.GetDestMediaDefault),
        vq::sys::Symbol("cupsAddOption", api.AddOption),
        vq::sys::Symbol("cupsPrintFile2", api.PrintFile2),
        vq::sys::Symbol("cupsFreeOptions", api.FreeOptions),
        vq::sys::Symbol("cupsLastErrorString", api.LastErrorString),
    });
    return ok ? &api : nullptr;
}

// Gives an empty string for an option the destination lacks. It uses the table unchecked, so
// callers must have found Cups() non-null first.
std::string Option(const cups_dest_t& dest, const char* name)
{
    const char* value = Cups()->GetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

// A plain substring search over the whole list of reasons, so "paused" also matches
// "moving-to-paused", and "-error" matches the severity ending of any reason.
bool HasReason(const std::string& reasons, const char* word)
{
    return reasons.find(word) != std::string::npos;
}

// The bits add up: state 5 with the reason "offline-report" gives 0x1 | 0x80 = 0x81. A missing
// state reads as 0 through atoi and sets no bit.
unsigned StatusOf(const cups_dest_t& dest)
{
    unsigned status = 0;
    const int state = std::atoi(Option(dest, "printer-state").c_str());
    const std::string reasons = Option(dest, "printer-state-reasons");
    if (state == kCupsProcessing)
        status |= kPrinterPrinting;
    if (state == kCupsStopped || HasReason(reasons, "paused"))
        status |= kPrinterPaused;
    if (HasReason(reasons, "offline"))
        status |= kPrinterOffline;
    if (HasReason(reasons, "-error"))
        status |= kPrinterError;
    // Only the literal "false" sets the bit; a printer that does not report the option counts as
    // available.
    if (Option(dest, "printer-is-accepting-jobs") == "false")
        status |= kPrinterNotAvailable;
    return status;
}

PaperInfo PaperOf(const cups_size_t& size)
{
    // CUPS counts in hundredths of a millimetre.
    PaperInfo p;
    p.name = size.media;
    // Dividing by 100.0 keeps the fraction: a width of 21000 gives 210 mm, and 21590 gives 215.9
    // mm.
    p.widthMm = size.width / 100.0;
    p.heightMm = size.length / 100.0;
    p.leftMm = size.left / 100.0;
    p.topMm = size.top / 100.0;
    p.rightMm = size.right / 100.0;
    p.bottomMm = size.bottom / 100.0;
    return p;
}

// One destination of the server with what CUPS knows of its papers; both
// freed with the object.
class Destination {
public:
    // Either look-up can fail, so users must check Ready() before passing Dest() or Info() on. A
    // destination found without its information is still freed.
    explicit Destination(const std::string& name)
    {
        if (!Cups())
            return;
        mDest = Cups()->GetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
        if (mDest)
            mInfo = Cups()->CopyDestInfo(CUPS_HTTP_DEFAULT, mDest);
    }
    ~Destination()
    {
        // A non-null pointer here implies that Cups() succeeded in the constructor, so the table
        // needs no second check.
        if (mInfo)
            Cups()->FreeDestInfo(mInfo);
        if (mDest)
            Cups()->FreeDests(1, mDest);
    }
    // A copy would free the same CUPS objects twice.
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    bool Ready() const { return mDest && mInfo; }
    cups_dest_t* Dest() const { return mDest; }
    cups_dinfo_t* Info() const { return mInfo; }

private:
    cups_dest_t* mDest = nullptr;
    cups_dinfo_t* mInfo = nullptr;
};

class CupsPrinterSystem : public PrinterSystem {
public:
    std::vector<PrinterInfo> Printers() override
    {
        std::vector<PrinterInfo> out;
        if (!Cups())
            return out;
        cups_dest_t* dests = nullptr;
        const int count = Cups()->GetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < count; ++i) {
            // An instance is a set of saved options of a printer listed
            // already; the printer is listed once.
            if (dests[i].instance)
                continue;
            // The values follow the field order of PrinterInfo: name, driver, status. The names
            // are copied into strings, so they outlive the array freed below.
            out.push_back({dests[i].name, Option(dests[i], "printer-make-and-model"), StatusOf(dests[i])});
        }
        // Takes the full count, skipped instances included, because the array is released as a
        // whole.
        Cups()->FreeDests(count, dests);
        return out;
    }

    std::string DefaultPrinter() override
    {
        // Both a missing library and a missing default printer end as null, and so as an empty
        // name.
        const char* name = Cups() ? Cups()->GetDefault2(CUPS_HTTP_DEFAULT) : nullptr;
        return name ? name : "";
    }

    std::vector<PaperInfo> Papers(const std::string& printer) override
    {
        std::vector<PaperInfo> out;
        Destination d(printer);
        if (!d.Ready())
            return out;
        // The flags must match those of the look-up by index below, since they decide which papers
        // are counted. A paper that cannot be read is left out of the list.
        const int count = Cups()->GetDestMediaCount(CUPS_HTTP_DEFAULT, d.Dest(), d.Info(), CUPS_MEDIA_FLAGS_DEFAULT);
        for (int i = 0; i < count; ++i) {
            cups_size_t size{};
            if (Cups()->GetDestMediaByIndex(CUPS_HTTP_DEFAULT, d.Dest(), d.Info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
                out.push_back(PaperOf(size));
        }
        return out;
    }

    bool DefaultPaper(const std::string& printer, PaperInfo& out) override
    {
        Destination d(printer);
        if (!d.Ready())
            return false;
        cups_size_t size{};
        if (!Cups()->GetDestMediaDefault(CUPS_HTTP_DEFAULT, d.Dest(), d.Info(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
            return false;
        // Filled before the size test, so out may have changed even when the answer is false.
        out = PaperOf(size);
        return out.widthMm > 0 && out.heightMm > 0;
    }

    bool Submit(const std::string& printer, const std::string& pdfPath, const std::string& title,
                const JobOptions& options, std::string& error) override
    {
        if (!Cups()) {
            error = "The job could not be sent to " + printer + ": CUPS is not installed.";
            return false;
        }
        cups_option_t* list = nullptr;
        int count = 0;
        // AddOption may move the array and returns its new length, so both must be carried on: two
        // different names take count from 0 to 1 to 2. A repeated name replaces the earlier value
        // and leaves count as it is.
        for (const auto& [name, value] : options)
            count = Cups()->AddOption(name.c_str(), value.c_str(), count, &list);
        // CUPS job numbers start at 1; 0 means the job was not accepted. The options are released
        // before the result is tested, which covers both outcomes.
        const int job = Cups()->PrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(), title.c_str(), count, list);
        Cups()->FreeOptions(count, list);
        if (job > 0)
            return true;
        const char* why = Cups()->LastErrorString();
        // CUPS's reason goes after a colon when there is one; otherwise the sentence ends right
        // after the printer's name.
        error = "The job could not be sent to " + printer + (why && *why ? std::string(": ") + why : "") + ".";
        return false;
    }
};

}  // namespace

std::unique_ptr<PrinterSystem> NewCupsPrinterSystem() { return std::make_unique<CupsPrinterSystem>(); }

// The system is held by reference and must outlive the device; the printer name and options are
// the device's own.
PrinterDevice::PrinterDevice(PrinterSystem& system, std::string printer, JobOptions options)
    : mSystem(system), mPrinter(std::move(printer)), mOptions(std::move(options))
{
}

PrinterDevice::~PrinterDevice() { Abort(); }

bool PrinterDevice::StartDoc(const std::string& jobName)
{
    mError.clear();
    mTitle = jobName;
    std::string folder;
    if (!vq::sys::PrivateTempFolder("veltopdf-print", folder) ||
        !vq::sys::CreateUniqueTempFile(folder, "job-", mPath, ".pdf")) {
        mError = "The print job cannot be prepared: the temporary folder cannot be written.";
        return false;
    }
    // The ".pdf" ending of mPath makes FileDevice choose PDF, the format Submit expects. If its
    // StartDoc fails, mFile stays so that Error() can still read the reason from it.
    mFile = std::make_unique<FileDevice>(mPath);
    return mFile->StartDoc(jobName);
}

cairo_t* PrinterDevice::StartPage(double widthPt, double heightPt)
{
    return mFile ? mFile->StartPage(widthPt, heightPt) : nullptr;
}

bool PrinterDevice::EndPage() { return mFile && mFile->EndPage(); }

bool PrinterDevice::EndDoc()
{
    // On failure the file device and path are kept: Error() can still report, and Abort or the
    // destructor cleans up.
    if (!mFile || !mFile->EndDoc())
        return false;
    // Runs only after the PDF stands complete at mPath. The file is deleted as soon as this
    // returns, so a printer system must be done with it by then.
    const bool sent = mSystem.Submit(mPrinter, mPath, mTitle, mOptions, mError);
    mFile.reset();
    vq::sys::DeleteFile(mPath);
    mPath.clear();
    return sent;
}

// Drops the file device's unfinished output first, then the file at mPath. An error held only by
// mFile goes with it, so callers should read Error() before aborting.
void PrinterDevice::Abort()
{
    if (mFile)
        mFile->Abort();
    mFile.reset();
    if (!mPath.empty())
        vq::sys::DeleteFile(mPath);
    mPath.clear();
}

std::string PrinterDevice::Error() const
{
    // mError holds failures in preparing or submitting the job; drawing and writing errors stay in
    // the file device and are read from there.
    if (!mError.empty())
        return mError;
    return mFile ? mFile->Error() : std::string();
}

}  // namespace vq::print
