// The page's window over the presenter: the style list and the colour
// button (its "Automatic" is black).

#include <iterator>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/weakref.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "core/hft/CVqException.h"
#include "platform/ui/VqUiColourButton.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Bookmarks/BookmarkProperties.h"

namespace bookmarks {

namespace {

using namespace vq::ui;

// The template gives the controls these ids, and Item looks them up again by the same ids.
constexpr int kTemplateId = 1023, kStyle = 1012, kColour = 1013;

constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::Label, "&Style:", {10, 12, 40, 8}, kStyleNone},
    {kStyle, ControlKind::DropDownList, "", {54, 10, 100, 14}, kStyleNone},
    {-1, ControlKind::Label, "Colo&r:", {10, 34, 40, 8}, kStyleNone},
    {kColour, ControlKind::Custom, "", {54, 31, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kTemplate = {kTemplateId, "", "Tahoma", 8, 259, 219, kDialogChild, kControls,
                                      std::size(kControls)};

class CBPTABPanelProperties : public CBPTabPanel {
public:
    explicit CBPTABPanelProperties(wxWindow* sheet) : CBPTabPanel(sheet) {}
    bool Create() { return CreateFromTemplate(Parent(), kTemplate); }

    // The presenter resets itself before it asks the host, so Show has usable values even when a
    // host call throws.
    void SetBookmark(CosObj bookmark)
    {
        Guarded([&] { mPresenter.SetBookmark(bookmark); });
        Show();
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        return new ColourButton(parent, WxId(control.id), rect.GetPosition(), rect.GetSize(), 0, "Automatic",
                                "More...");
    }

    bool OnInitDialog() override
    {
        // The order of the labels is the presenter's style value, 0 to 3, since the selection
        // index is passed on unchanged.
        if (auto* style = dynamic_cast<wxChoice*>(Item(kStyle))) {
            for (const char* s : {"Plain", "Italic", "Bold", "Bold & italic"})
                style->Append(wxString::FromUTF8(s));
            style->SetSelection(0);
            style->Bind(wxEVT_CHOICE, [this, style](wxCommandEvent&) {
                Guarded([&] { mPresenter.StyleChosen(style->GetSelection()); });
                // Show runs after a failed choice too and puts the list back to the style the
                // presenter kept. SetSelection sends no choice event, so this doesn't come back
                // into the handler.
                Show();
            });
        }
        if (auto* colour = dynamic_cast<ColourButton*>(Item(kColour)))
            colour->OnChanged([this, colour] {
                // Red is the low byte: 0x00FF8000 is passed on as red 0, green 128, blue 255.
                const std::uint32_t c = colour->Colour();
                Guarded([&] {
                    if (colour->IsAutomatic())
                        mPresenter.AutomaticChosen();
                    else
                        mPresenter.ColourChosen(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                });
                Show();
            });
        return true;
    }

private:
    template <class F>
    static void Guarded(F&& f)
    {
        // Host errors end here, so none of them passes through the toolkit's event handling.
        try {
            f();
        } catch (const CVqException&) {
        }
    }
    void Show()
    {
        if (auto* style = dynamic_cast<wxChoice*>(Item(kStyle)))
            style->SetSelection(mPresenter.Style());
        if (auto* colour = dynamic_cast<ColourButton*>(Item(kColour)))
            colour->SetColour(static_cast<std::uint32_t>(mPresenter.Colour()) & 0x00FFFFFF);
    }

    BookmarkPropertiesPresenter mPresenter;
};

// The sheet may destroy the page along with its other windows; the weak reference then turns null
// by itself instead of dangling.
wxWeakRef<CBPTABPanelProperties>& Kept()
{
    static wxWeakRef<CBPTABPanelProperties> page;
    return page;
}

}  // namespace

// The sheet must be a wxWindow pointer passed as void*. The result is cast to wxWindow before it
// becomes void*, so the caller must cast it back to wxWindow and to no other class.
void* PropertiesPage(void* sheet, CosObj bookmark)
{
    auto* page = plugshell::KeptSheetPage(Kept(), static_cast<wxWindow*>(sheet));
    if (!page)
        return nullptr;
    page->SetBookmark(bookmark);
    return static_cast<wxWindow*>(page);
}

// The tab control lets go of its panels before the page is destroyed, so it keeps no pointer to a
// dead window. A second call finds the reference null and does nothing.
void DestroyPropertiesPage()
{
    auto& kept = Kept();
    if (!kept)
        return;
    if (auto* notebook = dynamic_cast<ZURID_NS::CBPTabCtrl*>(kept->GetParent()))
        notebook->RemoveAllPanels();
    kept->Destroy();
    kept = nullptr;
}

}  // namespace bookmarks
