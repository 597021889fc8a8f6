#include "app/common/Browser.h"

#include <wx/log.h>
#include <wx/utils.h>

#include "base/Log.h"

namespace SystemUtil {

bool openInBrowser(const std::string& url) {
    bool opened = false;
    {
        wxLogNull quiet;  // the toolkit's own report would be a message box without the address
        opened = wxLaunchDefaultBrowser(wxString::FromUTF8(url), wxBROWSER_NOBUSYCURSOR);
    }
    if (!opened) {
        LOG_ERROR("Error: No web browser could be started (is xdg-open installed?). Open %s by hand.\n",
                  url.c_str());
    }
    return opened;
}

}  // namespace SystemUtil
