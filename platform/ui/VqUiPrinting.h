#pragma once
// Printing over the desktop's printing system (GTK, with CUPS for real
// printers). A printout draws its pages either through the toolkit's device
// context or, for the page renderer, straight on the cairo context behind it.
// Output can go to a PDF or PostScript file without any dialog, which is how
// tests read back what was printed.

#include <string>

#include <wx/print.h>

typedef struct _cairo cairo_t;

namespace vq::ui {

class Printout : public wxPrintout {
public:
    Printout(const std::string& title, int pageCount);

    // Draws page (1-based) on the sheet's cairo context, in points from the
    // sheet's top-left corner; the sheet is widthPt by heightPt. False stops
    // the job.
    virtual bool DrawPage(int page, cairo_t* cr, double widthPt, double heightPt) = 0;

    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

private:
    int mPageCount;
};

// Prints to path: a PostScript file when the name ends in ".ps", else PDF.
// No dialog is shown. False when the job fails or prints nothing.
bool PrintToFile(wxPrintout& printout, const std::string& path);
// Shows the desktop's print dialog and prints; false when cancelled or failed.
bool PrintWithDialog(wxWindow* parent, wxPrintout& printout);

}  // namespace vq::ui
