#pragma once
// Shared by the tests of name trees, page labels, destinations and actions:
// documents opened from bytes (the page tests' fixture) and saved for qpdf,
// and Cos values as short texts to compare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqServices.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/core/pd/PageTestSupport.h"

namespace vqtest {

// A Cos value as PDF-like text: references are followed, page dictionaries
// shown as "page#<object number>", other dictionaries by their keys in order.
inline std::string CosText(CosObj obj, int depth = 0)
{
    if (depth > 8)
        return "...";
    switch (VqCosObjGetType(obj)) {
    case CosNull:
        return "null";
    case CosInteger:
        return std::to_string(VqCosIntegerValue(obj));
    case CosFixed: {
        const ASFixed v = VqCosFixedValue(obj);
        return v % 65536 == 0 ? std::to_string(v / 65536) : std::to_string(v / 65536.0);
    }
    case CosBoolean:
        return VqCosBooleanValue(obj) ? "true" : "false";
    case CosName:
        return std::string("/") + VqASAtomGetString(VqCosNameValue(obj));
    case CosString: {
        ASInt32 n = 0;
        const char* s = VqCosStringValue(obj, &n);
        return "(" + std::string(s, static_cast<size_t>(n)) + ")";
    }
    case CosArray: {
        std::string text = "[";
        for (ASInt32 i = 0; i < VqCosArrayLength(obj); ++i)
            text += (i ? " " : "") + CosText(VqCosArrayGet(obj, i), depth + 1);
        return text + "]";
    }
    case CosDict: {
        const CosObj type = VqCosDictGet(obj, VqAtom(VqPredefinedAtom::Type));
        if (VqCosObjGetType(type) == CosName && VqCosNameValue(type) == VqAtom(VqPredefinedAtom::Page))
            return "page#" + std::to_string(VqCosObjGetID(obj));
        return "<<dict>>";
    }
    default:
        return "?";
    }
}

// `pages` pages (objects 3 onwards, MediaBox width 100 + index) and the
// given objects; the catalog takes `catalogEntries`.
inline std::string FileWith(int pages, const std::string& catalogEntries, const std::vector<std::string>& objects = {},
                     int firstObject = 20)
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        b.Object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 100] >>");
    for (size_t i = 0; i < objects.size(); ++i)
        b.Object(firstObject + static_cast<int>(i), objects[i]);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The documents of these tests: the page tests' documents, saved fully into
// new files.
class DocTreesTest : public PDPagesTest {
protected:
    // A full save into a new file, which the document then reads: handles
    // of its Cos objects taken before are stale afterwards.
    std::string SaveCopy(PDDoc doc)
    {
        const std::string path = (dir_.path() / ("saved" + std::to_string(saved_++) + ".pdf")).string();
        VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(),
                                                      nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
        return path;
    }

    // Object `number` of the document.
    static CosObj Obj(PDDoc doc, ASUns32 number) { return VqCosDocGetObjByID(doc->GetCosDoc(), number); }
    static CosObj Str(PDDoc doc, const std::string& text, ASBool indirect = 0)
    {
        return VqCosNewString(doc->GetCosDoc(), indirect, text.data(), static_cast<ASInt32>(text.size()));
    }
    static ASAtom A(const char* name) { return VqASAtomFromString(name); }

    int saved_ = 0;
};

}  // namespace vqtest
