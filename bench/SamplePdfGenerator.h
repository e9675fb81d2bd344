#pragma once
// A PDF file of pages pages, each an A4 page of text in two standard fonts, a
// grid of stroked and filled paths, a shared photo-like image and a small
// image of its own. The rendering and page-view benchmarks measure such
// files, and the build writes a short one as the sample document the
// program opens when started without a file.

#include <string>

std::string GenerateSamplePdf(int pages);
