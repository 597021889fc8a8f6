#pragma once
// The call tip: while a call's arguments are typed, the called function's return values, name
// and parameters (the one at the caret emphasised), its description and that of the current
// parameter. The function is found through a completion request for the call's path; Lua and
// shading-language functions are shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include "app/dravik/symbols/SymbolPath.h"
#include "app/dravik/symbols/ui/PopupWindowBase.h"

class wxTextCtrl;
class AutocompleteFinishedEvent;

struct CallTipEntry {
    std::string type;
    std::string name;
    std::string description;
};

// A stretch of the call tip's text in one style, up to the next run.
struct CallTipRun {
    enum Style : int { Plain, Bold, Grey, Blue, BlueBold };
    int32_t offset = 0;
    Style style = Plain;
};

// How much of a call tip fits on the screen: the parameters (around the current one) and the
// return values each take at most linesPerPart lines of charsPerLine characters, the ones left
// out shown as "…", and so does each description. The defaults leave every entry in.
struct CallTipLimits {
    size_t charsPerLine = 0;  // 0: no limit
    size_t linesPerPart = 0;
};

// The call tip's text (UTF-8) and style runs, ending with a plain run at the text's end.
struct CallTipText {
    std::string text;
    std::vector<CallTipRun> runs;
};

class PopupCallTip : public PopupWindowBase {
public:
    explicit PopupCallTip(wxWindow* parent);
    // Cancels the outstanding request.
    ~PopupCallTip() override;

    // A new path asks for its function (cancelling the previous request); a changed argument
    // index alone only redraws.
    void RequestCallTip(const SymbolPath& path, int32_t argumentIndex, const wxPoint& anchor);
    // Escape asks the editor to close the call tip; every key still reaches the editor.
    bool HandleKey(int32_t keyCode) override;
    void OnAutocompleteFinished(AutocompleteFinishedEvent& event);
    // Rebuilds the text, the size and the styles from the fields.
    void UpdateText();

    [[nodiscard]] static CallTipText BuildText(const std::string& functionName, const std::string& description,
                                               const std::vector<CallTipEntry>& parameters,
                                               const std::vector<CallTipEntry>& returns, int32_t argumentIndex,
                                               const CallTipLimits& limits = {});
    // The limits of a call tip shown on the screen of anchor, in the text control's font.
    [[nodiscard]] CallTipLimits ScreenLimits() const;

    wxTextCtrl* GetTextCtrl() const { return textCtrl_; }
    const CallTipText& GetShownText() const { return shown_; }

    std::string functionName;
    std::string description;
    std::vector<CallTipEntry> parameters;
    std::vector<CallTipEntry> returns;
    std::string pathText;
    int32_t argumentIndex = 0;
    int32_t requestId = -1;
    wxPoint anchor;

private:
    void ShowAndPlace();
    // The client area of the display the anchor lies on.
    wxRect AnchorScreen() const;
    // The top of a call tip placed below the caret's line.
    int BelowCaret() const;

    wxTextCtrl* textCtrl_ = nullptr;
    // The name the callee must have: the requested path's last part.
    std::string calleeName_;
    CallTipText shown_;

    wxDECLARE_EVENT_TABLE();
};
