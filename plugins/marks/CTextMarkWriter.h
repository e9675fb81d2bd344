#pragma once
// Writes a text mark into one page: lines separated by CR LF (or LF) in one
// font and size, with a text colour, optionally outlined, underlined, framed
// and laid on a background box, placed by its CTextState, behind or in front
// of the page's content, with an opacity. Long lines can be wrapped at the
// crop box. The text is UTF-8; what the font's encoding lacks becomes "?".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/marks/CMarkFontWriter.h"
#include "plugins/marks/CMarkWriter.h"

namespace marks {

class CTextMarkWriter : public CMarkWriter {
public:
    CTextMarkWriter();
    ~CTextMarkWriter() override;

    void SetDocument(CBPDoc* doc) override;
    bool WriteToPage(ASInt32 pageIndex) override;

    void SetText(const char* utf8) { mText = utf8 ? utf8 : ""; }
    const std::string& GetText() const { return mText; }
    void SetWordWrap(bool on) { mWordWrap = on; }
    void SetLineSpacing(double spacing) { mLineSpacing = spacing; }
    // 0 fill, 1 stroke, 2 both, 4 neither; written only when outlined. Once
    // a mode outside 0..3 is set it stays.
    void SetRenderMode(ASInt32 mode);
    // 0 none, 1 single, 2 double, 3 thick, 4 to 6 dashed; ignored outside.
    void SetUnderline(ASInt32 style);
    // The background box's colour; a mark with one gets the box.
    void SetFillColor(double r, double g, double b);
    void SetTextColor(double r, double g, double b) { mFont->SetTextColor(r, g, b); }
    void SetBorderAndTextColor(double r, double g, double b);
    void SetOutline(bool on) { mFont->SetOutline(on); }
    bool SetStandardFont(const char* name) { return mFont->SetStandardFont(name); }
    bool SetSystemFont(const char* name, bool embed) { return mFont->SetSystemFont(name, embed); }
    ASInt32 CountSystemFonts() const { return mFont->CountSystemFonts(); }
    std::string GetSystemFontName(ASInt32 index) const { return mFont->GetSystemFontName(index); }
    CMarkFontWriter& FontWriter() { return *mFont; }

    ASInt32 GetRenderMode() const { return mRenderMode; }
    ASInt32 GetUnderline() const { return mUnderline; }
    // The link rectangle of the last page written, in page coordinates.
    const ASFixedRect& GetMarkRect() const { return mMarkRect; }

    // The text's lines: split at every CR LF (or lone LF); every line but
    // the last loses its trailing spaces; the last is kept as it is, and
    // only when not empty.
    static std::vector<std::string> SplitLines(const std::string& text);
    // Appends the content text of an underline in style along the top of
    // rect lowered by lift.
    static void DrawUnderline(std::string& out, ASFixed lift, const ASFixedRect& rect, const ASFixedMatrix& matrix,
                              double r, double g, double b, ASInt32 style, const std::string& gstateName);

private:
    struct PageWork;
    bool Fits(PageWork& work, const std::string& prefix, ASFixedRect* measured);
    void WrapLines(PageWork& work);
    void LayOutUnrotated(PageWork& work);
    void LayOutRotatedWrapped(PageWork& work);
    bool WrapOneLine(PageWork& work, std::size_t i, const std::function<bool(const std::string&)>& fits);

    std::unique_ptr<CMarkFontWriter> mFont;
    bool mWordWrap = false;
    double mLineSpacing = 1.0;
    ASInt32 mRenderMode = 0;
    double mFillColor[3] = {0, 0, 0};
    bool mHasFill = false;
    ASInt32 mUnderline = 0;
    std::string mText;
    ASFixedRect mMarkRect{};
    // Maps the frame's box (the union box of rotated lines) to the page.
    ASFixedMatrix mFrameMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
};

}  // namespace marks
