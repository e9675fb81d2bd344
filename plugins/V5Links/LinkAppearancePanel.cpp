/*
 * Shows a link's look in four lists and a colour button, and passes the user's choices to a
 * presenter that does the reading and writing. A user's change runs through Changed, which copies
 * the controls into the presenter's fields, has one kind of change applied and then shows the
 * fields again. Changes from outside reach Show through the presenter's reload callback. One page
 * is kept behind a weak reference: LinkAppearancePage binds it to a link at each call, and
 * DestroyLinkAppearancePage takes it out of its tab control before destroying it.
 */
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Links/LinkAppearancePanel.h"

#include <iterator>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/weakref.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "plugins/V5Links/LinkAnnotHandler.h"
#include "platform/ui/VqUiColourButton.h"
#include "platform/ui/VqUiIds.h"

namespace v5links {

namespace {

using plugshell::AppendChoices;
using plugshell::ControlOf;

using namespace vq::ui;
using D = CVqObjPropsTabLinkAppearanceDlg;

// The labels share the id -1 because the code never looks them up, while the other ids are how
// ControlOf and Item find their windows. The colour row is Custom: its window comes from
// CreateCustomControl.
constexpr ControlTemplate kAppearanceControls[] = {
    {-1, ControlKind::Label, "&Link type:", {10, 12, 70, 8}, kStyleNone},
    {D::kLinkType, ControlKind::DropDownList, "", {84, 10, 110, 14}, kStyleNone},
    {-1, ControlKind::Label, "Highlight st&yle:", {10, 34, 70, 8}, kStyleNone},
    {D::kHighlight, ControlKind::DropDownList, "", {84, 32, 110, 14}, kStyleNone},
    {-1, ControlKind::Label, "Line thic&kness:", {10, 56, 70, 8}, kStyleNone},
    {D::kThickness, ControlKind::DropDownList, "", {84, 54, 110, 14}, kStyleNone},
    {-1, ControlKind::Label, "C&olor:", {10, 78, 70, 8}, kStyleNone},
    {D::kColor, ControlKind::Custom, "", {84, 75, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "Li&ne style:", {10, 100, 70, 8}, kStyleNone},
    {D::kLineStyle, ControlKind::DropDownList, "", {84, 98, 110, 14}, kStyleNone},
};
constexpr DialogTemplate kAppearanceTemplate = {D::kTemplate, "", "Tahoma", 8, 259, 219, kDialogChild, kAppearanceControls,
                                      std::size(kAppearanceControls)};

void SelectOrNone(wxChoice* choice, int index)
{
    // An index outside the list clears the selection instead of reaching the toolkit. A link of
    // width 5 has thickness -1, so the thickness list shows blank.
    if (choice)
        choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

// The toolkit's "nothing selected" is -1 too, so a blank list and a missing one both read as the
// presenter's "no selection".
int Selection(wxChoice* choice) { return choice ? choice->GetSelection() : -1; }

}  // namespace

bool CVqObjPropsTabLinkAppearanceDlg::Create() { return CreateFromTemplate(Parent(), kAppearanceTemplate); }

wxWindow* CVqObjPropsTabLinkAppearanceDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control,
                                                               const wxRect& rect)
{
    // A palette and "More..." (the desktop's chooser); no automatic colour.
    return new ColourButton(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(), ColourButton::kNoAutomatic, "",
                            "More...");
}

bool CVqObjPropsTabLinkAppearanceDlg::OnInitDialog()
{
    // The order of these texts is fixed by the presenter, which stores the bare index: "Outline"
    // is 2 and is written as the third highlight name, O. Moving or inserting a text here changes
    // what gets written.
    AppendChoices(ControlOf<wxChoice>(*this, kLinkType), {"Visible rectangle", "Invisible rectangle"});
    AppendChoices(ControlOf<wxChoice>(*this, kHighlight), {"None", "Invert", "Outline", "Inset"});
    AppendChoices(ControlOf<wxChoice>(*this, kThickness), {"Thin", "Medium", "Thick"});
    AppendChoices(ControlOf<wxChoice>(*this, kLineStyle), {"Solid", "Dashed", "Underline"});
    // The callback holds a bare this. That works because the presenter is a member and goes with
    // the window.
    mPresenter.SetOnReload([this] { Show(); });
    auto on = [this](int id, LinkAppearanceChangeKind kind) {
        if (auto* choice = ControlOf<wxChoice>(*this, id))
            choice->Bind(wxEVT_CHOICE, [this, kind](wxCommandEvent&) { Changed(kind); });
    };
    // Link type and thickness share one kind because both end up in the single border width. Line
    // style has its own, since it writes dashes and S.
    on(kHighlight, kLinkChangeHighlight);
    on(kLinkType, kLinkChangeBorder);
    on(kThickness, kLinkChangeBorder);
    on(kLineStyle, kLinkChangeLineStyle);
    if (auto* color = ControlOf<ColourButton>(*this, kColor))
        color->OnChanged([this] { Changed(kLinkChangeColor); });
    Show();
    return true;
}

void CVqObjPropsTabLinkAppearanceDlg::Changed(LinkAppearanceChangeKind kind)
{
    // Drops change notices raised while Show fills the controls, so values just loaded from the
    // link are not written back as an edit.
    if (mLoading)
        return;
    LinkAppearanceFields& f = mPresenter.EditFields();
    f.linkType = Selection(ControlOf<wxChoice>(*this, kLinkType));
    f.highlight = Selection(ControlOf<wxChoice>(*this, kHighlight));
    f.thickness = Selection(ControlOf<wxChoice>(*this, kThickness));
    f.lineStyle = Selection(ControlOf<wxChoice>(*this, kLineStyle));
    if (auto* color = ControlOf<ColourButton>(*this, kColor)) {
        // Red sits in the low byte: 0xFF8000 gives red 0, green 128 and blue 255. Show packs the
        // bytes in the same order.
        const std::uint32_t c = color->Colour();
        f.color = LinkColor{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                            static_cast<std::uint8_t>((c >> 16) & 0xFF)};
    }
    mPresenter.ApplyChange(kind);
    // ApplyChange has read the link again, so this shows what was really stored, also after a
    // failure. Choosing "Invisible rectangle" thus blanks the thickness and turns the style
    // controls off.
    Show();
}

void CVqObjPropsTabLinkAppearanceDlg::LoadFromAnnot(CosObj annot)
{
    mPresenter.LoadFromAnnot(annot);
    Show();
}

void CVqObjPropsTabLinkAppearanceDlg::EnableControls(bool disableAll)
{
    mPresenter.EnableControls(disableAll);
    ShowEnabled();
}

void CVqObjPropsTabLinkAppearanceDlg::ShowEnabled()
{
    // Link type stays on for an invisible rectangle, else the user could not make it visible
    // again. The other four need a visible one.
    const LinkAppearanceEnabled e = mPresenter.Enabled();
    if (wxWindow* w = Item(kLinkType))
        w->Enable(e.linkType);
    for (int id : {kHighlight, kThickness, kColor, kLineStyle})
        if (wxWindow* w = Item(id))
            w->Enable(e.style);
}

void CVqObjPropsTabLinkAppearanceDlg::Show()
{
    mLoading = true;
    const LinkAppearanceFields& f = mPresenter.Fields();
    SelectOrNone(ControlOf<wxChoice>(*this, kLinkType), f.linkType);
    SelectOrNone(ControlOf<wxChoice>(*this, kHighlight), f.highlight);
    SelectOrNone(ControlOf<wxChoice>(*this, kThickness), f.thickness);
    SelectOrNone(ControlOf<wxChoice>(*this, kLineStyle), f.lineStyle);
    if (auto* color = ControlOf<ColourButton>(*this, kColor))
        color->SetColour(static_cast<std::uint32_t>(f.color.red | f.color.green << 8 | f.color.blue << 16));
    ShowEnabled();
    mLoading = false;
}

// ---------------------------------------------------------------------------
// The one page the handler keeps

namespace {

// The reference turns null by itself when the window is destroyed along with its parent, so
// callers test it before use and never meet a dead page.
wxWeakRef<CVqObjPropsTabLinkAppearanceDlg>& KeptAppearancePanel()
{
    static wxWeakRef<CVqObjPropsTabLinkAppearanceDlg> page;
    return page;
}

}  // namespace

void* LinkAppearancePage(void* sheet, CosObj annot)
{
    // A window needs the toolkit: a host without windows gets none.
    auto* page = plugshell::KeptSheetPage(KeptAppearancePanel(), static_cast<wxWindow*>(sheet));
    if (!page)
        return nullptr;
    // Needed at each call, as a kept page may still show an earlier link. Loading also turns the
    // inputs on again after DisableLinkAppearancePage.
    page->LoadFromAnnot(annot);
    // The cast comes before the conversion to void* because the base's address may differ from the
    // page's. The receiver must cast back to wxWindow*.
    return static_cast<wxWindow*>(page);
}

void DisableLinkAppearancePage()
{
    if (auto& kept = KeptAppearancePanel())
        kept->EnableControls(true);
}

void DestroyLinkAppearancePage()
{
    auto& kept = KeptAppearancePanel();
    if (!kept)
        return;
    // The sheet first lets go of its tabs, whose window this is.
    if (auto* notebook = dynamic_cast<ZURID_NS::CBPTabCtrl*>(kept->GetParent()))
        notebook->RemoveAllPanels();
    kept->Destroy();
    // Cleared at once, so later calls find no page even if the toolkit puts the deletion off.
    kept = nullptr;
}

}  // namespace v5links
