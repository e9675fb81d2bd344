/*
 * Shows the progress of long work through the host's progress monitor and wait cursor. Begin
 * fetches both where the host offers them, SetValue, Advance and SetText pass reports on, and End
 * closes the operation and restores the cursor. A null mMonitor turns the reports into no-ops, so
 * callers need not know whether a host is there.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"

#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// AVHFT selectors this wrapper calls; a module running without the host
// has none of them.
constexpr int kGetDocProgressMonitor = 15;
constexpr int kGetStandardCursor = 160;
constexpr int kSetCursor = 161;
constexpr int kGetCursor = 162;

bool HostHas(int selector)
{
    return hft::Slot(hft::kAVHFT, selector) != nullptr;
}

// Runs one report; a failure of the host's is dropped, so that showing
// progress never stops the work it shows.
template <class Call>
void Report(Call&& call)
{
    // Only the core's exceptions are dropped; others pass through.
    try {
        call();
    } catch (const CVqException&) {
    }
}

}  // namespace

CBPProgress::CBPProgress() = default;

void CBPProgress::Begin(ASInt32 duration)
{
    mStop = false;
    mMonitor = nullptr;
    mMonitorData = nullptr;
    mSavedCursor = nullptr;
    if (HostHas(kGetCursor) && HostHas(kGetStandardCursor) && HostHas(kSetCursor)) {
        Report([&] {
            // Saved before it is replaced: if this raises, the wait cursor is never set, and if
            // setting it raises, End still has the old one.
            mSavedCursor = hft::VqAVSysGetCursor();
            hft::VqAVSysSetCursor(hft::VqAVSysGetStandardCursor(kBPWaitCursor));
        });
    }
    if (HostHas(kGetDocProgressMonitor))
        Report([&] { mMonitor = hft::VqAVAppGetDocProgressMonitor(&mMonitorData); });
    if (!mMonitor)
        return;
    Report([&] {
        // Each callback of the monitor may be null and is tested before use.
        if (mMonitor->beginOperation)
            mMonitor->beginOperation(mMonitorData);
        if (mMonitor->setDuration)
            mMonitor->setDuration(duration, mMonitorData);
    });
}

void CBPProgress::SetValue(ASInt32 value)
{
    // Asked even without a monitor. A yes is only noted in mStop; the value is still reported.
    if (CheckStop(mMonitorData))
        mStop = true;
    if (mMonitor && mMonitor->setCurrValue)
        Report([&] { mMonitor->setCurrValue(value, mMonitorData); });
}

void CBPProgress::Advance(ASInt32 n)
{
    if (!mMonitor || !mMonitor->getCurrValue)
        return;
    ASInt32 current = 0;
    Report([&] { current = mMonitor->getCurrValue(mMonitorData); });
    // At 40, Advance(5) reports 45.
    SetValue(current + n);
}

void CBPProgress::SetText(const char* text)
{
    if (!mMonitor || !mMonitor->setText || !text)
        return;
    Report([&] {
        ASText t = hft::VqASTextNew();
        try {
            hft::VqASTextSetCharSetString(t, text, hft::VqASScriptToWinCharSet(0));
            mMonitor->setText(t, mMonitorData);
        } catch (...) {
            // The text is destroyed on both paths; the rethrown raise then ends in Report.
            hft::VqASTextDestroy(t);
            throw;
        }
        hft::VqASTextDestroy(t);
    });
}

void CBPProgress::End()
{
    if (mMonitor && mMonitor->endOperation)
        Report([&] { mMonitor->endOperation(mMonitorData); });
    if (mSavedCursor && HostHas(kSetCursor))
        Report([&] { hft::VqAVSysSetCursor(mSavedCursor); });
    // Cleared so that a second End leaves the cursor alone.
    mSavedCursor = nullptr;
}

bool CBPProgress::CheckStop(void*)
{
    return false;
}

}  // namespace ZURID_NS
