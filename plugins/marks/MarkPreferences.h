#pragma once
// The mark plug-ins' small shared services: the preferences the mark code
// asks, the message texts with the shared last-error text, the stamp
// folders in the user's data folder and the stamp repository, random stamp
// names and colour bytes.

#include <functional>
#include <initializer_list>
#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

class CStamperPreferences {
public:
    // Looks up the section "kStamperPreferences" and keeps it.
    static void Bind();
    static void Unbind();
    // "kPrefAppIgnorePageRotations" of the host's "kPreferences".
    static bool GetIgnorePageRotations();
    // Page numbers are decimal in this build (1 and 2 would be roman).
    static int GetNumberStyle() { return 0; }
    static int GetBatesDigits() { return 6; }
    static bool GetPreviewProfiles();
    static void SetPreviewProfiles(bool on);
    static ASInt32 GetPreviewPageNumber();
    static void SetPreviewPageNumber(ASInt32 number);
};

// The plug-in's texts by resource id; "" for an unknown id.
const char* MarkString(int id);
// The text of id with its "%s" and "%d" filled from args in order.
std::string FormatMarkString(int id, std::initializer_list<std::string> args);

// The shared last-error text (at most 1023 bytes).
void SetLastErrorText(const std::string& text);
const std::string& GetLastErrorText();
bool HasLastErrorText();
void ClearLastErrorText();
// Shows a text in the host's note alert.
void ShowErrorMessage(const std::string& text);
void ShowLastError();
// The last-error text when there is one, else text id filled from args.
void ShowLastErrorOr(int id, std::initializer_list<std::string> args = {});

// The Stamps folder of the user's data folder, and its Preview and Ribbon
// subfolders, each created with its parents when missing; paths end in
// "/". Empty when the host cannot name the folder.
std::string GetStampsFolder();
std::string GetStampPreviewFolder();
std::string GetStampRibbonFolder();
// The repository "Stamps.pdf" in the Stamps folder.
std::string GetStampRepositoryPath();
// The repository, made (and saved) when missing; an empty document in
// memory when it cannot be opened. The caller closes it with
// CloseStampRepository.
PDDoc OpenStampRepository();
void CloseStampRepository(PDDoc doc, bool save);

// "Vq" and nine random digits, none of the names in use.
std::string MakeRandomStampName(const std::function<bool(const std::string&)>& inUse = {});

// Bytes of a 0x00BBGGRR colour.
inline int ColorRed(ASInt32 c) { return c & 0xFF; }
inline int ColorGreen(ASInt32 c) { return (c >> 8) & 0xFF; }
inline int ColorBlue(ASInt32 c) { return (c >> 16) & 0xFF; }

}  // namespace marks
