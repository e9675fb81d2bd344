/*
 * Edits the desktop's MIME default lists as plain text, so that the program can become, or stop
 * being, the handler of a file type. The text helpers split a list into lines, touch just the
 * lines of one type inside the defaults section and join the rest back unchanged. EditList wraps
 * such a change between reading and replacing the file on disk. DefaultHandler walks the folders
 * and list names in order, while SetAssociation writes the desktop entry first, then the general
 * list, then the desktop-specific ones.
 */
#include "host/app/CVqAVFileAssociations.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysPath.h"

namespace {

constexpr const char* kDefaultSection = "[Default Applications]";
constexpr int kXdgMimeTimeoutMs = 5000;
// 4 << 20 is 4194304 bytes. A failed read counts as an empty list in ReadList, but stops the edit
// in EditList.
constexpr std::size_t kMaxListBytes = 4 << 20;

// '\r' is trimmed as well, so a list with CRLF line ends still matches its headers and types.
std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    // A blank line must leave here, since substr with npos as its start would throw.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b", which JoinLines turns
// back into the same text.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Each line gets a newline, so a text that lacked the last one comes back a byte longer and
// EditList counts it as changed.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

bool IsSectionHeader(const std::string& line)
{
    // The closing bracket is not checked; a line that starts with '[' ends the section before it.
    const std::string t = Trim(line);
    return !t.empty() && t.front() == '[';
}

// The type's entry list when line is "type=a;b;", with blanks around '='
// allowed.
bool EntryLine(const std::string& line, const std::string& mimeType, std::vector<std::string>* entries)
{
    const std::size_t eq = line.find('=');
    // The key must match exactly, so a commented line such as "#application/pdf=x" belongs to no
    // type.
    if (eq == std::string::npos || Trim(line.substr(0, eq)) != mimeType)
        return false;
    if (entries) {
        // Cleared on a match alone; a line of another type leaves the caller's entries as they
        // were.
        entries->clear();
        const std::string value = Trim(line.substr(eq + 1));
        std::size_t start = 0;
        while (start < value.size()) {
            // The last entry may lack its ';'. In "a;b" the second search finds nothing, end
            // becomes the size 3, and start = 4 ends the loop.
            const std::size_t end = std::min(value.find(';', start), value.size());
            const std::string item = Trim(value.substr(start, end - start));
            if (!item.empty())
                entries->push_back(item);
            start = end + 1;
        }
    }
    return true;
}

// Calls edit(index of the line) for every line of the type in a
// "[Default Applications]" section.
template <class Edit>
void ForEachDefaultLine(std::vector<std::string>& lines, const std::string& mimeType, Edit edit)
{
    // Lines before the first header belong to no section and are passed over. A section that
    // appears twice is visited twice. edit may replace the line at its index but must not insert
    // or erase, because the loop goes on by index; callers gather indexes and erase afterwards.
    bool inDefaults = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (IsSectionHeader(lines[i]))
            inDefaults = Trim(lines[i]) == kDefaultSection;
        else if (inDefaults && EntryLine(lines[i], mimeType, nullptr))
            edit(i);
    }
}

std::vector<std::string> DefaultsIn(const std::string& text, const std::string& mimeType)
{
    std::vector<std::string> lines = SplitLines(text);
    std::vector<std::string> entries;
    bool found = false;
    // The first line of the type decides, even one with no entries; later duplicates are ignored.
    ForEachDefaultLine(lines, mimeType, [&](std::size_t i) {
        if (!found)
            found = EntryLine(lines[i], mimeType, &entries);
    });
    return entries;
}

// The text with the type's default being entry alone; every other line kept.
std::string WithDefault(const std::string& text, const std::string& mimeType, const std::string& entry)
{
    std::vector<std::string> lines = SplitLines(text);
    const std::string line = mimeType + "=" + entry + ";";
    std::vector<std::size_t> found;
    ForEachDefaultLine(lines, mimeType, [&](std::size_t i) { found.push_back(i); });
    if (!found.empty()) {
        lines[found[0]] = line;
        // From the last duplicate down, so the indexes still to be erased stay right. With three
        // found, k takes 2 and then 1; found[0] holds the new line and stays.
        for (std::size_t k = found.size(); k-- > 1;)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found[k]));
        return JoinLines(lines);
    }
    // The type has no line yet, so the first defaults section gets one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]) != kDefaultSection)
            continue;
        // At the end of the section, before the blank lines that end it.
        std::size_t at = i + 1;
        while (at < lines.size() && !IsSectionHeader(lines[at]))
            ++at;
        // Given the header at 0, an entry at 1, a blank at 2 and the next header at 3, at goes
        // from 3 back to 2. The bound i + 1 keeps the new line below its own header when the
        // section holds nothing but blanks.
        while (at > i + 1 && Trim(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        return JoinLines(lines);
    }
    // No defaults section: one is appended after a single blank line, or without it when the text
    // was empty.
    while (!lines.empty() && Trim(lines.back()).empty())
        lines.pop_back();
    if (!lines.empty())
        lines.push_back("");
    lines.push_back(kDefaultSection);
    lines.push_back(line);
    return JoinLines(lines);
}

// The text with entry taken out of the type's defaults, or the type's lines
// removed when entry is empty; a line left without entries goes.
std::string WithoutDefault(const std::string& text, const std::string& mimeType, const std::string& entry)
{
    std::vector<std::string> lines = SplitLines(text);
    std::vector<std::size_t> drop;
    ForEachDefaultLine(lines, mimeType, [&](std::size_t i) {
        std::vector<std::string> entries;
        EntryLine(lines[i], mimeType, &entries);
        std::vector<std::string> kept;
        // An empty entry keeps nothing, so every line of the type is dropped. Otherwise "t=a;b;"
        // without a becomes "t=b;".
        for (const std::string& e : entries)
            if (!entry.empty() && e != entry)
                kept.push_back(e);
        if (kept.empty()) {
            drop.push_back(i);
            return;
        }
        std::string line = mimeType + "=";
        for (const std::string& e : kept)
            line += e + ";";
        // Lines that never held entry are also written anew, so "t = b" becomes "t=b;".
        lines[i] = line;
    });
    // Erased after the walk and from the end, for the indexes were taken from the full list.
    for (std::size_t k = drop.size(); k-- > 0;)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(drop[k]));
    return JoinLines(lines);
}

std::string ReadList(const std::string& path)
{
    std::string text;
    // A list that is missing or unreadable reads as empty, and the search simply goes on to the
    // next one.
    if (!vq::sys::Exists(path) || !vq::sys::ReadWholeFile(path, text, kMaxListBytes))
        return {};
    return text;
}

// Rewrites a list through edit; a list that does not change is not written.
template <class Edit>
bool EditList(const std::string& listPath, Edit edit)
{
    // A list kept elsewhere and linked here stays a link: its target is
    // rewritten.
    std::string path = listPath;
    // With ec given, file system errors do not throw; a link that cannot be resolved keeps its own
    // path.
    std::error_code ec;
    if (std::filesystem::is_symlink(listPath, ec))
        if (const std::filesystem::path real = std::filesystem::canonical(listPath, ec); !ec)
            path = real.string();
    const bool exists = vq::sys::Exists(path);
    std::string text;
    // A missing list starts as empty text, but one that exists and cannot be read ends the edit.
    // Going on would replace its contents with our line alone.
    if (exists && !vq::sys::ReadWholeFile(path, text, kMaxListBytes))
        return false;
    const std::string edited = edit(text);
    // Also keeps a missing list from being created when the edit yields nothing.
    if (edited == text)
        return true;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // folder keeps its trailing '/', so for "/home/u/.config/" the loop checks "/home/",
    // "/home/u/" and at last the folder itself.
    if (!vq::sys::Exists(folder)) {
        // Parents first.
        for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
            if (!vq::sys::Exists(folder.substr(0, at + 1)) && !vq::sys::CreateFolder(folder.substr(0, at + 1)))
                return false;
    }
    return vq::sys::WriteFileReplacing(path, edited);
}

// The names a user's or system's folder gives to its lists, in the order
// the desktop reads them: its own desktops' first.
std::vector<std::string> ListNames()
{
    std::vector<std::string> names;
    for (const std::string& desktop : vq::sys::CurrentDesktops())
        names.push_back(desktop + "-mimeapps.list");
    names.push_back("mimeapps.list");
    return names;
}

bool DesktopEntryExists(const std::string& id)
{
    std::vector<std::string> folders{vq::sys::XdgDataHome()};
    for (const std::string& d : vq::sys::XdgDataDirs())
        folders.push_back(d);
    // An entry in a subfolder has '-' in its id where the path has '/': "vendor-viewer.desktop"
    // may be "vendor/viewer.desktop". The first dash alone is turned.
    std::string nested = id;
    if (const std::size_t dash = nested.find('-'); dash != std::string::npos)
        nested[dash] = '/';
    for (const std::string& f : folders)
        if (vq::sys::Exists(f + "applications/" + id) || vq::sys::Exists(f + "applications/" + nested))
            return true;
    return false;
}

// Desktop entry values: backslash, line breaks and tabs written as escapes.
std::string EscapeValue(const std::string& text)
{
    // Applied after ExecArgument for the Exec key, so one backslash in a program path becomes two
    // there and four here.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A program path as one argument of an Exec key: quoted when it holds a
// reserved character, with '"', '`', '$' and '\\' escaped inside the
// quotes; '%' doubled, as Exec keeps '%' for its field codes.
std::string ExecArgument(const std::string& path)
{
    // "/opt/my app/x" is quoted for its blank; "/opt/x" stays bare. '%' is doubled in both cases.
    const bool quote = path.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string out;
    for (char c : path) {
        if (c == '%')
            out += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += std::string("\\") + c;
        else
            out += c;
    }
    return quote ? "\"" + out + "\"" : out;
}

}  // namespace

FileAssociations::FileAssociations() { mSettings.xdgMime = vq::sys::FindProgram("xdg-mime"); }

std::string FileAssociations::ProgramPath() const
{
    // The name is appended directly, so ProgramFolder has to end with '/'.
    return mSettings.programPath.empty() ? vq::sys::ProgramFolder() + "VeltoPDF" : mSettings.programPath;
}

std::string FileAssociations::IconPath() const
{
    if (!mSettings.iconPath.empty())
        return mSettings.iconPath;
    const std::string program = ProgramPath();
    const std::string beside = program.substr(0, program.rfind('/') + 1) + kVqProgramIconFile;
    // The icon beside the program is named only if it exists; a configured path is returned
    // unchecked.
    return vq::sys::Exists(beside) ? beside : std::string();
}

std::string FileAssociations::DesktopEntryPath() const
{
    return vq::sys::XdgDataHome() + "applications/" + kVqDesktopEntryId;
}

std::string FileAssociations::DesktopEntryText() const
{
    std::string text = "[Desktop Entry]\nType=Application\nName=Velto PDF Professional\n";
    // " %F" is added after the escaping, or its '%' would be doubled and the files to open would
    // not be passed.
    text += "Exec=" + EscapeValue(ExecArgument(ProgramPath())) + " %F\n";
    const std::string icon = IconPath();
    if (!icon.empty())
        text += "Icon=" + EscapeValue(icon) + "\n";
    text += "Terminal=false\n";
    text += std::string("MimeType=") + kVqPdfMimeType + ";" + kVqFdfMimeType + ";\n";
    text += "Categories=Office;Viewer;\n";
    return text;
}

bool FileAssociations::WriteDesktopEntry() const
{
    const std::string path = DesktopEntryPath();
    const std::string text = DesktopEntryText();
    // The edit ignores the old text; EditList's comparison is what skips the write when nothing
    // differs.
    return EditList(path, [&](const std::string&) { return text; });
}

std::string FileAssociations::DefaultHandler(const std::string& mimeType) const
{
    // The desktop's order: the user's lists, the system's, then the older
    // places under the data folders; in each folder its desktops' own list
    // first. The first entry that is installed wins.
    std::vector<std::string> folders{vq::sys::XdgConfigHome()};
    for (const std::string& d : vq::sys::XdgConfigDirs())
        folders.push_back(d);
    folders.push_back(vq::sys::XdgDataHome() + "applications/");
    for (const std::string& d : vq::sys::XdgDataDirs())
        folders.push_back(d + "applications/");
    const std::vector<std::string> names = ListNames();
    for (const std::string& folder : folders)
        for (const std::string& name : names)
            for (const std::string& entry : DefaultsIn(ReadList(folder + name), mimeType))
                if (DesktopEntryExists(entry))
                    return entry;
    return {};
}

bool FileAssociations::IsDefaultHandler(const std::string& mimeType) const
{
    // True also requires the program's entry file to exist, as DefaultHandler passes over entries
    // that are not installed.
    return DefaultHandler(mimeType) == kVqDesktopEntryId;
}

void FileAssociations::SetAssociation(const std::string& mimeType, bool flag)
{
    const std::string configHome = vq::sys::XdgConfigHome();
    if (flag) {
        // The desktop resolves only an entry it can find.
        if (!WriteDesktopEntry())
            return;
        // Any result but 0, or no tool at all, falls back to writing the list here.
        const bool told = !mSettings.xdgMime.empty() &&
                          vq::sys::RunProgram(mSettings.xdgMime, {"default", kVqDesktopEntryId, mimeType}, nullptr,
                                              kXdgMimeTimeoutMs) == 0;
        if (!told)
            EditList(configHome + "mimeapps.list",
                     [&](const std::string& text) { return WithDefault(text, mimeType, kVqDesktopEntryId); });
        // A desktop's own list comes first: its choice of another program
        // would hide ours.
        for (const std::string& desktop : vq::sys::CurrentDesktops())
            EditList(configHome + desktop + "-mimeapps.list", [&](const std::string& text) {
                const std::vector<std::string> entries = DefaultsIn(text, mimeType);
                // Returning the text untouched makes EditList skip the write. An own list that
                // names nothing for the type hides nothing, and one with ours in front is already
                // right.
                if (entries.empty() || entries.front() == kVqDesktopEntryId)
                    return text;
                return WithoutDefault(text, mimeType, "");
            });
        return;
    }
    // Without this, clearing would also take our entry out of lists where it merely stands behind
    // another program.
    if (!IsDefaultHandler(mimeType))
        return;
    const std::vector<std::string> names = ListNames();
    // Other programs on the same line are kept, so the next one can take over. The desktop entry
    // file stays.
    for (const std::string& folder : {configHome, vq::sys::XdgDataHome() + "applications/"})
        for (const std::string& name : names)
            if (vq::sys::Exists(folder + name))
                EditList(folder + name,
                         [&](const std::string& text) { return WithoutDefault(text, mimeType, kVqDesktopEntryId); });
}
