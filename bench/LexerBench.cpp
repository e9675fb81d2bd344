// Lexes a generated PDF-like file of about 100 MB with the core's lexer
// stream, as the parser does, and prints the throughput in MB/s.
//
//   bench_lexer [megabytes]   (default 100)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqPDFLexChars.h"
#include "core/hft/VqServices.h"

namespace {

// Objects with dictionaries, references, reals, names and comments.
void Generate(const std::string& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    // Stops after the object that reaches the wanted size, so the file is longer than asked by
    // less than one object.
    for (long i = 1; written < bytes; ++i) {
        chunk = std::to_string(i) + " 0 obj\n<< /Type /Page /Parent " + std::to_string(i / 10 + 1) +
                " 0 R /MediaBox [0 0 612.0 792.0] /Rotate -90 /Contents " + std::to_string(i + 7) +
                " 0 R >>\nendobj\n% object " + std::to_string(i) + " of the generated file\n";
        out << chunk;
        written += chunk.size();
    }
}

// One number token adds to just one of numbers, references and headers, by the kind that
// ReadNumber reports.
struct Counts {
    long numbers = 0;
    long references = 0;
    long headers = 0;
    long comments = 0;
    long others = 0;
};

Counts Lex(CVqPDFStream& s)
{
    Counts n;
    char c = 0;
    char line[256];
    while (s.GetChar(c) != -1) {
        if (IsWhiteChar(static_cast<unsigned char>(c)))
            continue;
        // The first character is already taken from the stream, so it is handed to ReadNumber. A
        // result of -1 ends the count as the end of the file does.
        if (IsNumberChar(static_cast<unsigned char>(c))) {
            ASInt64 value = 0, second = 0;
            ASUns16 kind = 0;
            if (s.ReadNumber(c, value, second, kind) == -1)
                break;
            if (kind == CVqPDFStream::kNumberReference)
                ++n.references;
            else if (kind == CVqPDFStream::kNumberObjHeader)
                ++n.headers;
            else
                ++n.numbers;
        } else if (c == '%') {
            // The rest of the line must be consumed here, or the number inside each generated
            // comment would be counted as well.
            s.ReadLine(line, sizeof line);
            ++n.comments;
        } else {
            // Counts single characters, not whole names or operators: /Type adds five.
            ++n.others;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::string path = (std::filesystem::temp_directory_path() / "vq_bench_lexer.pdf").string();
    Generate(path, megabytes * 1000 * 1000);
    // The rate is worked out from the real size on disk, not from the megabytes asked for.
    const double size = static_cast<double>(std::filesystem::file_size(path));

    // The predefined atoms must be there before the path name below is made from one of them. The
    // end of main takes these parts down in the reverse order.
    CVqAtomManagement::Instance().Create();
    CVqAtomManagement::Instance().InternPredefined();
    CVqMemoryManagement::General().CreateHeap();
    CVqASFileSysManagement::Instance().Init();

    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    VqASFile file = nullptr;
    if (VqASFileSysOpenFile(nullptr, name, 1, &file) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    VqASFileSysReleasePath(nullptr, name);

    // The best of three runs is the one least slowed by other work on the machine and by reading
    // from the disk.
    double best = 0;
    Counts counts;
    for (int run = 0; run < 3; ++run) {
        // Each run has a new stream set to the start of the file, made before the clock starts so
        // that only lexing and the reading it causes are timed.
        CVqPDFStream stream(file);
        stream.Seek(0, 1);
        const auto start = std::chrono::steady_clock::now();
        // Every run lexes the same file, so the counts of the last one stand for all in the
        // summary.
        counts = Lex(stream);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = size / 1e6 / seconds;
        std::printf("run %d: %.1f MB in %.3f s: %.0f MB/s\n", run + 1, size / 1e6, seconds, rate);
        if (rate > best)
            best = rate;
    }
    std::printf("tokens: %ld numbers, %ld references, %ld object headers, %ld comments, %ld others\n",
                counts.numbers, counts.references, counts.headers, counts.comments, counts.others);
    std::printf("lexer: %.0f MB/s (best of 3)\n", best);

    // The file is closed while the file system layer still runs, and before its path is removed.
    VqASFileClose(file);
    std::filesystem::remove(path);
    CVqASFileSysManagement::Instance().Term();
    CVqMemoryManagement::General().DestroyHeap();
    CVqAtomManagement::Instance().Destroy();
    return 0;
}
