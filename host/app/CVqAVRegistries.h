#pragma once
// The registries that plug-ins and the host's own components fill through
// the viewer table: tools, annotation handlers, selection servers, action
// handlers, page-view drawing and click procedures, and timers. Tools and
// handlers belong to their registrants; action handler entries, procedure
// records and timer records belong to the registry. Bad records raise
// 0x40060003 and leave the registry unchanged.
//
// While a journal is open (a plug-in's handshake), every registration also
// records how to take it back, so a plug-in that is refused and freed leaves
// nothing behind that points into its module.

#include <functional>
#include <memory>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVRegistries {
public:
    CVqAVRegistries() = default;
    ~CVqAVRegistries();
    CVqAVRegistries(const CVqAVRegistries&) = delete;
    CVqAVRegistries& operator=(const CVqAVRegistries&) = delete;

    // Tools: a tool of a registered type goes in front of the first one of
    // that type, so look-ups find the newer; the first tool is the default.
    void RegisterTool(AVTool tool);
    AVTool GetDefaultTool() const { return mTools.empty() ? nullptr : mTools.front(); }
    AVTool GetToolByType(ASAtom type) const;
    void SetActiveTool(AVTool tool) { mActiveTool = tool; }
    AVTool GetActiveTool() const { return mActiveTool; }
    const std::vector<AVTool>& Tools() const { return mTools; }

    void RegisterAnnotHandler(AVAnnotHandler handler);
    AVAnnotHandler GetAnnotHandlerByType(ASAtom type) const;
    const std::vector<AVAnnotHandler>& AnnotHandlers() const { return mAnnotHandlers; }

    // False, and the first stays, when a server of the type is registered.
    bool RegisterSelectionServer(AVSelectionServer server);
    AVSelectionServer GetSelectionServerByType(ASAtom type) const;

    // A type registered again leaves one entry, the new one, at the end. The
    // display name is kept up to the entry's 257 characters.
    void RegisterActionHandler(AVActionHandlerProcs procs, void* clientData, const char* type,
                               const char* displayName);
    AVActionHandler GetActionHandlerByType(ASAtom type) const;
    // Calls proc(type, display name, client data) per entry until it answers 0;
    // the last answer (true when there is no entry).
    ASBool EnumActionHandlers(AVActionHandlerEnumProc proc, void* clientData) const;
    std::size_t ActionHandlerCount() const { return mActionHandlers.size(); }

    enum class ViewProcKind { Drawing, Click, RightClick };
    // Index of the new record.
    ASInt32 RegisterViewProc(ViewProcKind kind, AVRecordProc proc, void* clientData);
    // Removes the first record with proc; false when there is none.
    bool UnregisterViewProc(ViewProcKind kind, AVRecordProc proc);
    // The registration of proc with that client data only.
    bool UnregisterViewProc(ViewProcKind kind, AVRecordProc proc, void* clientData);
    struct ViewProc {
        AVRecordProc proc;
        void* clientData;
    };
    const std::vector<ViewProc>& ViewProcs(ViewProcKind kind) const { return mViewProcs[static_cast<int>(kind)]; }

    // Timers run through the window layer; the driver sets and kills a
    // timer by id (tests give one of their own).
    struct TimerDriver {
        std::function<void(unsigned id, unsigned intervalMs)> set;
        std::function<void(unsigned id)> kill;
    };
    void SetTimerDriver(TimerDriver driver) { mTimerDriver = std::move(driver); }
    ASInt32 RegisterTimer(AVTimerProc proc, void* clientData, ASUns32 intervalMs);
    void UnregisterTimer(AVTimerProc proc, void* clientData);
    // A timer message: kept as the pending timer, run by RunPendingTimer at
    // idle time. Only one is pending; a later message replaces it.
    void TimerFired(unsigned id) { mPendingTimer = id; }
    void RunPendingTimer(bool mouseDown);
    std::size_t TimerCount() const { return mTimers.size(); }

    // Shutdown: the tool and annotation handler lists are emptied (their
    // records are their registrants'), the action handler entries freed.
    void ReleaseAtExit();

    // The handshake journal: Begin opens it, Commit forgets it, RollBack
    // undoes every registration made since Begin, newest first.
    void BeginJournal();
    void CommitJournal();
    void RollBackJournal();
    // For registrations kept elsewhere (the notification registries).
    void Journal(std::function<void()> undo);

private:
    struct TimerRecord {
        unsigned id;
        AVTimerProc proc;
        void* clientData;
    };

    std::vector<AVTool> mTools;
    std::vector<AVAnnotHandler> mAnnotHandlers;
    std::vector<AVSelectionServer> mSelectionServers;
    std::vector<std::unique_ptr<AVActionHandlerRec>> mActionHandlers;
    std::vector<ViewProc> mViewProcs[3];
    std::vector<TimerRecord> mTimers;
    TimerDriver mTimerDriver;
    unsigned mNextTimerId = 1000;
    unsigned mPendingTimer = 0;
    AVTool mActiveTool = nullptr;

    bool mJournalOpen = false;
    std::vector<std::function<void()>> mJournal;
};
