#pragma once
// A test of a plug-in over the recording host: host and plug-in start
// afresh for each test, and the plug-in has taken the handshake. A plug-in
// is named by a small record of its reset and handshake procedures.

#include <gtest/gtest.h>

#include "plugins/V5Annots/AnnotsPlugIn.h"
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

}  // namespace plugintest
