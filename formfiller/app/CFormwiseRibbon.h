#pragma once
// The form filler's ribbon as the kit's model: the application button and
// its menu with the recent files, the Home, Design and View tabs, the quick
// access toolbar and the help button. Three tool buttons show the tool last
// chosen (SyncToolButtons). Windows show it through vq::ui::RibbonBar.

#include <string>

#include "platform/ui/model/VqUiRibbonKit.h"

class CFormwiseRibbon {
public:
    // Builds everything into bar, which must be empty.
    explicit CFormwiseRibbon(vq::ui::KitBar& bar);

    vq::ui::KitBar& Bar() const { return mBar; }
    // The chosen tool shows on its split button: the zoom tools on all three
    // tabs, the edit tools on Design, the highlight tools on Home. Other ids
    // change nothing; false then.
    bool SyncToolButtons(int command);

    // The split buttons the tools show on, by tab.
    vq::ui::KitElement* ZoomTools(int category) const { return mZoomTools[category]; }
    vq::ui::KitElement* EditTools() const { return mEditTools; }
    vq::ui::KitElement* HighlightTools() const { return mHighlight; }

    // The image strips' entries, by name; -1 when none.
    static int ImageIndex(const std::string& name);

private:
    void BuildMenu();
    void BuildToolsPanel(vq::ui::KitCategory& category, int variant);
    void BuildHome();
    void BuildDesign();
    void BuildView();

    vq::ui::KitBar& mBar;
    vq::ui::KitElement* mZoomTools[3] = {nullptr, nullptr, nullptr};
    vq::ui::KitElement* mEditTools = nullptr;
    vq::ui::KitElement* mHighlight = nullptr;
    int mHighlightImage = -1;
    int mCrossOutImage = -1;
    int mUnderlineImage = -1;
};
