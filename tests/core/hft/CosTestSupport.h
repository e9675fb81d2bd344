#pragma once
// A fixture for tests of the Cos services through CosHFT: a new document per
// test, closed afterwards, and helpers for atoms and raised codes.

#include <gtest/gtest.h>

#include <functional>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"

namespace vqtest {

class CosTablesTest : public CoreTablesTest {
protected:
    void SetUp() override { doc = vq::hft::VqCosDocCreate(0); }
    void TearDown() override
    {
        if (doc)
            vq::hft::VqCosDocClose(doc);
    }

    static ASAtom Atom(const char* name) { return vq::hft::VqASAtomFromString(name); }

    // The code a call raises through the tables, or 0 when it raises none.
    static ASErrorCode RaisedCode(const std::function<void()>& call) { return vqtest::RaisedCode(call); }

    CosDoc doc = nullptr;
};

}  // namespace vqtest
