#include "Libraries/PageText/PageText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysText.h"

namespace vq::pagetext {

namespace {

using namespace vq::hft;

// The longest word read: a word finder's word has no bound of its own.
constexpr std::size_t kLongWord = 64 * 1024;

// The length of a space character at the front of s (ASCII white space,
// no-break space, the general punctuation spaces, the ideographic space);
// 0 when there is none.
std::size_t SpaceAt(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
        return 1;
    if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0')
        return 2;
    const auto third = s.size() >= 3 ? static_cast<unsigned char>(s[2]) : 0;
    if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80' && (third <= 0x8B || third == 0xAF))
        return 3;
    if (s.size() >= 3 && s[0] == '\xE3' && s[1] == '\x80' && s[2] == '\x80')
        return 3;
    return 0;
}

// s with every run of spaces as one ASCII space.
std::string OneSpaceRuns(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    bool space = false;
    while (!s.empty()) {
        if (const std::size_t n = SpaceAt(s)) {
            if (!space)
                out += ' ';
            space = true;
            s.remove_prefix(n);
            continue;
        }
        space = false;
        out += s[0];
        s.remove_prefix(1);
    }
    return out;
}

// Letters, digits and every character beyond ASCII count as parts of words.
bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// The length of a hyphen (hyphen-minus, hyphen, soft hyphen) ending s; 0
// when s ends otherwise.
std::size_t HyphenAtEnd(std::string_view s)
{
    if (!s.empty() && s.back() == '-')
        return 1;
    if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE2\x80\x90")
        return 3;
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xAD")
        return 2;
    return 0;
}

bool BeginsWithLetter(std::string_view s)
{
    if (s.empty())
        return false;
    const auto c = static_cast<unsigned char>(s[0]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

}  // namespace

WordGap GapBetweenWords(const ASFixedQuad& last, const ASFixedQuad& next)
{
    // The bottom edge to the nearest point, rounding halves up.
    auto line = [](const ASFixedQuad& q) {
        return static_cast<ASInt32>((static_cast<std::int64_t>(q.bl.v) + 0x8000) >> 16);
    };
    if (line(last) != line(next))
        return WordGap::NewLine;
    const double dx = (last.br.h - static_cast<double>(last.bl.h)) / 65536.0;
    const double dy = (last.br.v - static_cast<double>(last.bl.v)) / 65536.0;
    const double length = std::hypot(dx, dy);
    const double ux = length > 0 ? dx / length : 1.0, uy = length > 0 ? dy / length : 0.0;
    const double gap = ((next.bl.h - static_cast<double>(last.br.h)) * ux +
                        (next.bl.v - static_cast<double>(last.br.v)) * uy) / 65536.0;
    const double height = std::hypot((last.tl.h - static_cast<double>(last.bl.h)) / 65536.0,
                                     (last.tl.v - static_cast<double>(last.bl.v)) / 65536.0);
    // A tenth of the line's height apart, or a jump back over more than it.
    const double unit = height > 0 ? height : 1.0;
    return gap > 0.1 * unit || gap < -unit ? WordGap::Space : WordGap::None;
}

std::string WordText(PDWord word)
{
    const ASInt32 length = VqPDWordGetLength(word);
    std::string bytes;
    std::size_t size = static_cast<std::size_t>(std::max(length, 0));
    if (length < 255) {
        bytes.assign(size + 2, '\0');
        VqPDWordGetString(word, bytes.data(), length);
    } else {
        // The length byte stops at 255: a longer word is read up to its end,
        // the first zero unit of a zero-filled buffer.
        bytes.assign(kLongWord + 2, '\0');
        VqPDWordGetString(word, bytes.data(), static_cast<ASInt32>(kLongWord));
        size = 0;
        while (size + 1 < kLongWord && (bytes[size] || bytes[size + 1]))
            size += 2;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char32_t c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size) {
            const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        vq::sys::AppendUtf8(out, c);
    }
    return out;
}

std::string_view TrimSpaces(std::string_view s)
{
    while (const std::size_t n = SpaceAt(s))
        s.remove_prefix(n);
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (SpaceAt(s.substr(s.size() - n)) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return s;
}

std::string PrepareFindText(std::string_view text, bool caseSensitive)
{
    std::string s = OneSpaceRuns(text);
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return caseSensitive ? s : vq::sys::FoldCase(s);
}

void PageText::Build(const PDWord* words, ASInt32 count, bool caseSensitive)
{
    std::vector<Word> read;
    read.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (ASInt32 i = 0; i < count; ++i) {
        Word w;
        w.text = WordText(words[i]);
        VqPDWordGetNthQuad(words[i], 0, &w.quad);
        read.push_back(std::move(w));
    }
    Build(read, caseSensitive);
}

namespace {

// The length of the UTF-8 sequence that begins with byte c (1 for a byte
// that begins none, so broken text still moves on).
std::size_t SequenceLength(unsigned char c)
{
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// Appends a word to a reading as the page text joins words: gap is what
// stands before it, none for the first word. Runs of spaces inside it
// become one; each byte notes the word's UTF-16 units it comes from.
void AppendWord(std::string& text, std::vector<std::pair<std::size_t, std::size_t>>& spans,
                std::vector<std::pair<ASInt32, ASInt32>>& units, std::string_view t, std::optional<WordGap> gap,
                bool keepLineHyphen)
{
    const auto space = [&]() {
        const ASInt32 end = units.empty() ? 0 : units.back().second;
        text += ' ';
        units.emplace_back(end, end);
    };
    if (gap == WordGap::NewLine) {
        std::size_t end = text.size();
        while (end > spans.back().first && text[end - 1] == ' ')
            --end;
        const std::size_t hyphen = HyphenAtEnd(std::string_view(text).substr(0, end));
        if (hyphen && end - hyphen > spans.back().first && BeginsWithLetter(t)) {
            // "infor-" at a line's end and "mation" below it read as
            // "information", or as "infor-mation" where the hyphen is kept.
            text.resize(keepLineHyphen ? end : end - hyphen);
            units.resize(text.size());
            spans.back().second = text.size();
        } else if (!text.empty() && text.back() != ' ') {
            space();
        }
    } else if (gap == WordGap::Space && !text.empty() && text.back() != ' ' && SpaceAt(t) == 0) {
        space();
    }
    const std::size_t begin = text.size();
    ASInt32 unit = 0;
    while (!t.empty()) {
        if (const std::size_t n = SpaceAt(t)) {
            if (text.empty() || text.back() != ' ') {
                text += ' ';
                units.emplace_back(unit, unit + 1);
            }
            t.remove_prefix(n);
            ++unit;
            continue;
        }
        const std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(t[0])), t.size());
        // A character beyond the basic plane is two units.
        const ASInt32 width = n == 4 ? 2 : 1;
        text.append(t.substr(0, n));
        for (std::size_t i = 0; i < n; ++i)
            units.emplace_back(unit, unit + width);
        t.remove_prefix(n);
        unit += width;
    }
    spans.emplace_back(begin, text.size());
}

}  // namespace

PageText::Reading PageText::Read(const std::vector<Word>& words, LineHyphen hyphen, bool fold)
{
    Reading r;
    r.spans.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::optional<WordGap> gap =
            i > 0 ? std::optional<WordGap>(GapBetweenWords(words[i - 1].quad, words[i].quad)) : std::nullopt;
        AppendWord(r.text, r.spans, r.units, words[i].text, gap, hyphen == LineHyphen::Keep);
    }
    // Folding keeps every character's length in bytes, so the places stay.
    if (fold)
        r.text = vq::sys::FoldCase(r.text);
    return r;
}

void PageText::Build(const std::vector<Word>& words, bool caseSensitive)
{
    joined_ = Read(words, LineHyphen::Drop, !caseSensitive);
    kept_ = Read(words, LineHyphen::Keep, !caseSensitive);
    shown_ = Read(words, LineHyphen::Drop, false);
}

std::string PageText::Excerpt(ASInt32 first, ASInt32 last) const
{
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= shown_.spans.size())
        return {};
    const std::size_t begin = shown_.spans[static_cast<std::size_t>(first)].first;
    const std::size_t end = shown_.spans[static_cast<std::size_t>(last)].second;
    return std::string(TrimSpaces(std::string_view(shown_.text).substr(begin, end - begin)));
}

namespace {

// The word whose place holds offset (the word before a space between two).
ASInt32 WordAt(const std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t offset)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](std::size_t o, const std::pair<std::size_t, std::size_t>& s) {
                                            return o < s.first;
                                        });
    return after == spans.begin() ? 0 : static_cast<ASInt32>(after - spans.begin() - 1);
}

}  // namespace

bool WholeWordAt(std::string_view text, std::size_t begin, std::size_t end)
{
    const bool startsWord = begin == 0 || !IsWordByte(static_cast<unsigned char>(text[begin - 1])) ||
                            !IsWordByte(static_cast<unsigned char>(text[begin]));
    const bool endsWord = end >= text.size() || !IsWordByte(static_cast<unsigned char>(text[end])) ||
                          !IsWordByte(static_cast<unsigned char>(text[end - 1]));
    return startsWord && endsWord;
}

bool PageText::FindIn(const Reading& r, std::string_view prepared, bool wholeWords, bool forward, ASInt32 from,
                      Match& match, std::size_t& at)
{
    if (prepared.empty() || r.spans.empty())
        return false;
    const auto count = static_cast<ASInt32>(r.spans.size());
    const std::size_t limit =
        from <= 0 ? 0 : from >= count ? r.text.size() : r.spans[static_cast<std::size_t>(from)].first;
    at = std::string::npos;
    if (forward) {
        for (std::size_t p = r.text.find(prepared, limit); p != std::string::npos; p = r.text.find(prepared, p + 1)) {
            if (!wholeWords || WholeWordAt(r.text, p, p + prepared.size())) {
                at = p;
                break;
            }
        }
    } else if (limit > 0) {
        for (std::size_t p = r.text.rfind(prepared, limit - 1); p != std::string::npos;
             p = p == 0 ? std::string::npos : r.text.rfind(prepared, p - 1)) {
            if (!wholeWords || WholeWordAt(r.text, p, p + prepared.size())) {
                at = p;
                break;
            }
        }
    }
    if (at == std::string::npos)
        return false;
    const std::size_t end = at + prepared.size() - 1;
    match.first = WordAt(r.spans, at);
    match.last = WordAt(r.spans, end);
    match.firstUnit = at < r.units.size() ? r.units[at].first : 0;
    match.lastUnitEnd = end < r.units.size() ? r.units[end].second : 0;
    return true;
}

bool PageText::Find(std::string_view prepared, bool wholeWords, bool forward, ASInt32 from, Match& match) const
{
    Match joined, kept;
    std::size_t joinedAt = 0, keptAt = 0;
    const bool inJoined = FindIn(joined_, prepared, wholeWords, forward, from, joined, joinedAt);
    const bool inKept = FindIn(kept_, prepared, wholeWords, forward, from, kept, keptAt);
    if (!inJoined && !inKept)
        return false;
    // Of a match in each reading, the one met first going that way: by its
    // first word, then by where it begins in that word.
    const auto before = [](const Match& a, const Match& b) {
        return a.first != b.first ? a.first < b.first : a.firstUnit < b.firstUnit;
    };
    if (inJoined && inKept)
        match = forward ? (before(kept, joined) ? kept : joined) : (before(joined, kept) ? kept : joined);
    else
        match = inJoined ? joined : kept;
    return true;
}

bool PageText::Find(std::string_view prepared, bool wholeWords, bool forward, ASInt32 from, ASInt32& first,
                    ASInt32& last) const
{
    Match match;
    if (!Find(prepared, wholeWords, forward, from, match))
        return false;
    first = match.first;
    last = match.last;
    return true;
}

namespace {

struct CopyAccumulator {
    std::u16string text;
    bool any = false;
    ASFixedQuad last{};
};

ASBool AppendCopiedWord(void* clientData, PDWord word)
{
    auto& acc = *static_cast<CopyAccumulator*>(clientData);
    // UTF-16 bytes, low byte first; an odd last byte is half a character.
    const ASInt32 bytes = VqPDWordGetLength(word);
    std::string raw(static_cast<std::size_t>(bytes) + 2, '\0');
    VqPDWordGetString(word, raw.data(), bytes);
    std::u16string text;
    for (ASInt32 i = 0; i + 1 < bytes; i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                             static_cast<unsigned char>(raw[i + 1]) << 8));
    // The word finder ends a word with the space after it as a no-break
    // space; pasted elsewhere, words so joined would not be found by a
    // search for the words with ordinary spaces.
    if (!text.empty() && text.back() == u'\u00A0')
        text.back() = u' ';
    ASFixedQuad quad{};
    VqPDWordGetNthQuad(word, 0, &quad);
    const WordGap gap = acc.any ? GapBetweenWords(acc.last, quad) : WordGap::None;
    if (gap == WordGap::NewLine)
        acc.text += u"\n";
    else if (gap == WordGap::Space && !acc.text.empty() && acc.text.back() != u' ')
        acc.text += u' ';
    acc.text += text;
    acc.any = true;
    acc.last = quad;
    return 1;
}

}  // namespace

bool SelectionCopyText(PDTextSelect selection, std::u16string& text)
{
    if (!selection)
        return false;
    CopyAccumulator acc;
    try {
        VqPDTextSelectEnumWords(selection, &AppendCopiedWord, &acc);
    } catch (...) {
        return false;
    }
    if (!acc.any)
        return false;
    text = std::move(acc.text);
    return true;
}

}  // namespace vq::pagetext
