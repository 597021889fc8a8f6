#pragma once
// The diagnostics of one analysis request, queued by an analysis worker to the window that
// asked. Type EVT_CONTENT_ANALYSIS (AnalysisEvents.h); every field is a copy.

#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/analysis/Diagnostic.h"
#include "app/dravik/analysis/AnalysisEvents.h"

class ContentAnalysisEvent : public wxCommandEvent {
public:
    explicit ContentAnalysisEvent(wxEventType type = EVT_CONTENT_ANALYSIS, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new ContentAnalysisEvent(*this); }

    std::vector<std::string> files;  // in request order, also those without results
    std::vector<Diagnostic> diagnostics;
};
