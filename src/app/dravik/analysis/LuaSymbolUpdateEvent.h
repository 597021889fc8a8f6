#pragma once
// The end of a symbol update, queued by the Lua analysis to the window that asked. Type
// EVT_LUA_SYMBOL_UPDATE (AnalysisEvents.h); every field is a copy.

#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/analysis/AnalysisEvents.h"

class LuaSymbolUpdateEvent : public wxCommandEvent {
public:
    explicit LuaSymbolUpdateEvent(wxEventType type = EVT_LUA_SYMBOL_UPDATE, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new LuaSymbolUpdateEvent(*this); }

    std::vector<std::string> files;
    bool severalFiles = false;  // the update covered two or more files
};
