#pragma once
// A window whose default font and colours are asked of the theme once per
// class, not at every drawing context. The toolkit asks the theme (a style
// look-up on the window's widget) whenever a context is made on a window
// without its own font and colours, and the ribbon's panels and button bars
// make one for every size they try while laying themselves out: thousands
// of look-ups with the same answer at every start. A change of the desktop's
// theme or of the ribbon's scheme drops what was kept (ForgetKeptAttributes).

#include <wx/window.h>

namespace vq::ui {

// Counts the scheme changes; what was kept before the last one is asked again.
unsigned KeptAttributesGeneration();
void ForgetKeptAttributes();

template <class Base>
class KeptAttributes : public Base {
public:
    using Base::Base;

    wxVisualAttributes GetDefaultAttributes() const override
    {
        static wxVisualAttributes kept;
        static unsigned keptGeneration = 0;  // 0: nothing kept yet
        const unsigned now = KeptAttributesGeneration();
        if (keptGeneration != now) {
            kept = Base::GetDefaultAttributes();
            keptGeneration = now;
        }
        return kept;
    }
};

}  // namespace vq::ui
