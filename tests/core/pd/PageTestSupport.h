#pragma once
// Shared by the page tests: PD documents opened from bytes or files, page
// trees of a given shape, and an independent walk of a tree's Kids.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace vqtest {

// A balanced page tree: `pages` pages under nodes of at most `fanout` kids.
// Object 1 is the catalog, 2 the root; page i's MediaBox is [0 0 100+i 200]
// so that a page shows which one it is. `pageEntries` go into every page,
// `rootEntries` into the root node.
inline std::string PageTreeFile(int pages, int fanout, const std::string& pageEntries = "",
                                const std::string& rootEntries = "")
{
    PdfBuilder b;
    int next = 3;
    std::function<std::string(int, int, int)> node = [&](int first, int count, int self) -> std::string {
        // Kids of `self` covering pages [first, first + count).
        std::string kids;
        if (count <= fanout) {
            for (int i = 0; i < count; ++i) {
                const int number = next++;
                b.Object(number, "<< /Type /Page /Parent " + std::to_string(self) + " 0 R /MediaBox [0 0 " +
                                     std::to_string(100 + first + i) + " 200] " + pageEntries + " >>");
                kids += std::to_string(number) + " 0 R ";
            }
            return kids;
        }
        int per = 1;
        while (per * fanout < count)
            per *= fanout;
        for (int at = first; at < first + count; at += per) {
            const int n = std::min(per, first + count - at);
            const int number = next++;
            const std::string inner = node(at, n, number);
            b.Object(number, "<< /Type /Pages /Parent " + std::to_string(self) + " 0 R /Kids [" + inner +
                                 "] /Count " + std::to_string(n) + " >>");
            kids += std::to_string(number) + " 0 R ";
        }
        return kids;
    };
    const std::string rootKids = node(0, pages, 2);
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) + " " + rootEntries +
                    " >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The object numbers of the pages below a node, in order, found by walking
// Kids; false when a Count does not match what is below it.
inline bool WalkKids(CosObj node, std::vector<ASUns32>& pages, int depth = 0)
{
    if (depth > 64)
        return false;
    const CosObj kids = VqCosDictGet(node, VqAtom(VqPredefinedAtom::Kids));
    const size_t before = pages.size();
    for (ASInt32 i = 0; i < VqCosArrayLength(kids); ++i) {
        const CosObj kid = VqCosArrayGet(kids, i);
        const CosObj type = VqCosDictGet(kid, VqAtom(VqPredefinedAtom::Type));
        if (VqCosNameValue(type) == VqAtom(VqPredefinedAtom::Page))
            pages.push_back(VqCosObjGetID(kid));
        else if (!WalkKids(kid, pages, depth + 1))
            return false;
    }
    return VqCosIntegerValue(VqCosDictGet(node, VqAtom(VqPredefinedAtom::Count))) ==
           static_cast<ASInt32>(pages.size() - before);
}

// Outside tools: what a command prints, and whether it succeeds.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}
inline bool Succeeds(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// The code of the last report, as an internal operation leaves it.
inline ASErrorCode LastReportCode()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return last ? last->Code() : 0;
}

// The library started once per suite; PD documents opened from bytes.
class PDPagesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
    }
    static void TearDownTestSuite() { TerminateApp(); }
    void TearDown() override
    {
        for (PDDoc d : docs_)
            if (CVqPDDocManagement::Instance().IsValidDoc(d))
                VqPDDocClose(d);
    }

    PDDoc OpenPath(const std::string& path)
    {
        VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(),
                                                      nullptr);
        PDDoc doc = nullptr;
        try {
            doc = VqPDDocOpen(name, nullptr, nullptr, 0);
            docs_.push_back(doc);
        } catch (const CVqException& e) {
            ADD_FAILURE() << "open raised " << std::hex << e.Code();
        }
        VqASFileSysReleasePath(nullptr, name);
        return doc;
    }
    PDDoc Open(const std::string& bytes) { return OpenPath(dir_.write("f" + std::to_string(files_++) + ".pdf", bytes)); }
    PDDoc Create()
    {
        PDDoc doc = VqPDDocCreate();
        docs_.push_back(doc);
        return doc;
    }

    static ASUns32 PageNumberOf(PDPage page) { return VqCosObjGetID(page->GetCosObj()); }
    static CosObj PagesRoot(PDDoc doc)
    {
        return VqCosDictGet(VqCosDocGetRoot(doc->GetCosDoc()), VqAtom(VqPredefinedAtom::Pages));
    }

    TempDir dir_{"vq-pages"};
    int files_ = 0;
    std::vector<PDDoc> docs_;
};

}  // namespace vqtest
