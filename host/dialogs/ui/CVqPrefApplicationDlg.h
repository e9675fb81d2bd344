/*
 * Declares a page that holds a working copy of the settings between its controls and its model:
 * OnInitDialog loads the copy, ExchangeData moves it either way and Validate hands it to the
 * model.
 */
#pragma once
// The General panel of the Preferences dialog over its model
// (host/dialogs/CVqPrefApplicationModel.h).

#include "host/dialogs/CVqPrefApplicationModel.h"
#include "host/dialogs/ui/CVqPrefPanels.h"

class CVqPrefApplicationDlg : public CVqPrefPanel {
public:
    // These ids join the rows of the control table to the calls in ExchangeData, so they must stay
    // unique within the panel.
    static constexpr int kDefaultViewer = 1042;
    static constexpr int kDefaultViewerQuestion = 1025;
    static constexpr int kExtendedTooltips = 1047;
    static constexpr int kDialogHeaders = 1024;
    static constexpr int kIgnorePageRotations = 1014;
    static constexpr int kLogErrors = 1043;
    static constexpr int kColorScheme = 1048;
    static constexpr int kPageLayout = 1045;
    static constexpr int kBookmarkTextSize = 1046;
    static constexpr int kUnits = 1070;

    explicit CVqPrefApplicationDlg(CVqAVApp& app);

    bool Validate() override;

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;

private:
    CVqAVApp& mApp;
    CVqPrefApplicationModel mModel;
    PrefApplication mValues;
};
