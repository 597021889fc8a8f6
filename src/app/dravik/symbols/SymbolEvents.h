#pragma once
// The search-symbols worker's results, queued to the window that asked: a completion list
// (EVT_AUTOCOMPLETE_FINISHED), a document outline (EVT_DOCUMENT_SYMBOLS) or the XML context at
// the caret (EVT_XML_CONTEXT). They derive from wxEvent (wxWidgets' base library) so the store
// stays free of the window libraries, and rise through the parent windows as command events
// do. Clones copy every field deep.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/symbols/SymbolPath.h"

// One entry of a completion list.
struct CompletionItem {
    std::string text;
    // "Table." or "Table:" for a function of a named table; drawn in front of the text.
    std::string owner;
    // Result slot << 16 | index: the ring entry that holds the candidate.
    uint32_t id = 0;
    int32_t icon = 0;
};

// One node of a document outline.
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

class AutocompleteFinishedEvent;
class NavigationSymbolEvent;
wxDECLARE_EVENT(EVT_AUTOCOMPLETE_FINISHED, AutocompleteFinishedEvent);
wxDECLARE_EVENT(EVT_DOCUMENT_SYMBOLS, NavigationSymbolEvent);
wxDECLARE_EVENT(EVT_XML_CONTEXT, NavigationSymbolEvent);

// A result event that propagates to the parent windows like a command event.
class SymbolResultEvent : public wxEvent {
public:
    SymbolResultEvent(wxEventType type, int id) : wxEvent(id, type) { m_propagationLevel = wxEVENT_PROPAGATE_MAX; }
};

class AutocompleteFinishedEvent : public SymbolResultEvent {
public:
    explicit AutocompleteFinishedEvent(wxEventType type = EVT_AUTOCOMPLETE_FINISHED, int id = 0)
        : SymbolResultEvent(type, id) {}
    wxEvent* Clone() const override { return new AutocompleteFinishedEvent(*this); }

    std::vector<CompletionItem> items;
};

class NavigationSymbolEvent : public SymbolResultEvent {
public:
    explicit NavigationSymbolEvent(wxEventType type = EVT_XML_CONTEXT, int id = 0) : SymbolResultEvent(type, id) {}
    wxEvent* Clone() const override { return new NavigationSymbolEvent(*this); }

    DocumentOutlineNode node;
    // Outline: the document's path; XML context: the dot-separated path of the node at the caret.
    std::string text;
};
