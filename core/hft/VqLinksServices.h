#pragma once
// Shared by the host's callers and the links plug-in.

#include "core/hft/VqAVTypes.h"

// The links table that the links plug-in publishes in base entry 15 during
// its first pass; slot 0 null. Callers test the entry and the slot for null
// before use: the entry is empty when the plug-in is not loaded.
inline constexpr int kLinksServicesEntry = 15;
enum LinksServiceSelector : int {
    kLinksCreateLinkFromRectSel = 1,
};
inline constexpr int kLinksServicesSize = 2;

extern "C" {
// Makes a new link over the device rectangle of the view (y down) with the
// default look, asking the user for its action; no result.
typedef void (*CreateLinkFromRectProc)(AVPageView view, const AVDevRect* rect);
}
