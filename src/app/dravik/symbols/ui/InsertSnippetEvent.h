#pragma once
// A completion chosen in the completion list, queued to its editor: the text to insert (with
// "$0" and "${n:text}" markers), the caret position when the completion was requested and the
// length of the typed text it replaces. Type EVT_INSERT_SNIPPET (shell/DravikEvents.h).

#include <cstdint>
#include <string>

#include <wx/event.h>

#include "app/dravik/shell/DravikEvents.h"

class InsertSnippetEvent : public wxCommandEvent {
public:
    explicit InsertSnippetEvent(wxEventType type = EVT_INSERT_SNIPPET, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new InsertSnippetEvent(*this); }

    std::string text;  // UTF-8
    int32_t position = 0;
    int32_t length = 0;
};
