// The notification registry: the order handlers run in, what each type's
// handlers receive, and handlers that raise or change the registry while they
// run.

#include "core/as/CVqNotificationManagement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "tests/core/as/ReportSupport.h"

namespace {

using vqtest::LastReport;

// What the handlers of one dispatch received, in call order.
struct Call {
    std::string handler;
    std::vector<std::uintptr_t> words;
    std::vector<CosObj> objs;
    void* clientData;
};
std::vector<Call> gCalls;

template <class T>
void Keep(Call& call, T value)
{
    if constexpr (std::is_same_v<T, CosObj>)
        call.objs.push_back(value);
    else if constexpr (std::is_pointer_v<T>)
        call.words.push_back(reinterpret_cast<std::uintptr_t>(value));
    else
        call.words.push_back(static_cast<std::uintptr_t>(value));
}

// A handler declared as a plug-in declares it: each value with its own type,
// then the client data.
template <class... A>
void Record(A... values, void* clientData)
{
    Call call{"", {}, {}, clientData};
    (Keep(call, values), ...);
    gCalls.push_back(call);
}

template <class... A>
VqAVNotificationProc Handler()
{
    return reinterpret_cast<VqAVNotificationProc>(&Record<A...>);
}

CosObj Obj(ASUns32 id, std::uintptr_t doc)
{
    CosObj obj;
    obj.id = id;
    obj.doc = reinterpret_cast<CosDoc>(doc);
    return obj;
}

bool SameObj(const CosObj& a, const CosObj& b) { return a.id == b.id && a.doc == b.doc; }

class NotificationRegistry : public testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    CVqNotificationManagement registry;
    int owner = 0;
};

TEST_F(NotificationRegistry, HandlersReceiveTheValuesOfTheirTypesLayoutThenTheirClientData)
{
    int doc = 0, page = 0, data = 0;
    const auto docWord = reinterpret_cast<std::uintptr_t>(&doc);
    const auto pageWord = reinterpret_cast<std::uintptr_t>(&page);
    const CosObj annot = Obj(7, 0x1000), key = Obj(8, 0x1000), value = Obj(9, 0x2000);
    using W = std::uintptr_t;
    struct Case {
        const char* name;
        ASInt32 type;
        std::vector<VqNotificationValue> raised;
        VqAVNotificationProc handler;
        std::vector<std::uintptr_t> words;
        std::vector<CosObj> objs;
    } cases[] = {
        {"change code passes only its low 16 bits", 9, {&doc, 0x50004, 2, 5},
         Handler<void*, ASUns16, ASInt32, ASInt32>(), {docWord, 4, 2, 5}, {}},
        {"page, Cos object, error code", 22, {&page, annot, ASErrorCode(0x40030026)},
         Handler<void*, CosObj, ASErrorCode>(), {pageWord, 0x40030026}, {annot}},
        {"Cos object, atom, negative code", 27, {annot, 0x11234, -1},
         Handler<CosObj, ASAtom, ASInt32>(), {0x1234, static_cast<W>(-1)}, {annot}},
        {"three Cos objects", 53, {annot, key, value}, Handler<CosObj, CosObj, CosObj>(), {}, {annot, key, value}},
        {"Cos object between words", 78, {&doc, key, 3}, Handler<void*, CosObj, ASInt32>(), {docWord, 3}, {key}},
        {"8-bit flag passes only its low 8 bits", 74, {&doc, 0x1FF, 3}, Handler<void*, ASUns8, ASInt32>(),
         {docWord, 0xFF, 3}, {}},
        {"nine words", 62, {1, 2, 3, 4, 5, 6, 7, 8, 9}, Handler<W, W, W, W, W, W, W, W, W>(),
         {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"six words and a zero", 4, {1, 2, 3, 4, 5, 6}, Handler<W, W, W, W, W, W, W>(), {1, 2, 3, 4, 5, 6, 0}, {}},
        {"first, second and fifth", 14, {1, 2, 3, 4, 5}, Handler<W, W, W>(), {1, 2, 5}, {}},
        {"first, third and second", 47, {1, 2, 3}, Handler<W, W, W>(), {1, 3, 2}, {}},
        {"values beyond the layout are ignored", 20, {&page, 99, annot}, Handler<void*>(), {pageWord}, {}},
        {"a missing value is 0 and a missing object null", 16, {&doc}, Handler<void*, CosObj>(), {docWord},
         {CosObj{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        ASSERT_TRUE(registry.Register(c.type, &owner, c.handler, &data));
        EXPECT_TRUE(registry.Dispatch(c.type, c.raised.data(), c.raised.size()));
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].words, c.words);
        ASSERT_EQ(gCalls[0].objs.size(), c.objs.size());
        for (std::size_t i = 0; i < c.objs.size(); ++i)
            EXPECT_TRUE(SameObj(gCalls[0].objs[i], c.objs[i])) << "object " << i;
        EXPECT_EQ(gCalls[0].clientData, &data);
    }
}

TEST_F(NotificationRegistry, TypesWithoutLayoutAndType48CallNoHandler)
{
    const std::vector<VqNotificationValue> values = {1, 2};
    for (ASInt32 type : {0, 37, 38, 48, 70, 71}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(registry.Register(type, &owner, Handler<std::uintptr_t, std::uintptr_t>(), nullptr));
        EXPECT_TRUE(registry.Dispatch(type, values.data(), values.size()));
    }
    EXPECT_TRUE(gCalls.empty());
}

// Three registrations A, B, C of one procedure that differ by client data.
struct Named {
    const char* name;
};
void NamedPageHandler(void* page, void* clientData)
{
    gCalls.push_back({static_cast<Named*>(clientData)->name, {reinterpret_cast<std::uintptr_t>(page)}, {}, clientData});
}

TEST_F(NotificationRegistry, HandlersRunFromTheLastRegisteredToTheFirstEachWithItsClientData)
{
    Named a{"A"}, b{"B"}, c{"C"};
    const auto proc = reinterpret_cast<VqAVNotificationProc>(&NamedPageHandler);
    for (Named* n : {&a, &b, &c})
        ASSERT_TRUE(registry.Register(20, &owner, proc, n));
    int page = 0;
    const VqNotificationValue values[] = {&page};
    ASSERT_TRUE(registry.Dispatch(20, values, 1));
    ASSERT_EQ(gCalls.size(), 3u);
    const char* expected[] = {"C", "B", "A"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gCalls[i].handler, expected[i]);
        EXPECT_EQ(gCalls[i].words, std::vector<std::uintptr_t>{reinterpret_cast<std::uintptr_t>(&page)});
    }
}

TEST_F(NotificationRegistry, RefusalsAreReportedAndLeaveTheRegistryAsItWas)
{
    const auto proc = Handler<void*>();
    int other = 0;
    ASSERT_TRUE(registry.Register(20, &owner, proc, nullptr));
    // The same procedure with other client data, another owner or for another type is another registration.
    EXPECT_TRUE(registry.Register(20, &owner, proc, &other));
    EXPECT_TRUE(registry.Register(20, &other, proc, nullptr));
    EXPECT_TRUE(registry.Register(21, &owner, proc, nullptr));

    struct Case {
        const char* name;
        bool unregister;
        ASInt32 type;
        const char* report;
    } cases[] = {
        {"duplicate", false, 20, "The same notification already exists."},
        {"type 81", false, 81, "The notification type is out of the range."},
        {"type -1", false, -1, "The notification type is out of the range."},
        {"unregister type 81", true, 81, "The notification type is out of the range."},
        {"unregister from a type never registered", true, 30, "A notification with the input selector doesn't exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.unregister ? registry.Unregister(c.type, &owner, proc, nullptr)
                                  : registry.Register(c.type, &owner, proc, nullptr));
        EXPECT_EQ(LastReport(), c.report);
        EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40000001);
    }
    EXPECT_EQ(registry.GetCount(20), 3);

    ASSERT_TRUE(registry.Unregister(20, &owner, proc, nullptr));
    EXPECT_FALSE(registry.Unregister(20, &owner, proc, nullptr));
    EXPECT_EQ(LastReport(), "A notification with the input parameters doesn't exist.");
    EXPECT_EQ(registry.GetCount(20), 2);
    // Emptied, the type's list stays: it is no longer "never registered".
    ASSERT_TRUE(registry.Unregister(21, &owner, proc, nullptr));
    EXPECT_FALSE(registry.Unregister(21, &owner, proc, nullptr));
    EXPECT_EQ(LastReport(), "A notification with the input parameters doesn't exist.");
}

void RecordThenRaise(CosObj, ASAtom, ASErrorCode, void* clientData)
{
    gCalls.push_back({"raiser", {}, {}, clientData});
    throw CVqException::FromCode(0x40000001);
}

void ThrowOther(void*, void*) { throw std::runtime_error("not the core's kind"); }

TEST_F(NotificationRegistry, AHandlerThatRaisesIsSkippedAndTheOthersStillRun)
{
    int first = 0, last = 0;
    const auto recorder = Handler<CosObj, ASAtom, ASErrorCode>();
    ASSERT_TRUE(registry.Register(27, &owner, recorder, &first));
    ASSERT_TRUE(registry.Register(27, &owner, reinterpret_cast<VqAVNotificationProc>(&RecordThenRaise), nullptr));
    ASSERT_TRUE(registry.Register(27, &owner, recorder, &last));
    const VqNotificationValue values[] = {Obj(3, 0x10), 5, 0};
    EXPECT_TRUE(registry.Dispatch(27, values, 3));
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].clientData, &last);
    EXPECT_EQ(gCalls[1].handler, "raiser");
    EXPECT_EQ(gCalls[2].clientData, &first);

    // Any other exception is not the core's to drop.
    ASSERT_TRUE(registry.Register(20, &owner, reinterpret_cast<VqAVNotificationProc>(&ThrowOther), nullptr));
    const VqNotificationValue page[] = {nullptr};
    EXPECT_THROW(registry.Dispatch(20, page, 1), std::runtime_error);
}

// Handlers that change the registry of the type being dispatched.
struct Mutation {
    CVqNotificationManagement* registry;
    const char* name;
    bool unregisterSelf;
    bool registerNew;
};
void MutatingHandler(void*, void* clientData)
{
    auto* m = static_cast<Mutation*>(clientData);
    gCalls.push_back({m->name, {}, {}, clientData});
    const auto self = reinterpret_cast<VqAVNotificationProc>(&MutatingHandler);
    if (m->unregisterSelf)
        m->registry->Unregister(20, nullptr, self, clientData);
    if (m->registerNew) {
        static Mutation late{nullptr, "late", false, false};
        late.registry = m->registry;
        m->registry->Register(20, nullptr, self, &late);
    }
}

TEST_F(NotificationRegistry, HandlersMayUnregisterThemselvesOrRegisterOthersWhileTheTypeIsDispatched)
{
    Mutation a{&registry, "A", false, false}, b{&registry, "B", true, false}, c{&registry, "C", false, true};
    const auto proc = reinterpret_cast<VqAVNotificationProc>(&MutatingHandler);
    for (Mutation* m : {&a, &b, &c})
        ASSERT_TRUE(registry.Register(20, nullptr, proc, m));
    const VqNotificationValue page[] = {nullptr};

    // C registers "late", which this dispatch does not call; B leaves.
    ASSERT_TRUE(registry.Dispatch(20, page, 1));
    std::vector<std::string> order;
    for (const Call& call : gCalls)
        order.push_back(call.handler);
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));

    gCalls.clear();
    c.registerNew = false;
    ASSERT_TRUE(registry.Dispatch(20, page, 1));
    order.clear();
    for (const Call& call : gCalls)
        order.push_back(call.handler);
    EXPECT_EQ(order, (std::vector<std::string>{"late", "C", "A"}));
}

TEST_F(NotificationRegistry, ATypeWithoutHandlersIsRaisedWithoutReadingValues)
{
    EXPECT_TRUE(registry.Dispatch(20, nullptr, 0));
    EXPECT_TRUE(registry.Dispatch(80, nullptr, 0));
    EXPECT_FALSE(registry.Dispatch(81, nullptr, 0));
    EXPECT_EQ(LastReport(), "The notification type is out of the range.");
}

}  // namespace
