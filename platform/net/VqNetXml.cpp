#include "platform/net/VqNetXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

#include "platform/sys/VqSysModule.h"

namespace vq::net {

namespace {

// libxml2, opened at the first answer read; it brings ICU's large tables.
struct XmlApi {
    decltype(&xmlReadMemory) readMemory = nullptr;
    decltype(&xmlDocGetRootElement) docGetRootElement = nullptr;
    decltype(&xmlNodeGetContent) nodeGetContent = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
    xmlFreeFunc* free = nullptr;  // a variable of the library's
};

const XmlApi* Xml()
{
    static XmlApi api;
    static const bool ok = vq::sys::OpenSystemLibrary("libxml2.so.2", {
        vq::sys::Symbol("xmlReadMemory", api.readMemory),
        vq::sys::Symbol("xmlDocGetRootElement", api.docGetRootElement),
        vq::sys::Symbol("xmlNodeGetContent", api.nodeGetContent),
        vq::sys::Symbol("xmlFreeDoc", api.freeDoc),
        vq::sys::Symbol("xmlFree", api.free),
    });
    return ok ? &api : nullptr;
}

}  // namespace

struct XmlDocument::Impl {
    xmlDocPtr doc = nullptr;
    ~Impl() { Reset(); }
    void Reset()
    {
        if (doc)
            Xml()->freeDoc(doc);
        doc = nullptr;
    }
};

XmlDocument::XmlDocument() : mImpl(std::make_unique<Impl>()) {}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Parse(const std::string& text)
{
    mImpl->Reset();
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX) || !Xml())
        return false;
    // Entities stay as they are written (no XML_PARSE_NOENT), no DTD is
    // loaded and nothing is fetched; errors are not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    mImpl->doc = Xml()->readMemory(text.data(), static_cast<int>(text.size()), "reply.xml", nullptr, options);
    return mImpl->doc != nullptr && Xml()->docGetRootElement(mImpl->doc) != nullptr;
}

bool XmlDocument::FirstElementText(const std::string& name, std::string& text) const
{
    if (!mImpl->doc)
        return false;
    // Document order without recursion: down to the first child, else on to
    // the next sibling of the nearest ancestor that has one.
    xmlNodePtr node = Xml()->docGetRootElement(mImpl->doc);
    while (node) {
        if (node->type == XML_ELEMENT_NODE && node->name &&
            name == reinterpret_cast<const char*>(node->name)) {
            xmlChar* content = Xml()->nodeGetContent(node);
            text = content ? reinterpret_cast<const char*>(content) : "";
            (*Xml()->free)(content);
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
