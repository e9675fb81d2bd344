#pragma once
// Whether a document's pages may be carried into another document, read from
// its permission word as it was opened (VqPDDocGetPermissions: -1 for full
// access and for a document without security) and the revision of its
// security. One rule for the core's page copy and for the commands that
// check a source before they write anything.

#include "core/hft/VqBaseTypes.h"

namespace vq::rights {

enum class PageCopy { kAllowed, kNoAssembling, kNoCopying };

// Assembling (putting pages into other documents) is bit 11 from revision 3
// on, and bit 4 (changing the document) before, when bit 11 meant nothing;
// copying content is bit 5. Bits are counted from 1 for the lowest.
constexpr PageCopy PageCopyRight(ASInt32 permissions, ASInt32 revision)
{
    if (permissions == -1)
        return PageCopy::kAllowed;
    const auto p = static_cast<ASUns32>(permissions);
    const bool assemble = revision >= 3 ? (p & 0x400u) != 0 : (p & 0x8u) != 0;
    if (!assemble)
        return PageCopy::kNoAssembling;
    if ((p & 0x10u) == 0)
        return PageCopy::kNoCopying;
    return PageCopy::kAllowed;
}

// Why a refused document's pages stay where they are, to follow "its
// security": the person's message names the file before it.
constexpr const char* PageCopyReason(PageCopy right)
{
    switch (right) {
    case PageCopy::kNoAssembling:
        return "does not allow assembling its pages into other documents";
    case PageCopy::kNoCopying:
        return "does not allow copying its content";
    case PageCopy::kAllowed:
        break;
    }
    return "";
}

}  // namespace vq::rights
