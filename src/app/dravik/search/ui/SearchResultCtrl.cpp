#include "app/dravik/search/ui/SearchResultCtrl.h"

#include "app/dravik/shell/DravikEvents.h"

#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>

namespace {
// A line formatted into a buffer of `size` bytes, as the outline's lines are: a longer line is cut,
// and a character the cut split is dropped whole.
template <size_t size, typename... Args>
std::string formatLine(const char* format, Args... args) {
    char buffer[size];
    const int wanted = std::snprintf(buffer, size, format, args...);
    if (wanted < 0) return {};
    size_t length = std::min(size_t(wanted), size - 1);
    if (size_t(wanted) > length) {
        size_t lead = length;
        while (lead > 0 && (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const unsigned char first = static_cast<unsigned char>(buffer[lead - 1]);
            const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (length - (lead - 1) < need) length = lead - 1;
        }
    }
    return std::string(buffer, length);
}

// Every node is exactly one line of the document: line breaks inside a search text (an Extended
// search for "\n") or a file name are shown escaped, and a carriage return inside a hit's line
// (a file with old Mac line ends) as a blank, which keeps the match's byte offsets.
std::string escapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The lines of a node's shown descendants, with their styles and fold markers, built in one pass.
struct RenderOutput {
    std::string text;
    std::string styles;  // one style byte per text byte
    std::vector<int> foldedLines, unfoldedLines;
    const std::string* longest = nullptr;
    int lines = 0;
};

void renderChildren(const SearchResultNode& node, RenderOutput& out) {
    // Children are kept in the reverse of the shown order.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        const SearchResultNode& child = **it;
        const size_t start = out.text.size();
        out.text += child.text;
        out.text += '\n';
        char style = 0;
        if (child.kind == SearchResultNode::Search) style = SearchResultCtrl::StyleSearch;
        if (child.kind == SearchResultNode::File) style = SearchResultCtrl::StyleFile;
        out.styles.append(child.text.size() + 1, style);
        if (child.kind == SearchResultNode::Hit) {
            // The matched text, kept inside its own line.
            const size_t from = std::min(size_t(std::max(child.matchOffset, 0)), child.text.size());
            const size_t length = std::min(size_t(std::max(child.matchLength, 0)), child.text.size() - from);
            std::fill_n(out.styles.begin() + std::ptrdiff_t(start + from), length, char(SearchResultCtrl::StyleMatch));
        } else {
            (child.expanded ? out.unfoldedLines : out.foldedLines).push_back(out.lines);
        }
        if (!out.longest || child.text.size() > out.longest->size()) out.longest = &child.text;
        ++out.lines;
        if (child.expanded) renderChildren(child, out);
    }
}

// Walks the shown nodes in document order, counting lines from 0.
struct NodeWalk {
    int target = 0;
    int line = 0;
    SearchResultCtrl::NodeAt at;
    bool done = false;

    void visit(SearchResultNode& node) {
        for (auto it = node.children.rbegin(); it != node.children.rend() && !done; ++it) {
            SearchResultNode& child = **it;
            if (!at.node) {
                if (line >= target) {
                    at.node = &child;
                    at.line = line;
                }
            } else if (child.kind == at.node->kind || child.kind == SearchResultNode::Search) {
                at.endLine = line;
                done = true;
                return;
            }
            ++line;
            if (child.expanded) visit(child);
        }
    }
};

}  // namespace

SearchResultCtrl::SearchResultCtrl(wxWindow* parent)
    : wxStyledTextCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow"),
      root_(std::make_unique<SearchResultNode>()) {
    // Styles are set by the view alone: no lexer restyles the text.
    SetLexer(wxSTC_LEX_CONTAINER);
    StyleSetFont(wxSTC_STYLE_DEFAULT, wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    StyleClearAll();
    StyleSetForeground(StyleSearch, wxColour(0, 0, 128));
    StyleSetBackground(StyleSearch, wxColour(187, 187, 255));
    StyleSetForeground(StyleFirstSearch, wxColour(0, 0, 128));
    StyleSetBackground(StyleFirstSearch, wxColour(232, 232, 255));
    StyleSetForeground(StyleFile, wxColour(48, 128, 0));
    StyleSetBackground(StyleFile, wxColour(213, 255, 213));
    StyleSetForeground(StyleMatch, wxColour(255, 0, 0));
    StyleSetBackground(StyleMatch, wxColour(255, 255, 191));
    MarkerDefine(MarkerFolded, wxSTC_MARK_PLUS);
    MarkerDefine(MarkerUnfolded, wxSTC_MARK_MINUS);
    for (int margin : {0, 1}) {
        SetMarginType(margin, wxSTC_MARGIN_SYMBOL);
        SetMarginSensitive(margin, true);
    }
    UsePopUp(wxSTC_POPUP_NEVER);
    // Nothing here is ever undone, and nobody follows this document's changes.
    SetUndoCollection(false);
    SetModEventMask(0);
    SetReadOnly(true);
}

SearchResultCtrl::~SearchResultCtrl() = default;

void SearchResultCtrl::ShowResults(const std::vector<SearchMatch>& matches, const std::string& searchText) {
    for (auto& search : root_->children) search->expanded = false;

    // Descending by path, then line, then column; the view shows them last first, so the hits of
    // one line read in text order.
    std::vector<const SearchMatch*> sorted;
    sorted.reserve(matches.size());
    for (const SearchMatch& match : matches) sorted.push_back(&match);
    std::sort(sorted.begin(), sorted.end(), [](const SearchMatch* a, const SearchMatch* b) {
        const int order = a->path.compare(b->path);
        if (order != 0) return order > 0;
        if (a->line != b->line) return a->line > b->line;
        return a->column > b->column;
    });

    auto search = std::make_unique<SearchResultNode>();
    search->kind = SearchResultNode::Search;
    search->parent = root_.get();
    SearchResultNode* file = nullptr;
    auto finishFile = [](SearchResultNode* node) {
        if (node)
            node->text =
                formatLine<256>("  %s (%d hits)", escapeLineBreaks(node->path).c_str(), int(node->children.size()));
    };
    for (const SearchMatch* match : sorted) {
        if (!file || file->path != match->path) {
            finishFile(file);
            auto node = std::make_unique<SearchResultNode>();
            node->kind = SearchResultNode::File;
            node->parent = search.get();
            node->path = match->path;
            file = node.get();
            search->children.push_back(std::move(node));
        }
        auto hit = std::make_unique<SearchResultNode>();
        hit->kind = SearchResultNode::Hit;
        hit->parent = file;
        hit->text = formatLine<64>("    [%d]: ", match->line);
        hit->text += match->lineText;
        std::replace(hit->text.begin(), hit->text.end(), '\r', ' ');
        hit->line = match->line;
        hit->matchOffset = int(hit->text.find(':')) + 2 + match->column;
        hit->matchLength = match->length;
        file->children.push_back(std::move(hit));
    }
    finishFile(file);
    search->text = formatLine<256>("Search \"%s\" (%d hits in %d files)", escapeLineBreaks(searchText).c_str(),
                                   int(matches.size()), int(search->children.size()));
    root_->children.push_back(std::move(search));
    FullRedraw();
}

void SearchResultCtrl::FullRedraw() {
    SetReadOnly(false);
    wxStyledTextCtrl::ClearAll();
    SetReadOnly(true);
    MarkerDeleteAll(MarkerFolded);
    MarkerDeleteAll(MarkerUnfolded);
    RenderNodes(*root_, 0);
}

void SearchResultCtrl::RenderNodes(SearchResultNode& node, int position) {
    RenderOutput out;
    renderChildren(node, out);
    const int firstLine = LineFromPosition(position);
    if (!out.text.empty()) {
        SetReadOnly(false);
        SetTargetRange(position, position);
        ReplaceTargetRaw(out.text.data(), int(out.text.size()));
        SetReadOnly(true);
        // The header at the very top of the document gets its own colour.
        if (position == 0 && out.styles[0] == char(StyleSearch))
            std::fill_n(out.styles.begin(), node.children.back()->text.size() + 1, char(StyleFirstSearch));
        StartStyling(position);
        SetStyleBytes(int(out.styles.size()), out.styles.data());
        for (int line : out.foldedLines) MarkerAdd(firstLine + line, MarkerFolded);
        for (int line : out.unfoldedLines) MarkerAdd(firstLine + line, MarkerUnfolded);
    }
    int longest = 0;
    if (out.longest) {
        wxClientDC dc(this);
        dc.SetFont(StyleGetFont(wxSTC_STYLE_DEFAULT));
        wxString text = wxString::FromUTF8(*out.longest);
        if (text.empty()) text = wxString::From8BitData(out.longest->data(), out.longest->size());
        longest = dc.GetTextExtent(text).x;
    }
    SetScrollWidth(std::max(1, longest + GetSize().x));
}

SearchResultCtrl::NodeAt SearchResultCtrl::FindNodeAtPosition(int position) {
    NodeWalk walk;
    walk.target = LineFromPosition(position);
    walk.visit(*root_);
    if (walk.at.node && !walk.done) walk.at.endLine = walk.line;
    return walk.at;
}

void SearchResultCtrl::ActivateNode(const NodeAt& at) {
    SearchResultNode* node = at.node;
    if (!node) return;
    if (node->kind == SearchResultNode::Hit) {
        GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
        go.file = node->parent ? node->parent->path : std::string();
        // A match that starts on a line end has line 0: it goes to the first line, not before it.
        go.value = std::max(node->line - 1, 0);
        go.isLine = true;
        go.SetEventObject(this);
        GetEventHandler()->ProcessEvent(go);
        return;
    }
    if (node->kind != SearchResultNode::Search && node->kind != SearchResultNode::File) return;
    if (node->expanded) {
        // Markers of deleted lines would merge into the line above: clear them first.
        const int mask = (1 << MarkerFolded) | (1 << MarkerUnfolded);
        for (int line = MarkerNext(at.line, mask); line >= 0 && line < at.endLine; line = MarkerNext(line + 1, mask)) {
            MarkerDelete(line, MarkerFolded);
            MarkerDelete(line, MarkerUnfolded);
        }
        MarkerAdd(at.line, MarkerFolded);
        const int from = PositionFromLine(at.line + 1);
        const int to = at.endLine < GetLineCount() ? PositionFromLine(at.endLine) : GetLength();
        SetReadOnly(false);
        if (to > from) DeleteRange(from, to - from);
        SetReadOnly(true);
        node->expanded = false;
    } else {
        MarkerDelete(at.line, MarkerFolded);
        MarkerAdd(at.line, MarkerUnfolded);
        RenderNodes(*node, PositionFromLine(at.line + 1));
        node->expanded = true;
    }
}

void SearchResultCtrl::SetExpandedAll(bool expanded) {
    for (auto& search : root_->children) {
        search->expanded = expanded;
        for (auto& file : search->children) file->expanded = expanded;
    }
    FullRedraw();
}

void SearchResultCtrl::ExpandAllNodes() { SetExpandedAll(true); }
void SearchResultCtrl::CollapseAllNodes() { SetExpandedAll(false); }

void SearchResultCtrl::ClearAllSearches() {
    root_->children.clear();
    FullRedraw();
}

wxMenu* SearchResultCtrl::CreateContextMenu() {
    auto* menu = new wxMenu;
    menu->Append(ID_SEARCH_RESULTS_EXPAND_ALL, "Expand All");
    menu->Append(ID_SEARCH_RESULTS_COLLAPSE_ALL, "Collapse All");
    menu->Append(ID_SEARCH_RESULTS_CLEAR_ALL, "Clear All");
    return menu;
}

void SearchResultCtrl::OnDoubleClick(wxMouseEvent& event) {
    if (event.GetX() > GetMarginWidth(1))
        ActivateNode(FindNodeAtPosition((GetSelectionStart() + GetSelectionEnd()) / 2));
    event.Skip();
}

void SearchResultCtrl::OnMarginClick(wxStyledTextEvent& event) {
    const NodeAt at = FindNodeAtPosition(event.GetPosition());
    if (at.node && (at.node->kind == SearchResultNode::Search || at.node->kind == SearchResultNode::File))
        ActivateNode(at);
}

void SearchResultCtrl::OnContextMenu(wxContextMenuEvent& event) {
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    const wxPoint at = event.GetPosition();
    PopupMenu(menu.get(), at == wxDefaultPosition ? at : ScreenToClient(at));
}

// The menu's commands end here: they never travel on to the frame.
void SearchResultCtrl::OnExpandAll(wxCommandEvent&) { ExpandAllNodes(); }
void SearchResultCtrl::OnCollapseAll(wxCommandEvent&) { CollapseAllNodes(); }
void SearchResultCtrl::OnClearAll(wxCommandEvent&) { ClearAllSearches(); }

// clang-format off
wxBEGIN_EVENT_TABLE(SearchResultCtrl, wxStyledTextCtrl)
    EVT_LEFT_DCLICK(SearchResultCtrl::OnDoubleClick)
    EVT_STC_MARGINCLICK(wxID_ANY, SearchResultCtrl::OnMarginClick)
    EVT_CONTEXT_MENU(SearchResultCtrl::OnContextMenu)
    EVT_MENU(ID_SEARCH_RESULTS_EXPAND_ALL, SearchResultCtrl::OnExpandAll)
    EVT_MENU(ID_SEARCH_RESULTS_COLLAPSE_ALL, SearchResultCtrl::OnCollapseAll)
    EVT_MENU(ID_SEARCH_RESULTS_CLEAR_ALL, SearchResultCtrl::OnClearAll)
wxEND_EVENT_TABLE()
// clang-format on
