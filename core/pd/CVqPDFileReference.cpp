// File specifications: a string holding a device-independent path, or a
// dictionary {Type /Filespec, FS file system name, F path}. Only F and FS
// are read.

#include <algorithm>
#include <cstring>
#include <string>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

// The path a spec names: a string spec's own bytes, a dictionary's F.
std::string DIPathOf(PDFileSpec spec)
{
    // Only these two forms are read. Anything that is not a string is taken as a dictionary, so
    // the path comes from its F entry.
    const CosObj text = VqCosObjGetType(spec) == CosString ? spec : VqCosDictGet(spec, Atom("F"));
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(text, &length);
    // The length is passed explicitly, so a zero byte inside the string does not cut the path
    // short. When no bytes come back, the path is empty.
    return std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

// Table services.

PDFileSpec VqPDFileSpecNewFromPath(PDDoc doc, VqASFileSys fileSys, VqASPathName path,
                                   VqASPathName relativeToThisPath)
{
    return VQ_SERVICE("VqPDFileSpecNewFromPath", [&]() -> PDFileSpec {
        // An unregistered document, or one without a Cos document, gives the null object here and
        // no error is raised.
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || !doc->GetCosDoc())
            return CosObj{};
        const CosDoc cosDoc = doc->GetCosDoc();
        const CosObj spec = VqCosNewDict(cosDoc, 0, 3);
        VqCosDictPut(spec, VqAtom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, Atom("Filespec")));
        if (fileSys)
            VqCosDictPut(spec, Atom("FS"), VqCosNewName(cosDoc, 0, VqASFileSysGetFileSysName(fileSys)));
        char* diPath = VqASFileSysDIPathFromPath(fileSys, path, relativeToThisPath);
        // The path block belongs to this function. The guard frees it on every way out, including
        // when creating the string or putting it into the dictionary raises.
        struct Free {
            char* block;
            ~Free() { VqASMemFree(block); }
        } free{diPath};
        const ASInt32 length = diPath ? static_cast<ASInt32>(std::strlen(diPath)) : 0;
        VqCosDictPut(spec, Atom("F"), VqCosNewString(cosDoc, 0, diPath ? diPath : "", length));
        return spec;
    });
}

PDFileSpec VqPDFileSpecFromCosObj(CosObj obj) { return obj; }

CosObj VqPDFileSpecGetCosObj(PDFileSpec spec) { return spec; }

VqASFileSys VqPDFileSpecGetFileSys(PDFileSpec spec)
{
    // FS counts only in the dictionary form. A string spec, or a dictionary without FS, falls
    // through to the default file system.
    return VQ_SERVICE("VqPDFileSpecGetFileSys", [&]() -> VqASFileSys {
        if (VqCosObjGetType(spec) == CosDict) {
            const CosObj name = VqCosDictGet(spec, Atom("FS"));
            if (!CosObjIsNull(name))
                return VqASFileSysGetByName(VqCosNameValue(name));
        }
        return VqASFileSysGetDefault();
    });
}

VqASPathName VqPDFileSpecAcquirePath(PDFileSpec spec, VqASPathName relativeToThisPath)
{
    return VQ_SERVICE("VqPDFileSpecAcquirePath", [&]() -> VqASPathName {
        const std::string diPath = DIPathOf(spec);
        return VqASFileSysPathFromDIPath(VqPDFileSpecGetFileSys(spec), diPath.c_str(), relativeToThisPath);
    });
}

ASBool VqPDFileSpecIsValid(CosObj obj) { return CosObjIsValid(obj); }

// With a null buffer the full path length comes back without the terminator, so a caller can size
// its buffer first. A 10-byte path needs a size of 11, and the second call then returns 10.
ASInt32 VqPDFileSpecGetDIPath(PDFileSpec spec, char* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDFileSpecGetDIPath", [&]() -> ASInt32 {
        const std::string diPath = DIPathOf(spec);
        const auto length = static_cast<ASInt32>(diPath.size());
        if (!buffer)
            return length;
        // A buffer without room takes nothing, not even the terminator.
        if (size <= 0)
            return 0;
        // strncpy writes no terminator when the path fills the whole size, so the last byte is set
        // to zero afterwards in every case.
        std::strncpy(buffer, diPath.c_str(), static_cast<std::size_t>(size));
        buffer[size - 1] = '\0';
        return std::min(length, size);
    });
}

PDDoc VqPDFileSpecGetDoc(PDFileSpec spec)
{
    // The look-up raises when no PD document is registered for the Cos document. Here that, like
    // any other failure, becomes null.
    try {
        return VqPDDocFromCosDoc(VqCosObjGetDoc(spec));
    } catch (...) {
        return nullptr;
    }
}

ASAtom VqPDFileSpecGetFileSysName(PDFileSpec spec)
{
    // The name is that of the resolved file system rather than the raw FS entry, so a spec without
    // FS reports the default file system's name.
    return VQ_SERVICE("VqPDFileSpecGetFileSysName",
                      [&]() -> ASAtom { return VqASFileSysGetFileSysName(VqPDFileSpecGetFileSys(spec)); });
}
