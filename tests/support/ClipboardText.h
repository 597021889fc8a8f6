#pragma once
// Reading the clipboard back in a GUI test, through the toolkit.

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <string>

namespace TestSupport {

// The clipboard's text as UTF-8; "<no clipboard>" or "<no text>" when there is none to read.
inline std::string clipboardText() {
    wxClipboardLocker locker;
    if (!locker) return "<no clipboard>";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "<no text>";
    return data.GetText().utf8_string();
}

}  // namespace TestSupport
