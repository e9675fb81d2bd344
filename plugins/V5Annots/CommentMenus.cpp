/*
 * Builds the context menus of comments from tables of rows and carries out Reply and Make Current
 * Properties Default. The three Build functions hand their rows to BuildMenu, which makes the
 * host's items through AddRow, registers the menu and returns the handle that is kept in
 * Globals(). The commands look up the active page view and its focus annotation when they run, not
 * when the menus are built. Reply goes on to the undo helpers of the comment operations, while the
 * default properties are left to the annotation's handler.
 */
#include "plugins/V5Annots/CommentMenus.h"

#include <iterator>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/ReviewRibbon.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// False without an active document, a page view or a focus annotation. *view may be set even then,
// so the outputs count only after true.
bool FocusAnnotAndView(AVPageView* view, CosObj* annot)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (!doc)
        return false;
    *view = VqAVDocGetPageView(doc);
    return *view && VqAVPageViewGetFocusAnnot(*view, annot);
}

// One row of a menu: a host command (command set), a procedure of ours
// (execute set) or a separator (neither).
struct Row {
    // A string number for AnnotsString, not the text itself; a separator leaves it 0 because
    // AddRow does not look it up there.
    ASUns32 title = 0;
    const char* name = "";
    const char* command = nullptr;
    AVExecuteProc execute = nullptr;
    AVComputeEnabledProc enabled = nullptr;
};

constexpr Row kSeparator{};

// The command is tested first, then the procedure, so a row with neither becomes the separator. A
// command row is tied to a host command by the id found under its name; a procedure row gets its
// two procedures with null client data.
void AddRow(AVMenu menu, const Row& row, ASInt32 index)
{
    void* owner = PlugInIdentity();
    AVMenuItem item = nullptr;
    if (row.command) {
        const ASInt32 id = VqAVAppGetCommandIdByName(Atom(row.command));
        item = VqAVMenuItemNewWithCommand(AnnotsString(row.title), row.name, nullptr, 0, 0, nullptr, owner, id);
    } else if (row.execute) {
        item = VqAVMenuItemNew(AnnotsString(row.title), row.name, nullptr, 0, 2, nullptr, owner);
        VqAVMenuItemSetExecuteProc(item, row.execute, nullptr);
        VqAVMenuItemSetComputeEnabledProc(item, row.enabled, nullptr);
    } else {
        item = VqAVMenuItemNew("-", "", nullptr, 0, 2, nullptr, owner);
    }
    VqAVMenuAddMenuItem(menu, item, index);
    VqAVMenuItemRelease(item);
}

// name serves as the menu's name and its title, and the row number is the item's position. Null,
// with nothing registered, when the menu cannot be made. The reference from creating the menu is
// given back here, so the caller has none to release.
AVMenu BuildMenu(const char* name, const Row* rows, std::size_t count)
{
    const AVMenu menu = VqAVMenuNew(name, name, PlugInIdentity());
    if (!menu)
        return nullptr;
    for (std::size_t i = 0; i < count; ++i)
        AddRow(menu, rows[i], static_cast<ASInt32>(i));
    VqAVAppAddMenu(menu, 0);
    VqAVMenuRelease(menu);
    return menu;
}

const Row kPaneToggle{kStrShowHideComments, "", nullptr, &CommentsPaneToggleItem, &DocumentOpenProc};
const Row kMakeDefault{kStrMakeDefault, "DefaultProperties", nullptr, &MakeDefaultCommand, &DocumentOpenProc};
const Row kDelete{kStrDelete, "Delete", "Delete"};
const Row kProperties{kStrProperties, "Properties", "Properties"};

}  // namespace

CosObj ReplyToFocusAnnot()
{
    try {
        AVPageView view = nullptr;
        CosObj parent{};
        if (!FocusAnnotAndView(&view, &parent) || !AnnotatingAllowed())
            return VqCosNewNull();
        ASFixedRect box{};
        VqPDAnnotGetRect(parent, &box);
        ASFixedRect rect = ReplyRect(box);
        const PDPage page = VqAVPageViewGetPage(view);
        const CosObj reply = VqPDPageCreateAnnot(page, Atom("Text"), &rect);
        const CosDoc cos = VqCosObjGetDoc(reply);
        // A reply from its first change on, so nothing draws it an icon.
        VqCosDictPut(reply, Atom("IRT"), parent);
        VqPDAnnotSetFlags(reply, kReplyFlags);

        PDColorValue orange{};
        orange.space = 1;
        orange.value[0] = FloatToFixed(1.0);
        orange.value[1] = FloatToFixed(0.5);
        orange.value[2] = 0;
        VqPDAnnotSetColor(reply, &orange);
        AnnotPutCurrentDate(reply, "CreationDate");
        AnnotSetAuthor(reply, nullptr);

        // The parent's subject as bytes behind "Re:"; a parent without one
        // gives the bare prefix.
        std::string subject = "Re:";
        const CosObj parentSubject = VqCosDictGet(parent, Atom("Subj"));
        if (VqCosObjGetType(parentSubject) == CosString) {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(parentSubject, &length);
            // Appended by length, so a zero byte in the string does not cut it short; the subject
            // "Draft" gives "Re:Draft".
            subject.append(bytes, static_cast<std::size_t>(length));
        }
        VqCosDictPut(reply, Atom("Subj"),
                     VqCosNewString(cos, 0, subject.data(), static_cast<ASInt32>(subject.size())));
        VqCosDictPut(reply, Atom("Name"), VqCosNewName(cos, 0, Atom("Comment")));
        // The parent's note opens first: its thread then shows the reply's
        // pane as it is added, and the keys go there, not to the parent.
        VqPDAnnotSetOpen(parent, 1);
        // Comes after IRT is in place, because the step's title is read from the annotation: a
        // Text annotation with IRT gives "Reply", one without it "Note".
        AddCommentAsUndoStep(page, -2, reply);
        return reply;
    } catch (const CVqException&) {
        return VqCosNewNull();
    }
}

void ReplyCommand(void*) { ReplyToFocusAnnot(); }

// Tests the permission alone; a missing focus annotation is left to ReplyToFocusAnnot, which then
// does nothing.
ASBool ReplyEnabled(void*) { return AnnotatingAllowed() ? 1 : 0; }

void MakeDefaultCommand(void*)
{
    try {
        AVPageView view = nullptr;
        CosObj annot{};
        if (!FocusAnnotAndView(&view, &annot) || !VqPDAnnotIsValid(annot))
            return;
        const AVAnnotHandler handler = VqAVAppGetAnnotHandlerByType(VqPDAnnotGetSubtype(annot));
        if (handler && handler->MakeDefault)
            reinterpret_cast<void (*)(AVAnnotHandler, CosObj)>(handler->MakeDefault)(handler, annot);
    } catch (const CVqException&) {
        // Menu commands end here; the user sees the state as far as it got.
    }
}

void BuildMarkupMenu()
{
    // The second member is the item's own name and the third the host command to look up; they may
    // differ, as ResetNoteLocation and ResetLocation do. Null in third place means a procedure of
    // the plug-in.
    const Row rows[] = {
        {kStrTogglePopup, "Toogle", "Toogle"},
        {kStrResetNoteLocation, "ResetNoteLocation", "ResetLocation"},
        kSeparator,
        kDelete,
        kSeparator,
        {kStrReply, "Reply", nullptr, &ReplyCommand, &ReplyEnabled},
        kPaneToggle,
        kSeparator,
        kMakeDefault,
        kProperties,
    };
    Globals().markupMenu = BuildMenu("AVAnnotHandlerMarkupMenu", rows, std::size(rows));
}

void BuildFreeTextMenu()
{
    const Row rows[] = {kDelete, kSeparator, kPaneToggle, kSeparator, kMakeDefault, kProperties};
    Globals().freeTextMenu = BuildMenu("AVAnnotHandlerFreeTextMenu", rows, std::size(rows));
}

void BuildAttachmentMenu()
{
    // The free text rows, then a separator and the two commands on the attached file.
    const Row rows[] = {
        kDelete,
        kSeparator,
        kPaneToggle,
        kSeparator,
        kMakeDefault,
        kProperties,
        kSeparator,
        {kStrOpenFile, "Open_File", nullptr, &OpenAttachmentCommand, &DocumentOpenProc},
        {kStrSaveEmbeddedFile, "", nullptr, &SaveAttachmentCommand, &DocumentOpenProc},
    };
    Globals().attachMenu = BuildMenu("AVAnnotHandlerAttachMenu", rows, std::size(rows));
}

}  // namespace v5annots
