#pragma once
// Loads libvpdf.so from the build tree as a program would (dlopen, RTLD_LOCAL)
// and binds the call helpers to its tables.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"

namespace vqtest {

class CoreLibrary {
public:
    static CoreLibrary& Get()
    {
        static CoreLibrary lib;
        return lib;
    }

    void* handle() const { return handle_; }
    HFT* base() const { return base_; }
    InitializeAppProc initialize = nullptr;
    ProvideCoreHFTProc provide = nullptr;
    TerminateAppProc terminate = nullptr;

private:
    CoreLibrary()
    {
        const std::string path = std::string(VQ_TEST_BIN_DIR) + "/libvpdf.so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        initialize = reinterpret_cast<InitializeAppProc>(dlsym(handle_, "InitializeApp"));
        provide = reinterpret_cast<ProvideCoreHFTProc>(dlsym(handle_, "ProvideCoreHFT"));
        terminate = reinterpret_cast<TerminateAppProc>(dlsym(handle_, "TerminateApp"));
        if (provide) {
            base_ = provide();
            vq::hft::Bind(base_);
        }
    }
    void* handle_ = nullptr;
    HFT* base_ = nullptr;
};

// Fixture for tests that call the core through its tables, with the library started.
class CoreTablesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto& lib = CoreLibrary::Get();
        ASSERT_NE(lib.handle(), nullptr) << dlerror();
        ASSERT_NE(lib.base(), nullptr);
        lib.initialize();
    }
    static void TearDownTestSuite() { CoreLibrary::Get().terminate(); }
};

}  // namespace vqtest
