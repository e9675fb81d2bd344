// Formwise's forms in the test's process under a real window manager, used
// with the display's own keys and mouse: an FDF file the form viewer
// exported, its values changed, opens its form with them; a field filled in
// and saved; the form mailed through the desktop's mail helper and handed to
// the main program, both fakes that log what they were given; and a file
// without fields offered to the main program (kept as
// build-asan/screenshots/Formwise-form.png and Formwise-not-a-form.png).

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "formfiller/app/CFormView.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CFormwiseDialogs.h"
#include "host/app/CVqAVAppFrame.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::FormwiseRun;
using guitest::Settle;
using guitest::WaitWhile;

constexpr unsigned kFormsScriptTimer = 82;

std::string FwsReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FwsQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether a process of ours runs program: its command line names it.
bool FwsRunning(const fs::path& program)
{
    bool found = false;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const std::string cmdline = FwsReadAll(fs::path("/proc") / entry->d_name / "cmdline");
            if (cmdline.find(program.string() + '\0') != std::string::npos)
                found = true;
        }
        closedir(proc);
    }
    return found;
}

class MainProgramFormwiseForms : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        env.Set("XDG_STATE_HOME", (dir.path() / "state").string());
        env.Set("VELTOPDF_CONFIG_DIR", (dir.path() / "config").string());
        // The fakes first on the path; the main program's at "exepath" too.
        fs::create_directories(bin);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        env.Set("PATH", bin.string() + ":" + path);
        Script(bin / "xdg-email",
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + FwsQuoted(mailLog.string() + ".part") +
                   "\nwhile [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then cp \"$2\" " +
                   FwsQuoted(mailLog.string() + ".pdf") + "; fi; shift; done\nmv " + FwsQuoted(mailLog.string() + ".part") +
                   " " + FwsQuoted(mailLog) + "\n");
        // The main program stays until told (or a minute has passed), so
        // the test sees it running.
        Script(mainProgram, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + FwsQuoted(mainLog.string() + ".part") +
                                "\nmv " + FwsQuoted(mainLog.string() + ".part") + " " + FwsQuoted(mainLog) +
                                "\ni=0\nwhile [ ! -e " + FwsQuoted(release) + " ] && [ $i -lt 600 ]; do sleep 0.1; "
                                "i=$((i+1)); done\n");
        vq::sys::Value value;
        value.type = vq::sys::ValueType::String;
        value.text = mainProgram.string();
        ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::LocalMachine, CVqAVAppFrame::kInstallKey, "exepath", value));
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    void TearDown() override
    {
        vq::ui::KillTimer(kFormsScriptTimer);
        std::ofstream(release).put('\n');
        ProgramFixture::TearDown();
    }

    static void Script(const fs::path& path, const std::string& body)
    {
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }

    // What qpdf reads of the form's fields.
    static std::string FieldsJson(const fs::path& form)
    {
        return vqtest::CommandOutput("qpdf --json --json-key=acroform " + FwsQuoted(form));
    }

    // The frame has the keys: the window manager made it the active window.
    static bool FrameActive()
    {
        const unsigned long frame = vqtest::WindowManager::Titled(CFormFillerApp::kTitle, false);
        return frame != 0 && vqtest::WindowManager::Active() == frame;
    }

    // Chooses path in the Open dialog; waits for its tab to show it.
    static ::testing::AssertionResult OpenFromDialog(FormwiseRun& run, const fs::path& path)
    {
        vq::ui::SetFileDialogHook([path](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {path.string()};
            return true;
        });
        const std::size_t before = run.TabCount();
        const std::string failed = run.ChooseFromApplicationMenu("Open...");
        vq::ui::SetFileDialogHook({});
        if (!failed.empty())
            return ::testing::AssertionFailure() << failed;
        if (!WaitWhile([&] { return run.TabCount() <= before || !run.AllOpen(); }))
            return ::testing::AssertionFailure() << path << " did not open in a tab of its own";
        return ::testing::AssertionSuccess();
    }

    const fs::path bin = dir.path() / "bin";
    const fs::path mainProgram = bin / "VeltoPDF";
    const fs::path mailLog = dir.path() / "mail.txt";
    const fs::path mainLog = dir.path() / "main program.txt";
    const fs::path release = dir.path() / "main program may end";
    guitest::ScopedEnvironment env;
    vqtest::WindowManager wm;
};

TEST_F(MainProgramFormwiseForms, DataFileSaveMailMainProgramAndNotAForm)
{
    const fs::path form = Copy("forms/writer-form.pdf", dir.path() / "my forms" / "form.pdf");
    const fs::path fdf = dir.path() / "my forms" / "data.fdf";
    wxUIActionSimulator person;

    // The form viewer exports the form's data; the name and the city are
    // changed by hand, keeping every offset.
    {
        FormwiseRun run({form});
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(WaitWhile([&] { return run.TabCount() < 1 || !run.AllOpen(); })) << "form.pdf did not open";
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {fdf.string()};
            return true;
        });
        run.Send(kFwCmdExport);
        vq::ui::SetFileDialogHook({});
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    std::string data = FwsReadAll(fdf);
    ASSERT_EQ(data.rfind("%FDF-1.2", 0), 0u) << data.substr(0, 80);
    const std::size_t name = data.find("/T (name)");
    ASSERT_NE(name, std::string::npos) << data;
    const std::size_t value = data.find("/V <FEFF>", name);
    ASSERT_NE(value, std::string::npos) << data;
    data.replace(value, 9, "/V (Jane)");
    const std::size_t city = data.find("/T (city)");
    ASSERT_NE(city, std::string::npos) << data;
    const std::size_t cityValue = data.find("/V <FEFF>", city);
    ASSERT_NE(cityValue, std::string::npos) << data;
    data.replace(cityValue, 9, "/V (Rome)");
    std::ofstream(fdf, std::ios::binary) << data;

    FormwiseRun run({fdf});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(WaitWhile([&] { return run.TabCount() < 1 || !run.AllOpen(); })) << "data.fdf did not open";
    EXPECT_EQ(run.TabText(0), "data.fdf");
    EXPECT_EQ(run.ViewOf(0)->Form().PdfPath(), form.string());
    EXPECT_EQ(run.FieldValue(0, "name"), "Jane");
    EXPECT_EQ(run.FieldValue(0, "city"), "Rome");
    ASSERT_TRUE(WaitWhile([] { return !FrameActive(); })) << "the frame never became the active window";

    // The check box ticked with the field tool; Ctrl+S saves.
    person.Char('r', wxMOD_CONTROL);
    Settle();
    const std::string unticked = run.FieldValue(0, "agree");
    run.ClickAt(run.FieldOnScreen(0, "agree"));
    ASSERT_TRUE(WaitWhile([&] { return run.FieldValue(0, "agree") == unticked; })) << "the click did not tick the box";
    const std::string ticked = run.FieldValue(0, "agree");
    Settle();
    guitest::KeepScreenshot("Formwise-form");
    person.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitWhile([&] { return FieldsJson(form).find(ticked) == std::string::npos; }))
        << "not saved: " << FieldsJson(form);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check " + FwsQuoted(form)))
        << vqtest::CommandOutput("qpdf --check " + FwsQuoted(form) + " 2>&1");
    const std::string json = FieldsJson(form);
    for (const std::string& shown : {std::string("\"u:Jane\""), std::string("\"u:Rome\""), "\"/" + ticked + "\""})
        EXPECT_NE(json.find(shown), std::string::npos) << shown << " in " << json;
    const std::string text = vqtest::CommandOutput("pdftotext " + FwsQuoted(form) + " -");
    for (const char* shown : {"Jane", "Rome"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The form itself mailed: as "RE: form.pdf" with the stored bytes.
    ASSERT_TRUE(OpenFromDialog(run, form));
    const std::size_t formTab = run.TabCount() - 1;
    EXPECT_EQ(run.TabText(formTab), "form.pdf");
    ASSERT_EQ(run.ChooseFromApplicationMenu("Send", "E-mail"), "");
    ASSERT_TRUE(WaitWhile([&] { return !fs::exists(mailLog); })) << "the mail helper did not start";
    const std::string args = FwsReadAll(mailLog);
    EXPECT_NE(args.find("--subject\nRE: form.pdf\n"), std::string::npos) << args;
    const std::size_t attach = args.find("--attach\n");
    ASSERT_NE(attach, std::string::npos) << args;
    EXPECT_EQ(args.find("--attach\n", attach + 1), std::string::npos) << "more than one attachment: " << args;
    const std::string attached = args.substr(attach + 9, args.find('\n', attach + 9) - attach - 9);
    EXPECT_EQ(fs::path(attached).filename(), "form.pdf") << args;
    EXPECT_TRUE(vqtest::CommandSucceeds("cmp " + FwsQuoted(form) + " " + FwsQuoted(mailLog.string() + ".pdf")));

    // Edit in the main program: it gets the path, blank and all, as one
    // argument, and the tab goes only once it runs.
    wxWindow* tab = run.Tabs()->GetPage(formTab);
    bool startedFirst = false;
    bool gone = false;
    tab->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != tab)
            return;
        gone = true;
        startedFirst = fs::exists(mainLog) || FwsRunning(mainProgram);
    });
    ASSERT_EQ(run.ChooseFromApplicationMenu("Save", "Open PDF for Editing"), "");
    ASSERT_TRUE(WaitWhile([&] { return !gone; })) << "the tab stayed";
    EXPECT_TRUE(startedFirst) << "the tab went before the main program ran";
    ASSERT_TRUE(WaitWhile([&] { return !fs::exists(mainLog); })) << "the main program did not start";
    EXPECT_EQ(FwsReadAll(mainLog), form.string() + "\n");
    std::ofstream(release).put('\n');
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Without the main program: a message, and the tab stays.
    fs::remove(mainProgram);
    ASSERT_TRUE(OpenFromDialog(run, form));
    const std::size_t tabs = run.TabCount();
    ASSERT_EQ(run.ChooseFromApplicationMenu("Save", "Open PDF for Editing"), "");
    ASSERT_TRUE(WaitWhile([&] { return messages.empty(); })) << "nothing said";
    EXPECT_NE(messages[0].find("cannot be started"), std::string::npos) << messages[0];
    Settle();
    EXPECT_EQ(run.TabCount(), tabs);
    messages.clear();

    // A document without fields: the question whether the main program
    // should have it; No keeps it here.
    const fs::path plain = dir.path() / "plain.pdf";
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        b.Section("/Root 1 0 R");
        std::ofstream(plain, std::ios::binary) << b.Bytes();
    }
    bool asked = false;
    guitest::Script script(kFormsScriptTimer);
    script.Then([] { return guitest::Shown<CNotFormDlg>(); },
                [&](wxWindow* w) {
                    asked = true;
                    WaitWhile([&] {
                        const unsigned long d = vqtest::WindowManager::Titled(CFormFillerApp::kTitle, true);
                        return !(d && vqtest::WindowManager::Active() == d);
                    });
                    Settle();
                    guitest::KeepScreenshot("Formwise-not-a-form");
                    person.Char(WXK_ESCAPE);
                    if (!WaitWhile([&] { return static_cast<wxDialog*>(w)->IsModal(); })) {
                        ADD_FAILURE() << "Escape did not answer the question";
                        static_cast<wxDialog*>(w)->EndModal(wxID_CANCEL);
                    }
                });
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {plain.string()};
        return true;
    });
    ASSERT_EQ(run.ChooseFromApplicationMenu("Open..."), "");
    ASSERT_TRUE(WaitWhile([&] { return !script.Done(); })) << "no question";
    EXPECT_TRUE(asked);
    ASSERT_TRUE(WaitWhile([&] { return run.TabCount() <= tabs || !run.AllOpen(); })) << "plain.pdf did not stay open";
    EXPECT_EQ(run.TabText(run.TabCount() - 1), "plain.pdf");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
