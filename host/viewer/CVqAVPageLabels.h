#pragma once
// Page numbers and page labels as text: what the status bar's page box shows
// for a page ("iv (4 of 10)") and how a typed page-box text is read back.
// Text is UTF-8 throughout: a label prefix in any script shows as it is.

#include <string>

#include "core/hft/VqTypes.h"

// A number and the text made from it.
class PageNumberText {
public:
    explicit PageNumberText(ASInt32 number = 0) : mNumber(number) {}
    // Lower-case Roman numerals; 0 (and below) gives an empty text, every
    // thousand an "m"; a number of more than a thousand "m" an empty text.
    void ToRoman();
    // Lower-case letters: 1 a, 26 z, 27 aa, 52 zz, 53 aaa; 0 gives a single
    // space, a number below 0 or of more than a thousand letters an empty
    // text.
    void ToLetters();
    std::string GetText() const { return mText; }

private:
    ASInt32 mNumber;
    std::string mText;
};

// The page-box text of page index page of a document of pageCount pages:
// "3 of 10", or the label before it in brackets ("iv (4 of 10)"). label
// number is set to the page's label number (-1 when its label has no
// style). A label that cannot be read leaves the text built so far.
std::string PageBoxText(PDDoc doc, ASInt32 page, ASInt32 pageCount, ASInt32* labelNumber);

// What ParsePageBoxText makes of a typed text.
struct PageBoxEntry {
    ASInt32 page = 0;    // 1-based; 0 or -1 when the text names none
    bool error = false;  // a bracket is not closed, or the bracket lacks "of"
};

// Reads a typed page-box text. labelNumber is the label number of the page
// shown, currentPage its index; without a document (hasDoc false) a
// relative label gives -1.
PageBoxEntry ParsePageBoxText(const std::string& text, ASInt32 labelNumber, ASInt32 currentPage, bool hasDoc);
