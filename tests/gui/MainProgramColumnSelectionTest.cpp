// A text drag on a two-column page made by groff: from a line of the right
// column to a later line of the same column, the text select tool selects
// and copies those lines of the right column alone (kept as
// build-asan/screenshots/VeltoPDF-column-selection.png).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;
using MainProgramColumnSelection = guitest::ProgramFixture;

// The centres of the words on page 1 as poppler places them, in page space.
std::map<std::string, std::pair<double, double>> WordCentres(const fs::path& pdf)
{
    const std::string xml = vqtest::CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf.string() + "' -");
    std::map<std::string, std::pair<double, double>> centres;
    std::smatch m;
    const std::regex page(R"re(height="([0-9.]+)")re");
    double height = 0;
    if (std::regex_search(xml, m, page))
        height = std::stod(m[1]);
    const std::regex word(R"re(xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]+)<)re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& w = *it;
        const double x = (std::stod(w[1]) + std::stod(w[3])) / 2;
        const double y = height - (std::stod(w[2]) + std::stod(w[4])) / 2;
        centres[w[5]] = {x, y};
    }
    return centres;
}

TEST_F(MainProgramColumnSelection, ADragDownTheRightColumnCopiesItsLinesAlone)
{
    // Nine lines a column on the first page, each "word" and a fruit.
    const fs::path source = dir.path() / "columns.ms";
    {
        std::string text = ".pl 2.6i\n.nr HM 0.5i\n.nr FM 0.5i\n.nr PO 1i\n.nr LL 6.5i\n.2C\n.LP\n.nf\n";
        for (const char* fruit : {"apple", "berry", "cherry", "damson", "elder", "fig", "grape", "hazel", "ivy",
                                  "juniper", "kiwi", "lemon", "mango", "nectar", "olive", "peach", "quince", "rowan"})
            text += std::string("word ") + fruit + "\n";
        std::ofstream(source) << text;
    }
    const fs::path pdf = dir.path() / "columns.pdf";
    ASSERT_EQ(std::system(("groff -ms -Tpdf '" + source.string() + "' > '" + pdf.string() + "'").c_str()), 0);
    const auto centres = WordCentres(pdf);
    ASSERT_TRUE(centres.count("kiwi") && centres.count("mango") && centres.count("berry")) << "groff's layout";
    ASSERT_GT(centres.at("kiwi").first, centres.at("berry").first + 100) << "kiwi is in the right column";

    CommentSession session(dir.path(), pdf);
    ASSERT_TRUE(session.Ready());
    session.run.Send(33094);  // the text select tool
    session.Drag(centres.at("kiwi").first - 4, centres.at("kiwi").second, centres.at("mango").first + 4,
                 centres.at("mango").second);
    guitest::KeepScreenshot("VeltoPDF-column-selection");
    session.run.Send(CVqAVAppFrame::kCmdEditCopy);
    std::string copied;
    ASSERT_TRUE(vq::ui::GetClipboardText(copied));
    for (const char* wanted : {"kiwi", "lemon", "mango"})
        EXPECT_NE(copied.find(wanted), std::string::npos) << wanted << " in: " << copied;
    for (const char* other : {"berry", "cherry", "damson", "elder", "juniper", "nectar"})
        EXPECT_EQ(copied.find(other), std::string::npos) << other << " in: " << copied;
}

}  // namespace
