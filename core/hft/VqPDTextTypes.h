#pragma once
// Words, styles, text runs and text selections as they cross the function
// tables. Finders, words, styles, runs and selections are opaque handles;
// only the range records and the word finder options are read by callers.

#include <cstddef>
#include <type_traits>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqPDTypes.h"

class CVqPDWordFinder;
class CVqPDWord;
class CVqPDStyle;
class CVqPDTextRunFinder;
class CVqPDTextRun;
class CVqPDTextSelect;
typedef CVqPDWordFinder* PDWordFinder;
typedef CVqPDWord* PDWord;
typedef CVqPDStyle* PDStyle;
typedef CVqPDTextRunFinder* PDTextRunFinder;
typedef CVqPDTextRun* PDTextRun;
typedef CVqPDTextSelect* PDTextSelect;

// The options record of a word finder: size 48, thirteen flags, reserved
// bytes. Kept as given; the walk does not read it.
struct WordFinderOptions {
    ASUns32 size;
    ASUns16 flags[13];
    ASUns16 alignment;
    ASUns8 reserved[16];
};
static_assert(std::is_standard_layout_v<WordFinderOptions>);
static_assert(sizeof(WordFinderOptions) == 48);

// A range of words of a selection: word i belongs to it when
// firstWord <= i < endWord, or i == endWord and endOffset > 0. firstOffset
// is kept as given.
struct PDTextSelectRange {
    ASInt32 firstWord;
    ASInt32 endWord;
    ASInt32 firstOffset;
    ASInt32 endOffset;
};
static_assert(sizeof(PDTextSelectRange) == 16);

// The short form: a first word and a count, both unsigned 16-bit.
struct PDTextSelectShortRange {
    ASUns16 firstWord;
    ASUns16 count;
};
static_assert(sizeof(PDTextSelectShortRange) == 4);

extern "C" {
// A finished word of VqPDWordFinderEnumWords; 0 stops the walk.
typedef ASBool (*PDWordProc)(PDWordFinder finder, PDWord word, ASInt32 pageNum, void* clientData);
// The procedures of a selection's enumerations; 0 stops them.
typedef ASBool (*PDTextSelectEnumQuadProc)(void* clientData, ASInt32 pageNum, ASFixedQuad quad);
typedef ASBool (*PDTextSelectEnumTextProc)(void* clientData, PDFont font, ASFixed size, PDColorValue color,
                                           const char* text, ASInt32 length);
typedef ASBool (*PDTextSelectEnumWordProc)(void* clientData, PDWord word);
}
