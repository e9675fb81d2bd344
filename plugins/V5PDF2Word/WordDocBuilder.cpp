/*
 * Turns the converter's page values into calls on a WordBackend, settling limits and encodings on
 * the way. Page sides get a minimum, negative margins become zero, text boxes are widened, and
 * text arrives at the backend as UTF-8. Many methods only forward, and the backend's success or
 * failure comes back as the bool result. The builder owns its backend, and the text and formatting
 * calls act at the backend's current insertion point, so their order shapes the document.
 */
#include "plugins/V5PDF2Word/WordDocBuilder.h"

#include <cmath>

#include <algorithm>

#include "platform/sys/VqSysCodePage.h"
#include "platform/sys/VqSysText.h"
#include "plugins/V5PDF2Word/DocxWriter.h"

namespace v5pdf2word {

namespace {

// Text crossing the core's tables in the host's encoding is WinAnsi.
constexpr ASUns32 kHostCodePage = 1252;

}  // namespace

// Goes through UTF-16 because the code page tables map to that: byte 0x80 in code page 1252 is the
// euro sign U+20AC, which becomes the three bytes E2 82 AC.
std::string HostToUtf8(const std::string& text)
{
    std::u16string units;
    vq::sys::CodePageToUtf16(kHostCodePage, text, units);
    std::string out;
    vq::sys::Utf16ToUtf8(units, out);
    return out;
}

// Components are 16 bits wide and only their high byte is kept. Red 0xFFFF, green 0x8000 and blue
// 0 give 255 + 256 * 128 = 33023.
std::uint32_t WordColour(ASInt32 red, ASInt32 green, ASInt32 blue)
{
    const auto high = [](ASInt32 v) { return static_cast<std::uint32_t>((v >> 8) & 0xFF); };
    return high(red) + 256u * high(green) + 65536u * high(blue);
}

// Scales the right edge itself, not the box width, and drops the fraction: 100 becomes 110, and
// 150 becomes 162 from 162.5.
int WidenedRight(int right) { return static_cast<int>(right * 1.05 + 5); }

CWordDocBuilder::CWordDocBuilder(std::unique_ptr<WordBackend> backend) : mBackend(std::move(backend))
{
    // Guarantees a backend from here on, which is why the other methods use mBackend without a
    // null check.
    if (!mBackend)
        mBackend = std::make_unique<DocxWriter>();
}

CWordDocBuilder::~CWordDocBuilder() = default;

bool CWordDocBuilder::StartWord() { return mBackend->Start(); }

bool CWordDocBuilder::NewDocument() { return mBackend->NewDocument(); }

bool CWordDocBuilder::SetPageSize(int left, int top, int right, int bottom)
{
    // The minimum also covers reversed edges, whose difference is negative.
    const int width = std::max(right - left, kMinPageSide);
    const int height = std::max(bottom - top, kMinPageSide);
    return mBackend->SetPageSize(static_cast<float>(width), static_cast<float>(height));
}

bool CWordDocBuilder::SetMargins(float left, float right, float top, float bottom)
{
    const auto notNegative = [](float v) { return v < 0 ? 0.0f : v; };
    return mBackend->SetMargins(notNegative(left), notNegative(right), notNegative(top), notNegative(bottom));
}

bool CWordDocBuilder::TypeText(const std::string& text) { return mBackend->TypeText(HostToUtf8(text)); }

// Each character goes to the backend on its own. A failure stops the loop, but the characters
// typed before it stay in the document.
bool CWordDocBuilder::TypeUnicode(const char16_t* units, int count)
{
    for (int i = 0; i < count; ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one forms a single character: D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600. The bound on i + 1 is tested first, so a high surrogate at
        // the end never reads past count.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // takes its place.
            c = 0xFFFD;
        }
        std::string one;
        vq::sys::AppendUtf8(one, c);
        if (!mBackend->TypeText(one))
            return false;
    }
    return true;
}

// Zero or a negative count is success with nothing to do.
bool CWordDocBuilder::TypeParagraphs(int count) { return count <= 0 || mBackend->TypeParagraphs(count); }

bool CWordDocBuilder::SetFont(const CConvWord& word)
{
    WordFont font;
    font.name = word.fontName;
    font.size = static_cast<float>(word.GetRoundedSize());
    font.bold = word.bold;
    font.italic = word.italic;
    font.color = WordColour(word.red, word.green, word.blue);
    font.shaded = word.hasGround;
    // Filled in even when the word has no ground; the shaded flag tells whether the number means
    // anything.
    font.shading = WordColour(word.groundRed, word.groundGreen, word.groundBlue);
    font.underline = word.underline;
    font.strike = word.strike;
    // Rounding matters because a scale such as 0.95 may multiply to slightly under 95, which a
    // plain cast would cut to 94.
    font.scale = static_cast<int>(std::lround(word.widthScale * 100));
    return mBackend->SetFont(font);
}

bool CWordDocBuilder::SetFontSize(float size) { return mBackend->SetFontSize(size); }

bool CWordDocBuilder::SetLeftIndent(float indent) { return mBackend->SetLeftIndent(indent); }

// Passed on with its sign, unlike the right indent and the space before, because a negative value
// means a hanging first line.
bool CWordDocBuilder::SetFirstLineIndent(float indent) { return mBackend->SetFirstLineIndent(indent); }

bool CWordDocBuilder::SetRightIndent(float indent) { return mBackend->SetRightIndent(indent < 0 ? 0 : indent); }

bool CWordDocBuilder::SetSpaceBefore(float space) { return mBackend->SetSpaceBefore(space < 0 ? 0 : space); }

bool CWordDocBuilder::SetExactLineSpacing(float spacing) { return mBackend->SetExactLineSpacing(spacing); }

bool CWordDocBuilder::AddTabStop(float position) { return mBackend->AddTabStop(position); }

bool CWordDocBuilder::ClearTabStops() { return mBackend->ClearTabStops(); }

// Widens up to the limit but never narrows. With right 300, the widened edge is 320: a limit of
// 310 gives 310, while a limit of 290 gives 300.
int CWordDocBuilder::TextBoxRight(int right, int limit) { return std::max(right, std::min(WidenedRight(right), limit)); }

bool CWordDocBuilder::AddTextBox(int left, int top, int right, int bottom, int limit)
{
    // The left edge stays put, so the extra room appears only on the right, and the width below
    // must be computed from the moved edge.
    right = TextBoxRight(right, limit);
    return mBackend->AddTextBox(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                                static_cast<float>(bottom - top));
}

bool CWordDocBuilder::SetJustified(bool justified) { return mBackend->SetJustified(justified); }

bool CWordDocBuilder::InsertPicture(const std::string& file, float left, float top, float width, float height)
{
    return mBackend->InsertPicture(file, left, top, width, height);
}

bool CWordDocBuilder::InsertInlinePicture(const std::string& file, float width, float height)
{
    return mBackend->InsertInlinePicture(file, width, height);
}

bool CWordDocBuilder::NewPage(bool leaveTextBox)
{
    // Leaving the box comes first so that the break lands in the main text. If that fails, no
    // break is inserted.
    if (leaveTextBox && !mBackend->LeaveTextBox())
        return false;
    return mBackend->InsertSectionBreak();
}

bool CWordDocBuilder::SaveAs(const std::string& path) { return mBackend->SaveAs(path); }

// With visible false, nothing is called and the result is true.
bool CWordDocBuilder::ShowWord(bool visible) { return !visible || mBackend->Show(); }

bool CWordDocBuilder::QuitWord() { return mBackend->Quit(); }

}  // namespace v5pdf2word
