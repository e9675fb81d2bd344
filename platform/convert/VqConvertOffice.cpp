/*
 * Turns files into PDF by running soffice without a window, and hands pictures to the caller's
 * image writer where there is one. A converter makes printers, and a printer's jobs share one
 * WorkFolders with the office profile and the PDFs made ahead. ConvertAhead groups its inputs into
 * few runs and records what they wrote; ConvertFile takes such a result if there is one and
 * otherwise runs soffice for its one file. Results are found by full source path and --convert-to
 * argument, so both calls must build these alike. Failures leave as ConvertError, and those of a
 * conversion by soffice also leave a result code and texts on the job.
 */
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/convert/VqConvert.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysShell.h"

namespace vq::convert {

namespace {

// Gives the extension with its dot, in the form kConvertible lists: "/x/Report.DOCX" gives
// ".docx". A dot before the last slash belongs to a folder, so "/a.b/file" gives an empty string.
std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Gives the name soffice uses for its output, without folder and last extension: "/a/b.tar.gz"
// gives "b.tar". A dot at the very start is kept, so ".profile" does not become empty.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// Uses the wall clock because the result is compared with file modification times, which a
// monotonic clock could not serve.
std::int64_t SecondsNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// LibreOffice keeps the socket that finds its running instance in /tmp
// whatever TMPDIR says, and an instance killed at the time limit leaves it
// there. Those of this user made since `since` that no instance listens on
// any more go; one still listened on stays.
void RemoveDeadOfficeSockets(std::int64_t since)
{
    // The user id in the name leaves other users' sockets out from the start; the owner is checked
    // again below, as anyone can choose a name in /tmp.
    const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_SingleOfficeIPC_";
    DIR* dir = ::opendir("/tmp");
    if (!dir)
        return;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = "/tmp/" + name;
        struct stat st {};
        // lstat does not follow a symbolic link, so a link fails the socket test. One second of
        // slack is allowed on the time: with since at 1000, a socket of 999 is still looked at and
        // one of 998 is not.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid() ||
            st.st_mtime < since - 1)
            continue;
        sockaddr_un address {};
        // The path and its closing zero must both fit sun_path, since the copy below takes size()
        // + 1 bytes.
        if (path.size() >= sizeof address.sun_path)
            continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Only a refused connection shows that nobody listens. Any other error leaves the socket
        // in place, as its owner may still be running.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED)
            dead.push_back(path);
        ::close(fd);
    }
    ::closedir(dir);
    // Removal waits until the folder has been read to the end, so the listing does not change
    // under readdir.
    for (const std::string& path : dead)
        ::unlink(path.c_str());
}

// Holds a job's output settings until a conversion builds its --convert-to argument from
// resolution and quality. Both start at 0, which leaves their options out.
class Settings : public OutputSettings {
public:
    void SetEnabledFlag(std::int16_t value) override { enabled = value; }
    void SetPresetValue(std::int32_t value) override { resolution = value; }
    void SetObjectReference(void* object) override { reference = object; }
    void SetFixedValue(std::int32_t value) override { quality = value; }

    std::int16_t enabled = 0;
    std::int32_t resolution = 0;
    std::int32_t quality = 0;
    void* reference = nullptr;
};

class Layout : public PageLayout {
public:
    void CommitLayout() override {}
    void SetHeaderText(const std::string& text) override { header = text; }
    void SetFooterText(const std::string& text) override { footer = text; }
    void SetIncludeBackground(bool include) override { background = include; }

    std::string header;
    std::string footer;
    bool background = true;
};

// The process's private folders for LibreOffice (under vq::sys::TempDir,
// which only this user may enter, and which goes when the process ends):
// one profile for every conversion, since making one takes LibreOffice many
// seconds, its temporary folder, and a fresh output folder for every
// conversion, since soffice names its output after the input.
class WorkFolders {
public:
    // Must succeed before the other folder methods are used, since it sets root_, which they put
    // in front of their names. The names are appended without a separator, so root_ has to end in
    // a slash. Only the temporary folder is made here.
    bool Ready(std::string& reason)
    {
        root_ = vq::sys::TempDir();
        const bool ready = !root_.empty() && (vq::sys::Exists(Temp()) || vq::sys::CreateFolder(Temp()));
        if (!ready)
            reason = "The temporary folder cannot be used.";
        return ready;
    }
    std::string Profile() const { return root_ + "office-profile"; }
    // What a run ahead made, by source and --convert-to argument.
    void Made(const std::string& source, const std::string& argument, const std::string& pdf)
    {
        // A second result for the same key replaces the first.
        made_[{source, argument}] = pdf;
    }
    // The PDF made ahead for the source with that argument, handed out
    // once; empty without one.
    std::string TakeMade(const std::string& source, const std::string& argument)
    {
        const auto found = made_.find({source, argument});
        if (found == made_.end())
            return {};
        // The path is copied out before erase, which ends the life of the entry found points to.
        // The entry goes even when its file has vanished; the caller then gets an empty string and
        // converts the file in the usual way.
        std::string pdf = found->second;
        made_.erase(found);
        return vq::sys::Exists(pdf) ? pdf : std::string();
    }
    std::string Temp() const { return root_ + "office-tmp"; }
    std::string NewOutputFolder()
    {
        // count_ starts at 0 in every printer, so a name may already be taken in the process's
        // folder; a failed creation simply moves on to the next number. The upper limit ends the
        // loop when no folder can be made at all, as on a full disk.
        for (;;) {
            const std::string folder = root_ + "office-out" + std::to_string(++count_) + "/";
            if (vq::sys::CreateFolder(folder))
                return folder;
            if (count_ > 1000000)
                throw ConvertError(kConverterFailed, "The temporary folder cannot be used.");
        }
    }

private:
    std::string root_;
    int count_ = 0;
    std::map<std::pair<std::string, std::string>, std::string> made_;
};

// One conversion job of a fixed kind. It holds its own copies of the writers and settings and a
// share of the folders, so it can outlive the printer that made it.
class OfficeJob : public ConversionJob {
public:
    OfficeJob(JobKind kind, std::shared_ptr<WorkFolders> folders, const CoreWriters& writers,
              const OfficeSettings& settings)
        : kind_(kind), folders_(std::move(folders)), writers_(writers), settings_(settings)
    {
    }

    JobKind Kind() const override { return kind_; }
    OutputSettings& GetOutputSettings() override { return settings; }
    std::int32_t GetResultCode() override { return resultCode_; }
    std::string GetConversionResultText() override { return conversionText_; }
    std::string GetPrinterResultText() override { return printerText_; }

    // Options LibreOffice's export has no counterpart for: kept, not used.
    void SetConvertHyperlinks(bool v) override { Only(JobKind::Word, "ConvertHyperlinks", v); }
    void SetIncludeRevisions(bool v) override { Only(JobKind::Word, "IncludeRevisions", v); }
    void SetIncludeAllSheets(bool v) override { Only(JobKind::Excel, "IncludeAllSheets", v); }
    void SetFitSlideToPage(bool v) override { Only(JobKind::Slide, "FitSlideToPage", v); }
    void SetApplyFrame(bool v) override { Only(JobKind::Slide, "ApplyFrame", v); }
    void SetSlideLayout(std::int32_t v) override { Only(JobKind::Slide, "SlideLayout", v); }
    PageLayout& GetPageLayout() override
    {
        if (kind_ != JobKind::WebPage)
            NoSuchInterface();
        return layout;
    }

    void ConvertAhead(const std::vector<std::string>& inputs,
                      const std::function<void(const std::string& input)>& converting) override
    {
        const std::string soffice =
            vq::sys::FindProgram(settings_.soffice.empty() ? std::string("soffice") : settings_.soffice);
        std::string reason;
        // Returns without a word, because ConvertFile makes the same checks for each file and
        // reports what is wrong.
        if (soffice.empty() || !folders_->Ready(reason))
            return;
        // soffice takes one export filter a run and names each output after
        // its input: a run per filter, and a name already in a run moves the
        // file to another.
        struct Run {
            std::string argument;
            std::vector<std::string> sources;
            std::vector<std::string> inputs;  // the sources as the caller named them
            std::set<std::string> names;
        };
        // Each input joins the first run with its argument that does not yet hold its base name.
        // With equal arguments, /a/x.doc opens run 1, /b/x.doc would overwrite its x.pdf and opens
        // run 2, and /a/y.doc goes back into run 1.
        std::vector<Run> runs;
        for (const std::string& input : inputs) {
            // ConvertFile gives these to the image writer and would not look for a PDF made here.
            if (IsImageFile(input) && writers_.writeImages)
                continue;
            std::string full;
            // The full path is part of the key, so a later ConvertFile finds the result even if it
            // names the file differently, for example relative to the current folder.
            const std::string source = vq::sys::FullPath(input, full) ? full : input;
            const std::string argument =
                ConvertToArgument(ExportFilterFor(kind_, source), settings.resolution, settings.quality);
            const std::string name = BaseName(source);
            auto run = std::find_if(runs.begin(), runs.end(),
                                    [&](const Run& r) { return r.argument == argument && !r.names.count(name); });
            // insert returns the new run's position; iterators from before it may be invalid once
            // the vector has grown.
            if (run == runs.end())
                run = runs.insert(runs.end(), Run{argument, {}, {}, {}});
            run->sources.push_back(source);
            run->inputs.push_back(input);
            run->names.insert(name);
        }
        for (const Run& run : runs) {
            const std::string outFolder = folders_->NewOutputFolder();
            std::vector<std::string> args{"-env:UserInstallation=file://" + folders_->Profile(), "--headless",
                                          "--norestore", "--convert-to", run.argument, "--outdir", outFolder};
            args.insert(args.end(), run.sources.begin(), run.sources.end());
            // Each file's own limit, the run's in all.
            const std::int64_t limit = static_cast<std::int64_t>(settings_.timeoutMs) *
                                       static_cast<std::int64_t>(run.sources.size());
            // Taken before soffice starts, so that a socket it leaves behind counts as made since
            // then.
            const std::int64_t started = SecondsNow();
            // soffice takes its files in order and writes each one's PDF
            // when it is done with it: the next one is then under way. A
            // file it could not read writes none; a later file's PDF shows
            // that it is past it too.
            std::size_t current = 0;
            if (converting)
                converting(run.inputs.front());
            const auto made = [&](std::size_t k) {
                return vq::sys::Exists(outFolder + BaseName(run.sources[k]) + ".pdf");
            };
            const auto passed = [&](std::size_t k) {
                // Looks at every later file as well, because one that could not be read never gets
                // a PDF of its own.
                for (std::size_t j = k; j < run.sources.size(); ++j)
                    if (made(j))
                        return true;
                return false;
            };
            const auto watch = [&]() -> bool {
                // Reports each file in turn, even when several were passed between two calls. With
                // three files and only the second one's PDF there, the second is reported and then
                // the third. The bound on current keeps the index inside the list once the last
                // file is under way.
                while (converting && current + 1 < run.sources.size() && passed(current))
                    converting(run.inputs[++current]);
                return !settings_.keepGoing || settings_.keepGoing();
            };
            // The product is worked out in 64 bits and cut to 24 hours, 86400000 ms, which fits an
            // int. At the default 180000 ms a file, the cut takes effect above 480 files.
            const int status = vq::sys::RunProgram(soffice, args, nullptr,
                                                   static_cast<int>(std::min<std::int64_t>(limit, 24LL * 3600000)),
                                                   nullptr, {"TMPDIR=" + folders_->Temp()}, watch);
            if (status < 0)
                RemoveDeadOfficeSockets(started);
            // Given up: the files are converted one by one, each asking.
            if (status == vq::sys::kRunCancelled)
                return;
            // A run that failed for one file still made the others.
            for (const std::string& source : run.sources) {
                // The run's exit status is not consulted; a PDF on disk is what counts. A source
                // without one gets no entry and is converted again, with a proper report, by its
                // ConvertFile.
                const std::string written = outFolder + BaseName(source) + ".pdf";
                if (vq::sys::Exists(written))
                    folders_->Made(source, run.argument, written);
            }
        }
    }

    // Tries the cheapest way first: the image writer for a picture, then a PDF made ahead, then a
    // soffice run for this file alone. Returns only once the PDF is at output; everything else
    // raises ConvertError.
    void ConvertFile(const std::string& input, const std::string& output) override
    {
        // Cleared first so that the getters speak of this call and not of an earlier failure on
        // the same job.
        resultCode_ = 0;
        conversionText_.clear();
        printerText_.clear();
        if (IsImageFile(input) && writers_.writeImages) {
            writers_.writeImages(input, output);
            return;
        }
        if (TakeMadeAhead(input, output))
            return;
        const std::string soffice =
            vq::sys::FindProgram(settings_.soffice.empty() ? std::string("soffice") : settings_.soffice);
        if (soffice.empty())
            Fail(input, kResultProgramFailed, "soffice was not found",
                 std::string("LibreOffice is not installed (package ") + kOfficePackage + ").");
        std::string reason;
        if (!folders_->Ready(reason))
            throw ConvertError(kConverterFailed, reason);
        std::string full;
        const std::string source = vq::sys::FullPath(input, full) ? full : input;
        // A folder of its own for each run means that a PDF found there afterwards can only come
        // from this run.
        const std::string outFolder = folders_->NewOutputFolder();
        std::string errors;
        const std::int64_t started = SecondsNow();
        // The profile is shared with the printer's other jobs, while the output folder is not. The
        // program's messages are gathered in errors, whose last line becomes the reason given to
        // the user.
        const int status = vq::sys::RunProgram(
            soffice,
            {"-env:UserInstallation=file://" + folders_->Profile(), "--headless", "--norestore", "--convert-to",
             ConvertToArgument(ExportFilterFor(kind_, source), settings.resolution, settings.quality), "--outdir",
             outFolder, source},
            nullptr, settings_.timeoutMs, &errors, {"TMPDIR=" + folders_->Temp()}, settings_.keepGoing);
        const std::string lastLine = vq::sys::LastLine(errors);
        // Has to come before the checks below, as they throw for an unfinished run and the socket
        // would stay behind.
        if (status < 0)
            RemoveDeadOfficeSockets(started);
        // Tested ahead of the general failure, so that a conversion the person gave up is not
        // reported as a failed one. The job's result code stays 0.
        if (status == vq::sys::kRunCancelled) {
            vq::sys::RemoveFolder(outFolder);
            throw ConvertError(kConversionCancelled, "The conversion was cancelled.");
        }
        // A negative status means the program did not end by itself; a positive one is its exit
        // status, so 77 gives the printer text "soffice exit status 77".
        if (status != 0)
            Fail(input, kResultProgramFailed, lastLine,
                 status < 0 ? "soffice did not finish" : "soffice exit status " + std::to_string(status));
        // soffice can exit with 0 without having converted anything, so the file itself is the
        // proof. This case gets kResultNotConverted, which sets it apart from a program that
        // failed.
        const std::string written = outFolder + BaseName(source) + ".pdf";
        if (!vq::sys::Exists(written))
            Fail(input, kResultNotConverted, lastLine.empty() ? "No PDF file was written." : lastLine,
                 "soffice exit status 0");
        if (!vq::sys::MoveFile(written, output, true))
            throw ConvertError(kConverterFailed, "The PDF file could not be written: " + output);
        // Only after the move, since the folder held the finished PDF.
        vq::sys::RemoveFolder(outFolder);
    }

    // The options set on this job, in order, for those LibreOffice cannot
    // take ("IncludeRevisions=1").
    std::vector<std::string> recorded;
    Settings settings;
    Layout layout;

private:
    // Puts what a run ahead made of input at output; false without it.
    bool TakeMadeAhead(const std::string& input, const std::string& output)
    {
        // Source and argument are built exactly as in ConvertAhead; a change to one place needs
        // the same change in the other, or nothing made ahead is found. The settings count too: a
        // PDF made at resolution 150 is not taken by a job set to 300, which then runs soffice.
        std::string full;
        const std::string source = vq::sys::FullPath(input, full) ? full : input;
        const std::string made = folders_->TakeMade(
            source, ConvertToArgument(ExportFilterFor(kind_, source), settings.resolution, settings.quality));
        if (made.empty())
            return false;
        // TakeMade has already dropped the entry, so a failed move raises here and a further
        // attempt would convert the file afresh.
        if (!vq::sys::MoveFile(made, output, true))
            throw ConvertError(kConverterFailed, "The PDF file could not be written: " + output);
        // The run's folder goes with the last file taken from it.
        vq::sys::RemoveFolder(made.substr(0, made.find_last_of('/') + 1));
        return true;
    }

    // Rejects an option that belongs to another kind of job and otherwise records it as text. A
    // bool is written as a number: true for FitSlideToPage gives "FitSlideToPage=1".
    template <class T>
    void Only(JobKind kind, const char* name, T value)
    {
        if (kind_ != kind)
            NoSuchInterface();
        recorded.push_back(std::string(name) + "=" + std::to_string(value));
    }

    [[noreturn]] void Fail(const std::string& input, std::int32_t code, const std::string& conversionText,
                           const std::string& printerText)
    {
        // Stored before the throw, so whoever catches the error can ask the job for its code and
        // texts.
        resultCode_ = code;
        conversionText_ = conversionText;
        printerText_ = printerText;
        // For an input without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the
        // whole name is used.
        throw ConvertError(kConversionFailed,
                           "The file \"" + input.substr(input.find_last_of('/') + 1) + "\" could not be converted to PDF.");
    }

    JobKind kind_;
    std::shared_ptr<WorkFolders> folders_;
    CoreWriters writers_;
    OfficeSettings settings_;
    std::int32_t resultCode_ = 0;
    std::string conversionText_;
    std::string printerText_;
};

// Gives every job the same WorkFolders. A PDF made ahead is therefore found by any job of this
// printer, but not by those of another one.
class OfficePrinter : public Printer {
public:
    OfficePrinter(const CoreWriters& writers, const OfficeSettings& settings)
        : folders_(std::make_shared<WorkFolders>()), writers_(writers), settings_(settings)
    {
    }
    std::shared_ptr<ConversionJob> GetJob(JobKind kind) override
    {
        return std::make_shared<OfficeJob>(kind, folders_, writers_, settings_);
    }

private:
    // Shared by the printer's jobs: LibreOffice's profile is made once.
    std::shared_ptr<WorkFolders> folders_;
    CoreWriters writers_;
    OfficeSettings settings_;
};

class OfficeConverter : public Converter {
public:
    OfficeConverter(CoreWriters writers, OfficeSettings settings)
        : writers_(std::move(writers)), settings_(std::move(settings))
    {
    }
    std::unique_ptr<Printer> CreatePrinter(const std::string& input, std::string& reason) override
    {
        // A first file that is a picture needs no office program when there is a writer for it.
        // The printer can still be given other files later; ConvertFile looks for soffice itself
        // and raises if it is not there.
        const bool imageOnly = IsImageFile(input) && writers_.writeImages;
        if (!imageOnly &&
            vq::sys::FindProgram(settings_.soffice.empty() ? std::string("soffice") : settings_.soffice).empty()) {
            reason = std::string("LibreOffice is not installed (package ") + kOfficePackage + ").";
            return nullptr;
        }
        return std::make_unique<OfficePrinter>(writers_, settings_);
    }
    std::unique_ptr<MergeProcessor> CreateProcessor(std::string& reason) override
    {
        // A missing maker and a maker that returns null are treated alike: the caller gets null
        // and the reason.
        std::unique_ptr<MergeProcessor> processor = writers_.makeProcessor ? writers_.makeProcessor() : nullptr;
        if (!processor)
            reason = "Merging is not available.";
        return processor;
    }

private:
    CoreWriters writers_;
    OfficeSettings settings_;
};

}  // namespace

namespace {

// Every kind of file the converter makes PDF files of, by extension: the
// export filter of the LibreOffice program that opens it, or null for the
// pictures the core's writer takes. Office and web pages whose job kind
// names a filter of its own take that one (ExportFilterFor).
struct ConvertibleType {
    const char* extension;
    const char* filter;
};
// One row decides for three functions: whether the file is convertible, whether it is a picture
// (null filter) and which filter a Generic job uses. Extensions must be lower case with their dot,
// as they are compared with LowerExtension's result. The first match wins, so an extension listed
// twice would use its upper row.
constexpr ConvertibleType kConvertible[] = {
    {".bmp", nullptr},
    {".dib", nullptr},
    {".gif", nullptr},
    {".jpg", nullptr},
    {".jpeg", nullptr},
    {".jpe", nullptr},
    {".png", nullptr},
    {".tif", nullptr},
    {".tiff", nullptr},
    {".doc", "writer_pdf_Export"},
    {".docx", "writer_pdf_Export"},
    {".docm", "writer_pdf_Export"},
    {".dot", "writer_pdf_Export"},
    {".dotx", "writer_pdf_Export"},
    {".odt", "writer_pdf_Export"},
    {".ott", "writer_pdf_Export"},
    {".fodt", "writer_pdf_Export"},
    {".rtf", "writer_pdf_Export"},
    {".wpd", "writer_pdf_Export"},
    {".txt", "writer_pdf_Export"},
    {".htm", "writer_web_pdf_Export"},
    {".html", "writer_web_pdf_Export"},
    {".xls", "calc_pdf_Export"},
    {".xlsx", "calc_pdf_Export"},
    {".xlsm", "calc_pdf_Export"},
    {".ods", "calc_pdf_Export"},
    {".ots", "calc_pdf_Export"},
    {".fods", "calc_pdf_Export"},
    {".csv", "calc_pdf_Export"},
    {".ppt", "impress_pdf_Export"},
    {".pptx", "impress_pdf_Export"},
    {".pps", "impress_pdf_Export"},
    {".ppsx", "impress_pdf_Export"},
    {".odp", "impress_pdf_Export"},
    {".otp", "impress_pdf_Export"},
    {".fodp", "impress_pdf_Export"},
    {".odg", "draw_pdf_Export"},
    {".otg", "draw_pdf_Export"},
    {".fodg", "draw_pdf_Export"},
    {".vsd", "draw_pdf_Export"},
    {".vsdx", "draw_pdf_Export"},
    {".pub", "draw_pdf_Export"},
    {".wmf", "draw_pdf_Export"},
    {".emf", "draw_pdf_Export"},
    {".svg", "draw_pdf_Export"},
};

// Gives null for an extension not in the table and for a path without one. The pointer is into a
// constant table and stays valid.
const ConvertibleType* ConvertibleTypeOf(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    for (const ConvertibleType& type : kConvertible)
        if (ext == type.extension)
            return &type;
    return nullptr;
}

}  // namespace

bool IsImageFile(const std::string& path)
{
    const ConvertibleType* type = ConvertibleTypeOf(path);
    // A picture format with a filter does not count: ".svg" is drawn by soffice, so this gives
    // false for it.
    return type && !type->filter;
}

bool IsConvertibleFile(const std::string& path) { return ConvertibleTypeOf(path) != nullptr; }

// A job's own kind wins over the extension: a Word job on "a.xls" still gets writer_pdf_Export.
// Only Generic looks at the path, where "a.ods" gives calc_pdf_Export.
std::string ExportFilterFor(JobKind kind, const std::string& path)
{
    switch (kind) {
    case JobKind::Word:
        return "writer_pdf_Export";
    case JobKind::Excel:
        return "calc_pdf_Export";
    case JobKind::Slide:
        return "impress_pdf_Export";
    case JobKind::WebPage:
        return "writer_web_pdf_Export";
    case JobKind::Generic:
        break;
    }
    // Other files by what LibreOffice opens them with; a file of a type not
    // listed is tried as a text document.
    const ConvertibleType* type = ConvertibleTypeOf(path);
    // A picture has a null filter and lands on the text document filter as well, which matters
    // when no image writer was supplied and soffice has to take it.
    return type && type->filter ? type->filter : "writer_pdf_Export";
}

// The result is also half of the key for PDFs made ahead, so equal settings must always give the
// same text. With calc_pdf_Export and both numbers 0 it is "pdf:calc_pdf_Export"; negative numbers
// are left out like 0.
std::string ConvertToArgument(const std::string& filter, std::int32_t resolution, std::int32_t quality)
{
    std::string options;
    // Puts a comma before each entry but the first, so any mix of options gives a valid list.
    auto add = [&options](const std::string& entry) { options += (options.empty() ? "" : ",") + entry; };
    if (resolution > 0) {
        // The maximum takes effect only with reduction switched on, so the two options go
        // together. A resolution of 150 adds "MaxImageResolution" with the value "150", a number
        // written as a string beside its type.
        add(R"("ReduceImageResolution":{"type":"boolean","value":"true"})");
        add(R"("MaxImageResolution":{"type":"long","value":")" + std::to_string(resolution) + "\"}");
    }
    if (quality > 0)
        add(R"("Quality":{"type":"long","value":")" + std::to_string(quality) + "\"}");
    return "pdf:" + filter + (options.empty() ? std::string() : ":{" + options + "}");
}

std::unique_ptr<Converter> MakeOfficeConverter(CoreWriters writers, OfficeSettings settings)
{
    return std::make_unique<OfficeConverter>(std::move(writers), std::move(settings));
}

}  // namespace vq::convert
