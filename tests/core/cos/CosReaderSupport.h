#pragma once
// Shared by the reader's tests: opening a document from bytes, a small file
// to open, describing an object as text, reading a stream's data, and
// collecting the reports a step made.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjFixed.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace vqtest {

struct SeenReport {
    std::string description;
    ASErrorCode code;
};

// The reports recorded since the error list held `from` entries.
inline std::vector<SeenReport> ReportsSince(ASInt32 from)
{
    std::vector<SeenReport> out;
    for (ASInt32 i = from; i < gBPErrors.GetCount(); ++i)
        if (auto* r = dynamic_cast<CVqLibErrorData*>(gBPErrors.GetAt(i)))
            out.push_back({r->Description(), r->Code()});
    return out;
}

inline bool SawReason(const std::vector<SeenReport>& reports, const std::string& reason)
{
    for (const SeenReport& r : reports)
        if (r.description.find(reason) != std::string::npos)
            return true;
    return false;
}

// Objects as text: null, true, 5, 1.5, /Name, (bytes) or <hex>, [a b],
// <</K v>>, 12 0 R, stream<<...>>. Bytes outside printable ASCII show as \xx.
inline std::string Describe(CosObj obj, int depth = 0)
{
    if (depth > 64)
        return "...";
    CosType own = CosNull;
    if (!CosObjGetOwnType(obj, &own))
        return "?";
    switch (own) {
    case CosNull:
        return "null";
    case CosBoolean:
        return VqCosBooleanValue(obj) ? "true" : "false";
    case CosInteger:
        return std::to_string(VqCosIntegerValue(obj));
    case CosFixed: {
        // The value as read, not as the fixed getter saturates it.
        double value = 0;
        CosRealGetValue(obj, &value);
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.4f", value);
        return buf;
    }
    case CosName: {
        ASInt32 n = 0;
        const char* bytes = VqCosNameGetBytes(obj, &n);
        return "/" + std::string(bytes, static_cast<std::size_t>(n));
    }
    case CosString: {
        ASInt32 n = 0;
        const char* bytes = VqCosStringValue(obj, &n);
        std::string s = VqCosStringGetHexFlag(obj) ? "<" : "(";
        for (ASInt32 i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x20 && c < 0x7F) {
                s += static_cast<char>(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%02x", c);
                s += buf;
            }
        }
        return s + (VqCosStringGetHexFlag(obj) ? ">" : ")");
    }
    case CosArray: {
        std::string s = "[";
        const ASInt32 n = VqCosArrayLength(obj);
        for (ASInt32 i = 0; i < n; ++i)
            s += (i ? " " : "") + Describe(VqCosArrayGet(obj, i), depth + 1);
        return s + "]";
    }
    case CosDict:
    case CosStream: {
        struct Acc {
            std::string s;
            int depth;
        } acc{own == CosStream ? "stream<<" : "<<", depth};
        const CosObj dict = own == CosStream ? VqCosStreamDict(obj) : obj;
        VqCosObjEnum(
            dict,
            [](CosObj key, CosObj value, void* data) -> ASBool {
                auto* a = static_cast<Acc*>(data);
                ASInt32 n = 0;
                const char* bytes = VqCosNameGetBytes(key, &n);
                a->s += "/" + std::string(bytes, static_cast<std::size_t>(n)) + " " + Describe(value, a->depth + 1) +
                        " ";
                return 1;
            },
            &acc);
        if (acc.s.back() == ' ')
            acc.s.pop_back();
        return acc.s + ">>";
    }
    case CosReference: {
        ASUns32 number = 0;
        ASUns32 generation = 0;
        VqCosReferenceValue(obj, &number, &generation);
        return std::to_string(number) + " " + std::to_string(generation) + " R";
    }
    default:
        return "?";
    }
}

// A stream's data as the reader hands it out: decrypted and decoded through
// its filters.
inline std::string StreamText(CosObj stream)
{
    // Closed also when a read raises.
    struct Closer {
        VqASStm s;
        ~Closer() { VqASStmClose(s); }
    } opened{VqCosStreamOpenStm(stream, 2)};
    std::string out;
    char buf[256];
    while (ASUns32 n = VqASStmRead(buf, 1, sizeof buf, opened.s))
        out.append(buf, n);
    return out;
}

// The data of the first page's content stream, read as StreamText reads it.
inline std::string PageContent(CosDoc doc)
{
    const CosObj pages = VqCosDictGet(VqCosDocGetRoot(doc), VqASAtomFromString("Pages"));
    const CosObj page = VqCosArrayGet(VqCosDictGet(pages, VqASAtomFromString("Kids")), 0);
    return StreamText(VqCosDictGet(page, VqASAtomFromString("Contents")));
}

// Catalog, page tree with one page, its content stream.
inline PdfBuilder SmallFile(const std::string& header = "%PDF-1.4", const std::string& leading = "")
{
    PdfBuilder b(header, leading);
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.Stream(4, "", "BT /F1 12 Tf (Hi) Tj ET");
    return b;
}

// Opens documents from bytes written to a temporary folder.
class CosReaderTest : public CoreFilesTest {
protected:
    void TearDown() override
    {
        for (CosDoc d : docs_)
            if (CosDocIsValid(d))
                VqCosDocClose(d);
    }

    std::string WriteFile(const std::string& bytes)
    {
        const std::string path = (dir_.path() / ("f" + std::to_string(files_++) + ".pdf")).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The document of a file, or null with *code the raised code.
    CosDoc TryOpenPath(const std::string& path, ASErrorCode* code = nullptr)
    {
        PathNameHolder name(PathName(path));
        CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name.get(), nullptr, 0};
        try {
            CosDoc d = VqCosDocOpenWithParams(&params);
            docs_.push_back(d);
            if (code)
                *code = 0;
            return d;
        } catch (const CVqException& e) {
            if (code)
                *code = e.Code();
            return nullptr;
        }
    }
    CosDoc TryOpen(const std::string& bytes, ASErrorCode* code = nullptr) { return TryOpenPath(WriteFile(bytes), code); }
    CosDoc Open(const std::string& bytes)
    {
        ASErrorCode code = 0;
        CosDoc d = TryOpen(bytes, &code);
        EXPECT_NE(d, nullptr) << "raised " << std::hex << code;
        return d;
    }

    static CosObj Trailer(CosDoc d) { return CosDocGetTrailer(d); }
    static CosObj Get(CosObj dict, const char* key) { return VqCosDictGet(dict, VqASAtomFromString(key)); }
    static std::string Obj(CosDoc d, ASUns32 number) { return Describe(VqCosDocGetObjByID(d, number)); }

    TempDir dir_{"vq-reader"};
    int files_ = 0;
    std::vector<CosDoc> docs_;
};

}  // namespace vqtest
