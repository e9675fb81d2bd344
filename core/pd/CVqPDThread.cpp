// Article threads: a thread dictionary {Type Thread, F first bead, I
// information}. Nothing here enters a thread into the catalog's Threads.
//
// The operations report their failures and give their failure value; none
// raises on its own account.

#include "core/pd/CVqPDThread.h"

#include <algorithm>
#include <cstring>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"

namespace {

ASAtom ThreadKeyF() { return VqAtom(VqPredefinedAtom::F); }
ASAtom ThreadKeyT() { return VqAtom(VqPredefinedAtom::T); }
ASAtom KeyI() { return VqASAtomFromString("I"); }

// Beads pass this test as well as threads, since only the dictionary form is looked at and not the
// Type entry. The handle is tested first because its type is read through it.
bool IsThreadDict(CosObj obj) { return CosObjIsValid(obj) && VqCosObjGetType(obj) == CosDict; }

}  // namespace

ASBool ThreadObjIsValid(CosObj obj, const char* notObject, const char* notDict)
{
    if (!CosObjIsValid(obj)) {
        VQ_REPORT(notObject, kVqErrCosOperationNotPossible, 0);
        return 0;
    }
    if (VqCosObjGetType(obj) != CosDict) {
        VQ_REPORT(notDict, kVqErrCosOperationNotPossible, 0);
        return 0;
    }
    return 1;
}

// Table services.

PDThread VqPDThreadNew(PDDoc doc)
{
    // The new dictionary starts with Type alone. F arrives through VqPDThreadSetFirstBead, and
    // until then VqPDThreadGetFirstBead answers the null object.
    return VQ_SERVICE("VqPDThreadNew", [&]() -> PDThread {
        try {
            const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
            const CosObj type = VqCosNewName(cosDoc, 0, VqASAtomFromString("Thread"));
            const CosObj thread = VqCosNewDict(cosDoc, 1, 3);
            VqCosDictPut(thread, VqAtom(VqPredefinedAtom::Type), type);
            return thread;
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadNew(): Cannot create new PDThread.", e.Code(), 0);
            return CosObj{};
        }
    });
}

void VqPDThreadDestroy(PDThread thread)
{
    VQ_SERVICE("VqPDThreadDestroy", [&]() {
        try {
            // The first bead must not go on naming a thread that is gone.
            if (IsThreadDict(thread) && VqCosDictKnown(thread, ThreadKeyF())) {
                // The bead is reached through the thread's F, so this has to happen before the
                // thread is destroyed. T is removed only if it equals this thread; a bead that
                // names another thread keeps its entry. The other beads of the chain are neither
                // visited nor destroyed here.
                const CosObj first = VqCosDictGet(thread, ThreadKeyF());
                if (IsThreadDict(first) && VqCosDictKnown(first, ThreadKeyT()) &&
                    VqCosObjEqual(VqCosDictGet(first, ThreadKeyT()), thread))
                    VqCosDictRemove(first, ThreadKeyT());
            }
            VqCosObjDestroy(thread);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadDestroy(): thread is not valid cos obj.", e.Code(), 0);
        }
    });
}

PDBead VqPDThreadGetFirstBead(PDThread thread)
{
    return VQ_SERVICE("VqPDThreadGetFirstBead", [&]() -> PDBead {
        try {
            // A thread without F is an ordinary case: it gives the null object and no report,
            // while a failed lookup gives the same value with a report.
            if (!VqCosDictKnown(thread, ThreadKeyF()))
                return CosObj{};
            return VqCosDictGet(thread, ThreadKeyF());
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadGetFirstBead(): cannot get first bead of thread.", e.Code(), 0);
            return CosObj{};
        }
    });
}

void VqPDThreadSetFirstBead(PDThread thread, PDBead bead)
{
    VQ_SERVICE("VqPDThreadSetFirstBead", [&]() {
        try {
            // The first bead names its thread (T), so that destroying it can
            // move F on; the bead that was first no longer does.
            const CosObj old = VqCosDictKnown(thread, ThreadKeyF()) ? VqCosDictGet(thread, ThreadKeyF()) : CosObj{};
            // The old first bead is released before F is replaced, since F is the only way this
            // code finds it. For example, when F names bead A and B is set, A loses its T, F is
            // removed, then F becomes B and B's T becomes the thread. Setting A again also ends
            // well: its T is removed here and put back below.
            if (!CosObjIsNull(old)) {
                if (IsThreadDict(old) && VqCosDictKnown(old, ThreadKeyT()) && VqCosObjEqual(VqCosDictGet(old, ThreadKeyT()), thread))
                    VqCosDictRemove(old, ThreadKeyT());
                VqCosDictRemove(thread, ThreadKeyF());
            }
            VqCosDictPut(thread, ThreadKeyF(), bead);
            // The back reference is written only for an indirect thread, because a PDF object is
            // shared between two holders by reference, which a direct dictionary does not allow. F
            // is set in either case, so a bead of a direct thread gets no new T.
            if (IsThreadDict(bead) && VqCosObjIsIndirect(thread)) {
                if (VqCosDictKnown(bead, ThreadKeyT()))
                    VqCosDictRemove(bead, ThreadKeyT());
                VqCosDictPut(bead, ThreadKeyT(), thread);
            }
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadSetFirstBead(): cannot to add a new first bead of thread.", e.Code(), 0);
        }
    });
}

ASInt32 VqPDThreadGetInfo(PDThread thread, const char* infoKey, char* buffer, ASInt32 bufSize)
{
    return VQ_SERVICE("VqPDThreadGetInfo", [&]() -> ASInt32 {
        if (!VqCosDictKnown(thread, KeyI()))
            return 0;
        if (!buffer) {
            VQ_REPORT("Error in VqPDThreadGetInfo(): buffer param must be allocated!", 0, 0);
            return 0;
        }
        if (!infoKey) {
            VQ_REPORT("Error in VqPDThreadGetInfo(): infoKey is not defined in param!", 0, 0);
            return 0;
        }
        CosObj info;
        try {
            info = VqCosDictGet(thread, KeyI());
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadGetInfo(): cannot to get information dictionary of thread.", e.Code(), 0);
            return 0;
        }
        try {
            const CosObj value = VqCosDictGet(info, VqASAtomFromString(infoKey));
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(value, &length);
            // A negative size counts as 0, which keeps both the copy and the fill below from
            // writing anything.
            const ASInt32 size = std::max<ASInt32>(bufSize, 0);
            ASInt32 i = 0;
            for (; i < size && i < length && bytes[i] != '\0'; ++i)
                buffer[i] = bytes[i];
            // Whatever the copy did not reach is filled with zeros. With the value "Hello" and a
            // size of 8, five bytes are copied, three are zeroed and 5 is returned. With a size of
            // 3 the buffer holds "Hel" with no closing zero, and 3 is returned.
            std::memset(buffer + i, 0, static_cast<std::size_t>(size - i));
            return std::min(length, size);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadGetInfo(): cannot copy value of key to buffer.", e.Code(), 0);
            return 0;
        }
    });
}

void VqPDThreadSetInfo(PDThread thread, const char* infoKey, const char* buffer, ASInt32 bufSize)
{
    VQ_SERVICE("VqPDThreadSetInfo", [&]() {
        // A size of 0 is refused like a missing pointer, so this call cannot store an empty value.
        if (!infoKey || !buffer || bufSize == 0) {
            VQ_REPORT("Error in VqPDThreadSetInfo(): infoKey, buffer or bufSize have a invalid value", 0, 0);
            return;
        }
        try {
            const CosDoc cosDoc = VqCosObjGetDoc(thread);
            const CosObj info = VqCosDictGet(thread, KeyI());
            const CosObj value = VqCosNewString(cosDoc, 0, buffer, bufSize);
            const ASAtom key = VqASAtomFromString(infoKey);
            // An earlier value of the key is taken out first, so setting a key twice leaves the
            // later value. The new string is made before this step, so a failure in making it
            // leaves the old value in place.
            if (VqCosDictKnown(info, key))
                VqCosDictRemove(info, key);
            VqCosDictPut(info, key, value);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDThreadSetInfo(): cannot to set info to thread.", e.Code(), 0);
        }
    });
}

ASBool VqPDThreadIsValid(PDThread thread)
{
    return VQ_SERVICE("VqPDThreadIsValid", [&]() -> ASBool {
        return ThreadObjIsValid(thread, "This thread is not valid cos object.", "This thread is not valid cos dict.");
    });
}

// An invalid thread is reported by VqPDThreadIsValid and comes back as the null object.
CosObj VqPDThreadGetCosObj(PDThread thread)
{
    return VQ_SERVICE("VqPDThreadGetCosObj",
                      [&]() -> CosObj { return VqPDThreadIsValid(thread) ? thread : CosObj{}; });
}

// The object is handed back unchecked, unlike in VqPDThreadGetCosObj; a caller that is unsure of
// it must ask VqPDThreadIsValid.
PDThread VqPDThreadFromCosObj(CosObj obj) { return obj; }
