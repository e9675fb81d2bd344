// The application's registries as plug-ins reach them through the viewer table.

#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "tests/host/HostSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

// Records state their type through a procedure, not a field. Two records given the same procedure
// are therefore two registrations of one type.
ASAtom HandType(AVTool) { return Atom("Hand"); }
ASAtom ZoomType(AVTool) { return Atom("Zoom"); }
ASAtom SquareType(AVAnnotHandler) { return Atom("Square"); }
// A type procedure that is present but answers no type, to tell that case from a record whose
// procedure is null.
ASAtom NoType(AVAnnotHandler) { return ASAtomNull; }
ASAtom TextType() { return Atom("Text"); }

// Zeroes the record and sets just its size and type procedure, the two things registration checks
// in these tests; the other procedures stay null.
AVToolRec Tool(AVToolGetTypeProc type)
{
    AVToolRec tool{};
    tool.size = sizeof tool;
    tool.GetType = type;
    return tool;
}

AVAnnotHandlerRec Handler(AVAnnotHandlerGetTypeProc type)
{
    AVAnnotHandlerRec h{};
    h.size = sizeof h;
    h.GetType = type;
    return h;
}

// The type is fixed to Text, so two servers made here clash when both are registered.
AVSelectionServerRec Server()
{
    AVSelectionServerRec s{};
    s.size = sizeof s;
    s.GetType = &TextType;
    return s;
}

// Carries no type: for actions the type name is an argument of the registration call.
AVActionHandlerProcsRec Procs()
{
    AVActionHandlerProcsRec p{};
    p.size = sizeof p;
    return p;
}

class Registries : public hosttest::HostTest {};

TEST_F(Registries, ToolOfARegisteredTypeGoesInFrontAndBothStay)
{
    EXPECT_EQ(VqAVAppGetDefaultTool(), nullptr);
    // The registry hands back these very addresses, so the records have to outlive their use in
    // it.
    AVToolRec hand = Tool(&HandType), zoom = Tool(&ZoomType), newerHand = Tool(&HandType);
    VqAVAppRegisterTool(&hand);
    VqAVAppRegisterTool(&zoom);
    VqAVAppRegisterTool(&newerHand);

    EXPECT_EQ(VqAVAppGetToolByType(Atom("Hand")), &newerHand);
    EXPECT_EQ(VqAVAppGetToolByType(Atom("Zoom")), &zoom);
    EXPECT_EQ(VqAVAppGetDefaultTool(), &newerHand);
    // A tool of a known type is inserted before the others, giving newer hand, hand, zoom. Looking
    // up "Hand" takes the first match and so finds the newer one, while the older stays in the
    // list.
    EXPECT_EQ(app.Registries().Tools(), (std::vector<AVTool>{&newerHand, &hand, &zoom}));

    VqAVAppSetActiveTool(&zoom, true);
    EXPECT_EQ(app.Registries().GetActiveTool(), &zoom);
}

TEST_F(Registries, HandlersAndServersOfARegisteredType)
{
    // The same rule as for tools: the handler registered last is the one found.
    AVAnnotHandlerRec first = Handler(&SquareType), second = Handler(&SquareType);
    VqAVAppRegisterAnnotHandler(&first);
    VqAVAppRegisterAnnotHandler(&second);
    EXPECT_EQ(VqAVAppGetAnnotHandlerByType(Atom("Square")), &second);

    // A selection server of a registered type is refused; the first stays.
    AVSelectionServerRec a = Server(), b = Server();
    EXPECT_TRUE(VqAVAppRegisterSelectionServer(&a));
    EXPECT_FALSE(VqAVAppRegisterSelectionServer(&b));
    EXPECT_EQ(VqAVAppGetSelectionServerByType(Atom("Text")), &a);

    // An action type registered again leaves one entry, the new one, last.
    AVActionHandlerProcsRec goTo = Procs(), uri = Procs(), newerGoTo = Procs();
    VqAVAppRegisterActionHandler(&goTo, nullptr, "GoTo", "Go to a page view");
    VqAVAppRegisterActionHandler(&uri, nullptr, "URI", "Open a web link");
    VqAVAppRegisterActionHandler(&newerGoTo, &app, "GoTo", "Go to a page");
    // Display names are collected because the type cannot tell the old GoTo entry from the new
    // one.
    std::vector<std::string> names;
    auto collect = [](ASAtom, const char* name, void* data) -> ASBool {
        static_cast<std::vector<std::string>*>(data)->push_back(name);
        return true;
    };
    // The plus sign turns the lambda into the plain function pointer the table takes. The callback
    // returns true to go on to the next entry.
    VqAVAppEnumActionHandlers(+collect, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"Open a web link", "Go to a page"}));
    AVActionHandler entry = VqAVAppGetActionHandlerByType(Atom("GoTo"));
    ASSERT_NE(entry, nullptr);
    // The entry has to take over the new procedures and the new client data together; the
    // procedures run with that data.
    EXPECT_EQ(entry->procs, &newerGoTo);
    EXPECT_EQ(entry->clientData, &app);
}

TEST_F(Registries, BadRecordsAreRefusedWithTheViewerCode)
{
    AVToolRec shortTool = Tool(&HandType);
    shortTool.size = 60;  // the 32-bit figure is not this build's record
    // The right size but no type procedure, so the size check passes and the missing procedure is
    // what is refused.
    AVToolRec untyped = Tool(nullptr);
    AVAnnotHandlerRec shortHandler = Handler(&SquareType);
    shortHandler.size -= 8;
    AVAnnotHandlerRec typeless = Handler(&NoType);
    AVSelectionServerRec shortServer = Server();
    shortServer.size = 112;
    AVActionHandlerProcsRec shortProcs = Procs();
    shortProcs.size = 48;
    AVActionHandlerProcsRec procs = Procs();

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // One record or argument is wrong per row, so a failure names the check that was lost. The
    // lambdas hold references to the locals above and run within this test.
    const Case cases[] = {
        {"null tool", [] { VqAVAppRegisterTool(nullptr); }},
        {"tool of another size", [&] { VqAVAppRegisterTool(&shortTool); }},
        {"tool without a type procedure", [&] { VqAVAppRegisterTool(&untyped); }},
        {"handler of another size", [&] { VqAVAppRegisterAnnotHandler(&shortHandler); }},
        {"handler whose type is 0", [&] { VqAVAppRegisterAnnotHandler(&typeless); }},
        {"server of another size", [&] { VqAVAppRegisterSelectionServer(&shortServer); }},
        {"action procedures of another size", [&] { VqAVAppRegisterActionHandler(&shortProcs, nullptr, "GoTo", "Go"); }},
        {"action without a type", [&] { VqAVAppRegisterActionHandler(&procs, nullptr, nullptr, "Go"); }},
        {"action with an empty display name", [&] { VqAVAppRegisterActionHandler(&procs, nullptr, "GoTo", ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is looked at from both sides: the code raised to the caller, and the code
        // kept as the last error.
        EXPECT_EQ(vqtest::RaisedCode(c.call), kVqErrViewerBadRecord);
        EXPECT_EQ(VqASGetLastErrorCode(), kVqErrViewerBadRecord);
    }
    // A refused call must leave nothing behind, since a half-registered record would be called
    // later through its procedures.
    EXPECT_TRUE(app.Registries().Tools().empty());
    EXPECT_TRUE(app.Registries().AnnotHandlers().empty());
    EXPECT_EQ(app.Registries().ActionHandlerCount(), 0u);
}

TEST_F(Registries, LongDisplayNameIsKeptWithinTheEntry)
{
    AVActionHandlerProcsRec procs = Procs();
    // Two-byte characters, so a cut at 257 bytes would split one.
    std::string name;
    // Makes 400 bytes, well past what the entry keeps.
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9";
    VqAVAppRegisterActionHandler(&procs, nullptr, "Launch", name.c_str());
    AVActionHandler entry = VqAVAppGetActionHandlerByType(Atom("Launch"));
    ASSERT_NE(entry, nullptr);
    const std::string kept(entry->displayName);
    // 256 bytes are 128 whole characters. The cut falls between characters, so the name kept is
    // still valid UTF-8.
    EXPECT_EQ(kept.size(), 256u);
    EXPECT_EQ(kept, name.substr(0, 256));
}

TEST_F(Registries, PageViewProceduresAndTimers)
{
    // Kept as plain function pointers because the same pointer is needed again to unregister.
    auto draw = +[](AVPageView, void*, void*) {};
    auto click = +[](AVPageView, ASInt32, ASInt32, ASInt16, ASInt16, void*) -> ASBool { return false; };
    EXPECT_TRUE(VqAVAppRegisterForPageViewDrawing(draw, nullptr));
    EXPECT_EQ(VqAVAppRegisterForPageViewClicks(click, nullptr), 0);
    EXPECT_EQ(VqAVAppRegisterForPageViewRightClicks(click, nullptr), 0);
    VqAVAppUnregisterForPageViewClicks(click);
    VqAVAppUnregisterForPageViewDrawing(draw);
    using Kind = CVqAVRegistries::ViewProcKind;
    EXPECT_TRUE(app.Registries().ViewProcs(Kind::Drawing).empty());
    EXPECT_TRUE(app.Registries().ViewProcs(Kind::Click).empty());
    // One procedure was registered for both kinds of click; taking it off the left clicks must not
    // touch the right-click list.
    EXPECT_EQ(app.Registries().ViewProcs(Kind::RightClick).size(), 1u);

    // A timer runs at idle time, once per timer message, never while the
    // mouse button is down.
    static int ticks = 0;
    // Static variables outlive the test, so the count is set back for a run that repeats it in the
    // same process.
    ticks = 0;
    auto tick = +[](void* data) { ++*static_cast<int*>(data); };
    VqAVAppRegisterTimerProc(tick, &ticks, 50);
    // Stops the test before the first timer is read from a map that may be empty.
    ASSERT_EQ(ui.timers.size(), 1u);
    auto timer = *ui.timers.begin();
    // A message that comes during a drag is dropped, not kept for later.
    ui.mouseDown = true;
    timer.second(timer.first);
    ui.mouseDown = false;
    app.OnIdle();
    EXPECT_EQ(ticks, 0);
    // One message allows one run: the first idle call uses it up and the second finds nothing
    // waiting, so the count is 1 and not 2.
    timer.second(timer.first);
    app.OnIdle();
    app.OnIdle();
    EXPECT_EQ(ticks, 1);
    // The procedure is identified together with its data, and once it is gone the timer in the
    // user interface is stopped too.
    VqAVAppUnregisterTimerProc(tick, &ticks);
    EXPECT_TRUE(ui.timers.empty());
}

}  // namespace
