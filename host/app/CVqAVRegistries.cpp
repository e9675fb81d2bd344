#include "host/app/CVqAVRegistries.h"

#include <algorithm>
#include <cstring>

#include "host/app/VqAVRaise.h"

namespace {

// A registrant's type procedure; a procedure that throws has no type.
template <class Proc, class... Args>
ASAtom TypeOf(Proc proc, Args... args)
{
    ASAtom type = ASAtomNull;
    VqAVGuardedCall([&] { type = proc(args...); });
    return type;
}

ASAtom ToolType(AVTool tool) { return TypeOf(tool->GetType, tool); }
ASAtom HandlerType(AVAnnotHandler handler) { return TypeOf(handler->GetType, handler); }
ASAtom ServerType(AVSelectionServer server) { return TypeOf(server->GetType); }

// Inserts in front of the first element of the same type, else appends.
template <class T, class TypeFn>
std::size_t InsertByType(std::vector<T>& list, T item, TypeFn typeOf)
{
    const ASAtom type = typeOf(item);
    auto at = std::find_if(list.begin(), list.end(), [&](T other) { return typeOf(other) == type; });
    return static_cast<std::size_t>(list.insert(at, item) - list.begin());
}

template <class T>
void EraseItem(std::vector<T>& list, T item)
{
    auto at = std::find(list.begin(), list.end(), item);
    if (at != list.end())
        list.erase(at);
}

// Copies at most size - 1 bytes without cutting a UTF-8 sequence.
void CopyBounded(char* to, std::size_t size, const char* from)
{
    std::size_t n = std::strlen(from);
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

CVqAVRegistries::~CVqAVRegistries()
{
    for (const TimerRecord& t : mTimers)
        if (mTimerDriver.kill)
            mTimerDriver.kill(t.id);
}

void CVqAVRegistries::RegisterTool(AVTool tool)
{
    if (!tool || tool->size != sizeof(AVToolRec) || !tool->GetType)
        VqAVRaise(kVqErrViewerBadRecord);
    InsertByType(mTools, tool, ToolType);
    Journal([this, tool] { EraseItem(mTools, tool); });
}

AVTool CVqAVRegistries::GetToolByType(ASAtom type) const
{
    for (AVTool t : mTools)
        if (ToolType(t) == type)
            return t;
    return nullptr;
}

void CVqAVRegistries::RegisterAnnotHandler(AVAnnotHandler handler)
{
    if (!handler || handler->size != sizeof(AVAnnotHandlerRec) || !handler->GetType)
        VqAVRaise(kVqErrViewerBadRecord);
    if (HandlerType(handler) == ASAtomNull)
        VqAVRaise(kVqErrViewerBadRecord);
    InsertByType(mAnnotHandlers, handler, HandlerType);
    Journal([this, handler] { EraseItem(mAnnotHandlers, handler); });
}

AVAnnotHandler CVqAVRegistries::GetAnnotHandlerByType(ASAtom type) const
{
    for (AVAnnotHandler h : mAnnotHandlers)
        if (HandlerType(h) == type)
            return h;
    return nullptr;
}

bool CVqAVRegistries::RegisterSelectionServer(AVSelectionServer server)
{
    if (!server || server->size != sizeof(AVSelectionServerRec) || !server->GetType)
        VqAVRaise(kVqErrViewerBadRecord);
    if (GetSelectionServerByType(ServerType(server)))
        return false;
    mSelectionServers.push_back(server);
    Journal([this, server] { EraseItem(mSelectionServers, server); });
    return true;
}

AVSelectionServer CVqAVRegistries::GetSelectionServerByType(ASAtom type) const
{
    for (AVSelectionServer s : mSelectionServers)
        if (ServerType(s) == type)
            return s;
    return nullptr;
}

void CVqAVRegistries::RegisterActionHandler(AVActionHandlerProcs procs, void* clientData, const char* type,
                                            const char* displayName)
{
    if (!procs || procs->size != sizeof(AVActionHandlerProcsRec) || !type || !displayName || !*displayName)
        VqAVRaise(kVqErrViewerBadRecord);
    const ASAtom atom = vq::hft::VqASAtomFromString(type);
    auto entry = std::make_unique<AVActionHandlerRec>();
    std::memset(entry.get(), 0, sizeof(AVActionHandlerRec));
    entry->procs = procs;
    entry->clientData = clientData;
    entry->type = atom;
    CopyBounded(entry->displayName, sizeof entry->displayName, displayName);

    std::unique_ptr<AVActionHandlerRec> replaced;
    std::size_t replacedAt = 0;
    for (std::size_t i = 0; i < mActionHandlers.size(); ++i) {
        if (mActionHandlers[i]->type == atom) {
            replaced = std::move(mActionHandlers[i]);
            replacedAt = i;
            mActionHandlers.erase(mActionHandlers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    AVActionHandlerRec* added = entry.get();
    mActionHandlers.push_back(std::move(entry));
    if (mJournalOpen) {
        // The replaced entry stays alive in the journal until it is settled.
        auto kept = std::make_shared<std::unique_ptr<AVActionHandlerRec>>(std::move(replaced));
        Journal([this, added, kept, replacedAt] {
            auto at = std::find_if(mActionHandlers.begin(), mActionHandlers.end(),
                                   [&](const auto& e) { return e.get() == added; });
            if (at != mActionHandlers.end())
                mActionHandlers.erase(at);
            if (*kept)
                mActionHandlers.insert(mActionHandlers.begin() +
                                           static_cast<std::ptrdiff_t>(std::min(replacedAt, mActionHandlers.size())),
                                       std::move(*kept));
        });
    }
}

AVActionHandler CVqAVRegistries::GetActionHandlerByType(ASAtom type) const
{
    for (const auto& e : mActionHandlers)
        if (e->type == type)
            return e.get();
    return nullptr;
}

ASBool CVqAVRegistries::EnumActionHandlers(AVActionHandlerEnumProc proc, void* clientData) const
{
    if (!proc)
        VqAVRaise(kVqErrViewerBadRecord);
    ASBool result = true;
    for (const auto& e : mActionHandlers) {
        result = proc(e->type, e->displayName, clientData);
        if (!result)
            break;
    }
    return result;
}

ASInt32 CVqAVRegistries::RegisterViewProc(ViewProcKind kind, AVRecordProc proc, void* clientData)
{
    if (!proc)
        VqAVRaise(kVqErrViewerBadRecord);
    auto& list = mViewProcs[static_cast<int>(kind)];
    list.push_back({proc, clientData});
    Journal([this, kind, proc] { UnregisterViewProc(kind, proc); });
    return static_cast<ASInt32>(list.size() - 1);
}

bool CVqAVRegistries::UnregisterViewProc(ViewProcKind kind, AVRecordProc proc)
{
    auto& list = mViewProcs[static_cast<int>(kind)];
    auto at = std::find_if(list.begin(), list.end(), [&](const ViewProc& p) { return p.proc == proc; });
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

bool CVqAVRegistries::UnregisterViewProc(ViewProcKind kind, AVRecordProc proc, void* clientData)
{
    auto& list = mViewProcs[static_cast<int>(kind)];
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const ViewProc& p) { return p.proc == proc && p.clientData == clientData; });
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

ASInt32 CVqAVRegistries::RegisterTimer(AVTimerProc proc, void* clientData, ASUns32 intervalMs)
{
    if (!proc)
        VqAVRaise(kVqErrViewerBadRecord);
    const unsigned id = mNextTimerId++;
    mTimers.push_back({id, proc, clientData});
    if (mTimerDriver.set)
        mTimerDriver.set(id, intervalMs);
    Journal([this, proc, clientData] { UnregisterTimer(proc, clientData); });
    return static_cast<ASInt32>(mTimers.size() - 1);
}

void CVqAVRegistries::UnregisterTimer(AVTimerProc proc, void* clientData)
{
    auto at = std::find_if(mTimers.begin(), mTimers.end(),
                           [&](const TimerRecord& t) { return t.proc == proc && t.clientData == clientData; });
    if (at == mTimers.end())
        return;
    if (mTimerDriver.kill)
        mTimerDriver.kill(at->id);
    mTimers.erase(at);
}

void CVqAVRegistries::RunPendingTimer(bool mouseDown)
{
    const unsigned id = mPendingTimer;
    mPendingTimer = 0;
    if (mouseDown || id == 0)
        return;
    for (const TimerRecord& t : mTimers) {
        if (t.id == id) {
            const TimerRecord copy = t;
            VqAVGuardedCall([&] { copy.proc(copy.clientData); });
            return;
        }
    }
}

void CVqAVRegistries::ReleaseAtExit()
{
    mTools.clear();
    mAnnotHandlers.clear();
    mActionHandlers.clear();
    mActiveTool = nullptr;
}

void CVqAVRegistries::BeginJournal()
{
    mJournal.clear();
    mJournalOpen = true;
}

void CVqAVRegistries::CommitJournal()
{
    mJournal.clear();
    mJournalOpen = false;
}

void CVqAVRegistries::RollBackJournal()
{
    mJournalOpen = false;
    auto journal = std::move(mJournal);
    mJournal.clear();
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
        VqAVGuardedCall(*it);
}

void CVqAVRegistries::Journal(std::function<void()> undo)
{
    if (mJournalOpen)
        mJournal.push_back(std::move(undo));
}
