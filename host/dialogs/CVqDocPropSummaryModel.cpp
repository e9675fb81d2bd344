/*
 * Reads a document's Info values, base URL and display facts into a model, lets dialogs edit the
 * text, and writes the differences back. Load fills the editable values and the custom list, then
 * takes a snapshot of both; Changed and Write compare against that snapshot, so Load has to come
 * first. CVqDocPropCustomValues holds a reference to a custom list and edits it in place, so its
 * additions and deletions reach the file when Write runs. Errors met while writing one entry are
 * caught there, and the remaining entries are still tried.
 */
#include "host/dialogs/CVqDocPropSummaryModel.h"

#include <algorithm>
#include <iterator>

#include "core/hft/VqHFTCall.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/CVqDocPropFacts.h"
#include "host/dialogs/VqDocPropText.h"

namespace {

using namespace vq::hft;

constexpr const char* kStandardKeys[] = {"Title",   "Author",   "Subject",      "Keywords", "Creator",
                                         "Producer", "CreationDate", "ModDate", "Trapped"};
// Indexed by Field, so the order must match kTitle to kKeywords. kBaseUrl follows them in the enum
// and ends the loops over this table, because the base URL lives in the catalog and not in Info.
constexpr const char* kFieldKeys[] = {"Title", "Author", "Subject", "Keywords"};

CosObj InfoOf(PDDoc doc) { return VqCosDocGetInfoDict(VqPDDocGetCosDoc(doc)); }
CosObj CatalogOf(PDDoc doc) { return VqCosDocGetRoot(VqPDDocGetCosDoc(doc)); }

// Carries the dictionary and the target list through the enumeration's single clientData pointer.
struct CustomReader {
    CosObj info;
    DocPropCustomList* list;
};

// The value is read again by name instead of from the second argument, so custom values pass
// through the same ReadInfoText as the standard ones. An error becomes a false result and does not
// leave the callback; entries already pushed stay in the list.
ASBool ReadCustomEntry(CosObj key, CosObj, void* clientData)
{
    auto* reader = static_cast<CustomReader*>(clientData);
    try {
        const char* name = VqASAtomGetString(VqCosNameValue(key));
        if (name && !IsStandardInfoKey(name))
            reader->list->push_back({name, ReadInfoText(reader->info, name)});
        return true;
    } catch (...) {
        return false;
    }
}

// An Info value through the document layer, which makes the Info dictionary
// when the file has none; an empty value removes the key.
void WriteInfoValue(PDDoc doc, const std::string& key, const std::string& value)
{
    try {
        if (value.empty()) {
            const CosObj info = InfoOf(doc);
            const ASAtom atom = VqASAtomFromString(key.c_str());
            // A file may have no Info dictionary, so the type is checked before the key is looked
            // up; removing a key then does nothing.
            if (VqCosObjGetType(info) == CosDict && VqCosDictKnown(info, atom))
                VqCosDictRemove(info, atom);
            return;
        }
        const std::string bytes = Utf8ToPdfText(value);
        // The size goes along with the bytes because PDF text in UTF-16 can hold zero bytes, which
        // would end a plain C string early.
        VqPDDocSetInfo(doc, key.c_str(), bytes.data(), static_cast<ASInt32>(bytes.size()));
    } catch (...) {
    }
}

}  // namespace

// The match is exact, including case: "Title" is standard, while "title" counts as a custom key.
bool IsStandardInfoKey(const std::string& key)
{
    return std::any_of(std::begin(kStandardKeys), std::end(kStandardKeys),
                       [&](const char* k) { return key == k; });
}

std::string GetCustomSummary(const DocPropCustomList& list)
{
    std::string text;
    for (const DocPropCustomValue& entry : list)
        text += entry.name + ": " + entry.value + ", ";
    // Drops the separator after the last entry: a=1 and b=2 give "a: 1, b: 2, " with 12
    // characters, cut to 10. An empty list gives empty text, which the size check leaves alone.
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text;
}

bool CVqDocPropSummaryModel::Load(PDDoc doc, ASInt32 firstVisible, ASInt32 units)
{
    if (!doc)
        return false;
    mLoaded = true;
    // Each step catches its own errors: what could be read is shown.
    try {
        const CosObj info = InfoOf(doc);
        for (int i = 0; i < kBaseUrl; ++i)
            mValues[i] = ReadInfoText(info, kFieldKeys[i]);
        const CosObj catalog = CatalogOf(doc);
        const ASAtom uri = VqASAtomFromString("URI");
        if (VqCosObjGetType(catalog) == CosDict && VqCosDictKnown(catalog, uri))
            mValues[kBaseUrl] = ReadInfoText(VqCosDictGet(catalog, uri), "Base");
        creator = ReadInfoText(info, "Creator");
        producer = ReadInfoText(info, "Producer");
        created = ReadInfoText(info, "CreationDate");
        modified = ReadInfoText(info, "ModDate");
        if (VqCosObjGetType(info) == CosDict) {
            CustomReader reader{info, &mCustom};
            VqCosObjEnum(info, &ReadCustomEntry, &reader);
        }
    } catch (...) {
    }
    // The snapshot is taken after the catch, so a value that could not be read is equal on both
    // sides and Write leaves its entry in the file untouched.
    std::copy(std::begin(mValues), std::end(mValues), std::begin(mRead));
    mCustomRead = mCustom;
    path = DocumentDisplayPath(doc);
    fileName = DocumentFileName(path);
    fileSize = GetFileSizeText(path);
    version = GetPdfVersionText(doc);
    try {
        pageCount = VqPDDocGetNumPages(doc);
    } catch (...) {
        pageCount = 0;
    }
    // The inner max keeps the upper bound at 0 when there are no pages, since clamp needs bounds
    // in order. With 10 pages, a firstVisible of 12 becomes page index 9.
    pageSize = GetPageSizeText(doc, std::clamp<ASInt32>(firstVisible, 0, std::max<ASInt32>(pageCount - 1, 0)), units);
    try {
        mEditable = (VqPDDocGetPermissions(doc) & 0x20) != 0;
    } catch (...) {
        mEditable = false;
    }
    return true;
}

bool CVqDocPropSummaryModel::Changed() const
{
    return !std::equal(std::begin(mValues), std::end(mValues), std::begin(mRead)) || mCustom != mCustomRead;
}

bool CVqDocPropSummaryModel::Write(PDDoc doc) const
{
    if (!doc || !mLoaded)
        return false;
    // A document that may not be edited also reports true, so the result does not tell the caller
    // whether anything was written.
    if (!mEditable || !Changed())
        return true;
    // The properties are written with no undo step.
    CVqAVUndoManager::NoteChangedOutside(VqPDDocGetCosDoc(doc));
    for (int i = 0; i < kBaseUrl; ++i)
        if (mValues[i] != mRead[i])
            WriteInfoValue(doc, kFieldKeys[i], mValues[i]);
    if (mValues[kBaseUrl] != mRead[kBaseUrl]) {
        try {
            const CosObj catalog = CatalogOf(doc);
            const ASAtom uriKey = VqASAtomFromString("URI");
            // A new URL keeps an existing URI dictionary and replaces its Base; a missing one, or
            // an entry of another type, gives way to a new dictionary. An emptied URL removes the
            // whole URI entry from the catalog.
            if (!mValues[kBaseUrl].empty()) {
                CosObj uri = VqCosDictGet(catalog, uriKey);
                if (VqCosObjGetType(uri) != CosDict) {
                    uri = VqCosNewDict(VqPDDocGetCosDoc(doc), false, 1);
                    VqCosDictPut(catalog, uriKey, uri);
                }
                WriteInfoText(uri, mValues[kBaseUrl], "Base");
            } else if (VqCosDictKnown(catalog, uriKey)) {
                VqCosDictRemove(catalog, uriKey);
            }
        } catch (...) {
        }
    }
    // A custom entry the user deleted leaves the file too; one left as it
    // was is not written again.
    for (const DocPropCustomValue& old : mCustomRead) {
        // Kept is decided by name alone. An entry deleted and added again under the same name with
        // another value is not removed here; the loop below writes it as a change.
        const bool kept = std::any_of(mCustom.begin(), mCustom.end(),
                                      [&](const DocPropCustomValue& c) { return c.name == old.name; });
        if (!kept)
            WriteInfoValue(doc, old.name, std::string());
    }
    for (const DocPropCustomValue& entry : mCustom) {
        const auto old = std::find_if(mCustomRead.begin(), mCustomRead.end(),
                                      [&](const DocPropCustomValue& c) { return c.name == entry.name; });
        if (old == mCustomRead.end() || old->value != entry.value)
            WriteInfoValue(doc, entry.name, entry.value);
    }
    return true;
}

int CVqDocPropCustomValues::Find(const std::string& name) const
{
    for (std::size_t i = 0; i < mList.size(); ++i)
        if (mList[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// A listed name turns the button into "Change" and enables both buttons whatever the value is. An
// unlisted name needs a value before it can be added, and has nothing to delete.
void CVqDocPropCustomValues::NameChanged(const std::string& name, const std::string& value)
{
    if (Find(name) >= 0) {
        mButtons.change = true;
        mButtons.addEnabled = true;
        mButtons.deleteEnabled = true;
    } else {
        mButtons.deleteEnabled = false;
        mButtons.change = false;
        mButtons.addEnabled = !name.empty() && !value.empty();
    }
}

// With both boxes filled, this enables only the add button: whether Delete is enabled and which
// caption shows depends on the name, so they stay as they were.
void CVqDocPropCustomValues::ValueChanged(const std::string& name, const std::string& value)
{
    if (name.empty() || value.empty()) {
        mButtons.addEnabled = false;
        mButtons.deleteEnabled = false;
    } else {
        mButtons.addEnabled = true;
    }
}

// An index outside the list, such as -1 for no selection, leaves the boxes' text and the buttons
// as they are.
void CVqDocPropCustomValues::RowSelected(int index, std::string& name, std::string& value)
{
    if (index < 0 || index >= static_cast<int>(mList.size()))
        return;
    mButtons.change = true;
    mButtons.deleteEnabled = true;
    name = mList[static_cast<std::size_t>(index)].name;
    value = mList[static_cast<std::size_t>(index)].value;
}

// With only a=1 listed, "a" and "2" change that entry and return row 0, while "b" and "3" append
// and return row 1. If a name is listed more than once, all its entries get the value and the
// first row is returned.
int CVqDocPropCustomValues::AddOrChange(const std::string& name, const std::string& value)
{
    const int first = Find(name);
    if (first >= 0) {
        for (DocPropCustomValue& entry : mList)
            if (entry.name == name)
                entry.value = value;
        return first;
    }
    if (name.empty() || value.empty())
        return -1;
    mList.push_back({name, value});
    mButtons.change = true;
    mButtons.deleteEnabled = true;
    return static_cast<int>(mList.size()) - 1;
}

// The returned row is the index before erasing, so later rows have moved up by one. The caption
// goes back to "Add".
int CVqDocPropCustomValues::Delete(const std::string& name)
{
    const int first = Find(name);
    if (first < 0)
        return -1;
    mList.erase(mList.begin() + first);
    mButtons.deleteEnabled = false;
    mButtons.change = false;
    return first;
}
