// Writes the sample document: vq_make_sample out.pdf [pages]

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/SamplePdfGenerator.h"

// Writes a generated PDF to the path in argv[1]; a page count that is missing, not a number or
// below 1 becomes 12. Closing before testing the stream catches a failed last flush.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vq_make_sample out.pdf [pages]\n");
        return 2;
    }
    const int pages = argc > 2 ? std::atoi(argv[2]) : 12;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << GenerateSamplePdf(pages > 0 ? pages : 12);
    out.close();
    if (!out) {
        std::fprintf(stderr, "vq_make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
