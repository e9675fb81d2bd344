#pragma once
// Shared by the word finder, text selection and text-run tests: one-page
// documents whose content shows text in Helvetica (/F1) and Times (/F2),
// with form or image XObjects beside it, and the words of a page as text.

#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqServices.h"
#include "tests/core/pd/PageTestSupport.h"

namespace vqtest {

// An XObject of the one-page document: its resource name and the object
// body that follows "N 0 obj" (numbered from 10 in order).
struct XObjectFixture {
    std::string name;
    std::string dictEntries;  // with /Subtype
    std::string data;
};

// One page (object 3) showing `content`; the fonts are objects 4 and 5,
// the content 6, the XObjects 10, 11, ... A form's dictEntries may name
// "/Resources 7 0 R", the page's resources dictionary; `resourceEntries`
// and `catalogEntries` go into those dictionaries, further `objects` are
// numbered from 20.
inline std::string TextPageFile(const std::string& content, const std::vector<XObjectFixture>& xobjects = {},
                                const std::string& pageEntries = "", const std::string& resourceEntries = "",
                                const std::string& catalogEntries = "",
                                const std::vector<std::string>& objects = {})
{
    PdfBuilder b;
    std::string names;
    for (size_t i = 0; i < xobjects.size(); ++i)
        names += "/" + xobjects[i].name + " " + std::to_string(10 + i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 7 0 R /Contents 6 0 R " +
                    pageEntries + " >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    b.Stream(6, "", content);
    b.Object(7, "<< /Font << /F1 4 0 R /F2 5 0 R >> /XObject << " + names + ">> " + resourceEntries + " >>");
    for (size_t i = 0; i < xobjects.size(); ++i)
        b.Stream(static_cast<int>(10 + i), xobjects[i].dictEntries, xobjects[i].data);
    for (size_t i = 0; i < objects.size(); ++i)
        b.Object(static_cast<int>(20 + i), objects[i]);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The host text of every word of a page, in list order; empty when the
// walk gave nothing.
inline std::vector<std::string> HostWords(PDDoc doc, ASInt32 pageNum = 0)
{
    std::vector<std::string> out;
    PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 0, nullptr);
    PDWord* words = nullptr;
    ASInt32 count = 0;
    VqPDWordFinderAcquireWordList(finder, pageNum, nullptr, &words, nullptr, &count);
    for (ASInt32 i = 0; i < count; ++i) {
        std::string text(1024, '\0');
        VqPDWordGetString(words[i], text.data(), static_cast<ASInt32>(text.size()));
        out.push_back(text.c_str());
    }
    VqPDWordFinderDestroy(finder);
    return out;
}

inline double Fixed(ASFixed value) { return value / 65536.0; }

}  // namespace vqtest
