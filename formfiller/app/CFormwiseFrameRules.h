#pragma once
// What the form filler's frame decides without a window: where each command
// goes and when it is enabled, the page box's typed text, the zoom slider's
// buttons, the colour scheme taken over from the main program, the help
// file's place and whether a document without fields is offered to the main
// program.

#include <optional>
#include <string>

#include "platform/ui/model/VqUiColorScheme.h"

// The frame's commands, by the ids its ribbon, menus and keys send.
enum FormwiseCommand : int {
    kFwCmdAbout = 32772,
    kFwCmdWindowList = 32825,
    kFwCmdOptions = 32847,
    kFwCmdLookFirst = 32871,  // Office 2000 ...
    kFwCmdLookBlue = 32876,
    kFwCmdLookLast = 32878,   // ... Aqua; 32879 Silver is reached only as a stored value
    kFwCmdLookSilver = 32879,
    kFwCmdSaveGroupFirst = 32859,
    kFwCmdOpenForEditing = 32868,
    kFwCmdSend = 32869,
    kFwCmdMail = 32870,
    kFwCmdToolFirst = 32860,
    kFwCmdHand = 32861,
    kFwCmdCopyText = 32862,
    kFwCmdZoomTools = 32863,
    kFwCmdZoomIn = 32864,
    kFwCmdZoomOut = 32865,
    kFwCmdEditFields = 32866,
    kFwCmdEditFormFields = 32867,
    kFwCmdSlider = 32901,
    kFwCmdZoomButton = 32902,
    kFwCmdZoomTo = 32903,
    kFwCmdFormDataFirst = 32904,
    kFwCmdImport = 32905,
    kFwCmdExport = 32906,
    kFwCmdReset = 32907,
    kFwCmdShowFields = 32908,
    kFwCmdShowBookmarks = 32909,
    kFwCmdFit = 32910,
    kFwCmdActualSize = 32911,
    kFwCmdFitPage = 32912,
    kFwCmdFitWidth = 32913,
    kFwCmdZoom1600 = 32914,
    kFwCmdZoom12 = 32924,
    kFwCmdFind = 32925,
    kFwCmdLayoutFirst = 32926,
    kFwCmdSingle = 32927,
    kFwCmdContinuous = 32928,
    kFwCmdFacing = 32929,
    kFwCmdFacingContinuous = 32930,
    kFwCmdRotateFirst = 32931,
    kFwCmdRotateRight = 32932,
    kFwCmdRotateLeft = 32933,
    kFwCmdFirstPage = 32935,
    kFwCmdNextPage = 32936,
    kFwCmdPreviousPage = 32937,
    kFwCmdLastPage = 32938,
    kFwCmdPageBox = 32939,
    kFwCmdNextView = 32940,
    kFwCmdPreviousView = 32941,
    kFwCmdFieldToolFirst = 32947,
    kFwCmdTextField = 32948,
    kFwCmdCheckBox = 32949,
    kFwCmdRadioButton = 32950,
    kFwCmdComboBox = 32951,
    kFwCmdListBox = 32952,
    kFwCmdPushButton = 32953,
    kFwCmdDocumentScripts = 32954,
    kFwCmdConsole = 32955,
    kFwCmdStickyNote = 32956,
    kFwCmdHighlightTools = 32957,
    kFwCmdHighlight = 32958,
    kFwCmdCrossOut = 32959,
    kFwCmdUnderline = 32960,
    kFwCmdTypewriter = 32961,
    kFwCmdStatusBar = 59393,
    kFwCmdOpen = 57601,
    kFwCmdClose = 57602,
    kFwCmdSave = 57603,
    kFwCmdSaveAs = 57604,
    kFwCmdPrint = 57607,
    kFwCmdEditFirst = 57632,
    kFwCmdCopy = 57634,
    kFwCmdUndo = 57643,
    kFwCmdEditLast = 57644,
    kFwCmdHelp = 57664,
    kFwCmdExit = 57665,
    kFwCmdRecentFirst = 57616,  // the recent-file list's first entry
};

// Who handles a command: the frame itself, the form view of the active
// child, or the application object; None for ids nobody takes.
enum class FormwiseRoute { None, Frame, ActiveChild, Application };
FormwiseRoute FormwiseRouteOf(int command);

// What a command's update rule needs of the frame.
struct FormwiseFrameState {
    bool viewWindow = false;  // the active child's form view has a window
    int look = kFwCmdLookBlue;
};
struct FormwiseCommandState {
    bool enabled = false;
    bool checked = false;
};
// The frame's update rules: About always; the looks with a mark on the
// current one; the view's commands and the slider only while a form view
// has a window (the view's own rules narrow them further). Nullopt for
// commands whose state is left as it is.
std::optional<FormwiseCommandState> FormwiseFrameUpdate(int command, const FormwiseFrameState& state);

// The page number typed into the page box ("7", "15 of 20", "(3)"), or 0
// or less when the text names none; labelNumber is the label shown for the
// current page (-1: none), currentPage its index.
int FormwisePageFromBoxText(const std::string& text, int labelNumber, int currentPage);
// The page index a typed text goes to in a document of pageCount pages, or
// nullopt when it stays.
std::optional<int> FormwiseTypedPageIndex(const std::string& text, int currentPage, int pageCount);
// The page box's text: "3 of 10".
std::string FormwisePageBoxText(int currentPage, int pageCount);

// The zoom after the slider's part acted at zoom percent: the buttons step
// along the slider's step table by whole percents, a thumb move takes the
// position's zoom; nullopt when nothing changes. part: 0 thumb, 2 zoom-in
// button, 3 zoom-out button.
std::optional<double> FormwiseSliderZoom(int percent, int part, int sliderPos);

// The fit and page-layout buttons' small images for a command.
int FormwiseFitImage(int command);
int FormwiseLayoutImage(int command);

// The look the main program last chose ("ApplicationLook" of its settings),
// Office 2007 blue when it has none.
int FormwiseReadApplicationLook();
// Our schemes stand for the looks: black and aqua as named, silver for
// silver and the grey looks (2000, XP, Visual Studio), blue for the rest.
vq::ui::ColorScheme FormwiseSchemeOfLook(int look);

// The help document named in the machine's settings, read without asking
// for write access; nullopt, with why in error, when there is none or it is
// no form file.
std::optional<std::string> FormwiseHelpFile(std::string* error);

// Whether a document is offered to the main program: one without form
// fields that the user opened by hand (dropped, Open dialog, recent file).
bool FormwiseOffersMainProgram(bool hasFormFields, int origin);

// The not-a-form dialog's question.
inline constexpr const char* kFormwiseNotFormText =
    "This document doesn't contain interactive form\nfields. Open in Velto PDF Professional instead?";
