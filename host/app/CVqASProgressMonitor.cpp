/*
 * Lets long operations report progress through a record of plain function pointers, and hands
 * accepted changes to the application's UI. The procedures look up the active document's state at
 * every call, so switching documents midway sends later calls to another state. Begin opens a
 * state, duration, value and text are taken only while it is open, and End closes it.
 */
#include "host/app/CVqASProgressMonitor.h"

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"

namespace {

// The state the procedures act on: the active document's, null without one.
CVqASProgressMonitor* ActiveState()
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    return doc ? &doc->GetProgressBar() : nullptr;
}

CVqAVAppUi* Ui()
{
    CVqAVApp* app = CVqAVApp::Current();
    return app ? &app->Ui() : nullptr;
}

// The room a text needs beside its width in the element.
constexpr int kTextMargin = 4;

}  // namespace

CVqASProgressMonitor::CVqASProgressMonitor()
{
    mRecord.size = sizeof mRecord;
    mRecord.beginOperation = &Begin;
    mRecord.endOperation = &End;
    mRecord.setDuration = &SetDuration;
    mRecord.setCurrValue = &SetValue;
    mRecord.getDuration = &GetDuration;
    mRecord.getCurrValue = &GetValue;
    mRecord.setText = &SetText;
}

ASBool CVqASProgressMonitor::Begin(void*)
{
    if (CVqAVAppUi* ui = Ui())
        ui->BeginWaitCursor();
    CVqASProgressMonitor* state = ActiveState();
    if (!state)
        return 0;
    // Begins are not counted: a second one succeeds without effect, and the first End closes the
    // operation.
    if (state->mInProgress)
        return 1;
    state->mInProgress = true;
    // No null check is needed, as a state is only found through a current application.
    Ui()->UpdateProgress(*state);
    return 1;
}

void CVqASProgressMonitor::End(void*)
{
    CVqASProgressMonitor* state = ActiveState();
    if (state) {
        if (state->mInProgress) {
            state->mInProgress = false;
            // The UI is told while text and value still hold their last contents, but InProgress
            // is already false.
            Ui()->UpdateProgress(*state);
            state->mText.clear();
            state->mValue = 0;
        }
        state->mTextOnly = false;
    }
    if (CVqAVAppUi* ui = Ui())
        ui->EndWaitCursor();
}

void CVqASProgressMonitor::SetDuration(ASInt32 duration, void*)
{
    CVqASProgressMonitor* state = ActiveState();
    if (!state || !state->mInProgress)
        return;
    state->mDuration = duration;
    Ui()->UpdateProgress(*state);
}

void CVqASProgressMonitor::SetValue(ASInt32 value, void*)
{
    CVqASProgressMonitor* state = ActiveState();
    if (!state || !state->mInProgress)
        return;
    state->mValue = value;
    Ui()->UpdateProgress(*state);
}

ASInt32 CVqASProgressMonitor::GetDuration(void*)
{
    CVqASProgressMonitor* state = ActiveState();
    // Having no active document also gives -1.
    return state && state->mInProgress ? state->mDuration : -1;
}

ASInt32 CVqASProgressMonitor::GetValue(void*)
{
    CVqASProgressMonitor* state = ActiveState();
    return state && state->mInProgress ? state->mValue : -1;
}

void CVqASProgressMonitor::SetText(ASText text, void*)
{
    CVqASProgressMonitor* state = ActiveState();
    if (!state || !state->mInProgress || !text)
        return;
    std::string value;
    try {
        const char* bytes = vq::hft::VqASTextGetScriptString(text, 0);
        // A null string becomes an empty text; a throw from the core leaves the old text in place.
        value = bytes ? bytes : "";
    } catch (...) {
        return;
    }
    CVqAVAppUi* ui = Ui();
    // In an element 100 wide, a text of 95 is kept (99), one of 96 is refused (100).
    if (ui->StatusTextWidth(value) + kTextMargin >= ui->ProgressElementWidth())
        return;
    state->mText = std::move(value);
    ui->UpdateProgress(*state);
}
