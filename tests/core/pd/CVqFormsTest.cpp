// Interactive forms: a form written by Ghostscript walked, filled, saved and
// read back; exact name lookup; FDF export and import round trips; URL-encoded
// text; resets; widget readers; and field trees that loop or run deep.

#include "core/pd/CVqForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/pd/CVqPDDoc.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using vqtest::Describe;
using vqtest::PdfBuilder;
using vqtest::ReadBytes;
using vqtest::ReportsSince;
using vqtest::SawReason;

// A file whose catalog holds an AcroForm with the given Fields array; the
// caller's objects start at number 5.
PdfBuilder FormFile(const std::string& fields, const std::vector<std::string>& objects)
{
    // Numbers 1 to 3 are taken by the catalog, the page tree and one page, and 4 stays unused. The
    // first of the caller's objects becomes 5, the second 6, and so on, which is what the
    // references in the tests rely on.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + fields + " >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (std::size_t i = 0; i < objects.size(); ++i)
        b.Object(static_cast<int>(5 + i), objects[i]);
    b.Section("/Root 1 0 R");
    return b;
}

// Adds documents opened through the PD layer to the base fixture, with helpers that turn fields,
// values and walks into text that can be compared directly.
class FormsTest : public vqtest::CosWriterTest {
protected:
    // The documents are closed before the base class clears up beneath them. Each close runs
    // inside Raised, so one that fails does not keep the others open.
    void TearDown() override
    {
        for (PDDoc d : pdDocs_)
            Raised([&] { VqPDDocClose(d); });
        CosWriterTest::TearDown();
    }

    // The document is remembered and closed at the end of the test, so a test must not close it
    // itself. A failed open is recorded without stopping the test and gives null.
    PDDoc OpenPath(const std::string& path)
    {
        vqtest::PathNameHolder name(PathName(path));
        PDDoc d = nullptr;
        EXPECT_EQ(Raised([&] { d = VqPDDocOpen(name.get(), nullptr, nullptr, 0); }), 0u) << path;
        if (d)
            pdDocs_.push_back(d);
        return d;
    }
    PDDoc OpenForm(const std::string& bytes) { return OpenPath(WriteFile(bytes)); }
    static void SaveFull(PDDoc doc, const std::string& path)
    {
        vqtest::PathNameHolder name(PathName(path));
        VqPDDocSaveWithFlags(doc, kPDSaveFull, name.get(), nullptr, nullptr, nullptr);
    }
    // Each call opens the file anew, so a second document has the original values whatever was set
    // in the first.
    PDDoc OpenFixture() { return OpenPath(std::string(VQ_TEST_FIXTURES) + "/forms/form.pdf"); }

    // The dictionary of the field found under name, or the null object.
    static CosObj Field(PDDoc doc, const char* name)
    {
        // The field found is memory the caller has to free. Its dictionary handle is taken out
        // first and stays usable, since the dictionary belongs to the document and not to the
        // field.
        PDField f = VqPDDocFindFieldByName(doc, name);
        if (!f)
            return CosObj{};
        const CosObj obj = f->GetCosObj();
        VqASMemFree(f);
        return obj;
    }
    // The name comes as Describe prints it, with the parentheses of a PDF string, so expected
    // names are written like "(Name)". A dictionary without T gives "-".
    static std::string Name(CosObj dict)
    {
        return VqCosDictKnown(dict, A("T")) ? Describe(VqCosDictGet(dict, A("T"))) : "-";
    }
    // The value of the named field as text ("null" when it has none).
    static std::string Value(PDDoc doc, const char* name)
    {
        // A field can live on the stack and merely point at a dictionary, so there is nothing to
        // free here. The value may come from a parent, as the lookup follows Parent when the field
        // has none.
        CVqPDField f;
        f.SetCosObj(Field(doc, name));
        CosObj v;
        VqPDFieldGetValue(&v, &f);
        return Describe(v);
    }
    static void SetValue(PDDoc doc, const char* name, const std::string& text)
    {
        CVqPDField f;
        f.SetCosObj(Field(doc, name));
        // A fatal failure here leaves just this helper and the calling test goes on, so a wrong
        // name also shows up in the values compared later.
        ASSERT_TRUE(IsDictObj(f.GetCosObj())) << name;
        VqPDFieldSetValue(&f, VqCosNewString(doc->GetCosDoc(), 0, text.data(), static_cast<ASInt32>(text.size())));
    }
    static bool IsDictObj(CosObj o) { return !CosObjIsNull(o) && VqCosObjGetType(o) == CosDict; }

    struct WalkLog {
        std::vector<std::string> names;
        std::string stopAt;
    };
    // The name is recorded before the decision, so the field that stops the walk is the last one
    // in the list. Returning 0 ends the walk.
    static ASBool LogProc(PDField field, void* data)
    {
        WalkLog& log = *static_cast<WalkLog*>(data);
        log.names.push_back(Name(field->GetCosObj()));
        return log.names.back() != log.stopAt;
    }
    static std::vector<std::string> Walk(PDDoc doc, ASBool terminalOnly, ASBool topLevelFirst,
                                         const std::string& stopAt = "")
    {
        // The log lives on this stack frame and its address goes through the walk as the
        // procedure's data, which is enough because the walk is over before this returns.
        WalkLog log{{}, stopAt};
        VqPDDocEnumFields(doc, terminalOnly, topLevelFirst, LogProc, &log);
        return log.names;
    }

    // The URL-encoded text written for a document.
    std::string UrlText(PDDoc doc, CosObj list, ASBool listedOnly, ASBool includeNoValue,
                        const char* extraName = nullptr)
    {
        const std::string path = NewPath();
        vqtest::PathNameHolder name(PathName(path));
        VqASFile file = nullptr;
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name.get(), kVqASFileModeWrite | kVqASFileModeCreate, &file), 0);
        // A raised error is caught here so that the file is closed in either case. It is checked
        // after that, and the text is read back once the file is closed.
        const ASErrorCode code = Raised([&] {
            if (extraName)
                VqPDDocExportFieldsURLEncodedWithName(doc, list, listedOnly, includeNoValue, file, extraName);
            else
                VqPDDocExportFieldsURLEncoded(doc, list, listedOnly, includeNoValue, file);
        });
        VqASFileClose(file);
        EXPECT_EQ(code, 0u);
        return ReadBytes(path);
    }

    // An array of name objects in doc.
    static CosObj Names(PDDoc doc, const std::vector<const char*>& names)
    {
        // Makes names, not strings, because the export reads a flat list of names as a choice of
        // fields. A string at the head of an inner array has another use, shown in the test of FDF
        // lists.
        const CosObj list = VqCosNewArray(doc->GetCosDoc(), 0, 0);
        for (std::size_t i = 0; i < names.size(); ++i)
            VqCosArrayPut(list, static_cast<ASInt32>(i), VqCosNewName(doc->GetCosDoc(), 0, A(names[i])));
        return list;
    }

    // Saves an FDF document to a file and opens it again, as a caller would.
    CosDoc SaveAndReopenFdf(CosDoc fdf)
    {
        // Takes over the document given: it is closed once saved, and neither it nor objects taken
        // from it may be used afterwards. The result is a new document read from the file.
        CosDocSaveParamsRec params = Params();
        params.header = "%FDF-1.2";
        const std::string path = NewPath();
        SaveAs(fdf, path, kCosSaveFullSave, params);
        VqCosDocClose(fdf);
        return TryOpenPath(path);
    }

    std::vector<PDDoc> pdDocs_;
};

TEST_F(FormsTest, FormWrittenByGhostscriptIsWalkedFilledSavedAndReadBack)
{
    PDDoc doc = OpenFixture();
    EXPECT_EQ(VqPDDocHasAcroForm(doc), 1);
    // The walk goes depth first and visits a parent ahead of its kids, so Address comes before
    // street and city. Asking for terminal fields drops Address alone.
    EXPECT_EQ(Walk(doc, 0, 0),
              (std::vector<std::string>{"(Name)", "(Name2)", "(Pass)", "(Address)", "(street)", "(city)"}));
    EXPECT_EQ(Walk(doc, 1, 0), (std::vector<std::string>{"(Name)", "(Name2)", "(Pass)", "(street)", "(city)"}));
    EXPECT_EQ(Value(doc, "Name2"), "(Bob & Carol)");
    EXPECT_EQ(Value(doc, "street"), "null");

    SetValue(doc, "Name", "Zoe");
    SetValue(doc, "street", "1 Rue de Rivoli");
    const std::string path = NewPath();
    SaveFull(doc, path);
    EXPECT_QPDF_CLEAN(path);

    // An outside reader sees the new values too.
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
        const std::string plain = NewPath();
        // The qdf form is uncompressed and keeps objects out of object streams, so the values can
        // be found by a plain text search.
        ASSERT_EQ(std::system(("qpdf --qdf --object-streams=disable '" + path + "' '" + plain + "'").c_str()), 0);
        const std::string text = ReadBytes(plain);
        EXPECT_NE(text.find("/V (Zoe)"), std::string::npos);
        EXPECT_NE(text.find("/V (1 Rue de Rivoli)"), std::string::npos);
    }

    PDDoc again = OpenPath(path);
    EXPECT_EQ(Value(again, "Name"), "(Zoe)");
    EXPECT_EQ(Value(again, "street"), "(1 Rue de Rivoli)");
    // City and Pass were not set, so their old values show that saving kept what was not touched.
    EXPECT_EQ(Value(again, "city"), "(Paris)");
    EXPECT_EQ(Value(again, "Pass"), "(secret)");
}

// Both directions of a shared prefix are tried: a sought name that goes on beyond a field's name,
// and one that ends before it. A comparison over the shorter length alone would return Name for
// "Name2".
TEST_F(FormsTest, NamesSharingAPrefixFindOnlyTheirOwnField)
{
    PDDoc doc = OpenFixture();
    struct Case {
        const char* sought;
        const char* found;  // partial name of the field found, or "-" for none
    } cases[] = {
        {"Name", "(Name)"},
        {"Name2", "(Name2)"},  // "Name" comes first and starts the sought name
        {"Nam", "-"},
        {"Name22", "-"},
        {"Address.city", "-"},  // partial names only
        {"city", "(city)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sought);
        const CosObj f = Field(doc, c.sought);
        EXPECT_EQ(CosObjIsNull(f) ? "-" : Name(f), c.found);
    }
    // Null arguments give null and a report and raise nothing. The count taken first keeps earlier
    // reports out of what is searched.
    const ASInt32 before = gBPErrors.GetCount();
    EXPECT_EQ(VqPDDocFindFieldByName(nullptr, "Name"), nullptr);
    EXPECT_EQ(VqPDDocFindFieldByName(doc, nullptr), nullptr);
    const auto reports = ReportsSince(before);
    EXPECT_TRUE(SawReason(reports, "Invalid PDDoc"));
    EXPECT_TRUE(SawReason(reports, "Invalid input parameter"));
}

TEST_F(FormsTest, FdfExportThenImportIntoAFreshCopyGivesTheSameValues)
{
    PDDoc source = OpenFixture();
    SetValue(source, "Name", "Zoe & Yann = 100%");
    // A field without a value ahead of others must not leave a gap that ends
    // the import.
    VqCosDictRemove(Field(source, "Name2"), A("V"));
    SetValue(source, "Pass", "hunter2");

    // A null list with listedOnly 0 stands for the whole form. The result is a document of its
    // own, which the caller has to close or hand on.
    const CosDoc exported = VqPDDocExportFieldsToFDF(source, CosObj{}, 0, 0, 0, 0, 0);
    const CosObj fdfFields = VqCosDictGet(VqCosDictGet(VqCosDocGetRoot(exported), A("FDF")), A("Fields"));
    // Name2 and street have no value and are left out entirely. Address has none either but is
    // written to hold its kid, so that city keeps its place in the tree.
    EXPECT_EQ(Describe(fdfFields), "[<</T (Name) /V (Zoe & Yann = 100%)>> <</T (Pass) /V (hunter2)>> "
                                   "<</T (Address) /Kids [<</T (city) /V (Paris)>>]>>]");
    const CosDoc fdf = SaveAndReopenFdf(exported);
    ASSERT_NE(fdf, nullptr);

    // The copy starts from the fixture's own values, so what matches the source afterwards can
    // only have come from the FDF.
    PDDoc copy = OpenFixture();
    EXPECT_EQ(VqPDDocImportFieldsFromFDF(copy, fdf), 1);
    EXPECT_EQ(Value(copy, "Name"), "(Zoe & Yann = 100%)");
    EXPECT_EQ(Value(copy, "Pass"), "(hunter2)");
    EXPECT_EQ(Value(copy, "Name2"), "(Bob & Carol)");  // not in the FDF: unchanged
}

TEST_F(FormsTest, FdfExportFlagsAndListsChooseWhatIsWritten)
{
    PDDoc doc = OpenForm(FormFile("[5 0 R 6 0 R 7 0 R 8 0 R]",
                                  {"<< /FT /Tx /T (a) /V (x) >>", "<< /FT /Tx /T (b) >>",
                                   "<< /FT /Tx /T (pw) /Ff 8192 /V (secret) /DV (d) >>",
                                   "<< /FT /Tx /T (c) /V /On /TU (tip) >>"})
                             .Bytes());
    const CosDoc cos = doc->GetCosDoc();
    // A list of keys starts with the field's name as a string, followed by the keys to write as
    // names. Such lists go into an outer array, one for each field.
    const CosObj keysOfC = VqCosNewArray(cos, 0, 0);
    VqCosArrayPut(keysOfC, 0, VqCosNewString(cos, 0, "c", 1));
    VqCosArrayPut(keysOfC, 1, VqCosNewName(cos, 0, A("TU")));
    VqCosArrayPut(keysOfC, 2, VqCosNewName(cos, 0, A("V")));
    const CosObj keyList = VqCosNewArray(cos, 0, 0);
    VqCosArrayPut(keyList, 0, keysOfC);
    const CosObj keysOfMissing = VqCosNewArray(cos, 0, 0);
    VqCosArrayPut(keysOfMissing, 0, VqCosNewString(cos, 0, "zz", 2));
    VqCosArrayPut(keysOfMissing, 1, VqCosNewName(cos, 0, A("V")));
    const CosObj missingList = VqCosNewArray(cos, 0, 0);
    VqCosArrayPut(missingList, 0, keysOfMissing);
    // Index 0 is never put and so names no field, which makes the keys that follow apply to the
    // whole form. This list is flat and is not wrapped in an outer array.
    const CosObj allKeys = VqCosNewArray(cos, 0, 0);
    VqCosArrayPut(allKeys, 1, VqCosNewName(cos, 0, A("DV")));
    // With listedOnly set, the listed fields are written in the order of the list; without it they
    // are the ones left out. A blanked password counts as having no value: it becomes () when
    // empty values are wanted and disappears when they are not, which is why pw is listed in the
    // third row but missing from its result.
    struct Case {
        const char* name;
        CosObj list;
        ASBool listedOnly, includeNoValue, blankPasswords;
        const char* fields;
    } cases[] = {
        {"whole form, no gaps", CosObj{}, 0, 0, 0, "[<</T (a) /V (x)>> <</T (pw) /V (secret)>> <</T (c) /V /On>>]"},
        {"whole form, empty values", CosObj{}, 0, 1, 1,
         "[<</T (a) /V (x)>> <</T (b) /V ()>> <</T (pw) /V ()>> <</T (c) /V /On>>]"},
        {"names listed", Names(doc, {"c", "a", "pw"}), 1, 0, 1, "[<</T (c) /V /On>> <</T (a) /V (x)>>]"},
        {"names left out", Names(doc, {"a", "c"}), 0, 1, 0, "[<</T (b) /V ()>> <</T (pw) /V (secret)>>]"},
        {"keys of one field", keyList, 1, 0, 0, "[<</TU (tip) /V /On>>]"},
        {"keys of a missing field", missingList, 1, 0, 0, "[]"},
        {"chosen keys of all", allKeys, 0, 0, 0, "[<<>> <<>> <</DV (d)>> <<>>]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosDoc fdf = VqPDDocExportFieldsToFDF(doc, c.list, c.listedOnly, c.includeNoValue, c.blankPasswords, 0, 0);
        EXPECT_EQ(Describe(VqCosDictGet(VqCosDictGet(VqCosDocGetRoot(fdf), A("FDF")), A("Fields"))), c.fields);
        VqCosDocClose(fdf);
    }
    // Neither an integer nor per-field key lists without listedOnly make sense as a choice, and
    // both raise. The flat list of keys above is accepted with the same flag.
    EXPECT_EQ(Raised([&] { VqPDDocExportFieldsToFDF(doc, VqCosNewInteger(cos, 0, 1), 0, 0, 0, 0, 0); }),
              kVqErrBadParameter);
    EXPECT_EQ(Raised([&] { VqPDDocExportFieldsToFDF(doc, keyList, 0, 0, 0, 0, 0); }), kVqErrBadParameter);

    // The unset members are zero from the braces. An encoding of 0 is reported but does not stop
    // the export, so there is still a document to close.
    ExportFDFParams params{};
    params.doc = doc;
    params.encoding = 0;
    const ASInt32 before = gBPErrors.GetCount();
    const CosDoc fdf = VqPDDocExportFieldsToFDFWithParams(params);
    EXPECT_TRUE(SawReason(ReportsSince(before), "PDDocEncoding is not supported."));
    EXPECT_TRUE(VqCosDictKnown(VqCosDocGetRoot(fdf), A("FDF")));
    VqCosDocClose(fdf);
}

// Tells apart the entries that are passed over, after which the import goes on, from the one that
// ends it. The return value says which happened.
TEST_F(FormsTest, ImportSkipsWhatIsNotAFieldEntryAndStopsAtAnEntryWithoutName)
{
    PDDoc doc = OpenFixture();
    const CosDoc fdf = VqCosDocCreate(0);
    const CosObj fdfDict = VqCosNewDict(fdf, 0, 0);
    VqCosDictPut(VqCosDocGetRoot(fdf), A("FDF"), fdfDict);
    const CosObj fields = VqCosNewArray(fdf, 0, 0);
    VqCosDictPut(fdfDict, A("Fields"), fields);
    // Appends an entry by inserting at the current length. A null name leaves T out altogether,
    // which is different from an empty one.
    auto entry = [&](const char* t, const char* v) {
        const CosObj e = VqCosNewDict(fdf, 0, 0);
        if (t)
            VqCosDictPut(e, A("T"), VqCosNewString(fdf, 0, t, static_cast<ASInt32>(std::strlen(t))));
        VqCosDictPut(e, A("V"), VqCosNewString(fdf, 0, v, static_cast<ASInt32>(std::strlen(v))));
        VqCosArrayInsert(fields, VqCosArrayLength(fields), e);
    };
    entry("Name", "one");
    VqCosArrayInsert(fields, VqCosArrayLength(fields), VqCosNewNull());
    VqCosArrayInsert(fields, VqCosArrayLength(fields), VqCosNewInteger(fdf, 0, 7));
    entry("Missing", "lost");
    // This entry stands behind the null, the integer and the unknown name, so its value arrives
    // only if the import went past all three.
    entry("Name2", "two");
    const ASInt32 before = gBPErrors.GetCount();
    EXPECT_EQ(VqPDDocImportFieldsFromFDF(doc, fdf), 1);
    EXPECT_TRUE(SawReason(ReportsSince(before), "Invalid PDField"));
    EXPECT_EQ(Value(doc, "Name"), "(one)");
    EXPECT_EQ(Value(doc, "Name2"), "(two)");

    // The second import meets the earlier entries again, then the one without a name. It returns 0
    // there and never reaches the entry for Pass, which keeps its old value.
    entry(nullptr, "nameless");
    entry("Pass", "never");
    EXPECT_EQ(VqPDDocImportFieldsFromFDF(doc, fdf), 0);
    EXPECT_EQ(Value(doc, "Pass"), "(secret)");
    VqCosDocClose(fdf);

    // A catalog without an FDF dictionary gives 0 as well and raises nothing.
    const CosDoc noFdf = VqCosDocCreate(0);
    EXPECT_EQ(VqPDDocImportFieldsFromFDF(doc, noFdf), 0);
    VqCosDocClose(noFdf);
}

TEST_F(FormsTest, UrlEncodedTextEscapesSeparatorsInNamesAndValues)
{
    // Object 6 is a parent with two kids and no value. The last field has the separators & and =
    // and the escape sign % in its name, so a reader of the text would split it wrongly if they
    // were written as they are.
    PDDoc doc = OpenForm(FormFile("[5 0 R 6 0 R 9 0 R]",
                                  {"<< /FT /Tx /T (a) /V (x) >>", "<< /T (p) /Kids [7 0 R 8 0 R] >>",
                                   "<< /T (k1) /V (1) /Parent 6 0 R >>", "<< /T (k2) /V /Two /Parent 6 0 R >>",
                                   "<< /FT /Tx /T (q&a=%) /V (1 + 1 = 2 & 50%) >>"})
                             .Bytes());
    // Kids are written ahead of their parent, so p= follows k2. A listed parent is written even
    // without a value, and leaving p out does not leave out its kids. A name listed twice is
    // written twice, in the order of the list. In q&a=% the three signs become %26, %3D and %25.
    struct Case {
        const char* name;
        CosObj list;
        ASBool listedOnly, includeNoValue;
        const char* extra;
        const char* text;
    } cases[] = {
        {"all fields", CosObj{}, 0, 0, nullptr, "a=x&k1=1&k2=Two&q%26a%3D%25=1%20%2B%201%20%3D%202%20%26%2050%25"},
        {"parent without value", CosObj{}, 0, 1, nullptr,
         "a=x&k1=1&k2=Two&p=&q%26a%3D%25=1%20%2B%201%20%3D%202%20%26%2050%25"},
        {"listed twice", Names(doc, {"k2", "a", "k2"}), 1, 0, nullptr, "k2=Two&a=x&k2=Two"},
        {"listed parent written empty", Names(doc, {"p"}), 1, 0, nullptr, "p="},
        {"left out", Names(doc, {"a", "p", "q&a=%"}), 0, 0, nullptr, "k1=1&k2=Two"},
        {"extra name", Names(doc, {"a"}), 1, 0, "sub mit", "a=x&sub%20mit="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlText(doc, c.list, c.listedOnly, c.includeNoValue, c.extra), c.text);
    }

    PDDoc empty = OpenForm(FormFile("[]", {}).Bytes());
    EXPECT_EQ(UrlText(empty, CosObj{}, 0, 0, "s"), "&s=");
    // With neither a field nor an extra name to write, the file stays empty.
    EXPECT_EQ(UrlText(empty, CosObj{}, 0, 0), "");

    // A zero byte inside a name or a value is written like any other byte.
    PDDoc zero = OpenForm(FormFile("[5 0 R]", {"<< /FT /Tx /T (n\\000m) /V (a\\000b) >>"}).Bytes());
    // The octal escapes put a real zero byte into the strings. Names and values must therefore be
    // handled by length, as a C string would end at "n" and "a".
    EXPECT_EQ(UrlText(zero, CosObj{}, 0, 0), "n%00m=a%00b");
}

TEST_F(FormsTest, UrlEncodedExportRaisesAFailedWrite)
{
    PDDoc doc = OpenFixture();
    const std::string path = NewPath();
    // Creates the file so that it can be opened for reading. A handle opened that way refuses the
    // first write, which gives a failure that does not depend on disk space.
    std::ofstream(path) << "";
    vqtest::PathNameHolder name(PathName(path));
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(nullptr, name.get(), kVqASFileModeRead, &file), 0);
    // The error has to reach the caller, who still owns the file and closes it afterwards.
    EXPECT_NE(Raised([&] { VqPDDocExportFieldsURLEncoded(doc, CosObj{}, 0, 0, file); }), 0u);
    VqASFileClose(file);

    // A document without an AcroForm raises too, unlike the field walk, which reports the same
    // condition and visits nothing.
    PDDoc noForm = OpenForm(vqtest::SmallFile().Section("/Root 1 0 R").Bytes());
    EXPECT_NE(Raised([&] { VqPDDocExportFieldsURLEncoded(noForm, CosObj{}, 0, 0, nullptr); }), 0u);
}

TEST_F(FormsTest, WalkStopsWhereTheProcedureSaysAndVisitsTopLevelFieldsFirstOnRequest)
{
    // One branch runs four levels deep, and the other has two kids of which b1 holds a number in
    // Kids where an array belongs.
    PDDoc doc = OpenForm(FormFile("[5 0 R 9 0 R]",
                                  {"<< /T (a) /Kids [6 0 R] >>", "<< /T (a1) /Kids [7 0 R] /Parent 5 0 R >>",
                                   "<< /T (a11) /Kids [8 0 R] /Parent 6 0 R >>", "<< /T (a111) /Parent 7 0 R >>",
                                   "<< /T (b) /Kids [10 0 R 11 0 R] >>", "<< /T (b1) /Kids 4 >>",
                                   "<< /T (b2) /Parent 9 0 R >>"})
                             .Bytes());
    EXPECT_EQ(Walk(doc, 0, 0), (std::vector<std::string>{"(a)", "(a1)", "(a11)", "(a111)", "(b)", "(b1)", "(b2)"}));
    // Stopping deep in the first branch ends the whole walk. If it ended that branch alone, b and
    // its kids would follow.
    EXPECT_EQ(Walk(doc, 0, 0, "(a111)"), (std::vector<std::string>{"(a)", "(a1)", "(a11)", "(a111)"}));
    // Having a Kids entry is enough to be no terminal field: b1 is left out although its number
    // leads to no kids.
    EXPECT_EQ(Walk(doc, 1, 0), (std::vector<std::string>{"(a111)", "(b2)"}));
    // The pass over the top level comes in addition to the full walk and not in place of part of
    // it, so a and b are handed to the procedure twice.
    EXPECT_EQ(Walk(doc, 0, 1), (std::vector<std::string>{"(a)", "(b)", "(a)", "(a1)", "(a11)", "(a111)", "(b)",
                                                         "(b1)", "(b2)"}));

    PDDoc noForm = OpenForm(vqtest::SmallFile().Section("/Root 1 0 R").Bytes());
    const ASInt32 before = gBPErrors.GetCount();
    EXPECT_EQ(VqPDDocHasAcroForm(noForm), 0);
    EXPECT_TRUE(Walk(noForm, 0, 0).empty());
    EXPECT_TRUE(SawReason(ReportsSince(before), "Interactive forms are not contain in this document"));
}

TEST_F(FormsTest, LoopingFieldTreeEndsEverywhere)
{
    // a's kid names a as its kid again; c and d are each other's parent.
    PDDoc doc = OpenForm(FormFile("[5 0 R 7 0 R]",
                                  {"<< /T (a) /Kids [6 0 R] /DV (da) >>",
                                   "<< /T (ab) /Kids [5 0 R 6 0 R] /Parent 5 0 R >>",
                                   "<< /T (c) /Parent 8 0 R >>", "<< /T (d) /Parent 7 0 R /Kids [7 0 R] >>"})
                             .Bytes());
    // Below ab both kids are already on the path, a above it and ab itself, so neither is entered
    // again. The field d is not in Fields and is reached only by going up from c, so it is not
    // visited.
    EXPECT_EQ(Walk(doc, 0, 0), (std::vector<std::string>{"(a)", "(ab)", "(c)"}));
    EXPECT_EQ(Walk(doc, 1, 0), (std::vector<std::string>{"(c)"}));
    CVqPDField c;
    c.SetCosObj(Field(doc, "c"));
    CosObj v;
    // The search for a value goes from c to d and back to c, where it must end without one. Flags
    // looked up the same way come out as 0.
    EXPECT_TRUE(CosObjIsNull(*VqPDFieldGetValue(&v, &c)));
    EXPECT_EQ(VqPDFieldGetFlags(&c, 1), 0);
    // A field needs a field type, its own or one from a parent, and this chain of parents has
    // none.
    EXPECT_EQ(VqPDFieldFromCosObj(c.GetCosObj()), nullptr);
    CVqPDField a;
    a.SetCosObj(Field(doc, "a"));
    EXPECT_EQ(VqPDFieldIsTerminal(&a), 1);
    // Setting flags also passes down to the kids, so here it runs into the same loop and has to
    // end.
    VqPDFieldSetFlags(&a, 1, 2);
    EXPECT_EQ(VqPDFieldGetFlags(&a, 1), 2);
    // The first reset takes the whole form and the second leaves out a name that does not occur,
    // so both go through the looping tree.
    VqPDDocResetFields(doc, CosObj{}, 0);
    VqPDDocResetFields(doc, Names(doc, {"zz"}), 0);
    EXPECT_EQ(Value(doc, "a"), "(da)");
    EXPECT_EQ(UrlText(doc, CosObj{}, 0, 1), "ab=&a=da&c=");
    EXPECT_EQ(UrlText(doc, Names(doc, {"zz"}), 0, 0), "ab=&a=da&c=");
    // Nothing is compared: the export has to come to an end and give a document that can be
    // closed.
    VqCosDocClose(VqPDDocExportFieldsToFDF(doc, CosObj{}, 0, 1, 0, 0, 0));
}

TEST_F(FormsTest, DeepFieldChainStopsAtTheDepthLimit)
{
    // The chain goes 20 levels beyond the limit, so it is cut off by the depth and not by running
    // out of kids.
    const int depth = kPDFieldMaxTreeDepth + 20;
    std::vector<std::string> objects;
    // Field i is object 5 + i, so its kid is object 6 + i. The last one has no Kids and ends the
    // chain.
    for (int i = 0; i < depth; ++i)
        objects.push_back("<< /T (n) " + (i + 1 < depth ? "/Kids [" + std::to_string(6 + i) + " 0 R]" : "") + " >>");
    PDDoc doc = OpenForm(FormFile("[5 0 R]", objects).Bytes());
    const ASInt32 before = gBPErrors.GetCount();
    // The top field is at level 0 and the one at the limit is still visited, which makes one field
    // more than the limit. What lies deeper is reported and left out.
    EXPECT_EQ(Walk(doc, 0, 0).size(), static_cast<std::size_t>(kPDFieldMaxTreeDepth + 1));
    EXPECT_TRUE(SawReason(ReportsSince(before), "Field tree is too deep."));
    VqPDDocResetFields(doc, CosObj{}, 0);
    // Each field is written as "n=" with & between them. Three fields would give "n=&n=&n=", 8
    // bytes, which is 3 * 3 - 1.
    EXPECT_EQ(UrlText(doc, CosObj{}, 0, 1).size(), 3u * (kPDFieldMaxTreeDepth + 1) - 1);
}

TEST_F(FormsTest, AcroFormIsMadeWhenMissingAndFieldsArraysMerge)
{
    PDDoc doc = OpenForm(vqtest::SmallFile().Section("/Root 1 0 R").Bytes());
    const CosDoc cos = doc->GetCosDoc();
    const CosObj acroForm = VqPDDocGetOrCreateAcroForm(doc);
    EXPECT_EQ(Describe(acroForm), "<<>>");
    // The second call must return the dictionary made by the first. A new one would lose the
    // fields entered in between.
    EXPECT_TRUE(VqCosObjEqual(VqPDDocGetOrCreateAcroForm(doc), acroForm));
    EXPECT_TRUE(CosObjIsNull(VqPDDocGetOrCreateAcroForm(nullptr)));

    auto fields = [&](std::vector<int> values, ASBool indirect) {
        const CosObj a = VqCosNewArray(cos, indirect, 0);
        for (std::size_t i = 0; i < values.size(); ++i)
            VqCosArrayPut(a, static_cast<ASInt32>(i), VqCosNewInteger(cos, 0, values[i]));
        return a;
    };
    // The form has no Fields yet, so this first array has nothing to be merged with. The two
    // refused calls after it must leave the form as it is, which the order checked at the end
    // confirms.
    EXPECT_EQ(VqPDDocMergeFieldsArray(acroForm, fields({1, 2}, 1)), 1);
    EXPECT_EQ(VqPDDocMergeFieldsArray(acroForm, fields({3}, 0)), 0);  // must be indirect
    EXPECT_EQ(VqPDDocMergeFieldsArray(VqCosNewInteger(cos, 0, 1), fields({3}, 1)), 0);
    EXPECT_EQ(VqPDDocMergeFieldsArray(acroForm, fields({3}, 1)), 1);
    // The old elements go ahead of the new ones, each inserted at the front.
    const CosObj merged = VqCosDictGet(acroForm, A("Fields"));
    std::string order;
    for (ASInt32 i = 0; i < VqCosArrayLength(merged); ++i)
        order += std::to_string(VqCosIntegerValue(VqCosArrayGet(merged, i)));
    // The new array is [3]. Putting 1 at its front gives [1 3], and 2 after that gives [2 1 3], so
    // old elements end up in reverse order.
    EXPECT_EQ(order, "213");
}

TEST_F(FormsTest, ResetGivesTerminalFieldsTheirDefaults)
{
    PDDoc doc = OpenForm(FormFile(
                             "[5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 11 0 R 13 0 R]",
                             {"<< /T (a) /V (x) /DV (da) >>", "<< /T (b) /V (y) /Opt [(o1) (o2)] >>",
                              "<< /T (c) /V (z) >>", "<< /T (grp) /V (g) /DV (dg) /Kids [10 0 R] >>",
                              "<< /T (w) /V (on) /DV (off) /Kids [12 0 R] >>",
                              "<< /T (other) /V (k) /Parent 8 0 R >>", "<< /T (e) /V (v) >>",
                              "<< /Subtype /Widget /Parent 9 0 R >>", "<< /T (f) /V (v) /Opt [] >>"})
                             .Bytes());
    // With the flag at 0 the names are the ones to spare, so the rest of the form is reset. Field
    // c has neither a default nor options and loses its value altogether.
    VqPDDocResetFields(doc, Names(doc, {"a", "b", "w"}), 0);
    EXPECT_EQ(Value(doc, "a"), "(x)");
    EXPECT_EQ(Value(doc, "b"), "(y)");
    EXPECT_EQ(Value(doc, "c"), "null");
    EXPECT_EQ(Value(doc, "other"), "(dg)");  // a kid inherits its parent's default
    EXPECT_EQ(Value(doc, "grp"), "(g)");     // its kid's name does not start with its own

    // With the flag at 1 just the listed names are reset. Field b has no DV, so the first of its
    // options is taken as the default.
    VqPDDocResetFields(doc, Names(doc, {"b", "w"}), 1);
    EXPECT_EQ(Value(doc, "b"), "(o1)");
    EXPECT_EQ(Value(doc, "w"), "(on)");  // widgets without a name are no candidates

    VqPDDocResetFields(doc, CosObj{}, 0);
    EXPECT_EQ(Value(doc, "a"), "(da)");
    // Without a list w is reset: its one kid is a widget without a name, so w still counts as
    // terminal. The kid of grp is a field of its own, so grp is a mere parent and keeps its value.
    EXPECT_EQ(Value(doc, "w"), "(off)");
    EXPECT_EQ(Value(doc, "grp"), "(g)");
    EXPECT_EQ(Value(doc, "f"), "null");  // an empty Opt offers no default
}

TEST_F(FormsTest, FieldPropertiesAreReadAndWritten)
{
    PDDoc doc = OpenFixture();
    CVqPDField pass;
    pass.SetCosObj(Field(doc, "Pass"));
    // The second argument chooses the entry: 1 reads the field flags in Ff and 0 the annotation
    // flags in F. Other numbers give 0 and a report.
    EXPECT_EQ(VqPDFieldGetFlags(&pass, 1), 8192);
    EXPECT_EQ(VqPDFieldGetFlags(&pass, 0), 4);
    EXPECT_EQ(VqPDFieldIsWidget(&pass), 1);
    // The name is a copy that the caller has to free. It is plain text without the parentheses
    // that Describe adds.
    char* name = VqPDFieldGetName(&pass);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Pass");
    VqASMemFree(name);
    const ASInt32 before = gBPErrors.GetCount();
    EXPECT_EQ(VqPDFieldGetFlags(&pass, 2), 0);
    EXPECT_TRUE(SawReason(ReportsSince(before), "Unkonw type of flags"));

    CVqPDField address;
    address.SetCosObj(Field(doc, "Address"));
    VqPDFieldSetFlags(&address, 1, 4096);
    VqPDFieldSetFlags(&address, 0, 2);  // Address is no annotation; its widgets are
    CVqPDField city;
    city.SetCosObj(Field(doc, "city"));
    EXPECT_EQ(VqPDFieldGetFlags(&city, 0), 2);
    EXPECT_FALSE(VqCosDictKnown(address.GetCosObj(), A("F")));
    // With its own entry gone, city must find the flags by going up to its parent.
    VqCosDictRemove(city.GetCosObj(), A("Ff"));
    EXPECT_EQ(VqPDFieldGetFlags(&city, 1), 4096);  // inherited from Address

    const CosDoc cos = doc->GetCosDoc();
    // Here 0 means success and 1 a refusal, the reverse of most calls in this file. Options have
    // to be an array, and an empty one is accepted.
    EXPECT_EQ(VqPDFieldSetOptions(&city, VqCosNewInteger(cos, 0, 1)), 1);
    EXPECT_EQ(VqPDFieldSetOptions(&city, VqCosNewArray(cos, 0, 0)), 0);
    EXPECT_EQ(Describe(VqCosDictGet(city.GetCosObj(), A("Opt"))), "[]");

    // The field made is memory of its own that the caller frees. The dictionary it refers to stays
    // with the document.
    PDField made = VqPDFieldFromCosObj(city.GetCosObj());  // FT comes from Address
    ASSERT_NE(made, nullptr);
    CosObj out;
    EXPECT_TRUE(VqCosObjEqual(*VqPDFieldGetCosObj(&out, made), city.GetCosObj()));
    EXPECT_EQ(VqPDFieldIsValid(made), 1);
    VqASMemFree(made);
    EXPECT_EQ(VqPDFieldFromCosObj(VqCosNewInteger(cos, 0, 1)), nullptr);
}

TEST_F(FormsTest, WidgetRotationColoursAndBorderAreRead)
{
    PDDoc doc = OpenFixture();
    const CosObj widget = Field(doc, "Name");
    EXPECT_STREQ(VqASAtomGetString(VqPDFieldGetRotationAtom(widget)), "90");
    // The colours start out with 9 in each place so that it shows which places are written. An RGB
    // colour fills three values and leaves the fourth alone.
    PDColorValue border{9, {9, 9, 9, 9}};
    PDColorValue background{9, {9, 9, 9, 9}};
    VqPDFieldGetMKColors(widget, &border, &background);
    EXPECT_EQ(border.space, 1);
    EXPECT_EQ(border.value[2], 0x10000);
    EXPECT_EQ(border.value[3], 9);
    EXPECT_EQ(background.value[0], 0x10000);
    PDBorderStyle style{};
    EXPECT_EQ(VqPDFieldGetBorderStyle(widget, &style), 1);
    EXPECT_EQ(style.style, 1);
    // Widths are in 16.16 fixed point, so a width of 2 is 0x20000.
    EXPECT_EQ(style.width, 2 * 0x10000);

    const CosDoc cos = doc->GetCosDoc();
    // A multiple of 90 is passed on as it stands, without bringing it into one turn, so 450 stays
    // 450 and -90 keeps its sign. The number 2147483610 is also a multiple, 90 * 23860929, and
    // fits in 32 bits, so its ten digits alone are what turn it into 0.
    struct Case {
        const char* name;
        const char* mk;  // a PDF dictionary body, parsed from a tiny file
        const char* atom;
    } cases[] = {
        {"quarter turn back", "/R -90", "-90"},
        {"not a quarter turn", "/R 45", "0"},
        {"beyond a full turn", "/R 450", "450"},
        {"real number", "/R 180.0", "180"},
        {"too long for the text", "/R 2147483610", "0"},
        {"no rotation", "/BC [0 1]", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CosDoc d = Open(vqtest::SmallFile().Object(5, std::string("<< /MK << ") + c.mk + " >> >>")
                                  .Section("/Root 1 0 R").Bytes());
        const CosObj w = VqCosDocGetObjByID(d, 5);
        EXPECT_STREQ(VqASAtomGetString(VqPDFieldGetRotationAtom(w)), c.atom);
        // One variable serves for both colours, so a write to either would show. Five of the rows
        // have no colour at all, and the last has a BC of two numbers.
        PDColorValue kept{7, {7, 7, 7, 7}};
        VqPDFieldGetMKColors(w, &kept, &kept);
        EXPECT_EQ(kept.space, 7);  // two components are no colour
    }
    // X is no known border style, and the call answers 0 for it. The same dictionary has no MK, so
    // its rotation falls back to 0.
    const CosObj bs = VqCosNewDict(cos, 0, 0);
    VqCosDictPut(bs, A("S"), VqCosNewName(cos, 0, A("X")));
    const CosObj dict = VqCosNewDict(cos, 0, 0);
    VqCosDictPut(dict, A("BS"), bs);
    EXPECT_EQ(VqPDFieldGetBorderStyle(dict, &style), 0);
    EXPECT_STREQ(VqASAtomGetString(VqPDFieldGetRotationAtom(dict)), "0");
}

}  // namespace
