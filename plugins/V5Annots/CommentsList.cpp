/*
 * Keeps a document's comments as a tree: groups at the top, comments below them, replies below the
 * comment they answer. Rows sit in one vector and are named by index; a removed row is only marked
 * dead, so the other ids stay valid until Clear. Fill builds the tree in two passes, and the
 * methods for single annotations and page ranges then keep it, its group list and its two lookup
 * maps in step with the document. The free functions at the end work on the document itself,
 * creating a reply or deleting a comment as an undo step without touching the list.
 */
#include "plugins/V5Annots/CommentsList.h"

#include <algorithm>
#include <cstdio>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/CommentOps.h"

namespace v5annots {

namespace {

using namespace vq::hft;

// Atoms looked up once: the fill reads them for every annotation.
struct Keys {
    ASAtom subtype, irt, p, t, subj, contents, m, stateModel, c, rc, name, creationDate, text;
    Keys()
    {
        auto a = [](const char* n) { return VqASAtomFromString(n); };
        subtype = a("Subtype"), irt = a("IRT"), p = a("P"), t = a("T"), subj = a("Subj");
        contents = a("Contents"), m = a("M"), stateModel = a("StateModel"), c = a("C"), rc = a("RC");
        name = a("Name"), creationDate = a("CreationDate"), text = a("Text");
    }
};
// Built at the first call and not during static initialisation, so no atom is requested while the
// plug-in is still loading.
const Keys& K()
{
    static const Keys keys;
    return keys;
}

// An object's identity in its document: the object number and generation
// (the handle's own index differs between two reads of one object).
ASUns64 AnnotKey(CosObj obj)
{
    // The multiplication spreads the document's address over 64 bits, so equal object numbers in
    // two documents are unlikely to meet. Object 12 of generation 0 contributes 12 << 16 = 786432,
    // which is XORed with that value.
    const ASUns64 doc = static_cast<ASUns64>(reinterpret_cast<std::uintptr_t>(obj.doc)) * 0x9E3779B97F4A7C15ull;
    const ASUns32 number = VqCosObjGetID(obj);
    // The top bit marks this case. A 32-bit number shifted by 16 never reaches it, so within one
    // document a direct object cannot take the key of a numbered one.
    if (number == 0)  // a direct object has only its handle
        return doc ^ (0x8000000000000000ull | obj.id);
    return doc ^ ((static_cast<ASUns64>(number) << 16) | VqCosObjGetGeneration(obj));
}

// A key that holds the null object counts as absent, as PDF defines it. The value may have been
// overwritten even when the answer is false, so read it only after true.
bool Present(CosObj dict, ASAtom key, CosObj& value)
{
    if (!VqCosDictKnown(dict, key))
        return false;
    value = VqCosDictGet(dict, key);
    return VqCosObjGetType(value) != CosNull;
}

// The string's text; empty when it is absent or no string.
std::string StringText(CosObj dict, ASAtom key, bool* present = nullptr)
{
    CosObj value;
    // The flag tells an empty string from a missing one, which the returned text alone cannot; the
    // author needs that difference.
    if (present)
        *present = false;
    if (!Present(dict, key, value) || VqCosObjGetType(value) != CosString)
        return {};
    if (present)
        *present = true;
    // The converted text is a separate allocation, copied and then freed here.
    char* text = CosStringToAnsi(value);
    std::string s = text ? text : "";
    VqASMemFree(text);
    return s;
}

ASTimeRec LocalNow()
{
    const ASDate date = VqASDateNew();
    VqASDateSetToCurrentLocalTime(date);
    ASTimeRec now{};
    VqASDateGetLocalTime(date, &now);
    VqASDateDestroy(date);
    return now;
}

}  // namespace

// Collects what a row needs from the annotation. False means it is no dictionary or no comment; do
// not use the entry then, since it may be unchanged or only partly filled.
bool ReadCommentEntry(CosObj annot, CommentEntry& e, CosObj standsOn)
{
    const Keys& k = K();
    if (VqCosObjGetType(annot) != CosDict)
        return false;
    e = CommentEntry{};
    e.annot = annot;
    e.type = GetCommentType(annot);
    if (e.type < 0)
        return false;
    e.subtype = VqCosNameValue(VqCosDictGet(annot, k.subtype));
    CosObj value;
    e.hasIrt = Present(annot, k.irt, value) && VqCosObjGetType(value) == CosDict;
    if (e.hasIrt)
        e.irt = value;
    e.hasPage = Present(annot, k.p, value) && VqCosObjGetType(value) == CosDict;
    if (e.hasPage)
        e.page = value;
    // A page given by the caller wins over the annotation's own P, which may be missing or name
    // another page.
    if (VqCosObjGetType(standsOn) == CosDict) {
        e.page = standsOn;
        e.hasPage = true;
    }
    e.author = StringText(annot, k.t, &e.hasAuthor);
    e.subject = StringText(annot, k.subj);
    e.contents = StringText(annot, k.contents);
    e.marked = StringText(annot, k.stateModel) == "Marked";
    // An unreadable date only makes the comment undated; the rest of the entry is still good.
    try {
        e.hasDate = VqPDAnnotGetDate(annot, &e.date) != 0;
    } catch (const CVqException&) {
        e.hasDate = false;
    }
    return true;
}

// Month, day and time are padded to two digits: 5 March 2024, 9:07:02 becomes "2024/03/05
// 09:07:02".
std::string CommentDateText(const ASTimeRec& d)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d %02d:%02d:%02d", d.year, d.month, d.date, d.hour,
                  d.minute, d.second);
    return buffer;
}

// Group keys are texts, so equal strings, the same page dictionary and the
// same day meet in one entry of the map.
std::string CVqCommentsList::GroupKey(const CommentEntry& e, ASInt32 pageNum) const
{
    // The prefixes keep unlike keys apart, such as a page known by its dictionary ("P:") and one
    // known only by its index ("N:4"). A date key leaves out the time, so everything of one day
    // shares "D:2024/3/5". Later calls find existing groups by rebuilding these keys, so the order
    // must not change without a new Fill.
    switch (mOrder) {
    case kSortByType:
        return std::string("T:") + VqASAtomGetString(e.subtype);
    case kSortByPage:
        return e.hasPage ? "P:" + std::to_string(AnnotKey(e.page)) : "N:" + std::to_string(pageNum);
    case kSortByDate:
        if (!e.hasDate)  // no day to share: a group of its own
            return "X:" + std::to_string(AnnotKey(e.annot));
        return "D:" + std::to_string(e.date.year) + "/" + std::to_string(e.date.month) + "/" +
               std::to_string(e.date.date);
    default:
        return "A:" + e.author;
    }
}

std::string CVqCommentsList::GroupLabel(const CommentEntry& e, ASInt32 pageNum) const
{
    char buffer[64];
    switch (mOrder) {
    case kSortByType:
        // A reply gets here when the comment above it is removed and it needs a group of its own;
        // that group is named as one of notes.
        return GetCommentTypeName(e.type == kCommentReply ? static_cast<ASInt16>(kCommentNote) : e.type);
    case kSortByPage:
        // Page numbers are zero-based inside and one-based on screen: 0 shows as "Page No: 1".
        std::snprintf(buffer, sizeof buffer, "Page No: %d", pageNum + 1);
        return buffer;
    case kSortByDate:
        if (!e.hasDate)
            return {};
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", e.date.year, e.date.month, e.date.date);
        return buffer;
    default:
        return e.author;
    }
}

// The new id is the row's index, so rows must never be erased singly from the vector. Growing it
// may move the rows: a reference to a row taken before this call is invalid afterwards.
CommentsRowId CVqCommentsList::NewRow(CommentsRowId parent)
{
    const auto id = static_cast<CommentsRowId>(mRows.size());
    mRows.emplace_back();
    mRows.back().parent = parent;
    ++mLiveRows;
    return id;
}

// The caller first checks that the key has no group. A second one would appear in mGroups, while
// the map would go on finding the first.
CommentsRowId CVqCommentsList::NewGroup(const std::string& key, const std::string& label)
{
    const CommentsRowId id = NewRow(kNoRow);
    mRows[id].groupKey = key;
    mRows[id].text[kColumnText] = label;
    mGroups.push_back(id);
    mByGroup.emplace(key, id);
    return id;
}

CommentsRowId CVqCommentsList::NewComment(CommentsRowId parent, const CommentEntry& e, const std::string& author,
                                          ASInt16 icon)
{
    const CommentsRowId id = NewRow(parent);
    // Taken after NewRow, which may have moved the vector.
    CommentsRow& row = mRows[id];
    row.annot = e.annot;
    row.page = e.page;
    row.hasPage = e.hasPage;
    row.text[kColumnText] = e.contents;
    row.text[kColumnAuthor] = author;
    row.text[kColumnSubject] = e.subject;
    if (e.hasDate)
        row.text[kColumnModified] = CommentDateText(e.date);
    row.icon = icon;
    row.editable = true;
    mRows[parent].children.push_back(id);
    // emplace keeps an existing entry, so a second row for the same annotation would not be the
    // one RowOf finds.
    mByAnnot.emplace(AnnotKey(e.annot), id);
    return id;
}

// Makes every id handed out earlier invalid. mLeft is kept on purpose of its use in AddAnnotRow:
// an annotation removed before a refill is still recognised when it comes back.
void CVqCommentsList::Clear()
{
    mRows.clear();
    mGroups.clear();
    mByAnnot.clear();
    mByGroup.clear();
    mLiveRows = 0;
    mSelected = kNoRow;
}

void CVqCommentsList::Notify(CommentsChange what, CommentsRowId row)
{
    if (mChanged)
        mChanged(mChangedData, what, row);
}

CommentsRowId CVqCommentsList::RowOf(CosObj annot) const
{
    const auto it = mByAnnot.find(AnnotKey(annot));
    return it == mByAnnot.end() ? kNoRow : it->second;
}

CommentsRowId CVqCommentsList::GroupOf(const std::string& key) const
{
    const auto it = mByGroup.find(key);
    return it == mByGroup.end() ? kNoRow : it->second;
}

// Two passes are needed because a reply can only be placed once the row of its parent exists. An
// error abandons the rest of that page and the filling goes on with the next.
void CVqCommentsList::Fill(PDDoc doc, Progress progress, void* progressData)
{
    Clear();
    const ASInt32 pages = VqPDDocGetNumPages(doc);
    std::vector<ASInt32> withComments;
    // Pass 1: the groups, in the order their first member is met.
    for (ASInt32 i = 0; i < pages; ++i) {
        // This pass reports zero-based steps and the second one-based ones: with three pages 0, 1,
        // 2 here, then 1, 2, 3 if all of them hold comments.
        if (progress)
            progress(progressData, 1, i, pages);
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, i);
            const CosObj pageDict = VqPDPageGetCosObj(page);
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 j = 0; j < n; ++j) {
                CommentEntry e;
                if (!ReadCommentEntry(VqPDPageGetAnnot(page, j), e, pageDict))
                    continue;
                // Pages come in ascending order, so comparing with the last entry is enough to
                // list each page once. This stands before the test for replies, so a page holding
                // nothing but replies is still visited in pass 2.
                if (withComments.empty() || withComments.back() != i)
                    withComments.push_back(i);
                // Neither kind founds a group: a reply goes below its parent and a marked entry is
                // not listed.
                if (e.marked || e.hasIrt)
                    continue;
                const std::string key = GroupKey(e, i);
                if (GroupOf(key) == kNoRow)
                    NewGroup(key, GroupLabel(e, i));
            }
        } catch (const CVqException&) {
        }
        // Still null when acquiring the page failed; otherwise it is released here after success
        // and error alike.
        if (page)
            VqPDPageRelease(page);
    }
    // Pass 2: the comments; a reply waits until the comment it answers is
    // listed, and is never shown when that never happens.
    std::vector<CommentEntry> pending;
    ASInt32 position = 0;
    for (const ASInt32 i : withComments) {
        if (progress)
            progress(progressData, 2, ++position, static_cast<ASInt32>(withComments.size()));
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, i);
            const CosObj pageDict = VqPDPageGetCosObj(page);
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 k = 0; k < n; ++k) {
                CommentEntry e;
                // The row check skips an annotation that is already listed, for example one that
                // two pages refer to.
                if (!ReadCommentEntry(VqPDPageGetAnnot(page, k), e, pageDict) || e.marked ||
                    RowOf(e.annot) != kNoRow)
                    continue;
                if (e.hasIrt) {
                    const CommentsRowId parent = RowOf(e.irt);
                    if (parent != kNoRow)
                        NewComment(parent, e, e.author, e.type);
                    else
                        pending.push_back(std::move(e));
                    continue;
                }
                const CommentsRowId group = GroupOf(GroupKey(e, i));
                if (group != kNoRow)
                    NewComment(group, e, e.author, e.type);
            }
            std::size_t count = pending.size(), before = 0;
            // Repeats until a round places nothing, since each placed reply may be the parent of
            // another. If B answers the listed A and C answers B, with B and C waiting in that
            // order, the first round passes over C and places B, and the second places C. What is
            // left waits for the comments of later pages.
            while (count > 0 && count != before) {
                before = count;
                // Runs from the end, so erasing an entry does not shift those still to be visited.
                for (std::size_t r = pending.size(); r-- > 0;) {
                    const CommentsRowId parent = RowOf(pending[r].irt);
                    if (parent == kNoRow)
                        continue;
                    NewComment(parent, pending[r], pending[r].author, pending[r].type);
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(r));
                }
                count = pending.size();
            }
        } catch (const CVqException&) {
        }
        if (page)
            VqPDPageRelease(page);
    }
    Notify();
}

// Lists one annotation and selects its row. It may also write to the document: a comment without a
// date receives the current time.
CommentsRowId CVqCommentsList::AddAnnotRow(CosObj annot, CosObj page)
{
    CommentEntry e;
    if (!ReadCommentEntry(annot, e, page))
        return kNoRow;
    // Adding twice is harmless: the existing row is returned, with no change to the selection and
    // no notification.
    if (const CommentsRowId listed = RowOf(annot); listed != kNoRow)
        return listed;
    // An annotation that RemoveAnnotRow noted as gone is returning, by an undo for example. It is
    // not given a date it did not have before; erasing the note makes this hold for one return
    // only.
    const bool cameBack = mLeft.erase(AnnotKey(annot)) > 0;
    if (!e.hasDate && !cameBack) {
        e.date = LocalNow();
        VqPDAnnotSetDate(annot, &e.date);
        e.hasDate = true;
    }
    std::string author = e.author;
    // The user's name is only displayed and used for grouping; T is not written to the annotation.
    if (!e.hasAuthor) {
        char* user = CurrentUserName();
        author = user ? user : "unknown";
        VqASMemFree(user);
    }
    const ASInt32 pageNum = e.hasPage ? VqPDPageNumberFromCosObj(e.page) : 0;
    CommentsRowId parent;
    if (e.hasIrt) {
        // A reply is listed only below a listed parent and never founds a group here.
        parent = RowOf(e.irt);
        if (parent == kNoRow)
            return kNoRow;
    } else {
        CommentEntry keyed = e;
        keyed.author = author;
        // Without T the row shows the user's name, and so does its group.
        const std::string key = GroupKey(keyed, pageNum);
        parent = GroupOf(key);
        if (parent == kNoRow)
            parent = NewGroup(key, GroupLabel(keyed, pageNum));
    }
    const CommentsRowId row = NewComment(parent, e, author, e.type);
    mSelected = row;
    Notify();
    return row;
}

// Refreshes the texts in place. The row stays in its group even if the author or the date that put
// it there has changed; only a new Fill sorts it again.
void CVqCommentsList::UpdateAnnotRow(CosObj annot)
{
    const CommentsRowId id = RowOf(annot);
    if (id == kNoRow)
        return;
    CommentEntry e;
    if (!ReadCommentEntry(annot, e))
        return;
    CommentsRow& row = mRows[id];
    // Without a readable date the row keeps the one it showed.
    if (e.hasDate)
        row.text[kColumnModified] = CommentDateText(e.date);
    row.text[kColumnAuthor] = e.author;
    row.text[kColumnSubject] = e.subject;
    row.text[kColumnText] = e.contents;
    Notify(CommentsChange::RowTexts, id);
}

// Cuts only the link from the parent or from mGroups; the row's own parent field stays as it was.
// The id must be among those siblings, because erasing at the end iterator is undefined.
void CVqCommentsList::Detach(CommentsRowId id)
{
    const CommentsRowId parent = mRows[id].parent;
    auto& siblings = parent == kNoRow ? mGroups : mRows[parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), id));
}

// The old link must already be gone, or the row would hang below two parents.
void CVqCommentsList::Attach(CommentsRowId id, CommentsRowId parent)
{
    mRows[id].parent = parent;
    mRows[parent].children.push_back(id);
}

// Marks the row and everything below it dead and takes them out of the maps. It does not unlink
// the row from its parent or from mGroups, so the caller does that as well. No rows are added
// here, so the reference stays valid through the recursion.
void CVqCommentsList::Drop(CommentsRowId id)
{
    CommentsRow& row = mRows[id];
    for (const CommentsRowId child : row.children)
        Drop(child);
    if (row.IsGroup())
        mByGroup.erase(row.groupKey);
    else
        mByAnnot.erase(AnnotKey(row.annot));
    if (mSelected == id)
        mSelected = kNoRow;
    row.children.clear();
    row.alive = false;
    --mLiveRows;
}

void CVqCommentsList::RemoveAnnotRow(CosObj annot)
{
    // Noted even when the annotation has no row, so that AddAnnotRow recognises it if it returns.
    mLeft.insert(AnnotKey(annot));
    const CommentsRowId id = RowOf(annot);
    if (id == kNoRow)
        return;
    // Each direct reply moves, with the replies below it, into the group
    // of its own key, made when missing, so no reply leaves the list.
    const std::vector<CommentsRowId> replies = mRows[id].children;
    // Emptied so that the Drop below does not take the replies along. The loop walks the copy,
    // because this list is refilled with unreadable replies and NewGroup may move the rows.
    mRows[id].children.clear();
    for (const CommentsRowId reply : replies) {
        CommentEntry e;
        bool read = false;
        try {
            read = ReadCommentEntry(mRows[reply].annot, e, mRows[reply].page) && e.hasPage;
        } catch (const CVqException&) {
        }
        if (!read) {
            mRows[id].children.push_back(reply);  // goes with the removed row
            continue;
        }
        const ASInt32 pageNum = VqPDPageNumberFromCosObj(e.page);
        const std::string key = GroupKey(e, pageNum);
        CommentsRowId group = GroupOf(key);
        if (group == kNoRow) {
            if (!e.hasAuthor)
                e.author = mRows[reply].text[kColumnAuthor];
            group = NewGroup(key, GroupLabel(e, pageNum));
        }
        Attach(reply, group);
        // The reply now stands directly in a group, so it is shown as a note. Replies below it
        // keep their place and icon.
        mRows[reply].icon = kCommentNote;
    }
    // Detach must come first, as Drop leaves the parent's list alone. Together they leave no
    // reference to the dead row.
    Detach(id);
    Drop(id);
    // Groups left empty go.
    for (std::size_t g = mGroups.size(); g-- > 0;) {
        const CommentsRowId group = mGroups[g];
        if (!mRows[group].children.empty())
            continue;
        // The loop runs from the end, so this erase does not shift groups still to be checked.
        // Drop then removes the key, and a later comment with the same key gets a new group.
        mGroups.erase(mGroups.begin() + static_cast<std::ptrdiff_t>(g));
        Drop(group);
    }
    Notify();
}

// Looks through all levels below the row, but not at the row itself.
bool CVqCommentsList::HasSelectedBelow(CommentsRowId id) const
{
    for (const CommentsRowId child : mRows[id].children)
        if (child == mSelected || HasSelectedBelow(child))
            return true;
    return false;
}

void CVqCommentsList::SelectAnnotRow(CosObj annot)
{
    const CommentsRowId id = RowOf(annot);
    // When a reply somewhere below this comment is selected, the selection stays there and does
    // not jump up to the comment.
    if (id == kNoRow || HasSelectedBelow(id))
        return;
    mSelected = id;
    Notify(CommentsChange::Selection);
}

// Both ends are included and zero-based. Each added annotation notifies separately and takes the
// selection, so the last one added ends up selected.
void CVqCommentsList::AddPageRange(PDDoc doc, ASInt32 first, ASInt32 last)
{
    for (ASInt32 i = first; i <= last; ++i) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, i);
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 k = 0; k < n; ++k) {
                const CosObj annot = VqPDPageGetAnnot(page, k);
                if (VqPDAnnotIsValid(annot) && GetCommentType(annot) >= 0)
                    AddAnnotRow(annot, VqPDPageGetCosObj(page));
            }
        } catch (const CVqException&) {
        }
        if (page)
            VqPDPageRelease(page);
    }
}

// The pages are read to find their annotations, so this has to run while they are still in the
// document. Only rows are removed, which is why the annotation indexes stay valid during the loop.
void CVqCommentsList::RemovePageRange(PDDoc doc, ASInt32 first, ASInt32 last)
{
    for (ASInt32 i = first; i <= last; ++i) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, i);
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 k = 0; k < n; ++k) {
                const CosObj annot = VqPDPageGetAnnot(page, k);
                if (VqPDAnnotIsValid(annot) && GetCommentType(annot) >= 0)
                    RemoveAnnotRow(annot);
            }
        } catch (const CVqException&) {
        }
        if (page)
            VqPDPageRelease(page);
    }
}

void CVqCommentsList::EditText(CommentsRowId id, const std::string& text)
{
    // An id kept from before a removal or a refill may be dead or out of range; it is ignored, as
    // are groups, which have no annotation to edit.
    if (id < 0 || id >= static_cast<CommentsRowId>(mRows.size()) || !mRows[id].alive || mRows[id].IsGroup())
        return;
    // An editor closed without a change puts the same text back: the
    // comment and its date stay as they are.
    CommentEntry e;
    if (ReadCommentEntry(mRows[id].annot, e) && e.contents == text)
        return;
    // The annotation is written first: if that raises, the row still shows the text the document
    // holds. No notification is sent.
    VqPDAnnotSetContents(mRows[id].annot, text.data(), static_cast<ASInt32>(text.size()));
    mRows[id].text[kColumnText] = text;
}

// Depth first without recursion. Children are pushed in reverse so that the first is popped first:
// a group G with comments A and B, where A has the reply R, gives G, A, R, B before the next
// group.
std::vector<CommentsRowId> CVqCommentsList::RowsInOrder() const
{
    std::vector<CommentsRowId> out;
    out.reserve(static_cast<std::size_t>(mLiveRows));
    std::vector<CommentsRowId> stack(mGroups.rbegin(), mGroups.rend());
    while (!stack.empty()) {
        const CommentsRowId id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const auto& children = mRows[id].children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

// Follows IRT in the document and not the rows' parents, so the result can be a comment that is
// not listed. The id must belong to a comment row, not a group.
CosObj CVqCommentsList::ThreadRoot(CommentsRowId id) const
{
    CosObj annot = mRows[id].annot;
    // A loop of IRT entries ends after as many steps as the list has rows.
    for (ASInt32 steps = 0; steps <= mLiveRows; ++steps) {
        CosObj irt;
        if (!Present(annot, K().irt, irt) || VqCosObjGetType(irt) != CosDict)
            break;
        annot = irt;
    }
    return annot;
}

// The page is left untouched when the answer is false.
bool CVqCommentsList::PageOf(CosObj annot, CosObj& page) const
{
    const CommentsRowId id = RowOf(annot);
    if (id == kNoRow || !mRows[id].hasPage)
        return false;
    page = mRows[id].page;
    return true;
}

// Called before the removal, while the index still leads to the annotation. It is kept under page
// and index for Removed, which can no longer read it from the page.
void CVqPendingRemovals::WillRemove(PDPage page, ASInt32 index)
{
    const CosObj annot = VqPDPageGetAnnot(page, index);
    if (GetCommentType(annot) < 0)
        return;
    mPending[AnnotKey(VqPDPageGetCosObj(page)) * 31 + static_cast<ASUns32>(index)] = annot;
}

// Needs the same page and index as WillRemove. The entry is used up, so a second call for it
// answers false unless another removal was announced.
bool CVqPendingRemovals::Removed(PDPage page, ASInt32 index, CosObj& annot)
{
    const auto it = mPending.find(AnnotKey(VqPDPageGetCosObj(page)) * 31 + static_cast<ASUns32>(index));
    if (it == mPending.end())
        return false;
    annot = it->second;
    mPending.erase(it);
    return true;
}

bool CommentScrollTarget(bool onCurrentPage, const AVDevRect& r, const AVDevRect& a, ASInt32& x, ASInt32& y)
{
    // Strictly inside on all four sides: a rectangle that touches an edge of the area is still
    // scrolled to.
    if (onCurrentPage && r.left > a.left && r.top > a.top && r.right < a.right && r.bottom < a.bottom)
        return false;
    // Widened to 64 bits before subtracting, so far-apart edges cannot overflow.
    const auto width = static_cast<ASInt32>(std::abs(static_cast<ASInt64>(a.right) - a.left));
    const auto height = static_cast<ASInt32>(std::abs(static_cast<ASInt64>(a.bottom) - a.top));
    // Puts the centre of r in the middle of an area as large as a. With r from 100 to 140 and an
    // area 800 wide, x is 120 - 400 = -280; a negative result is possible.
    x = (r.left + ((r.right - r.left) >> 1)) - (width >> 1);
    y = (r.top + ((r.bottom - r.top) >> 1)) - (height >> 1);
    return true;
}

bool CommentsCommandEnabled(ASInt32 command, const CVqCommentsList* list, bool editable, bool annotating)
{
    if (!list)
        return false;
    switch (command) {
    case kCmdReply:
    case kCmdDelete: {
        // Both commands need a selected comment; a selected group has no annotation to answer or
        // delete. Beyond that, deleting depends on editable and replying on annotating.
        const CommentsRowId selected = list->Selected();
        if (selected == kNoRow || list->Row(selected).IsGroup())
            return false;
        return command == kCmdDelete ? editable : annotating;
    }
    case kCmdExpandAll:
    case kCmdCollapseAll:
    case kCmdSortBy:
        return list->RowCount() > 0;
    default:
        return false;
    }
}

namespace {

// The page dictionary a comment stands on: the one given, else its P.
bool CommentPage(CosObj annot, CosObj given, CosObj& page)
{
    if (VqCosObjGetType(annot) != CosDict)
        return false;
    if (VqCosObjGetType(given) == CosDict) {
        page = given;
        return true;
    }
    return Present(annot, K().p, page) && VqCosObjGetType(page) == CosDict;
}

}  // namespace

// Builds a Text annotation that answers the parent, on the page given or else the parent's own.
// Gives the null object when neither names a page; errors from the core are passed on.
CosObj ReplyToComment(CosObj parent, const char* author, CosObj standsOn)
{
    const Keys& k = K();
    CosObj pageDict;
    if (!CommentPage(parent, standsOn, pageDict))
        return CosObj{};
    const CosDoc cos = VqCosObjGetDoc(parent);
    // From here on the page is held, and each way out below releases it.
    const PDPage page = VqPDDocAcquirePage(VqPDDocFromCosDoc(cos), VqPDPageNumberFromCosObj(pageDict));
    CosObj reply;
    try {
        ASFixedRect box{};
        VqPDAnnotGetRect(parent, &box);
        ASFixedRect rect = ReplyRect(box);
        reply = VqPDPageCreateAnnot(page, k.text, &rect);
        VqCosDictPut(reply, k.irt, parent);
        VqPDAnnotSetFlags(reply, kReplyFlags);
        const std::string who = author ? author : "unknown";
        VqCosDictPut(reply, k.t, VqCosNewString(cos, 0, who.data(), static_cast<ASInt32>(who.size())));
        // The prefix is always added: answering "Re: Note" gives "Re: Re: Note", and a parent
        // without a subject gives just the prefix.
        const std::string subject = "Re: " + StringText(parent, k.subj);
        VqCosDictPut(reply, k.subj, VqCosNewString(cos, 0, subject.data(), static_cast<ASInt32>(subject.size())));
        VqCosDictPut(reply, k.p, pageDict);
        CosObj value;
        // The colour and the rich text are copied, so a later change to the parent's object does
        // not alter the reply. What the parent lacks is left out.
        if (Present(parent, k.c, value))
            VqCosDictPut(reply, k.c, VqCosObjCopy(value, cos, 1));
        if (Present(parent, k.rc, value))
            VqCosDictPut(reply, k.rc, VqCosObjCopy(value, cos, 1));
        VqCosDictPut(reply, k.name, VqCosNewName(cos, 0, VqASAtomFromString("Comment")));
        AnnotPutCurrentDate(reply, "CreationDate");
        const ASTimeRec now = LocalNow();
        VqPDAnnotSetDate(reply, &now);
        // The undo step needs the reply's position. It was just added as the last annotation, so
        // with four on the page it is index 3. This comes after the entries are written, so the
        // step records a complete reply.
        AddCommentAsUndoStep(page, VqPDPageGetNumAnnots(page) - 1, reply);
    } catch (...) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    return reply;
}

// False when no page can be found, otherwise the answer of the removal itself. The page is
// released before an error goes on to the caller.
bool DeleteComment(CosObj annot, CosObj standsOn)
{
    CosObj pageDict;
    if (!CommentPage(annot, standsOn, pageDict))
        return false;
    const PDPage page =
        VqPDDocAcquirePage(VqPDDocFromCosDoc(VqCosObjGetDoc(annot)), VqPDPageNumberFromCosObj(pageDict));
    bool removed = false;
    try {
        removed = RemoveAnnotAsUndoStep(page, annot);
    } catch (...) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    return removed;
}

}  // namespace v5annots
