#pragma once
// The create-PDF plug-in started over the recording host, with a recording
// converter in place of LibreOffice unless a test asks for the real one, and
// what tests read back from the PDF files it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"
#include "tests/plugins/RecordingConverter.h"
#include "tests/plugins/StartedPlugIn.h"
#include "platform/sys/VqSysShell.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/TempDir.h"

namespace plugintest {

struct CreatePDFPlugInProcs {
    static void Reset() { v5createpdf::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5createpdf::SetupSDK(version, handshake);
    }
};

class CreatePdfTest : public StartedPlugIn<CreatePDFPlugInProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<CreatePDFPlugInProcs>::SetUp();
        UseRecordingConverter();
    }
    void UseRecordingConverter()
    {
        log = std::make_shared<ConverterLog>();
        v5createpdf::SetComponentFactory([l = log] { return std::make_unique<RecordingConverter>(l); });
    }
    // The real one runs LibreOffice in the process's temporary folder, which
    // goes with the office's socket however the test ends.
    void UseRealConverter()
    {
        v5createpdf::SetComponentFactory(nullptr);
        const std::string folder = vq::sys::TempDir();
        if (!folder.empty())
            vqtest::RemoveWhenProcessEnds({folder}, {"file://" + folder + "office-profile"});
    }

public:
    std::vector<std::string> HostAlerts() const { return Alerts(); }

protected:
    // The host's log lines that are alerts, without "alert ".
    static std::vector<std::string> Alerts()
    {
        std::vector<std::string> alerts;
        for (const std::string& line : State().log)
            if (line.rfind("alert ", 0) == 0)
                alerts.push_back(line.substr(6));
        return alerts;
    }
    // The converter's log from the first line that begins with from.
    std::vector<std::string> LogFrom(const std::string& from) const
    {
        std::vector<std::string> lines;
        bool on = false;
        for (const std::string& line : log->lines) {
            on = on || line.rfind(from, 0) == 0;
            if (on)
                lines.push_back(line);
        }
        return lines;
    }

    std::shared_ptr<ConverterLog> log;
    vqtest::TempDir dir{"createpdf"};
};

inline std::string Q(const std::string& path) { return "'" + path + "'"; }

inline bool ToolAvailable(const char* name) { return vqtest::CommandSucceeds(std::string("command -v ") + name); }

// The page sizes pdfinfo reports, "144 x 72" each.
inline std::vector<std::string> PageSizes(const std::string& pdf)
{
    const std::string out = vqtest::CommandOutput("pdfinfo -f 1 -l 999 " + Q(pdf) + " 2>/dev/null");
    std::vector<std::string> sizes;
    const std::regex line("Page +[0-9]+ size: +([0-9.]+ x [0-9.]+) pts");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        sizes.push_back((*it)[1].str());
    return sizes;
}

// The number of images pdfimages -list shows.
inline int ImageCount(const std::string& pdf)
{
    const std::string out = vqtest::CommandOutput("pdfimages -list " + Q(pdf) + " 2>/dev/null");
    int lines = 0;
    for (char c : out)
        lines += c == '\n';
    return lines > 2 ? lines - 2 : 0;
}

}  // namespace plugintest
