#pragma once
// Stands in for a panel whose subsystem is not built yet: it carries the panel's name and says
// plainly that the panel is not available. It is replaced when the subsystem lands.

#include <wx/panel.h>

class PlaceholderPanel : public wxPanel {
public:
    PlaceholderPanel(wxWindow* parent, const wxString& name, const wxString& caption,
                     const wxSize& size = wxDefaultSize);
};
