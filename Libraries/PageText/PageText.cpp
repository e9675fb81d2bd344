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

// Appends a word to a text and its places as the page text joins words:
// gap is what stands before it, none for the first word.
void AppendWord(std::string& text, std::vector<std::pair<std::size_t, std::size_t>>& spans, std::string t,
                std::optional<WordGap> gap)
{
    if (gap == WordGap::NewLine) {
        std::size_t end = text.size();
        while (end > spans.back().first && text[end - 1] == ' ')
            --end;
        const std::size_t hyphen = HyphenAtEnd(std::string_view(text).substr(0, end));
        if (hyphen && end - hyphen > spans.back().first && BeginsWithLetter(t)) {
            // "infor-" at a line's end and "mation" below it read as
            // "information".
            text.resize(end - hyphen);
            spans.back().second = text.size();
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    } else if (gap == WordGap::Space && !text.empty() && text.back() != ' ' && (t.empty() || t[0] != ' ')) {
        text += ' ';
    }
    if (!text.empty() && text.back() == ' ' && !t.empty() && t[0] == ' ')
        t.erase(t.begin());
    spans.emplace_back(text.size(), text.size() + t.size());
    text += t;
}

}  // namespace

void PageText::Build(const std::vector<Word>& words, bool caseSensitive)
{
    text_.clear();
    shown_.clear();
    std::vector<std::pair<std::size_t, std::size_t>> spans, shownSpans;
    spans.reserve(words.size());
    shownSpans.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::optional<WordGap> gap =
            i > 0 ? std::optional<WordGap>(GapBetweenWords(words[i - 1].quad, words[i].quad)) : std::nullopt;
        const std::string t = OneSpaceRuns(words[i].text);
        AppendWord(text_, spans, caseSensitive ? t : vq::sys::FoldCase(t), gap);
        AppendWord(shown_, shownSpans, t, gap);
    }
    spans_.clear();
    shownSpans_.clear();
    for (const auto& [b, e] : spans)
        spans_.push_back({b, e});
    for (const auto& [b, e] : shownSpans)
        shownSpans_.push_back({b, e});
}

std::string PageText::Excerpt(ASInt32 first, ASInt32 last) const
{
    if (first < 0 || last < first || static_cast<std::size_t>(last) >= shownSpans_.size())
        return {};
    const std::size_t begin = shownSpans_[static_cast<std::size_t>(first)].begin;
    const std::size_t end = shownSpans_[static_cast<std::size_t>(last)].end;
    return std::string(TrimSpaces(std::string_view(shown_).substr(begin, end - begin)));
}

ASInt32 PageText::WordAt(std::size_t offset) const
{
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), offset,
                                        [](std::size_t o, const Span& s) { return o < s.begin; });
    return after == spans_.begin() ? 0 : static_cast<ASInt32>(after - spans_.begin() - 1);
}

bool PageText::WholeAt(std::size_t begin, std::size_t end) const
{
    const bool startsWord = begin == 0 || !IsWordByte(static_cast<unsigned char>(text_[begin - 1])) ||
                            !IsWordByte(static_cast<unsigned char>(text_[begin]));
    const bool endsWord = end >= text_.size() || !IsWordByte(static_cast<unsigned char>(text_[end])) ||
                          !IsWordByte(static_cast<unsigned char>(text_[end - 1]));
    return startsWord && endsWord;
}

bool PageText::Find(std::string_view prepared, bool wholeWords, bool forward, ASInt32 from, ASInt32& first,
                    ASInt32& last) const
{
    if (prepared.empty() || spans_.empty())
        return false;
    const auto count = static_cast<ASInt32>(spans_.size());
    const std::size_t limit =
        from <= 0 ? 0 : from >= count ? text_.size() : spans_[static_cast<std::size_t>(from)].begin;
    std::size_t at = std::string::npos;
    if (forward) {
        for (std::size_t p = text_.find(prepared, limit); p != std::string::npos; p = text_.find(prepared, p + 1)) {
            if (!wholeWords || WholeAt(p, p + prepared.size())) {
                at = p;
                break;
            }
        }
    } else if (limit > 0) {
        for (std::size_t p = text_.rfind(prepared, limit - 1); p != std::string::npos;
             p = p == 0 ? std::string::npos : text_.rfind(prepared, p - 1)) {
            if (!wholeWords || WholeAt(p, p + prepared.size())) {
                at = p;
                break;
            }
        }
    }
    if (at == std::string::npos)
        return false;
    first = WordAt(at);
    last = WordAt(at + prepared.size() - 1);
    return true;
}

}  // namespace vq::pagetext
