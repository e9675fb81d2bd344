/*
 * Walks a split's parts one by one, compares each with the source file and gathers what differs as
 * lines of text. Command output from qpdf, pdfinfo and pdftotext is parsed into a per-file record,
 * from which outlines and link annotations are drawn and reduced to one form of action. Source and
 * part actions are then resolved to a file and page, and the two pages are judged equal by their
 * extracted text, since page numbers shift in a split. What is read from a file is kept by path
 * for the checker's life, so the files must stay unchanged while it is in use.
 */
#pragma once
// Whether the parts of a split still navigate as their source did, read
// with qpdf and poppler alone: each part passes qpdf --check, has no bead
// on a page and an outline of the source's shape; every outline item and
// every link whose source counterpart leads to a page leads, in the part,
// to a page of the part (a local destination, a name the part lists) or of
// another part (a GoToR whose F names an existing part file relative to the
// part's folder, and whose D is a page or a name there; never a GoToR to the
// part's own file), and that page shows the text of the page the source item
// led to.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/CommandOutput.h"

namespace vqtest {

// The constructor just stores paths; files are first read when Problems() runs. A file rewritten
// afterwards needs a new checker, because this one goes on answering from what it read before.
class SplitNavigationCheck {
public:
    using json = nlohmann::json;

    SplitNavigationCheck(std::string source, std::vector<std::string> parts)
        : mSource(std::move(source)), mParts(std::move(parts))
    {
    }

    // Every problem found, one line each; empty when the parts navigate.
    std::vector<std::string> Problems()
    {
        std::vector<std::string> problems;
        // This reference stays good while the parts load below, because adding to a std::map does
        // not move the entries already in it.
        const Doc& source = Load(mSource);
        const std::vector<Item> sourceOutline = Outline(source);
        for (const std::string& part : mParts) {
            const std::string name = std::filesystem::path(part).filename().string();
            // The shell's echo puts the exit status into the captured text, so one string carries
            // both the verdict and qpdf's messages. A file that qpdf opens with mere warnings ends
            // with status 3 and is reported too.
            const std::string said = CommandOutput("qpdf --check '" + part + "' 2>&1; echo exit $?");
            if (said.find("exit 0") == std::string::npos)
                problems.push_back(name + ": qpdf --check: " + said);
            const Doc& doc = Load(part);
            // Beads are looked for under /B in the page's own dictionary, so the check asks
            // whether the key is there, whatever its value.
            for (std::size_t p = 0; p < doc.pages.size(); ++p)
                if (Deref(doc, F(F(doc.objects, "obj:" + doc.pages[p]), "value")).contains("/B"))
                    problems.push_back(name + ": page " + std::to_string(p + 1) + " has beads");
            const std::vector<Item> outline = Outline(doc);
            // A different count is reported once, and the loop below still compares the items both
            // outlines have.
            if (outline.size() != sourceOutline.size()) {
                problems.push_back(name + ": " + std::to_string(outline.size()) + " outline items, the source has " +
                                   std::to_string(sourceOutline.size()));
            }
            // Both lists are in the same top-down order, so items are paired by index, and the
            // title path then confirms that a pair belongs together.
            for (std::size_t i = 0; i < outline.size() && i < sourceOutline.size(); ++i) {
                if (outline[i].path != sourceOutline[i].path) {
                    problems.push_back(name + ": outline item " + outline[i].path + " where the source has " +
                                       sourceOutline[i].path);
                    // Once the titles differ the two items are no pair, and comparing their
                    // targets would add a second, misleading problem.
                    continue;
                }
                // An outline item stands on no page, hence the -1 on both sides: an action such as
                // NextPage has nothing to count from and asks nothing of the part.
                Compare(name + ": outline item " + outline[i].path, source, sourceOutline[i].action, -1, doc,
                        outline[i].action, -1, problems);
            }
            // Links, matched with the source's by the page's text and Rect.
            for (std::size_t p = 0; p < doc.pages.size(); ++p) {
                // With no source page of the same text this is -1, the source list stays empty,
                // and every link on the part's page is reported as unmatched.
                const int s = SourcePageOf(source, doc, static_cast<int>(p));
                const std::vector<json> links = Links(doc, static_cast<int>(p));
                const std::vector<json> sourceLinks = s >= 0 ? Links(source, s) : std::vector<json>{};
                for (const json& link : links) {
                    const std::string where = name + ": link on page " + std::to_string(p + 1) + " at " +
                                              F(link, "/Rect").dump();
                    const json* match = nullptr;
                    for (const json& candidate : sourceLinks)
                        if (F(candidate, "/Rect") == F(link, "/Rect"))
                            match = &candidate;
                    if (!match) {
                        problems.push_back(where + ": no such link in the source");
                        continue;
                    }
                    // Each side gets its own page index, so that a NextPage link is followed from
                    // where it sits: from source page index 4 to 5, say, and in the part from 0 to
                    // 1. The texts of the two targets are then compared.
                    Compare(where, source, ActionOf(source, *match), s, doc, ActionOf(doc, link),
                            static_cast<int>(p), problems);
                }
            }
        }
        return problems;
    }

private:
    // One file as read by Load(). When qpdf gives nothing usable, objects stays null and pages
    // empty, and lookups in it yield null instead of failing.
    struct Doc {
        std::string path;
        json objects;
        std::vector<std::string> pages;  // page references in order
        std::vector<std::string> names;  // what pdfinfo -dests lists
    };
    struct Item {
        std::string path;  // titles from the top, joined by " > "
        json action;       // the A action, or {"/S": "/GoTo", "/D": Dest}; null without
    };
    // A place reached: a document and a zero-based page.
    struct Place {
        std::string file;
        int page = -1;
    };

    // Reads a file once and hands out the stored record on later calls. Callers hold several of
    // these references at a time, so mDocs must remain a container whose entries stay put on
    // insertion.
    const Doc& Load(const std::string& path)
    {
        auto found = mDocs.find(path);
        if (found != mDocs.end())
            return found->second;
        Doc d;
        d.path = path;
        // The last argument turns parse exceptions off: empty or broken output gives a discarded
        // value, tested below, and not an exception that would end the whole check.
        const json all = json::parse(CommandOutput("qpdf --json --json-key=qpdf '" + path + "' 2>/dev/null"), nullptr,
                                     false);
        // qpdf's JSON holds a two-element array under this key: a header first, then the map of
        // objects and the trailer.
        if (!all.is_discarded() && all.contains("qpdf"))
            d.objects = F(all, "qpdf").at(1);
        const json root = Deref(d, F(F(F(d.objects, "trailer"), "value"), "/Root"));
        // Goes down the page tree in order, so an index into pages is the zero-based page number.
        // A node with /Kids is a branch; any other node counts as a page and is kept as its
        // reference, such as "20 0 R", which destinations are later compared with. The depth limit
        // ends a tree that loops back to itself.
        std::function<void(const json&, int)> kids = [&](const json& node, int depth) {
            const json n = Deref(d, node);
            if (depth > 64)
                return;
            if (n.contains("/Kids")) {
                for (const json& k : F(n, "/Kids"))
                    kids(k, depth + 1);
            } else if (node.is_string()) {
                d.pages.push_back(node.get<std::string>());
            }
        };
        kids(F(root, "/Pages"), 0);
        const std::string dests = CommandOutput("pdfinfo -dests '" + path + "' 2>/dev/null");
        std::size_t at = 0;
        // Names stand between double quotes. From an opening quote the next one closes the name,
        // and the search resumes after it, so a closing quote is not taken for the next opening
        // one.
        while ((at = dests.find('"', at)) != std::string::npos) {
            const std::size_t end = dests.find('"', at + 1);
            if (end == std::string::npos)
                break;
            d.names.push_back(dests.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        return mDocs.emplace(path, std::move(d)).first->second;
    }

    // The value under key, null when v is no object or lacks it.
    static json F(const json& v, const std::string& key)
    {
        // Returning null here lets lookups be nested without a test at each step: a missing
        // trailer makes the whole chain null. The result is a copy, so changing it leaves the
        // stored document alone.
        if (!v.is_object())
            return json();
        const auto it = v.find(key);
        return it == v.end() ? json() : *it;
    }

    // Follows one reference: "5 0 R" is looked up as "obj:5 0 R" and its "value" returned.
    // Anything that is not a reference comes back unchanged, so callers need not know whether a
    // value was written in place. A missing object, or one without a "value", gives null.
    static json Deref(const Doc& d, const json& v)
    {
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            if (s.size() > 2 && s.compare(s.size() - 2, 2, " R") == 0) {
                const std::string key = "obj:" + s;
                return F(F(d.objects, key), "value");
            }
        }
        return v;
    }

    // Strips the marks that qpdf's JSON puts before strings and names: "u:Intro" gives "Intro" and
    // "/GoTo" gives "GoTo". What follows "b:" is left as written, not decoded. A value that is no
    // string gives an empty text.
    static std::string Text(const json& v)
    {
        if (!v.is_string())
            return {};
        const std::string s = v.get<std::string>();
        if (s.rfind("u:", 0) == 0 || s.rfind("b:", 0) == 0)
            return s.substr(2);
        return s.rfind("/", 0) == 0 ? s.substr(1) : s;
    }

    std::vector<Item> Outline(const Doc& d)
    {
        std::vector<Item> out;
        const json root = Deref(d, F(F(F(d.objects, "trailer"), "value"), "/Root"));
        const json outlines = Deref(d, F(root, "/Outlines"));
        // Siblings are followed in a loop through /Next and children by recursion through /First.
        // An item is added before its children, which gives the order Problems() pairs by. The
        // sibling and depth limits cut off chains that run in a circle.
        std::function<void(const json&, const std::string&, int)> walk = [&](const json& first,
                                                                             const std::string& path, int depth) {
            json ref = first;
            for (int guard = 0; ref.is_string() && guard < 10000 && depth < 64; ++guard) {
                const json item = Deref(d, ref);
                // A child "Scope" under "Intro" becomes "Intro > Scope", so the path shows the
                // nesting as well as the title.
                const std::string here = (path.empty() ? "" : path + " > ") + Text(F(item, "/Title"));
                json action = Deref(d, F(item, "/A"));
                // A direct /Dest is wrapped as a GoTo action, so Resolve() has one form to deal
                // with. /A is preferred when both are there.
                if (action.is_null() && item.contains("/Dest"))
                    action = json{{"/S", "/GoTo"}, {"/D", F(item, "/Dest")}};
                out.push_back({here, action});
                walk(F(item, "/First"), here, depth + 1);
                ref = F(item, "/Next");
            }
        };
        if (outlines.is_object())
            walk(F(outlines, "/First"), "", 0);
        return out;
    }

    // The page index must be within d.pages. A page without /Annots gives an empty list, as
    // looping over null does nothing.
    std::vector<json> Links(const Doc& d, int page)
    {
        std::vector<json> out;
        const json dict = Deref(d, F(F(d.objects, "obj:" + d.pages[static_cast<std::size_t>(page)]), "value"));
        for (const json& a : Deref(d, F(dict, "/Annots"))) {
            json annot = Deref(d, a);
            if (F(annot, "/Subtype") != "/Link")
                continue;
            // Coordinates are rounded to whole units, so small differences in how numbers were
            // written do not hide a match: 19.8 and 20.2 both become 20. The change is made to a
            // copy of the annotation.
            json rect = json::array();
            for (const json& n : Deref(d, F(annot, "/Rect")))
                rect.push_back(n.is_number() ? static_cast<long>(n.get<double>() + 0.5) : 0);
            annot["/Rect"] = rect;
            out.push_back(annot);
        }
        return out;
    }

    // Gives a link's action in the same form Outline() gives an item's, a bare /Dest again wrapped
    // as a GoTo.
    static json ActionOf(const Doc& d, const json& link)
    {
        json action = Deref(d, F(link, "/A"));
        if (action.is_null() && link.contains("/Dest"))
            action = json{{"/S", "/GoTo"}, {"/D", F(link, "/Dest")}};
        return action;
    }

    // The explicit destination a name leads to in d (null when none).
    static json Named(const Doc& d, const std::string& name)
    {
        const json root = Deref(d, F(F(F(d.objects, "trailer"), "value"), "/Root"));
        json found;
        std::function<void(const json&, int)> node = [&](const json& n, int depth) {
            const json v = Deref(d, n);
            if (depth > 32 || !v.is_object())
                return;
            // A leaf holds names and values by turns in one flat array, so the step is two, and i
            // + 1 is tested to keep the value within bounds.
            if (v.contains("/Names")) {
                const json pairs = Deref(d, F(v, "/Names"));
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
                    if (Text(pairs[i]) == name)
                        found = Deref(d, pairs[i + 1]);
            }
            if (v.contains("/Kids"))
                for (const json& k : Deref(d, F(v, "/Kids")))
                    node(k, depth + 1);
        };
        node(F(Deref(d, F(root, "/Names")), "/Dests"), 0);
        // The catalog's own /Dests dictionary is the older place for named destinations. Its keys
        // are PDF names, hence the added slash, and it is asked just when the name tree had no
        // match.
        const json old = Deref(d, F(root, "/Dests"));
        if (found.is_null() && old.is_object() && old.contains("/" + name))
            found = Deref(d, F(old, "/" + name));
        // A name may lead to the destination array itself or to a dictionary that holds the array
        // under /D; callers get the array in either case.
        if (found.is_object())
            found = Deref(d, F(found, "/D"));
        return found;
    }

    // Where an action leads from page `from` of d; nullopt when it is no
    // navigation to a page (a web address), a Place with page -1 when it
    // should lead to a page and does not (why says so).
    std::optional<Place> Resolve(const Doc& d, const json& action, int from, std::string& why)
    {
        if (!action.is_object())
            return std::nullopt;
        const std::string s = Text(F(action, "/S"));
        if (s == "GoTo") {
            json dest = Deref(d, F(action, "/D"));
            if (dest.is_string()) {
                const std::string name = Text(dest);
                // The name must be in pdfinfo's list as well as in the objects read here, so a
                // second program has to agree that it exists.
                if (std::find(d.names.begin(), d.names.end(), name) == d.names.end()) {
                    why = "the name " + name + " is not among the file's destinations";
                    return Place{d.path, -1};
                }
                dest = Named(d, name);
            }
            // Within a file the first element must be a page reference. A name that Named() could
            // not follow is null here and ends up in this branch too.
            if (!dest.is_array() || dest.empty() || !dest[0].is_string()) {
                why = "a destination without a page of the file: " + dest.dump();
                return Place{d.path, -1};
            }
            for (std::size_t p = 0; p < d.pages.size(); ++p)
                if (d.pages[p] == dest[0].get<std::string>())
                    return Place{d.path, static_cast<int>(p)};
            why = "a destination to an object that is no page of the file";
            return Place{d.path, -1};
        }
        if (s == "GoToR") {
            std::string file = Text(Deref(d, F(action, "/F")));
            // /F is either a plain string or a file specification dictionary with its own /F.
            // Text() gave an empty string for the dictionary, so the name is taken from inside it.
            if (Deref(d, F(action, "/F")).is_object())
                file = Text(F(Deref(d, F(action, "/F")), "/F"));
            std::filesystem::path target(file);
            // Relative names count from the folder of the file that holds the action, not from the
            // working directory: "b.pdf" in "out/a.pdf" means "out/b.pdf".
            if (target.is_relative())
                target = std::filesystem::path(d.path).parent_path() / target;
            if (!std::filesystem::exists(target)) {
                why = "a GoToR to " + file + ", which does not exist";
                return Place{file, -1};
            }
            const Doc& other = Load(target.string());
            const json dest = Deref(d, F(action, "/D"));
            // Page references have no meaning in another file, so a remote destination gives a
            // zero-based page number, checked against the other file's page count.
            if (dest.is_array() && !dest.empty() && dest[0].is_number_integer()) {
                const int page = dest[0].get<int>();
                if (page < 0 || page >= static_cast<int>(other.pages.size())) {
                    why = "a GoToR to page index " + std::to_string(page) + " of " + file;
                    return Place{other.path, -1};
                }
                return Place{other.path, page};
            }
            if (dest.is_string()) {
                // A remote name is resolved as if it were a GoTo inside the other file. The GoTo
                // branch does not call Resolve() again, so this goes one level deep.
                json go = {{"/S", "/GoTo"}, {"/D", dest}};
                return Resolve(other, go, -1, why);
            }
            why = "a GoToR without a page or name: " + dest.dump();
            return Place{other.path, -1};
        }
        if (s == "Named") {
            const std::string n = Text(F(action, "/N"));
            const int count = static_cast<int>(d.pages.size());
            // -2 marks an action name not handled here, distinct from the -1 that PrevPage gives
            // on the first page. Both end as nullopt, as does NextPage on the last page.
            int page = n == "FirstPage" ? 0 : n == "LastPage" ? count - 1 : n == "NextPage" ? from + 1
                       : n == "PrevPage"                     ? from - 1
                                                             : -2;
            if (page == -2 || from < 0 || page < 0 || page >= count)
                return std::nullopt;
            return Place{d.path, page};
        }
        return std::nullopt;
    }

    // A page's text; each file is read once (pdftotext ends each page with
    // a form feed).
    std::string PageText(const std::string& file, int page)
    {
        auto found = mTexts.find(file);
        if (found == mTexts.end()) {
            std::vector<std::string> pages;
            const std::string text = CommandOutput("pdftotext '" + file + "' - 2>/dev/null");
            std::size_t start = 0;
            // Text is cut at each form feed, so "A\fB\f" gives two pages, "A" and "B".
            for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
                pages.push_back(text.substr(start, ff - start));
            found = mTexts.emplace(file, std::move(pages)).first;
        }
        return page >= 0 && page < static_cast<int>(found->second.size()) ? found->second[page] : std::string();
    }

    // Finds which source page a part's page came from by text alone, as its number tells nothing:
    // source page 5 may be page 1 of a part. The first source page with equal text is taken.
    int SourcePageOf(const Doc& source, const Doc& part, int page)
    {
        const std::string text = PageText(part.path, page);
        for (std::size_t s = 0; s < source.pages.size(); ++s)
            if (PageText(source.path, static_cast<int>(s)) == text)
                return static_cast<int>(s);
        return -1;
    }

    // Resolves the source side first, because it decides whether the part owes anything. The
    // part's target must then exist, be named in the proper way and show the same text.
    void Compare(const std::string& where, const Doc& source, const json& sourceAction, int sourcePage,
                 const Doc& part, const json& partAction, int partPage, std::vector<std::string>& problems)
    {
        std::string why;
        const std::optional<Place> wanted = Resolve(source, sourceAction, sourcePage, why);
        if (!wanted || wanted->page < 0)
            return;  // the source item leads to no page: nothing to keep
        why.clear();
        const std::optional<Place> reached = Resolve(part, partAction, partPage, why);
        if (!reached) {
            problems.push_back(where + ": leads nowhere, the source's led to page " +
                               std::to_string(wanted->page + 1));
            return;
        }
        if (reached->page < 0) {
            problems.push_back(where + ": " + why);
            return;
        }
        // These checks concern how the target is named, not where it leads. They do not return, so
        // one item can be reported for its form and for its text as well.
        if (partAction.is_object() && Text(F(partAction, "/S")) == "GoToR") {
            // Inside its own part an outline item or a link goes there with a
            // GoTo; to a sibling the file is named from the part's folder, so
            // the parts still find each other once the folder moves.
            if (reached->file == part.path)
                problems.push_back(where + ": a GoToR to its own file, not a GoTo");
            std::string file = Text(Deref(part, F(partAction, "/F")));
            if (Deref(part, F(partAction, "/F")).is_object())
                file = Text(F(Deref(part, F(partAction, "/F")), "/F"));
            if (!std::filesystem::path(file).is_relative())
                problems.push_back(where + ": a GoToR to the absolute path " + file);
        }
        // Just the text has to agree; file and page number may differ from the source's, as they
        // do when the target page went to a sibling part.
        if (PageText(reached->file, reached->page) != PageText(source.path, wanted->page))
            problems.push_back(where + ": reaches page " + std::to_string(reached->page + 1) + " of " +
                               std::filesystem::path(reached->file).filename().string() +
                               ", not the text of source page " + std::to_string(wanted->page + 1));
    }

    std::string mSource;
    std::vector<std::string> mParts;
    // Both caches are keyed by the path as given and are not cleared during the checker's life.
    std::map<std::string, Doc> mDocs;
    std::map<std::string, std::vector<std::string>> mTexts;
};

}  // namespace vqtest
