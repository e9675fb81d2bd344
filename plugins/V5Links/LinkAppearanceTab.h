#pragma once
// What the link appearance tab shows of one link and what its changes
// write, without windows: the tab's window holds one of these, shows its
// fields and calls ApplyChange when a control changes. Every change is
// written into the link at once and recorded as one "modify link" undo
// group that holds the entries of that kind alone.

#include <cstdint>
#include <functional>

#include "core/hft/VqTypes.h"
#include "plugins/V5Links/LinkUndo.h"

namespace v5links {

struct LinkColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const LinkColor&) const = default;
};

// The controls' selections; -1 is no selection.
struct LinkAppearanceFields {
    int linkType = 0;   // 0 "Visible rectangle", 1 "Invisible rectangle"
    int highlight = 1;  // 0 "None", 1 "Invert", 2 "Outline", 3 "Inset"
    int thickness = 0;  // 0 "Thin", 1 "Medium", 2 "Thick" (width 1 to 3)
    int lineStyle = 0;  // 0 "Solid", 1 "Dashed", 2 "Underline"
    LinkColor color;
};

// Which controls take input.
struct LinkAppearanceEnabled {
    bool linkType = false;
    bool style = false;  // highlight, thickness, line style and colour
};

class LinkAppearancePresenter {
public:
    // Follows outside changes of its link (the core's annotation-changed
    // notice, and undo and redo of link steps) while it lives.
    LinkAppearancePresenter();
    ~LinkAppearancePresenter();
    LinkAppearancePresenter(const LinkAppearancePresenter&) = delete;
    LinkAppearancePresenter& operator=(const LinkAppearancePresenter&) = delete;

    // Binds to the link and shows its values; a link without H shows
    // "Invert" (what a click does), one without BS S its dashes.
    void LoadFromAnnot(CosObj annot);
    CosObj Annot() const { return mAnnot; }
    bool Underline() const { return mUnderline; }

    const LinkAppearanceFields& Fields() const { return mFields; }
    // The window writes the user's choice here, then calls ApplyChange.
    LinkAppearanceFields& EditFields() { return mFields; }

    void EnableControls(bool disableAll) { mDisableAll = disableAll; }
    // Off for a link on no page yet (the create-link dialog): changes are
    // written without undo groups.
    void SetRecordsUndo(bool records) { mRecordsUndo = records; }
    LinkAppearanceEnabled Enabled() const;

    // Writes the change of kind into the link in a "modify link" group and
    // shows the link again; false when nothing was written (no link, or a
    // failure of the core, which adds no step).
    bool ApplyChange(LinkAppearanceChangeKind kind);

    // The window's procedure to show the fields again after the link
    // changed from outside.
    void SetOnReload(std::function<void()> reload) { mReload = std::move(reload); }
    // Called by the notice procedures: reloads when link is this one's.
    void LinkChanged(CosObj link);

private:
    void Write(LinkAppearanceChangeKind kind);
    bool FinishApply(bool written);
    void InvalidateAnnot();

    CosObj mAnnot{};
    bool mBound = false;
    bool mUnderline = false;
    bool mDisableAll = false;
    bool mRecordsUndo = true;
    LinkAppearanceFields mFields;
    std::function<void()> mReload;
};

// True while a tab writes into a link, so its own notices are ignored.
bool AppearanceTabBusy();

// Colour of the button from a component of C (truncated: 0.5 is 127), and
// back.
std::uint8_t ColorByte(ASFixed component);
ASFixed LinkColorComponent(std::uint8_t byte);

}  // namespace v5links
