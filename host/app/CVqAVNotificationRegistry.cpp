#include "host/app/CVqAVNotificationRegistry.h"

#include <iterator>
#include <string_view>

#include "host/app/VqAVRaise.h"

namespace {

// What each host number hands its procedures: 'W' a word, 'H' 16 bits of a
// word, 'O' an 8-byte core handle; null: the number has no layout and
// nothing is called.
const char* Layout(ASInt32 number)
{
    static const char* const kLayouts[] = {
        "",      // 1001 start-up complete
        "",      // 1002 exit
        "W",     // 1003 document activated
        "WW",    // 1004
        "WW",    // 1005 document opened (the second word is 0)
        "W",     // 1006 after 1003
        "W",     // 1007 document deactivated
        "W",     // 1008 a frame of the document will close
        "W",     // 1009 document contents deleted
        "WHW",   // 1010
        "WHW",   // 1011
        "WO",    // 1012
        "WOW",   // 1013
        "W",     // 1014 page view painted
        "WH",    // 1015 page view changed: view, change code
        "W",     // 1016
        "WHWW",  // 1017
        "WHWW",  // 1018
        "W",     // 1019
        "W",     // 1020
        "W",     // 1021
        "WO",    // 1022
        "",      // 1023
        "WHW",   // 1024
        "WW",    // 1025
        "H",     // 1026
        "W",     // 1027 page view will paint
        "WOH",   // 1028 focus annotation: view, annotation, flag
        "WWH",   // 1029
        "WWW",   // 1030
        "W",     // 1031 page view created
        "W",     // 1032
        "WHW",   // 1033
        "W",     // 1034
        "WWW",   // 1035
        "W",     // 1036
        "",      // 1037 plug-ins started
        "",      // 1038 exit, first
        "WWW",   // 1039 tool changed: document, previous, new
    };
    const ASInt32 first = CVqAVNotificationRegistry::kFirstHostNumber;
    if (number < first || number >= first + static_cast<ASInt32>(std::size(kLayouts)))
        return nullptr;
    return kLayouts[number - first];
}

struct Taken {
    std::uintptr_t w[4] = {};
    CosObj obj{};
};

using W = std::uintptr_t;

void Call(const char* layout, VqAVNotificationProc proc, const Taken& t, void* data)
{
    const std::string_view shape(layout);
    if (shape.empty())
        reinterpret_cast<void (*)(void*)>(proc)(data);
    else if (shape == "WO")
        reinterpret_cast<void (*)(W, CosObj, void*)>(proc)(t.w[0], t.obj, data);
    else if (shape == "WOW" || shape == "WOH")
        reinterpret_cast<void (*)(W, CosObj, W, void*)>(proc)(t.w[0], t.obj, t.w[2], data);
    else if (shape.size() == 1)
        reinterpret_cast<void (*)(W, void*)>(proc)(t.w[0], data);
    else if (shape.size() == 2)
        reinterpret_cast<void (*)(W, W, void*)>(proc)(t.w[0], t.w[1], data);
    else if (shape.size() == 3)
        reinterpret_cast<void (*)(W, W, W, void*)>(proc)(t.w[0], t.w[1], t.w[2], data);
    else
        reinterpret_cast<void (*)(W, W, W, W, void*)>(proc)(t.w[0], t.w[1], t.w[2], t.w[3], data);
}

Taken Take(const char* layout, const AVNotificationValue* values, std::size_t count)
{
    Taken t;
    for (std::size_t i = 0; layout[i] && i < 4; ++i) {
        const AVNotificationValue* v = i < count ? &values[i] : nullptr;
        if (layout[i] == 'O') {
            if (v && v->IsObj())
                t.obj = v->Obj();
        } else if (v && !v->IsObj()) {
            t.w[i] = layout[i] == 'H' ? (v->Word() & 0xFFFFu) : v->Word();
        }
    }
    return t;
}

}  // namespace

ASInt32 CVqAVNotificationRegistry::Find(const List& list, void* owner, VqAVNotificationProc proc, void* clientData)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Registration& r = list[i];
        if (r.owner == owner && r.proc == proc && r.clientData == clientData)
            return static_cast<ASInt32>(i);
    }
    return -1;
}

ASBool CVqAVNotificationRegistry::Register(ASInt32 number, void* owner, VqAVNotificationProc proc, void* clientData)
{
    if (!InRange(number))
        VqAVRaise(kVqErrInternalError);
    std::unique_ptr<List>& list = mLists[number];
    if (!list) {
        list.reset(new (std::nothrow) List());
        if (!list)
            VqAVRaise(kVqErrOutOfMemory);
    }
    if (Find(*list, owner, proc, clientData) >= 0)
        VqAVRaise(kVqErrInternalError);
    try {
        list->push_back({owner, proc, clientData});
    } catch (const std::bad_alloc&) {
        VqAVRaise(kVqErrOutOfMemory);
    }
    return true;
}

ASBool CVqAVNotificationRegistry::Unregister(ASInt32 number, void* owner, VqAVNotificationProc proc,
                                             void* clientData)
{
    if (!InRange(number) || !mLists[number])
        VqAVRaise(kVqErrInternalError);
    List& list = *mLists[number];
    const ASInt32 at = Find(list, owner, proc, clientData);
    if (at < 0)
        VqAVRaise(kVqErrInternalError);
    list.erase(list.begin() + at);
    return true;
}

ASBool CVqAVNotificationRegistry::Dispatch(ASInt32 number, const AVNotificationValue* values, std::size_t count)
{
    if (!InRange(number))
        VqAVRaise(kVqErrInternalError);
    const char* layout = Layout(number);
    if (!mLists[number] || !layout)
        return true;
    const Taken taken = Take(layout, values, count);
    const std::size_t n = mLists[number]->size();
    for (std::size_t i = n; i-- > 0;) {
        // Re-read on every step: a procedure may have changed the list.
        const List& list = *mLists[number];
        if (i >= list.size() || !list[i].proc)
            continue;
        const Registration r = list[i];
        try {
            Call(layout, r.proc, taken, r.clientData);
        } catch (...) {
        }
    }
    return true;
}

void CVqAVNotificationRegistry::Clear()
{
    for (auto& list : mLists)
        list.reset();
}

std::size_t CVqAVNotificationRegistry::Count(ASInt32 number) const
{
    return InRange(number) && mLists[number] ? mLists[number]->size() : 0;
}
