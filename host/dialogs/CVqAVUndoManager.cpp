#include "host/dialogs/CVqAVUndoManager.h"

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVRaise.h"

namespace {

using namespace vq::hft;

// A step's core calls: whatever the core raises makes the step fail.
template <class Body>
ASBool Guarded(Body&& body)
{
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

bool IsNull(const CosObj& obj) { return VqCosObjGetType(obj) == CosNull; }

class CosEntryUndoStep : public UndoStep {
public:
    // Array form.
    CosEntryUndoStep(CosObj container, ASInt32 index, CosObj value)
        : mValue(value), mContainer(container), mIndex(index)
    {
    }
    // Dictionary form: the old value is taken now.
    CosEntryUndoStep(CosObj container, ASAtom key, CosObj value)
        : mValue(value), mContainer(container), mKey(key), mOld(VqCosDictGet(container, key))
    {
    }

    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            switch (VqCosObjGetType(mContainer)) {
            case CosDict:
                if (IsNull(mOld))
                    VqCosDictRemove(mContainer, mKey);
                else
                    VqCosDictPut(mContainer, mKey, mOld);
                return 1;
            case CosArray:
                VqCosArrayRemove(mContainer, mValue);
                return 1;
            default:
                return 0;
            }
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            switch (VqCosObjGetType(mContainer)) {
            case CosDict:
                VqCosDictPut(mContainer, mKey, mValue);
                return 1;
            case CosArray:
                VqCosArrayPut(mContainer, mIndex == -1 ? VqCosArrayLength(mContainer) : mIndex, mValue);
                return 1;
            default:
                return 0;
            }
        });
    }

private:
    CosObj mValue;
    CosObj mContainer;
    ASInt32 mIndex = -1;
    ASAtom mKey = ASAtomNull;
    CosObj mOld{};
};

class ClientUndoStep : public UndoStep {
public:
    ClientUndoStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* data)
        : mUndo(undo), mRedo(redo), mFree(free), mData(data)
    {
    }
    ~ClientUndoStep() override
    {
        if (mFree)
            VqAVGuardedCall([&] { mFree(mData); });
    }
    ASBool Undo() override { return Call(mUndo); }
    ASBool Redo() override { return Call(mRedo); }

private:
    ASBool Call(AVUndoProc proc)
    {
        ASBool result = 0;
        if (proc)
            VqAVGuardedCall([&] { result = proc(mData); });
        return result;
    }

    AVUndoProc mUndo;
    AVUndoProc mRedo;
    AVUndoFreeProc mFree;
    void* mData;
};

// Acquires the page of a page dictionary for one step, released on every exit.
class PageOf {
public:
    explicit PageOf(CosObj dict) : mPage(VqPDPageFromCosObj(dict)) {}
    ~PageOf()
    {
        try {
            VqPDPageRelease(mPage);
        } catch (...) {
        }
    }
    PageOf(const PageOf&) = delete;
    PageOf& operator=(const PageOf&) = delete;
    PDPage Get() const { return mPage; }

private:
    PDPage mPage;
};

class ResourceUndoStep : public UndoStep {
public:
    ResourceUndoStep(CosObj page, std::string category, std::string name, CosObj resource)
        : mPage(page), mCategory(std::move(category)), mName(std::move(name)), mResource(resource)
    {
    }
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            PageOf page(mPage);
            VqPDPageRemoveResource(page.Get(), mCategory.c_str(), mName.c_str());
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            PageOf page(mPage);
            VqPDPageAddResource(page.Get(), mCategory.c_str(), mName.c_str(), mResource);
            return 1;
        });
    }

private:
    CosObj mPage;
    std::string mCategory;
    std::string mName;
    CosObj mResource;
};

class AnnotAddedUndoStep : public UndoStep {
public:
    AnnotAddedUndoStep(CosObj page, CosObj annot, ASInt32 index) : mPage(page), mAnnot(annot), mIndex(index) {}
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            {
                PageOf page(mPage);
                VqPDPageRemoveAnnot(page.Get(), VqPDPageGetAnnotIndex(page.Get(), mAnnot));
            }
            // A later redo makes a fresh pop-up.
            const ASAtom popup = VqASAtomFromString("Popup");
            if (VqCosDictKnown(mAnnot, popup))
                VqCosDictRemove(mAnnot, popup);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            PageOf page(mPage);
            VqPDPageAddAnnot(page.Get(), mIndex, mAnnot);
            return 1;
        });
    }

private:
    CosObj mPage;
    CosObj mAnnot;
    ASInt32 mIndex;
};

class PageDeletedUndoStep : public UndoStep {
public:
    PageDeletedUndoStep(PDDoc doc, ASInt32 index) : mCosDoc(VqPDDocGetCosDoc(doc)), mIndex(index)
    {
        PDPage page = VqPDDocAcquirePage(doc, index);
        try {
            mPageDict = VqPDPageGetCosObj(page);
        } catch (...) {
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
    }
    ASBool Undo() override
    {
        return Guarded([&]() -> ASBool {
            VqPDDocInsertCosPage(VqPDDocFromCosDoc(mCosDoc), mIndex - 1, mPageDict);
            return 1;
        });
    }
    ASBool Redo() override
    {
        return Guarded([&]() -> ASBool {
            VqPDDocDeletePages(VqPDDocFromCosDoc(mCosDoc), mIndex, mIndex, nullptr, nullptr);
            return 1;
        });
    }

private:
    CosDoc mCosDoc;
    ASInt32 mIndex;
    CosObj mPageDict{};
};

}  // namespace

void UndoGroup::Undo()
{
    for (auto it = mSteps.rbegin(); it != mSteps.rend(); ++it)
        (*it)->Undo();
}

void UndoGroup::Redo()
{
    for (auto& step : mSteps)
        step->Redo();
}

ASBool CVqAVUndoManager::BeginGroup(const char* title)
{
    mUndo.push_back(std::make_unique<UndoGroup>(title ? title : ""));
    mOpen = mUndo.back().get();
    mRedo.clear();
    return 1;
}

ASBool CVqAVUndoManager::CancelGroup()
{
    if (!mOpen)
        return 0;
    std::unique_ptr<UndoGroup> group = std::move(mUndo.back());
    mUndo.pop_back();
    mOpen = nullptr;
    group->Undo();
    return 1;
}

ASBool CVqAVUndoManager::Undo(int count)
{
    CloseGroup();
    for (int i = 0; i < count && !mUndo.empty(); ++i) {
        mRedo.push_back(std::move(mUndo.back()));
        mUndo.pop_back();
        mRedo.back()->Undo();
    }
    return 1;
}

ASBool CVqAVUndoManager::Redo(int count)
{
    CloseGroup();
    for (int i = 0; i < count && !mRedo.empty(); ++i) {
        mUndo.push_back(std::move(mRedo.back()));
        mRedo.pop_back();
        mUndo.back()->Redo();
    }
    return 1;
}

ASBool CVqAVUndoManager::Add(std::unique_ptr<UndoStep> step)
{
    mOpen->Add(std::move(step));
    return 1;
}

ASBool CVqAVUndoManager::AddCosEntryStep(CosObj container, ASInt32 index, CosObj value)
{
    return mOpen ? Add(std::make_unique<CosEntryUndoStep>(container, index, value)) : 0;
}

ASBool CVqAVUndoManager::AddCosDictEntryStep(CosObj container, ASAtom key, CosObj value)
{
    return mOpen ? Add(std::make_unique<CosEntryUndoStep>(container, key, value)) : 0;
}

ASBool CVqAVUndoManager::AddClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* clientData)
{
    return mOpen ? Add(std::make_unique<ClientUndoStep>(undo, redo, free, clientData)) : 0;
}

ASBool CVqAVUndoManager::AddResourceStep(CosObj page, const char* category, const char* name, CosObj resource)
{
    return mOpen ? Add(std::make_unique<ResourceUndoStep>(page, category ? category : "", name ? name : "", resource))
                 : 0;
}

ASBool CVqAVUndoManager::AddAnnotAddedStep(CosObj page, CosObj annot, ASInt32 index)
{
    return mOpen ? Add(std::make_unique<AnnotAddedUndoStep>(page, annot, index)) : 0;
}

ASBool CVqAVUndoManager::AddPageDeletedStep(PDDoc doc, ASInt32 pageIndex)
{
    return mOpen ? Add(std::make_unique<PageDeletedUndoStep>(doc, pageIndex)) : 0;
}

void CVqAVUndoManager::DeleteAllGroups()
{
    mOpen = nullptr;
    while (!mUndo.empty())
        mUndo.pop_back();
    while (!mRedo.empty())
        mRedo.pop_back();
}
