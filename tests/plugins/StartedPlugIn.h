#pragma once
// A test of a plug-in over the recording host: host and plug-in start
// afresh for each test, and the plug-in has taken the handshake. A plug-in
// is named by a small record of its reset and handshake procedures.

#include <gtest/gtest.h>

#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "tests/plugins/RecordingHost.h"

namespace plugintest {

struct AnnotsPlugInProcs {
    static void Reset() { v5annots::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5annots::SetupSDK(version, handshake);
    }
};

template <class PlugIn>
class StartedPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        PlugIn::Reset();
        handshake = VqPIHandshakeRec{nullptr, nullptr, RecordingHost::Get().Base(), nullptr, nullptr};
        ASSERT_TRUE(PlugIn::Setup(kVqPISDKVersion, &handshake));
    }
    void TearDown() override
    {
        PlugIn::Reset();
        RecordingHost::Get().Release();
    }

    VqPIHandshakeRec handshake{};
};

using StartedPlugInTest = StartedPlugIn<AnnotsPlugInProcs>;

// The annotations plug-in started as the host starts it (handshake, both
// passes, initialisation), its comments pane in a stand-in window.
class RunningAnnotsPlugIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        v5annots::ResetPlugIn();
        v5annots::SetCommentsPaneWindowMaker(&MakePaneWindow, &DestroyPaneWindow);
        handshake = VqPIHandshakeRec{&mainWindow_, &module_, RecordingHost::Get().Base(), nullptr, &identity_};
        ASSERT_TRUE(v5annots::SetupSDK(kVqPISDKVersion, &handshake));
        v5annots::FirstPass();
        v5annots::SecondPass();
        ASSERT_EQ(v5annots::Init(), 1);
    }
    void TearDown() override
    {
        v5annots::Unload();
        v5annots::ResetPlugIn();
        v5annots::SetCommentsPaneWindowMaker(nullptr, nullptr);
        RecordingHost::Get().Release();
    }

    VqPIHandshakeRec handshake{};

private:
    static void* MakePaneWindow(void*, const char*, const AVDevRect&)
    {
        static int window;
        return &window;
    }
    static void DestroyPaneWindow(void*) {}
    int mainWindow_ = 0, module_ = 0, identity_ = 0;
};

}  // namespace plugintest
