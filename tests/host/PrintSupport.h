#pragma once
// Printing without a printer: a printer system of the tests' own (its
// printers, default, papers, and the jobs handed to it, kept as files), and
// a print device whose steps fail on demand.

#include <cairo.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/print/VqPrinters.h"

namespace hosttest {

class FakePrinters : public vq::print::PrinterSystem {
public:
    struct Job {
        std::string printer, title, file;
        vq::print::JobOptions options;
    };

    std::vector<vq::print::PrinterInfo> printers;
    std::string defaultName;
    std::map<std::string, std::vector<vq::print::PaperInfo>> papers;
    std::string keepFolder;  // where submitted files are copied
    bool refuse = false;
    std::vector<Job> jobs;

    std::vector<vq::print::PrinterInfo> Printers() override { return printers; }
    std::string DefaultPrinter() override { return defaultName; }
    std::vector<vq::print::PaperInfo> Papers(const std::string& printer) override { return papers[printer]; }
    bool DefaultPaper(const std::string& printer, vq::print::PaperInfo& out) override
    {
        const auto& list = papers[printer];
        if (list.empty())
            return false;
        out = list.front();
        return true;
    }
    bool Submit(const std::string& printer, const std::string& pdfPath, const std::string& title,
                const vq::print::JobOptions& options, std::string& error) override
    {
        if (refuse) {
            error = "The printer refused the job.";
            return false;
        }
        Job job{printer, title, "", options};
        if (!keepFolder.empty()) {
            job.file = keepFolder + "/job" + std::to_string(jobs.size() + 1) + ".pdf";
            std::filesystem::copy_file(pdfPath, job.file, std::filesystem::copy_options::overwrite_existing);
        }
        jobs.push_back(job);
        return true;
    }

    static vq::print::PaperInfo A4(double margin = 0)
    {
        return {"iso_a4_210x297mm", 210, 297, margin, margin, margin, margin};
    }
    static vq::print::PaperInfo Letter() { return {"na_letter_8.5x11in", 215.9, 279.4, 0, 0, 0, 0}; }
};

// Steps by name ("start", "page", "end page", "end") fail when listed; what
// was asked is logged.
class StepDevice : public vq::print::PrintDevice {
public:
    explicit StepDevice(std::vector<std::string> failing = {}) : failing(std::move(failing)) {}
    ~StepDevice() override
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }
    std::vector<std::string> failing;
    std::vector<std::string> log;

    bool StartDoc(const std::string& name) override { return Step("start " + name, "start"); }
    cairo_t* StartPage(double w, double h) override
    {
        if (!Step("page " + std::to_string(static_cast<int>(w + 0.5)) + "x" + std::to_string(static_cast<int>(h + 0.5)),
                  "page"))
            return nullptr;
        if (!surface) {
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
            cr = cairo_create(surface);
        }
        return cr;
    }
    bool EndPage() override { return Step("end page", "end page"); }
    bool EndDoc() override { return Step("end", "end"); }
    void Abort() override { log.push_back("abort"); }
    std::string Error() const override { return error; }

private:
    bool Step(const std::string& entry, const std::string& name)
    {
        log.push_back(entry);
        for (const auto& f : failing)
            if (f == name) {
                error = "The printer refused: " + name + ".";
                return false;
            }
        return true;
    }
    std::string error;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

// A device that hands every step to one the test keeps, so the test reads
// its log after the job has dropped the device it was given.
class DeviceRef : public vq::print::PrintDevice {
public:
    explicit DeviceRef(vq::print::PrintDevice& to) : mTo(to) {}
    bool StartDoc(const std::string& name) override { return mTo.StartDoc(name); }
    cairo_t* StartPage(double w, double h) override { return mTo.StartPage(w, h); }
    bool EndPage() override { return mTo.EndPage(); }
    bool EndDoc() override { return mTo.EndDoc(); }
    void Abort() override { mTo.Abort(); }
    std::string Error() const override { return mTo.Error(); }

private:
    vq::print::PrintDevice& mTo;
};

}  // namespace hosttest
