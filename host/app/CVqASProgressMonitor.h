#pragma once
// The progress state of a viewer document, and the monitor record through
// which long operations (a save, a plug-in's work) report on it. The record's
// seven procedures act on the state of the document that is active when they
// are called, whatever record they were reached through, and ignore their
// client data; the status bar shows the active document's state while it is
// in progress.

#include <string>

#include "core/hft/VqTypes.h"

class CVqASProgressMonitor {
public:
    CVqASProgressMonitor();
    CVqASProgressMonitor(const CVqASProgressMonitor&) = delete;
    CVqASProgressMonitor& operator=(const CVqASProgressMonitor&) = delete;

    ASProgressMonitor Record() { return &mRecord; }

    bool InProgress() const { return mInProgress; }
    ASInt32 Duration() const { return mDuration; }
    ASInt32 Value() const { return mValue; }
    const std::string& Text() const { return mText; }
    // Set: the element shows the text alone, without the bar.
    bool TextOnly() const { return mTextOnly; }
    void SetTextOnly(bool textOnly) { mTextOnly = textOnly; }
    bool Infinite() const { return mInfinite; }
    void SetInfinite(bool infinite) { mInfinite = infinite; }

    // The record's procedures.
    static ASBool Begin(void* clientData);
    static void End(void* clientData);
    static void SetDuration(ASInt32 duration, void* clientData);
    static void SetValue(ASInt32 value, void* clientData);
    // -1 while the active document is not in progress.
    static ASInt32 GetDuration(void* clientData);
    static ASInt32 GetValue(void* clientData);
    // Kept only when it fits in the status bar's element; a longer text
    // leaves the one before.
    static void SetText(ASText text, void* clientData);

private:
    ASProgressMonitorRec mRecord;
    ASInt32 mDuration = 0;
    ASInt32 mValue = 0;
    bool mInProgress = false;
    std::string mText;
    bool mTextOnly = false;
    bool mInfinite = false;
};
