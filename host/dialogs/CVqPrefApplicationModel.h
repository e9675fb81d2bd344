#pragma once
// The General panel of the Preferences dialog without its window: the
// application's preferences in "kPreferences", the program as the desktop's
// PDF and FDF handler, the error-log switch (the settings values the core's
// error log reads), the colour scheme of the main frame, the tooltips' style
// and the bookmarks plug-in's text size. Several settings take effect when
// the panel stores them; the others are read by their users when they next
// look.

#include <string>

#include "core/hft/VqTypes.h"

class CVqAVApp;

// Where the error-log switch lives in the user's settings.
inline constexpr const char* kVqLogKey = "Software\\BOLM PDF\\Velto PDF Professional";
inline constexpr const char* kVqLogValue = "VeltoLog";
inline constexpr const char* kVqPlugInLogValue = "PluginLog";
inline constexpr const char* kVqLogFileName = "logfile.txt";

struct PrefApplication {
    ASInt32 defaultViewer = 0;         // the program opens PDF and FDF files
    ASInt32 defaultViewerQuestion = 1; // start-up asks when it does not
    ASInt32 extendedTooltips = 1;
    ASInt32 dialogHeaders = 1;
    ASInt32 ignorePageRotations = 0;
    ASInt32 logErrors = 0;
    ASInt32 colorScheme = 0;      // 0 luna, 1 black, 2 aqua, 3 silver
    ASInt32 pageLayout = 0;       // 0 single, 1 continuous, 2 facing, 3 facing continuous
    ASInt32 bookmarkTextSize = 1; // 0 small, 1 medium, 2 large
    ASInt32 units = 0;            // 0 inches, 1 centimetres, 2 millimetres, 3 points
};

class CVqPrefApplicationModel {
public:
    explicit CVqPrefApplicationModel(CVqAVApp& app) : mApp(app) {}

    // What the panel shows; a stored list position outside its list shows the
    // panel's default. False after a reported failure (the fields read so far
    // are kept).
    bool Read(PrefApplication& values) const;
    // Stores and applies every setting in order; false after a reported
    // failure (the steps done stay done).
    bool Validate(const PrefApplication& values) const;

    // The error-log switch: on when both values exist. Turning it on writes
    // both values (making the key when it is missing, which nothing else
    // would make); turning it off deletes them.
    static bool LogSwitchOn();
    static void SetLogSwitch(bool on);
    // The file both values name: logfile.txt in the user's product folder,
    // so the log is found there whatever folder the program runs in.
    static std::string LogFilePath();
    // The bookmark text height of a list position: 11, 13, 15.
    static ASInt32 BookmarkTextHeight(ASInt32 position);

private:
    CVqAVApp& mApp;
};
