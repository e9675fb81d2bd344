#pragma once
// The status bar's progress for one page operation: begun with its text and
// duration, ended however the operation leaves. The core's page services
// take the same monitor, so their pages move the same bar.

#include <string>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditStrings.h"

namespace pageedit {

class PageProgress {
public:
    PageProgress(ASUns32 text, ASInt32 duration)
    {
        using namespace vq::hft;
        try {
            mMonitor = VqAVAppGetDocProgressMonitor(&mData);
        } catch (const CVqException&) {
            mMonitor = nullptr;
        }
        if (!mMonitor)
            return;
        if (mMonitor->setDuration)
            mMonitor->setDuration(duration, mData);
        if (mMonitor->beginOperation)
            mMonitor->beginOperation(mData);
        if (mMonitor->setText) {
            const ASText t = VqASTextFromScriptString(PageEditString(text), 0);
            mMonitor->setText(t, mData);
            VqASTextDestroy(t);
        }
    }
    ~PageProgress()
    {
        if (mMonitor && mMonitor->endOperation)
            mMonitor->endOperation(mData);
    }
    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    void Set(ASInt32 value)
    {
        if (mMonitor && mMonitor->setCurrValue)
            mMonitor->setCurrValue(value, mData);
    }
    void Duration(ASInt32 duration)
    {
        if (mMonitor && mMonitor->setDuration)
            mMonitor->setDuration(duration, mData);
    }
    void Text(const std::string& text)
    {
        if (!mMonitor || !mMonitor->setText)
            return;
        const ASText t = vq::hft::VqASTextFromScriptString(text.c_str(), 0);
        mMonitor->setText(t, mData);
        vq::hft::VqASTextDestroy(t);
    }
    // For the core's page services; null without a status bar.
    ASProgressMonitor Monitor() const { return mMonitor; }
    void* Data() const { return mData; }

private:
    ASProgressMonitor mMonitor = nullptr;
    void* mData = nullptr;
};

}  // namespace pageedit
