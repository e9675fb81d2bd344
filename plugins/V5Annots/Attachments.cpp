#include "plugins/V5Annots/Attachments.h"

#include <utility>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/CommentOps.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

SaveFileNameAsker& Asker()
{
    static SaveFileNameAsker asker;
    return asker;
}

bool FocusAnnotOfActiveView(CosObj* annot)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
    return view && VqAVPageViewGetFocusAnnot(view, annot) && VqPDAnnotIsValid(*annot);
}

}  // namespace

bool GetAttachedFile(CosObj annot, CosObj* stream, std::string* name)
{
    try {
        return attachsvc::GetEmbeddedFile(VqCosDictGet(annot, Atom("FS")), stream, name);
    } catch (const CVqException&) {
        return false;
    }
}

bool ExtractAttachmentToTemp(CosObj annot, std::string& path)
{
    CosObj stream{};
    std::string name;
    return GetAttachedFile(annot, &stream, &name) &&
           attachsvc::ExtractToPrivateFolder(stream, name, path) == attachsvc::StreamCopy::kWhole;
}

void OpenAttachment(CosObj annot, const char* noAssociation)
{
    CosObj stream{};
    std::string name;
    if (!GetAttachedFile(annot, &stream, &name))
        return;
    // Asked first: a copy made before a No would stay behind until the
    // program ends.
    if (!VqAVAlertConfirm(kConfirmOpenAttachment))
        return;
    std::string path;
    if (const char* why = attachsvc::OpenCopyMessage(attachsvc::ExtractToPrivateFolder(stream, name, path))) {
        VqAVAlertNote(why);
        return;
    }
    if (vq::sys::OpenWithDefaultApp(path) == vq::sys::OpenResult::NoAssociation)
        VqAVAlertNote(noAssociation);
}

void SetSaveFileNameAsker(SaveFileNameAsker asker) { Asker() = std::move(asker); }

bool AskSaveFileName(std::string& name)
{
    if (Asker())
        return Asker()(name);
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 1, nullptr, name.empty() ? nullptr : name.c_str(),
                           "All Files (*.*)|*.*"};
    char* chosen = VqAVAppChooseFile(&dialog);
    if (!chosen)
        return false;
    name = chosen;
    VqASMemFree(chosen);
    return !name.empty();
}

void OpenAttachmentCommand(void*)
{
    try {
        CosObj annot{};
        if (FocusAnnotOfActiveView(&annot))
            OpenAttachment(annot, kNoAssociationOpenCommand);
    } catch (const CVqException&) {
    }
}

void SaveAttachmentCommand(void*)
{
    try {
        CosObj annot{};
        CosObj stream{};
        std::string name;
        if (!FocusAnnotOfActiveView(&annot) || !GetAttachedFile(annot, &stream, &name))
            return;
        name = SafeAttachmentFileName(name);
        if (!AskSaveFileName(name))
            return;
        // Nothing that is not whole is saved: an existing file stays as it was.
        if (const char* why = attachsvc::SaveCopyMessage(attachsvc::SaveStreamToFile(stream, name.c_str())))
            VqAVAlertNote(why);
    } catch (const CVqException&) {
    }
}

ASBool AttachmentCommandEnabled(void* data) { return plugshell::HasActiveDocument(data); }

}  // namespace v5annots
