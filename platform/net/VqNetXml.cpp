#include "platform/net/VqNetXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

namespace vq::net {

struct XmlDocument::Impl {
    xmlDocPtr doc = nullptr;
    ~Impl() { Reset(); }
    void Reset()
    {
        if (doc)
            xmlFreeDoc(doc);
        doc = nullptr;
    }
};

XmlDocument::XmlDocument() : mImpl(std::make_unique<Impl>()) {}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Parse(const std::string& text)
{
    mImpl->Reset();
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // Entities stay as they are written (no XML_PARSE_NOENT), no DTD is
    // loaded and nothing is fetched; errors are not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    mImpl->doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "reply.xml", nullptr, options);
    return mImpl->doc != nullptr && xmlDocGetRootElement(mImpl->doc) != nullptr;
}

bool XmlDocument::FirstElementText(const std::string& name, std::string& text) const
{
    if (!mImpl->doc)
        return false;
    // Document order without recursion: down to the first child, else on to
    // the next sibling of the nearest ancestor that has one.
    xmlNodePtr node = xmlDocGetRootElement(mImpl->doc);
    while (node) {
        if (node->type == XML_ELEMENT_NODE && node->name &&
            name == reinterpret_cast<const char*>(node->name)) {
            xmlChar* content = xmlNodeGetContent(node);
            text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            return true;
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    return false;
}

}  // namespace vq::net
