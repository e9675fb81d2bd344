/*
 * Maps the suite's module names to shared objects, opens them with the dynamic loader and looks up
 * their symbols, reporting failures through the last error. System libraries take a separate path
 * that fills a table of slots in one go and leaves the last error alone.
 */
#include "platform/sys/VqSysModule.h"

#include <dlfcn.h>

#include "platform/sys/VqSysError.h"

namespace vq::sys {

namespace {

struct ModuleName {
    const char* specName;
    const char* fileName;
};

constexpr ModuleName kModuleNames[] = {
    {"vpdf.dll", "libvpdf.so"},
    {"vprender.dll", "libvprender.so"},
};

bool EqualNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Both strings must end together, so "vpdf.dl" does not match "vpdf.dll".
    return i == a.size() && !b[i];
}

}  // namespace

std::string ModuleFileName(const std::string& specName)
{
    // Windows module names ignore case.
    for (const ModuleName& m : kModuleNames)
        if (EqualNoCase(specName, m.specName))
            return m.fileName;
    return specName;
}

void* LoadModule(const std::string& folder, const std::string& specName, std::string* error)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += ModuleFileName(specName);
    // Modules stay loaded for the life of the process, whatever the callers do.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        if (error) {
            // Reading dlerror also clears it, so the text is fetched once and kept for both the
            // test and the copy.
            const char* text = ::dlerror();
            *error = text ? text : "cannot load " + path;
        }
        Fail(kErrModNotFound);
    }
    return module;
}

void* FindSymbol(void* module, const char* name)
{
    if (!module || !name) {
        Fail(kErrInvalidHandle);
        return nullptr;
    }
    ::dlerror();
    void* sym = ::dlsym(module, name);
    if (!sym)
        Fail(kErrProcNotFound);
    return sym;
}

void FreeModule(void* module)
{
    // RTLD_NODELETE at loading means this drops the handle's reference while the code stays
    // mapped.
    if (module)
        ::dlclose(module);
}

bool OpenSystemLibrary(const char* soname, std::initializer_list<SystemSymbol> symbols)
{
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    bool all = library != nullptr;
    for (const SystemSymbol& s : symbols) {
        *s.slot = library ? ::dlsym(library, s.name) : nullptr;
        // The loop goes on after a miss so that each slot is written, whatever it held before.
        all = all && *s.slot;
    }
    // A partly filled table is wiped, so one non-null slot is enough to show that the whole table
    // is usable.
    if (!all)
        for (const SystemSymbol& s : symbols)
            *s.slot = nullptr;
    return all;
}

}  // namespace vq::sys
