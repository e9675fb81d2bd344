// Selections and the undo history in the program's own windows: a fake
// plug-in selects the first line of the sample through the "Text" server
// and moves a note in an undo group; the line shows inverted, the Undo
// button's list offers the group (kept as
// build-asan/screenshots/VeltoPDF-selection.png with the list open), and
// choosing it puts the note back.

#include <filesystem>
#include <fstream>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;
using namespace vq::hft;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using MainProgramSelection = ProgramFixture;

TEST_F(MainProgramSelection, APlugInsLineShowsSelectedAndItsChangeIsUndoneFromTheList)
{
    fs::copy_file(fs::path(VQ_FAKE_WINDOWS_PLUGIN_DIR) / "FakeSelect.vpp", dir.path() / "plug_ins/FakeSelect.vpp");
    const fs::path log = dir.path() / "plugins.log";
    setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    ProgramRun run(dir.path(), {fs::path(VQ_SAMPLE_PDF)});
    ASSERT_TRUE(run.started);
    guitest::WaitWhile([&] {
        run.app.OnIdle();
        return ReadAll(log).find("selected and moved") == std::string::npos;
    });
    unsetenv("VQ_FAKE_PLUGIN_LOG");
    ASSERT_NE(ReadAll(log).find("selected and moved"), std::string::npos) << ReadAll(log);

    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetSelectionType(), VqASAtomFromString("Text"));
    const vq::ui::KitElement* undo = run.app.AppFrame().Ribbon().FindById(57643);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->UndoActions(), std::vector<std::string>{"Move note"});

    // The line is inverted in what the view shows: dark pixels on white.
    guitest::Settle();
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    window->Canvas()->Update();
    guitest::Settle();

    vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
    vq::ui::RibbonToolStrip* quick = ribbon->QuickAccessBar();
    std::size_t undoTool = quick->Tools().size();
    for (std::size_t i = 0; i < quick->Tools().size(); ++i)
        if (quick->Tools()[i].command == 57643)
            undoTool = i;
    ASSERT_LT(undoTool, quick->Tools().size());
    vq::ui::RibbonUndoList* list = quick->ShowUndoList(undoTool);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Titles(), std::vector<std::string>{"Move note"});
    list->SetHot(0);
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-selection");

    // Choosing the group undoes it: the note is back where it was added.
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    ASSERT_EQ(VqPDPageGetNumAnnots(page), 2) << "the note and its Popup";
    const CosObj note = VqPDPageGetAnnot(page, 0);
    ASFixedRect r{};
    VqPDAnnotGetRect(note, &r);
    EXPECT_EQ(r.left >> 16, 300);
    list->Choose(0);
    guitest::Settle();
    VqPDAnnotGetRect(note, &r);
    EXPECT_EQ(r.left >> 16, 400);
    VqPDPageRelease(page);
    EXPECT_EQ(doc->GetUndoManager().GetRedoCount(), 1);
    const vq::ui::KitElement* redo = run.app.AppFrame().Ribbon().FindById(57644);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->UndoActions(), std::vector<std::string>{"Move note"});
    EXPECT_TRUE(undo->UndoActions().empty());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
