#pragma once
// A fixture for the viewer documents: the application's own notification
// procedures registered as start-up registers them, a private temporary
// folder, PDF files made in the test, and a log of the host notifications a
// plug-in would hear.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "tests/host/HostSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace hosttest {

namespace fs = std::filesystem;

// A one-page document; catalogExtra goes into the catalog, extraObjects are
// (number, body) from 4 on.
inline std::string OnePagePdf(const std::string& catalogExtra = "",
                              const std::vector<std::pair<int, std::string>>& extraObjects = {},
                              const std::string& trailerExtra = "")
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    for (const auto& [number, body] : extraObjects)
        b.Object(number, body);
    b.Section("/Root 1 0 R " + trailerExtra);
    return b.Bytes();
}

class DocumentTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        savedTmp = tmp ? tmp : "";
        fs::create_directories(dir.path() / "tmp");
        setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
        app.RegisterOwnNotifications(true);
        Listen(true);
    }
    void TearDown() override
    {
        app.DocTemplate().CloseAllDocuments();
        Listen(false);
        app.RegisterOwnNotifications(false);
        savedTmp.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // A fixture file copied under the test's folder as name.
    fs::path Copy(const std::string& fixture, const std::string& name)
    {
        const fs::path to = dir.path() / name;
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / fixture, to, fs::copy_options::overwrite_existing);
        return to;
    }
    fs::path Write(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

    CVqAVDoc* Open(const fs::path& path) { return app.DocTemplate().Find(app.OpenDocumentFile(path.string())); }

    // "<number> <title of the document>" of each host notification heard.
    std::vector<std::string> events;

    vqtest::TempDir dir{"vqtest-docs"};

private:
    static std::string TitleOf(void* doc)
    {
        CVqAVDoc* d = CVqAVApp::Current()->DocTemplate().Find(static_cast<AVDoc>(doc));
        return d ? d->GetTitle() : "?";
    }
    template <int N>
    static void OnDoc(void* doc, void* self)
    {
        static_cast<DocumentTest*>(self)->events.push_back(std::to_string(N) + " " + TitleOf(doc));
    }
    static void OnOpened(void* doc, void*, void* self) { OnDoc<1005>(doc, self); }
    static void OnTool(void* doc, void*, void*, void* self) { OnDoc<1039>(doc, self); }

    void Listen(bool on)
    {
        const std::pair<ASInt32, VqAVNotificationProc> procs[] = {
            {1003, reinterpret_cast<VqAVNotificationProc>(&OnDoc<1003>)},
            {1005, reinterpret_cast<VqAVNotificationProc>(&OnOpened)},
            {1006, reinterpret_cast<VqAVNotificationProc>(&OnDoc<1006>)},
            {1007, reinterpret_cast<VqAVNotificationProc>(&OnDoc<1007>)},
            {1008, reinterpret_cast<VqAVNotificationProc>(&OnDoc<1008>)},
            {1009, reinterpret_cast<VqAVNotificationProc>(&OnDoc<1009>)},
            {1039, reinterpret_cast<VqAVNotificationProc>(&OnTool)},
        };
        for (const auto& [number, proc] : procs) {
            if (on)
                app.Notifications().Register(number, this, proc, this);
            else
                app.Notifications().Unregister(number, this, proc, this);
        }
    }

    std::string savedTmp;
};

}  // namespace hosttest
