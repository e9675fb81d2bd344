/*
 * Turns notifications into strings that a test can compare with a plain list. Each handler is a
 * template on its notification number, so the number reaches the text although the callback is not
 * passed it. ListenToOutlineAndAnnots registers the handlers and empties the shared gEvents, so it
 * must run before the actions a test wants to hear.
 */
#pragma once
// Shared by the bookmark and annotation tests: notifications heard as short
// texts ("31 Title", "32 Title 0", ...), in the order they were raised.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/hft/VqServices.h"

namespace vqtest {

inline std::vector<std::string> gEvents;

inline std::string AtomText(std::uintptr_t atom) { return VqASAtomGetString(static_cast<ASAtom>(atom)); }

template <int N>
void HearObj(CosObj, void*)
{
    gEvents.push_back(std::to_string(N));
}
template <int N>
void HearObjCode(CosObj, std::uintptr_t code, void*)
{
    gEvents.push_back(std::to_string(N) + " " + std::to_string(static_cast<ASInt32>(code)));
}
template <int N>
void HearObjKey(CosObj, std::uintptr_t key, void*)
{
    gEvents.push_back(std::to_string(N) + " " + AtomText(key));
}
template <int N>
void HearObjKeyCode(CosObj, std::uintptr_t key, std::uintptr_t code, void*)
{
    // Hex without a prefix, so code 16 reads "10"; a 32-bit value needs at most eight digits and
    // the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    gEvents.push_back(std::to_string(N) + " " + AtomText(key) + " " + hex);
}

// Listens to the annotation and bookmark notifications; the events list
// starts empty.
inline void ListenToOutlineAndAnnots()
{
    CVqCoreApp& app = CVqCoreApp::Instance();
    // Only its address matters: it is the same on every call, so the unregistering below names the
    // earlier registration.
    static int owner;
    const auto reg = [&](ASInt32 type, auto proc) {
        app.UnregisterNotification(type, &owner, reinterpret_cast<VqAVNotificationProc>(proc), nullptr);
        app.RegisterNotification(type, &owner, reinterpret_cast<VqAVNotificationProc>(proc), nullptr);
    };
    reg(26, &HearObjKey<26>);
    reg(27, &HearObjKeyCode<27>);
    reg(29, &HearObj<29>);
    reg(30, &HearObj<30>);
    reg(31, &HearObjKey<31>);
    reg(32, &HearObjKeyCode<32>);
    reg(33, &HearObj<33>);
    reg(34, &HearObjCode<34>);
    reg(60, &HearObj<60>);
    reg(72, &HearObjCode<72>);
    reg(73, &HearObjCode<73>);
    gEvents.clear();
}

}  // namespace vqtest
