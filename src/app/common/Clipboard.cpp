#include "app/common/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace SystemUtil {

bool copyTextToClipboard(std::string_view text) {
    wxClipboardLocker locker;
    if (!locker) return false;
    wxTheClipboard->Clear();
    if (!wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())))) return false;
    // Keep the text available after the program ends, where a clipboard manager runs.
    wxTheClipboard->Flush();
    return true;
}

}  // namespace SystemUtil
