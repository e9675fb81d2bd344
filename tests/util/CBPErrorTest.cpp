// The error store: entry kinds, system codes, formatted messages from the
// string tables, nested causes, and reading and removing entries.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"

namespace {

// Fills CBPError stores with errors and warnings and reads the entries back by index, from either
// end and through their nested causes. Expected holds the four plain fields of an entry and
// ExpectEntry compares them with a stored one; nested stores are checked separately. Message texts
// come from string tables looked up by id, and the last test swaps in a module's own table and
// takes it out again, since that table is shared by the whole process.
struct Expected {
    ASUns32 kind;
    ASUns32 id;
    ASUns32 code;
    std::string text;
};

// ASSERT_NE returns from this helper when the entry is null, so the field checks after it never
// read through a null pointer.
void ExpectEntry(const CBPErrorData* entry, const Expected& e)
{
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mKind, e.kind);
    EXPECT_EQ(entry->mMessageId, e.id);
    EXPECT_EQ(entry->mSystemError, e.code);
    EXPECT_EQ(entry->mText, e.text);
}

TEST(CBPError, EntriesCarryKindCodeAndFormattedMessage)
{
    CBPError store;
    store.StoreError(18041, "/a/b.txt");
    // The system code comes first and the message id second. Plain StoreError leaves the code at
    // 0.
    store.StoreErrorCode(5, 18050, "/x/y.pdf");
    store.StoreWarning(18046, "/d/");
    store.StoreError(18042, "/from", "/to");
    store.StoreError(18030);
    // An id without a text still makes an entry, so the failure is counted and its id can be read.
    store.StoreError(12345, "ignored");  // no such string: empty text

    ASSERT_EQ(store.GetCount(), 6);
    // Kind 1 is an error and kind 2 a warning.
    ExpectEntry(store.GetAt(0), {1, 18041, 0, "Cannot create \"/a/b.txt\"."});
    ExpectEntry(store.GetAt(1), {1, 18050, 5, "Cannot open file \"/x/y.pdf\"."});
    ExpectEntry(store.GetAt(2), {2, 18046, 0, "Problem while deleting content of \"/d/\"."});
    ExpectEntry(store.GetAt(3), {1, 18042, 0, "Cannot copy \"/from\" to \"/to\"."});
    ExpectEntry(store.GetAt(4), {1, 18030, 0, "General error occured while working with file specifier."});
    ExpectEntry(store.GetAt(5), {1, 12345, 0, ""});
    EXPECT_EQ(store.GetFirst(), store.GetAt(0));
    EXPECT_EQ(store.GetLast(), store.GetAt(5));
    // kBPLastIndex stands for whatever entry is last at the time of the call.
    EXPECT_EQ(store.GetAt(kBPLastIndex), store.GetAt(5));
}

TEST(CBPError, FindsErrorsAndWarningsFromEitherEnd)
{
    CBPError store;
    EXPECT_EQ(store.FindLastError(), nullptr);
    store.StoreWarning(18043, "w1");
    // The store is not empty here, but a warning must not be returned as an error.
    EXPECT_EQ(store.FindLastError(), nullptr);
    EXPECT_EQ(store.FindFirstError(), nullptr);
    store.StoreError(18045, "e1");
    store.StoreError(18045, "e2");
    store.StoreWarning(18043, "w2");

    // The order is w1, e1, e2, w2, so neither error is at an end of the store and both searches
    // have to step over a warning.
    EXPECT_EQ(store.FindLastError()->mText, "Cannot delete \"e2\".");
    EXPECT_EQ(store.FindFirstError()->mText, "Cannot delete \"e1\".");
    EXPECT_EQ(store.FindLastWarning()->mText, "Problem while copying content of \"w2\".");
    EXPECT_EQ(store.FindFirstWarning()->mText, "Problem while copying content of \"w1\".");

    // A code goes to the last error even when a warning came after it.
    CBPErrorData* coded = store.StoreErrorCode(32, 18051);
    ASSERT_NE(coded, nullptr);
    // The returned pointer is the entry in the store itself, not a copy.
    EXPECT_EQ(coded, store.GetLast());
    EXPECT_EQ(coded->mSystemError, 32u);
}

TEST(CBPError, StoreErrorExNestsCopiesOfTheCauses)
{
    CBPError causes;
    causes.StoreErrorCode(2, 18050, "/missing.pdf");
    causes.StoreErrorEx(5, CBPError(), 18051);  // a cause with no causes of its own
    CBPError inner;
    inner.StoreError(18045, "/deep");
    // This cause has a cause of its own, so the copy made further down has to go two levels deep.
    causes.StoreErrorEx(3, inner, 18046, "/folder");

    CBPError store;
    EXPECT_TRUE(store.StoreErrorEx(80, CBPError(), 18041, "/no-causes"));
    ExpectEntry(store.GetLast(), {1, 18041, 80, "Cannot create \"/no-causes\"."});
    // An empty store of causes leaves mNested null, so a non-null mNested here means there is
    // something to read.
    EXPECT_EQ(store.GetLast()->mNested, nullptr);

    EXPECT_TRUE(store.StoreErrorEx(183, causes, 18042, "/a", "/b"));
    const CBPErrorData* top = store.GetLast();
    ExpectEntry(top, {1, 18042, 183, "Cannot copy \"/a\" to \"/b\"."});
    ASSERT_NE(top->mNested, nullptr);
    ASSERT_EQ(top->mNested->GetCount(), 3);
    ExpectEntry(top->mNested->GetAt(0), {1, 18050, 2, "Cannot open file \"/missing.pdf\"."});
    ExpectEntry(top->mNested->GetAt(1), {1, 18051, 5, "Cannot close file."});
    const CBPErrorData* third = top->mNested->GetAt(2);
    ASSERT_NE(third->mNested, nullptr);
    ExpectEntry(third->mNested->GetAt(0), {1, 18045, 0, "Cannot delete \"/deep\"."});

    // The causes are copies: the source keeps its entries and may change freely.
    EXPECT_EQ(causes.GetCount(), 3);
    // Different pointers at the second level show that the nested store was duplicated and not
    // shared.
    EXPECT_NE(third->mNested.get(), causes.GetAt(2)->mNested.get());
    causes.Clear();
    // Clearing the source must not shorten the nested copy.
    EXPECT_EQ(top->mNested->GetCount(), 3);
}

TEST(CBPError, StoreErrorExRefusesItsOwnStoreAsCause)
{
    CBPError store;
    store.StoreError(18030);
    // Taking itself as cause would make the store copy itself into its own new entry. The call
    // returns false and adds nothing, so the count stays at 1.
    EXPECT_FALSE(store.StoreErrorEx(5, store, 18041, "/x"));
    EXPECT_EQ(store.GetCount(), 1);
}

TEST(CBPError, CopiesKeepTextsVerbatimAndDeep)
{
    CBPErrorData entry;
    EXPECT_EQ(entry.mKind, 0u);
    // The percent signs would be changed or misread if the text went through message formatting
    // again. Adding and copying entries must take it as it is.
    entry.mText = "100% done, %s stays";
    entry.mMessageId = 7;
    entry.mSystemError = 9;
    entry.mKind = 2;
    entry.mNested = std::make_unique<CBPError>();
    entry.mNested->StoreError(18030);

    CBPError store;
    store.AddErrorData(entry);
    ExpectEntry(store.GetAt(0), {2, 7, 9, "100% done, %s stays"});
    // mNested is a unique_ptr, so a copied entry needs a new store of its own.
    EXPECT_NE(store.GetAt(0)->mNested.get(), entry.mNested.get());

    const CBPError copy(store);
    ExpectEntry(copy.GetAt(0), {2, 7, 9, "100% done, %s stays"});
    ASSERT_NE(copy.GetAt(0)->mNested, nullptr);
    EXPECT_EQ(copy.GetAt(0)->mNested->GetCount(), 1);
    EXPECT_NE(copy.GetAt(0), store.GetAt(0));
}

TEST(CBPError, RemoveAtDeletesOnlyExistingEntries)
{
    CBPError store;
    EXPECT_EQ(store.GetAt(kBPLastIndex), nullptr);
    // On an empty store, kBPLastIndex names no entry and nothing is removed.
    EXPECT_FALSE(store.RemoveAt(kBPLastIndex));
    store.StoreError(18031);
    store.StoreError(18032);
    store.StoreError(18033);
    // With three entries the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(store.RemoveAt(3));
    EXPECT_FALSE(store.RemoveAt(-1));
    EXPECT_EQ(store.GetCount(), 3);
    EXPECT_TRUE(store.RemoveAt(kBPLastIndex));
    // Removing the last entry and then the first takes away 18033 and 18031, which leaves 18032
    // alone at index 0.
    EXPECT_TRUE(store.RemoveAt(0));
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetAt(0)->mMessageId, 18032u);

    // The inserted entry is a reference into the same store, so it must be copied correctly even
    // while the store makes room for it.
    EXPECT_TRUE(store.InsertErrorData(0, *store.GetAt(0)));
    EXPECT_FALSE(store.InsertErrorData(5, *store.GetAt(0)));
    EXPECT_EQ(store.GetCount(), 2);
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
}

// A module that keeps richer records in the store (the core's reports) hands
// them over whole; the store must neither slice them nor leak them.
TEST(CBPError, AdoptedEntriesKeepTheirOwnTypeAndAreDeletedByTheStore)
{
    // Counts its own destruction through the pointer, because the object is gone by the time the
    // count is read.
    struct Richer : CBPErrorData {
        explicit Richer(int* deaths) : deaths(deaths) {}
        ~Richer() override { ++*deaths; }
        std::string extra = "kept";
        int* deaths;
    };
    int deaths = 0;
    {
        CBPError store;
        EXPECT_FALSE(store.AdoptErrorData(nullptr));
        // Ownership moves to the store together with the object itself. AddErrorData, in contrast,
        // copies from a CBPErrorData reference.
        EXPECT_TRUE(store.AdoptErrorData(std::make_unique<Richer>(&deaths)));
        ASSERT_EQ(store.GetCount(), 1);
        // The cast succeeds only if the stored object is still a Richer. A copy made as
        // CBPErrorData would have lost extra and its type.
        auto* back = dynamic_cast<Richer*>(store.GetLast());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->extra, "kept");
    }
    // One death means the store deleted the entry through the virtual destructor, and did so just
    // once.
    EXPECT_EQ(deaths, 1);
}

TEST(BPStrings, ModuleTableComesFirstThenTheUtilityTexts)
{
    static const BPStringEntry kModule[] = {
        {100, "Module text %s."},
        {18031, "Module's own wording."},
    };
    // The second argument is the number of entries in the table. Id 18031 is also in the utility
    // texts, so it shows which table wins.
    BPSetModuleStrings(kModule, 2);
    EXPECT_STREQ(BPLoadString(100), "Module text %s.");
    EXPECT_STREQ(BPLoadString(18031), "Module's own wording.");
    // Not in the module table, so the lookup goes on to the utility texts.
    EXPECT_STREQ(BPLoadString(18057), "Cannot merge path with file specifier.");
    EXPECT_EQ(BPLoadString(101), nullptr);

    CBPError store;
    store.StoreError(100, "x");
    EXPECT_EQ(store.GetLast()->mText, "Module text x.");

    // Takes the module table out again. Without this, later tests in the same process would get
    // the module's wording for 18031.
    BPSetModuleStrings(nullptr, 0);
    EXPECT_EQ(BPLoadString(100), nullptr);
    EXPECT_STREQ(BPLoadString(18031), "Cannot assign path to file specifier.");
    EXPECT_STREQ(BPLoadString(18030), "General error occured while working with file specifier.");
    EXPECT_STREQ(BPLoadString(18049), "General error occured while working with file.");
    // The ids just outside both ends, 18029 and 18059, have no text and give null, while 18030 and
    // 18058 are found.
    EXPECT_EQ(BPLoadString(18029), nullptr);
    EXPECT_STREQ(BPLoadString(18058), "<no file selected>");
    EXPECT_EQ(BPLoadString(18059), nullptr);
}

}  // namespace
