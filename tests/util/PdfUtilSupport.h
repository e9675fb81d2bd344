#pragma once
// Fixtures of the utility-library tests that reach the real core: the core
// library loaded from the build tree and started per suite, its tables bound
// before every test (other suites bind fakes), an empty gBPErrors, and Cos
// documents read from small files assembled in the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/util/UtilTestSupport.h"

namespace utiltest {

// What a call throws as a library error value (a 16-bit integer); kNoLibError
// when it throws none. Other exceptions pass.
inline constexpr int kNoLibError = 100000;
template <class Call>
int LibError(Call&& call)
{
    try {
        call();
    } catch (ASInt16 value) {
        return value;
    }
    return kNoLibError;
}

class CoreUtil : public ErrorsCleared {
protected:
    static void SetUpTestSuite()
    {
        auto& lib = vqtest::CoreLibrary::Get();
        ASSERT_NE(lib.handle(), nullptr) << dlerror();
        ASSERT_NE(lib.base(), nullptr);
        lib.initialize();
    }
    static void TearDownTestSuite() { vqtest::CoreLibrary::Get().terminate(); }

    void SetUp() override
    {
        ErrorsCleared::SetUp();
        vq::hft::Bind(vqtest::CoreLibrary::Get().base());
        doc = vq::hft::VqCosDocCreate(0);
    }
    void TearDown() override
    {
        for (CosDoc d : opened_)
            vq::hft::VqCosDocClose(d);
        if (doc)
            vq::hft::VqCosDocClose(doc);
        ErrorsCleared::TearDown();
    }

    static ASAtom Atom(const char* name) { return vq::hft::VqASAtomFromString(name); }

    // A Cos document read from a file of the builder's objects, with a
    // section whose trailer names object 1 as the catalog; closed after the
    // test.
    CosDoc Read(vqtest::PdfBuilder& b)
    {
        b.Section("/Root 1 0 R");
        const std::string path = dir_.write("doc" + std::to_string(opened_.size()) + ".pdf", b.Bytes()).string();
        VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
        const CosDoc d = vq::hft::VqCosDocOpenWithParams(&params);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        opened_.push_back(d);
        return d;
    }
    // The value of key in the catalog of d: how a file refers to an object.
    static CosObj Entry(CosDoc d, const char* key)
    {
        return vq::hft::VqCosDictGet(vq::hft::VqCosDocGetRoot(d), Atom(key));
    }

    CosDoc doc = nullptr;
    vqtest::TempDir dir_{"vq-util"};

private:
    std::vector<CosDoc> opened_;
};

}  // namespace utiltest
