#pragma once
// The frame's status bar. Fields registered with FitToText keep a least width and grow to show
// their whole text (status texts, menu help, notices) and shrink back with it, so a text the
// user must read is never cut while the other fields keep their shares.

#include <wx/statusbr.h>

#include <vector>

class StatusLine : public wxStatusBar {
public:
    StatusLine(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    // The field grows beyond least pixels when its text needs it.
    void FitToText(int field, int least);

protected:
    void DoUpdateStatusText(int field) override;

private:
    void FitField(int field);

    std::vector<int> least_;  // per field; 0 for fields of fixed width
};
