#pragma once
// The program as the desktop's handler of PDF and FDF files. The state lives
// only in the desktop's MIME defaults: the user's mimeapps.list (under
// $XDG_CONFIG_HOME) names the desktop entry that opens a type, and the
// program's own entry, veltopdf.desktop under $XDG_DATA_HOME/applications,
// says how to start it and which icon it shows. The lists are read here, in
// the desktop's order; a new default is set through xdg-mime where it is
// installed (it knows the desktop's own ways), else written here. Every
// question reads the files again: nothing is kept in memory.

#include <string>

#include "core/hft/VqTypes.h"

inline constexpr const char* kPrefAlwaysShowDefaultPDFViewerDlg = "kPrefAlwaysShowDefaultPDFViewerDlg";
inline constexpr const char* kVqDesktopEntryId = "veltopdf.desktop";
inline constexpr const char* kVqPdfMimeType = "application/pdf";
inline constexpr const char* kVqFdfMimeType = "application/vnd.fdf";
// The icon file the build lays beside the program.
inline constexpr const char* kVqProgramIconFile = "veltopdf.svg";

class FileAssociations {
public:
    struct Settings {
        std::string programPath;  // the program the entry starts; empty: the running program
        std::string iconPath;     // empty: kVqProgramIconFile beside the program, when it is there
        std::string xdgMime;      // the xdg-mime tool that sets defaults; empty: none
    };
    // The running program, and xdg-mime when it is on $PATH.
    FileAssociations();
    explicit FileAssociations(Settings settings) : mSettings(std::move(settings)) {}

    ASBool IsDefaultPdfViewer() const { return IsDefaultHandler(kVqPdfMimeType); }
    ASBool IsDefaultFdfViewer() const { return IsDefaultHandler(kVqFdfMimeType); }
    // Set: the program becomes the user's default for the type, and the
    // user's desktop-specific choices of another program for it are
    // dropped. Clear: only when the program is the default, it is taken out
    // of the user's lists (the system's stay as they are).
    void SetPdfAssociation(ASBool flag) { SetAssociation(kVqPdfMimeType, flag); }
    void SetFdfAssociation(ASBool flag) { SetAssociation(kVqFdfMimeType, flag); }

    bool IsDefaultHandler(const std::string& mimeType) const;
    void SetAssociation(const std::string& mimeType, bool flag);
    // The desktop entry that the user's and the system's lists name for the
    // type; empty when none of them names an installed one.
    std::string DefaultHandler(const std::string& mimeType) const;

    // Writes the program's desktop entry when it is missing or differs
    // (the program moved, the icon changed); false when it cannot be written.
    bool WriteDesktopEntry() const;
    std::string DesktopEntryPath() const;
    std::string DesktopEntryText() const;

    Settings& Config() { return mSettings; }

private:
    std::string ProgramPath() const;
    std::string IconPath() const;

    Settings mSettings;
};
