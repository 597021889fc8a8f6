/*
 * Turns the XML that "svn status" prints into plain values: a list of changes for a whole folder,
 * or the state of one item. Both entry points parse the buffer they are given into a local
 * document and copy out what they need, so no state is kept between calls. Neither runs svn
 * itself.
 */
#include "app/dravik/project/SvnStatus.h"

#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

#include <cstring>

namespace {

bool hasExtension(const std::string& path) {
    std::string extension;
    PathUtil::getExtension(path, extension);
    return !extension.empty();
}

// Appends the changes of every entry below the elements named by elementPath.
void appendChanges(DomXMLFile& document, const char* elementPath, const std::string& root,
                   std::vector<SvnChange>& changes) {
    // The sibling walk needs the bare element name, so "status.target" yields "target". A null
    // element simply ends the loop with nothing appended.
    tinyxml2::XMLElement* element = document.resolvePath(elementPath, false, nullptr, nullptr);
    const char* name = std::strrchr(elementPath, '.');
    name = name ? name + 1 : elementPath;
    for (; element; element = element->NextSiblingElement(name)) {
        for (auto* entry = element->FirstChildElement("entry"); entry; entry = entry->NextSiblingElement("entry")) {
            const char* path = entry->Attribute("path");
            auto* wcStatus = entry->FirstChildElement("wc-status");
            const char* item = wcStatus ? wcStatus->Attribute("item") : nullptr;
            // Entries without an extension are dropped, which leaves out most folders but also
            // files such as "Makefile".
            if (!path || !item || !hasExtension(path)) continue;
            SvnChange change;
            change.path = PathUtil::getNormalizedSeparators(path);
            change.root = root;
            size_t slash = change.path.rfind('/');
            change.fileName = slash == std::string::npos ? change.path : change.path.substr(slash + 1);
            // Only the length of root is used, so root must be a prefix of the path and end in
            // '/'. With root "C:/p/src/" (9 characters) and "C:/p/src/ui/a.lua", the slash is at
            // 11 and the result is "ui"; a file directly in root leaves subFolder as it was
            // constructed.
            if (slash != std::string::npos && slash > root.size())
                change.subFolder = change.path.substr(root.size(), slash - root.size());
            static const char* const items[] = {"added", "modified", "deleted", "conflicted", "external", "missing"};
            // The status is an index into items, so their order matters to whoever reads it:
            // "deleted" gives 2, while an unlisted word such as "unversioned" stays 6.
            change.status = 6;
            for (int32_t i = 0; i < 6; ++i)
                if (std::strcmp(item, items[i]) == 0) change.status = i;
            changes.push_back(std::move(change));
        }
    }
}

}  // namespace

namespace SvnStatus {

void readChanges(const char* xml, size_t size, const std::string& root, std::vector<SvnChange>& changes) {
    DomXMLFile document;
    if (size == 0 || !document.parse(xml, size, "svn status", false) || !document.isLoaded()) return;
    appendChanges(document, "status.target", root, changes);
    // Subversion lists files assigned to a changelist outside the target element, so they need a
    // second pass.
    appendChanges(document, "status.changelist", root, changes);
}

bool readItemState(const char* xml, size_t size, SvnItemState& state) {
    state = SvnItemState();
    DomXMLFile document;
    if (size == 0 || !document.parse(xml, size, "svn status", false) || !document.isLoaded()) {
        // Nothing could be learnt: do not claim the file is under version control.
        state.versioned = false;
        state.inRepository = false;
        return false;
    }
    const char* item = document.getValue("status.target.entry.wc-status#item");
    if (item && std::strcmp(item, "unversioned") == 0) {
        state.versioned = false;
        state.inRepository = false;
    } else if (item && std::strcmp(item, "added") == 0) {
        state.modified = true;
        state.inRepository = false;
    } else if (item && std::strcmp(item, "modified") == 0) {
        state.modified = true;
    }
    if (const char* text = document.getValue("status.target.entry.wc-status#revision")) {
        // A number followed by other text, such as "12x", counts as revision 0.
        const char* end = StringUtil::parseInt(text, state.revision);
        if (*end && *end != '.') state.revision = 0;
    }
    if (document.has("status.target.entry.repos-status.lock")) {
        state.locked = true;
        const char* owner = document.getValue("status.target.entry.repos-status.lock.owner");
        const char* created = document.getValue("status.target.entry.repos-status.lock.created");
        state.lockOwner = owner ? owner : "";
        state.lockCreated = created ? created : "";
    }
    return true;
}

}  // namespace SvnStatus
