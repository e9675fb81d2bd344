// Name trees against a sorted model, the order of keys that are prefixes of
// each other, Kids that loop, new trees under the catalog, and page labels
// from number trees.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"

namespace {

using vqtest::CosText;
using vqtest::FileWith;
using vqtest::LastReport;

using NameTrees = vqtest::DocTreesTest;
using Pairs = std::vector<std::pair<std::string, ASInt32>>;

// Takes the length from the call instead of looking for a terminator, so a key holding zero bytes
// comes back whole. The result is a copy whose `<` compares bytes as unsigned values, the order
// CheckNode and the model rely on.
std::string Bytes(CosObj str)
{
    ASInt32 n = 0;
    const char* s = VqCosStringValue(str, &n);
    return std::string(s, static_cast<size_t>(n));
}

// The callback Enumerate hands to the tree walk. `data` must point to a Pairs, and values are read
// as integers, so the trees in these tests store integers.
ASBool Collect(CosObj key, CosObj value, void* data)
{
    static_cast<Pairs*>(data)->emplace_back(Bytes(key), VqCosIntegerValue(value));
    return 0;  // not consulted: the walk goes on
}

// Flattens the tree in the order the walk reaches its pairs and keeps duplicates, so one
// comparison with an expected list checks content, order and repeated keys together.
Pairs Enumerate(CosObj tree)
{
    Pairs pairs;
    VqPDNameTreeEnum(tree, Collect, &pairs);
    return pairs;
}

// Checks every node below `node`: a leaf's keys in order, and Limits (where
// present) covering every key below. Gives the keys, in tree order.
std::vector<std::string> CheckNode(CosObj node, const std::string& where)
{
    // Recurses without remembering visited nodes, so it must not be given a tree whose Kids loop.
    // A node with Names is treated as a leaf and its Kids are not looked at.
    std::vector<std::string> keys;
    const CosObj names = VqCosDictGet(node, VqAtom(VqPredefinedAtom::Names));
    if (!CosObjIsNull(names)) {
        EXPECT_EQ(VqCosArrayLength(names) % 2, 0) << where;
        for (ASInt32 i = 0; i < VqCosArrayLength(names); i += 2)
            keys.push_back(Bytes(VqCosArrayGet(names, i)));
        // Less-or-equal, because equal keys may stand side by side in a leaf.
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_LE(keys[i - 1], keys[i]) << where << ": keys out of order";
    } else {
        const CosObj kids = VqCosDictGet(node, VqAtom(VqPredefinedAtom::Kids));
        // The null test comes before the length is asked for, so a node with neither Names nor
        // Kids yields no keys.
        for (ASInt32 i = 0; !CosObjIsNull(kids) && i < VqCosArrayLength(kids); ++i) {
            const auto below = CheckNode(VqCosArrayGet(kids, i), where + "/" + std::to_string(i));
            // Each kid's keys were checked in its own call, so comparing the last key so far with
            // the kid's first is enough to order the whole list. An empty kid is passed over, and
            // the next one is compared with the keys before it.
            if (!keys.empty() && !below.empty()) {
                EXPECT_LE(keys.back(), below.front()) << where << ": kids out of order";
            }
            keys.insert(keys.end(), below.begin(), below.end());
        }
    }
    // Done for leaves and inner nodes alike, against the keys gathered from below. The Limits may
    // be wider than the keys, as they can be after a removal, and a node left without keys is not
    // held to them.
    const CosObj limits = VqCosDictGet(node, VqASAtomFromString("Limits"));
    if (!CosObjIsNull(limits) && !keys.empty()) {
        const std::string low = Bytes(VqCosArrayGet(limits, 0));
        const std::string high = Bytes(VqCosArrayGet(limits, 1));
        for (const std::string& k : keys)
            EXPECT_TRUE(low <= k && k <= high) << where << ": " << k << " outside Limits [" << low << " " << high
                                               << "]";
    }
    return keys;
}

// Two starting shapes: a root with two leaf kids, and an empty tree made
// under the catalog.
std::string TwoKidsFile()
{
    // The last argument is the number of the first listed object, so the root is object 4 and its
    // leaves 5 and 6, as the references say. The leaves' Limits leave gaps for new keys: "a" sorts
    // before both, "ma" falls between (m) and (n), and "z" sorts after both.
    return FileWith(1, "/Names << /Dests 4 0 R >>",
                    {"<< /Kids [5 0 R 6 0 R] >>", "<< /Limits [(b) (m)] /Names [(b) 1 (m) 2] >>",
                     "<< /Limits [(n) (x)] /Names [(n) 3 (x) 4] >>"},
                    4);
}

// Runs 400 random steps on each starting shape, doing the same to the tree and to a multimap, and
// compares the two in full after each step.
TEST_F(NameTrees, RandomPutsRemovesAndLookupsAgreeWithASortedModel)
{
    for (const bool withKids : {true, false}) {
        SCOPED_TRACE(withKids ? "two kids" : "new tree");
        PDDoc doc = Open(withKids ? TwoKidsFile() : vqtest::PageTreeFile(1, 4));
        ASSERT_NE(doc, nullptr);
        const CosObj tree = withKids ? VqPDDocGetNameTree(doc, VqAtom(VqPredefinedAtom::Dests))
                                     : VqPDDocCreateNameTree(doc, VqAtom(VqPredefinedAtom::Dests));
        ASSERT_TRUE(VqPDNameTreeIsValid(tree));
        // Equal keys keep their order of insertion, as the tree keeps them.
        std::multimap<std::string, ASInt32> model;
        // The same four pairs TwoKidsFile writes; the new tree starts with an empty model.
        if (withKids)
            model = {{"b", 1}, {"m", 2}, {"n", 3}, {"x", 4}};

        // Fixed seeds make the sequence repeat from run to run, so a step number in a failure
        // trace can be reached again.
        std::mt19937 random(withKids ? 26 : 62);
        const std::string letters = "abmnxz";
        // Keys have one to three of six letters, 6 + 36 + 216 = 258 possible keys. Over 400 steps
        // that brings repeated keys and keys that are prefixes of others.
        const auto randomKey = [&]() {
            std::string key(1 + random() % 3, 'a');
            for (char& c : key)
                c = letters[random() % letters.size()];
            return key;
        };
        for (int step = 0; step < 400; ++step) {
            const std::string key = randomKey();
            // 0 puts, 1 removes, 2 looks up.
            const int op = static_cast<int>(random() % 3);
            SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " key " + key);
            if (op == 0) {
                // Values run from 100 to 499, one per step, and stay clear of the starting values
                // 1 to 4. Equal keys can therefore be told apart by value, and a wrong order among
                // them shows.
                const ASInt32 value = step + 100;
                VqPDNameTreePut(tree, Str(doc, key), VqCosNewInteger(doc->GetCosDoc(), 0, value));
                model.emplace(key, value);
            } else if (op == 1) {
                VqPDNameTreeRemove(tree, key.data(), static_cast<ASInt32>(key.size()));
                // lower_bound gives the first of several equal keys, which in a multimap is the
                // one inserted earliest. The tree is thus expected to drop one pair per call, the
                // oldest, and to do nothing when the key is absent.
                const auto it = model.lower_bound(key);
                if (it != model.end() && it->first == key)
                    model.erase(it);
            } else {
                CosObj value;
                const ASBool found = VqPDNameTreeGet(tree, key.data(), static_cast<ASInt32>(key.size()), &value);
                // With equal keys in the tree, the lookup must give the value of the first.
                const auto it = model.lower_bound(key);
                const bool expected = it != model.end() && it->first == key;
                ASSERT_EQ(found != 0, expected);
                if (expected) {
                    EXPECT_EQ(VqCosIntegerValue(value), it->second);
                }
            }
            CheckNode(tree, "root");
            ASSERT_EQ(Enumerate(tree), Pairs(model.begin(), model.end()));
            // CheckNode reports through EXPECT, which does not stop the test. Leaving here keeps
            // the first bad step from being followed by failures in the steps built on it.
            if (HasFailure())
                return;
        }
        EXPECT_QPDF_CLEAN(SaveCopy(doc));
    }
}

// Puts one key into a root that is itself a leaf. The pairs already there have the value 1 and the
// new one 0, so the expected text shows where it went. Limits that were absent stay absent, while
// present ones move just at the end the key passes: (a) turns [(b) (d)] into [(a) (d)].
TEST_F(NameTrees, InsertionKeepsKeyOrderAndLimits)
{
    struct Case {
        const char* names;
        const char* limits;  // "" for a leaf without Limits
        const char* key;
        const char* namesAfter;
        const char* limitsAfter;
    };
    const Case cases[] = {
        {"[(b) 1 (d) 1]", "", "a", "[(a) 0 (b) 1 (d) 1]", "null"},
        {"[(b) 1 (d) 1]", "", "e", "[(b) 1 (d) 1 (e) 0]", "null"},
        {"[(b) 1 (d) 1]", "", "c", "[(b) 1 (c) 0 (d) 1]", "null"},
        {"[(b) 1 (d) 1]", "[(b) (d)]", "a", "[(a) 0 (b) 1 (d) 1]", "[(a) (d)]"},
        {"[(b) 1 (d) 1]", "[(b) (d)]", "e", "[(b) 1 (d) 1 (e) 0]", "[(b) (e)]"},
        {"[(b) 1 (d) 1]", "[(b) (d)]", "c", "[(b) 1 (c) 0 (d) 1]", "[(b) (d)]"},
        // A prefix sorts first and widens the Limits.
        {"[(abc) 1]", "[(abc) (abc)]", "ab", "[(ab) 0 (abc) 1]", "[(ab) (abc)]"},
        {"[(ab) 1 (abd) 1]", "[(ab) (abd)]", "abc", "[(ab) 1 (abc) 0 (abd) 1]", "[(ab) (abd)]"},
        {"[(abc) 1]", "[(abc) (abc)]", "abcd", "[(abc) 1 (abcd) 0]", "[(abc) (abcd)]"},
        // An equal key goes after the pairs already there.
        {"[(b) 1 (d) 1]", "", "b", "[(b) 1 (b) 0 (d) 1]", "null"},
        // An emptied leaf starts again, with Limits.
        {"[]", "", "k", "[(k) 0]", "[(k) (k)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " " + c.limits + " + " + c.key);
        // With no pages asked for, the listed leaf becomes object 3, which is fetched below. An
        // empty `limits` string leaves the entry out altogether.
        PDDoc doc = Open(FileWith(
            0, "", {std::string("<< /Names ") + c.names + (*c.limits ? std::string(" /Limits ") + c.limits : "") + " >>"},
            3));
        const CosObj tree = Obj(doc, 3);
        VqPDNameTreePut(tree, Str(doc, c.key), VqCosNewInteger(doc->GetCosDoc(), 0, 0));
        EXPECT_EQ(CosText(VqCosDictGet(tree, VqAtom(VqPredefinedAtom::Names))), c.namesAfter);
        EXPECT_EQ(CosText(VqCosDictGet(tree, VqASAtomFromString("Limits"))), c.limitsAfter);
    }
}

TEST_F(NameTrees, LookupAndRemovalMatchWholeKeysAndHonourInnerLimits)
{
    // The leaf's pairs lie outside its parent's Limits on purpose: only the
    // parent's Limits decide whether the leaf is searched.
    PDDoc doc = Open(FileWith(0, "",
                              {"<< /Kids [4 0 R] >>", "<< /Limits [(c) (f)] /Kids [5 0 R] >>",
                               "<< /Names [(a) 1 (abc) 2 (cat) 3 (d) 4 (z) 5] >>"},
                              3));
    const CosObj tree = Obj(doc, 3);
    // An expected 0 stands for "not found", which works because no stored value is 0. The key
    // "abc" is in the leaf but sorts before (c), so the Limits [(c) (f)] shut it out; "cat" lies
    // between (c) and (f) and gives 3.
    const std::pair<const char*, ASInt32> lookups[] = {
        {"a", 0}, {"z", 0}, {"ab", 0}, {"abc", 0}, {"cat", 3}, {"d", 4},
    };
    for (const auto& [key, expected] : lookups) {
        SCOPED_TRACE(key);
        // Set to -1 beforehand to show that a failed lookup leaves the caller's value as it was.
        CosObj value = VqCosNewInteger(doc->GetCosDoc(), 0, -1);
        const ASBool found = VqPDNameTreeGet(tree, key, static_cast<ASInt32>(strlen(key)), &value);
        EXPECT_EQ(found, expected ? 1 : 0);
        EXPECT_EQ(VqCosIntegerValue(value), expected ? expected : -1);
    }
    // The key "d" is in the tree, but a length of 0 must find nothing, and so must a null pointer
    // with a length of 1.
    CosObj untouched;
    EXPECT_EQ(VqPDNameTreeGet(tree, "d", 0, &untouched), 0);
    EXPECT_EQ(VqPDNameTreeGet(tree, nullptr, 1, &untouched), 0);

    VqPDNameTreeRemove(tree, "ca", 2);  // a prefix of "cat": nothing
    VqPDNameTreeRemove(tree, "cat", 3);
    // The walk does not go by Limits: "a", "abc" and "z" are listed although the lookups above
    // could not reach them.
    EXPECT_EQ(Enumerate(tree), (Pairs{{"a", 1}, {"abc", 2}, {"d", 4}, {"z", 5}}));
}

// Object 4 lists its parent 3, then itself, then the leaf 5, so a walk that follows each reference
// blindly would not end. Enumeration, a hit, a miss, a put and a removal each have to get past
// both loops, and enumeration must give each pair once.
TEST_F(NameTrees, KidsThatLoopAreWalkedOnce)
{
    PDDoc doc = Open(FileWith(
        0, "", {"<< /Kids [4 0 R] >>", "<< /Kids [3 0 R 4 0 R 5 0 R] >>", "<< /Limits [(k) (k)] /Names [(k) 7] >>"},
        3));
    const CosObj tree = Obj(doc, 3);

    EXPECT_EQ(Enumerate(tree), (Pairs{{"k", 7}}));
    CosObj value;
    EXPECT_EQ(VqPDNameTreeGet(tree, "k", 1, &value), 1);
    // A miss is the harder case, as no match cuts the search short.
    EXPECT_EQ(VqPDNameTreeGet(tree, "q", 1, &value), 0);
    VqPDNameTreePut(tree, Str(doc, "m"), VqCosNewInteger(doc->GetCosDoc(), 0, 8));
    EXPECT_EQ(Enumerate(tree), (Pairs{{"k", 7}, {"m", 8}}));
    VqPDNameTreeRemove(tree, "k", 1);
    EXPECT_EQ(Enumerate(tree), (Pairs{{"m", 8}}));
}

// The return value alone does not tell the refusals apart, so the last report is read after each:
// a null object and an array get the message about a dict, an object number made up by hand the
// one about an object. An empty dict passes, so a valid tree needs neither Names nor Kids.
TEST_F(NameTrees, ValidityReportsWhatTheTreeIs)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 4));
    EXPECT_EQ(VqPDNameTreeIsValid(CosObj{}), 0);
    EXPECT_EQ(LastReport(), "This name tree is not valid cos dict.");
    EXPECT_EQ(VqPDNameTreeIsValid(VqCosNewArray(doc->GetCosDoc(), 0, 0)), 0);
    EXPECT_EQ(LastReport(), "This name tree is not valid cos dict.");
    EXPECT_EQ(VqPDNameTreeIsValid(CosObj{12345, doc->GetCosDoc()}), 0);
    EXPECT_EQ(LastReport(), "This name tree is not valid cos object.");
    EXPECT_EQ(VqPDNameTreeIsValid(VqCosNewDict(doc->GetCosDoc(), 0, 0)), 1);
}

TEST_F(NameTrees, RemovalIsAnnouncedByItsOwnNotification)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 4));
    const CosObj tree = VqPDDocCreateNameTree(doc, VqAtom(VqPredefinedAtom::Dests));
    const CosObj key = Str(doc, "gone");
    std::vector<std::string> heard;
    const auto removed = [](CosObj, CosObj name, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(CosText(name));
    };
    // The lambda captures nothing and so converts to a plain function pointer. That step is needed
    // first, since reinterpret_cast does not accept the lambda object itself.
    void (*proc)(CosObj, CosObj, void*) = removed;
    CVqNotificationManagement* registry = CVqCoreApp::Instance().GetNotifications();
    // Its address serves as the owner's identity; the value is not used. Unregister is given the
    // same four arguments as Register.
    int owner = 0;
    ASSERT_TRUE(registry->Register(54, &owner, reinterpret_cast<VqAVNotificationProc>(proc), &heard));
    VqPDNameTreeRemove(tree, "gone", 4);
    EXPECT_TRUE(heard.empty());
    VqPDNameTreeNotifyNameRemoved(tree, key);
    // The registry belongs to the application and outlives this test, while `heard` and `owner`
    // are locals, so the handler must be taken out before they go. The check between is an EXPECT,
    // which lets control reach this line even when it fails.
    registry->Unregister(54, &owner, reinterpret_cast<VqAVNotificationProc>(proc), &heard);
    EXPECT_EQ(heard, std::vector<std::string>{"(gone)"});
}

// A second create call for the same kind must return the tree already there with its pair, not an
// empty replacement that would lose the name.
TEST_F(NameTrees, CreatingATreeKeepsOneThatIsThere)
{
    PDDoc doc = Open(vqtest::PageTreeFile(1, 4));
    const CosObj catalog = VqCosDocGetRoot(doc->GetCosDoc());
    const ASAtom dests = VqAtom(VqPredefinedAtom::Dests);
    const CosObj tree = VqPDDocCreateNameTree(doc, dests);
    ASSERT_TRUE(VqCosObjIsIndirect(tree));
    const CosObj names = VqCosDictGet(catalog, VqAtom(VqPredefinedAtom::Names));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(names, dests), tree));
    VqPDNameTreePut(tree, Str(doc, "kept"), VqCosNewInteger(doc->GetCosDoc(), 0, 1));

    const CosObj again = VqPDDocCreateNameTree(doc, dests);
    EXPECT_TRUE(VqCosObjEqual(again, tree));
    EXPECT_EQ(Enumerate(VqPDDocGetNameTree(doc, dests)), (Pairs{{"kept", 1}}));

    // Another kind joins the same Names dictionary.
    const CosObj files = VqPDDocCreateNameTree(doc, A("EmbeddedFiles"));
    EXPECT_FALSE(VqCosObjEqual(files, tree));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(names, A("EmbeddedFiles")), files));
    EXPECT_QPDF_CLEAN(SaveCopy(doc));
}

// Page labels: the label dictionary of the range holding a page, and the
// range, read back through S, P and St of what is found.
TEST_F(NameTrees, PageLabelsGiveTheRangeOfEachPage)
{
    const std::string labelA = "<< /S /r >>";
    const std::string labelB = "<< /S /D /P (A-) /St 5 >>";
    const std::string labelC = "<< /P (Cover) >>";
    const std::string labelD = "<< /S /A /St 3 >>";
    struct Case {
        const char* shape;
        std::string tree;
        ASInt32 page;
        const char* label;  // S P St of the label found, or "null"
        ASInt32 first, last;
    };
    const std::string flat = "<< /Nums [0 " + labelA + " 4 " + labelB + "] >>";
    const std::string late = "<< /Nums [3 " + labelC + "] >>";
    const std::string kids = "<< /Kids [<< /Limits [0 5] /Nums [0 " + labelA + " 5 " + labelB +
                             "] >> << /Limits [10 20] /Nums [10 " + labelC + " 20 " + labelD + "] >>] >>";
    // A node whose Limits end below the page: only its last pair counts.
    const std::string below = "<< /Limits [0 2] /Nums [0 " + labelA + " 2 " + labelB + "] >>";
    // The range is half open: `first` is the page where it starts, `last` the start of the next
    // range or, after the last one, the page count of 10. Page 2 of "flat" gives 0 and 4, page 4
    // gives 4 and 10. Page 1 of "late" precedes the first key, so it has no label and -1, yet
    // `last` is still 3. Page 7 of "kids" falls between the two leaves and takes the range begun
    // at 5. Page 25 is past the end of the document, which leaves `last` at 10, below `first`.
    const Case cases[] = {
        {"flat", flat, 2, "/r - -", 0, 4},
        {"flat", flat, 4, "/D (A-) 5", 4, 10},
        {"flat", flat, 9, "/D (A-) 5", 4, 10},
        {"late", late, 1, "null", -1, 3},
        {"late", late, 3, "- (Cover) -", 3, 10},
        {"kids", kids, 12, "- (Cover) -", 10, 20},
        {"kids", kids, 7, "/D (A-) 5", 5, 10},
        {"kids", kids, 25, "/A - 3", 20, 10},
        {"below", below, 8, "/D (A-) 5", 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " page " + std::to_string(c.page));
        PDDoc doc = Open(FileWith(10, "/PageLabels " + c.tree));
        // Starts at 99, a value no row expects, so a call that left either output unwritten would
        // fail, also where no label is found.
        ASInt32 first = 99, last = 99;
        const CosObj label = VqPDDocGetPageLabel(doc, c.page, &first, &last);
        std::string text = "null";
        if (!CosObjIsNull(label)) {
            // An entry the label lacks shows as "-", so a missing S or St is checked as well as a
            // present one.
            const auto entry = [&](const char* key) {
                const CosObj v = VqCosDictGet(label, VqASAtomFromString(key));
                return CosObjIsNull(v) ? std::string("-") : CosText(v);
            };
            text = entry("S") + " " + entry("P") + " " + entry("St");
        }
        EXPECT_EQ(text, c.label);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// Without a PageLabels tree both outputs are -1, unlike a page before the first range, where
// `last` tells where labels begin.
TEST_F(NameTrees, PageLabelsWithoutATreeOrWithLoopingKids)
{
    PDDoc plain = Open(vqtest::PageTreeFile(3, 4));
    ASInt32 first = 0, last = 0;
    EXPECT_TRUE(CosObjIsNull(VqPDDocGetPageLabel(plain, 1, &first, &last)));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);

    // Objects 4 and 5 refer to each other and 4 also to itself, while 5 carries Nums beside its
    // Kids. The label at key 0 must still be found, and with one page in the file its range is 0
    // to 1.
    PDDoc looping =
        Open(FileWith(1, "/PageLabels 4 0 R", {"<< /Kids [5 0 R 4 0 R] >>", "<< /Kids [4 0 R] /Nums [0 << /S /R >>] >>"}, 4));
    const CosObj label = VqPDDocGetPageLabel(looping, 0, &first, &last);
    EXPECT_EQ(CosText(VqCosDictGet(label, VqASAtomFromString("S"))), "/R");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
}

}  // namespace
