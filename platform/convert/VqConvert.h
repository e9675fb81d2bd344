#pragma once
// The converter that turns other files into PDF files and merges PDF files:
// printers that hand out conversion jobs by kind, the jobs' options and
// their results, and merge processors. Office, HTML and text files go
// through LibreOffice in headless mode; images and merging go through
// writers the caller supplies (they need the PDF core). Tests put a
// recording converter in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vq::convert {

// What a failed call raises: a code in the converter's numbering and a
// description for the user (may be empty).
class ConvertError : public std::runtime_error {
public:
    ConvertError(std::int32_t code, const std::string& description)
        : std::runtime_error(description), code_(code)
    {
    }
    std::int32_t Code() const { return code_; }

private:
    std::int32_t code_;
};

// A job of another kind was asked for a kind's own option.
inline constexpr std::int32_t kNoSuchInterface = static_cast<std::int32_t>(0x80004003u);
// The conversion failed; the job's result texts say why.
inline constexpr std::int32_t kConversionFailed = static_cast<std::int32_t>(0x8005000Au);
// Any other failure of the converter.
inline constexpr std::int32_t kConverterFailed = static_cast<std::int32_t>(0x80004005u);
// The person gave the conversion up (OfficeSettings::keepGoing): nothing
// to report.
inline constexpr std::int32_t kConversionCancelled = static_cast<std::int32_t>(0x800704C7u);

// A merge's first file could not be read: nothing was merged and no chain is
// held, so the merges that would go on from its output start again from
// another file.
inline constexpr std::int32_t kMergeFirstRefused = static_cast<std::int32_t>(0x8005000Bu);

// Result codes of a job after a failed conversion: the document could not
// be converted (the program ran), or the program that converts failed.
inline constexpr std::int32_t kResultNotConverted = -3;
inline constexpr std::int32_t kResultProgramFailed = -5;

enum class JobKind { Word = 0, Excel = 1, Slide = 2, WebPage = 3, Generic = 4 };

// The output's image settings.
class OutputSettings {
public:
    virtual ~OutputSettings() = default;
    virtual void SetEnabledFlag(std::int16_t value) = 0;
    // The images' resolution in dots per inch.
    virtual void SetPresetValue(std::int32_t value) = 0;
    virtual void SetObjectReference(void* object) = 0;
    // The JPEG quality of images, 1 to 100.
    virtual void SetFixedValue(std::int32_t value) = 0;
};

// A web page's header, footer and background.
class PageLayout {
public:
    virtual ~PageLayout() = default;
    virtual void CommitLayout() = 0;
    virtual void SetHeaderText(const std::string& text) = 0;
    virtual void SetFooterText(const std::string& text) = 0;
    virtual void SetIncludeBackground(bool include) = 0;
};

// One conversion. The kind's own options raise kNoSuchInterface on a job of
// another kind.
class ConversionJob {
public:
    virtual ~ConversionJob() = default;
    virtual JobKind Kind() const = 0;
    // Writes a PDF of input at output, or raises.
    virtual void ConvertFile(const std::string& input, const std::string& output) = 0;
    // Converts inputs ahead with this job's settings, in as few runs of the
    // converting program as it can; a later ConvertFile of one of them, by
    // any job of the same printer with the same settings, takes what was
    // made. A file not made is converted by its ConvertFile as any other.
    // Reports nothing but, through converting, each input as the program
    // begins on it.
    virtual void ConvertAhead(const std::vector<std::string>& inputs,
                              const std::function<void(const std::string& input)>& converting = {})
    {
        (void)inputs;
        (void)converting;
    }
    virtual OutputSettings& GetOutputSettings() = 0;
    // After a failed conversion: a result code and two texts that say why.
    virtual std::int32_t GetResultCode() = 0;
    virtual std::string GetConversionResultText() = 0;
    virtual std::string GetPrinterResultText() = 0;

    virtual void SetConvertHyperlinks(bool) { NoSuchInterface(); }
    virtual void SetIncludeRevisions(bool) { NoSuchInterface(); }
    virtual void SetIncludeAllSheets(bool) { NoSuchInterface(); }
    virtual void SetFitSlideToPage(bool) { NoSuchInterface(); }
    virtual void SetApplyFrame(bool) { NoSuchInterface(); }
    virtual void SetSlideLayout(std::int32_t) { NoSuchInterface(); }
    virtual PageLayout& GetPageLayout() { NoSuchInterface(); }

protected:
    [[noreturn]] static void NoSuchInterface() { throw ConvertError(kNoSuchInterface, "No such interface supported"); }
};

// Hands out the job of a kind; each call gives a new job.
class Printer {
public:
    virtual ~Printer() = default;
    virtual std::shared_ptr<ConversionJob> GetJob(JobKind kind) = 0;
};

// Writes at output a PDF with the pages of first followed by those of
// second; output may be first itself. A processor may hold a chain of
// merges into one output (each merge's first the last one's output) and
// write it once: Finish writes what is held, and a processor that goes
// writes it too (without a report). Both raise ConvertError.
class MergeProcessor {
public:
    virtual ~MergeProcessor() = default;
    virtual void MergeFiles(const std::string& first, const std::string& second, const std::string& output) = 0;
    virtual void Finish() {}
};

// Where printers and processors come from. Null when one cannot be made,
// with reason set to what the user must know.
class Converter {
public:
    virtual ~Converter() = default;
    // input: the first file the printer is for, so that a printer that
    // images alone need starts without the office program.
    virtual std::unique_ptr<Printer> CreatePrinter(const std::string& input, std::string& reason) = 0;
    virtual std::unique_ptr<MergeProcessor> CreateProcessor(std::string& reason) = 0;
};

// The converter's helpers that need the PDF core, supplied by its user.
// Both raise ConvertError.
struct CoreWriters {
    // One page per image of the file (BMP, GIF, JPEG, PNG, TIFF).
    std::function<void(const std::string& input, const std::string& output)> writeImages;
    std::function<std::unique_ptr<MergeProcessor>()> makeProcessor;
};

struct OfficeSettings {
    std::string soffice;               // the program; empty: soffice on $PATH
    int timeoutMs = 180000;            // one conversion, profile set-up included
    // Asked every few hundredths of a second while the office program
    // runs (a progress window's events run there); false gives the run up.
    std::function<bool()> keepGoing;
};

// The converter over LibreOffice and the core's writers.
std::unique_ptr<Converter> MakeOfficeConverter(CoreWriters writers, OfficeSettings settings = {});

// Whether the file's extension names an image the core's writer takes.
bool IsImageFile(const std::string& path);
// Whether the file's extension names a kind of file the converter makes PDF
// files of (pictures, office documents, web pages, text), compared without
// regard to case.
bool IsConvertibleFile(const std::string& path);
// LibreOffice's PDF export filter for a job of the kind on that file.
std::string ExportFilterFor(JobKind kind, const std::string& path);
// The --convert-to argument: "pdf:<filter>:<JSON options>" with the
// images' resolution and JPEG quality (0 leaves either out).
std::string ConvertToArgument(const std::string& filter, std::int32_t resolution, std::int32_t quality);

// The Debian package that brings soffice.
inline constexpr const char* kOfficePackage = "libreoffice-writer-nogui";

}  // namespace vq::convert
