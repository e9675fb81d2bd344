/*
 * Builds a child strip that shows a file path as a label and lets the user replace it only through
 * a file dialog. Creation measures a dialog template and places a caption, the path display and a
 * Browse button from it. The path lives in a string apart from the controls, so it can be set
 * before they exist. A path picked by browsing is stored, shown and then announced to the parent
 * as a button event.
 */
#include "Libraries/ZURid/Utilities/ui/CBPSpecFileNoEditDlg.h"

#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/model/VqUiDialogUnits.h"

namespace ZURID_NS {
namespace {

using vq::ui::ControlKind;

// The path ends at unit 135 and the button starts at 141; layout widens one and shifts the other
// equally, so this gap stays.
constexpr vq::ui::ControlTemplate kStripControls[] = {
    {kBPSpecFileLabelId, ControlKind::Label, "File:", {0, 2, 16, 8}, vq::ui::kStyleNone},
    {kBPSpecFilePathId, ControlKind::Label, "", {22, 2, 113, 8}, vq::ui::kStyleNone},
    {kBPSpecFileBrowseId, ControlKind::DefaultButton, "&Browse...", {141, 0, 50, 14}, vq::ui::kStyleNone},
};

constexpr vq::ui::DialogTemplate kStripTemplate = {
    kBPSpecFileTemplateId, nullptr, "MS Shell Dlg", 8, 192, 14, vq::ui::kDialogChild,
    kStripControls, std::size(kStripControls)};

// The placeholder, loaded again each time a strip is created.
std::string gNoFileText;

}  // namespace

const vq::ui::DialogTemplate& BPSpecFileTemplate() { return kStripTemplate; }

CBPSpecFileNoEditDlg::CBPSpecFileNoEditDlg(const char* path) : mPath(path ? path : "") {}

CBPSpecFileNoEditDlg::~CBPSpecFileNoEditDlg() = default;

bool CBPSpecFileNoEditDlg::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL))
        return false;
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kBPSpecFileBrowseId);
    // Destroy events of child windows propagate up to the strip too, so the sender is checked
    // before the control pointers are cleared.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == this)
            OnDestroy();
        e.Skip();
    });
    return OnCreate();
}

bool CBPSpecFileNoEditDlg::OnCreate()
{
    // The template is measured, not shown: its font gives the units, and the
    // strip's width beyond the template's goes to the path display.
    const vq::ui::DialogTemplate& tmpl = kStripTemplate;
    mFont = vq::ui::DialogFont(tmpl.fontFace, tmpl.fontPoints);
    SetFont(mFont);
    const vq::ui::DialogBaseUnits base = vq::ui::MeasureBaseUnits(mFont);
    // With a client width of 400 pixels and a template measuring 288, extra is 112: the path grows
    // by 112 and the button moves right by 112. A narrower strip makes it negative and shrinks the
    // path.
    const int extra = GetClientSize().x - vq::ui::UnitsToPixelsX(tmpl.widthUnits, base);

    for (const vq::ui::ControlTemplate& c : kStripControls) {
        vq::ui::Rect r = vq::ui::UnitsToPixels(c.units, base);
        if (c.id == kBPSpecFilePathId)
            r.width += extra;
        else if (c.id == kBPSpecFileBrowseId)
            r.x += extra;
        const wxPoint pos(r.x, r.y);
        const wxSize size(r.width, r.height);
        const wxString text = wxString::FromUTF8(c.text);
        if (c.id == kBPSpecFileBrowseId) {
            // Not the dialog's default button: the strip lives inside another
            // dialog, whose own default must keep Enter.
            mBrowse = new wxButton(this, c.id, text, pos, size);
            mBrowse->SetFont(mFont);
            mBrowse->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
                if (!PreTranslateMessage(e))
                    e.Skip();
            });
        } else {
            auto* label = new wxStaticText(this, c.id, text, pos, size,
                                           wxST_NO_AUTORESIZE | (c.id == kBPSpecFilePathId ? wxST_ELLIPSIZE_MIDDLE : 0));
            label->SetFont(mFont);
            (c.id == kBPSpecFileLabelId ? mLabel : mPathDisplay) = label;
        }
    }
    // Loaded before ShowPath, which displays this text when the path is empty.
    const char* placeholder = BPLoadString(18058);
    gNoFileText = placeholder ? placeholder : "";
    ShowPath();
    return true;
}

void CBPSpecFileNoEditDlg::OnDestroy()
{
    // The toolkit destroys the children with the strip; forget them first.
    mLabel = nullptr;
    mPathDisplay = nullptr;
    mBrowse = nullptr;
}

void CBPSpecFileNoEditDlg::ShowPath()
{
    // Without the display, before creation or after destruction, the path is only kept.
    // SetLabelText shows an ampersand in a file name literally instead of as a mnemonic.
    if (mPathDisplay)
        mPathDisplay->SetLabelText(wxString::FromUTF8(mPath.empty() ? gNoFileText : mPath));
}

void CBPSpecFileNoEditDlg::SetFileName(const std::string& path)
{
    mPath = path;
    ShowPath();
}

void CBPSpecFileNoEditDlg::OnBrowse()
{
    vq::ui::FileDialogOptions options;
    options.mustExist = true;
    std::vector<std::string> chosen;
    // Cancelling keeps the old path and sends the parent nothing.
    if (!vq::ui::RunFileDialog(nullptr, options, chosen) || chosen.empty())
        return;
    SetFileName(chosen.front());
    if (wxWindow* parent = GetParent()) {
        // The event carries the strip's own id, not the button's, and goes out after the new path
        // is stored. SetFileName alone does not notify the parent.
        wxCommandEvent command(wxEVT_BUTTON, GetId());
        command.SetEventObject(this);
        parent->GetEventHandler()->ProcessEvent(command);
    }
}

bool CBPSpecFileNoEditDlg::PreTranslateMessage(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Enter opens the file dialog only while Browse has the focus; true makes the caller consume
    // the key.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && mBrowse && wxWindow::FindFocus() == mBrowse) {
        OnBrowse();
        return true;
    }
    return false;
}

}  // namespace ZURID_NS
