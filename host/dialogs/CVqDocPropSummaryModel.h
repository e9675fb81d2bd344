#pragma once
// The Summary tab of the document properties without its windows: the Info
// values and the base URL it edits, the custom Info entries, the facts it
// shows, and what OK writes. Only what the user changed is written: a field
// whose text is what was read, and a custom entry left as it was, stay as
// they are in the file, bytes and all.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

// One custom Info entry: the key and its value as text.
struct DocPropCustomValue {
    std::string name;
    std::string value;
    bool operator==(const DocPropCustomValue&) const = default;
};
using DocPropCustomList = std::vector<DocPropCustomValue>;

// The Info keys that are never custom entries.
bool IsStandardInfoKey(const std::string& key);
// "name: value, name: value"; empty for an empty list.
std::string GetCustomSummary(const DocPropCustomList& list);

class CVqDocPropSummaryModel {
public:
    enum Field : int { kTitle = 0, kAuthor, kSubject, kKeywords, kBaseUrl, kFieldCount };

    // Reads doc; false without one (the model stays empty). firstVisible is
    // the page whose size is shown; units the preference
    // "kPrefAppDefaultUnits".
    bool Load(PDDoc doc, ASInt32 firstVisible = 0, ASInt32 units = 0);

    // The five editable values as the user left them.
    std::string& Value(Field field) { return mValues[field]; }
    const std::string& Value(Field field) const { return mValues[field]; }
    DocPropCustomList& Custom() { return mCustom; }
    const DocPropCustomList& Custom() const { return mCustom; }
    // False when the permissions lack 0x20 (change document properties).
    bool Editable() const { return mEditable; }
    // Some value or custom entry differs from what was read.
    bool Changed() const;

    // Writes each field and custom entry that differs from what was read (an
    // empty value removes its key, a custom entry no longer listed is
    // removed). False (nothing written) without a document; true otherwise,
    // also when there was nothing to write.
    bool Write(PDDoc doc) const;

    // What the General group shows.
    std::string creator;
    std::string producer;
    std::string created;   // raw PDF date texts; FormatDocDate shows them
    std::string modified;
    std::string path;      // the display path of the file
    std::string fileName;
    std::string fileSize;
    std::string version;
    std::string pageSize;
    ASInt32 pageCount = 0;

private:
    std::string mValues[kFieldCount];
    std::string mRead[kFieldCount];
    DocPropCustomList mCustom;
    DocPropCustomList mCustomRead;
    bool mEditable = false;
    bool mLoaded = false;
};

// The "Custom Values" dialog's logic over the Summary tab's list, which it
// edits in place. Names compare exactly (case matters).
class CVqDocPropCustomValues {
public:
    explicit CVqDocPropCustomValues(DocPropCustomList& list) : mList(list) {}

    // The two buttons: "Add" or "Change" (button 1074) and "Delete".
    struct Buttons {
        bool addEnabled = false;
        bool deleteEnabled = false;
        bool change = false;  // the caption is "Change", else "Add"
    };
    const Buttons& State() const { return mButtons; }

    // Index of the first entry named name; -1 when none.
    int Find(const std::string& name) const;
    // The text of the name box or of the value box changed.
    void NameChanged(const std::string& name, const std::string& value);
    void ValueChanged(const std::string& name, const std::string& value);
    // A row was selected: its entry fills the boxes.
    void RowSelected(int index, std::string& name, std::string& value);
    // Changes every entry of a listed name, else appends one; the row that
    // shows it. -1 (nothing done) for an empty name or value.
    int AddOrChange(const std::string& name, const std::string& value);
    // Removes the first entry named name; its row, -1 when none.
    int Delete(const std::string& name);

private:
    DocPropCustomList& mList;
    Buttons mButtons;
};
