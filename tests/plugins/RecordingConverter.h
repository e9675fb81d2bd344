/*
 * Every object made here shares one ConverterLog: the converter hands it to each printer and
 * merger, and a printer hands it on to its jobs with their settings and layout, so lines from all
 * of them land in one list in the order of the calls. The same log also carries the test's
 * instructions, such as refusals, failing names and hooks, which are read at the moment of a call.
 * Control runs from CreatePrinter through GetJob to the option setters and ConvertFile, while
 * merging starts from CreateProcessor. A test that keeps its own pointer to the log can read it
 * after the plug-in has let go of the converter.
 */
#pragma once
// A converter that writes small real PDF files and logs every call in
// order, one line each ("printer photo.jpg", "job Word", "SetPresetValue
// 300", "ConvertFile a.docx -> a.pdf" with file names only), so a test
// holds the plug-in's calls against a golden sequence. A conversion of a
// file named in failing raises the given error with the result code.

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/convert/VqConvert.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {

struct ConverterLog {
    std::vector<std::string> lines;
    // While this is set, CreatePrinter hands back no printer and passes refuseReason out as the
    // reason.
    bool refusePrinter = false;
    std::string refuseReason;
    // Inputs (file names) whose conversion fails with code and resultCode.
    std::set<std::string> failing;
    // The two numbers reach the plug-in by different ways: failCode travels in the thrown
    // ConvertError, while failResult is what the job's GetResultCode answers afterwards.
    std::int32_t failCode = vq::convert::kConversionFailed;
    std::int32_t failResult = -5;
    // Printers really handed out; a refused request leaves its log line but does not count here.
    int printers = 0;
    // Merges for real through a processor it makes, one a run as the
    // plug-in's own, when set; otherwise a merge is only logged.
    std::function<std::unique_ptr<vq::convert::MergeProcessor>()> merger;
    // Heard of as each conversion begins, with its input (a test's hand on
    // the files while the office program would run).
    std::function<void(const std::string& input)> converting;
};

// Only a slash separates, so "/tmp/x/a.docx" gives "a.docx", a path without a slash comes back
// whole and one that ends in a slash gives an empty name. Dropping the folder keeps the log lines
// equal from run to run, whatever temporary folder is used.
inline std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A PDF of one page per text, each page showing its text.
inline std::string SmallPdf(const std::vector<std::string>& texts)
{
    vqtest::PdfBuilder b;
    std::string kids;
    // Objects 1 to 3 are the catalog, the page tree and the font. Page i takes object 10 + 2i and
    // its content stream the number after it, so two texts give pages 10 and 12 with streams 11
    // and 13, and the Kids entry "10 0 R 12 0 R ".
    for (std::size_t i = 0; i < texts.size(); ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(texts.size()) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int page = static_cast<int>(10 + 2 * i);
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> "
                       ">> /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
        // The text stands in a PDF string literal just as given, so a caller passes only balanced
        // parentheses and no backslash.
        b.Stream(page + 1, "", "BT /F1 12 Tf 20 100 Td (" + texts[i] + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Holds nothing but the log. The printers and mergers it returns keep their own reference to that
// log, so they do not depend on the converter's lifetime.
class RecordingConverter : public vq::convert::Converter {
public:
    explicit RecordingConverter(std::shared_ptr<ConverterLog> log) : log_(std::move(log)) {}

    std::unique_ptr<vq::convert::Printer> CreatePrinter(const std::string& input, std::string& reason) override
    {
        // Logged before the refusal is looked at, so a refused attempt still shows in the
        // sequence.
        Add("printer " + FileNameOf(input));
        if (log_->refusePrinter) {
            reason = log_->refuseReason;
            return nullptr;
        }
        ++log_->printers;
        return std::make_unique<Printer>(log_);
    }
    // There is no refusal for merging, so the reason parameter is left as it came.
    std::unique_ptr<vq::convert::MergeProcessor> CreateProcessor(std::string&) override
    {
        Add("processor");
        return std::make_unique<Merger>(log_);
    }

private:
    void Add(const std::string& line) { log_->lines.push_back(line); }

    class Settings : public vq::convert::OutputSettings {
    public:
        explicit Settings(std::shared_ptr<ConverterLog> log) : log_(std::move(log)) {}
        void SetEnabledFlag(std::int16_t v) override { Add("SetEnabledFlag " + std::to_string(v)); }
        void SetPresetValue(std::int32_t v) override { Add("SetPresetValue " + std::to_string(v)); }
        // An address differs from run to run, so the line tells only whether a pointer was given.
        void SetObjectReference(void* o) override { Add(std::string("SetObjectReference ") + (o ? "object" : "null")); }
        void SetFixedValue(std::int32_t v) override { Add("SetFixedValue " + std::to_string(v)); }

    private:
        void Add(const std::string& line) { log_->lines.push_back(line); }
        std::shared_ptr<ConverterLog> log_;
    };

    // Header and footer texts are logged in quotes, which keeps an empty text visible in the line.
    class Layout : public vq::convert::PageLayout {
    public:
        explicit Layout(std::shared_ptr<ConverterLog> log) : log_(std::move(log)) {}
        void CommitLayout() override { log_->lines.push_back("CommitLayout"); }
        void SetHeaderText(const std::string& t) override { log_->lines.push_back("SetHeaderText \"" + t + "\""); }
        void SetFooterText(const std::string& t) override { log_->lines.push_back("SetFooterText \"" + t + "\""); }
        void SetIncludeBackground(bool b) override { log_->lines.push_back("SetIncludeBackground " + std::to_string(b)); }

    private:
        std::shared_ptr<ConverterLog> log_;
    };

    // One job of a fixed kind. Setters that belong to a single kind go through Only, which checks
    // the kind first. The settings and the layout are members handed out by reference, so those
    // references last no longer than the job.
    class Job : public vq::convert::ConversionJob {
    public:
        // The log is copied rather than moved, because three members are built from the same
        // parameter.
        Job(vq::convert::JobKind kind, std::shared_ptr<ConverterLog> log)
            : kind_(kind), log_(log), settings_(log), layout_(log)
        {
        }
        vq::convert::JobKind Kind() const override { return kind_; }
        // The order is log, hook, failure check, so a test may change the files or even the
        // failing set from within the hook and still affect this conversion.
        void ConvertFile(const std::string& input, const std::string& output) override
        {
            Add("ConvertFile " + FileNameOf(input) + " -> " + FileNameOf(output));
            if (log_->converting)
                log_->converting(input);
            if (log_->failing.count(FileNameOf(input))) {
                // Set before the throw, so a caller that catches the error can still ask for the
                // code. A later success on the same job does not put it back to 0.
                result_ = log_->failResult;
                throw vq::convert::ConvertError(log_->failCode, "Conversion failed: " + FileNameOf(input));
            }
            // The page shows the input's name with dots turned into dashes: "a.docx" becomes the
            // text "a-docx", which lets a test tell from the output which input it came from.
            std::string base = FileNameOf(input);
            std::replace(base.begin(), base.end(), '.', '-');
            // The unnamed stream closes at the end of this statement, so the file is complete when
            // the method returns.
            std::ofstream(output, std::ios::binary) << SmallPdf({base});
        }
        // Logged; each input is heard of as it would be taken up.
        void ConvertAhead(const std::vector<std::string>& inputs,
                          const std::function<void(const std::string&)>& converting) override
        {
            // One line names the whole batch, such as "ConvertAhead a.docx b.xls", before the
            // callbacks run in the order given. The callback is the caller's parameter, not the
            // log's own converting hook, and no output is written here.
            std::string names;
            for (const std::string& input : inputs)
                names += " " + FileNameOf(input);
            Add("ConvertAhead" + names);
            for (const std::string& input : inputs)
                if (converting)
                    converting(input);
        }
        vq::convert::OutputSettings& GetOutputSettings() override
        {
            Add("GetOutputSettings");
            return settings_;
        }
        std::int32_t GetResultCode() override { return result_; }
        std::string GetConversionResultText() override { return "the document could not be loaded"; }
        std::string GetPrinterResultText() override { return "exit status 81"; }

        void SetConvertHyperlinks(bool v) override { Only(vq::convert::JobKind::Word, "SetConvertHyperlinks", v); }
        void SetIncludeRevisions(bool v) override { Only(vq::convert::JobKind::Word, "SetIncludeRevisions", v); }
        void SetIncludeAllSheets(bool v) override { Only(vq::convert::JobKind::Excel, "SetIncludeAllSheets", v); }
        void SetFitSlideToPage(bool v) override { Only(vq::convert::JobKind::Slide, "SetFitSlideToPage", v); }
        void SetApplyFrame(bool v) override { Only(vq::convert::JobKind::Slide, "SetApplyFrame", v); }
        void SetSlideLayout(std::int32_t v) override { Only(vq::convert::JobKind::Slide, "SetSlideLayout", v); }
        vq::convert::PageLayout& GetPageLayout() override
        {
            // The kind is tested before the line is added, the same order that Only keeps.
            if (kind_ != vq::convert::JobKind::WebPage)
                NoSuchInterface();
            Add("GetPageLayout");
            return layout_;
        }

    private:
        void Add(const std::string& line) { log_->lines.push_back(line); }
        // Flags arrive converted to a number, so true on a slide job logs as "SetFitSlideToPage
        // 1".
        void Only(vq::convert::JobKind kind, const char* name, std::int32_t v)
        {
            if (kind_ != kind)
                NoSuchInterface();
            Add(std::string(name) + " " + std::to_string(v));
        }
        vq::convert::JobKind kind_;
        std::shared_ptr<ConverterLog> log_;
        Settings settings_;
        Layout layout_;
        std::int32_t result_ = 0;
    };

    class Printer : public vq::convert::Printer {
    public:
        explicit Printer(std::shared_ptr<ConverterLog> log) : log_(std::move(log)) {}
        std::shared_ptr<vq::convert::ConversionJob> GetJob(vq::convert::JobKind kind) override
        {
            // Indexed by the numeric value of the kind, so the order must match the enumeration's,
            // and a new kind needs its name here.
            static const char* const kNames[] = {"Word", "Excel", "Slide", "WebPage", "Generic"};
            log_->lines.push_back(std::string("job ") + kNames[static_cast<int>(kind)]);
            // Each request makes a fresh job, so a result code left by one job is not seen by the
            // next.
            return std::make_shared<Job>(kind, log_);
        }

    private:
        std::shared_ptr<ConverterLog> log_;
    };

    class Merger : public vq::convert::MergeProcessor {
    public:
        // The hook is read through the member log_, which is declared before real_ and so is
        // already set; the parameter itself has been moved from by then and would be null.
        explicit Merger(std::shared_ptr<ConverterLog> log)
            : log_(std::move(log)), real_(log_->merger ? log_->merger() : nullptr)
        {
        }
        void MergeFiles(const std::string& a, const std::string& b, const std::string& out) override
        {
            log_->lines.push_back("MergeFiles " + FileNameOf(a) + " " + FileNameOf(b) + " -> " + FileNameOf(out));
            if (real_)
                real_->MergeFiles(a, b, out);
        }
        // Leaves no line in the log, so a golden sequence shows the merges but not their closing.
        void Finish() override
        {
            if (real_)
                real_->Finish();
        }

    private:
        std::shared_ptr<ConverterLog> log_;
        std::unique_ptr<vq::convert::MergeProcessor> real_;
    };

    std::shared_ptr<ConverterLog> log_;
};

}  // namespace plugintest
