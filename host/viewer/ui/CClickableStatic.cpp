/*
 * Joins three steps on a left click: ask the app for its active document, have the core turn that
 * document's file into display text, and pass the text to the file manager. The document is looked
 * up anew on each click, so the label stores no path.
 */
#include "host/viewer/ui/CClickableStatic.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "platform/ui/VqUiServices.h"

CClickableStatic::CClickableStatic(wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxStaticText(parent, id, text, pos, size, style)
{
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_LEFT_DOWN, &CClickableStatic::OnLeftDown, this);
}

std::string CClickableStatic::ActiveDocumentPath()
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    if (!doc)
        return {};
    std::string text;
    // The core's own name of the file, as the document was opened.
    VqAVGuardedCall([&] {
        VqASFile file = vq::hft::VqPDDocGetFile(doc->GetPDDoc());
        VqASPathName path = vq::hft::VqASFileAcquirePathName(file);
        VqASFileSys fileSys = vq::hft::VqASFileGetFileSys(file);
        char* display = vq::hft::VqASFileSysDisplayStringFromPath(fileSys, path);
        // The display string is the core's allocation: it is copied into text, then given back
        // with VqASMemFree. On null, text stays empty and OnLeftDown reveals nothing.
        if (display) {
            text = display;
            vq::hft::VqASMemFree(display);
        }
        // The path is released through the file system it was acquired with, once the display
        // string no longer needs it.
        vq::hft::VqASFileSysReleasePath(fileSys, path);
    });
    return text;
}

void CClickableStatic::OnLeftDown(wxMouseEvent& event)
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app || !app->ActiveDocument())
        return;
    const std::string path = ActiveDocumentPath();
    if (!path.empty())
        vq::ui::RevealInFileManager(path);
    event.Skip();
}

wxSize CClickableStatic::SizeToText(bool verticalCentre, bool horizontalCentre)
{
    wxClientDC dc(this);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    const wxSize text = dc.GetTextExtent(GetLabelText());
    const wxSize grown(text.x + 6, text.y + 6);
    const wxSize old = GetSize();
    if (!verticalCentre && !horizontalCentre) {
        SetSize(grown);
        return grown;
    }
    // Half the size difference moves the corner, so the centre stays put: a width going from 100
    // to 60 moves x right by 20, one going from 100 to 120 moves it left by 10.
    wxPoint at = GetPosition();
    if (horizontalCentre)
        at.x += (old.x - grown.x) / 2;
    if (verticalCentre)
        at.y += (old.y - grown.y) / 2;
    SetSize(wxRect(at, grown));
    return grown;
}
