/*
 * Gives the two event types that the header declares their single definition.
 */
#include "app/dravik/analysis/AnalysisEvents.h"

wxDEFINE_EVENT(EVT_LUA_SYMBOL_UPDATE, wxCommandEvent);
wxDEFINE_EVENT(EVT_CONTENT_ANALYSIS, wxCommandEvent);
