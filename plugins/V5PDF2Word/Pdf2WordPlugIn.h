#pragma once
// The shell of the PDF-to-Word plug-in: the handshake, the start-up
// callbacks, the "PDF to Word" button on the Home tab's Convert panel and
// the Word entry under the application menu's Save As, their enable rule,
// and the one command behind both.

#include <functional>
#include <string>

#include "core/hft/VqPdf2WordPrefs.h"
#include "core/hft/VqTypes.h"

namespace v5pdf2word {

// The conversion's choices, read from "kPreferences" at every command; a
// choice made in the save dialog's Options is kept there for the next one,
// as the Preferences dialog keeps its own.
struct Pdf2WordOptions {
    bool includeImages = kVqPrefPdf2WordIncludeImages.firstValue != 0;
    bool retainSizeAndMargins = kVqPrefPdf2WordRetainSizeAndMargins.firstValue != 0;
    bool useWordTextBox = kVqPrefPdf2WordUseWordTextBox.firstValue != 0;
    bool supportUnicode = kVqPrefPdf2WordSupportUnicode.firstValue != 0;
    bool openInWord = kVqPrefPdf2WordOpenInWord.firstValue != 0;
    bool operator==(const Pdf2WordOptions&) const = default;
};

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// Enable rule of both entries: a document is active.
ASBool CanConvertToWord(void* data = nullptr);
// The command of both entries.
ASBool ConvertToWordCommand(void* data = nullptr);

Pdf2WordOptions LoadPdf2WordPreferences();
// Keeps the choices in "kPreferences"; nothing when the program has no
// preferences.
void StorePdf2WordPreferences(const Pdf2WordOptions& options);

// The name proposed for the Word file of the PDF at path: the extension
// after the last dot of the file name replaced by ".docx", or ".docx"
// appended; "Untitled.docx" without a path.
std::string ProposeWordFileName(const std::string& path);

// The document's file as a path; empty when it has none.
std::string DocumentPath(PDDoc doc);

// Asks for the Word file's name (proposed from the document's), options
// changeable through the dialog's Options; true with the chosen path.
bool AskWordFileName(PDDoc doc, Pdf2WordOptions& options, std::string& path);

// What the command runs once a name is chosen; by default the converter on
// every page. Tests put a recorder in its place (null restores it).
using ConversionRunner = std::function<void(PDDoc doc, const Pdf2WordOptions& options, const std::string& path)>;
void SetConversionRunner(ConversionRunner runner);

// The options dialog: true when closed with OK (options then hold the
// boxes). The program shows the window; tests answer for it.
using OptionsDialog = bool (*)(Pdf2WordOptions& options);
void SetOptionsDialog(OptionsDialog dialog);

}  // namespace v5pdf2word
