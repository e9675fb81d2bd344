#pragma once
// A read-only XML document over libxml2, for answers that come from the
// network: nothing outside the text is loaded (no DTD, no external entity,
// no network), and elements are found by their local name in any namespace.

#include <memory>
#include <string>

namespace vq::net {

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // False when the text is not a well-formed document.
    bool Parse(const std::string& text);
    // The text content of the first element, in document order, whose local
    // name is name; false when there is none.
    bool FirstElementText(const std::string& name, std::string& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace vq::net
