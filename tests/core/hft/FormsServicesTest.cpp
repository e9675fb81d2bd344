// The form services through FormsHFT of the loaded library: a form built with
// the Cos services in a new PD document is found, filled, exported to FDF
// (also through the parameter record passed by value), imported into a second
// document and written as URL-encoded text.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

namespace h = vq::hft;

class FormsServicesTest : public vqtest::CoreTablesTest {
protected:
    static ASAtom A(const char* name) { return h::VqASAtomFromString(name); }
    // The length is passed explicitly and taken with strlen, so the text ends at its first zero
    // byte.
    static CosObj Str(CosDoc d, const char* s) { return h::VqCosNewString(d, 0, s, static_cast<ASInt32>(std::strlen(s))); }

    // A new PD document whose form has the top-level fields a (x) and b (y).
    static PDDoc NewForm()
    {
        // The caller owns the document and has to close it with VqPDDocClose.
        PDDoc doc = h::VqPDDocCreate();
        const CosDoc cos = h::VqPDDocGetCosDoc(doc);
        const CosObj fields = h::VqCosNewArray(cos, 0, 0);
        const char* values[][2] = {{"a", "x"}, {"b", "y"}};
        for (int i = 0; i < 2; ++i) {
            const CosObj field = h::VqCosNewDict(cos, 1, 0);
            h::VqCosDictPut(field, A("FT"), h::VqCosNewName(cos, 0, A("Tx")));
            h::VqCosDictPut(field, A("T"), Str(cos, values[i][0]));
            h::VqCosDictPut(field, A("V"), Str(cos, values[i][1]));
            h::VqCosArrayPut(fields, i, field);
        }
        const CosObj acroForm = h::VqCosNewDict(cos, 0, 0);
        h::VqCosDictPut(acroForm, A("Fields"), fields);
        // The form is found through the AcroForm entry of the document's root, so without this
        // line the fields would exist but belong to no form.
        h::VqCosDictPut(h::VqCosDocGetRoot(cos), A("AcroForm"), acroForm);
        return doc;
    }

    // Gives "-" for a field that is not found, so a failed lookup shows up as a readable mismatch
    // in the test.
    static std::string Value(PDDoc doc, const char* name)
    {
        PDField field = h::VqPDDocFindFieldByName(doc, name);
        if (!field)
            return "-";
        CosObj v;
        h::VqPDFieldGetValue(&v, field);
        // A found field is memory that the caller must free. Freeing it does not touch the value,
        // which is read afterwards.
        h::VqASMemFree(field);
        ASInt32 n = 0;
        const char* bytes = h::VqCosStringValue(v, &n);
        // Built from the pointer and the length, so the bytes need no terminator.
        return std::string(bytes, static_cast<std::size_t>(n));
    }
};

TEST_F(FormsServicesTest, FormIsFilledExportedImportedAndWrittenThroughTheTable)
{
    PDDoc doc = NewForm();
    EXPECT_EQ(h::VqPDDocHasAcroForm(doc), 1);
    PDField a = h::VqPDDocFindFieldByName(doc, "a");
    ASSERT_NE(a, nullptr);
    char* name = h::VqPDFieldGetName(a);
    EXPECT_STREQ(name, "a");
    // The name is a separate allocation from the field, and each is released on its own.
    h::VqASMemFree(name);
    // The space and the ampersand are chosen for the last part of the test, where both have to be
    // escaped.
    h::VqPDFieldSetValue(a, Str(h::VqPDDocGetCosDoc(doc), "new & improved"));
    h::VqASMemFree(a);

    // The braces set every member to zero, so those not named below reach the service as zero and
    // not as leftover memory.
    ExportFDFParams params{};
    params.doc = doc;
    params.encoding = 0xFFFF;
    const CosDoc fdf = h::VqPDDocExportFieldsToFDFWithParams(params);
    // The second form starts with x in field a, so the new text can only get there through the
    // import.
    PDDoc other = NewForm();
    EXPECT_EQ(h::VqPDDocImportFieldsFromFDF(other, fdf), 1);
    // Closed before the values are read, so the import must not have left the second document
    // depending on the FDF document.
    h::VqCosDocClose(fdf);
    EXPECT_EQ(Value(other, "a"), "new & improved");
    EXPECT_EQ(Value(other, "b"), "y");

    vqtest::TempDir dir("vq-forms");
    const std::string path = (dir.path() / "data.txt").string();
    VqASPathName pathName = h::VqASFileSysCreatePathName(nullptr, A("Cstring"), path.c_str(), nullptr);
    VqASFile file = nullptr;
    // The temporary directory is new, so the file has to be created as well as opened for writing.
    ASSERT_EQ(h::VqASFileSysOpenFile(nullptr, pathName, kVqASFileModeWrite | kVqASFileModeCreate, &file), 0);
    h::VqPDDocExportFieldsURLEncodedWithName(other, CosObj{}, 0, 0, file, "go");
    // Closing comes before reading the file back below, so that everything written has reached it.
    h::VqASFileClose(file);
    h::VqASFileSysReleasePath(nullptr, pathName);
    std::ifstream in(path, std::ios::binary);
    // The space becomes %20 and the ampersand %26, since a bare & would start a new pair. The name
    // "go" is added last with an empty value.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "a=new%20%26%20improved&b=y&go=");

    h::VqPDDocClose(doc);
    h::VqPDDocClose(other);
}

TEST_F(FormsServicesTest, DocumentWithoutFormAnswersWithoutRaising)
{
    PDDoc doc = h::VqPDDocCreate();
    EXPECT_EQ(h::VqPDDocHasAcroForm(doc), 0);
    EXPECT_EQ(h::VqPDDocFindFieldByName(doc, "a"), nullptr);
    // Here 0 means that nothing was raised: resetting a document that has no form simply returns.
    EXPECT_EQ(vqtest::RaisedCode([&] { h::VqPDDocResetFields(doc, CosObj{}, 0); }), 0u);
    // Exporting differs from the calls above: without a form it raises a bad parameter, so callers
    // should ask VqPDDocHasAcroForm first.
    EXPECT_EQ(vqtest::RaisedCode([&] { h::VqPDDocExportFieldsToFDF(doc, CosObj{}, 0, 0, 0, 0, 0); }),
              kVqErrBadParameter);
    h::VqPDDocClose(doc);
}

}  // namespace
