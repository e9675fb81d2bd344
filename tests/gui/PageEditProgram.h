#pragma once
// What the page-edit window tests share: the Insert tab's Pages panel, the
// shown page dialog by its title, and the "Marker n" pages poppler reads.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "tests/support/CommandOutput.h"

namespace guitest {

inline constexpr const char* kInsertTab = "AVRibbon:Categories:Insert";
inline constexpr const char* kPageEditPanel = "AVRibbon:Panel:PageEdit";

// The numbers of the "Marker n" texts of a file, page after page.
inline std::vector<int> Markers(const std::filesystem::path& pdf)
{
    const std::string text = vqtest::CommandOutput("pdftotext '" + pdf.string() + "' - 2>&1");
    std::vector<int> out;
    const std::regex marker("Marker (\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), marker); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

// The dialog of that title, shown; null when none is.
inline wxWindow* ShownDialog(const char* title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == title)
            return d;
    return nullptr;
}

}  // namespace guitest
