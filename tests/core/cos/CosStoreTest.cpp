// The object store and the bookkeeping every Cos object shares: element
// indexes, owners, change marking up to the anchor, reference resolution and
// the document registries.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosDocManagement.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjInteger.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqCosObjString.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/core/as/ReportSupport.h"

namespace {

using vqtest::LastReport;

// Checks the store beneath the object calls, partly through a bare CVqCosManagement and partly
// through a document made anew for each test. Objects are handles with an index into the store,
// and each element knows its owner; changes climb along those owners to the anchor, the handle of
// an indirect object. The tests clear flags or record counts first, then make one change and look
// at what moved. Failures show up as false results with a report, or as raised codes, depending on
// the layer called. A test that closes doc itself must set it to null.
class CosStoreTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override { doc = VqCosDocCreate(0); }
    void TearDown() override
    {
        // Skipped when a test has already closed the document and cleared the pointer, so that it
        // is not closed twice.
        if (doc)
            VqCosDocClose(doc);
    }

    static ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

    CosDoc doc = nullptr;
};

TEST_F(CosStoreTest, IndexesStepThroughChunksAndAreNeverReused)
{
    CVqCosManagement store(nullptr);
    // The store hands out objects only between Create and Destroy; the last lines of the test show
    // the refusal after Destroy.
    ASSERT_TRUE(store.Create());
    CosObj obj;
    ASSERT_TRUE(store.NewObject(&obj, CosInteger));
    // Index 0 is never handed out, so the first object is at 16.
    EXPECT_EQ(obj.id, 0x10u);
    const CosObj first = obj;
    // Ids grow by 16 for each object, so the 4096th gets 4096 * 16 = 0x10000. The loop starts at 2
    // because the first object exists already.
    for (int i = 2; i <= 4096; ++i)
        ASSERT_TRUE(store.NewObject(&obj, CosInteger));
    EXPECT_EQ(obj.id, 0x10000u) << "the 4096th object opens the second chunk";
    // The 4096 objects and the reserved element at index 0.
    EXPECT_EQ(store.GetElementCount(), 4097u);

    ASSERT_TRUE(store.DestroyObject(first));
    ASSERT_TRUE(store.DestroyObject(first)) << "destroying twice does no harm";
    // The element stays in place as a null object, so an old handle to it reads as null and never
    // as a newer object.
    EXPECT_EQ(store.GetElement(first.id)->type, CosNull);
    ASSERT_TRUE(store.NewObject(&obj, CosInteger));
    // The next object follows the last one made, 4097 * 16 = 0x10010, although the slot at 0x10
    // was given up.
    EXPECT_EQ(obj.id, 0x10010u);

    // 0x18 is 24, which is not a multiple of 16, so it names no element even though it lies within
    // the first chunk.
    EXPECT_EQ(store.GetElement(0x18), nullptr);
    EXPECT_EQ(LastReport(), "Cannot get cos object element, index is bad.");
    // This index would lie in a third chunk, and none has been opened yet.
    EXPECT_EQ(store.GetElement(0x20000), nullptr);
    EXPECT_FALSE(store.DestroyObject(CosObj{0x20000, nullptr}));
    EXPECT_EQ(LastReport(), "This cos object is not contained in cos manager.");

    ASSERT_TRUE(store.Destroy());
    EXPECT_FALSE(store.NewObject(&obj, CosInteger));
    EXPECT_EQ(LastReport(), "Cos manager was not previously created.");
}

TEST_F(CosStoreTest, AChangeDeepInsideMarksEveryContainerUpToTheAnchor)
{
    const CosObj anchor = VqCosNewDict(doc, 1, 0);
    const ASUns32 number = VqCosObjGetID(anchor);
    // The handle and the object behind its number are separate elements, each with a changed flag
    // of its own. The climb has to mark both.
    const CosObj direct = VqCosDocGetObjByID(doc, number);
    const CosObj middle = VqCosNewArray(doc, 0, 0);
    const CosObj inner = VqCosNewDict(doc, 0, 0);
    const CosObj sibling = VqCosNewInteger(doc, 0, 1);
    const CosObj name = VqCosNewName(doc, 0, Atom("N"));
    VqCosDictPut(anchor, Atom("Middle"), middle);
    VqCosDictPut(anchor, Atom("Sibling"), sibling);
    VqCosArrayInsert(middle, 0, inner);
    VqCosDictPut(inner, Atom("Name"), name);

    CosObj trailer;
    doc->GetTrailer(&trailer);
    const CosObj all[] = {trailer, VqCosDocGetObjByID(doc, 1), anchor, direct, middle, inner, sibling, name};
    // Building the tree has marked objects, so the flags are cleared before anything is measured,
    // including those of the trailer and of object 1, which the document flag checked below may
    // reflect.
    for (const CosObj obj : all)
        CosObjSetChanged(obj, 0);
    // GetChangeFlags adds its bit to what the caller passes in: 0x100 stays 0x100 while nothing is
    // changed and becomes 0x101 afterwards. The high bit proves that the other bits are kept.
    ASUns32 flags = 0x100;
    ASSERT_TRUE(doc->GetChangeFlags(&flags));
    EXPECT_EQ(flags, 0x100u);

    // A write that fails marks nothing.
    EXPECT_FALSE(CosIntegerSetValue(name, 3));
    EXPECT_EQ(CosObjIsChanged(inner), 0);

    VqCosDictPut(inner, Atom("Count"), VqCosNewInteger(doc, 0, 2));
    for (const CosObj obj : {inner, middle, direct, anchor})
        EXPECT_EQ(CosObjIsChanged(obj), 1) << obj.id;
    // The climb goes only upwards: neighbours in the same container and the trailer stay clean.
    for (const CosObj obj : {trailer, sibling, name})
        EXPECT_EQ(CosObjIsChanged(obj), 0) << obj.id;
    ASSERT_TRUE(doc->GetChangeFlags(&flags));
    EXPECT_EQ(flags, 0x101u);

    // A flag write marks as a value write does.
    const CosObj text = VqCosNewString(doc, 0, "t", 1);
    VqCosArrayInsert(middle, 1, text);
    for (const CosObj obj : all)
        CosObjSetChanged(obj, 0);
    // text was made after the list, so the loop above does not reach it.
    CosObjSetChanged(text, 0);
    VqCosStringSetHexFlag(text, 1);
    for (const CosObj obj : {text, middle, direct, anchor})
        EXPECT_EQ(CosObjIsChanged(obj), 1) << obj.id;
}

TEST_F(CosStoreTest, OwnersAreSetOnceAndAnAnchorStaysAnAnchor)
{
    const CosObj array = VqCosNewArray(doc, 0, 0);
    const CosObj other = VqCosNewArray(doc, 0, 0);
    const CosObj item = VqCosNewInteger(doc, 0, 1);
    ASSERT_TRUE(CosObjSetOwner(item, array));
    // An owned object must be released with a null owner before it can go elsewhere; otherwise two
    // containers would hold the same element.
    EXPECT_FALSE(CosObjSetOwner(item, other));
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40010015);
    ASSERT_TRUE(CosObjSetOwner(item, CosObj{}));
    ASSERT_TRUE(CosObjSetOwner(item, other));

    const CosObj anchor = VqCosNewInteger(doc, 1, 5);
    // Releasing an anchor succeeds but changes nothing: the special owner mark stays, and so the
    // next attempt to place it in an array is refused.
    ASSERT_TRUE(CosObjSetOwner(anchor, CosObj{}));
    EXPECT_EQ(CosObjGetElement(anchor)->owner, kCosAnchorOwner);
    EXPECT_FALSE(CosObjSetOwner(anchor, array));

    // The null handle counts as valid, unlike the handle of a destroyed object.
    EXPECT_TRUE(CosObjIsValid(CosObj{}));
    VqCosObjDestroy(item);
    EXPECT_FALSE(CosObjIsValid(item));
}

TEST_F(CosStoreTest, ReferencesResolveThroughTheTableAndCircularChainsAreRefused)
{
    // Entry 0 is free: its reference stands for the null object.
    const CosObj toFree = VqCosNewReference(doc, 0, 0);
    EXPECT_EQ(VqCosObjGetType(toFree), CosNull);
    // So does a reference beyond the table: a dangling reference reads as
    // null rather than making its container unreadable.
    const CosObj beyond = VqCosNewReference(doc, 999, 0);
    EXPECT_EQ(VqCosObjGetType(beyond), CosNull);

    // An object whose value is a reference to itself, as a file may hold:
    // resolution stops instead of looping.
    const ASUns32 number = CosDocNewObjectNumber(doc);
    const CosObj self = VqCosNewReference(doc, number, 0);
    // Object number now holds a reference to number itself, so following it never reaches a value.
    // Both the type and the value calls must raise instead of looping.
    ASSERT_TRUE(CosDocSetObject(doc, number, 0, self));
    EXPECT_EQ(vqtest::CoreFilesTest::Raised([&] { VqCosObjGetType(self); }), 0x4002001E);
    EXPECT_EQ(vqtest::CoreFilesTest::Raised([&] { VqCosIntegerValue(self); }), 0x4002001E);

    ASUns32 n = 0, g = 0;
    EXPECT_EQ(vqtest::CoreFilesTest::Raised([&] { VqCosReferenceValue(VqCosNewInteger(doc, 0, 1), &n, &g); }),
              0x4001002C);
}

TEST_F(CosStoreTest, AnEncryptedStringIsPlainOutsideIndirectObjectsAndInTheEncryptionDictionary)
{
    CosObj trailer;
    doc->GetTrailer(&trailer);
    const CosObj inTrailer = VqCosNewString(doc, 0, "id", 2);
    VqCosDictPut(trailer, Atom("X"), inTrailer);
    const CosObj encrypt = VqCosNewDict(doc, 1, 0);
    const CosObj inEncrypt = VqCosNewString(doc, 0, "key", 3);
    VqCosDictPut(encrypt, Atom("O"), inEncrypt);
    // Names the dictionary whose strings are kept plain, so inEncrypt must be readable despite its
    // encrypted flag, while inOther, in an ordinary indirect array, is not.
    doc->SetEncryptObjectNumber(VqCosObjGetID(encrypt));
    const CosObj other = VqCosNewArray(doc, 1, 0);
    const CosObj inOther = VqCosNewString(doc, 0, "secret", 6);
    VqCosArrayInsert(other, 0, inOther);

    for (const CosObj s : {inTrailer, inEncrypt, inOther}) {
        ASSERT_TRUE(CosStringSetEncrypted(s, 1));
        // Cleared so that the check after reading can show that taking the value does not mark the
        // string as changed.
        CosObjSetChanged(s, 0);
    }
    const char* bytes = nullptr;
    ASInt32 length = 0;
    ASSERT_TRUE(CosStringGetValue(inTrailer, &bytes, &length));
    EXPECT_EQ(std::string(bytes, 2), "id");
    ASSERT_TRUE(CosStringGetValue(inEncrypt, &bytes, &length));
    EXPECT_EQ(std::string(bytes, 3), "key");
    EXPECT_EQ(CosObjIsChanged(inEncrypt), 0);
    // Without a security handler the bytes cannot be given out as plain text.
    EXPECT_FALSE(CosStringGetValue(inOther, &bytes, &length));
}

TEST_F(CosStoreTest, AStringTakesALargeValueAndAValueFromItsOwnBytes)
{
    const CosObj text = VqCosNewString(doc, 0, "x", 1);
    const std::string large(200000, 'L');
    ASSERT_TRUE(CosStringSetValue(text, large.data(), static_cast<ASInt32>(large.size())));
    const char* bytes = nullptr;
    ASInt32 length = 0;
    ASSERT_TRUE(CosStringGetValue(text, &bytes, &length));
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(length)), large);
    // The new value points into the string's own buffer, so the setter must take the five bytes
    // before it drops the old ones. The pointer may be stale afterwards, which is why the value is
    // fetched again.
    ASSERT_TRUE(CosStringSetValue(text, bytes + 10, 5));
    ASSERT_TRUE(CosStringGetValue(text, &bytes, &length));
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(length)), "LLLLL");
    VqCosStringSetHexFlag(text, 1);
    ASSERT_TRUE(CosStringSetValue(text, "ab", 2));
    EXPECT_EQ(VqCosStringGetHexFlag(text), 0) << "a new value clears the hex flag";
}

// A stream record as the stream layer makes one, counting what the store
// asks of it.
struct CountingStreamRecord : CVqCosStreamRecord {
    explicit CountingStreamRecord(int* released) : released_(released) {}
    void ReleaseData() override { ++*released_; }
    // Gives back the integer 77 in place of a real copy, a value the test can recognise as coming
    // from the record.
    ASBool CopyInto(CosObj, CosDoc destination, ASBool, CosCopyMap&, CosObj* copy) override
    {
        *copy = VqCosNewInteger(destination, 0, 77);
        return true;
    }
    // Points at a counter of the test, which must outlive the record, because the release on
    // closing still writes to it.
    int* released_;
};

TEST_F(CosStoreTest, AStreamRecordServesItsDictionaryAndIsReleasedOnce)
{
    int released = 0;
    CVqCosManagement* store = doc->GetStore();
    const auto makeStream = [&]() {
        CosObj stream;
        EXPECT_TRUE(store->NewObject(&stream, CosStream));
        auto record = std::make_unique<CountingStreamRecord>(&released);
        record->dict = VqCosNewDict(doc, 0, 0);
        // The dictionary gets the stream as its owner; without this link a change inside it would
        // stop at the dictionary and never mark the stream.
        EXPECT_TRUE(CosObjSetOwner(record->dict, stream));
        EXPECT_TRUE(store->AttachStreamRecord(CosObjGetElement(stream), std::move(record)));
        return stream;
    };
    const CosObj stream = makeStream();
    const CosObj kept = makeStream();

    // The dictionary calls take the stream itself and work on the dictionary in its record.
    VqCosDictPut(stream, Atom("Length"), VqCosNewInteger(doc, 0, 12));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(stream, Atom("Length"))), 12);
    int entries = 0;
    // The callback returns true so that the enumeration goes on; the count then shows that it saw
    // the one entry.
    EXPECT_EQ(VqCosObjEnum(stream, [](CosObj, CosObj, void* n) -> ASBool { return ++*static_cast<int*>(n) > 0; },
                           &entries),
              1);
    EXPECT_EQ(entries, 1);
    // A change inside the dictionary reaches the stream.
    CosObjSetChanged(stream, 0);
    VqCosDictPut(stream, Atom("Filter"), VqCosNewName(doc, 0, Atom("FlateDecode")));
    EXPECT_EQ(CosObjIsChanged(stream), 1);
    EXPECT_EQ(VqCosIntegerValue(VqCosObjCopy(stream, doc, 1)), 77);

    VqCosObjDestroy(stream);
    // Destroying the stream again must not release its record a second time, so the count stays at
    // 1.
    VqCosObjDestroy(stream);
    EXPECT_EQ(released, 1);
    // Closed inside the test, while the counter is still alive: the record of the second stream
    // releases its data now and brings the count to 2.
    VqCosDocClose(doc);
    doc = nullptr;
    EXPECT_EQ(released, 2) << "closing releases the streams still alive";
    (void)kept;
}

TEST_F(CosStoreTest, RegistriesFindOnlyWhatTheyHold)
{
    CVqPDDocManagement& pd = CVqPDDocManagement::Instance();
    // The registry is a single instance shared by the process, so positions are counted from what
    // it already holds.
    const ASInt32 before = pd.GetCount();
    PDDoc a = nullptr;
    PDDoc b = nullptr;
    ASSERT_TRUE(pd.NewDoc(&a));
    ASSERT_TRUE(pd.NewDoc(&b));
    EXPECT_EQ(pd.GetDocAt(before), a);
    EXPECT_EQ(pd.GetDocAt(before + 1), b);
    EXPECT_TRUE(pd.IsValidDoc(a));
    ASSERT_TRUE(pd.RemoveDoc(a));
    EXPECT_FALSE(pd.IsValidDoc(a));
    EXPECT_FALSE(pd.RemoveDoc(a));
    EXPECT_EQ(LastReport(), "This PDDoc is not in array of PDDoc's.");
    // Valid positions end at count - 1, so the count itself is refused.
    EXPECT_EQ(pd.GetDocAt(pd.GetCount()), nullptr);
    EXPECT_EQ(LastReport(), "Cannot get PDDoc at this position.");
    ASSERT_TRUE(pd.RemoveDoc(b));

    CVqCosDocManagement& cos = CVqCosDocManagement::Instance();
    CosDoc found = nullptr;
    ASSERT_TRUE(cos.FindDoc(doc, &found));
    EXPECT_EQ(found, doc);
    EXPECT_TRUE(CVqCosDoc::IsSame(doc, doc));
    const CosDoc other = VqCosDocCreate(0);
    EXPECT_FALSE(CVqCosDoc::IsSame(doc, other));
    EXPECT_EQ(VqCosDocGetPDFVersion(other), 0x00010005u);
    VqCosDocClose(other);
    // Still holds doc from the search above; cleared so that the old result cannot be taken for
    // the new one.
    found = nullptr;
    // A search that finds nothing still succeeds and reports the miss through a null result, so
    // callers must look at found as well.
    ASSERT_TRUE(cos.FindDoc(other, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(CosDocIsValid(other));
}

TEST_F(CosStoreTest, ObjectsOfTwoDocumentsAreNeverEqualThoughTheirIndexesAgree)
{
    const CosDoc other = VqCosDocCreate(0);
    const CosObj mine = VqCosNewDict(doc, true, 1);
    const CosObj theirs = VqCosNewDict(other, true, 1);
    // Both documents went through the same steps, so the indexes match. Only then does the next
    // line prove that equality looks at the document and not just at the id.
    ASSERT_EQ(mine.id, theirs.id) << "indexes are per document";
    EXPECT_FALSE(VqCosObjEqual(mine, theirs));
    EXPECT_TRUE(VqCosObjEqual(mine, mine));
    const CosObj s1 = VqCosNewString(doc, false, "a", 1);
    const CosObj s2 = VqCosNewString(other, false, "a", 1);
    // Strings with the same bytes differ across documents too, while the integers below compare by
    // value.
    EXPECT_FALSE(VqCosObjEqual(s1, s2));
    // Values that mean the same wherever they stand stay equal.
    EXPECT_TRUE(VqCosObjEqual(VqCosNewInteger(doc, false, 7), VqCosNewInteger(other, false, 7)));
    VqCosDocClose(other);
}

}  // namespace
