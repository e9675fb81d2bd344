#include "platform/ui/VqUiPrinting.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <memory>

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/paper.h>

#include "platform/print/VqPrintDevice.h"

namespace vq::ui {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace

Printout::Printout(const std::string& title, int pageCount)
    : wxPrintout(wxString::FromUTF8(title)), mPageCount(pageCount)
{
}

bool Printout::HasPage(int page) { return page >= 1 && page <= mPageCount; }

void Printout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *pageFrom = mPageCount > 0 ? 1 : 0;
    *maxPage = *pageTo = mPageCount;
}

bool Printout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (!dc)
        return false;
    void* native = dc->GetImpl()->GetCairoContext();
    if (!native && dc->GetGraphicsContext())
        native = dc->GetGraphicsContext()->GetNativeContext();
    auto* cr = static_cast<cairo_t*>(native);
    if (!cr)
        return false;
    int widthMm = 0;
    int heightMm = 0;
    GetPageSizeMM(&widthMm, &heightMm);
    // The printing surfaces (PDF, PostScript) count in points; the device
    // context's own scale and margins are set aside for the page.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const bool ok = DrawPage(page, cr, widthMm * kPointsPerMm, heightMm * kPointsPerMm);
    cairo_restore(cr);
    return ok;
}

bool PrintToFile(wxPrintout& printout, const std::string& path)
{
    // The file is written by the printing layer's file device (cairo's own
    // PDF or PostScript surface, the surfaces the desktop's printing writes
    // for its print-to-file printer), without asking for a printer: a job
    // without a person at the screen would otherwise wait for the printer
    // list.
    const wxPrintData defaults;
    const wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(defaults.GetPaperId());
    const wxSize tenthsMm = paper ? paper->GetSize() : wxSize(2100, 2970);
    const double widthPt = tenthsMm.x / 10.0 * kPointsPerMm;
    const double heightPt = tenthsMm.y / 10.0 * kPointsPerMm;
    vq::print::FileDevice device(path);
    if (!device.StartDoc(printout.GetTitle().utf8_string()))
        return false;
    int printed = 0;
    bool ok = true;
    {
        wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(device.Context());
        if (!gc)
            return false;
        wxGCDC dc(gc);
        // One device pixel is one point.
        const int w = static_cast<int>(widthPt + 0.5);
        const int h = static_cast<int>(heightPt + 0.5);
        printout.SetDC(&dc);
        printout.SetPPIScreen(72, 72);
        printout.SetPPIPrinter(72, 72);
        printout.SetPageSizePixels(w, h);
        printout.SetPaperRectPixels(wxRect(0, 0, w, h));
        printout.SetPageSizeMM(tenthsMm.x / 10, tenthsMm.y / 10);
        printout.OnPreparePrinting();
        int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
        printout.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        printout.OnBeginPrinting();
        ok = printout.OnBeginDocument(fromPage, toPage);
        for (int page = fromPage; ok && page <= toPage && printout.HasPage(page); ++page) {
            ok = device.StartPage(widthPt, heightPt) != nullptr;
            ok = ok && printout.OnPrintPage(page);
            ok = device.EndPage() && ok;
            ++printed;
        }
        if (printed)
            printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
    }
    if (!ok || printed == 0) {
        device.Abort();
        return false;
    }
    return device.EndDoc();
}

bool PrintWithDialog(wxWindow* parent, wxPrintout& printout)
{
    wxPrinter printer;
    return printer.Print(parent, &printout, true);
}

}  // namespace vq::ui
