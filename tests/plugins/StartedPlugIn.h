#pragma once
// A test of the annotations plug-in over the recording host: host and
// plug-in start afresh for each test, and the plug-in has taken the
// handshake.

#include <gtest/gtest.h>

#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "tests/plugins/RecordingHost.h"

namespace plugintest {

class StartedPlugInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        v5annots::ResetPlugIn();
        handshake = VqPIHandshakeRec{nullptr, nullptr, RecordingHost::Get().Base(), nullptr, nullptr};
        ASSERT_TRUE(v5annots::SetupSDK(kVqPISDKVersion, &handshake));
    }
    void TearDown() override
    {
        v5annots::ResetPlugIn();
        RecordingHost::Get().Release();
    }

    VqPIHandshakeRec handshake{};
};

}  // namespace plugintest
