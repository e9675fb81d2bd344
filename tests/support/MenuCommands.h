#pragma once
// The file managers' menu files as the file managers read them: values
// through GLib's key-file parser, and Exec lines turned into the argument
// vectors Dolphin and Nemo start for a selection.

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vqtest {

// The key's value; "" (and a failure) when the file or the key cannot be read.
inline std::string MenuKeyValue(const std::filesystem::path& file, const char* group, const char* key)
{
    GKeyFile* kf = g_key_file_new();
    GError* error = nullptr;
    std::string value;
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, &error)) {
        if (gchar* v = g_key_file_get_string(kf, group, key, &error)) {
            value = v;
            g_free(v);
        }
    }
    if (error) {
        ADD_FAILURE() << file << " [" << group << "] " << key << ": " << error->message;
        g_error_free(error);
    }
    g_key_file_free(kf);
    return value;
}

// A command line split into words with the shell's quoting rules.
inline std::vector<std::string> SplitMenuCommand(const std::string& line)
{
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    std::vector<std::string> out;
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, &error)) {
        ADD_FAILURE() << line << ": " << (error ? error->message : "?");
        if (error)
            g_error_free(error);
        return out;
    }
    for (gint i = 0; i < argc; ++i)
        out.push_back(argv[i]);
    g_strfreev(argv);
    return out;
}

// KIO splits the Exec line, then puts each path of the selection in place
// of %F as an argument of its own.
inline std::vector<std::string> ExpandAsDolphin(const std::string& exec, const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& word : SplitMenuCommand(exec)) {
        if (word == "%F")
            out.insert(out.end(), paths.begin(), paths.end());
        else
            out.push_back(word);
    }
    return out;
}

// Nemo puts the paths into the line shell-quoted, then splits the line.
inline std::vector<std::string> ExpandAsNemo(const std::string& exec, const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& p : paths) {
        gchar* quoted = g_shell_quote(p.c_str());
        list += (list.empty() ? "" : " ") + std::string(quoted);
        g_free(quoted);
    }
    std::string line = exec;
    if (const std::size_t at = line.find("%F"); at != std::string::npos)
        line.replace(at, 2, list);
    return SplitMenuCommand(line);
}

}  // namespace vqtest
