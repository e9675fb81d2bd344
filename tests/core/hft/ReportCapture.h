#pragma once
// Collects the reports the core makes while a test runs, through the error
// window, so table-level tests can see what was recorded.

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"

namespace vqtest {

class ReportCapture {
public:
    struct Report {
        std::string description;
        ASErrorCode code;
    };

    ReportCapture() { vq::hft::VqASSetErrorWindow(&window_); }
    ~ReportCapture() { vq::hft::VqASSetErrorWindow(nullptr); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<Report>& reports() const { return reports_; }
    void clear() { reports_.clear(); }

    bool Saw(const std::string& description, ASErrorCode code) const
    {
        for (const Report& r : reports_)
            if (r.description == description && r.code == code)
                return true;
        return false;
    }

private:
    static void Proc(const ASErrorReport* r, void* self)
    {
        static_cast<ReportCapture*>(self)->reports_.push_back({r->description, r->code});
    }

    std::vector<Report> reports_;
    ASErrorWindow window_{sizeof(ASErrorWindow), &ReportCapture::Proc, this};
};

}  // namespace vqtest
