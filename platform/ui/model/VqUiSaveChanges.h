#pragma once
// The question a changed document asks before it closes, "Save changes to
// NAME?" with Yes, No and Cancel, and what each answer means for the close:
// one rule for every program of the suite that keeps documents.

#include <functional>
#include <string>

namespace vq::ui {

enum class SaveAnswer { Save, Discard, Cancel };

std::string SaveChangesQuestion(const std::string& name);

// Whether a document may close. An unchanged one may without a word; a
// changed one asks: Save may close once save succeeded (a failed save keeps
// the document, with its changes), Discard may, Cancel may not.
bool MayCloseChanged(bool changed, const std::function<SaveAnswer()>& ask, const std::function<bool()>& save);

}  // namespace vq::ui
