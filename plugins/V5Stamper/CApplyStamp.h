#pragma once
// Bates numbers over a whole document: checks the document's permission to
// change its content, sets the counter state from the settings, brackets
// every page's content and runs the Bates mark engine, recording undo steps
// for everything it writes so that the caller's undo group can take the
// numbers off again (or cancel them after a failure).

#include "core/hft/VqTypes.h"

namespace marks {
class CMarkProgress;
}

namespace stamper {

// Permission bit 4 (value 8): changing the document's content.
inline constexpr ASUns32 kModifyContentsBit = 8;
// Permission bit 6 (value 32): adding annotations (stamps).
inline constexpr ASUns32 kAddAnnotationsBit = 32;

class CApplyStamp {
public:
    // True when the numbers were applied. A document that may not be
    // changed is refused with a note and left as it is; on a failed run the
    // engine's last-error text is shown. progress: borrowed; null the
    // host's status bar.
    static bool ApplyStamp(PDDoc doc, ASCab cab, bool showProgress, marks::CMarkProgress* progress = nullptr);
};

}  // namespace stamper
