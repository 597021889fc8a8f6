// The code wizard as the user meets it: a template file from disk, the real modal dialog driven
// with keys (Tab, arrow keys in the number box, typing, Alt+Enter, Escape), the preview and the
// controls over it, what the new file would hold, and a screenshot.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/wizard/CodeWizardDialog.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"
#include "support/ShownWindow.h"
#include "support/TempDir.h"

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// Runs steps once inside the modal loop of the wizard that is about to be shown, when it is on
// the screen with the focus.
class WhileShown : public wxTimer {
public:
    explicit WhileShown(std::function<void(CodeWizardDialog&)> steps) : steps_(std::move(steps)) { Start(20); }
    void Notify() override {
        auto* dialog = dynamic_cast<CodeWizardDialog*>(wxWindow::FindWindowByName("dialog"));
        if (ran || !dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) return;
        ran = true;
        Stop();
        EXPECT_TRUE(TestSupport::waitUntilShown(dialog));
        steps_(*dialog);
        // Steps that leave it open end it as the close box would.
        if (dialog->IsModal()) dialog->Close();
    }
    bool ran = false;

private:
    std::function<void(CodeWizardDialog&)> steps_;
};

std::string text(wxWindow* control) {
    if (auto* box = dynamic_cast<wxTextCtrl*>(control)) return box->GetValue().utf8_string();
    return {};
}

// The editor's instance controls in tab order.
std::vector<wxWindow*> tabControls(CodeTemplateEditor& editor) {
    std::vector<wxWindow*> out;
    for (TemplateInstance* instance : editor.tabOrder()) out.push_back(editor.controlOf(*instance));
    return out;
}

// The function template the program ships, as the file tree's New menu offers it.
const CodeTemplateNode* shippedFunctionTemplate(CodeTemplateParser& parser) {
    return parser.parseFile(std::string(DRAVIK_BINARY_DIR) + "/bin/templates/LuaFunction.lua");
}

// The first separator's choice among the controls.
std::vector<wxWindow*>::const_iterator firstChoice(const std::vector<wxWindow*>& order) {
    return std::find_if(order.begin(), order.end(),
                        [](wxWindow* control) { return dynamic_cast<wxComboBox*>(control); });
}

void key(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    pumpEvents();
}

class CodeWizard : public ::testing::Test {
protected:
    void SetUp() override { SyntaxHighlightConfig::instance().setBuiltinDefaults(); }
    TempDir dir;
};

TEST_F(CodeWizard, FunctionTemplateWithTwoArgumentsTypedIn) {
    dir.write("function.lua",
              "function <<name>>(<<paramPrint args>>)\n<<beginLoop args>>-- arg <<arg>>\n<<endLoop>><<cursor>>end");
    std::string previewBefore, previewAfter;
    WhileShown steps([&](CodeWizardDialog& d) {
        CodeTemplateEditor& editor = *d.editor;
        EXPECT_EQ(d.GetTitle(), "Code Wizard - function.lua");
        EXPECT_EQ(editor.GetName(), "stcwindow");
        EXPECT_TRUE(editor.GetReadOnly());
        EXPECT_EQ(editor.GetLexer(), wxSTC_LEX_LUA);
        previewBefore = editor.GetText().utf8_string();
        std::vector<wxWindow*> order = tabControls(editor);
        ASSERT_EQ(order.size(), 2u);  // the name field and the loop's number box
        auto* name = dynamic_cast<wxTextCtrl*>(order[0]);
        auto* count = dynamic_cast<wxSpinCtrl*>(order[1]);
        ASSERT_TRUE(name && count);
        EXPECT_EQ(name->GetValue(), "name");
        EXPECT_EQ(name->GetBackgroundColour(), wxColour(200, 255, 255));
        EXPECT_EQ(editor.currentControl(), name);
        // The field lies over its placeholder: right after "function " on line 1.
        const wxPoint place = editor.PointFromPosition(9);
        EXPECT_EQ(name->GetPosition().x, place.x);
        EXPECT_EQ(name->GetPosition().y, place.y);
        EXPECT_EQ(name->GetSize().x, editor.PointFromPosition(29).x - place.x);
        EXPECT_EQ(count->GetPosition().y, editor.PointFromPosition(editor.PositionFromLine(1)).y - 1);

        key(WXK_TAB);
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == count; }));
        key(WXK_UP);
        key(WXK_UP);
        ASSERT_TRUE(pumpUntil([&] { return tabControls(editor).size() == 4u; })) << count->GetValue();
        EXPECT_EQ(count->GetValue(), 2);
        order = tabControls(editor);
        key(WXK_TAB);
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == order[2]; }));
        wxUIActionSimulator().Text("a");
        ASSERT_TRUE(pumpUntil([&] { return text(order[2]) == "a"; })) << text(order[2]);
        key(WXK_TAB);
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == order[3]; }));
        wxUIActionSimulator().Text("b");
        ASSERT_TRUE(pumpUntil([&] { return editor.GetLine(0).utf8_string().starts_with("function "); }));
        ASSERT_TRUE(pumpUntil([&] { return text(order[3]) == "b"; }));
        previewAfter = editor.GetText().utf8_string();
        // Tab from the last control wraps to the first, Shift+Tab back to the last.
        key(WXK_TAB);
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == order[0]; }));
        key(WXK_TAB, wxMOD_SHIFT);
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == order[3]; }));

        const wxImage shot = TestSupport::screenshotOf(&d, "code-wizard.png");
        EXPECT_TRUE(shot.IsOk());
        key(WXK_RETURN, wxMOD_ALT);
        pumpUntil([&] { return !d.IsModal(); });
    });
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseFile(dir / "function.lua");
    ASSERT_NE(root, nullptr);
    std::string fileText;
    int32_t caret = -1;
    const bool confirmed = FillInCodeWizard(*root, fileText, caret);
    EXPECT_TRUE(steps.ran);

    EXPECT_EQ(previewBefore,
              "function " + std::string(20, ' ') + "()\n-- LOOP CONTROL (args) " + std::string(6, ' ') + "\nend");
    EXPECT_EQ(previewAfter, "function " + std::string(20, ' ') + "(a, b)\n-- LOOP CONTROL (args) " +
                                std::string(6, ' ') + "\n-- arg " + std::string(20, ' ') + "\n-- arg " +
                                std::string(20, ' ') + "\nend");
    ASSERT_TRUE(confirmed);
    const std::string expected = "function name(a, b)\n-- arg a\n-- arg b\nend";
    EXPECT_EQ(fileText, expected);  // no trailing zero character
    EXPECT_EQ(caret, static_cast<int32_t>(expected.rfind("end")));
}

TEST_F(CodeWizard, MirrorsFollowTypingAndSeparatorsAndTheButtonConfirm) {
    const std::string templ = "local <<t>> = {}\nfunction <<t>><<separator>>new() return <<t>> end\n";
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseText(templ, "m", "");
    ASSERT_NE(root, nullptr);
    CodeWizardDialog wizard;
    WhileShown steps([&](CodeWizardDialog& d) {
        CodeTemplateEditor& editor = *d.editor;
        EXPECT_EQ(d.GetTitle(), "Code Wizard");  // no name: the title stays
        const std::vector<wxWindow*> order = tabControls(editor);
        ASSERT_EQ(order.size(), 2u);  // the first t and the separator; the mirrors are no tab stops
        auto* first = dynamic_cast<wxTextCtrl*>(order[0]);
        auto* separator = dynamic_cast<wxComboBox*>(order[1]);
        ASSERT_TRUE(first && separator);
        EXPECT_EQ(separator->GetValue(), ":");
        EXPECT_EQ(separator->GetCount(), 2u);
        std::vector<wxTextCtrl*> mirrors;
        for (wxWindow* child : editor.GetChildren())
            if (auto* box = dynamic_cast<wxTextCtrl*>(child); box && box != first) mirrors.push_back(box);
        ASSERT_EQ(mirrors.size(), 2u);
        for (wxTextCtrl* mirror : mirrors) {
            EXPECT_FALSE(mirror->IsEditable());
            EXPECT_EQ(mirror->GetBackgroundColour(), wxColour(220, 220, 220));
        }
        wxUIActionSimulator().Text("Obj");
        ASSERT_TRUE(pumpUntil([&] { return text(mirrors[0]) == "Obj" && text(mirrors[1]) == "Obj"; }))
            << text(first) << "/" << text(mirrors[0]);
        separator->SetValue(".");
        wxCommandEvent click(wxEVT_BUTTON, ID_WIZARD_CONFIRM);
        click.SetEventObject(wxWindow::FindWindowById(ID_WIZARD_CONFIRM, &d));
        wxWindow::FindWindowById(ID_WIZARD_CONFIRM, &d)->GetEventHandler()->ProcessEvent(click);
        pumpUntil([&] { return !d.IsModal(); });
    });
    wizard.SetTemplate(*root);
    EXPECT_TRUE(wizard.confirmed);
    EXPECT_EQ(wizard.result, std::string("local Obj = {}\nfunction Obj.new() return Obj end\n") + '\0');
    EXPECT_EQ(wizard.FileText(), "local Obj = {}\nfunction Obj.new() return Obj end\n");
    EXPECT_EQ(wizard.caretPosition, 0);
}

// A separator's list opens when the user moves the focus onto it, once: GTK hands the focus back
// to the choice when its list closes, and that must leave the list shut, or nothing but the list
// gets the keys and the mouse and the wizard cannot be left. Every way out still works after the
// separator had the focus.
TEST_F(CodeWizard, ASeparatorsListOpensOncePerVisitAndTheWizardStillCloses) {
    enum class Exit { Escape, AltEnter, ConfirmClicked };
    struct Case {
        Exit exit;
        bool chooseDot;  // pick "." in the list (Down, Return) instead of closing it with Escape
        bool confirmed;
    };
    const Case cases[] = {
        {Exit::Escape, false, false},
        {Exit::AltEnter, true, true},
        {Exit::ConfirmClicked, true, true},
    };
    CodeTemplateParser parser;
    const CodeTemplateNode* root = shippedFunctionTemplate(parser);
    ASSERT_NE(root, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.exit));
        int opened = 0, closed = 0;
        WhileShown steps([&](CodeWizardDialog& d) {
            CodeTemplateEditor& editor = *d.editor;
            const std::vector<wxWindow*> order = tabControls(editor);
            auto found = firstChoice(order);
            ASSERT_NE(found, order.end());
            ASSERT_NE(found, order.begin());
            auto* separator = static_cast<wxComboBox*>(*found);
            wxWindow* before = *(found - 1);  // the table's name field
            // Tab up to the control before the separator.
            for (size_t i = 0; order[i] != before; ++i) {
                ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == order[i]; })) << i;
                key(WXK_TAB);
            }
            ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == before; }));
            separator->Bind(wxEVT_COMBOBOX_DROPDOWN, [&](wxCommandEvent& e) { ++opened, e.Skip(); });
            separator->Bind(wxEVT_COMBOBOX_CLOSEUP, [&](wxCommandEvent& e) { ++closed, e.Skip(); });
            auto settle = [] { pumpUntil([] { return false; }, std::chrono::milliseconds(400)); };
            // Two visits by key; each opens the list once, and a closed list stays shut.
            for (int visit = 1; visit <= 2; ++visit) {
                if (visit == 2) {
                    key(WXK_TAB, wxMOD_SHIFT);
                    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == before; }));
                }
                key(WXK_TAB);
                ASSERT_TRUE(pumpUntil([&] { return opened == visit; })) << opened;
                settle();
                if (c.chooseDot && visit == 1) {
                    key(WXK_DOWN);
                    key(WXK_RETURN);
                } else {
                    key(WXK_ESCAPE);
                }
                ASSERT_TRUE(pumpUntil([&] { return closed == visit; })) << closed << "/" << opened;
                settle();
                EXPECT_EQ(opened, visit);
                EXPECT_EQ(closed, visit);
                EXPECT_EQ(wxWindow::FindFocus(), separator);
            }
            EXPECT_EQ(separator->GetValue(), c.chooseDot ? "." : ":");
            if (c.exit == Exit::ConfirmClicked) {
                const wxImage shot = TestSupport::screenshotOf(&d, "code-wizard-separator.png");
                EXPECT_TRUE(shot.IsOk());
            }

            switch (c.exit) {
                case Exit::Escape: key(WXK_ESCAPE); break;
                case Exit::AltEnter: key(WXK_RETURN, wxMOD_ALT); break;
                case Exit::ConfirmClicked: {
                    wxWindow* button = wxWindow::FindWindowById(ID_WIZARD_CONFIRM, &d);
                    ASSERT_NE(button, nullptr);
                    wxUIActionSimulator mouse;
                    mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
                    pumpEvents();
                    mouse.MouseClick();
                    break;
                }
            }
            EXPECT_TRUE(pumpUntil([&] { return !d.IsModal(); }, std::chrono::milliseconds(5000)));
            EXPECT_EQ(opened, 2);
        });
        std::string fileText;
        int32_t caret = -1;
        EXPECT_EQ(FillInCodeWizard(*root, fileText, caret), c.confirmed);
        EXPECT_TRUE(steps.ran);
        if (c.confirmed) {
            const std::string expected =
                "--- description\n-- @return any result\nfunction table.functionName()\n    \nend\n";
            EXPECT_EQ(fileText, expected);
            // Lua's own compiler reads what the wizard wrote.
            dir.write("generated.lua", fileText);
            std::string output;
            EXPECT_EQ(testsupport::runProgram({"luac5.1", "-p", dir / "generated.lua"}, output), 0) << output;
        }
    }
}

// The separator's choice of the shipped function template shows the separator chosen: it is as
// wide as the toolkit needs to show either item beside the button, what it shows changes with the
// choice, and the field after it starts where the choice ends.
TEST_F(CodeWizard, TheChosenSeparatorCanBeRead) {
    CodeTemplateParser parser;
    const CodeTemplateNode* root = shippedFunctionTemplate(parser);
    ASSERT_NE(root, nullptr);
    WhileShown steps([&](CodeWizardDialog& d) {
        const std::vector<wxWindow*> order = tabControls(*d.editor);
        auto found = firstChoice(order);
        ASSERT_NE(found, order.end());
        ASSERT_NE(found + 1, order.end());
        auto* separator = static_cast<wxComboBox*>(*found);
        wxWindow* next = *(found + 1);  // the function's name
        for (const char* item : {":", "."})
            EXPECT_GE(separator->GetSize().x, separator->GetSizeFromTextSize(separator->GetTextExtent(item).x).x)
                << item;
        EXPECT_EQ(next->GetPosition().y, separator->GetPosition().y + 1);
        EXPECT_GE(next->GetPosition().x, separator->GetRect().GetRight() + 1);
        // The two choices look different on the screen.
        std::vector<wxImage> shots;
        for (const char* item : {":", "."}) {
            separator->SetValue(item);
            pumpEvents();
            shots.push_back(TestSupport::screenshotOf(separator, std::string("code-wizard-separator-") +
                                                                     (item[0] == ':' ? "colon" : "dot") + ".png"));
            ASSERT_TRUE(shots.back().IsOk());
        }
        ASSERT_EQ(shots[0].GetSize(), shots[1].GetSize());
        const size_t bytes = size_t(shots[0].GetWidth()) * size_t(shots[0].GetHeight()) * 3;
        EXPECT_NE(std::memcmp(shots[0].GetData(), shots[1].GetData(), bytes), 0);
        EXPECT_TRUE(TestSupport::screenshotOf(&d, "code-wizard-function.png").IsOk());
    });
    std::string fileText;
    int32_t caret = -1;
    EXPECT_FALSE(FillInCodeWizard(*root, fileText, caret));
    EXPECT_TRUE(steps.ran);
}

TEST_F(CodeWizard, LoopInstancesAddedAndRemovedWithAltKeypadKeys) {
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseText("<<beginLoop p>>[<<v>>]<<endLoop>>", "l", "l.lua");
    ASSERT_NE(root, nullptr);
    CodeWizardDialog wizard;
    WhileShown steps([&](CodeWizardDialog& d) {
        CodeTemplateEditor& editor = *d.editor;
        auto* count = dynamic_cast<wxSpinCtrl*>(tabControls(editor).at(0));
        ASSERT_NE(count, nullptr);
        count->SetValue(3);
        wxCommandEvent changed(wxEVT_SPINCTRL, count->GetId());
        changed.SetEventObject(count);
        count->GetEventHandler()->ProcessEvent(changed);
        std::vector<wxWindow*> order = tabControls(editor);
        ASSERT_EQ(order.size(), 4u);
        for (int i = 1; i <= 3; ++i)
            static_cast<wxTextCtrl*>(order[static_cast<size_t>(i)])->SetValue(std::to_string(i));

        // Alt + keypad plus on the second iteration's field: the new one comes between 2 and 3.
        order[2]->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == order[2]; }));
        key(WXK_NUMPAD_ADD, wxMOD_ALT);
        ASSERT_TRUE(pumpUntil([&] { return tabControls(editor).size() == 5u; }));
        std::vector<wxWindow*> now = tabControls(editor);
        EXPECT_EQ(text(now[3]), "v");
        EXPECT_EQ(text(now[4]), "3");
        EXPECT_EQ(editor.currentControl(), now[3]);  // the new iteration's first control
        EXPECT_EQ(count->GetValue(), 3);             // the number box keeps its value
        // Alt + keypad minus on it: the second iteration's field gets the focus.
        key(WXK_NUMPAD_SUBTRACT, wxMOD_ALT);
        ASSERT_TRUE(pumpUntil([&] { return tabControls(editor).size() == 4u; }));
        now = tabControls(editor);
        EXPECT_EQ(editor.currentControl(), now[2]);
        EXPECT_EQ(text(now[2]), "2");
        EXPECT_EQ(text(now[3]), "3");

        // The count from 3 down to 1 destroys the last two iterations with their controls.
        count->SetValue(1);
        count->GetEventHandler()->ProcessEvent(changed);
        EXPECT_EQ(tabControls(editor).size(), 2u);
        pumpEvents();
        int boxes = 0;
        for (wxWindow* child : editor.GetChildren()) boxes += dynamic_cast<wxTextCtrl*>(child) != nullptr;
        EXPECT_EQ(boxes, 1);
        count->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return editor.currentControl() == count; }));
        key(WXK_NUMPAD_ENTER, wxMOD_ALT);
        pumpUntil([&] { return !d.IsModal(); });
    });
    wizard.SetTemplate(*root);
    EXPECT_TRUE(wizard.confirmed);
    EXPECT_EQ(wizard.result, std::string("[1]") + '\0');
}

TEST_F(CodeWizard, EscapeAndTheCloseBoxConfirmNothing) {
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseText("x = <<v>>", "t", "t.lua");
    ASSERT_NE(root, nullptr);
    for (bool escape : {true, false}) {
        WhileShown steps([&](CodeWizardDialog& d) {
            if (escape) {
                key(WXK_ESCAPE);
                EXPECT_TRUE(pumpUntil([&] { return !d.IsModal(); }));
            }
        });
        std::string fileText = "untouched";
        int32_t caret = 7;
        EXPECT_FALSE(FillInCodeWizard(*root, fileText, caret)) << escape;
        EXPECT_TRUE(steps.ran);
        EXPECT_EQ(fileText, "untouched");
        EXPECT_EQ(caret, 7);
    }
}

// Records the modal dialogs that would show and answers them without showing.
class ModalRecorder : public wxModalDialogHook {
public:
    ModalRecorder() { Register(); }
    ~ModalRecorder() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            captions.push_back(box->GetTitle().utf8_string());
            styles.push_back(box->GetMessageDialogStyle());
            return wxID_OK;
        }
        if (dynamic_cast<CodeWizardDialog*>(dialog)) ++wizards;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> messages, captions;
    std::vector<long> styles;
    int wizards = 0;
};

TEST_F(CodeWizard, ShowHelpListsTheShortcuts) {
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseText("x", "h", "h.lua");
    ASSERT_NE(root, nullptr);
    ModalRecorder recorder;
    CodeWizardDialog wizard;
    WhileShown steps([&](CodeWizardDialog& d) {
        wxCommandEvent click(wxEVT_BUTTON, ID_WIZARD_SHOW_HELP);
        wxWindow::FindWindowById(ID_WIZARD_SHOW_HELP, &d)->GetEventHandler()->ProcessEvent(click);
    });
    wizard.SetTemplate(*root);
    EXPECT_EQ(recorder.wizards, 1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0],
              "Shortcuts:\nTab - focus to next input\nShift + Tab - focus to previous input\n"
              "Alt + Num+ - add loop instance\nAlt + Num- - remove loop instance\nAlt + Enter - confirm code");
    EXPECT_EQ(recorder.captions[0], "Help");
    EXPECT_TRUE(recorder.styles[0] & wxOK);
    EXPECT_FALSE(wizard.confirmed);
    EXPECT_EQ(wizard.caretPosition, -1);
}

TEST_F(CodeWizard, PreviewTakesTheLuaStylesOfTheStore) {
    FileTypeSyntax* lua = SyntaxHighlightConfig::instance().find("lua");
    ASSERT_NE(lua, nullptr);
    ASSERT_FALSE(lua->blocks.empty());
    lua->styles["comment"] = SyntaxStyle(1, 2, 3, true);
    lua->blocks[0].style = SyntaxStyle(4, 5, 6, false);
    lua->blocks[0].words = "zork";
    CodeWizardDialog wizard;
    CodeTemplateEditor& editor = *wizard.editor;
    EXPECT_EQ(editor.StyleGetForeground(1), wxColour(1, 2, 3));
    EXPECT_EQ(editor.StyleGetForeground(2), wxColour(1, 2, 3));
    EXPECT_TRUE(editor.StyleGetBold(1));
    EXPECT_EQ(editor.StyleGetForeground(5), wxColour(4, 5, 6));
    // The preview is styled by the Lua lexer with those lists: "zork" is a keyword of set 0.
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseText("zork -- c\n", "s", "s.lua");
    ASSERT_NE(root, nullptr);
    editor.SetTemplate(*root);
    editor.Colourise(0, -1);
    EXPECT_EQ(editor.GetStyleAt(0), 5);
    EXPECT_EQ(editor.GetStyleAt(6), 2);
}

}  // namespace
