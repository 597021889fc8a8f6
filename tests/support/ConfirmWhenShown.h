#pragma once
// Answering a dialog the way a user does, once it is on the screen: the real file chooser,
// filled in by the test, confirmed with the Enter key.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

namespace TestSupport {

inline void pressEnterWhenShown(wxDialog* dialog) {
    wxTheApp->CallAfter([dialog] {
        if (!dialog->IsShownOnScreen()) {
            pressEnterWhenShown(dialog);
            return;
        }
        wxUIActionSimulator().Char(WXK_RETURN);
    });
}

}  // namespace TestSupport
