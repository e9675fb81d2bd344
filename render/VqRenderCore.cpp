/*
 * Binds the renderer to the core's function tables and turns failures into exceptions that carry a
 * core error code. Whether binding has succeeded decides the route: once bound, errors are
 * recorded with the core; before that, only the code is thrown.
 */
#include "render/VqRenderCore.h"

#include <dlfcn.h>

#include <new>
#include <string>

#include "platform/sys/VqSysModule.h"

namespace vq::render {

namespace {

bool gBound = false;

struct FailureText {
    Failure failure;
    const char* text;
    ASErrorCode code;  // registered at the first raise
};

FailureText gTexts[] = {
    {Failure::BadParameter, "The renderer was handed an invalid document, page or form.", 0},
    {Failure::NoCore, "The renderer cannot find the core library.", 0},
    {Failure::PageUnreadable, "The page's contents cannot be read.", 0},
    {Failure::FormUnreadable, "The object is not a form XObject.", 0},
    {Failure::NoSurface, "The drawing surface cannot be drawn on.", 0},
};

// The address of a function in this library makes dladdr report this library's path, not the host
// program's: /opt/app/libx.so gives /opt/app.
std::string OwnFolder()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&BindCore), &info) || !info.dli_fname)
        return ".";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// The flag is set only at the very end, so a failed attempt is repeated by the next call.
bool BindCore()
{
    if (gBound)
        return true;
    void* core = vq::sys::LoadModule(OwnFolder(), "vpdf.dll", nullptr);
    if (!core)
        return false;
    using Provide = HFT* (*)();
    auto provide = reinterpret_cast<Provide>(vq::sys::FindSymbol(core, "ProvideCoreHFT"));
    HFT* base = provide ? provide() : nullptr;
    if (!base)
        return false;
    vq::hft::Bind(base);
    gBound = true;
    return true;
}

bool CoreBound()
{
    return gBound;
}

void RaiseCode(ASErrorCode code)
{
    if (gBound)
        vq::hft::VqASRaiseError(code);
    // Without the core nothing can be recorded; the code still travels.
    throw CVqException::FromCode(code);
}

void Raise(Failure failure)
{
    for (FailureText& t : gTexts) {
        if (t.failure != failure)
            continue;
        if (!gBound)
            throw CVqException::FromCode(kVqErrInternalError);
        // Zero marks a text not yet registered. The code is stored in the table, so later raises
        // of the same failure reuse it.
        if (!t.code)
            t.code = vq::hft::VqASRegisterErrorString(4, t.text);
        RaiseCode(t.code);
    }
    RaiseCode(kVqErrInternalError);
}

}  // namespace vq::render
