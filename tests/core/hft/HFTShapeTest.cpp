// The filled tables against their slot lists: every built service sits at its
// selector, every other selector (and selector 0) is null, and the base table
// holds exactly the twelve core tables.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"

namespace {

struct ListedTable {
    std::string name;
    int base;
    int capacity;
    std::set<int> built;
    std::set<int> pending;
};

// The lists as constant rows: {0, base, capacity} opens a table, then
// {selector, 1} for a built service and {selector, 0} for a pending one.
struct ListRow {
    int selector;
    int value;
    int capacity;
    const char* name;
};

constexpr ListRow kListRows[] = {
#define VQ_TABLE(name, base, capacity) {0, base, capacity, #name},
#define VQ_SLOT(selector, name, result, params) {selector, 1, 0, #name},
#define VQ_PENDING(selector, name) {selector, 0, 0, #name},
// The host fills these; in the core's tables they stay null.
#define VQ_HOST_SLOT(selector, name, result, params)
#define VQ_HOST_PENDING(selector, name)
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
#undef VQ_HOST_SLOT
#undef VQ_HOST_PENDING
};

std::vector<ListedTable> ReadLists()
{
    std::vector<ListedTable> tables;
    for (const ListRow& row : kListRows) {
        if (row.selector == 0)
            tables.push_back({row.name, row.value, row.capacity, {}, {}});
        else if (row.value)
            tables.back().built.insert(row.selector);
        else
            tables.back().pending.insert(row.selector);
    }
    return tables;
}

TEST(HFTShape, ProvideCoreHFTReturnsOneBaseTableAndFillsOnce)
{
    auto& lib = vqtest::CoreLibrary::Get();
    ASSERT_NE(lib.handle(), nullptr) << dlerror();
    HFT* first = lib.provide();
    ASSERT_NE(first, nullptr);

    // A caller may overwrite a slot (the host replaces AVHFT 41 and 42); a
    // second call must neither refill nor move the tables.
    HFT av = first[vq::hft::kAVHFT];
    const HFTProc saved = av[41];
    av[41] = nullptr;
    HFT* second = lib.provide();
    EXPECT_EQ(first, second);
    EXPECT_EQ(av[41], nullptr);
    av[41] = saved;
}

TEST(HFTShape, TablesHoldExactlyTheListedServices)
{
    auto& lib = vqtest::CoreLibrary::Get();
    ASSERT_NE(lib.base(), nullptr);
    HFT* base = lib.base();

    const auto tables = ReadLists();
    ASSERT_EQ(tables.size(), 12u);
    for (int i = vq::hft::kCoreTableCount; i < vq::hft::kBaseEntryCount; ++i)
        EXPECT_EQ(base[i], nullptr) << "base entry " << i;

    int listed = 0;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        HFT table = base[t.base];
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table[0], nullptr);
        for (int s = 1; s <= t.capacity; ++s) {
            if (t.built.count(s))
                EXPECT_NE(table[s], nullptr) << "built selector " << s << " is empty";
            else
                EXPECT_EQ(table[s], nullptr) << "selector " << s << " is not a built service";
        }
        for (int s : t.built)
            EXPECT_FALSE(t.pending.count(s)) << "selector " << s << " listed twice";
        listed += static_cast<int>(t.built.size() + t.pending.size());
    }
    // Every selector the core fills is in the lists, built or still pending.
    EXPECT_EQ(listed, 769);
}

}  // namespace
