/*
 * Turns an override's arguments into a short string and hands it with the call's name to Add,
 * which appends the line and looks the name up among the failing ones. The log is held by shared
 * pointer, so a test that keeps its own copy can fill `failing` before a run and still read
 * `lines` after the backend is destroyed. Nothing checks the order of calls: leaving a text box
 * that was not opened is logged like any other step.
 */
#pragma once
// A Word backend that writes nothing: each call becomes one line of a log
// (numbers as %g), so a test holds the engine's steps against a golden
// sequence. A call named in `failing` (by its first words, "new document",
// "save") answers false.

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/V5PDF2Word/WordBackend.h"

namespace plugintest {

struct WordLog {
    std::vector<std::string> lines;
    // Matched against the whole call name, so "text" makes TypeText fail and leaves "text box"
    // alone.
    std::set<std::string> failing;
};

class RecordingWordBackend : public v5pdf2word::WordBackend {
public:
    explicit RecordingWordBackend(std::shared_ptr<WordLog> log) : log_(std::move(log)) {}

    bool Start() override { return Add("start", ""); }
    bool NewDocument() override { return Add("new document", ""); }
    bool SetPageSize(float w, float h) override { return Add("page size", N(w) + " " + N(h)); }
    bool SetMargins(float l, float r, float t, float b) override
    {
        return Add("margins", N(l) + " " + N(r) + " " + N(t) + " " + N(b));
    }
    bool TypeText(const std::string& utf8) override { return Add("text", "\"" + utf8 + "\""); }
    bool TypeParagraphs(int count) override { return Add("paragraphs", std::to_string(count)); }
    bool SetFont(const v5pdf2word::WordFont& f) override
    {
        // Six hex digits and the terminator fit in 8 bytes. The low byte is red and is printed
        // first, so 0x0000FF gives "FF0000".
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", f.color & 0xFF, (f.color >> 8) & 0xFF,
                      (f.color >> 16) & 0xFF);
        // Stays empty for an unshaded font, so the line then ends with the text colour.
        char ground[16] = "";
        if (f.shaded)
            std::snprintf(ground, sizeof ground, " on %02X%02X%02X", f.shading & 0xFF, (f.shading >> 8) & 0xFF,
                          (f.shading >> 16) & 0xFF);
        // Attributes at their plain value are left out: a bold 12-point font at scale 100 logs as
        // its quoted name, then "12 bold" and the colour.
        return Add("font", "\"" + f.name + "\" " + N(f.size) + (f.bold ? " bold" : "") + (f.italic ? " italic" : "") +
                               (f.underline ? " underline" : "") + (f.strike ? " strike" : "") +
                               (f.scale != 100 ? " scale " + std::to_string(f.scale) : "") + " " + colour + ground);
    }
    bool SetFontSize(float size) override { return Add("font size", N(size)); }
    bool SetLeftIndent(float indent) override { return Add("indent", N(indent)); }
    bool SetFirstLineIndent(float indent) override { return Add("first line", N(indent)); }
    bool SetRightIndent(float indent) override { return Add("right indent", N(indent)); }
    bool SetSpaceBefore(float space) override { return Add("before", N(space)); }
    bool SetExactLineSpacing(float spacing) override { return Add("spacing", N(spacing)); }
    bool SetJustified(bool justified) override { return Add("justified", justified ? "on" : "off"); }
    bool AddTabStop(float position) override { return Add("tab stop", N(position)); }
    bool ClearTabStops() override { return Add("clear tabs", ""); }
    bool AddTextBox(float l, float t, float w, float h) override
    {
        return Add("text box", N(l) + " " + N(t) + " " + N(w) + " " + N(h));
    }
    // The picture's path is dropped from the line, so a golden sequence does not depend on where
    // the image file lies.
    bool InsertPicture(const std::string&, float l, float t, float w, float h) override
    {
        return Add("picture", N(l) + " " + N(t) + " " + N(w) + " " + N(h));
    }
    bool InsertInlinePicture(const std::string&, float w, float h) override
    {
        return Add("inline picture", N(w) + " " + N(h));
    }
    bool LeaveTextBox() override { return Add("leave text box", ""); }
    bool InsertSectionBreak() override { return Add("section break", ""); }
    bool SaveAs(const std::string& path) override { return Add("save", path); }
    bool Show() override { return Add("show", ""); }
    bool Quit() override { return Add("quit", ""); }

    // %g keeps six significant digits and drops trailing zeros: 612.0f gives "612" and 0.1f gives
    // "0.1", though the float is not exactly that.
    static std::string N(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    }

private:
    // The line is appended before the failure is decided, so a refused call shows in the log too.
    // Empty arguments add no trailing space.
    bool Add(const std::string& name, const std::string& args)
    {
        log_->lines.push_back(args.empty() ? name : name + " " + args);
        return log_->failing.count(name) == 0;
    }

    std::shared_ptr<WordLog> log_;
};

}  // namespace plugintest
