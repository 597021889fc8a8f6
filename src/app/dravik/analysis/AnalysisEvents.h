#pragma once
// The event types of the analysis results, allocated during static initialisation.

#include <wx/event.h>

wxDECLARE_EVENT(EVT_LUA_SYMBOL_UPDATE, wxCommandEvent);
wxDECLARE_EVENT(EVT_CONTENT_ANALYSIS, wxCommandEvent);
