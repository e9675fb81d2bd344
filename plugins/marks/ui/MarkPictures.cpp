#include "plugins/marks/ui/MarkPictures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <wx/image.h>
#include <wx/log.h>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysShell.h"

namespace marks {

namespace {

void EnsureImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF))
        wxImage::AddHandler(new wxGIFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

}  // namespace

bool NeedsPictureConversion(int fileType)
{
    return fileType == ZURID_NS::kBPFileTypeBMP || fileType == ZURID_NS::kBPFileTypeGIF ||
           fileType == ZURID_NS::kBPFileTypePNG;
}

std::string PictureAsJpeg(const std::string& path)
{
    EnsureImageHandlers();
    wxLogNull quiet;
    wxImage picture;
    if (!picture.LoadFile(wxString::FromUTF8(path)) || !picture.IsOk())
        return {};
    if (picture.HasAlpha() || picture.HasMask()) {
        // Over white, as a mark is usually seen.
        wxImage flat(picture.GetWidth(), picture.GetHeight());
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const int a = picture.HasAlpha() ? picture.GetAlpha(x, y) : (picture.IsTransparent(x, y) ? 0 : 255);
                auto over = [&](int c) { return static_cast<unsigned char>((c * a + 255 * (255 - a)) / 255); };
                flat.SetRGB(x, y, over(picture.GetRed(x, y)), over(picture.GetGreen(x, y)),
                            over(picture.GetBlue(x, y)));
            }
        picture = flat;
    }
    std::string name = vq::sys::TempDir() + "VqPictureXXXXXX.JPG";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    close(fd);
    if (!picture.SaveFile(wxString::FromUTF8(name), wxBITMAP_TYPE_JPEG)) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

}  // namespace marks
