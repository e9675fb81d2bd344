/*
 * Brings form fields from a source document into a target, to go with widgets the caller has
 * already copied. CopyField copies a field dictionary and, through its Parent entry, the chain
 * above it; NoteWidget records each widget with its copy. Both must be done before Finish, which
 * works from these records: it rebuilds Kids, finds the new root fields, renames those that clash,
 * adds them to the form and merges the form's own entries. Between two different documents, the
 * target's CopiedFields map carries the pairs from one call to the next, so a later call can
 * extend a field that came before.
 */
#include "core/pd/CVqFormCopy.h"

#include <algorithm>
#include <string>

#include "core/as/CVqLibError.h"
#include "core/as/VqCoreHelpers.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqForms.h"

namespace {
namespace formcopy {

using vq::core::Key;

bool Known(CosObj dict, const char* key) { return VqCosDictKnown(dict, Key(key)) != 0; }
CosObj Entry(CosObj dict, const char* key) { return VqCosDictGet(dict, Key(key)); }
bool IsDict(CosObj obj) { return VqCosObjGetType(obj) == CosDict; }
bool IsArray(CosObj obj) { return VqCosObjGetType(obj) == CosArray; }

// The key under which source objects are recorded. It identifies an object only when that object
// is indirect, so callers test this first.
std::pair<ASUns32, ASUns16> NumbersOf(CosObj indirect)
{
    return {VqCosObjGetID(indirect), VqCosObjGetGeneration(indirect)};
}

// Takes the length from the object and not from a terminator, since a UTF-16 string holds 0 bytes.
// A null value gives an empty string.
std::string StringBytes(CosObj str)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(str, &length);
    return std::string(bytes ? bytes : "", bytes && length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The type alone decides: an empty string in T still counts as a name.
bool HasName(CosObj node) { return VqCosObjGetType(Entry(node, "T")) == CosString; }

// The nodes whose partial names start full names below node: node itself
// when it has a name, else the first named nodes under its kids (a node
// without a name adds nothing to its kids' full names). A node is met once:
// a file's nameless node that lists a kid twice, level under level, would
// otherwise be walked twice as often at each level.
void FirstNamed(CosObj node, int depth, VisitedNodes& visited, std::vector<CosObj>& out)
{
    // The depth bound ends a deep chain of nameless nodes, and Enter turns away a node met before,
    // so a Kids loop ends too.
    if (depth > kPDFieldMaxTreeDepth || !IsDict(node) || !visited.Enter(node))
        return;
    // The walk stops at a name. Full names below start with this one, so changing it here renames
    // the whole subtree.
    if (HasName(node)) {
        out.push_back(node);
        return;
    }
    const CosObj kids = Entry(node, "Kids");
    for (ASInt32 i = 0; IsArray(kids) && i < VqCosArrayLength(kids); ++i)
        FirstNamed(VqCosArrayGet(kids, i), depth + 1, visited, out);
}

// name_1, name_2, ... : the first that taken does not hold. A name in
// UTF-16 (with its byte order mark) gets the suffix in UTF-16 too.
std::string FreeName(const std::string& base, const std::set<std::string>& taken)
{
    // A wide base grows by two bytes per character, high byte first: FE FF 00 41 with suffix _1
    // becomes FE FF 00 41 00 5F 00 31. The loop ends because taken is finite and each n gives a
    // different candidate.
    const bool wide = base.size() >= 2 && base[0] == '\xFE' && base[1] == '\xFF';
    for (unsigned n = 1;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        std::string candidate = base;
        for (char c : suffix) {
            if (wide)
                candidate += '\0';
            candidate += c;
        }
        if (!taken.count(candidate))
            return candidate;
    }
}

}  // namespace formcopy
}  // namespace

// Copies are remembered only between two different documents. Within one document, a later call
// therefore makes a new field instead of joining the one copied before.
CVqFormCopy::CVqFormCopy(PDDoc source, PDDoc target) : source_(source), target_(target), remember_(source != target) {}

// An annotation whose Subtype cannot be read counts as no widget; the exception does not reach the
// caller.
bool CVqFormCopy::IsWidget(CosObj annot)
{
    using namespace formcopy;
    try {
        const CosObj subtype = formcopy::Entry(annot, "Subtype");
        return VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == Key("Widget");
    } catch (const CVqException&) {
        return false;
    }
}

// Works upwards only: the node is copied entry by entry, and its Parent by recursion. The null
// object means no copy, either because field is not an indirect dictionary or because copying
// failed. Kids are left to Finish, which knows what came along.
CosObj CVqFormCopy::CopyField(CosObj field, int depth)
{
    using namespace formcopy;
    // Kids name their parent by reference: a field is an indirect dictionary.
    if (!VqCosObjIsIndirect(field) || !IsDict(field))
        return CosObj{};
    // This lookup comes before the depth test, so a node already copied is returned at any depth.
    // Siblings share one copy of their parent this way, and a node that failed once is not tried
    // again.
    const Numbers numbers = NumbersOf(field);
    if (const auto at = nodeAt_.find(numbers); at != nodeAt_.end())
        return failed_.count(numbers) ? CosObj{} : nodes_[at->second].copy;
    if (depth > kPDFieldMaxTreeDepth) {
        VQ_REPORT("Form field tree is too deep to copy.", kVqErrTooComplex, 0);
        return CosObj{};
    }
    if (remember_) {
        auto& copied = target_->CopiedFields();
        const auto earlier = copied.find({source_->Serial(), numbers.first, numbers.second});
        // The earlier copy is used only while it is still a valid dictionary in the target. It
        // enters nodes_ with made false: RebuildKids will extend its Kids, but NewRoots and
        // Remember pass it by. Its own Parent needs no visit. A stale entry is erased and the
        // field copied afresh below.
        if (earlier != copied.end()) {
            if (CosObjIsValid(earlier->second) && IsDict(earlier->second)) {
                nodeAt_[numbers] = nodes_.size();
                nodes_.push_back(Node{field, earlier->second, false});
                return earlier->second;
            }
            copied.erase(earlier);
        }
    }
    const CosDoc targetCos = target_->GetCosDoc();
    CosObj copy;
    try {
        // The copy is made indirect, because kids refer to it through Parent and RebuildKids
        // accepts only an indirect Parent.
        copy = VqCosNewDict(targetCos, 1, 8);
        // Recorded first, so a Parent chain that comes back here ends.
        nodeAt_[numbers] = nodes_.size();
        nodes_.push_back(Node{field, copy, true});
        for (const auto& [key, value] : CosDictEntries(field)) {
            CosObj valueCopy;
            if (key == Key("Kids") || key == Key("P")) {
                // Kids: only those that come along, set by Finish. P: a
                // field node shows on no page of its own.
                continue;
            }
            if (key == Key("Parent")) {
                // When the parent cannot be copied, this node goes on without a Parent entry, and
                // NewRoots then takes it as a root.
                valueCopy = CopyField(value, depth + 1);
                if (CosObjIsNull(valueCopy))
                    continue;
            } else if (key == Key("A")) {
                valueCopy = CVqPDDoc::CopyAction(value, source_, target_, CopiedPageList{});
            } else if (key == Key("AA")) {
                valueCopy = CVqPDDoc::CopyAdditionalActions(value, source_, target_, CopiedPageList{});
            } else {
                valueCopy = target_->DeepCopy(value);
            }
            VqCosDictPut(copy, key, valueCopy);
        }
        return copy;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot copy form field, due the preview error.", VqASGetLastErrorCode(), 0);
        // The node stays in nodes_, since nodeAt_ holds positions in that list; failed_ is what
        // hides it from the other methods. A failure before the node was recorded is not marked.
        if (nodeAt_.count(numbers))
            failed_.insert(numbers);
        return CosObj{};
    }
}

// A direct widget has no object numbers to be found by and is ignored. If one source is noted
// twice, widgets_ keeps both copies, while widgetCopy_ keeps the last.
void CVqFormCopy::NoteWidget(CosObj source, CosObj copy)
{
    if (!VqCosObjIsIndirect(source))
        return;
    widgets_.emplace_back(source, copy);
    widgetCopy_[formcopy::NumbersOf(source)] = copy;
}

// Looks in the order widget, field of this call, then, with earlierToo, the copies remembered by
// former calls. The null object means that nothing came along for source.
CosObj CVqFormCopy::CopyOf(CosObj source, bool earlierToo) const
{
    if (!VqCosObjIsIndirect(source))
        return CosObj{};
    const Numbers numbers = formcopy::NumbersOf(source);
    if (const auto w = widgetCopy_.find(numbers); w != widgetCopy_.end())
        return w->second;
    if (const auto n = nodeAt_.find(numbers); n != nodeAt_.end() && !failed_.count(numbers))
        return nodes_[n->second].copy;
    if (earlierToo && remember_) {
        const auto& copied = target_->CopiedFields();
        const auto earlier = copied.find({source_->Serial(), numbers.first, numbers.second});
        if (earlier != copied.end() && CosObjIsValid(earlier->second))
            return earlier->second;
    }
    return CosObj{};
}

// Replaces the Kids of the node's copy. It reads only the Parent entries of the copies and this
// node's old Kids, so the order in which Finish visits the nodes does not matter.
void CVqFormCopy::RebuildKids(const Node& node)
{
    using namespace formcopy;
    // What this call brought under the node: widgets and fields whose copy
    // names its copy as Parent.
    std::vector<CosObj> children;
    auto underNode = [&](CosObj copy) {
        const CosObj parent = Entry(copy, "Parent");
        return VqCosObjIsIndirect(parent) && VqCosObjEqual(parent, node.copy);
    };
    for (const auto& [source, copy] : widgets_)
        if (underNode(copy))
            children.push_back(copy);
    for (const Node& other : nodes_)
        if (other.made && !failed_.count(NumbersOf(other.source)) && underNode(other.copy))
            children.push_back(other.copy);
    // Read before the array is replaced. A copy made in this call has no Kids yet, as CopyField
    // leaves them out; only a node from an earlier call has old ones.
    const CosObj oldKids = Entry(node.copy, "Kids");
    auto inOldKids = [&](CosObj copy) {
        for (ASInt32 i = 0; IsArray(oldKids) && i < VqCosArrayLength(oldKids); ++i)
            if (VqCosObjEqual(VqCosArrayGet(oldKids, i), copy))
                return true;
        return false;
    };
    std::vector<CosObj> kids;
    auto add = [&](CosObj copy) {
        for (const CosObj& k : kids)
            if (VqCosObjEqual(k, copy))
                return;
        kids.push_back(copy);
    };
    // In the source's order (a radio group's Opt follows its kids), with the
    // kids an earlier call brought that are still there.
    const CosObj sourceKids = Entry(node.source, "Kids");
    // With source kids a, b, c, where an earlier call brought a and this one brings c, the result
    // is the copies of a and c, in that order. A copy of a that has since been taken out of the
    // old Kids is still found by CopyOf but fails the test below, so it does not come back.
    for (ASInt32 i = 0; IsArray(sourceKids) && i < VqCosArrayLength(sourceKids); ++i) {
        const CosObj kid = VqCosArrayGet(sourceKids, i);
        const CosObj copy = CopyOf(kid, true);
        if (CosObjIsNull(copy))
            continue;
        const bool thisCall = std::any_of(children.begin(), children.end(),
                                          [&](const CosObj& c) { return VqCosObjEqual(c, copy); });
        if (thisCall || inOldKids(copy))
            add(copy);
    }
    // Adds children the source's Kids did not lead to, and add drops those already present. For a
    // widget noted twice, CopyOf gave only the last copy; the first one joins here.
    for (const CosObj& child : children)
        add(child);
    const CosDoc targetCos = target_->GetCosDoc();
    const CosObj array = VqCosNewArray(targetCos, 0, static_cast<ASInt32>(kids.size()));
    for (std::size_t i = 0; i < kids.size(); ++i)
        VqCosArrayPut(array, static_cast<ASInt32>(i), kids[i]);
    VqCosDictPut(node.copy, Key("Kids"), array);
}

// Gathers the copies that belong directly in the form's Fields. Nodes with made false are left
// out, because the call that made them has already dealt with them.
std::vector<CosObj> CVqFormCopy::NewRoots() const
{
    using namespace formcopy;
    std::vector<CosObj> roots;
    for (const Node& node : nodes_)
        if (node.made && !failed_.count(NumbersOf(node.source)) && !Known(node.copy, "Parent"))
            roots.push_back(node.copy);
    // A widget without a parent is a field of its own when it has a type.
    for (const auto& [source, copy] : widgets_)
        if (!Known(copy, "Parent") && Known(copy, "FT"))
            roots.push_back(copy);
    return roots;
}

// Must run after RebuildKids, since the names below a nameless root are reached through its Kids,
// and before the roots enter Fields, or each arriving name would clash with itself.
void CVqFormCopy::RenameClashingRoots(const std::vector<CosObj>& roots)
{
    using namespace formcopy;
    // The names the target's fields began with before this call.
    std::set<std::string> taken;
    const CosObj fields = VqPDDocHasAcroForm(target_) ? Entry(Entry(VqCosDocGetRoot(target_->GetCosDoc()), "AcroForm"),
                                                              "Fields")
                                                        : CosObj{};
    std::vector<CosObj> existing;
    VisitedNodes metExisting;
    for (ASInt32 i = 0; IsArray(fields) && i < VqCosArrayLength(fields); ++i)
        FirstNamed(VqCosArrayGet(fields, i), 0, metExisting, existing);
    for (const CosObj& node : existing)
        taken.insert(StringBytes(Entry(node, "T")));
    std::vector<CosObj> arriving;
    VisitedNodes metArriving;
    for (const CosObj& root : roots)
        FirstNamed(root, 0, metArriving, arriving);
    // Fresh names must avoid the arriving names as well. If the target has A, and A and A_1
    // arrive, A_1 stays as it is and A becomes A_2. Two arriving fields that share a name the
    // target lacks both keep it.
    std::set<std::string> used = taken;
    for (const CosObj& node : arriving)
        used.insert(StringBytes(Entry(node, "T")));
    for (const CosObj& node : arriving) {
        const std::string name = StringBytes(Entry(node, "T"));
        if (!taken.count(name))
            continue;
        const std::string fresh = FreeName(name, used);
        used.insert(fresh);
        VqCosDictPut(node, Key("T"),
                     VqCosNewString(target_->GetCosDoc(), 0, fresh.data(), static_cast<ASInt32>(fresh.size())));
    }
}

// Within one document there is nothing to merge, as both sides are the same form. The roots are
// needed only for the inherited defaults.
void CVqFormCopy::MergeFormEntries(CosObj acroForm, const std::vector<CosObj>& roots)
{
    using namespace formcopy;
    const CosObj from = Entry(VqCosDocGetRoot(source_->GetCosDoc()), "AcroForm");
    if (!IsDict(from) || (source_ == target_))
        return;
    const CosDoc targetCos = target_->GetCosDoc();

    // Only a true value is carried over, so a target that already asks for new appearances is
    // never switched back.
    const CosObj need = Entry(from, "NeedAppearances");
    if (VqCosObjGetType(need) == CosBoolean && VqCosBooleanValue(need))
        VqCosDictPut(acroForm, Key("NeedAppearances"), VqCosNewBoolean(targetCos, 0, 1));
    const CosObj sigFlags = Entry(from, "SigFlags");
    if (VqCosObjGetType(sigFlags) == CosInteger) {
        const CosObj own = Entry(acroForm, "SigFlags");
        // The bits of both forms are joined: 1 in the source and 2 in the target give 3.
        const ASInt32 flags = VqCosIntegerValue(sigFlags) | (VqCosObjGetType(own) == CosInteger ? VqCosIntegerValue(own) : 0);
        VqCosDictPut(acroForm, Key("SigFlags"), VqCosNewInteger(targetCos, 0, flags));
    }

    // Resources by name: a name the target has keeps the target's (the
    // usual names, Helv and ZaDb, name the same fonts everywhere).
    const CosObj dr = Entry(from, "DR");
    if (IsDict(dr)) {
        CosObj ownDr = Entry(acroForm, "DR");
        if (!IsDict(ownDr)) {
            ownDr = VqCosNewDict(targetCos, 0, 4);
            VqCosDictPut(acroForm, Key("DR"), ownDr);
        }
        for (const auto& [kind, resources] : CosDictEntries(dr)) {
            const CosObj own = VqCosDictGet(ownDr, kind);
            if (!VqCosDictKnown(ownDr, kind) || !IsDict(own) || !IsDict(resources)) {
                // A kind the target lacks is copied whole. A kind present on both sides is merged
                // name by name, but only if both are dictionaries; otherwise the target's entry
                // stays untouched.
                if (!VqCosDictKnown(ownDr, kind))
                    VqCosDictPut(ownDr, kind, target_->DeepCopy(resources));
                continue;
            }
            for (const auto& [name, resource] : CosDictEntries(resources))
                if (!VqCosDictKnown(own, name))
                    VqCosDictPut(own, name, target_->DeepCopy(resource));
        }
    }

    // The defaults the fields inherit from their form: a target with other
    // defaults gets the source's on the fields that came, so they keep
    // looking as they did.
    for (const char* key : {"DA", "Q"}) {
        const bool has = Known(from, key);
        const CosObj value = Entry(from, key);
        const CosObj own = Entry(acroForm, key);
        if (std::string(key) == "DA") {
            if (!has || VqCosObjGetType(value) != CosString)
                continue;
            // A target without DA takes the source's for the form itself, and the roots then
            // inherit it from there.
            if (!Known(acroForm, key)) {
                VqCosDictPut(acroForm, Key(key), target_->DeepCopy(value));
                continue;
            }
            if (VqCosObjGetType(own) == CosString && StringBytes(own) == StringBytes(value))
                continue;
        } else {
            // A missing Q counts as 0, and the form's own Q is never changed. With no Q in the
            // source and 2 in the target, each root without its own Q gets an explicit 0, so it
            // does not inherit the 2.
            const ASInt32 q = VqCosObjGetType(value) == CosInteger ? VqCosIntegerValue(value) : 0;
            const ASInt32 ownQ = VqCosObjGetType(own) == CosInteger ? VqCosIntegerValue(own) : 0;
            if (q == ownQ)
                continue;
        }
        for (const CosObj& root : roots)
            if (!Known(root, key))
                VqCosDictPut(root, Key(key),
                             has ? target_->DeepCopy(value) : VqCosNewInteger(targetCos, 0, 0));
    }

    // The calculation order of the fields that came.
    const CosObj order = Entry(from, "CO");
    if (IsArray(order)) {
        CosObj ownOrder = Entry(acroForm, "CO");
        for (ASInt32 i = 0; i < VqCosArrayLength(order); ++i) {
            // Fields from earlier calls are found too, hence the test for entries already listed.
            // The CO array is created only when there is a first field to put in it.
            const CosObj copy = CopyOf(VqCosArrayGet(order, i), true);
            if (CosObjIsNull(copy))
                continue;
            if (!IsArray(ownOrder)) {
                ownOrder = VqCosNewArray(targetCos, 0, 4);
                VqCosDictPut(acroForm, Key("CO"), ownOrder);
            }
            bool listed = false;
            for (ASInt32 k = 0; !listed && k < VqCosArrayLength(ownOrder); ++k)
                listed = VqCosObjEqual(VqCosArrayGet(ownOrder, k), copy) != 0;
            if (!listed)
                VqCosArrayInsert(ownOrder, VqCosArrayLength(ownOrder), copy);
        }
    }
}

// Runs as the last step of Finish, so a failure before it leaves nothing new to be found by later
// calls. Widgets are written after fields and win for the same numbers, the same precedence as in
// CopyOf.
void CVqFormCopy::Remember()
{
    if (!remember_)
        return;
    auto& copied = target_->CopiedFields();
    const ASUns64 serial = source_->Serial();
    for (const Node& node : nodes_)
        if (node.made && !failed_.count(formcopy::NumbersOf(node.source)))
            copied[{serial, VqCosObjGetID(node.source), VqCosObjGetGeneration(node.source)}] = node.copy;
    for (const auto& [source, copy] : widgets_)
        copied[{serial, VqCosObjGetID(source), VqCosObjGetGeneration(source)}] = copy;
}

// Without a noted widget nothing is linked: fields copied so far stay outside the form and are not
// remembered. An error on the way is reported and not passed on; changes made up to that point
// remain.
void CVqFormCopy::Finish()
{
    using namespace formcopy;
    if (widgets_.empty())
        return;
    try {
        for (const Node& node : nodes_)
            if (!failed_.count(NumbersOf(node.source)))
                RebuildKids(node);
        const std::vector<CosObj> roots = NewRoots();
        if (!roots.empty()) {
            RenameClashingRoots(roots);
            const CosObj acroForm = VqPDDocGetOrCreateAcroForm(target_);
            if (!IsDict(acroForm))
                CVqLibError::RaiseLast();
            CosObj fields = Entry(acroForm, "Fields");
            if (!IsArray(fields)) {
                fields = VqCosNewArray(target_->GetCosDoc(), 1, static_cast<ASInt32>(roots.size()));
                VqCosDictPut(acroForm, Key("Fields"), fields);
            }
            for (const CosObj& root : roots)
                VqCosArrayInsert(fields, VqCosArrayLength(fields), root);
        }
        // Also runs without new roots, when the widgets joined fields of an earlier call: their
        // resources and calculation order may still be missing from the target.
        if (VqPDDocHasAcroForm(target_) || !roots.empty())
            MergeFormEntries(VqPDDocGetOrCreateAcroForm(target_), roots);
        Remember();
    } catch (const CVqException&) {
        VQ_REPORT("Cannot add the copied form fields to the form, due the preview error.", VqASGetLastErrorCode(), 0);
    }
}
