#pragma once
// A folder of known fonts that fontconfig lists as the installed fonts while
// the object lives (FONTCONFIG_FILE points at a configuration written here),
// and small patches of TrueType files for fixtures.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"

namespace vqtest {

// Debian's fonts-dejavu-core, fonts-liberation2 and (OpenType with CFF
// outlines) fonts-urw-base35, test dependencies.
inline const std::filesystem::path kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
inline const std::filesystem::path kLiberationFolder = "/usr/share/fonts/truetype/liberation2";
inline const std::filesystem::path kUrwFolder = "/usr/share/fonts/opentype/urw-base35";

class FontFolder {
public:
    FontFolder() : dir_("vqfonts")
    {
        std::filesystem::create_directories(fonts());
        std::ofstream(dir_.path() / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << fonts().string() << "</dir>\n"
            << "  <cachedir>" << (dir_.path() / "cache").string() << "</cachedir>\n</fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE"))
            previous_ = old;
        setenv("FONTCONFIG_FILE", (dir_.path() / "fonts.conf").c_str(), 1);
    }
    ~FontFolder()
    {
        if (previous_)
            setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    std::filesystem::path fonts() const { return dir_.path() / "fonts"; }

    // Copies an installed font into the folder and gives the copy's path.
    std::filesystem::path Add(const std::filesystem::path& source) const
    {
        const auto target = fonts() / source.filename();
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // Copies an installed font into the folder under another name.
    std::filesystem::path Copy(const std::filesystem::path& source, const std::string& name) const
    {
        const auto target = fonts() / name;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const
    {
        return dir_.write("fonts/" + name, bytes);
    }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

// Patches of a TrueType file held in a string. They throw when the file has
// no such table.
namespace sfnt {

inline std::uint32_t Read32(const std::string& f, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(f.at(at))) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(f.at(at + 1))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(f.at(at + 2))) << 8 |
           static_cast<unsigned char>(f.at(at + 3));
}
inline std::uint16_t Read16(const std::string& f, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(f.at(at)) << 8 |
                                      static_cast<unsigned char>(f.at(at + 1)));
}
inline void Put16(std::string& f, std::size_t at, std::uint16_t v)
{
    f.at(at) = static_cast<char>(v >> 8);
    f.at(at + 1) = static_cast<char>(v & 0xFF);
}
inline void Put32(std::string& f, std::size_t at, std::uint32_t v)
{
    Put16(f, at, static_cast<std::uint16_t>(v >> 16));
    Put16(f, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}
inline std::string Be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// The offset of the table directory entry of `tag`.
inline std::size_t DirectoryEntry(const std::string& f, const char* tag)
{
    const std::uint16_t count = Read16(f, 4);
    for (std::size_t i = 0; i < count; ++i)
        if (f.compare(12 + 16 * i, 4, tag) == 0)
            return 12 + 16 * i;
    throw std::runtime_error(std::string("no table ") + tag);
}
inline std::size_t TableOffset(const std::string& f, const char* tag) { return Read32(f, DirectoryEntry(f, tag) + 8); }

// Sets the OS/2 embedding permission (fsType).
inline void SetFsType(std::string& f, std::uint16_t fsType) { Put16(f, TableOffset(f, "OS/2") + 8, fsType); }

// Replaces the name table by one (Windows, Unicode, US English) with the
// family, subfamily "Regular", full name and, unless empty, PostScript name.
inline void SetNames(std::string& f, const std::string& family, const std::string& postScript)
{
    struct Name {
        std::uint16_t id;
        std::string text;
    };
    const Name names[] = {{1, family}, {2, "Regular"}, {4, family}, {6, postScript}};
    std::string records, storage;
    std::uint16_t count = 0;
    for (const Name& n : names) {
        if (n.text.empty())
            continue;
        std::string utf16;
        for (char c : n.text)
            utf16 += Be16(static_cast<unsigned char>(c));
        records += Be16(3) + Be16(1) + Be16(0x409) + Be16(n.id) + Be16(static_cast<std::uint16_t>(utf16.size())) +
                   Be16(static_cast<std::uint16_t>(storage.size()));
        storage += utf16;
        ++count;
    }
    const std::string table =
        Be16(0) + Be16(count) + Be16(static_cast<std::uint16_t>(6 + records.size())) + records + storage;
    f.append((4 - f.size() % 4) % 4, '\0');
    const std::size_t entry = DirectoryEntry(f, "name");
    Put32(f, entry + 8, static_cast<std::uint32_t>(f.size()));
    Put32(f, entry + 12, static_cast<std::uint32_t>(table.size()));
    f += table;
}

// Leaves the font with a Microsoft Symbol character map only: Windows
// Unicode maps become Symbol maps, every other map a custom one.
inline void MakeSymbolOnly(std::string& f)
{
    const std::size_t cmap = TableOffset(f, "cmap");
    const std::uint16_t count = Read16(f, cmap + 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = cmap + 4 + 8 * i;
        if (Read16(f, record) == 3 && Read16(f, record + 2) == 1) {
            Put16(f, record + 2, 0);
        } else {
            Put16(f, record, 4);
            Put16(f, record + 2, 0);
        }
    }
}

// Leaves the font with custom character maps only, neither Unicode nor
// Microsoft Symbol, and without glyph names, from which FreeType would
// otherwise make a Unicode map of its own.
inline void MakeWithoutCharacterMap(std::string& f)
{
    Put32(f, TableOffset(f, "post"), 0x00030000);
    const std::size_t cmap = TableOffset(f, "cmap");
    const std::uint16_t count = Read16(f, cmap + 2);
    for (std::size_t i = 0; i < count; ++i) {
        Put16(f, cmap + 4 + 8 * i, 4);
        Put16(f, cmap + 4 + 8 * i + 2, 0);
    }
}

}  // namespace sfnt

}  // namespace vqtest
