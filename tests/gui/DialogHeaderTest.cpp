// The dialog header: attaching grows the dialog and moves its controls below
// the strip; the height follows the fonts and the icon; the setters clamp;
// painting fills the strip and draws the grey bottom line.

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>

#include "tests/gui/GuiTestSupport.h"

namespace {

using DialogHeaderTest = guitest::GuiTest;

TEST_F(DialogHeaderTest, AttachingGrowsTheDialogAndMovesItsControlsBelowTheHeader)
{
    // The dialog owns the two buttons as its wx children. They start at unrelated places so that
    // one common offset has to explain both new positions.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Velto PDF Preferences", wxDefaultPosition, wxSize(300, 200));
    auto* button = new wxButton(dialog, 1, "OK", wxPoint(10, 20), wxSize(60, 30));
    auto* cancel = new wxButton(dialog, 2, "Cancel", wxPoint(100, 150), wxSize(60, 30));
    dialog->Show();
    guitest::Settle();
    // The exact numbers below build on this starting size, so a mismatch ends the test here.
    ASSERT_EQ(dialog->GetSize(), wxSize(300, 200)) << "the virtual display has no window frames";

    auto* header = new CBPDialogHeader;
    header->AttachToDialog(dialog);
    header->ShiftDialogControls(dialog);
    header->SetTitle("General");
    header->SetDescription("Settings that apply to the whole program.");
    guitest::Settle();

    // The height grows by the header's 80 pixels, 200 + 80 = 280, and the width stays.
    EXPECT_EQ(dialog->GetSize(), wxSize(300, 280));
    EXPECT_EQ(header->GetParent(), dialog);
    EXPECT_EQ(header->GetPosition(), wxPoint(-1, -1));
    EXPECT_EQ(header->GetSize(), wxSize(300, 80));
    // Both controls move by (1, 81), the header height plus one pixel down and one pixel right:
    // (10, 20) becomes (11, 101) and (100, 150) becomes (101, 231).
    EXPECT_EQ(button->GetPosition(), wxPoint(11, 101));
    EXPECT_EQ(button->GetSize(), wxSize(60, 30)) << "controls keep their size";
    EXPECT_EQ(cancel->GetPosition(), wxPoint(101, 231));
    EXPECT_EQ(header->GetId(), 0);
}

TEST_F(DialogHeaderTest, HeightIsTheLargestOfMinimumIconAndText)
{
    CBPDialogHeader header;
    EXPECT_EQ(header.HeaderHeight(), 80);
    // The argument is the minimum height, and the largest of the three needs wins: 80 against 56
    // and 54.
    header.CalcHeight(80);
    EXPECT_EQ(header.HeaderHeight(), 80) << "icon needs 56 and text 54 with the defaults";
    header.SetFontHeights(40, 30);
    header.CalcHeight(80);
    EXPECT_EQ(header.HeaderHeight(), 96);  // 40 + 30 + 24 + 2
    header.SetFontHeights(10, 10);
    // With the minimum lowered to 20 the text needs 10 + 10 + 24 + 2 = 46, so the icon's 56
    // decides. The drop from 96 also shows that each call computes the height afresh instead of
    // only growing it.
    header.CalcHeight(20);
    EXPECT_EQ(header.HeaderHeight(), 56) << "the icon's need";
}

TEST_F(DialogHeaderTest, SettersClampTheirValues)
{
    CBPDialogHeader header;
    header.SetFontHeights(5, 8);
    EXPECT_EQ(header.TitleFontHeight(), 10);
    EXPECT_EQ(header.DescriptionFontHeight(), 10);
    header.SetIconPosition(0, 1);
    EXPECT_EQ(header.IconLeft(), 2);
    EXPECT_EQ(header.IconTop(), 2);
    header.SetTextPosition(-5, 0);
    EXPECT_EQ(header.TextLeft(), 2);
    // An alignment out of range becomes 0, not the nearest valid value. Setting 2 before -1 proves
    // that a bad value also replaces a good one already stored.
    header.SetAlignment(7);
    EXPECT_EQ(header.GetAlignment(), 0);
    header.SetAlignment(2);
    EXPECT_EQ(header.GetAlignment(), 2);
    header.SetAlignment(-1);
    EXPECT_EQ(header.GetAlignment(), 0);
}

TEST_F(DialogHeaderTest, TextStartsBesideTheIconAreaEvenWithoutAnIcon)
{
    CBPDialogHeader header;
    EXPECT_EQ(header.TextRectLeft(), 16 + 16 + header.IconWidth());
    // The icon width can differ between systems, so the literal 16 + 16 + 32 = 64 is checked only
    // where it applies.
    if (header.IconWidth() == 32) {
        EXPECT_EQ(header.TextRectLeft(), 64);
    }
}

TEST_F(DialogHeaderTest, AttachingToADialogWithoutWindowChangesNothing)
{
    // A default-constructed wxDialog has no native window yet, so the header gets no handle and
    // keeps its initial height, as it does for a null dialog.
    wxDialog unmade;  // constructed, not created
    CBPDialogHeader header;
    header.AttachToDialog(&unmade);
    header.ShiftDialogControls(&unmade);
    header.AttachToDialog(nullptr);
    EXPECT_EQ(header.GetHandle(), nullptr);
    EXPECT_EQ(header.HeaderHeight(), 80);
}

TEST_F(DialogHeaderTest, PaintFillsTheBackgroundAndDrawsTheGreyBottomLine)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxSize(300, 200));
    dialog->Show();
    auto* header = new CBPDialogHeader;
    header->SetBackgroundColor(wxColour(255, 255, 255));
    header->AttachToDialog(dialog);
    header->SetTitle("A title long enough to need a second line that must never be shown at all");
    guitest::Settle();

    wxBitmap target(300, 80, 24);
    {
        wxMemoryDC dc(target);
        // Black underneath makes any pixel that Paint leaves untouched fail the white checks.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // The inner scope ends the memory DC here, which releases the bitmap before it is
        // converted to an image.
        header->Paint(dc);
    }
    const wxImage image = target.ConvertToImage();
    const auto rgb = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX);
    };
    const wxString white = "#FFFFFF";
    EXPECT_EQ(rgb(5, 5), white) << "background";
    EXPECT_EQ(rgb(0, 79), white) << "the line starts at x = 1";
    EXPECT_EQ(rgb(1, 79), "#C8C8C8");
    EXPECT_EQ(rgb(299, 79), "#C8C8C8");
    EXPECT_EQ(rgb(150, 78), white) << "the line is one pixel high";
    // The title box is one title line tall (from y 12 to 27): nothing of a
    // second line shows between it and the description's place.
    bool inked = false;
    bool secondLine = false;
    for (int x = header->TextRectLeft(); x < 300 - 12; ++x) {
        for (int y = 12; y < 27; ++y)
            inked = inked || rgb(x, y) != white;
        // No description is set, so these rows must stay blank. The scan stops before row 78,
        // checked above, and the grey line in row 79.
        for (int y = 28; y < 78; ++y)
            secondLine = secondLine || rgb(x, y) != white;
    }
    EXPECT_TRUE(inked) << "the title's first line is drawn";
    EXPECT_FALSE(secondLine);
}

}  // namespace
