#pragma once
// Makes the actions of links: a go-to in this document, a go-to into another
// file (by page or by name), a go-to by name and a web address; and checks
// an action: where it goes, and by which name. The links
// plug-in and the optimizer's link checks share it (library
// vq_action_maker). Every Create answers whether an action was made; on a
// failure the maker keeps the error's text and no new action.

#include <string>

#include "core/hft/VqTypes.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"

class CActionMaker {
public:
    // The zoom of CreateGoToR that means "none" (a null in the array).
    static constexpr ASFixed kNoZoom = static_cast<ASFixed>(0x80000000u);

    void SetDocument(PDDoc doc) { mDoc = doc; }
    void SetAction(PDAction action) { mAction = action; }
    PDAction GetAction() const { return mAction; }
    // The action's S; ASAtomNull when it has none.
    ASAtom GetSubtype() const;
    // The action's URI string; "" when it is not a string.
    std::string GetURI() const;
    const std::string& ErrorText() const { return mError; }

    // Checks of the action set (the optimizer's link checks).
    // False for the null action, else whether the core takes it for one.
    bool IsValid() const;
    // The zero-based page of a GoTo or GoToR action's destination resolved
    // in the maker's document; -1 when it does not resolve or for other
    // subtypes; 0 for an action that is not valid.
    ASInt32 GetDestPageIndex() const;
    // The page a destination (an array, or a name or string looked up in
    // doc's named destinations) leads to; -1 when it leads nowhere.
    static ASInt32 DestPageIndex(PDDoc doc, CosObj dest);
    // The name the action goes to: the action itself when it is a bare
    // name or string, or the name or string D of a GoTo or GoToR; "" for
    // any other.
    std::string GetDestName() const;
    // The name of a destination given as a name or a string; "" otherwise.
    static std::string DestNameOf(CosObj dest);

    // page is zero-based; an all-zero rect stands for the page's media box.
    bool CreateGoTo(ASInt32 page, ASAtom fitType, ASFixed zoom, const ASFixedRect& rect);
    // D is [page /fitType params]: the rectangle's parameters for the fit
    // type, or nulls without a rectangle (zoom kNoZoom: a null zoom).
    bool CreateGoToR(CBPFileSpec& target, ASInt32 page, ASAtom fitType, ASFixed zoom, const ASFixedRect* rect,
                     CBPFileSpec& own);
    // {S GoTo, D (name)}.
    bool CreateNamedGoTo(const char* name);
    // {S GoToR, F target, D (name)}.
    bool CreateGoToRNamed(CBPFileSpec& target, const char* name, CBPFileSpec& own);
    // White space around the address is dropped; an empty address makes
    // nothing.
    bool CreateURIAction(const char* text);

private:
    bool Fail(const CVqException& e);
    CosObj FileSpecOf(CBPFileSpec& target);

    PDDoc mDoc = nullptr;
    PDAction mAction{};
    std::string mError;
};
