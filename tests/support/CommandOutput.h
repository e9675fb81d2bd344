#pragma once
// What an outside command (an oracle such as qpdf, pdfinfo or Ghostscript)
// writes to its standard output (empty when it cannot be started), and
// whether it succeeds.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vqtest {

inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The command ran and exited with 0; its output is dropped.
inline bool CommandSucceeds(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace vqtest
