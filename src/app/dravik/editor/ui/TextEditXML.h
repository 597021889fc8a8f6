#pragma once
// The editor of XML and scene (".scena") files: the control's XML lexer in the store's colours,
// XML comments, validation after load and save, diagnostics and schema information on hover,
// completion and call tips through the popup provider, "Open File" on a path in a value or text,
// "Go To Definition" on a "CodeInjection" reference. A document whose root element is
// "CustomShader" is styled by the editor itself, its CDATA sections as shading-language code.

#include <string>
#include <vector>

#include "app/dravik/editor/ShaderTokenizer.h"
#include "app/dravik/editor/ui/TextEditBase.h"

class SymbolPath;

// The XML validation as the editor asks it; without one nothing is validated. Results come back
// to target as ContentAnalysisEvent.
class XmlEditorValidation {
public:
    virtual ~XmlEditorValidation() = default;
    virtual void requestValidation(const std::vector<std::string>& files, wxEvtHandler* target) = 0;
    // Nothing more is sent to target.
    virtual void detach(wxEvtHandler* target) = 0;
};

class TextEditXML : public TextEditBase {
public:
    // Contents of a CDATA section, in the control's byte positions.
    struct CdataRange {
        int start = 0;
        int length = 0;
    };

    TextEditXML(const std::string& path, wxWindow* parent);
    ~TextEditXML() override;

    static void SetValidation(XmlEditorValidation* validation);

    void ApplySettings() override;
    void ApplyStyles() override;
    void RequestAnalysis() override;
    void FillContextMenu(wxMenu* menu) override;
    void OnFileLoaded() override;
    void ShowHoverInfo(int position, int margin) override;
    void AfterInsertSnippet() override;

    // Wraps the selected lines in "<!-- " and " -->"; on a blank line with no selection inserts
    // "<!--  -->" with the caret between the blanks. One undo step.
    void CommentLines();
    // Removes the first comment of each selected line with one blank inside each end. One undo step.
    void UncommentLines();

    // The schema path at position; the names of the attributes already written in the tag go to
    // attributes when it is given.
    void BuildXmlPath(int position, SymbolPath& path, std::vector<std::string>* attributes);
    // The dotted shader identifiers before position (shader code of a CustomShader document).
    void BuildShaderPath(int position, SymbolPath& path);
    // Styles [start, end) of a CustomShader document and sets its fold levels.
    void StyleRange(int start, int end);

    bool IsSceneFile() const { return isSceneFile_; }
    bool IsCustomShader() const { return isCustomShader_; }
    const std::vector<CdataRange>& GetCdataRanges() const { return cdataRanges_; }
    const std::string& GetOpenFilePath() const { return openFilePath_; }
    const std::string& GetDefinitionName() const { return definitionName_; }

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnTextModified(wxStyledTextEvent& event);
    void OnUpdateUI(wxStyledTextEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnOpenFile(wxCommandEvent& event);
    void OnGoToDefinition(wxCommandEvent& event);
    void OnComplete(wxCommandEvent& event);
    void OnCallTip(wxCommandEvent& event);
    void OnAnalysis(wxCommandEvent& event);

    // Styles shader code into out (one style byte per code byte).
    void StyleShaderRange(std::string_view code, int initialStyle, char* out);
    bool InCdata(int position) const;
    // Styles the document up to position when the control has not yet (paths read the styles).
    void StyleUpTo(int position);
    void CloseBasePopup();
    wxPoint PopupPoint(int position);

    bool isSceneFile_ = false;
    bool schemaSpaceCompletion_ = true;
    bool completionPending_ = false;
    bool isCustomShader_ = false;
    std::vector<CdataRange> cdataRanges_;
    ShaderTokenizer highlighter_;
    std::string openFilePath_;
    std::string definitionName_;

    wxDECLARE_EVENT_TABLE();
};
