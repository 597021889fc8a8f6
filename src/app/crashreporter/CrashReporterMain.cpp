#include <wx/wx.h>

// Placeholder entry until the crash reporter lands: it has no main window and ends at once.
class CrashReporterApplication : public wxApp {
public:
    bool OnInit() override { return false; }
};

wxIMPLEMENT_APP(CrashReporterApplication);
