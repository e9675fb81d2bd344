/*
 * Checks how module names become shared object files, how such a file is loaded and searched for
 * symbols, and what a failed load or lookup reports. The last test covers the random byte source
 * instead.
 */
#include "platform/sys/VqSysModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysRandom.h"

namespace {

TEST(SysModule, NamesMapToTheSharedObjects)
{
    // Known names map whatever their case; others, even one with ".dll" in the middle, pass
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"vpdf.dll", "libvpdf.so"},
        {"VPDF.DLL", "libvpdf.so"},
        {"vprender.dll", "libvprender.so"},
        {"V5Annots.vpp", "V5Annots.vpp"},
        {"vpdf.dll.bak", "vpdf.dll.bak"},
    };
    for (const auto& [spec, file] : cases) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(vq::sys::ModuleFileName(spec), file);
    }
}

TEST(SysModule, LoadsAModuleAndFindsItsSymbols)
{
    // The C library is a shared object that is always there; find its folder.
    Dl_info info;
    // dladdr returns zero on failure. The path it gives is split at the last slash, so
    // "/lib/libc.so.6" becomes "/lib" and "libc.so.6".
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::strtol), &info), 0);
    const std::string path = info.dli_fname;
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);

    std::string error;
    void* module = vq::sys::LoadModule(folder, name, &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_NE(vq::sys::FindSymbol(module, "strtol"), nullptr);
    EXPECT_EQ(vq::sys::FindSymbol(module, "vq_no_such_symbol"), nullptr);
    // The error belongs to the lookup just before it, so no other call may come between.
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrProcNotFound);
}

TEST(SysModule, AMissingModuleReportsWhy)
{
    std::string error;
    EXPECT_EQ(vq::sys::LoadModule("/nonexistent", "vpdf.dll", &error), nullptr);
    EXPECT_EQ(vq::sys::GetLastError(), vq::sys::kErrModNotFound);
    EXPECT_NE(error.find("libvpdf.so"), std::string::npos) << error;
}

TEST(SysRandom, FillsBuffersWithFreshBytes)
{
    unsigned char a[32] = {}, b[32] = {}, zero[32] = {};
    ASSERT_TRUE(vq::sys::SecureRandomBytes(a, sizeof a));
    ASSERT_TRUE(vq::sys::SecureRandomBytes(b, sizeof b));
    // Two equal 32-byte draws are too unlikely to matter.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::memcmp(a, zero, sizeof a), 0);
    EXPECT_TRUE(vq::sys::SecureRandomBytes(a, 0));
}

}  // namespace
