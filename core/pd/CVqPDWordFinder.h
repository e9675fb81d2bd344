#pragma once
// The word finder: walks the content of one page (and the forms it draws),
// cuts the text it shows into words in content order, and hands them out as
// a list or one by one to a procedure.

#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"
#include "core/pd/CVqPDTextWalker.h"
#include "core/pd/CVqPDWord.h"

class CVqPDWordFinder : public CVqPDTextWalker {
public:
    CVqPDWordFinder(PDDoc doc, bool unicodeOutput);
    ~CVqPDWordFinder() override;

    ASBool Open(const CosObj* content, const CosObj* resources) override;
    ASBool Close() override;
    ASBool OpDoXObject() override;

    // The words of a page in content order: their number, with the array in
    // *words; 0 on failure (nothing written).
    ASInt32 AcquireWordList(ASInt32 pageNum, PDWord** words);
    // Hands each finished word to `proc`; 0 when the walk failed or the
    // procedure asked to stop.
    ASBool EnumWords(ASInt32 pageNum, PDWordProc proc, void* clientData);
    // Frees the array handed out; the words stay.
    void ReleaseWordList();

    void SetClientData(void* data) { clientData_ = data; }
    void SetOptions(WordFinderOptions* options) { options_ = options ? options : &ownOptions_; }
    WordFinderOptions& OwnOptions() { return ownOptions_; }

    // Whether a UTF-16 unit ends a word.
    static bool IsWordBreakChar(ASUns16 unit);

protected:
    Shown ShowString(const ASUns8* bytes, ASInt32 length, ASFixed adjustment, ASInt64 position,
                     bool inArray) override;

private:
    // A child walking a form: shares the parent's word list.
    CVqPDWordFinder(CVqPDWordFinder& parent, CosObj form);

    ASBool Walk(ASInt32 pageNum, bool enumerating);
    // A new current word at the end of the list, numbered by the list's
    // length unless `index` is given.
    bool StartNewWord(ASInt32 index = -1);
    bool CallWordProc();
    // Removes the current (last) word of the list and deletes it.
    void DropCurrentWord();
    // A piece of `count` bytes with `units` UTF-16 units to the current word.
    bool AddPiece(const ASUns8* bytes, ASInt32 count, const ASUns16* units, ASInt32 unitCount);
    // The advance (user space) of count bytes shown from where the text is.
    double FirstAdvance(const FontInfo& font, const ASUns8* bytes, ASInt32 count);
    // The character that first, beginning where the text is with that
    // advance, makes with the word's last one when the two are an accent
    // and its letter drawn one over the other; else 0.
    ASUns16 ComposedWithLast(ASUns16 first, double firstAdvance) const;
    // Whether text placed anew goes on the current word: first is drawn
    // over its last character, or is an accent set right after it.
    bool GoesOnOverLast(const FontInfo& font, ASUns16 first, const ASUns8* bytes, ASInt32 count);

    WordFinderOptions* options_;
    WordFinderOptions ownOptions_;
    PDWordProc wordProc_ = nullptr;
    void* clientData_ = nullptr;
    bool unicodeOutput_;
    CVqPDWord* currentWord_ = nullptr;
    std::vector<CVqPDWord*> ownWords_;
    std::vector<CVqPDWord*>* words_;
    std::vector<PDWord> acquired_;
    // Work buffers of ShowString, kept between strings.
    std::vector<ASUns16> units_;
    std::vector<ASUns8> hostBytes_;
    // Each character of the piece taken: its code's bytes and its units;
    // and where each ends in the word's text and along the piece.
    std::vector<std::pair<ASInt32, ASInt32>> pieceChars_;
    std::vector<CVqPDWord::CharEnd> charEnds_;
    // The string being read has characters spaced apart as words.
    bool spaced_ = false;
    // The current word's last character, when it is one unit, and where
    // (user space) the piece that ended it ends: an accent drawn back over
    // it, or a letter drawn back under it, joins it as one character.
    ASUns16 lastUnit_ = 0;
    double lastEndX_ = 0;
    double lastEndY_ = 0;
};

// The library entry without a table slot: a finder with UTF-16 output when
// `unicode` is 1 that keeps the caller's options record. Raises for a
// document that is not open.
PDWordFinder VqPDDocCreateWordFinderEx(PDDoc doc, ASInt16 unused, ASInt16 unicode, WordFinderOptions* options);
