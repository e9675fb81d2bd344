#include "core/as/CVqNotificationManagement.h"

#include <new>
#include <utility>

#include "core/as/CVqLibError.h"

namespace {

// The longest layout takes nine values.
constexpr std::size_t kMaxValues = 9;

// A value as a layout took it.
struct TakenValue {
    std::uintptr_t word = 0;
    CosObj obj{};
};

using Invoker = void (*)(VqAVNotificationProc proc, const TakenValue* taken, void* clientData);

// What a raise of one type takes and how its handlers are called.
struct Layout {
    // Kinds of the values taken, in order: 'W' a word, 'H' 16 bits,
    // 'B' 8 bits, 'O' a Cos object.
    const char* takes;
    // Calls a handler with the values it receives; null: no handler is called.
    Invoker invoke;
};

// A kind string as a template argument, so that the handler's signature is
// derived from the same text that says what is taken.
template <std::size_t N>
struct Spec {
    char text[N] = {};
    constexpr Spec(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    constexpr std::size_t Length() const { return N - 1; }
};

template <char Kind>
struct ArgType {
    using Type = std::uintptr_t;
};
template <>
struct ArgType<'O'> {
    using Type = CosObj;
};

// Passes: one character per argument the handler receives: a digit names
// the taken value, 'z' is a word 0.
template <Spec Takes, Spec Passes, std::size_t I>
constexpr char PassedKind()
{
    constexpr char p = Passes.text[I];
    if constexpr (p == 'z')
        return 'W';
    else
        return Takes.text[p - '0'] == 'O' ? 'O' : 'W';
}

template <Spec Takes, Spec Passes, std::size_t I>
typename ArgType<PassedKind<Takes, Passes, I>()>::Type PassedValue(const TakenValue* taken)
{
    constexpr char p = Passes.text[I];
    if constexpr (p == 'z')
        return 0;
    else if constexpr (PassedKind<Takes, Passes, I>() == 'O')
        return taken[p - '0'].obj;
    else
        return taken[p - '0'].word;
}

template <Spec Takes, Spec Passes, std::size_t... I>
void InvokeWith(VqAVNotificationProc proc, const TakenValue* taken, void* clientData, std::index_sequence<I...>)
{
    using Handler = void (*)(typename ArgType<PassedKind<Takes, Passes, I>()>::Type..., void*);
    reinterpret_cast<Handler>(proc)(PassedValue<Takes, Passes, I>(taken)..., clientData);
}

template <Spec Takes, Spec Passes>
void Invoke(VqAVNotificationProc proc, const TakenValue* taken, void* clientData)
{
    static_assert(Takes.Length() <= kMaxValues);
    InvokeWith<Takes, Passes>(proc, taken, clientData, std::make_index_sequence<Passes.Length()>{});
}

// "01...": every taken value in order.
template <std::size_t N>
constexpr Spec<N> InOrder()
{
    char text[N] = {};
    for (std::size_t i = 0; i + 1 < N; ++i)
        text[i] = static_cast<char>('0' + i);
    return Spec<N>(text);
}

// Handlers receive the taken values in order.
template <Spec Takes>
constexpr Layout Row()
{
    return {Takes.text, &Invoke<Takes, InOrder<sizeof(Takes.text)>()>};
}
// Handlers receive the values Passes names.
template <Spec Takes, Spec Passes>
constexpr Layout Row()
{
    return {Takes.text, &Invoke<Takes, Passes>};
}
// The values are taken and no handler is called.
template <Spec Takes>
constexpr Layout NoCall()
{
    return {Takes.text, nullptr};
}
constexpr Layout kNoLayout = {"", nullptr};

// The layout of each type, 0 to 80.
constexpr Layout kLayouts[kVqNotificationTypeCount] = {
    kNoLayout,                     // 0
    Row<"WWWWW">(),                // 1 pages will be inserted
    Row<"WWWWWW">(),               // 2 pages were inserted; error code last
    Row<"WWWWWW">(),               // 3
    Row<"WWWWWW", "012345z">(),    // 4 the six values, then a 0
    Row<"WWWW">(),                 // 5 a page will be moved
    Row<"WWWWW">(),                // 6 a page was moved
    Row<"WWW">(),                  // 7 pages will be deleted
    Row<"WWWW">(),                 // 8 pages were deleted
    Row<"WHWW">(),                 // 9 pages will change: document, change code, first, last
    Row<"WHWWW">(),                // 10 pages changed
    Row<"W">(),                    // 11
    Row<"WWWWH">(),                // 12
    Row<"WWWW">(),                 // 13
    Row<"WWWWW", "014">(),         // 14 the first, second and fifth
    Row<"WWWW">(),                 // 15
    Row<"WO">(),                   // 16
    Row<"WW">(),                   // 17
    Row<"W">(),                    // 18 a document will be saved
    Row<"WW">(),                   // 19 a document was saved
    Row<"W">(),                    // 20 a page's contents were rewritten
    Row<"WWO">(),                  // 21 an annotation will be added
    Row<"WOW">(),                  // 22 an annotation was added
    Row<"WW">(),                   // 23 an annotation will be removed
    Row<"WWW">(),                  // 24 an annotation was removed
    Row<"OW">(),                   // 25 an annotation was created: annotation, page
    Row<"OH">(),                   // 26 an annotation will change
    Row<"OHW">(),                  // 27 an annotation changed
    Row<"O">(),                    // 28
    Row<"O">(),                    // 29 a bookmark was created
    Row<"O">(),                    // 30 a bookmark was linked
    Row<"OH">(),                   // 31 a bookmark will change
    Row<"OHW">(),                  // 32 a bookmark changed
    Row<"O">(),                    // 33 a bookmark will be destroyed
    Row<"OW">(),                   // 34 a bookmark was destroyed
    Row<"WW">(),                   // 35
    Row<"WH">(),                   // 36 a page's contents changed
    kNoLayout,                     // 37
    kNoLayout,                     // 38 a document save (document, save parameters)
    Row<"W">(),                    // 39 a document will be closed
    Row<"WWW">(),                  // 40
    Row<"W">(),                    // 41
    Row<"W">(),                    // 42
    Row<"W">(),                    // 43
    Row<"WW">(),                   // 44
    Row<"WW">(),                   // 45
    Row<"WW">(),                   // 46
    Row<"WWW", "021">(),           // 47 the first, third and second
    NoCall<"WW">(),                // 48
    Row<"WW">(),                   // 49
    Row<"WW">(),                   // 50
    Row<"W">(),                    // 51
    Row<"W">(),                    // 52
    Row<"OOO">(),                  // 53 a name was added to a name tree: tree, key, value
    Row<"OO">(),                   // 54 a name was removed from a name tree: tree, key
    Row<"W">(),                    // 55 a document was closed
    Row<"W">(),                    // 56 pages were inserted: the insertion record
    Row<"W">(),                    // 57 pages will be inserted: the insertion record
    Row<"OWO">(),                  // 58
    Row<"OW">(),                   // 59
    Row<"O">(),                    // 60 a bookmark was unlinked
    Row<"WWWWWWW">(),              // 61
    Row<"WWWWWWWWW">(),            // 62
    Row<"WWWWWW">(),               // 63
    Row<"WWW">(),                  // 64
    Row<"WWW">(),                  // 65
    Row<"W">(),                    // 66 a document was opened
    Row<"W">(),                    // 67
    Row<"WWWW">(),                 // 68
    Row<"WW">(),                   // 69
    kNoLayout,                     // 70
    kNoLayout,                     // 71
    Row<"OH">(),                   // 72 a bookmark's open state will change
    Row<"OH">(),                   // 73 a bookmark's open state changed
    Row<"WBW">(),                  // 74
    Row<"WBWW">(),                 // 75
    Row<"WBW">(),                  // 76
    Row<"WBWW">(),                 // 77
    Row<"WOW">(),                  // 78
    Row<"WH">(),                   // 79
    Row<"W">(),                    // 80
};

// Takes the values of a layout from the raiser's list.
std::size_t TakeValues(const char* takes, const VqNotificationValue* values, std::size_t count, TakenValue* taken)
{
    std::size_t n = 0;
    for (; takes[n]; ++n) {
        const VqNotificationValue* v = n < count ? &values[n] : nullptr;
        switch (takes[n]) {
        case 'O':
            if (v && v->IsObj())
                taken[n].obj = v->Obj();
            break;
        case 'H':
            taken[n].word = v && !v->IsObj() ? (v->Word() & 0xFFFFu) : 0;
            break;
        case 'B':
            taken[n].word = v && !v->IsObj() ? (v->Word() & 0xFFu) : 0;
            break;
        default:
            taken[n].word = v && !v->IsObj() ? v->Word() : 0;
            break;
        }
    }
    return n;
}

}  // namespace

CVqNotificationManagement::~CVqNotificationManagement() { RemoveAll(); }

ASInt32 CVqNotificationManagement::Find(const CBPArray& list, void* owner, VqAVNotificationProc proc,
                                        void* clientData)
{
    const ASInt32 count = list.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        const auto* r = static_cast<const Registration*>(list.ElementAt(i));
        if (r && r->owner == owner && r->proc == proc && r->clientData == clientData)
            return i;
    }
    return -1;
}

ASBool CVqNotificationManagement::Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!InRange(type)) {
        VQ_REPORT("The notification type is out of the range.", kVqErrInternalError, 0);
        return false;
    }
    CBPArray*& list = mLists[type];
    if (!list) {
        list = new (std::nothrow) CBPArray();
        if (!list) {
            VQ_REPORT("Cannot create a new notification array.", kVqErrOutOfMemory, 0);
            return false;
        }
    }
    if (Find(*list, owner, proc, clientData) >= 0) {
        VQ_REPORT("The same notification already exists.", kVqErrInternalError, 0);
        return false;
    }
    auto* registration = new (std::nothrow) Registration{owner, proc, clientData};
    if (!registration) {
        VQ_REPORT("Cannot create a new notification.", kVqErrOutOfMemory, 0);
        return false;
    }
    if (list->Add(registration) < 0) {
        VQ_REPORT("Cannot add a new notification into the array.", kVqErrInternalError, 0);
        delete registration;
        return false;
    }
    return true;
}

ASBool CVqNotificationManagement::Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc,
                                             void* clientData)
{
    if (!InRange(type)) {
        VQ_REPORT("The notification type is out of the range.", kVqErrInternalError, 0);
        return false;
    }
    CBPArray* list = mLists[type];
    if (!list) {
        VQ_REPORT("A notification with the input selector doesn't exist.", kVqErrInternalError, 0);
        return false;
    }
    const ASInt32 index = Find(*list, owner, proc, clientData);
    if (index < 0) {
        VQ_REPORT("A notification with the input parameters doesn't exist.", kVqErrInternalError, 0);
        return false;
    }
    delete static_cast<Registration*>(list->ElementAt(index));
    list->RemoveAt(index);
    return true;
}

ASBool CVqNotificationManagement::Dispatch(ASInt32 type, const VqNotificationValue* values, std::size_t count)
{
    if (!InRange(type)) {
        VQ_REPORT("The notification type is out of the range.", kVqErrInternalError, 0);
        return false;
    }
    if (!mLists[type])
        return true;

    const Layout& layout = kLayouts[type];
    TakenValue taken[kMaxValues];
    TakeValues(layout.takes, values, count, taken);
    if (!layout.invoke)
        return true;

    const ASInt32 registered = mLists[type]->GetCount();
    for (ASInt32 i = registered - 1; i >= 0; --i) {
        // Re-read on every step: a handler may have changed the list.
        CBPArray* list = mLists[type];
        void* element = nullptr;
        if (!list || !list->GetAt(i, element) || !element)
            continue;
        // Copied before the call: the handler may unregister itself.
        const Registration r = *static_cast<const Registration*>(element);
        if (!r.proc)
            continue;
        try {
            layout.invoke(r.proc, taken, r.clientData);
        } catch (const CVqException&) {
            // A handler's own failure does not stop the others.
        }
    }
    return true;
}

ASBool CVqNotificationManagement::RemoveAll()
{
    for (CBPArray*& list : mLists) {
        if (!list)
            continue;
        const ASInt32 count = list->GetCount();
        for (ASInt32 i = 0; i < count; ++i)
            delete static_cast<Registration*>(list->ElementAt(i));
        list->RemoveAll();
        delete list;
        list = nullptr;
    }
    return true;
}

ASInt32 CVqNotificationManagement::GetCount(ASInt32 type) const
{
    return InRange(type) && mLists[type] ? mLists[type]->GetCount() : 0;
}
