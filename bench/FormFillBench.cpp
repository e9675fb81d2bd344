// Filling a large form through the field library, as a whole process, for
// scripts/bench-formwise.sh:
//   bench_formwise generate FORM VALUED  writes the form (2,000 text fields and
//                                        500 check boxes on 100 pages, no
//                                        values) and the same form with every
//                                        value set and NeedAppearances true
//   bench_formwise fill FORM OUT         opens FORM, gives every field its
//                                        value with its appearance, saves OUT

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "formfiller/viewer/fields/FormFields.h"

namespace {

// Writes a PDF form object by object, or fills such a form through the field library and saves it.
// Generating and filling share the value rules below and count text fields and check boxes
// separately from 0, so the n-th field gets the same value either way as long as the library lists
// the widgets in the order they were written. The layout counts also fix the object numbers, so
// they must agree with what the page loop emits.
constexpr int kPages = 100;
constexpr int kTextPerPage = 20;
constexpr int kChecksPerPage = 5;

// The value goes unescaped into a PDF literal string, so it must hold no backslash or unbalanced
// parenthesis.
std::string TextValue(int index) { return "Field " + std::to_string(index) + " value"; }
// Even indexes are on, which makes 250 of the 500 boxes.
bool CheckOn(int index) { return index % 2 == 0; }

// Objects: 1 catalog, 2 pages, 3 font, 4 and 5 the check box's on and off
// appearances, then per page its page, contents and field objects.
std::string FormBytes(bool valued)
{
    // The index is the object number. Slot 0 stays unused, and slots 1 to 5 are filled after the
    // loop, once the lists of pages and fields are complete.
    std::vector<std::string> objects(6);
    const int perPage = 2 + kTextPerPage + kChecksPerPage;
    std::string fields, kids;
    int textIndex = 0, checkIndex = 0;
    for (int p = 0; p < kPages; ++p) {
        // Each page takes 27 numbers: page 1 is object 33, its contents 34, its text fields 35 to
        // 54 and its boxes 55 to 59, so page 2 starts at 60.
        const int pageObj = 6 + p * perPage;
        kids += std::to_string(pageObj) + " 0 R ";
        std::string annots;
        std::vector<std::string> bodies;
        for (int i = 0; i < kTextPerPage; ++i, ++textIndex) {
            const int obj = pageObj + 2 + i;
            annots += std::to_string(obj) + " 0 R ";
            // Two columns of ten rows: the last field, i = 19, lands at x = 320, y = 200, well
            // above the boxes at 80.
            const int x = 40 + (i % 2) * 280, y = 740 - (i / 2) * 60;
            std::string body = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t" + std::to_string(textIndex) +
                               ") /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                               std::to_string(x + 250) + " " + std::to_string(y + 20) + "] /P " +
                               std::to_string(pageObj) + " 0 R /F 4 /DA (0 g /Helv 0 Tf)";
            if (valued)
                body += " /V (" + TextValue(textIndex) + ")";
            bodies.push_back(body + " >>");
        }
        for (int i = 0; i < kChecksPerPage; ++i, ++checkIndex) {
            const int obj = pageObj + 2 + kTextPerPage + i;
            annots += std::to_string(obj) + " 0 R ";
            const int x = 40 + i * 100;
            // The state must name an entry of the /N dictionary below. In the form without values
            // each box is explicitly /Off.
            const std::string state = valued && CheckOn(checkIndex) ? "/Yes" : "/Off";
            bodies.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /T (c" + std::to_string(checkIndex) +
                             ") /Rect [" + std::to_string(x) + " 80 " + std::to_string(x + 14) + " 94] /P " +
                             std::to_string(pageObj) + " 0 R /F 4 /MK << /BC [0] >> /AP << /N << /Yes 4 0 R /Off 5 0 R >> >> /V " +
                             state + " /AS " + state + " >>");
        }
        // Page, contents, text fields, boxes: the order of these pushes must match the numbers
        // already written into the references.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(pageObj + 1) + " 0 R /Annots [" + annots + "] >>");
        objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
        for (std::string& b : bodies)
            objects.push_back(std::move(b));
        // Each widget is also its own field, so the page's annotation references serve as field
        // references too.
        fields += annots;
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                 "] /DA (0 g /Helv 0 Tf) /DR << /Font << /Helv 3 0 R >> >>" +
                 (valued ? std::string(" /NeedAppearances true") : std::string()) + " >> >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string tick = "q 0 G 1.5 w 3 7 m 6 3 l 11 11 l S Q";
    // The length covers the drawing operators alone, not the line break before endstream.
    objects[4] = "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length " + std::to_string(tick.size()) +
                 " >>\nstream\n" + tick + "\nendstream";
    objects[5] = "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 0 >>\nstream\n\nendstream";

    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets(objects.size(), 0);
    for (std::size_t i = 1; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at its number.
        offsets[i] = out.size();
        out += std::to_string(i) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < objects.size(); ++i) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, which the padded offset and the space
        // before the line break ensure.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Opens as Formwise opens a file it was given no password for: the empty
// password tried, the damaged file repaired.
ASBool NoPassword(PDDoc, void*) { return 0; }

// Returns the exit status: 0 when every field was set and the file saved, 1 on any failure.
int Fill(const std::string& input, const std::string& output)
{
    using namespace vq::hft;
    const std::filesystem::path scratch = vqbench::StartCoreLibrary("formwise");
    if (scratch.empty())
        return 1;
    // A file or a save the core refuses lets go of what it holds.
    struct Held {
        VqASPathName path = nullptr;
        PDDoc doc = nullptr;
        ~Held()
        {
            // An exception leaving a destructor would end the program, so a failed close or
            // release is swallowed.
            try {
                if (doc)
                    VqPDDocClose(doc);
                if (path)
                    VqASFileSysReleasePath(nullptr, path);
            } catch (const CVqException&) {
            }
        }
    };
    int status = 0;
    try {
        Held held;
        held.path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), input.c_str(), nullptr);
        held.doc = VqPDDocOpenEx(held.path, nullptr, &NoPassword, nullptr, 1);
        PDDoc doc = held.doc;
        // The member is cleared before the release runs, so Held cannot release the same path
        // again if this call raises.
        VqASFileSysReleasePath(nullptr, std::exchange(held.path, nullptr));
        std::string error;
        int textIndex = 0, checkIndex = 0;
        for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(doc)) {
            bool ok = true;
            if (w.kind == vq::formfields::FieldKind::Text)
                ok = vq::formfields::SetTextValue(doc, w, TextValue(textIndex++), &error);
            else if (w.kind == vq::formfields::FieldKind::CheckBox && CheckOn(checkIndex++))
                ok = vq::formfields::ToggleCheckBox(doc, w, &error);
            // A refused field stops the filling, yet the document is still saved below and the
            // status stays 1.
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", w.name.c_str(), error.c_str());
                status = 1;
                break;
            }
        }
        // Stored in held so that it is released whether or not the save succeeds.
        held.path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), output.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, held.path, nullptr, nullptr, nullptr);
    } catch (const CVqException& e) {
        std::fprintf(stderr, "the core failed: %d\n", static_cast<int>(e.Code()));
        status = 1;
    }
    // Held has gone out of scope by now, so the document is closed before the scratch folder is
    // removed.
    std::filesystem::remove_all(scratch);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "generate" && argc == 4) {
        // Binary mode keeps line breaks as written; translating them would shift the recorded
        // offsets.
        std::ofstream(argv[2], std::ios::binary) << FormBytes(false);
        std::ofstream(argv[3], std::ios::binary) << FormBytes(true);
        return 0;
    }
    if (verb == "fill" && argc == 4)
        return Fill(argv[2], argv[3]);
    std::fprintf(stderr, "usage: bench_formwise generate FORM VALUED | fill FORM OUT\n");
    return 2;
}
