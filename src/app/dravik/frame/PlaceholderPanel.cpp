/*
 * Fills a panel with a grey, centred notice made of the caption and a fixed second line.
 */
#include "app/dravik/frame/PlaceholderPanel.h"

#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stattext.h>

PlaceholderPanel::PlaceholderPanel(wxWindow* parent, const wxString& name, const wxString& caption, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL, name) {
    auto* text = new wxStaticText(this, wxID_ANY, caption + "\nnot available yet", wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL);
    text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // This stretch and its equal below the text share the spare height, which keeps the notice in
    // the middle when the panel is resized.
    sizer->AddStretchSpacer();
    sizer->Add(text, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
    sizer->AddStretchSpacer();
    SetSizer(sizer);
}
