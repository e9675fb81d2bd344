// The folder chooser as callers see it: the folder it opens on, the chosen
// folder on OK, and the old text kept on cancel or when nothing with a path
// was chosen.

#include <string>

#include "platform/ui/VqUiCommonDialogs.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

class FolderDialog : public guitest::GuiTest {};

TEST_F(FolderDialog, OkTakesTheChosenFolderAndCancelKeepsTheText)
{
    struct Case {
        const char* name;
        bool ok;
        std::string chosen;
        bool answer;
        std::string path;
    } cases[] = {
        {"chosen", true, "/data/parts", true, "/data/parts"},
        {"cancelled", false, "/data/parts", false, "/home/me/split"},
        {"no path chosen", true, "", false, "/home/me/split"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string started;
        vq::ui::SetFolderDialogHook([&](const std::string& start, std::string& chosen) {
            started = start;
            chosen = c.chosen;
            return c.ok;
        });
        std::string path = "/home/me/split";
        EXPECT_EQ(vq::ui::RunFolderDialog(nullptr, "Choose a folder", path), c.answer);
        EXPECT_EQ(started, "/home/me/split");
        EXPECT_EQ(path, c.path);
    }
}

}  // namespace
