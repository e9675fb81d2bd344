#include "core/pd/CVqPDWordFinder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqWordBreak.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDAccents.h"
#include "core/pd/CVqPDContentLink.h"
#include "core/pd/CVqPDPage.h"
#include "core/pd/CVqPDStyle.h"
#include "core/pd/CVqPDWord.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::D;

constexpr WordFinderOptions kDefaultOptions{sizeof(WordFinderOptions), {0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1}, 0, {}};

// The break characters, sorted.
constexpr ASUns16 kBreakChars[] = {
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D,
    0x002E, 0x002F, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x005B, 0x005C, 0x005D, 0x005E,
    0x005F, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AE, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B6, 0x00B7, 0x00B9, 0x00BA,
    0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00D7, 0x00F7, 0x0192, 0x02C6, 0x02DC, 0x2003, 0x2013, 0x2014,
    0x2018, 0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x2044,
    0x2122};
static_assert(sizeof(kBreakChars) / sizeof(kBreakChars[0]) == 79);

// A table of the units below 0x100 for the common case.
struct BreakTable {
    bool latin[256] = {};
    constexpr BreakTable()
    {
        for (ASUns16 u : kBreakChars)
            if (u < 256)
                latin[u] = true;
    }
};
constexpr BreakTable kBreakTable;

// The host code of every UTF-16 unit as the host table's FromUnicode gives
// it (U+00A0 as 32, else the lowest code with the unit, else 32), made once:
// words convert every piece, and a search of the table per unit is slow.
const ASUns8* HostCodes()
{
    static const std::unique_ptr<ASUns8[]> codes = [] {
        auto table = std::make_unique<ASUns8[]>(0x10000);
        std::memset(table.get(), 32, 0x10000);
        const CVqEncodingTable& host = CVqBuiltinEncodingTables::WinAnsi();
        for (int code = 255; code >= 0; --code)
            table[host.Unicode(static_cast<ASUns8>(code))] = static_cast<ASUns8>(code);
        table[0xA0] = 32;
        return table;
    }();
    return codes.get();
}

// Character spacing below this, in thousandths of the size, never parts
// words.
constexpr double kMinSpacedCharacters = 200;

// A piece that begins this many times the size behind where the word's text
// ends is drawn over it: an accent over its letter; it reaches back this
// many sizes at most, raised this many at most.
constexpr double kOverdrawnEms = 0.1;
constexpr double kMaxOverdrawEms = 1.5;
constexpr double kAccentRiseEms = 0.6;

// The letters of the Latin ligatures U+FB00 to U+FB06, else null.
const char* LigatureLetters(ASUns16 unit)
{
    static const char* const kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    return unit >= 0xFB00 && unit <= 0xFB06 ? kLetters[unit - 0xFB00] : nullptr;
}

}  // namespace

bool CVqPDWordFinder::IsWordBreakChar(ASUns16 unit)
{
    if (unit < 256)
        return kBreakTable.latin[unit];
    return std::binary_search(std::begin(kBreakChars), std::end(kBreakChars), unit);
}

CVqPDWordFinder::CVqPDWordFinder(PDDoc doc, bool unicodeOutput)
    : CVqPDTextWalker(doc), options_(&ownOptions_), ownOptions_(kDefaultOptions), unicodeOutput_(unicodeOutput),
      words_(&ownWords_)
{
}

CVqPDWordFinder::CVqPDWordFinder(CVqPDWordFinder& parent, CosObj form)
    : CVqPDTextWalker(parent.doc_), options_(parent.options_), ownOptions_(parent.ownOptions_),
      wordProc_(parent.wordProc_), clientData_(parent.clientData_), unicodeOutput_(parent.unicodeOutput_),
      words_(parent.words_)
{
    pageNum_ = parent.pageNum_;
    InheritChain(parent, form);
}

CVqPDWordFinder::~CVqPDWordFinder() { CVqPDWordFinder::Close(); }

ASBool CVqPDWordFinder::Open(const CosObj* content, const CosObj* resources)
{
    if (isOpen_)
        Close();
    // The first word of a form's walk counts from 0 as the page's does.
    if (!StartNewWord(0))
        return false;
    return OpenWalk(content, resources);
}

ASBool CVqPDWordFinder::Close()
{
    bool ok = true;
    if (words_ == &ownWords_) {
        for (CVqPDWord* word : ownWords_)
            delete word;
        ownWords_.clear();
    }
    currentWord_ = nullptr;
    acquired_.clear();
    acquired_.shrink_to_fit();
    if (!CloseWalk())
        ok = false;
    return ok;
}

bool CVqPDWordFinder::StartNewWord(ASInt32 index)
{
    CVqPDWord* word = new (std::nothrow) CVqPDWord(index < 0 ? static_cast<ASInt32>(words_->size()) : index);
    if (!word)
        return false;
    try {
        words_->push_back(word);
    } catch (const std::bad_alloc&) {
        delete word;
        return false;
    }
    currentWord_ = word;
    lastUnit_ = 0;
    return true;
}

void CVqPDWordFinder::DropCurrentWord()
{
    if (!words_->empty() && words_->back() == currentWord_) {
        words_->pop_back();
        delete currentWord_;
    }
    currentWord_ = nullptr;
}

bool CVqPDWordFinder::CallWordProc()
{
    return wordProc_ ? wordProc_(this, currentWord_, pageNum_, clientData_) != 0 : true;
}

bool CVqPDWordFinder::AddPiece(const ASUns8* bytes, ASInt32 count, const ASUns16* units, ASInt32 unitCount)
{
    const FontInfo* font = CurrentFont();
    ASInt32 width = 0;
    ASInt32 spaces = 0;
    if (!SumWidths(*font, bytes, count, &width, &spaces))
        return false;
    const double w = Advance(width, 0, count, spaces);
    hostBytes_.clear();
    const ASUns8* codes = unicodeOutput_ ? nullptr : HostCodes();

    // A letter and the accent drawn over it are one character, whichever
    // is drawn first: the piece drawn back over the word's last character
    // gives up its first character to it.
    ASUns16 composed = 0;
    if (unitCount > 0 && (pieceChars_.empty() || pieceChars_[0].second == 1)) {
        const ASInt32 n = pieceChars_.empty() ? count : pieceChars_[0].first;
        composed = ComposedWithLast(units[0], FirstAdvance(*font, bytes, n));
    }
    if (composed) {
        const ASUns8 bytes2[2] = {static_cast<ASUns8>(composed & 0xFF), static_cast<ASUns8>(composed >> 8)};
        if (unicodeOutput_)
            currentWord_->ReplaceLastChar(bytes2, 2);
        else
            currentWord_->ReplaceLastChar(&codes[composed], 1);
    }
    ASInt32 taken = composed ? 1 : 0;
    const auto put = [&](ASUns16 unit) {
        if (taken > 0) {
            --taken;
            return;
        }
        lastUnit_ = unit;
        // A ligature's letters, as text extractors give them: a copy or a
        // search finds "fi" where the page shows its ligature (the host
        // encoding has no ligatures: their letters keep the word whole).
        const char* letters = LigatureLetters(unit);
        for (const char* l = letters; l && *l; ++l) {
            hostBytes_.push_back(static_cast<ASUns8>(*l));
            if (unicodeOutput_)
                hostBytes_.push_back(0);
        }
        if (letters)
            return;
        if (unicodeOutput_) {
            hostBytes_.push_back(static_cast<ASUns8>(unit & 0xFF));
            hostBytes_.push_back(static_cast<ASUns8>(unit >> 8));
        } else {
            hostBytes_.push_back(codes[unit]);
        }
    };
    // Character by character, noting where each ends, so a part of the
    // word can be shown ("trees" of "trees."); all at once where the
    // characters are not known.
    charEnds_.clear();
    ASInt32 byte = 0, unit = 0;
    double along = 0;
    for (const auto& [n, c] : pieceChars_) {
        ASInt32 w1 = 0, s1 = 0;
        if (byte + n > count || unit + c > unitCount)
            break;
        if (font->simple && n == 1) {
            w1 = font->widths[bytes[byte]];
            s1 = bytes[byte] == 32;
        } else if (!SumWidths(*font, bytes + byte, n, &w1, &s1)) {
            break;
        }
        for (ASInt32 i = unit; i < unit + c; ++i)
            put(units[i]);
        byte += n;
        unit += c;
        along += Advance(w1, 0, n, s1);
        charEnds_.push_back({static_cast<ASInt32>(hostBytes_.size()), static_cast<float>(along)});
    }
    for (ASInt32 i = unit; i < unitCount; ++i)
        put(units[i]);
    if (byte != count || unit != unitCount)
        charEnds_.clear();
    // Spacing that parts words is no part of the word before it.
    const double trailing = spaced_ ? D(style_->charSpacing) * D(style_->horizScaling) * 0.01 : 0;
    currentWord_->AddText(hostBytes_.data(), static_cast<ASInt32>(hostBytes_.size()), *style_, w - trailing,
                          charEnds_.data(), static_cast<ASInt32>(charEnds_.size()));
    AdvanceOrigin(w);
    lastEndX_ = D(style_->textMatrix.h);
    lastEndY_ = D(style_->textMatrix.v);
    return true;
}

double CVqPDWordFinder::FirstAdvance(const FontInfo& font, const ASUns8* bytes, ASInt32 count)
{
    ASInt32 width = 0;
    ASInt32 spaces = 0;
    if (count <= 0 || !SumWidths(font, bytes, count, &width, &spaces))
        return 0;
    const ASFixedMatrix& m = style_->textMatrix;
    return Advance(width, 0, count, spaces) * std::hypot(D(m.a), D(m.b));
}

ASUns16 CVqPDWordFinder::ComposedWithLast(ASUns16 first, double firstAdvance) const
{
    if (!lastUnit_ || !currentWord_ || currentWord_->Length() == 0)
        return 0;
    const ASFixedMatrix& m = style_->textMatrix;
    const double length = std::hypot(D(m.a), D(m.b));
    const double em = std::fabs(D(style_->fontSize)) * length;
    if (length <= 0 || em <= 0)
        return 0;
    // Where the piece begins from where the word's text ends: along the
    // line and across it (an accent is raised over a tall letter).
    const double dx = D(m.h) - lastEndX_;
    const double dy = D(m.v) - lastEndY_;
    const double along = (dx * D(m.a) + dy * D(m.b)) / length;
    const double across = (dy * D(m.a) - dx * D(m.b)) / length;
    if (std::fabs(across) > kAccentRiseEms * em || along < -kMaxOverdrawEms * em)
        return 0;
    // Drawn back over the last character: the piece's first character has
    // its middle behind where the word ends. An accent set before a narrow
    // letter (TeX's \"\i) begins a little behind the letter before it, its
    // middle past it: it is the next letter's.
    if (along >= -kOverdrawnEms * em || along + firstAdvance / 2 >= 0)
        return 0;
    ASUns16 composed = VqAccentMark(lastUnit_) ? VqComposeAccent(first, lastUnit_)
                                               : VqAccentMark(first) ? VqComposeAccent(lastUnit_, first) : 0;
    // Without a code for it in the host's encoding the two stay.
    if (composed && !unicodeOutput_ && HostCodes()[composed] == 32)
        composed = 0;
    return composed;
}

bool CVqPDWordFinder::GoesOnOverLast(const FontInfo& font, ASUns16 first, const ASUns8* bytes, ASInt32 count)
{
    if (!lastUnit_ || !currentWord_ || currentWord_->Length() == 0)
        return false;
    if (ComposedWithLast(first, FirstAdvance(font, bytes, count)))
        return true;
    // An accent set right after a letter, raised or moved a little (TeX
    // draws it before the letter it goes over, then steps back): it
    // stays with the word, and the letter drawn back under it joins it.
    if (!VqAccentMark(first) || VqAccentMark(lastUnit_) || IsWordBreakChar(lastUnit_))
        return false;
    const ASFixedMatrix& m = style_->textMatrix;
    const double length = std::hypot(D(m.a), D(m.b));
    const double em = std::fabs(D(style_->fontSize)) * length;
    if (length <= 0 || em <= 0)
        return false;
    const double dx = D(m.h) - lastEndX_;
    const double dy = D(m.v) - lastEndY_;
    const double along = (dx * D(m.a) + dy * D(m.b)) / length;
    const double across = (dy * D(m.a) - dx * D(m.b)) / length;
    return std::fabs(across) <= kAccentRiseEms * em && along > -kMaxOverdrawEms * em && along < kOverdrawnEms * em;
}

CVqPDTextWalker::Shown CVqPDWordFinder::ShowString(const ASUns8* bytes, ASInt32 length, ASFixed adjustment,
                                                   ASInt64, bool)
{
    const FontInfo* font = CurrentFont();
    // Without a font nothing can be measured or read: the string is passed
    // over.
    if (!font)
        return Shown::kDone;
    ASInt32 width = 0;
    ASInt32 spaces = 0;
    if (!SumWidths(*font, bytes, length, &width, &spaces))
        return Shown::kFailed;
    ASFixedMatrix end = style_->textMatrix;
    bool clip = false;
    {
        const ASFixedMatrix start = style_->textMatrix;
        AdvanceOrigin(Advance(width, 0, length, spaces));
        // Characters may fall outside what the reader sees only when the
        // string does not lie wholly inside it.
        clip = !visible_.Contains(D(start.h), D(start.v)) ||
               !visible_.Contains(D(style_->textMatrix.h), D(style_->textMatrix.v));
        style_->textMatrix = start;
        AdvanceOrigin(Advance(width, adjustment, length, spaces));
        end = style_->textMatrix;
        style_->textMatrix = start;
    }
    // Text in optional content that is off is not seen: no words, and what
    // follows it begins new text.
    if (Hidden()) {
        style_->textMatrix = end;
        breakPending_ = true;
        return Shown::kDone;
    }

    // Units of one character: at most a few; the simple case has one.
    ASUns16 charUnits[64];
    CVqPDContentLink& link = CVqPDContentLink::Get();
    auto unitsOf = [&](const ASUns8* at, ASInt32 left, ASInt32* codeLength, const ASUns16** units,
                       ASInt32* count) -> bool {
        if (font->simple) {
            *codeLength = 1;
            *units = font->units[*at];
            *count = font->unitCount[*at];
            return true;
        }
        const ASInt32 n = link.GetCodeLength(font->font, at, left);
        if (n < 0) {
            VQ_REPORT("Cannot execute AddText in word finder, due cannot get length of CID.", VqASGetLastErrorCode(),
                      0);
            return false;
        }
        *codeLength = std::max<ASInt32>(n, 1);
        const ASInt32 u = link.TranslateToUnicode(font->font, at, *codeLength, charUnits, 64);
        if (u < 0) {
            VQ_REPORT("Cannot execute AddText in word finder, due cannot convert CID to unicode.",
                      VqASGetLastErrorCode(), 0);
            return false;
        }
        *units = charUnits;
        *count = u;
        return true;
    };

    // A character spacing as wide as the adjustment that parts words (some
    // writers space words so, with no space character) makes each
    // character a word; letters spaced out by a sixth of the size or less
    // stay one word whatever the font's space.
    const double size = std::fabs(D(style_->fontSize));
    const bool spaced = size > 0 && D(style_->charSpacing) * 1000 / size >
                                        std::max(2.0 / 3.0 * font->spaceWidth, kMinSpacedCharacters);
    spaced_ = spaced;

    ASInt32 at = 0;
    while (at < length) {
        ASInt32 split = -1;
        ASInt32 taken = 0;
        ASInt32 unseen = 0;
        double unseenAdvance = 0;
        units_.clear();
        pieceChars_.clear();
        // Text placed anew ends the word, but for an accent and its letter
        // drawn one over the other.
        bool newText = breakPending_;
        breakPending_ = false;
        if (newText) {
            ASInt32 n = 0;
            const ASUns16* u = nullptr;
            ASInt32 count = 0;
            if (!unitsOf(bytes + at, length - at, &n, &u, &count))
                return Shown::kFailed;
            newText = count != 1 || !GoesOnOverLast(*font, u[0], bytes + at, n);
        }
        if (newText) {
            split = at;
        } else {
            // Take ordinary characters up to the first break character, then
            // the break characters (and characters without units) after it.
            bool inBreak = false;
            ASInt32 p = at;
            double pieceAdvance = 0;
            while (p < length) {
                ASInt32 n = 0;
                const ASUns16* u = nullptr;
                ASInt32 count = 0;
                if (!unitsOf(bytes + p, length - p, &n, &u, &count))
                    return Shown::kFailed;
                const bool isBreak = count > 0 && IsWordBreakChar(u[count - 1]);
                if ((inBreak || (spaced && p > at)) && count > 0 && !isBreak) {
                    split = p;
                    break;
                }
                if (clip) {
                    // A character whose advance lies wholly outside what is
                    // seen is passed over and ends the word before it.
                    ASInt32 w = 0;
                    ASInt32 s = 0;
                    if (!SumWidths(*font, bytes + p, n, &w, &s))
                        return Shown::kFailed;
                    const double advance = Advance(w, 0, n, s);
                    const ASFixedMatrix& m = style_->textMatrix;
                    const double x0 = D(m.h) + pieceAdvance * D(m.a);
                    const double y0 = D(m.v) + pieceAdvance * D(m.b);
                    if (!Visible(x0, y0, x0 + advance * D(m.a), y0 + advance * D(m.b))) {
                        unseen = n;
                        unseenAdvance = advance;
                        split = p;
                        break;
                    }
                    pieceAdvance += advance;
                }
                inBreak = inBreak || isBreak;
                units_.insert(units_.end(), u, u + count);
                pieceChars_.emplace_back(n, count);
                p += n;
            }
            taken = p - at;
            if (inBreak && split < 0)
                split = length;
        }
        if (taken > 0) {
            if (!AddPiece(bytes + at, taken, units_.data(), static_cast<ASInt32>(units_.size())))
                return Shown::kFailed;
            at += taken;
        }
        if (unseen > 0) {
            AdvanceOrigin(unseenAdvance);
            at += unseen;
        }
        if (split >= 0) {
            if (currentWord_->Length() == 0) {
                currentWord_->Clear();
            } else {
                if (!CallWordProc())
                    return Shown::kStopped;
                if (!StartNewWord())
                    return Shown::kFailed;
            }
        }
    }
    style_->textMatrix = end;
    const double adjust = -ASFixedToDouble(&adjustment);
    // The adjustment is in thousandths of text space: a font of size 1000.
    if (adjustment != 0 && adjust > VqPDWordBreakDistance(font->spaceWidth, 1000))
        breakPending_ = true;
    return Shown::kDone;
}

ASBool CVqPDWordFinder::OpDoXObject()
{
    FormToWalk x;
    if (!LookUpXObject(&x))
        return false;
    if (!x.walk)
        return true;
    bool result = true;
    if (currentWord_->Length() > 0) {
        result = CallWordProc();
        if (!result)
            RequestStop();
    } else {
        DropCurrentWord();
    }
    {
        // A form that cannot be read loses its own words only.
        CVqPDWordFinder child(*this, x.form);
        child.visible_ = x.visible;
        if (!child.Open(&x.form, &x.resources)) {
            result = false;
        } else if (!child.Run(0, &x.ctm)) {
            result = false;
            if (child.StopRequested())
                RequestStop();
        }
        if (child.currentWord_) {
            if (child.currentWord_->Length() > 0 && !StopRequested()) {
                if (!child.CallWordProc()) {
                    result = false;
                    RequestStop();
                }
            } else {
                child.DropCurrentWord();
            }
        }
        child.currentWord_ = nullptr;
    }
    currentWord_ = nullptr;
    if (!StartNewWord())
        result = false;
    return result;
}

ASBool CVqPDWordFinder::Walk(ASInt32 pageNum, bool enumerating)
{
    const char* cannotAcquire = enumerating ? "VqPDWordFinderEnumWords error, cannot obtain the page."
                                            : "AcquireWordList error, cannot obtain the page.";
    return WalkPage(pageNum, cannotAcquire, "Cannot parse content in VqPDWordFinderEnumWords", [&](PDPage page) {
        // The page's own Rotate: kept in the style, used in no geometry.
        ASInt32 rotation = 0;
        const CosObj rotate = VqCosDictGet(VqPDPageGetCosObj(page), VqAtom(VqPredefinedAtom::Rotate));
        if (VqCosObjGetType(rotate) == CosInteger)
            rotation = VqCosIntegerValue(rotate);
        if (!Run(rotation, nullptr))
            return false;
        if (currentWord_ && currentWord_->Length() > 0)
            return CallWordProc();
        if (!enumerating && currentWord_)
            DropCurrentWord();
        return true;
    });
}

ASInt32 CVqPDWordFinder::AcquireWordList(ASInt32 pageNum, PDWord** words)
{
    wordProc_ = nullptr;
    clientData_ = nullptr;
    if (!Walk(pageNum, false))
        return 0;
    acquired_.assign(words_->begin(), words_->end());
    if (words)
        *words = acquired_.data();
    return static_cast<ASInt32>(acquired_.size());
}

ASBool CVqPDWordFinder::EnumWords(ASInt32 pageNum, PDWordProc proc, void* clientData)
{
    wordProc_ = proc;
    clientData_ = clientData;
    return Walk(pageNum, true);
}

void CVqPDWordFinder::ReleaseWordList()
{
    acquired_.clear();
    acquired_.shrink_to_fit();
}

// Table services.

namespace {

PDWordFinder NewWordFinder(PDDoc doc, bool unicode, ASUns16 flags)
{
    auto* finder = new (std::nothrow) CVqPDWordFinder(doc, unicode);
    if (finder && flags == 2)
        finder->OwnOptions().flags[1] = 1;
    return finder;
}

}  // namespace

PDWordFinder VqPDDocCreateWordFinder(PDDoc doc, void*, void*, void*, ASInt16, ASUns16 flags, void* clientData)
{
    return VQ_SERVICE("VqPDDocCreateWordFinder", [&]() -> PDWordFinder {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCreateWordFinder");
        PDWordFinder finder = NewWordFinder(doc, false, flags);
        if (finder)
            finder->SetClientData(clientData);
        return finder;
    });
}

PDWordFinder VqPDDocCreateWordFinderUCS(PDDoc doc, ASInt16, ASUns16 flags, void* clientData)
{
    return VQ_SERVICE("VqPDDocCreateWordFinderUCS", [&]() -> PDWordFinder {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCreateWordFinderUCS");
        PDWordFinder finder = NewWordFinder(doc, true, flags);
        if (finder)
            finder->SetClientData(clientData);
        return finder;
    });
}

PDWordFinder VqPDDocCreateWordFinderEx(PDDoc doc, ASInt16, ASInt16 unicode, WordFinderOptions* options)
{
    return VQ_SERVICE("VqPDDocCreateWordFinderEx", [&]() -> PDWordFinder {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCreateWordFinderEx");
        PDWordFinder finder = NewWordFinder(doc, unicode == 1, 0);
        if (finder)
            finder->SetOptions(options);
        return finder;
    });
}

ASInt32 VqPDWordFinderAcquireWordList(PDWordFinder finder, ASInt32 pageNum, void*, PDWord** words, void*,
                                      ASInt32* count)
{
    return VQ_SERVICE("VqPDWordFinderAcquireWordList", [&]() -> ASInt32 {
        if (!finder)
            VQ_BAD_PARAM("VqPDWordFinderAcquireWordList");
        const ASInt32 n = finder->AcquireWordList(pageNum, words);
        if (count)
            *count = n;
        return n;
    });
}

void VqPDWordFinderReleaseWordList(PDWordFinder finder, ASInt32)
{
    VQ_SERVICE("VqPDWordFinderReleaseWordList", [&]() {
        if (!finder)
            VQ_BAD_PARAM("VqPDWordFinderReleaseWordList");
        finder->ReleaseWordList();
    });
}

void VqPDWordFinderDestroy(PDWordFinder finder)
{
    VQ_SERVICE("VqPDWordFinderDestroy", [&]() { delete finder; });
}

ASBool VqPDWordFinderEnumWords(PDWordFinder finder, ASInt32 pageNum, PDWordProc proc, void* clientData)
{
    return VQ_SERVICE("VqPDWordFinderEnumWords", [&]() -> ASBool {
        if (!finder)
            VQ_BAD_PARAM("VqPDWordFinderEnumWords");
        return finder->EnumWords(pageNum, proc, clientData) ? 1 : 0;
    });
}
