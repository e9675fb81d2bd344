#pragma once
// The options of a scan run and the settings dialog's model. The options
// live for the program run; the dialog fills them from the preference
// section "kScanSettings" each time it opens, and each control stores its
// value there at once. The model keeps no window: its handlers change the
// options and the view (what each control shows and whether it is
// enabled), which the dialog's window then shows.

#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/scan/VqScanSource.h"

namespace v5scan2pdf {

enum ScanSheets : int { kSheetsFronts = 0, kSheetsFrontsAndBacks = 1 };
enum ScanDestination : int { kDestinationNew = 0, kDestinationCurrent = 1, kDestinationExisting = 2 };
enum ScanMonochrome : int { kMonoNone = 0, kMonoJbig2 = 1, kMonoJpeg = 2, kMonoGroup4 = 3 };

// Insert position codes besides the after-page indexes.
inline constexpr int kInsertAfterLast = -100;
inline constexpr int kInsertBeforeLast = -99;
inline constexpr int kInsertCancelled = -101;

// The compression level before the person has stored one: libjpeg's own
// default quality. A stored 0 is a choice and is kept.
inline constexpr int kDefaultCompressionLevel = 75;

struct ScanOptions {
    int sheets = kSheetsFronts;
    int destination = kDestinationNew;
    int color = 0;  // 0 none, 1 JPEG
    int monochrome = kMonoNone;
    int quality = kDefaultCompressionLevel;  // JPEG quality, the compression level
    bool openAfter = false;
    std::string existingPath;
    std::string existingName;
    std::string resultPath;
    int targetPageCount = 0;
    int insertCode = kInsertAfterLast;
};

// Preference keys of the section "kScanSettings".
inline constexpr const char* kScanSection = "kScanSettings";
inline constexpr const char* kKeySheets = "kScanSheets";
inline constexpr const char* kKeyDestination = "kScanDestination";
inline constexpr const char* kKeyAppendToCurrent = "kScanAppendToCurrent";
inline constexpr const char* kKeyExistingFileName = "kScanExistingFileName";
inline constexpr const char* kKeyColor = "kScanColor";
inline constexpr const char* kKeyMonochrome = "kScanMonochrome";
inline constexpr const char* kKeyLevel = "kScanCompressionLevel";
inline constexpr const char* kKeyOpen = "kScanOpen";
// The options each source was last given, so that a scan starts from the
// person's last choices on that device rather than from its defaults: a
// cab of entries "k0", "k1", ... (the most recent first), each a cab with
// the source's name ("kSource") and its options as lines "name=value"
// ("kValues").
inline constexpr const char* kKeySourceOptions = "kScanSourceOptions";
// How many sources the section remembers.
inline constexpr int kRememberedSources = 16;

// The section "kScanSettings"; null without the program's preferences.
ASCab ScanSection();
// The options last kept for the source, in the order kept; empty when none.
std::vector<std::pair<std::string, std::string>> RememberedSourceOptions(ASCab section, const std::string& source);
// Keeps the model's values as the source's last options.
void RememberSourceOptions(ASCab section, const std::string& source, const vq::scan::OptionsModel& model);
// Gives the open source the options last kept for it, in their order (a
// mode before the depths it allows); a value the source no longer takes
// is passed over. True when anything was kept for it.
bool RecallSourceOptions(ASCab section, const std::string& source, vq::scan::SourceManager& manager);

// What the settings dialog's controls show.
struct SettingsView {
    std::vector<std::string> scanners;  // "None" without sources
    int scanner = 0;
    int sheets = 0;
    int destination = 0;
    std::string file;
    int color = 0;
    int monochrome = 0;
    int level = 0;
    bool openChecked = false;
    bool openEnabled = true;
    bool scanEnabled = false;
    bool compressionEnabled = false;
};

class ScanRun;

class ScanSettingsModel {
public:
    explicit ScanSettingsModel(ScanRun& run);

    // The dialog's opening: the run reset, the sources listed, the options
    // read from the section.
    void Open();
    const SettingsView& View() const { return mView; }

    void ScannerChanged(int index);
    void SheetsChanged(int index);
    // "Append to existing document" asks for the file first; a cancelled
    // choice goes back to "New document".
    void DestinationChanged(int index);
    void OpenClicked(bool checked);
    void ColorChanged(int index);
    void MonochromeChanged(int index);
    // The slider or the number field: the level is the JPEG quality
    // (0 to 100) and is stored.
    void LevelChanged(int level);
    // Scan: the source starts; true when the dialog hides while it works.
    bool Scan();
    // Cancel: the run ends, its pages kept or dropped as the person says;
    // false when the person chose to stay in the dialog.
    bool Cancel();

private:
    ASCab Section() const;
    void Store(const char* key, int value) const;
    void StoreText(const char* key, const std::string& value) const;
    void UpdateCompression();
    std::string ActiveDocumentPath() const;

    ScanRun& mRun;
    SettingsView mView;
    std::vector<vq::scan::SourceIdentity> mSources;
    bool mHasSources = false;
};

// What a list of sources shows for one: its product name and, as sources
// of one kind share that, the name it opens under.
std::string SourceLabel(const vq::scan::SourceIdentity& source);

}  // namespace v5scan2pdf
