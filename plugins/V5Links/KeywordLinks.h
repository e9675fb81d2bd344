#pragma once
// The commands of the keyword links window on the active document, without
// the window: Find Next, Create, Create All, a changed find text and Close.
// The window writes its fields into the cab first.

#include "core/hft/VqTypes.h"

namespace v5links {

class KeywordLinksController {
public:
    // cab: the keyword settings; null makes and owns one.
    explicit KeywordLinksController(ASCab cab);
    ~KeywordLinksController();
    KeywordLinksController(const KeywordLinksController&) = delete;
    KeywordLinksController& operator=(const KeywordLinksController&) = delete;

    ASCab Cab() const { return mCab; }
    // The next occurrence, shown and flashed, wrapping at the end; an alert
    // when there is none. True when one was found.
    bool FindNext();
    // Links the occurrence shown; refused (false) without one, or when it
    // was found in another document than the active one.
    bool Create();
    // Links every occurrence of the active document in reading order.
    void CreateAll();
    void FindTextChanged();
    // Stops a running search at its next page.
    void Close();
    bool CanCreate() const;
    bool Running() const { return mRunning; }
    ASInt32 SearchPage() const { return mSearchPage; }
    ASInt32 HitWordIndex() const { return mHitWordIndex; }

    // A document closing takes its occurrence along.
    static void DocWillClose(PDDoc doc, void* data);

private:
    ASCab mCab;
    bool mOwnsCab = false;
    bool mRunning = false;
    bool mRegistered = false;
    ASInt32 mHitWordIndex = -1;
    ASInt32 mSearchPage = 0;
    PDDoc mSearchDoc = nullptr;
};

}  // namespace v5links
