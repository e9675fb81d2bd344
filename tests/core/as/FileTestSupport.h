#pragma once
// Starts what the file code of the core needs (atoms, the general heap, the
// file-system registry) for tests of the internal classes, and helpers to
// make path names and run a raising call.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqServices.h"
#include "tests/support/RaisedCode.h"

namespace vqtest {

class CoreFilesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mStartedAtoms = CVqAtomManagement::Instance().Create();
        if (mStartedAtoms)
            CVqAtomManagement::Instance().InternPredefined();
        mStartedHeap = CVqMemoryManagement::General().CreateHeap();
        mStartedRegistry = CVqASFileSysManagement::Instance().Init();
    }
    static void TearDownTestSuite()
    {
        if (mStartedRegistry)
            CVqASFileSysManagement::Instance().Term();
        if (mStartedHeap)
            CVqMemoryManagement::General().DestroyHeap();
        if (mStartedAtoms)
            CVqAtomManagement::Instance().Destroy();
    }

    static ASAtom Cstring() { return VqAtom(VqPredefinedAtom::Cstring); }
    static ASAtom Wstring() { return VqAtom(VqPredefinedAtom::Wstring); }

    // A path name of the default file system from UTF-8 text.
    static VqASPathName PathName(const std::string& text)
    {
        return VqASFileSysCreatePathName(nullptr, Cstring(), text.c_str(), nullptr);
    }
    // The text of a path name of the default file system.
    static std::string Text(VqASPathName path)
    {
        char* s = VqASFileSysDisplayStringFromPath(nullptr, path);
        std::string out = s ? s : "";
        VqASMemFree(s);
        return out;
    }

    // Runs a call that may raise; the raised code, or 0 when none.
    static ASErrorCode Raised(const std::function<void()>& call) { return RaisedCode(call); }

    inline static bool mStartedAtoms = false;
    inline static bool mStartedHeap = false;
    inline static bool mStartedRegistry = false;
};

// Owns a path name of the default file system.
class PathNameHolder {
public:
    explicit PathNameHolder(VqASPathName path) : mPath(path) {}
    ~PathNameHolder()
    {
        if (mPath)
            VqASFileSysReleasePath(nullptr, mPath);
    }
    PathNameHolder(const PathNameHolder&) = delete;
    PathNameHolder& operator=(const PathNameHolder&) = delete;
    VqASPathName get() const { return mPath; }

private:
    VqASPathName mPath;
};

}  // namespace vqtest
