// The editor notebook and the open-files list in the frame: what the notebook asks of the frame.
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/session/CorvaneDravik.h"

#include <wx/menu.h>
#include <wx/toolbar.h>

namespace {
// Adapter through which the notebook reaches the frame and the debug session. It keeps plain
// pointers and owns neither; the session may be null and is checked before each use, while the
// frame is used unchecked and must outlive the host.
class FrameNotebookHost : public TextEditNotebookHost {
public:
    FrameNotebookHost(CorvaneDravikFrame* frame, CorvaneDravik* session) : frame_(frame), session_(session) {}
    void UpdateDocumentViews(const std::string& path) override {
        frame_->UpdateTitle(path);
        frame_->ShowSvnStatusOf(path);
        frame_->ShowDocumentDiagnostics(path);
    }
    void UpdateEditorState(TextEditBase* editor) override { frame_->UpdateEditorState(editor); }
    bool IsDebuggerConnected() override { return session_ && session_->isConnected(); }
    // Nothing is returned: the text comes back later, if at all, and
    // CorvaneDravikFrame::SetDocumentText is what hands it to the notebook. Without a session the
    // request is dropped.
    void RequestDocumentText(const std::string& name) override {
        if (session_) session_->getInterface().requestDocumentText(name);
    }
    void SelectInProjectTree(const std::string& path) override {
        if (ProjectExplorerCtrl* explorer = frame_->GetProjectExplorer()) explorer->GetTree()->SelectFile(path);
    }
    // Both bars are looked up on each call and handled separately, so either may be absent. The
    // FindItem test matters because wxMenuBar::Enable asserts on an id it does not hold.
    void EnableCommentCommands(bool enable) override {
        for (int id : {ID_COMMENT, ID_UNCOMMENT}) {
            if (wxMenuBar* bar = frame_->GetMenuBar(); bar && bar->FindItem(id)) bar->Enable(id, enable);
            if (wxToolBar* tools = frame_->GetNavigationToolbar(); tools && tools->FindById(id))
                tools->EnableTool(id, enable);
        }
    }

private:
    CorvaneDravikFrame* frame_;
    CorvaneDravik* session_;
};
}  // namespace

// The session pointer is copied here: a host made while session_ is null never sees a session set
// later.
std::unique_ptr<TextEditNotebookHost> CorvaneDravikFrame::MakeNotebookHost() {
    return std::make_unique<FrameNotebookHost>(this, session_);
}

TextEditNotebook* CorvaneDravikFrame::GetEditorNotebook() const {
    return static_cast<TextEditNotebook*>(textEditNotebook_);
}

OpenFilesListCtrl* CorvaneDravikFrame::GetOpenFilesList() const {
    return static_cast<OpenFilesListCtrl*>(openFilesList_);
}
