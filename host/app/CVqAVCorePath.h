#pragma once
// A core path name of a narrow path in the default file system, released on
// every exit.

#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"

class CVqAVCorePath {
public:
    explicit CVqAVCorePath(const std::string& path)
        : mPath(vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(),
                                                   nullptr))
    {
        if (!mPath)
            VqAVRaise(kVqErrInternalError);
    }
    ~CVqAVCorePath()
    {
        try {
            vq::hft::VqASFileSysReleasePath(nullptr, mPath);
        } catch (...) {
        }
    }
    CVqAVCorePath(const CVqAVCorePath&) = delete;
    CVqAVCorePath& operator=(const CVqAVCorePath&) = delete;
    VqASPathName Get() const { return mPath; }

private:
    VqASPathName mPath;
};
