#pragma once
// The link action of a mark: one action of the document layer with the
// fields decoded from it (target page, fit type, destination rectangle,
// zoom, target text, destination name). Builds URI, GoTo, GoToR and Launch
// actions in the document it is bound to, rewrites the target of an
// existing action and rebuilds a GoTo destination against the document that
// holds it. File names are written with '/', a '\' being read as a
// separator too; relative names stay relative.
//
// The makers, Load, Attach, SetTarget and RebuildGoTo catch what the
// services raise and answer false (the makers keep the error's message);
// SetDestName, MakeFileSpec, PutDestination and PutRemoteDestination let
// it reach the caller.

#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

// Fit codes: 0 XYZ without zoom, 1 XYZ with zoom, 2 FitH, 3 FitV, 4 Fit,
// 5 FitB, 6 FitR, 7 FitBH, 8 FitBV.
inline constexpr int kFitTypeCount = 9;
extern const char* const kFitTypeNames[kFitTypeCount];
// No zoom given.
inline constexpr ASFixed kNoZoom = static_cast<ASFixed>(0x80000000u);

// The code of a fit type: the first name that matches; XYZ is 1 with a zoom
// and 0 without; an unknown name gives 0.
int DestFitTypeCode(ASAtom fitType, ASFixed zoom);

// Writes D = [page /Name parameters...] into an action dictionary (an
// indirect array in doc); zoom in percent, ignored for code 0.
void PutDestination(PDDoc doc, CosObj action, ASInt32 page, int fitCode, double zoomPercent, ASFixed left,
                    ASFixed top, ASFixed right, ASFixed bottom);
// The same, then F = fileSpec.
void PutRemoteDestination(PDDoc doc, CosObj action, ASInt32 page, int fitCode, double zoomPercent, ASFixed left,
                          ASFixed top, ASFixed right, ASFixed bottom, CosObj fileSpec);

class CBPAction {
public:
    explicit CBPAction(PDDoc doc = nullptr);
    explicit CBPAction(PDAction action);
    CBPAction(const CBPAction&) = delete;
    CBPAction& operator=(const CBPAction&) = delete;

    // Holds action from now on with the fields reset; a valid action binds
    // the document that holds it and is decoded.
    bool Attach(PDAction action, PDDoc doc);
    bool IsValid() const;
    ASAtom GetSubtype() const;
    PDAction GetAction() const { return mAction; }
    PDDoc GetDocument() const { return mDoc; }

    bool SetRect(ASFixed left, ASFixed top, ASFixed right, ASFixed bottom);
    ASFixedRect GetRect() const { return mRect; }
    // false outside 0..8; code 0 also drops the zoom.
    bool SetFitType(int code);
    ASAtom GetFitType() const { return mFitType; }
    // false when the factor is not above 0 (1.0 is 100 %).
    bool SetZoom(float factor);
    ASFixed GetZoom() const { return mZoom; }
    ASInt32 GetPage() const { return mPage; }
    const std::string& GetTarget() const { return mTarget; }
    bool IsNamed() const { return mNamed; }
    const std::string& GetDestName() const { return mDestName; }
    const std::string& GetErrorText() const { return mErrorText; }

    bool MakeURI(const std::string& address);
    // A GoTo to page pageIndex of the bound document with the fit type,
    // rectangle (the page's media box when all zero) and zoom.
    bool MakeGoToPage(ASInt32 pageIndex);
    bool MakeGoToNamed(const std::string& name);
    // A Filespec dictionary (direct) with F = fileName, '\' turned into '/'.
    CosObj MakeFileSpec(std::string fileName) const;
    bool MakeGoToRPage(const std::string& fileName, ASInt32 page);
    bool MakeGoToRNamed(const std::string& fileName, const std::string& destName);
    bool MakeGoToRFromPath(VqASPathName path, ASInt32 page, VqASPathName relativeTo);
    bool MakeGoToRNamedFromPath(VqASPathName path, const std::string& destName, VqASPathName relativeTo);
    bool MakeLaunch(const std::string& fileName);

    // Retargets a SubmitForm, URI, GoToR or Launch action.
    bool SetTarget(const std::string& text);
    // Renames the destination of a named GoTo or GoToR.
    bool SetDestName(const std::string& name);
    // Decodes the held action into the fields.
    bool Load();
    // Makes a GoTo's destination anew against a page of the bound document;
    // true and nothing done for other subtypes.
    bool RebuildGoTo();

private:
    void ResetFields();
    void KeepError(const CVqException& e);
    // The destination array of the fields' page, fit type, rectangle, zoom.
    CosObj DestinationArray(CosDoc cos, ASInt32 page, bool indirect) const;

    PDAction mAction{};
    PDDoc mDoc = nullptr;
    ASAtom mFitType = ASAtomNull;
    ASFixed mZoom = kNoZoom;
    ASFixedRect mRect{};
    ASInt32 mPage = 0;
    std::string mTarget;
    bool mNamed = false;
    std::string mDestName;
    std::string mErrorText;
};

}  // namespace marks
