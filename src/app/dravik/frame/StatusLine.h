#pragma once
// The frame's status bar. Fields registered with FitToText keep a least width and grow to show
// their whole text (status texts, menu help, notices) and shrink back with it, so a text the
// user must read is never cut while the other fields keep their shares. Two fields given to
// ShareRest share the width the others leave equally; when one's text is longer than its half
// and the other's shorter, the longer one takes the room the shorter one leaves.

#include <wx/statusbr.h>

#include <vector>

class StatusLine : public wxStatusBar {
public:
    StatusLine(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    // The field grows beyond least pixels when its text needs it.
    void FitToText(int field, int least);
    // The two fields (of proportional width) share the rest of the bar as above.
    void ShareRest(int first, int second);

protected:
    void DoUpdateStatusText(int field) override;

private:
    void FitField(int field);
    void Share();
    // The width a field needs to show its text whole.
    int TextWidth(int field);

    std::vector<int> least_;  // per field; 0 for fields of fixed width
    int sharedFirst_ = -1, sharedSecond_ = -1;
};
