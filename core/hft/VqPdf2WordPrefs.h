#pragma once
// The choices of the conversion to Word as the preference section
// "kPreferences" keeps them: one key and one first value each, read by the
// Preferences dialog's panel and by the conversion alike, so both show and
// use the same choice before anyone made one.

#include "core/hft/VqBaseTypes.h"

struct VqPdf2WordPrefKey {
    const char* key;
    ASBool firstValue;
};

inline constexpr VqPdf2WordPrefKey kVqPrefPdf2WordIncludeImages{"kPrefPdf2WordIncludeImages", 1};
inline constexpr VqPdf2WordPrefKey kVqPrefPdf2WordRetainSizeAndMargins{"kPrefPdf2WordRetainSizeAndMargins", 1};
// Text boxes keep the page's look.
inline constexpr VqPdf2WordPrefKey kVqPrefPdf2WordUseWordTextBox{"kPrefPdf2WordUseWordTextBox", 1};
// Without Unicode a letter the host encoding lacks ("naïve"'s dotless i
// under its accent) is lost.
inline constexpr VqPdf2WordPrefKey kVqPrefPdf2WordSupportUnicode{"kPrefPdf2WordSupportUnicode", 1};
inline constexpr VqPdf2WordPrefKey kVqPrefPdf2WordOpenInWord{"kPrefPdf2WordOpenInWord", 1};
