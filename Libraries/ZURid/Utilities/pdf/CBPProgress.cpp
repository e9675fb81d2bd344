#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"

namespace ZURID_NS {

CBPProgress::CBPProgress() = default;

void CBPProgress::Begin(ASInt32 duration)
{
    mStop = false;
    if (!mMonitor)
        return;
    if (mMonitor->beginOperation)
        mMonitor->beginOperation(mMonitorData);
    if (mMonitor->setDuration)
        mMonitor->setDuration(duration, mMonitorData);
}

void CBPProgress::SetValue(ASInt32 value)
{
    if (CheckStop(mMonitorData))
        mStop = true;
    if (mMonitor && mMonitor->setCurrValue)
        mMonitor->setCurrValue(value, mMonitorData);
}

void CBPProgress::Advance(ASInt32 n)
{
    if (mMonitor && mMonitor->getCurrValue)
        SetValue(mMonitor->getCurrValue(mMonitorData) + n);
}

void CBPProgress::End()
{
    if (mMonitor && mMonitor->endOperation)
        mMonitor->endOperation(mMonitorData);
}

bool CBPProgress::CheckStop(void*)
{
    return false;
}

}  // namespace ZURID_NS
