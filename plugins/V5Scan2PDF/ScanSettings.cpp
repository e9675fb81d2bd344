/*
 * Keeps the scan options, the dialog's view and the preference section in step. Open reads the
 * stored numbers into the view and the run's options; the handlers for sheets, destination,
 * colour, monochrome, level and opening then write a change to all three. Handlers that take an
 * index drop one out of range before touching anything. The free functions keep a list of recent
 * sources with their option lines in a cab inside the same section. ScannerChanged works on the
 * source list that Open fills, so Open has to run first.
 */
#include "plugins/V5Scan2PDF/ScanSettings.h"

#include <algorithm>
#include <cstring>

#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"
#include "plugins/V5Scan2PDF/ScanRun.h"

namespace v5scan2pdf {

namespace {

using namespace vq::hft;

// The result starts out as the fallback, which stands unless the call inside Quietly completes and
// assigns another value. A null cab gives the fallback without a call.
int ReadInt(ASCab cab, const char* key, int fallback)
{
    if (!cab)
        return fallback;
    int value = fallback;
    plugshell::Quietly([&] { value = VqASCabGetInt(cab, key, fallback); });
    return value;
}

// A null cab or a null string gives an empty text, so a caller cannot tell a missing key from a
// stored empty one.
std::string ReadText(ASCab cab, const char* key)
{
    std::string text;
    if (cab)
        plugshell::Quietly([&] {
            if (const char* value = VqASCabGetString(cab, key))
                text = value;
        });
    return text;
}

// A value out of range becomes 0, not the nearest bound: with last = 3, both 4 and -1 give 0,
// while 3 stays 3.
int InRange(int value, int last) { return value < 0 || value > last ? 0 : value; }

// A copy in the core's heap, which a cab keeps.
char* CabString(const std::string& text)
{
    // One byte more than the text, for the terminating zero: "abc" takes a block of 4 bytes.
    auto* copy = static_cast<char*>(VqASMemAlloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The option lines stay one unparsed block here, so reordering and rewriting the list leaves the
// options of other sources as they were.
struct KeptSource {
    std::string source;
    std::string values;
};

// A gap does not end the reading: a missing entry, or one without a source name, is passed over
// and later ones move up. An index in the result therefore need not match the number in its key.
std::vector<KeptSource> KeptSources(ASCab section)
{
    std::vector<KeptSource> kept;
    if (!section)
        return kept;
    plugshell::Quietly([&] {
        const ASCab all = VqASCabGetCab(section, kKeySourceOptions);
        for (int i = 0; all && i < kRememberedSources; ++i) {
            const std::string key = "k" + std::to_string(i);
            const ASCab entry = VqASCabGetCab(all, key.c_str());
            if (!entry)
                continue;
            const char* source = VqASCabGetString(entry, "kSource");
            const char* values = VqASCabGetString(entry, "kValues");
            if (source && *source)
                kept.push_back({source, values ? values : ""});
        }
    });
    return kept;
}

}  // namespace

ASCab ScanSection()
{
    return plugshell::OrIfMissing([] { return VqAVAppGetPreferenceSection(kScanSection); }, ASCab{});
}

std::vector<std::pair<std::string, std::string>> RememberedSourceOptions(ASCab section, const std::string& source)
{
    std::vector<std::pair<std::string, std::string>> options;
    for (const KeptSource& k : KeptSources(section)) {
        if (k.source != source)
            continue;
        // Walks the block line by line. For "mode=Gray\ndepth=8\n" the first newline is at 9, so
        // the next line starts at 10; the second is at 17, so at becomes 18, the size of the
        // block, and the loop ends.
        std::size_t at = 0;
        while (at < k.values.size()) {
            std::size_t end = k.values.find('\n', at);
            if (end == std::string::npos)
                end = k.values.size();
            const std::string line = k.values.substr(at, end - at);
            // The first equals sign splits the line, so "a=b=c" gives the name "a" and the value
            // "b=c". A line without one, or with nothing before it, is dropped.
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos && equals > 0)
                options.emplace_back(line.substr(0, equals), line.substr(equals + 1));
            at = end + 1;
        }
        // One match is enough, because RememberSourceOptions erases a source's old entry before it
        // adds the new one.
        break;
    }
    return options;
}

// Rebuilds the whole list: the source's old entry goes, the new one is put in front and the end is
// cut. With 16 sources kept, a new one pushes out the last, while one already among them just
// moves to the front.
void RememberSourceOptions(ASCab section, const std::string& source, const vq::scan::OptionsModel& model)
{
    if (!section || source.empty())
        return;
    std::string values;
    // A newline in either part, or an equals sign in the name, would split wrongly when read back,
    // so such an option is left out. An equals sign in the value reads back unchanged.
    for (const vq::scan::OptionEntry& e : model.Entries())
        if (!e.name.empty() && e.name.find_first_of("=\n") == std::string::npos &&
            e.value.find('\n') == std::string::npos)
            values += e.name + "=" + e.value + "\n";
    std::vector<KeptSource> kept = KeptSources(section);
    std::erase_if(kept, [&](const KeptSource& k) { return k.source == source; });
    kept.insert(kept.begin(), {source, values});
    if (kept.size() > static_cast<std::size_t>(kRememberedSources))
        kept.resize(static_cast<std::size_t>(kRememberedSources));
    plugshell::Quietly([&] {
        // The list goes into a new cab, numbered from k0 without gaps, so no entry of an older,
        // longer list is carried over.
        const ASCab all = VqASCabNew();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const ASCab entry = VqASCabNew();
            VqASCabPutString(entry, "kSource", CabString(kept[i].source));
            VqASCabPutString(entry, "kValues", CabString(kept[i].values));
            VqASCabPutCab(all, ("k" + std::to_string(i)).c_str(), entry);
        }
        VqASCabPutCab(section, kKeySourceOptions, all);
    });
}

// The result tells whether options were found, not whether the source took them.
bool RecallSourceOptions(ASCab section, const std::string& source, vq::scan::SourceManager& manager)
{
    const auto options = RememberedSourceOptions(section, source);
    for (const auto& [name, value] : options)
        manager.SetOption(name, value);
    return !options.empty();
}

// Product "Flatbed" with name "dev:1" gives "Flatbed (dev:1)". If one of the two is empty, the
// other stands alone.
std::string SourceLabel(const vq::scan::SourceIdentity& source)
{
    if (source.productName.empty())
        return source.name;
    return source.name.empty() ? source.productName : source.productName + " (" + source.name + ")";
}

ScanSettingsModel::ScanSettingsModel(ScanRun& run) : mRun(run) {}

ASCab ScanSettingsModel::Section() const { return ScanSection(); }

void ScanSettingsModel::Store(const char* key, int value) const
{
    if (const ASCab cab = Section())
        plugshell::Quietly([&] { VqASCabPutInt(cab, key, value); });
}

void ScanSettingsModel::StoreText(const char* key, const std::string& value) const
{
    const ASCab cab = Section();
    if (!cab)
        return;
    // The section keeps the block it is given: a copy from the core's heap.
    plugshell::Quietly([&] {
        auto* copy = static_cast<char*>(VqASMemAlloc(value.size() + 1));
        // Without a block nothing is put, so the value stored before stays.
        if (!copy)
            return;
        std::memcpy(copy, value.c_str(), value.size() + 1);
        VqASCabPutString(cab, key, copy);
    });
}

std::string ScanSettingsModel::ActiveDocumentPath() const
{
    std::string path;
    plugshell::Quietly([&] {
        if (const AVDoc doc = VqAVAppGetActiveDoc()) {
            CBPDoc wrapper(VqAVDocGetPDDoc(doc));
            path = wrapper.GetDisplayPath();
        }
    });
    return path;
}

// Reads the view, so it must run after the colour and monochrome fields have been set.
void ScanSettingsModel::UpdateCompression()
{
    mView.compressionEnabled = mView.color != 0 || mView.monochrome != 0;
}

void ScanSettingsModel::Open()
{
    ScanOptions& options = mRun.Options();
    CScanEngine& engine = mRun.Engine();
    const ASCab cab = Section();
    mView = SettingsView{};

    // A stored level is pulled to the nearest bound, so 120 becomes 100, unlike the index options,
    // which go back to 0.
    mView.level = std::clamp(ReadInt(cab, kKeyLevel, kDefaultCompressionLevel), 0, 100);
    options.quality = mView.level;

    engine.GetDefaultSource();
    // The path is taken before ForgetRun is called on the same pages; the other order would ask
    // for it after the reset.
    options.resultPath = mRun.Pages().FrontPath();
    mRun.Pages().ForgetRun();

    mSources.clear();
    const int count = engine.EnumerateSources(mSources);
    engine.OpenSourceManager();
    // A negative count is treated like zero. The list is then cleared, so that it agrees with
    // mHasSources.
    mHasSources = count >= 1;
    if (!mHasSources) {
        mSources.clear();
        mView.scanners = {kTextNoScanner};
        mView.scanEnabled = false;
    } else {
        for (const auto& source : mSources)
            mView.scanners.push_back(SourceLabel(source));
        mView.scanEnabled = true;
    }
    mView.scanner = 0;

    mView.sheets = InRange(ReadInt(cab, kKeySheets, 0), 1);
    options.sheets = mView.sheets;
    // "Append to existing document" asks for its file anew each time.
    mView.destination = ReadInt(cab, kKeyDestination, 0);
    // Any stored value but kDestinationCurrent becomes New, in the view and the options; the
    // stored number itself is not rewritten.
    if (mView.destination != kDestinationCurrent)
        mView.destination = kDestinationNew;
    options.destination = mView.destination;

    mView.color = InRange(ReadInt(cab, kKeyColor, 0), 1);
    options.color = mView.color;
    mView.monochrome = InRange(ReadInt(cab, kKeyMonochrome, 0), 3);
    options.monochrome = mView.monochrome;
    UpdateCompression();

    engine.GetDefaultSource();
    engine.SetManagerUsable(engine.Manager() != nullptr);

    options.openAfter = ReadInt(cab, kKeyOpen, 1) == 1;
    mView.openChecked = options.openAfter;

    // The File box names the document the pages go into: the active one
    // for "Append to current document", none for a new document.
    const bool active = plugshell::HasActiveDocument() != 0;
    mView.file.clear();
    if (mView.destination == kDestinationCurrent) {
        // The box is shown checked and locked, while options.openAfter keeps the stored choice,
        // which DestinationChanged shows again for another destination.
        mView.openChecked = true;
        mView.openEnabled = false;
        if (active) {
            mView.file = ActiveDocumentPath();
            StoreText(kKeyAppendToCurrent, mView.file);
        } else {
            // Takes back what the source list allowed above: without an active document there is
            // nothing to append to.
            mView.scanEnabled = false;
        }
    }
}

void ScanSettingsModel::ScannerChanged(int index)
{
    if (!mHasSources || index < 0 || index >= static_cast<int>(mSources.size()))
        return;
    mView.scanner = index;
    // The index fits both lists, because Open adds one label for each source in the same order.
    // The choice goes to the engine and is not stored in the section.
    mRun.Engine().ChooseSource(mSources[static_cast<std::size_t>(index)]);
    mView.scanEnabled = true;
}

void ScanSettingsModel::SheetsChanged(int index)
{
    if (index < 0 || index > 1)
        return;
    Store(kKeySheets, index);
    mView.sheets = index;
    mRun.Options().sheets = index;
}

void ScanSettingsModel::DestinationChanged(int index)
{
    if (index < 0 || index > 2)
        return;
    ScanOptions& options = mRun.Options();
    // Stored before the file is asked for. A cancelled choice leaves 2 in the section, which Open
    // reads as New.
    Store(kKeyDestination, index);
    mView.destination = index;
    options.destination = index;
    switch (index) {
    case kDestinationCurrent:
        mView.openChecked = true;
        mView.openEnabled = false;
        if (plugshell::HasActiveDocument()) {
            mView.file = ActiveDocumentPath();
            StoreText(kKeyAppendToCurrent, mView.file);
            mView.scanEnabled = mHasSources;
        } else {
            mView.file.clear();
            mView.scanEnabled = false;
        }
        break;
    case kDestinationNew:
        mView.openEnabled = true;
        mView.openChecked = options.openAfter;
        mView.scanEnabled = mHasSources;
        mView.file.clear();
        break;
    case kDestinationExisting: {
        mView.openEnabled = true;
        mView.openChecked = options.openAfter;
        // This string must outlive the file dialog call, because initialName points into its
        // characters.
        const std::string last = ReadText(Section(), kKeyExistingFileName);
        AVFileDialogRec dialog{};
        dialog.size = sizeof dialog;
        dialog.save = 0;
        dialog.mustExist = 1;
        dialog.initialName = last.empty() ? nullptr : last.c_str();
        dialog.filter = kTextExistingFilter;
        std::string chosen;
        plugshell::Quietly([&] {
            // The path is copied first, as the block is released right after with the core's own
            // VqASMemFree.
            if (char* path = VqAVAppChooseFile(&dialog)) {
                chosen = path;
                VqASMemFree(path);
            }
        });
        mView.scanEnabled = mHasSources;
        // Empty covers a cancelled choice as well as a call that ended early. View and options go
        // back to New together.
        if (chosen.empty()) {
            mView.destination = kDestinationNew;
            options.destination = kDestinationNew;
            mView.file.clear();
            break;
        }
        options.existingPath = chosen;
        // "/docs/a.pdf" gives the name "a.pdf"; a path without a slash is used whole.
        const std::size_t slash = chosen.find_last_of('/');
        options.existingName = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
        mView.file = chosen;
        StoreText(kKeyExistingFileName, chosen);
        break;
    }
    default:
        break;
    }
}

void ScanSettingsModel::OpenClicked(bool checked)
{
    mRun.Options().openAfter = checked;
    mView.openChecked = checked;
    Store(kKeyOpen, checked ? 1 : 0);
}

void ScanSettingsModel::ColorChanged(int index)
{
    if (index < 0 || index > 1)
        return;
    Store(kKeyColor, index);
    mView.color = index;
    mRun.Options().color = index;
    UpdateCompression();
}

void ScanSettingsModel::MonochromeChanged(int index)
{
    if (index < 0 || index > 3)
        return;
    Store(kKeyMonochrome, index);
    mView.monochrome = index;
    mRun.Options().monochrome = index;
    UpdateCompression();
}

void ScanSettingsModel::LevelChanged(int level)
{
    // Clamped before use, so view, options and section hold the same number: 130 is kept as 100.
    level = std::clamp(level, 0, 100);
    mView.level = level;
    mRun.Options().quality = level;
    Store(kKeyLevel, level);
}

bool ScanSettingsModel::Scan() { return mRun.Engine().StartScan(true); }

bool ScanSettingsModel::Cancel()
{
    // Pages scanned so far go where the destination says when the person
    // keeps them; the rest of the run ends as any Cancel does.
    if (!mRun.CancelRun())
        return false;
    // Changes this run's options only; the stored preference stays and Open reads it again.
    mRun.Options().openAfter = false;
    // What the run scanned so far is not wanted: its files go.
    mRun.Pages().EndScanRun(false);
    mRun.Engine().ResetTwain();
    return true;
}

}  // namespace v5scan2pdf
