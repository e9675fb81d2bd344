/*
 * Turns a list of arguments into one text and back, and hands the files named in it to the
 * caller's actions. Splitting undoes joining exactly, so their quoting and backslash rules must
 * change together. Processing splits the text itself and walks the arguments with a mode that
 * starts as plain and changes at a switch. An action left empty is passed over.
 */
#include "host/app/CVqAVCommandLine.h"

#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysPath.h"

namespace {

// An empty argument needs quotes too: written bare, it would vanish when the text is split again.
bool NeedsQuotes(const std::string& arg)
{
    return arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
}

bool IsPdfPath(const std::string& path)
{
    // Without this check the subtraction below would wrap around for a shorter name and substr
    // would throw.
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".pdf";
}

// A file of a plain command line: a PDF opens, anything else is converted.
void ProcessPlainFile(const std::string& path, const CommandLineActions& actions)
{
    if (IsPdfPath(path)) {
        if (actions.open)
            VqAVGuardedCall([&] { actions.open(path); });
    } else if (actions.convert) {
        VqAVGuardedCall([&] { actions.convert(path); });
    }
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& arg : args) {
        if (!out.empty())
            out += ' ';
        if (!NeedsQuotes(arg)) {
            out += arg;
            continue;
        }
        out += '"';
        std::size_t slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            // A run of backslashes is written once the character after it is known. One backslash
            // and a quote become three backslashes and a quote, which the splitter reads back as 3
            // / 2 = 1 backslash and, 3 being odd, a literal quote.
            if (c == '"')
                out.append(slashes * 2 + 1, '\\');
            else
                out.append(slashes, '\\');
            slashes = 0;
            out += c;
        }
        // Trailing backslashes stand before the closing quote, so they are doubled to keep it from
        // being read as escaped.
        out.append(slashes * 2, '\\');
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
            continue;
        }
        // Set before any character is stored, so that a bare pair of quotes still yields an empty
        // argument.
        inArg = true;
        if (c == '\\') {
            std::size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2)
                    current += '"';
                else
                    quoted = !quoted;
            } else {
                current.append(n, '\\');
                // Steps back because the loop's own increment would skip the character after the
                // run; in the branch above it steps over the quote.
                --i;
            }
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else
            current += c;
    }
    if (inArg)
        args.push_back(current);
    return args;
}

std::vector<std::string> WithAbsoluteFiles(const std::vector<std::string>& args)
{
    std::vector<std::string> out = args;
    for (std::size_t i = 1; i < out.size(); ++i) {
        std::string& arg = out[i];
        if (arg.empty() || arg == "c" || arg == "m" || vq::sys::IsAbsolutePath(arg))
            continue;
        // A name the platform refuses stays as given and fails to open there.
        if (std::string full; vq::sys::FullPath(arg, full))
            arg = std::move(full);
    }
    return out;
}

void ProcessCommandLine(const std::string& text, const CommandLineActions& actions)
{
    enum class Mode { Plain, Convert, Combine } mode = Mode::Plain;
    const std::vector<std::string> args = SplitCommandLine(text);
    std::vector<std::string> combine;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty())
            continue;
        if (arg == "c") {
            mode = Mode::Convert;
        } else if (arg == "m") {
            mode = Mode::Combine;
        } else if (mode == Mode::Combine) {
            combine.push_back(arg);
        } else if (mode == Mode::Plain) {
            ProcessPlainFile(arg, actions);
        } else if (actions.convert) {
            VqAVGuardedCall([&] { actions.convert(arg); });
        }
    }
    // Runs after the loop so that the list is complete; with no file after the switch, the action
    // gets an empty list.
    if (mode == Mode::Combine && actions.combine)
        VqAVGuardedCall([&] { actions.combine(combine); });
}

void ProcessFiles(const std::vector<std::string>& paths, const CommandLineActions& actions)
{
    for (const std::string& path : paths)
        if (!path.empty())
            ProcessPlainFile(path, actions);
}
