#pragma once
// A plug-in's file dialog record as the window layer's dialog options; the
// extra button calls back into the plug-in while the dialog stays open.

#include <string>

#include "core/hft/VqAVTypes.h"
#include "platform/ui/VqUiCommonDialogs.h"

inline vq::ui::FileDialogOptions FileDialogOptionsOf(const AVFileDialogRec& dialog)
{
    vq::ui::FileDialogOptions options;
    options.save = dialog.save != 0;
    options.mustExist = dialog.mustExist != 0;
    options.overwritePrompt = dialog.overwritePrompt != 0;
    options.title = dialog.title ? dialog.title : "";
    options.initialName = dialog.initialName ? dialog.initialName : "";
    // A name with its folder opens the dialog in that folder with the name
    // typed in: the desktop's dialog takes a bare name only.
    if (const std::size_t slash = options.initialName.rfind('/'); slash != std::string::npos) {
        options.folder = slash == 0 ? std::string("/") : options.initialName.substr(0, slash);
        options.initialName.erase(0, slash + 1);
    }
    options.filter = dialog.filter ? dialog.filter : "";
    // A record of the first size ends before these.
    if (dialog.size < sizeof(AVFileDialogRec))
        return options;
    options.defaultExtension = dialog.defaultExtension ? dialog.defaultExtension : "";
    if (dialog.extraButton && dialog.onExtraButton) {
        options.extraButton = dialog.extraButton;
        options.onExtraButton = [proc = dialog.onExtraButton, data = dialog.extraButtonData] { proc(data); };
    }
    return options;
}
