#pragma once
// The printers of the desktop (CUPS destinations): their names, state,
// driver, the default printer, the papers each takes with its printable
// area, and jobs handed to a printer with options for that job alone. A
// job never changes a printer's defaults, which every other program shares.
// Tests put a printer system of their own in place of CUPS.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/print/VqPrintDevice.h"

namespace vq::print {

// Status bits of a printer, as the print dialog reads them.
enum PrinterStatus : unsigned {
    kPrinterPaused = 0x1,
    kPrinterError = 0x2,
    kPrinterOffline = 0x80,
    kPrinterBusy = 0x200,
    kPrinterPrinting = 0x400,
    kPrinterNotAvailable = 0x1000,
};

struct PrinterInfo {
    std::string name;
    std::string driver;   // make and model; empty when unknown
    unsigned status = 0;  // PrinterStatus bits
};

// A paper a printer takes: its size and the margins it cannot print on, in
// millimetres. name is the printer's own name for it (a PWG media name).
struct PaperInfo {
    std::string name;
    double widthMm = 0;
    double heightMm = 0;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
};

using JobOptions = std::vector<std::pair<std::string, std::string>>;

class PrinterSystem {
public:
    virtual ~PrinterSystem() = default;
    // In the order the system lists them.
    virtual std::vector<PrinterInfo> Printers() = 0;
    // Empty when there is none.
    virtual std::string DefaultPrinter() = 0;
    // The papers printer takes; empty when it cannot tell.
    virtual std::vector<PaperInfo> Papers(const std::string& printer) = 0;
    // The paper printer uses unless a job asks for another; false when it
    // cannot tell.
    virtual bool DefaultPaper(const std::string& printer, PaperInfo& out) = 0;
    // Hands a PDF file to printer as one job; false with the reason.
    virtual bool Submit(const std::string& printer, const std::string& pdfPath, const std::string& title,
                        const JobOptions& options, std::string& error) = 0;
};

// The desktop's printers through CUPS.
std::unique_ptr<PrinterSystem> NewCupsPrinterSystem();

// A job for a printer of a printer system: the sheets are written as a PDF
// file in a private temporary folder, which the end of the document hands
// to the printer with the options and then deletes.
class PrinterDevice : public PrintDevice {
public:
    PrinterDevice(PrinterSystem& system, std::string printer, JobOptions options);
    ~PrinterDevice() override;

    bool StartDoc(const std::string& jobName) override;
    cairo_t* StartPage(double widthPt, double heightPt) override;
    bool EndPage() override;
    bool EndDoc() override;
    void Abort() override;
    std::string Error() const override;

private:
    PrinterSystem& mSystem;
    std::string mPrinter;
    JobOptions mOptions;
    std::string mTitle;
    std::string mPath;
    std::string mError;
    std::unique_ptr<FileDevice> mFile;
};

}  // namespace vq::print
