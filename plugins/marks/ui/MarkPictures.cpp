#include "plugins/marks/ui/MarkPictures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagbmp.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/wfstream.h>
#include <wx/log.h>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysShell.h"

namespace marks {

namespace {

// The handlers are used as they are, never registered: the toolkit's list
// of handlers is only emptied by an application object, which a plug-in's
// caller may not have.
bool LoadPicture(const std::string& path, wxImage& picture)
{
    wxPNGHandler png;
    wxGIFHandler gif;
    wxBMPHandler bmp;
    wxJPEGHandler jpeg;
    for (wxImageHandler* handler : std::initializer_list<wxImageHandler*>{&png, &gif, &bmp, &jpeg}) {
        wxFileInputStream in(wxString::FromUTF8(path));
        if (in.IsOk() && handler->CanRead(in) && handler->LoadFile(&picture, in, false) && picture.IsOk())
            return true;
    }
    return false;
}

}  // namespace

bool NeedsPictureConversion(int fileType)
{
    return fileType == ZURID_NS::kBPFileTypeBMP || fileType == ZURID_NS::kBPFileTypeGIF ||
           fileType == ZURID_NS::kBPFileTypePNG;
}

std::string PictureAsJpeg(const std::string& path)
{
    wxLogNull quiet;
    wxImage picture;
    if (!LoadPicture(path, picture))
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
    bool saved = false;
    {
        wxFileOutputStream out(wxString::FromUTF8(name));
        wxJPEGHandler jpeg;
        saved = out.IsOk() && jpeg.SaveFile(&picture, out, false) && out.Close();
    }
    if (!saved) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

}  // namespace marks
