#pragma once
// A document outline (EVT_DOCUMENT_SYMBOLS) or the XML context at the caret (EVT_XML_CONTEXT),
// queued by the symbol database's worker. Clones copy the whole outline.

#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolPath.h"

struct DocumentOutlineNode {
    static constexpr int32_t KIND_STATIC_FUNCTION = 0;
    static constexpr int32_t KIND_FUNCTION = 1;
    static constexpr int32_t KIND_XML_NODE = 2;
    static constexpr int32_t KIND_XML_NODE_COLLAPSED = 3;

    SymbolPath path;
    int32_t kind = KIND_STATIC_FUNCTION;
    std::string text;
    std::vector<DocumentOutlineNode> children;
};

class NavigationSymbolEvent : public wxCommandEvent {
public:
    explicit NavigationSymbolEvent(wxEventType type = EVT_XML_CONTEXT, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new NavigationSymbolEvent(*this); }

    DocumentOutlineNode node;
    // Outline: the document's path; XML context: the dot-separated path of the node at the caret.
    std::string text;
};
