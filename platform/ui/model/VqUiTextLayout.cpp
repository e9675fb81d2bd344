/*
 * Breaks UTF-8 text into lines by measuring ever longer candidates with the caller's function.
 * WrapText cuts the text at line feeds and hands each paragraph to WrapParagraph, which fills
 * lines word by word and splits words that are too wide through FittingPrefix.
 * WrapTextWithEllipsis wraps everything first, then drops the surplus lines and shortens the last
 * one kept.
 */
#include "platform/ui/model/VqUiTextLayout.h"

namespace vq::ui {
namespace {

constexpr std::string_view kEllipsis = "...";

// Length in bytes of the UTF-8 character starting at text[i].
std::size_t CharLength(std::string_view text, std::size_t i)
{
    // Starting at 1 keeps callers moving forward even when text[i] is itself a stray continuation
    // byte.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Bytes of the longest prefix of word that fits width; at least one character.
std::size_t FittingPrefix(std::string_view word, int width, const MeasureText& measure)
{
    // The first character is taken unmeasured, so the caller's loop shortens its word on every
    // pass, whatever the width.
    std::size_t fit = CharLength(word, 0);
    while (fit < word.size()) {
        const std::size_t next = fit + CharLength(word, fit);
        if (measure(word.substr(0, next)) > width)
            break;
        fit = next;
    }
    return fit;
}

void WrapParagraph(std::string_view para, int width, const MeasureText& measure, std::vector<std::string>& out)
{
    std::string line;
    std::size_t i = 0;
    bool placed = false;
    while (i < para.size()) {
        std::size_t end = para.find(' ', i);
        if (end == std::string_view::npos)
            end = para.size();
        std::string_view word = para.substr(i, end - i);
        const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // Blanks before the first word of a line leave it empty and so vanish; doubled blanks
        // between words stay.
        if (measure(candidate) <= width || (line.empty() && word.empty())) {
            line = candidate;
        } else if (!line.empty()) {
            out.push_back(line);
            placed = true;
            line.clear();
            continue;  // the word starts the next line
        } else {
            // A word wider than the box goes over several lines.
            while (!word.empty() && measure(word) > width) {
                const std::size_t fit = FittingPrefix(word, width, measure);
                out.emplace_back(word.substr(0, fit));
                placed = true;
                word.remove_prefix(fit);
            }
            line = std::string(word);
        }
        i = end + 1;
    }
    // An empty paragraph still yields one empty line. With placed set, a word split up to its last
    // character adds no blank line after it.
    if (!line.empty() || !placed)
        out.push_back(line);
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, int width, const MeasureText& measure)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        WrapParagraph(para, width, measure, lines);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> WrapTextWithEllipsis(std::string_view text, int width, int maxLines,
                                              const MeasureText& measure)
{
    std::vector<std::string> lines = WrapText(text, width, measure);
    if (maxLines < 1)
        return {};
    if (lines.size() <= static_cast<std::size_t>(maxLines))
        return lines;
    lines.resize(maxLines);
    std::string& last = lines.back();
    // At 10 pixels a character and width 50, "one" becomes "on...". If even the dots are too wide,
    // the line empties and they stand alone.
    while (!last.empty() && measure(last + std::string(kEllipsis)) > width) {
        std::size_t cut = last.size() - 1;
        // Backs up to the character's lead byte, so no partial UTF-8 sequence remains.
        while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80)
            --cut;
        last.resize(cut);
    }
    // "one ..." reads as a lost word; the ellipsis follows the text directly.
    while (!last.empty() && last.back() == ' ')
        last.pop_back();
    last += kEllipsis;
    return lines;
}

}  // namespace vq::ui
