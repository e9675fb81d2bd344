/*
 * Guesses a content type from the name alone, tries the names of that type's themed icon in order
 * until one gives a bitmap, and otherwise falls back to the generic text icon, then to the
 * toolkit's own file picture.
 */
#include "platform/ui/VqUiFileIcons.h"

#include <gio/gio.h>

#include <wx/artprov.h>

namespace vq::ui {

namespace {

// The art provider of this toolkit takes icon theme names as art ids.
wxBitmap ThemeBitmap(const char* name, int size)
{
    return wxArtProvider::GetBitmap(wxString::FromUTF8(name), wxART_LIST, wxSize(size, size));
}

}  // namespace

wxBitmap FileTypeBitmap(const std::string& fileName, int size)
{
    gboolean uncertain = FALSE;
    if (gchar* type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain)) {
        wxBitmap found;
        if (GIcon* icon = g_content_type_get_icon(type)) {
            if (G_IS_THEMED_ICON(icon))
                for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name && !found.IsOk();
                     ++name)
                    found = ThemeBitmap(*name, size);
            // The names belong to the icon, so it is released only after the loop has finished
            // with them.
            g_object_unref(icon);
        }
        g_free(type);
        if (found.IsOk())
            return found;
    }
    wxBitmap generic = ThemeBitmap("text-x-generic", size);
    if (!generic.IsOk())
        generic = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(size, size));
    return generic;
}

}  // namespace vq::ui
