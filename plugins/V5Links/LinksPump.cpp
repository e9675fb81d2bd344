// Escape between the pages of a long run: the program's frame keeps the
// flag in its own copy of the utility library, so the run also asks the
// keyboard itself.
#include "plugins/V5Links/KeywordSearch.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"

namespace v5links {

bool PumpAndCheckEscape()
{
    const bool flag = BPPumpMessagesCheckEscape() != 0;
    return flag || (wxTheApp && wxGetKeyState(WXK_ESCAPE));
}

}  // namespace v5links
