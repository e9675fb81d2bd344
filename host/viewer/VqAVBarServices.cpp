// The viewer table's services of the navigation and review bars. None of
// them raises: a bar other than the main frame's, a pane record that is not
// the bar's or a missing application object gives the slot's null answer.

#include "host/app/CVqAVApp.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVBars.h"

namespace {

// Runs body on the current application and hands back its result, or none when there is no
// application or anything is thrown. Lookups and bar calls belong inside body, since only there
// does the catch cover them. Result cannot be void because none is passed by value, so services
// without an answer use int and drop the 0.
template <class Result, class Body>
Result BarService(Result none, Body&& body)
{
    try {
        CVqAVApp* app = CVqAVApp::Current();
        return app ? body(*app) : none;
    } catch (...) {
        return none;
    }
}

// A pane handle is the record's own address under an opaque type, the reverse of the cast made
// where panes are handed out. Nothing is checked here: the pointer must not be read before the bar
// has accepted it. The overloads let the handle's type choose the cast.
BarPaneRecord* Record(AVOutlookBarPane pane) { return reinterpret_cast<BarPaneRecord*>(pane); }
BarPaneRecord* Record(AVReviewBarPane pane) { return reinterpret_cast<BarPaneRecord*>(pane); }

}  // namespace

AVOutlookBar VqAVAppGetOutlookBar()
{
    return BarService<AVOutlookBar>(nullptr, [](CVqAVApp& app) { return app.AppFrame().OutlookBar().Handle(); });
}

AVReviewBar VqAVAppGetReviewBar()
{
    return BarService<AVReviewBar>(nullptr, [](CVqAVApp& app) { return app.AppFrame().ReviewBar().Handle(); });
}

void* VqAVAppGetMainFrame()
{
    return BarService<void*>(nullptr, [](CVqAVApp& app) { return app.Ui().MainWindow(); });
}

// The handle is resolved to a bar first, and a null result there ends the call with null. The
// other pane services follow the same pattern.
AVReviewBarPane VqAVReviewBarGetPane(AVReviewBar bar, ASAtom id)
{
    return BarService<AVReviewBarPane>(nullptr, [&](CVqAVApp& app) -> AVReviewBarPane {
        CVqAVReviewBar* b = CVqAVReviewBar::FromHandle(bar, app);
        return b ? reinterpret_cast<AVReviewBarPane>(b->GetPane(id)) : nullptr;
    });
}

// A null window gives null before AddPane is reached, so no pane is asked for without one.
AVReviewBarPane VqAVReviewBarAddPane(AVReviewBar bar, ASAtom id, void* window, const char* caption, AVIcon icon)
{
    return BarService<AVReviewBarPane>(nullptr, [&](CVqAVApp& app) -> AVReviewBarPane {
        CVqAVReviewBar* b = CVqAVReviewBar::FromHandle(bar, app);
        return b && window ? reinterpret_cast<AVReviewBarPane>(b->AddPane(id, window, caption, icon)) : nullptr;
    });
}

void VqAVReviewBarShowPane(AVReviewBar bar, AVReviewBarPane pane, ASBool show)
{
    BarService<int>(0, [&](CVqAVApp& app) {
        // ASBool is an integer, so any nonzero value counts as true; the comparison makes it a
        // real bool.
        if (CVqAVReviewBar* b = CVqAVReviewBar::FromHandle(bar, app))
            b->ShowPane(Record(pane), show != 0);
        return 0;
    });
}

// The flag goes to the bar as a whole: the pane argument is unnamed and has no effect on the
// outcome.
void VqAVReviewBarSetNeedsDoc(AVReviewBar bar, AVReviewBarPane, ASBool flag)
{
    BarService<int>(0, [&](CVqAVApp& app) {
        if (CVqAVReviewBar* b = CVqAVReviewBar::FromHandle(bar, app))
            b->SetAutoHide(flag != 0);
        return 0;
    });
}

AVOutlookBarPane VqAVOutlookBarGetPane(AVOutlookBar bar, ASAtom id)
{
    return BarService<AVOutlookBarPane>(nullptr, [&](CVqAVApp& app) -> AVOutlookBarPane {
        CVqAVOutlookBar* b = CVqAVOutlookBar::FromHandle(bar, app);
        return b ? reinterpret_cast<AVOutlookBarPane>(b->GetPane(id)) : nullptr;
    });
}

AVOutlookBarPane VqAVOutlookBarAddPane(AVOutlookBar bar, ASAtom id, void* window, const char* title, AVIcon icon)
{
    return BarService<AVOutlookBarPane>(nullptr, [&](CVqAVApp& app) -> AVOutlookBarPane {
        CVqAVOutlookBar* b = CVqAVOutlookBar::FromHandle(bar, app);
        return b && window ? reinterpret_cast<AVOutlookBarPane>(b->AddPane(id, window, title, icon)) : nullptr;
    });
}

// Gives -1 when the bar is not found, no application exists or the call throws; otherwise the
// answer is whatever ActivatePane returns.
ASInt32 VqAVOutlookBarActivatePane(AVOutlookBar bar, AVOutlookBarPane pane, ASBool show)
{
    return BarService<ASInt32>(-1, [&](CVqAVApp& app) {
        CVqAVOutlookBar* b = CVqAVOutlookBar::FromHandle(bar, app);
        return b ? b->ActivatePane(Record(pane), show != 0) : -1;
    });
}

// A 0 does not tell an inactive pane from a bar that could not be found or a call that threw.
ASBool VqAVOutlookBarIsPaneActive(AVOutlookBar bar, AVOutlookBarPane pane)
{
    return BarService<ASBool>(0, [&](CVqAVApp& app) -> ASBool {
        CVqAVOutlookBar* b = CVqAVOutlookBar::FromHandle(bar, app);
        return b && b->IsPaneActive(Record(pane)) ? 1 : 0;
    });
}

// With no result to give back, a handle that resolves to no bar makes this a silent no-op.
void VqAVOutlookBarUpdateVisibility(AVOutlookBar bar)
{
    BarService<int>(0, [&](CVqAVApp& app) {
        if (CVqAVOutlookBar* b = CVqAVOutlookBar::FromHandle(bar, app))
            b->UpdateVisibility();
        return 0;
    });
}
