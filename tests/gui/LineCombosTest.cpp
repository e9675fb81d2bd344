// The watermark design dialogs' line lists: the width list's choice by
// value, and what an entry draws (nothing while the list is disabled, the
// highlight colours on the selected entry).

#include "plugins/marks/ui/LineCombos.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include "tests/gui/GuiTestSupport.h"

// Named: the test sources are compiled together.
namespace line_combos_test {

class LineCombos : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Lines");
        width = new marks::CBorderWidthCombo(frame, 1036, wxPoint(0, 0), wxSize(120, 24));
        style = new marks::CLineStyleCombo(frame, 1037, wxPoint(0, 30), wxSize(120, 24));
        underline = new marks::CUnderlineCombo(frame, 1077, wxPoint(0, 60), wxSize(120, 24));
    }

    // The entry drawn on white: how many pixels are not white, and whether
    // any pixel has the colour.
    struct Drawn {
        int inked = 0;
        bool has = false;
    };
    static Drawn Draw(const marks::CMarkLineCombo& combo, int item, bool selected, const wxColour& colour)
    {
        wxBitmap bitmap(120, 10);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            combo.DrawEntry(dc, wxRect(0, 0, 120, 10), item, selected);
        }
        const wxImage image = bitmap.ConvertToImage();
        Drawn d;
        const wxColour back = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const wxColour p(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
                if (p != *wxWHITE && p != back)
                    ++d.inked;
                if (p == colour)
                    d.has = true;
            }
        return d;
    }

    wxFrame* frame = nullptr;
    marks::CBorderWidthCombo* width = nullptr;
    marks::CLineStyleCombo* style = nullptr;
    marks::CUnderlineCombo* underline = nullptr;
};

TEST_F(LineCombos, TheWidthListChoosesByExactValueAndOthersTakeTheFirst)
{
    EXPECT_EQ(width->GetCount(), 12u);
    EXPECT_EQ(style->GetCount(), 5u);
    EXPECT_EQ(underline->GetCount(), 7u);
    EXPECT_EQ(width->GetString(11), "11") << "the texts are the indexes";
    width->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(width->GetWidth(), 0) << "no selection";
    const struct {
        double value;
        int item;
        double width;
    } rows[] = {{0, 0, 0.1}, {0.3, 0, 0.1}, {0.5, 2, 0.5}, {2.5, 7, 2.5}, {6, 11, 6}};
    for (const auto& r : rows) {
        width->SelectWidth(r.value);
        EXPECT_EQ(width->GetSelection(), r.item) << r.value;
        EXPECT_DOUBLE_EQ(width->GetWidth(), r.width) << r.value;
    }
}

TEST_F(LineCombos, EntriesDrawTheirSampleInTheTextColourAndNothingWhileDisabled)
{
    const wxColour highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const wxColour windowText = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    for (marks::CMarkLineCombo* combo : {static_cast<marks::CMarkLineCombo*>(style),
                                         static_cast<marks::CMarkLineCombo*>(underline)}) {
        const Drawn plain = Draw(*combo, 1, false, windowText);
        EXPECT_GT(plain.inked, 20);
        EXPECT_TRUE(plain.has);
        EXPECT_TRUE(Draw(*combo, 1, true, highlightText).has) << "the selected entry in the highlight text colour";
        combo->Enable(false);
        EXPECT_EQ(Draw(*combo, 1, false, windowText).inked, 0) << "a disabled list draws no sample";
        combo->Enable(true);
    }
    // Double and thick underlines draw three rows or two; none writes its
    // word instead.
    EXPECT_GT(Draw(*underline, 3, false, windowText).inked, Draw(*underline, 1, false, windowText).inked);
    EXPECT_GT(Draw(*underline, 0, false, windowText).inked, 0);
    // The width samples keep their own greys, selected or not.
    EXPECT_TRUE(Draw(*width, 0, true, wxColour(0xC0, 0xC0, 0xC0)).has);
    EXPECT_GT(Draw(*width, 11, false, windowText).inked, Draw(*width, 8, false, windowText).inked);
}

}  // namespace line_combos_test
