#pragma once
// The settings store, with the registry's model: hives of keys, each key
// holding named typed values and subkeys. One UTF-8 text file per hive. Key
// and value names match without regard to ASCII case and keep the case they
// were first written with. A failure sets the last error and returns false
// (kErrFileNotFound for a missing key or value).

#include <cstdint>
#include <string>
#include <vector>

namespace vq::sys {

enum class Hive { CurrentUser, LocalMachine };
enum class ValueType { String = 1, Binary = 3, Dword = 4 };

struct Value {
    ValueType type = ValueType::String;
    std::string text;                 // String
    std::uint32_t number = 0;               // Dword
    std::vector<std::uint8_t> bytes;  // Binary
};

// keyPath is backslash-separated ("Software\\Maker\\Product"); '/' is not a
// separator in key names.
bool ReadValue(Hive hive, const std::string& keyPath, const std::string& name, Value& out);
// Fail with kErrUnsupportedType when the value has another type.
bool ReadString(Hive hive, const std::string& keyPath, const std::string& name, std::string& out);
bool ReadDword(Hive hive, const std::string& keyPath, const std::string& name, std::uint32_t& out);
// Creates the key and its parents as needed.
bool WriteValue(Hive hive, const std::string& keyPath, const std::string& name, const Value& value);
bool DeleteValue(Hive hive, const std::string& keyPath, const std::string& name);
// Deletes the key with all its subkeys.
bool DeleteKey(Hive hive, const std::string& keyPath);
bool EnumValues(Hive hive, const std::string& keyPath, std::vector<std::string>& names);
// Names of the direct subkeys.
bool EnumSubkeys(Hive hive, const std::string& keyPath, std::vector<std::string>& names);
bool KeyExists(Hive hive, const std::string& keyPath);

// VELTOPDF_CONFIG_DIR when set; else $XDG_CONFIG_HOME/VeltoPDF (or
// ~/.config/VeltoPDF) for the user and /etc/VeltoPDF for the machine.
// Ends with '/'.
std::string ConfigFolder(Hive hive);
// VELTOPDF_DATA_DIR, or $XDG_DATA_HOME/VeltoPDF (or ~/.local/share/VeltoPDF).
// Ends with '/'.
std::string DataFolder();
// A text that changes whenever the hive's file does (written by this
// process or another), got without reading the file: a reader that keeps a
// value reads it again only when this text changes.
std::string HiveVersion(Hive hive);
// How many times this process has read a hive's file.
std::uint64_t HiveLoads();

// The file that holds a hive: ConfigFolder plus "user.settings" or
// "machine.settings".
std::string SettingsFile(Hive hive);

}  // namespace vq::sys
