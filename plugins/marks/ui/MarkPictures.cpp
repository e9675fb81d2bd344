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
    return fileType == ZURID_NS::kBPFileTypeBMP || fileType == ZURID_NS::kBPFileTypeGIF;
}

std::string PictureAsPng(const std::string& path)
{
    wxLogNull quiet;
    wxImage picture;
    if (!LoadPicture(path, picture))
        return {};
    // A clear colour (a GIF's) becomes alpha, which the copy keeps.
    if (picture.HasMask() && !picture.HasAlpha())
        picture.InitAlpha();
    std::string name = vq::sys::TempDir() + "VqPictureXXXXXX.PNG";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    close(fd);
    bool saved = false;
    {
        wxFileOutputStream out(wxString::FromUTF8(name));
        wxPNGHandler png;
        saved = out.IsOk() && png.SaveFile(&picture, out, false) && out.Close();
    }
    if (!saved) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

}  // namespace marks
