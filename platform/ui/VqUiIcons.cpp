/*
 * Turns the compiled-in SVG table into the toolkit's picture types. Bitmaps, strips and cursors
 * all go through IconPicture, which draws from the bundle that IconBundle makes, so an unknown
 * name shows up as an invalid bitmap and each caller picks its own substitute.
 */
#include "platform/ui/VqUiIcons.h"

#include <cstring>

#include <glib-object.h>

#include <wx/image.h>
#include <wx/menuitem.h>

#include "platform/ui/VqUiIconData.h"

namespace vq::ui {
namespace {

constexpr int kCursorSize = 32;

const IconSource* Find(const std::string& name)
{
    for (std::size_t i = 0; i < kIconCount; ++i) {
        if (name == kIcons[i].name)
            return &kIcons[i];
    }
    return nullptr;
}

wxBitmap Blank(int size)
{
    // InitAlpha gives the image an alpha channel, one byte per pixel (256 for size 16); zeroing it
    // makes each pixel transparent.
    wxImage image(size, size);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(size) * size);
    return wxBitmap(image);
}

}  // namespace

bool HasIcon(const std::string& name) { return Find(name) != nullptr; }

wxBitmapBundle IconBundle(const std::string& name)
{
    const IconSource* icon = Find(name);
    if (!icon)
        return wxBitmapBundle();
    // The length comes from strlen, so the table's SVG text must end in a null character.
    return wxBitmapBundle::FromSVG(reinterpret_cast<const wxByte*>(icon->svg), std::strlen(icon->svg),
                                   wxSize(24, 24));
}

wxBitmap IconPicture(const std::string& name, const wxSize& size)
{
    const wxBitmapBundle bundle = IconBundle(name);
    if (!bundle.IsOk() || size.x <= 0 || size.y <= 0)
        return wxBitmap();
    // The toolkit marks a bundle's bitmap of another size than the SVG's
    // default as scaled, and then draws it at the default size; this one is
    // drawn at its own.
    wxBitmap bitmap = bundle.GetBitmap(size);
    bitmap.SetScaleFactor(1.0);
    return bitmap;
}

wxBitmap IconBitmap(const std::string& name, int size) { return IconPicture(name, wxSize(size, size)); }

std::vector<wxBitmap> ImageStrip(const std::vector<std::string>& names, int size)
{
    std::vector<wxBitmap> strip;
    strip.reserve(names.size());
    for (const std::string& name : names) {
        wxBitmap image = IconBitmap(name, size);
        // The blank keeps positions: with an unknown second name of three, the third icon is still
        // at index 2.
        strip.push_back(image.IsOk() ? image : Blank(size));
    }
    return strip;
}

wxCursor IconCursor(const std::string& name, int hotX, int hotY)
{
    const wxBitmap bitmap = IconBitmap(name, kCursorSize);
    if (!bitmap.IsOk())
        return wxCursor(wxCURSOR_ARROW);
    wxImage image = bitmap.ConvertToImage();
    // The hot spot counts in pixels of the 32-pixel image, so 16, 16 is its middle; it must be set
    // before the cursor is built from the image.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
    return wxCursor(image);
}

void ShowMenuImage(wxMenuItem* item)
{
    auto* widget = item ? reinterpret_cast<GObject*>(item->GetMenuItem()) : nullptr;
    if (!widget || !G_IS_OBJECT(widget))
        return;
    // Not every menu widget class has this property, and GObject warns when an unknown one is set,
    // so the class is asked first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "always-show-image"))
        g_object_set(widget, "always-show-image", TRUE, nullptr);
}

}  // namespace vq::ui
