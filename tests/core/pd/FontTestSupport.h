#pragma once
// Shared by the tests of fonts and text translation: the core's atoms, heap,
// file systems, texts and built-in encodings, and PD documents over Cos
// documents opened from bytes or files, removed again after each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/as/CVqASTextManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "tests/core/cos/CosReaderSupport.h"

namespace vqtest {

class FontDocTest : public CosReaderTest {
protected:
    static void SetUpTestSuite()
    {
        CosReaderTest::SetUpTestSuite();
        ASSERT_TRUE(CVqBuiltinEncodingTables::Load());
        startedTexts_ = CVqASTextManagement::Instance().Create();
    }
    static void TearDownTestSuite()
    {
        if (startedTexts_)
            CVqASTextManagement::Instance().Destroy();
        CosReaderTest::TearDownTestSuite();
    }
    void TearDown() override
    {
        for (PDDoc d : pdDocs_)
            CVqPDDocManagement::Instance().RemoveDoc(d);
        CosReaderTest::TearDown();
    }

    // A registered PD document over a Cos document, as start-up makes one.
    PDDoc Wrap(CosDoc cosDoc)
    {
        PDDoc doc = nullptr;
        EXPECT_TRUE(CVqPDDocManagement::Instance().NewDoc(&doc));
        if (doc) {
            doc->SetCosDoc(cosDoc);
            pdDocs_.push_back(doc);
        }
        return doc;
    }
    PDDoc OpenPD(const std::string& bytes) { return Wrap(Open(bytes)); }
    PDDoc OpenPDPath(const std::string& path) { return Wrap(TryOpenPath(path)); }

    static ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

    std::vector<PDDoc> pdDocs_;
    inline static bool startedTexts_ = false;
};

// A fixture file of tests/fixtures.
inline std::string Fixture(const std::string& relative) { return std::string(VQ_TEST_FIXTURES) + "/" + relative; }

}  // namespace vqtest
