#pragma once
// Shared by the writer's tests: reading a file back, checking it with qpdf,
// saving through the service, and a file system in memory whose writes can
// be made to fail.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"
#include "tests/core/cos/CosReaderSupport.h"

namespace vqtest {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What `qpdf --check` says of a file.
struct QpdfVerdict {
    bool available = false;  // qpdf is installed
    int status = 0;          // 0 clean, 3 warnings only, 2 errors
    std::string output;
};

inline QpdfVerdict QpdfCheck(const std::string& path, const std::string& password = "")
{
    QpdfVerdict v;
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0)
        return v;
    v.available = true;
    const std::string cmd =
        "qpdf --check" + (password.empty() ? std::string() : " --password=" + password) + " '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return v;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        v.output.append(buf, n);
    const int raw = pclose(p);
    v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return v;
}

// Every file the writer makes passes qpdf's check without errors; warnings
// are allowed only where a test says so.
#define EXPECT_QPDF_CLEAN(path)                                                              \
    do {                                                                                     \
        const ::vqtest::QpdfVerdict verdict_ = ::vqtest::QpdfCheck(path);                    \
        if (verdict_.available) {                                                            \
            EXPECT_EQ(verdict_.status, 0) << "qpdf --check " << (path) << "\n" << verdict_.output; \
        }                                                                                    \
    } while (0)

// A file whose fixture already draws a warning from qpdf may keep it, but
// the save adds none.
#define EXPECT_QPDF_NO_WORSE(original, path)                                                 \
    do {                                                                                     \
        const ::vqtest::QpdfVerdict before_ = ::vqtest::QpdfCheck(original);                 \
        const ::vqtest::QpdfVerdict after_ = ::vqtest::QpdfCheck(path);                      \
        if (after_.available) {                                                              \
            EXPECT_LE(after_.status == 0 ? 0 : after_.status == 3 ? 1 : 2,                    \
                      before_.status == 0 ? 0 : before_.status == 3 ? 1 : 2)                 \
                << "qpdf --check " << (path) << "\n" << after_.output;                      \
            EXPECT_NE(after_.status, 2) << after_.output;                                    \
        }                                                                                    \
    } while (0)

// ---------------------------------------------------------------------------
// A file system in memory: files are strings in a map; path names hold a
// name; handles hold the file, a position and the open mode. Writes fail
// once `writeBudget` bytes have been written (when it is not negative),
// giving a disk that fills up in the middle of a save.

struct MemFileSys {
    static inline std::map<std::string, std::string> files;
    static inline long long writeBudget = -1;
    static inline int tempCount = 0;
    static constexpr ASErrorCode kDiskFull = 0x400D0070;  // ERROR_DISK_FULL
    static constexpr ASErrorCode kMissing = 0x400D0002;

    struct Path {
        std::string name;
    };
    struct Handle {
        std::string name;
        ASInt64 pos;
        ASUns16 mode;
    };

    static Path* AsPath(VqASPathName p) { return reinterpret_cast<Path*>(p); }
    static VqASPathName AsPathName(Path* p) { return reinterpret_cast<VqASPathName>(p); }
    static Handle* AsHandle(VqASMDFile f) { return static_cast<Handle*>(f); }

    static ASAtom Name() { return CVqAtomManagement::Instance().FromString("MEM:WriterTest"); }
    static VqASPathName Create(ASAtom, const void* spec, const void*)
    {
        return AsPathName(new Path{static_cast<const char*>(spec)});
    }
    static VqASPathName Copy(VqASPathName p) { return AsPathName(new Path(*AsPath(p))); }
    static void Dispose(VqASPathName p) { delete AsPath(p); }
    static ASBool Equal(VqASPathName a, VqASPathName b) { return AsPath(a)->name == AsPath(b)->name; }
    static VqASPathName Temp(VqASPathName sibling)
    {
        const std::string base = sibling ? AsPath(sibling)->name : "tmp";
        return AsPathName(new Path{base + ".~" + std::to_string(++tempCount)});
    }
    static char* Display(VqASPathName p)
    {
        // Not a platform path: a save cannot rename within this file system.
        const std::string text = "mem:" + AsPath(p)->name;
        char* s = static_cast<char*>(VqASMemAlloc(static_cast<ASSize_t>(text.size() + 1)));
        std::memcpy(s, text.c_str(), text.size() + 1);
        return s;
    }
    static ASErrorCode Open(VqASPathName path, ASUns16 mode, VqASMDFile* fP)
    {
        const std::string& name = AsPath(path)->name;
        if (!(mode & kVqASFileModeCreate) && !files.count(name))
            return kMissing;
        if (mode & kVqASFileModeCreate)
            files[name].clear();
        *fP = new Handle{name, 0, mode};
        return 0;
    }
    static VqASMDFile Reopen(VqASMDFile f, ASUns16 mode, ASErrorCode*)
    {
        AsHandle(f)->mode = mode;
        return f;
    }
    static ASErrorCode Close(VqASMDFile f)
    {
        delete AsHandle(f);
        return 0;
    }
    static ASErrorCode Flush(VqASMDFile) { return 0; }
    static ASErrorCode Remove(VqASPathName path) { return files.erase(AsPath(path)->name) ? 0 : kMissing; }
    static ASInt32 Read(void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode*)
    {
        Handle* h = AsHandle(f);
        const std::string& data = files[h->name];
        const ASInt64 left = static_cast<ASInt64>(data.size()) - h->pos;
        const ASInt64 n = std::max<ASInt64>(0, std::min<ASInt64>(static_cast<ASInt64>(size) * count, left));
        std::memcpy(ptr, data.data() + h->pos, static_cast<std::size_t>(n));
        h->pos += n;
        return static_cast<ASInt32>(n);
    }
    static ASInt32 Write(const void* ptr, ASUns32 size, ASUns32 count, VqASMDFile f, ASErrorCode* err)
    {
        Handle* h = AsHandle(f);
        if (!(h->mode & kVqASFileModeWrite)) {
            *err = 0x400D0005;
            return -1;
        }
        std::size_t n = static_cast<std::size_t>(size) * count;
        bool full = false;
        if (writeBudget >= 0 && static_cast<long long>(n) > writeBudget) {
            // The bytes that still fit reach the file; then the disk is full.
            n = static_cast<std::size_t>(writeBudget);
            full = true;
        }
        std::string& data = files[h->name];
        if (data.size() < static_cast<std::size_t>(h->pos) + n)
            data.resize(static_cast<std::size_t>(h->pos) + n);
        std::memcpy(data.data() + h->pos, ptr, n);
        h->pos += static_cast<ASInt64>(n);
        if (writeBudget >= 0)
            writeBudget -= static_cast<long long>(n);
        if (full && n == 0) {
            *err = kDiskFull;
            return -1;
        }
        return static_cast<ASInt32>(n);
    }
    static ASErrorCode GetPos(VqASMDFile f, ASInt64* pos)
    {
        *pos = AsHandle(f)->pos;
        return 0;
    }
    static ASErrorCode SetPos(VqASMDFile f, ASInt64 pos)
    {
        AsHandle(f)->pos = pos;
        return 0;
    }
    static ASErrorCode GetEof(VqASMDFile f, ASInt64* pos)
    {
        *pos = static_cast<ASInt64>(files[AsHandle(f)->name].size());
        return 0;
    }
    static ASErrorCode SetEof(VqASMDFile f, ASInt64 pos)
    {
        files[AsHandle(f)->name].resize(static_cast<std::size_t>(pos));
        return 0;
    }

    static VqASFileSysRec Record()
    {
        VqASFileSysRec r{};
        r.size = sizeof r;
        r.getFileSysName = Name;
        r.createPathName = Create;
        r.copyPathName = Copy;
        r.disposePathName = Dispose;
        r.equalPath = Equal;
        r.getTempPathName = Temp;
        r.displayStringFromPath = Display;
        r.open = Open;
        r.reopen = Reopen;
        r.close = Close;
        r.flush = Flush;
        r.remove = Remove;
        r.read = Read;
        r.write = Write;
        r.getpos = GetPos;
        r.setpos = SetPos;
        r.geteof = GetEof;
        r.seteof = SetEof;
        return r;
    }
};

// The writer's fixture: documents opened from bytes (CosReaderTest) and saved.
class CosWriterTest : public CosReaderTest {
protected:
    static CosDocSaveParamsRec Params()
    {
        CosDocSaveParamsRec p{};
        p.size = sizeof p;
        return p;
    }

    // Parameters of a save that encrypts with the key the handler gives for doc.
    static CosDocSaveParamsRec KeyedParams(CVqSecurity* handler, CosDoc doc)
    {
        CosDocSaveParamsRec params = Params();
        const ASUns8* key = nullptr;
        handler->GetCryptKey(doc, &key, &params.fileKeyLength, &params.cryptMethod);
        return params;
    }

    // Saves doc into a new file at path (a caller's file) and gives its bytes.
    std::string SaveAs(CosDoc doc, const std::string& path, ASUns32 flags, CosDocSaveParamsRec params = Params())
    {
        PathNameHolder name(PathName(path));
        VqASFile file = nullptr;
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name.get(), kVqASFileModeWrite | kVqASFileModeCreate, &file), 0);
        struct Close {
            VqASFile f;
            ~Close() { VqASFileClose(f); }
        } close{file};
        VqCosDocSaveWithParams(doc, file, flags, &params);
        return ReadBytes(path);
    }
    std::string SaveAs(CosDoc doc, ASUns32 flags) { return SaveAs(doc, NewPath(), flags); }

    // Saves doc into its own file.
    static void SaveInPlace(CosDoc doc, ASUns32 flags, CosDocSaveParamsRec params = Params())
    {
        VqCosDocSaveWithParams(doc, nullptr, flags, &params);
    }

    std::string NewPath() { return (dir_.path() / ("out" + std::to_string(outputs_++) + ".pdf")).string(); }

    static ASAtom A(const char* name) { return VqASAtomFromString(name); }

    int outputs_ = 0;
};

}  // namespace vqtest
