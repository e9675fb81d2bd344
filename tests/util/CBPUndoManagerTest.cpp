// The module's undo stacks: one per key, the newest action undone and
// deleted first, everything deleted newest entry first, an action whose
// undo fails never lost, the base action's alert, and content actions that
// hold their own references to elements.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPUndoManager.h"
#include "tests/support/RaisedCode.h"
#include "tests/util/PageFixture.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;

// Logs its undo and its deletion; fails its undo when asked.
class LoggedAction : public CBPUndoAction {
public:
    LoggedAction(std::vector<std::string>& log, std::string name, bool fails = false)
        : log_(log), name_(std::move(name)), fails_(fails)
    {
    }
    ~LoggedAction() override { log_.push_back("delete " + name_); }
    bool Undo() override
    {
        log_.push_back("undo " + name_);
        if (fails_)
            throw CVqException::FromCode(0x40000003);
        return true;
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool fails_;
};

using UndoManager = pagetest::Pages;

TEST_F(UndoManager, EachKeyUndoesItsNewestActionFirst)
{
    std::vector<std::string> log;
    CBPUndoManager m;
    EXPECT_FALSE(m.IsEnabled());
    EXPECT_FALSE(m.AddAction(1, new LoggedAction(log, "a1")));
    EXPECT_TRUE(m.AddAction(1, new LoggedAction(log, "a2")));
    EXPECT_FALSE(m.AddAction(2, new LoggedAction(log, "b1")));
    EXPECT_FALSE(m.AddEntry(3, new LoggedAction(log, "c1")));

    EXPECT_FALSE(m.UndoLast(9));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(m.UndoLast(1));
    EXPECT_TRUE(m.UndoLast(1));
    EXPECT_FALSE(m.UndoLast(1));
    EXPECT_EQ(log, (std::vector<std::string>{"undo a2", "delete a2", "undo a1", "delete a1"}));

    log.clear();
    m.DeleteAll();
    EXPECT_EQ(log, (std::vector<std::string>{"delete c1", "delete b1"}));
    EXPECT_FALSE(m.UndoLast(2));
}

TEST_F(UndoManager, AnActionWhoseUndoFailsIsDeletedAndTheFailurePasses)
{
    std::vector<std::string> log;
    {
        CBPUndoManager m;
        m.AddAction(7, new LoggedAction(log, "kept"));
        m.AddAction(7, new LoggedAction(log, "failing", true));
        EXPECT_EQ(vqtest::RaisedCode([&] { m.UndoLast(7); }), 0x40000003u);
        EXPECT_EQ(log, (std::vector<std::string>{"undo failing", "delete failing"}));
        log.clear();
    }
    // The destructor deletes what is left.
    EXPECT_EQ(log, (std::vector<std::string>{"delete kept"}));
}

TEST_F(UndoManager, TheBaseActionAsksToBeOverridden)
{
    CBPUndoAction action;
    EXPECT_EQ(action.GetKind(), 0);
    EXPECT_FALSE(action.Undo());
    EXPECT_FALSE(action.Redo());
    EXPECT_EQ(alerts(), (std::vector<std::string>{"You must override this function",
                                                  "You must override this function"}));
    CBPUndoActionContent content;
    EXPECT_EQ(content.GetKind(), 0);
    EXPECT_EQ(content.GetContentKind(), CBPUndoActionContent::kNone);
    // An empty content action changes nothing.
    EXPECT_FALSE(content.Undo());
    EXPECT_FALSE(content.Redo());
}

TEST_F(UndoManager, ContentActionsHoldTheirOwnReferences)
{
    const PDDoc d = OpenPage("/Contents 4 0 R /Resources << >>", {StreamBody("0 0 1 1 re f 2 2 1 1 re f\n")});
    CBPContent content(d, 0);
    const PDEElement first = VqPDEContentGetElem(content.GetContent(), 0);
    const PDEElement second = VqPDEContentGetElem(content.GetContent(), 1);
    {
        CBPUndoActionContent a;
        a.SetRemoved("Remove element", d, 0, 1, first);
        CBPUndoActionContent b = a;
        CBPUndoActionContent c;
        c = b;
        // Set again: the old element is let go, the new ones held.
        c.SetReplaced("Remove element", d, 0, 0, second, first);
        EXPECT_EQ(c.GetContentKind(), CBPUndoActionContent::kReplaced);
        EXPECT_EQ(b.GetIndex(), 1);
        EXPECT_EQ(b.GetTitle(), "Remove element");
    }
    // Every reference the actions took is given back (a leak fails the run)
    // and none more: the content's elements are still there to remove.
    ASSERT_TRUE(content.RemoveElement(first));
    ASSERT_TRUE(content.RemoveElement(second));
    EXPECT_EQ(VqPDEContentGetNumElems(content.GetContent()), 0);
}

}  // namespace
