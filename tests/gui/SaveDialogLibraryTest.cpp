// The save dialog offered to outside programs, through the GUI layer's
// dialog hook: what the caller passes reaches the dialog, the answer comes
// back as text, and every way the call can go wrong gives the caller's
// documented answer instead of a crash.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/VqUiCommonDialogs.h"
#include "savedialog/SaveDialog.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

struct SaveCall {
    const char* folder = "/home/user/Documents";
    const char* name = "Report";
    const char* title = "Save the report as PDF";
    const char* defext = "pdf";
    const char* filter = "PDF|*.pdf|All|*.*";

    const char* Run() { return veltosd::ShowSaveDialog(&folder, &name, &title, &defext, &filter); }
};

class SaveDialogLibrary : public guitest::GuiTest {};

TEST_F(SaveDialogLibrary, HandsTheCallersTextsToTheSaveDialogAndReturnsTheChoice)
{
    struct Case {
        const char* name;
        SaveCall call;
        vq::ui::FileDialogOptions expected;
    };
    auto options = [](const char* folder, const char* initial, const char* title, const char* ext, const char* filter) {
        vq::ui::FileDialogOptions o;
        o.folder = folder;
        o.initialName = initial;
        o.title = title;
        o.defaultExtension = ext;
        o.filter = filter;
        return o;
    };
    const Case cases[] = {
        {"every text given", SaveCall{},
         options("/home/user/Documents", "Report", "Save the report as PDF", "pdf", "PDF|*.pdf|All|*.*")},
        {"null texts count as empty (the dialog's own defaults)",
         SaveCall{nullptr, nullptr, nullptr, nullptr, nullptr}, options("", "", "", "", "")},
        {"empty texts", SaveCall{"", "", "", "", ""}, options("", "", "", "", "")},
        {"an extension written with its dot", SaveCall{"/tmp", "a", "T", ".docx", "Word|*.docx"},
         options("/tmp", "a", "T", "docx", "Word|*.docx")},
        {"one pair of description and pattern", SaveCall{"/tmp", "", "T", "", "Text|*.txt"},
         options("/tmp", "", "T", "", "Text|*.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::ui::FileDialogOptions seen;
        int shown = 0;
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            seen = o;
            ++shown;
            paths = {"/chosen/place/report.pdf"};
            return true;
        });
        SaveCall call = c.call;
        const char* answer = call.Run();
        vq::ui::SetFileDialogHook({});
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(answer, "/chosen/place/report.pdf");
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(seen.save);
        // Replacing a file is not asked about.
        EXPECT_FALSE(seen.overwritePrompt);
        EXPECT_FALSE(seen.multiple);
        EXPECT_EQ(seen.folder, c.expected.folder);
        EXPECT_EQ(seen.initialName, c.expected.initialName);
        EXPECT_EQ(seen.title, c.expected.title);
        EXPECT_EQ(seen.defaultExtension, c.expected.defaultExtension);
        EXPECT_EQ(seen.filter, c.expected.filter);
    }
}

TEST_F(SaveDialogLibrary, CancelFailuresAndBadArgumentsGiveTheDocumentedAnswers)
{
    // Cancel, and a dialog that answers OK without a path: "nothing".
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK without a path" : "cancel");
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths.clear();
            return ok;
        });
        SaveCall call;
        const char* answer = call.Run();
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(answer, "nothing");
    }
    // A failure inside: null, no message.
    vq::ui::SetFileDialogHook([](const vq::ui::FileDialogOptions&, std::vector<std::string>&) -> bool {
        throw std::runtime_error("the dialog broke");
    });
    SaveCall broken;
    EXPECT_EQ(broken.Run(), nullptr);
    EXPECT_TRUE(messages.empty());

    // A null argument address is a failure, wherever it stands; the dialog
    // is not shown.
    int shown = 0;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        ++shown;
        paths = {"/x.pdf"};
        return true;
    });
    const char* text = "t";
    const char** good = &text;
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE("null address of argument " + std::to_string(missing + 1));
        const char** a[5] = {good, good, good, good, good};
        a[missing] = nullptr;
        EXPECT_EQ(veltosd::ShowSaveDialog(a[0], a[1], a[2], a[3], a[4]), nullptr);
    }
    EXPECT_EQ(shown, 0);
}

TEST_F(SaveDialogLibrary, TheAnswerOutlivesTheDialogUntilTheNextCall)
{
    // The dialog's own strings are gone once it returns: the caller reads a
    // copy of the library's (AddressSanitizer sees a read of freed memory).
    auto answerWith = [](const std::string& path) {
        vq::ui::SetFileDialogHook([path](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {path};
            return true;
        });
        SaveCall call;
        const char* answer = call.Run();
        vq::ui::SetFileDialogHook({});
        return answer;
    };
    const std::string longPath = "/docs/" + std::string(3000, 'r') + ".pdf";
    const char* first = answerWith(longPath);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), longPath);
    const char* second = answerWith("/short.pdf");
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "/short.pdf");
}

}  // namespace
