// The Lua analysis manager with the real symbol store: symbol updates, content analysis, the
// to-do and LuaDoc findings, cancelling and restarting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <atomic>
#include <thread>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/editor/CodeTemplateInstance.h"
#include "app/dravik/editor/CodeTemplateParser.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/LuaDoc.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "support/FileTimes.h"
#include "support/LinkedLevels.h"
#include "support/ManyGlobals.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace {


const char* const bindingXml = R"(<?xml version="1.0" encoding="utf-8"?>
<scriptBinding>
  <function name="Base:id" desc=""><output><param name="id" type="integer"/></output></function>
  <function name="Vehicle:getSpeed" desc=""><output><param name="speed" type="float"/></output></function>
  <function name="Car:honk" desc=""/>
  <function name="engineLog" desc=""><input><param name="text" type="string"/></input></function>
  <function name="Class" desc="">
    <input><param name="classTable" type="table"/><param name="baseClass" type="table?"/></input>
    <output><param name="mt" type="table"/></output>
  </function>
</scriptBinding>
)";

// Collects the results queued to it; the test pumps them.
class Recorder : public wxEvtHandler {
public:
    Recorder() {
        Bind(EVT_CONTENT_ANALYSIS, [this](wxCommandEvent& e) {
            analyses.push_back(*static_cast<ContentAnalysisEvent*>(&e));
            order.push_back("analysis");
        });
        Bind(EVT_LUA_SYMBOL_UPDATE, [this](wxCommandEvent& e) {
            updates.push_back(*static_cast<LuaSymbolUpdateEvent*>(&e));
            order.push_back("update");
        });
    }
    // Pumps until the condition holds and the manager is idle.
    void pumpUntil(const std::function<bool()>& done) {
        LuaAnalysisManager& manager = LuaAnalysisManager::instance();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return done() && manager.isIdle(); }));
        TestSupport::pumpEvents();
    }
    std::vector<ContentAnalysisEvent> analyses;
    std::vector<LuaSymbolUpdateEvent> updates;
    std::vector<std::string> order;
};

void setTime(const std::string& path, int secondsAgo) {
    std::filesystem::last_write_time(path,
                                      std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

class AnalysisManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("binding.xml", bindingXml);
        SymbolDatabase& database = SymbolDatabase::instance();
        database.clearProjectSymbols();
        database.loadScriptBinding(dir / "binding.xml");
        ProjectModel::instance().scriptBinding = dir / "binding.xml";
        LuaAnalysisManager& manager = LuaAnalysisManager::instance();
        manager.suppressBuiltinTableErrors = true;
        // A rebuild so the checker knows this binding.
        Recorder warmup;
        manager.requestSymbolUpdate({}, &warmup);
        warmup.pumpUntil([&] { return warmup.updates.size() == 1; });
        manager.reindexProject(&warmup);  // no project: a rebuild and an empty update
        warmup.pumpUntil([&] { return warmup.updates.size() == 2; });
    }

    std::string write(const std::string& name, const std::string& text, int secondsAgo) {
        dir.write(name, text);
        setTime(dir / name, secondsAgo);
        return dir / name;
    }

    // A save of one file: its symbols, then its diagnostics.
    std::vector<Diagnostic> save(const std::string& path) {
        Recorder recorder;
        LuaAnalysisManager::instance().requestSymbolUpdate({path}, &recorder);
        LuaAnalysisManager::instance().requestContentAnalysis({path}, &recorder);
        recorder.pumpUntil([&] { return recorder.analyses.size() == 1; });
        EXPECT_EQ(recorder.order, (std::vector<std::string>{"update", "analysis"}));
        return recorder.analyses.front().diagnostics;
    }

    void updateProject(const std::vector<std::string>& files) {
        Recorder recorder;
        LuaAnalysisManager::instance().requestSymbolUpdate(files, &recorder);
        recorder.pumpUntil([&] { return recorder.updates.size() == 1; });
        EXPECT_EQ(recorder.updates[0].severalFiles, files.size() >= 2);
    }

    TempDir dir;
};

std::string describe(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const Diagnostic& d : diagnostics)
        out += std::to_string(d.kind) + " " + std::to_string(d.line) + ":" + std::to_string(d.column) + "-" +
               std::to_string(d.endColumn) + " " + d.message + "\n";
    return out;
}

}  // namespace

TEST_F(AnalysisManagerTest, SaveGivesOneUpdateThenSortedDiagnosticsInStoredColumns) {
    const std::string a = write("a.lua",
                                "local speed = Vehicle.getSpeed\n"
                                "--#debug unknownThing(1)\n"
                                "local x = 1 --#debug print(missingName)\n"
                                "helper()\n"
                                "engineLog('x')\n"
                                "-- TODO: remove this\n",
                                100);
    const std::string b = write("b.lua", "---Helps\nfunction helper()\nend\n", 100);
    updateProject({a, b});

    const std::vector<Diagnostic> diagnostics = save(a);
    for (const Diagnostic& d : diagnostics) EXPECT_EQ(d.file, a);
    EXPECT_EQ(describe(diagnostics),
              "0 1:9-21 Unknown global 'unknownThing'\n"
              "0 2:27-38 Unknown global 'missingName'\n"
              "1 0:6-11 LocalUnused: Variable 'speed' is never used; prefix with '_' to silence\n"
              "1 2:6-7 LocalUnused: Variable 'x' is never used; prefix with '_' to silence\n"
              // The checker sees the marked call behind the statement on the same line.
              "1 2:21-39 SameLineStatement: A new statement is on the same line; add semi-colon on previous "
              "statement to silence\n"
              "2 5:0-21 remove this\n");
}

TEST_F(AnalysisManagerTest, ProjectGlobalsAndEngineGlobalsAreKnownAndLibraryWritesFollowTheProtection) {
    const std::string lib = write("lib.lua", "function sharedHelper() end\nCounter = {count = 1}\n", 100);
    const std::string user = write("user.lua",
                                   "sharedHelper()\nlocal n = Counter.count + 1\nengineLog(tostring(n))\n"
                                   "local v = Vehicle\nprint(v)\nfunction string.foo() end\n",
                                   100);
    updateProject({lib, user});
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    manager.suppressBuiltinTableErrors = true;
    EXPECT_EQ(describe(save(user)), "");
    manager.suppressBuiltinTableErrors = false;
    setTime(user, 50);
    EXPECT_EQ(describe(save(user)), "0 5:9-19 Cannot add property 'foo' to table 'string'\n");
}

// Lua lets a call leave out trailing arguments, and a function defined with '.' or as a plain
// global takes no self, whatever else the file holds. A method still wants its object, and the
// engine's functions keep the counts the binding states.
TEST_F(AnalysisManagerTest, CallsOfTheProjectsOwnFunctionsTakeWhatLuaAllows) {
    const std::string lib = write("lib.lua",
                                  "function libPlain(a, b) return a end\n"
                                  "Vehicle = {}\nClass(Vehicle)\n"
                                  "Tool = {}\nfunction Tool:use(times) return times end\n",
                                  100);
    const std::string user = write("user.lua",
                                   "function foo(a, b) return a end\n"
                                   "print(foo(1, 2))\n"
                                   "print({x = 1})\n"
                                   "print(foo(1))\n"
                                   "libPlain(1)\n"
                                   "print(Vehicle.new())\n"
                                   "print(Tool.use())\n"
                                   "engineLog()\n",
                                   100);
    updateProject({lib, user});
    std::vector<Diagnostic> errors;
    for (const Diagnostic& d : save(user))
        if (d.kind == DiagnosticKind::Error) errors.push_back(d);
    EXPECT_EQ(describe(errors),
              "0 6:6-16 This function must be called with self. Did you mean to use a colon instead of a dot?\n"
              "0 7:0-11 Argument count mismatch. Function expects 1 argument, but none are specified\n");
}

// A class made from the shipped class template, as the file tree's New menu fills it in: the
// analysis reads it as a class, so completion offers the members Class generates and those of
// its base class, and the new file is clean.
TEST_F(AnalysisManagerTest, AClassMadeFromTheClassTemplateCompletesItsGeneratedAndInheritedMembers) {
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseFile(DRAVIK_SOURCE_DIR "/src/app/dravik/data/templates/LuaClass.lua");
    ASSERT_NE(root, nullptr);
    TemplateInstanceTree tree;
    tree.setRoot(*root);
    const std::map<std::string, std::string> values = {
        {"className", "Truck"}, {"description", "A truck."}, {"category", "Vehicles"}, {"baseClass", "Vehicle"}};
    auto fill = [&](auto& self, TemplateInstance& instance) -> void {
        if (instance.input == TemplateInstance::Input::Field) {
            ASSERT_TRUE(values.count(instance.node->text)) << instance.node->text;
            TemplateInstanceTree::setFieldText(instance, values.at(instance.node->text));
        }
        for (auto& child : instance.children) self(self, *child);
    };
    fill(fill, *tree.root());
    std::string text;
    int32_t caret = 0;
    tree.generate(text, caret, "01/02/03");
    if (!text.empty() && text.back() == '\0') text.pop_back();
    const std::string truck = write("Truck.lua", text, 100);
    updateProject({truck, write("other.lua", "g_unused = 1\n", 100)});

    std::vector<Diagnostic> findings;
    for (const Diagnostic& d : save(truck))
        if (d.kind != DiagnosticKind::Todo) findings.push_back(d);
    EXPECT_EQ(describe(findings), "") << text;
    // The LuaDoc reader still takes the class, its base and its documentation from the file.
    LuaDocScan scan;
    LuaDoc::parse(text.data(), text.size(), scan);
    ASSERT_EQ(scan.classes.size(), 1u);
    EXPECT_EQ(scan.classes[0].name, "Truck");
    EXPECT_EQ(scan.classes[0].parentName, "Vehicle");
    EXPECT_EQ(scan.classes[0].description, "A truck.");
    EXPECT_EQ(scan.classes[0].category, "Vehicles");
    EXPECT_EQ(scan.classes[0].functions.size(), 3u);

    SymbolDatabase& database = SymbolDatabase::instance();
    database.setCurrentDocument(truck, static_cast<int32_t>(text.size()));
    auto complete = [&](const char* typed) {
        std::vector<CompletionItem> items;
        database.computeCompletion(SymbolPath(typed, static_cast<int32_t>(text.size())), items);
        std::set<std::string> names;
        for (const CompletionItem& item : items) names.insert(item.text);
        return names;
    };
    const std::set<std::string> statics = complete("Truck.");
    for (const char* name : {"new", "copy", "isa", "class", "superClass", "load", "delete"})
        EXPECT_TRUE(statics.count(name)) << "Truck." << name;
    // getSpeed comes from the engine class Vehicle, the template's base class.
    const std::set<std::string> methods = complete("Truck:");
    for (const char* name : {"isa", "class", "superClass", "load", "delete", "getSpeed"})
        EXPECT_TRUE(methods.count(name)) << "Truck:" << name;
}

TEST_F(AnalysisManagerTest, ToDoComments) {
    struct Case {
        const char* line;
        const char* expected;  // "" for none
    };
    const Case cases[] = {
        {"-- TODO: remove this", "2 0:0-20 remove this\n"},
        {"-- todo", "2 0:0-7 \n"},
        {"-- Todos: x", "2 0:0-11 s: x\n"},
        {"-- we still need todo  the rest ", "2 0:0-32 the rest\n"},
        {"--[[ todo fix ]]", "2 0:0-16 fix ]]\n"},
        {"--#debug print(1) -- todo later", "2 0:18-31 later\n"},
        {"-- nothing to do", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string path = write("todo" + std::to_string(n++) + ".lua", c.line, 100);
        EXPECT_EQ(describe(save(path)), c.expected);
    }
}

TEST_F(AnalysisManagerTest, LuaDocFindings) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"function undocumented() end\n", "4 0:9-21 LuaDoc: Missing luadoc definition for 'undocumented'\n"},
        {"Car = {}\nfunction Car:drive() end\n",
         "4 1:13-18 LuaDoc: Missing luadoc definition for 'Car:drive'\n"},
        {"---Two\n-- @param integer a first\nfunction two(a, b) end\n",
         "4 2:9-12 LuaDoc: Param number mismatch. Expected '2' but '1' provided.\n"},
        {"---Typo\n-- @param intger a first\nfunction typo(a) end\n",
         "4 1:10-16 LuaDoc: Invalid param data type 'intger a'.\n"
         "4 1:10-16 LuaDoc: Param type mismatch. Expected 'any' but 'intger' provided.\n"},
        {"---Order\n-- @param any b\n-- @param any a\nfunction order(a, b) end\n",
         "4 1:14-15 LuaDoc: Param name mismatch. Expected 'a' but 'b' provided.\n"
         "4 2:14-15 LuaDoc: Param name mismatch. Expected 'b' but 'a' provided.\n"},
        {"---Three\n-- @return integer a\n-- @return integer b\n-- @return integer c\n"
         "function three()\n  local a, b = 1, 2\n  return a, b\nend\n",
         "4 4:9-14 LuaDoc: Return number mismatch. Expected '2' but '3' provided.\n"},
        {"local function hidden() end\nlocal t = function() end\nfunction outer()\n  local function inner() end\nend\n",
         "4 0:15-21 LuaDoc: Missing luadoc definition for 'hidden'\n"
         "4 1:6-7 LuaDoc: Missing luadoc definition for 't'\n"
         "4 2:9-14 LuaDoc: Missing luadoc definition for 'outer'\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string path = write("doc" + std::to_string(n++) + ".lua", c.source, 100);
        std::vector<Diagnostic> found = save(path);
        std::vector<Diagnostic> documentation;
        for (const Diagnostic& d : found)
            if (d.kind == DiagnosticKind::Documentation) documentation.push_back(d);
        EXPECT_EQ(describe(documentation), c.expected);
    }
}

TEST_F(AnalysisManagerTest, ADuplicatedGlobalIsListedUnderTheFirstFileOnly) {
    const std::string first = write("first.lua", "Dup = {a = 1}\nfunction onlyFirst() end\n", 100);
    const std::string second = write("second.lua", "Dup = {b = 2}\nfunction onlySecond() end\n", 100);
    updateProject({first, second});
    std::vector<std::string> names1, names2;
    SymbolDatabase::instance().getFileGlobalNames(first, names1);
    SymbolDatabase::instance().getFileGlobalNames(second, names2);
    EXPECT_EQ(names1, (std::vector<std::string>{"Dup", "onlyFirst"}));
    EXPECT_EQ(names2, (std::vector<std::string>{"onlySecond"}));
}

TEST_F(AnalysisManagerTest, EventsAndTheirFlags) {
    const std::string one = write("one.lua", "x = 1\n", 100);
    const std::string two = write("two.lua", "y = 2\n", 100);
    Recorder recorder;
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    manager.requestSymbolUpdate({one}, &recorder);
    manager.requestSymbolUpdate({one, two}, &recorder);
    manager.requestSymbolUpdate({}, &recorder);
    manager.requestContentAnalysis({one}, &recorder);
    manager.requestContentAnalysis({one}, &recorder);
    recorder.pumpUntil([&] { return recorder.analyses.size() == 2; });
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_FALSE(recorder.updates[0].severalFiles);
    EXPECT_TRUE(recorder.updates[1].severalFiles);
    EXPECT_FALSE(recorder.updates[2].severalFiles);
    EXPECT_TRUE(recorder.updates[2].files.empty());
    // An empty result still names its file, so a window clears what it showed.
    EXPECT_EQ(recorder.analyses[0].files, std::vector<std::string>{one});
    EXPECT_TRUE(recorder.analyses[0].diagnostics.empty());
    EXPECT_EQ(recorder.order,
              (std::vector<std::string>{"update", "update", "update", "analysis", "analysis"}));
}

TEST_F(AnalysisManagerTest, CancelledWindowsReceiveNothingAndRestartStopsALongAnalysis) {
    std::vector<std::string> many;
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "print(unknown" + std::to_string(i) + ")\n";
    for (int i = 0; i < 40; ++i) many.push_back(write("long" + std::to_string(i) + ".lua", big, 100));
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    {
        Recorder gone;
        manager.requestContentAnalysis(many, &gone);
        manager.requestSymbolUpdate(many, &gone);
        // Wait until the worker runs the first request, then leave.
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(manager.queueLock);
            return manager.currentRequest != nullptr;
        }));
        manager.cancelRequests(&gone);
        {
            std::lock_guard<CriticalSection> guard(manager.queueLock);
            EXPECT_TRUE(manager.queue.empty());
        }
    }  // the recorder is destroyed: a delivered event would reach freed memory
    Recorder later;
    manager.requestContentAnalysis({many[0]}, &later);
    later.pumpUntil([&] { return later.analyses.size() == 1; });
    EXPECT_TRUE(later.updates.empty());

    Recorder stopped;
    manager.requestContentAnalysis(many, &stopped);
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(manager.queueLock);
        return manager.currentRequest != nullptr;
    }));
    manager.restart();
    {
        // The stopped request is gone; the worker may already run the rebuild restart queued.
        std::lock_guard<CriticalSection> guard(manager.queueLock);
        EXPECT_TRUE(manager.currentRequest == nullptr ||
                    (manager.currentRequest->kind == Rebuild && manager.currentRequest->target == nullptr));
        for (const auto& request : manager.queue) EXPECT_EQ(request->kind, Rebuild);
    }
    stopped.pumpUntil([] { return true; });
    EXPECT_TRUE(stopped.analyses.empty());
    // The worker runs again after the restart.
    Recorder after;
    manager.requestContentAnalysis({many[1]}, &after);
    after.pumpUntil([&] { return after.analyses.size() == 1; });
    EXPECT_EQ(after.analyses[0].diagnostics.size(), 2000u) << describe(after.analyses[0].diagnostics);
}

TEST_F(AnalysisManagerTest, AProjectUpdateListsTheRootsLuaFilesOnTheWorkerAndARestartStopsTheListing) {
    write("one.lua", "One = 1\n", 100);
    write("deep/er/two.lua", "Two = 2\n", 100);
    write("deep/notes.txt", "three\n", 100);
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    SearchEngine& search = SearchEngine::instance();
    search.setRoots(nullptr, {dir.path()});
    Recorder listed;
    manager.requestProjectSymbolUpdate(&listed);
    // Roots changed after the request do not change what it lists.
    search.setRoots(nullptr, {});
    listed.pumpUntil([&] { return listed.updates.size() == 1; });
    const std::set<std::string> found = TestSupport::findFiles({dir.path()}, "*.lua");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(std::set<std::string>(listed.updates[0].files.begin(), listed.updates[0].files.end()), found);
    EXPECT_TRUE(listed.updates[0].severalFiles);

    // A listing that takes long is stopped by a restart: the window gets nothing, and the worker
    // takes requests again.
    TempDir slow;
    search.setRoots(nullptr, {TestSupport::writeLinkedLevels(slow.path(), 15, 60)});
    Recorder stopped;
    manager.requestProjectSymbolUpdate(&stopped);
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(manager.queueLock);
        return manager.currentRequest && manager.currentRequest->listProjectFiles;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    manager.restart();
    search.setRoots(nullptr, {});
    Recorder after;
    manager.requestSymbolUpdate({}, &after);
    after.pumpUntil([&] { return after.updates.size() == 1; });
    EXPECT_TRUE(stopped.updates.empty());
}

// Symbol updates in a loop while other threads read the store, shift positions, rename and clear:
// the extraction changes other files' globals only under the store's lock (ThreadSanitizer run).
TEST_F(AnalysisManagerTest, ExtractionWhileOtherThreadsUseTheStore) {
    const std::string base = write("base.lua", "Shared = {}\nfunction Shared.a() end\nClass(Shared)\n", 300);
    std::vector<std::string> files{base};
    for (int i = 0; i < 6; ++i)
        files.push_back(write("user" + std::to_string(i) + ".lua",
                              "function Shared.m" + std::to_string(i) + "() end\nShared.v" + std::to_string(i) +
                                  " = 1\ng_x" + std::to_string(i) + " = Shared.new()\n",
                              300));
    updateProject(files);

    std::atomic<bool> done{false};
    SymbolDatabase& database = SymbolDatabase::instance();
    std::vector<std::thread> readers;
    readers.emplace_back([&] {
        const SymbolPath path("Shared.a", 8);
        while (!done) {
            std::lock_guard<CriticalSection> guard(database.databaseLock);
            for (const auto& file : database.luaFiles)
                if (LuaSymbol* found = file->resolvePath(path, database.classMap, nullptr)) (void)found->name.size();
        }
    });
    readers.emplace_back([&] {
        while (!done) {
            std::vector<std::unique_ptr<LuaSymbol>> functions;
            database.getFileFunctions(base, functions);
            database.shiftPositions(base, 3, 1);
        }
    });
    readers.emplace_back([&] {
        int n = 0;
        while (!done) {
            const std::string from = files[1 + n % 6];
            database.renameFile(from, from + ".moved", false);
            database.renameFile(from + ".moved", from, false);
            if (++n % 50 == 0) database.clearProjectSymbols();
        }
    });
    for (int round = 0; round < 30; ++round) {
        for (size_t i = 0; i < files.size(); ++i) setTime(files[i], 200 - round);
        updateProject(files);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    updateProject(files);
    std::vector<std::string> names;
    database.getFileGlobalNames(base, names);
    EXPECT_EQ(names, std::vector<std::string>{"Shared"});
}

// A renamed record's root still carries the old path: the update reads and stores the new one.
TEST_F(AnalysisManagerTest, ARenamedFileIsExtractedAndStoredUnderItsNewPath) {
    const std::string before = write("before.lua", "function oldName() end\n", 100);
    const std::string other = write("other.lua", "function otherFn() end\n", 100);
    updateProject({before, other});
    const std::string after = dir / "after.lua";
    std::filesystem::rename(before, after);
    SymbolDatabase& database = SymbolDatabase::instance();
    database.renameFile(before, after, false);
    write("after.lua", "function newName() end\n", 50);
    updateProject({after});
    std::vector<std::string> names;
    database.getFileGlobalNames(after, names);
    EXPECT_EQ(names, std::vector<std::string>{"newName"});
    std::lock_guard<CriticalSection> guard(database.databaseLock);
    EXPECT_EQ(database.luaFilesByPath.count(before), 0u);
}

// A request of several files extracts the project's other files as well: they keep their own
// globals, and a changed file still finds the classes of the files that keep their trees.
TEST_F(AnalysisManagerTest, ASeveralFileUpdateKeepsWhatItExtractsAgainAndSeesTheUnchangedFiles) {
    const std::string garage = write("garage.lua",
                                     "Truck = {}\nClass(Truck)\nfunction Truck:drive() end\n"
                                     "function garageHelper() end\n",
                                     100);
    const std::string fleet = write("fleet.lua", "g_truck = Truck.new()\n", 100);
    const std::string other = write("other.lua", "function otherHelper() end\n", 100);
    updateProject({garage, fleet, other});

    // other.lua is not asked for: it is extracted again and keeps its global.
    updateProject({garage, fleet});
    SymbolDatabase& database = SymbolDatabase::instance();
    std::vector<std::string> names;
    database.getFileGlobalNames(other, names);
    EXPECT_EQ(names, std::vector<std::string>{"otherHelper"});
    names.clear();
    database.getFileGlobalNames(garage, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Truck", "garageHelper"}));
    // The checker was rebuilt with every global: none of them is unknown.
    const std::string user = write("user.lua", "otherHelper()\ngarageHelper()\nprint(Truck.drive)\n", 100);
    EXPECT_EQ(describe(save(user)), "");

    // A project reopened with one changed file: the file is typed with the unchanged file's class.
    write("fleet.lua", "g_truck = Truck.new()\ng_spare = Truck\n", 50);
    updateProject({garage, fleet, other, user});
    std::lock_guard<CriticalSection> guard(database.databaseLock);
    const LuaSymbol* spare = database.getLuaFile(fleet)->globals->findChild("g_spare");
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->classNames, std::vector<std::string>{"Truck"});
}

// Two saves within one second: the second one is extracted too.
TEST_F(AnalysisManagerTest, ASaveWithinTheSameSecondIsExtractedAgain) {
    const time_t second = time(nullptr) - 100;
    const std::string path = write("quick.lua", "function firstVersion() end\n", 100);
    ASSERT_TRUE(TestSupport::setFileTime(path, second, 200000000));
    Recorder first;
    LuaAnalysisManager::instance().requestSymbolUpdate({path}, &first);
    first.pumpUntil([&] { return first.updates.size() == 1; });
    std::vector<std::string> names;
    SymbolDatabase::instance().getFileGlobalNames(path, names);
    ASSERT_EQ(names, std::vector<std::string>{"firstVersion"});

    dir.write("quick.lua", "function secondVersion() end\n");
    ASSERT_TRUE(TestSupport::setFileTime(path, second, 700000000));
    EXPECT_EQ(describe(save(path)), "4 0:9-22 LuaDoc: Missing luadoc definition for 'secondVersion'\n");
    names.clear();
    SymbolDatabase::instance().getFileGlobalNames(path, names);
    EXPECT_EQ(names, std::vector<std::string>{"secondVersion"});
}

// An update that extracts nothing may keep the checker only while the store is what the checker
// registered: a binding loaded since then is registered by a rebuild.
TEST_F(AnalysisManagerTest, AnUpdateThatExtractsNothingStillRegistersANewBinding) {
    const std::string a = write("a.lua", "function fromA() end\n", 100);
    const std::string b = write("b.lua", "fromA()\nengineLaterAdded(1)\n", 100);
    updateProject({a, b});
    EXPECT_EQ(describe(save(b)), "0 1:0-16 Unknown global 'engineLaterAdded'\n");
    // The analysis used the checker: this update rebuilds it, and the next one finds it unused.
    updateProject({a, b});

    dir.write("binding2.xml", std::string(bindingXml).replace(
                                  std::string(bindingXml).find("</scriptBinding>"), 16,
                                  "<function name=\"engineLaterAdded\" desc=\"\"><input><param name=\"v\" "
                                  "type=\"integer\"/></input></function>\n</scriptBinding>"));
    SymbolDatabase::instance().loadScriptBinding(dir / "binding2.xml");
    // Nothing to extract (both files unchanged), but the store changed since the last rebuild.
    updateProject({a, b});
    Recorder recorder;
    LuaAnalysisManager::instance().requestContentAnalysis({b}, &recorder);
    recorder.pumpUntil([&] { return recorder.analyses.size() == 1; });
    EXPECT_EQ(describe(recorder.analyses.front().diagnostics), "");
}

// A checker replaced by a rebuild is freed once the worker has been idle for a moment, and the new
// one works meanwhile.
TEST_F(AnalysisManagerTest, AReplacedCheckerIsFreedOnceTheWorkerIsIdle) {
    const std::string a = write("a.lua", "function fromA() end\n", 100);
    const std::string b = write("b.lua", "fromA()\nnotDefinedAnywhere()\n", 100);
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return manager.retiredCheckerCount() == 0; }));
    updateProject({a, b});  // extracts both, then rebuilds
    EXPECT_EQ(describe(save(b)), "0 1:0-18 Unknown global 'notDefinedAnywhere'\n");
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return manager.retiredCheckerCount() == 0; }));
    EXPECT_EQ(describe(save(b)), "0 1:0-18 Unknown global 'notDefinedAnywhere'\n");
}

namespace {

// The project's symbols as the editors see them: the file that lists a global, the file that go-to-
// definition opens, and the function a call-stack frame at a position of the file is named after.
std::string definitionFile(const std::string& name) {
    LuaSymbol symbol;
    std::string file;
    if (!SymbolDatabase::instance().findDefinition(SymbolPath(name, 0), symbol, file, false)) return "";
    return file;
}

std::string functionAt(const std::string& path, int32_t position) {
    LuaSymbol symbol;
    return SymbolDatabase::instance().findFunctionAt(path, position, symbol) ? symbol.name : "";
}

bool hasRecord(const std::string& path) {
    SymbolDatabase& database = SymbolDatabase::instance();
    std::lock_guard<CriticalSection> guard(database.databaseLock);
    return database.luaFilesByPath.count(path) != 0;
}

// Opens a project in the manager as the frame does: the cache of the project it leaves is
// written, the manager restarts (reloading the new project's cache) and its rebuild runs.
void openProject(const std::string& name, const std::string& projectFile) {
    ProjectModel& project = ProjectModel::instance();
    SymbolDatabase& database = SymbolDatabase::instance();
    if (!project.projectName.empty()) database.saveCache(project.projectName, project.projectFilePath);
    project.projectName = name;
    project.projectFilePath = projectFile;
    LuaAnalysisManager::instance().restart();
    Recorder idle;
    idle.pumpUntil([] { return true; });
}

// Points the store's cache at a folder of the test and forgets the open project afterwards.
struct CacheScope {
    explicit CacheScope(const std::string& folder) : saved(SymbolDatabase::instance().cacheFolder) {
        std::filesystem::create_directories(folder);
        SymbolDatabase::instance().cacheFolder = folder;
    }
    ~CacheScope() {
        SymbolDatabase::instance().cacheFolder = saved;
        ProjectModel::instance().projectName.clear();
        ProjectModel::instance().projectFilePath.clear();
    }
    std::string saved;
};

}  // namespace

// a.lua defines update and is deleted; b.lua defines update now (a new file, or one whose
// definition a.lua shadowed). The next save, update of the project's files or reopening from the
// symbol cache gives update to b.lua: b.lua lists it, go-to-definition opens b.lua, a paused frame
// inside it is named update, and the deleted file leaves no record behind.
TEST_F(AnalysisManagerTest, AGlobalOfADeletedFileBelongsToTheFileThatDefinesItNow) {
    enum Step { SaveB, UpdateProject, Reopen, SaveOtherThenReopen };
    struct Case {
        const char* name;
        bool bShadowedBefore;
        Step step;
    };
    const Case cases[] = {
        {"new file, saved", false, SaveB},
        {"new file, project update", false, UpdateProject},
        {"new file, reopened from the cache", false, Reopen},
        {"shadowed file, project update", true, UpdateProject},
        {"shadowed file, reopened from the cache", true, Reopen},
        {"shadowed file, another file saved, then reopened from the cache", true, SaveOtherThenReopen},
    };
    const std::string bText = "local x = 1\nfunction update(dt)\n  return dt\nend\nprint(x)\n";
    const int32_t insideUpdate = int32_t(bText.find("return dt"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolDatabase::instance().clearProjectSymbols();
        const std::string folder = "case" + std::to_string(n++) + "/";
        CacheScope cache(dir / (folder + "symbolCache"));
        openProject("Deleted" + std::to_string(n), dir / (folder + "game.dvp"));
        const std::string a = write(folder + "a.lua", "function update() end\nfunction onlyInA() end\n", 100);
        const std::string b = dir / (folder + "b.lua");
        const std::string user = write(folder + "user.lua", "update(1)\nonlyInA()\n", 100);
        if (c.bShadowedBefore) {
            write(folder + "b.lua", bText, 100);
            updateProject({a, b, user});
        } else {
            updateProject({a, user});
        }
        ASSERT_EQ(definitionFile("update"), a);

        std::filesystem::remove(a);
        if (!c.bShadowedBefore) write(folder + "b.lua", bText, 50);
        switch (c.step) {
        case SaveB:
            static_cast<void>(save(b));
            break;
        case UpdateProject:
            updateProject({b, user});
            break;
        case Reopen:
            openProject(ProjectModel::instance().projectName, ProjectModel::instance().projectFilePath);
            updateProject({b, user});
            break;
        case SaveOtherThenReopen:
            write(folder + "user.lua", "update(1)\nonlyInA()\n", 50);
            static_cast<void>(save(user));
            openProject(ProjectModel::instance().projectName, ProjectModel::instance().projectFilePath);
            updateProject({b, user});
            break;
        }
        std::vector<std::string> names;
        SymbolDatabase::instance().getFileGlobalNames(b, names);
        EXPECT_EQ(names, std::vector<std::string>{"update"});
        EXPECT_EQ(definitionFile("update"), b);
        EXPECT_EQ(functionAt(b, insideUpdate), "update");
        EXPECT_FALSE(hasRecord(a));
        // Only a's own global is gone; after an update of several files the checker knows it no more.
        EXPECT_EQ(definitionFile("onlyInA"), "");
        if (c.step != SaveB) {
            EXPECT_EQ(describe(save(user)), "0 1:0-7 Unknown global 'onlyInA'\n");
        }
        if (c.step == Reopen || c.step == SaveOtherThenReopen) {
            // The cache written without the gone file loads again with the same result.
            openProject(ProjectModel::instance().projectName, ProjectModel::instance().projectFilePath);
            EXPECT_FALSE(hasRecord(a));
            EXPECT_EQ(definitionFile("update"), b);
            EXPECT_EQ(functionAt(b, insideUpdate), "update");
        }
    }
}

// Two projects define the same global: each project, opened again from its cache, names its own file.
TEST_F(AnalysisManagerTest, AProjectSwitchNamesTheGlobalsOfTheOpenProjectOnly) {
    CacheScope cache(dir / "symbolCache");
    const std::string a = write("one/a.lua", "function update() end\n", 100);
    const std::string bText = "local y = 2\nfunction update() end\nprint(y)\n";
    const std::string b = write("two/b.lua", bText, 100);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        openProject("One", dir / "one/one.dvp");
        updateProject({a});
        EXPECT_EQ(definitionFile("update"), a);
        EXPECT_FALSE(hasRecord(b));
        openProject("Two", dir / "two/two.dvp");
        updateProject({b});
        EXPECT_EQ(definitionFile("update"), b);
        EXPECT_EQ(functionAt(b, int32_t(bText.find("() end"))), "update");
        EXPECT_FALSE(hasRecord(a));
    }
}

// A file of 50,000 globals saved, then updated with the project, while another thread (as the
// editors, the outline and the cache do on the window's thread) takes the store's lock every
// millisecond: the analysis holds it only to collect and store, never long enough for that
// thread to wait. The bound catches a lock held through the extraction (over a second here).
TEST_F(AnalysisManagerTest, AnUpdateOfManyGlobalsNeverHoldsTheStoreLong) {
    const std::string big = write("globals.lua", testsupport::manyGlobalsLua(50000, false), 100);
    const std::string user = write("user.lua",
                                   "function Config000001:tune() return self.speed end\n"
                                   "g_user = " + testsupport::manyGlobalsName(0) + "(nil, 1)\n",
                                   100);
    SymbolDatabase& database = SymbolDatabase::instance();
    std::atomic<bool> done{false};
    std::atomic<int64_t> longestWaitUs{0};
    std::thread window([&] {
        while (!done) {
            const auto asked = std::chrono::steady_clock::now();
            {
                std::lock_guard<CriticalSection> guard(database.databaseLock);
                const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - asked)
                                        .count();
                if (waited > longestWaitUs) longestWaitUs = waited;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // One file (its globals bound on their own), then both files (the checker built again with
    // every global), then the small file alone, which changes a class the big file keeps.
    updateProject({big});
    updateProject({big, user});
    write("user.lua", "function Config000001:tune() return self.speed * 2 end\n", 50);
    updateProject({user});
    done = true;
    window.join();
    EXPECT_LT(longestWaitUs.load(), 500000) << "the window's thread waited " << longestWaitUs / 1000 << " ms";

    std::vector<std::string> names;
    database.getFileGlobalNames(big, names);
    EXPECT_EQ(names.size(), 40000u);  // the 10,000 lower-case tables are dropped
    std::lock_guard<CriticalSection> guard(database.databaseLock);
    const LuaSymbol* config = database.getLuaFile(big)->globals->findChild("Config000001");
    ASSERT_NE(config, nullptr);
    const LuaSymbol* tune = config->findChild("tune");
    ASSERT_NE(tune, nullptr) << "the method user.lua defines on the big file's table is missing";
    EXPECT_TRUE(tune->typeBits & LuaSymbol::TYPE_FUNCTION);
    EXPECT_EQ(config->findChild("speed")->description, "");
}

// A statement that lacks a name leaves the checker's stand-in "%error-id%": it is neither a global
// of the file nor a node of its outline, also in a tree stored before (a cache of an older
// program), whose functions inside it show at its level.
TEST_F(AnalysisManagerTest, TheCheckersStandInNameIsNoGlobalAndNoOutlineNode) {
    const std::string broken = write("broken.lua", "function (a) return a end\nfunction ok() end\n", 100);
    const std::vector<Diagnostic> diagnostics = save(broken);
    EXPECT_FALSE(diagnostics.empty()) << "the syntax error is reported";
    SymbolDatabase& database = SymbolDatabase::instance();
    std::vector<std::string> names;
    database.getFileGlobalNames(broken, names);
    EXPECT_EQ(names, std::vector<std::string>{"ok"});

    auto outlineTexts = [&] {
        database.setCurrentDocument(broken, 0);
        DocumentOutlineNode root;
        std::string text;
        database.buildDocumentOutline(root, text);
        std::string out;
        auto walk = [&](auto& self, const DocumentOutlineNode& node, int depth) -> void {
            for (const DocumentOutlineNode& child : node.children) {
                out += std::string(size_t(depth), '>') + child.text + " ";
                self(self, child, depth + 1);
            }
        };
        walk(walk, root, 0);
        return out;
    };
    EXPECT_EQ(outlineTexts(), "ok ");
    {
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        LuaSymbol* root = database.getLuaFile(broken)->globals;
        auto* standIn = new LuaSymbol("%error-id%", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
        standIn->addChild(new LuaSymbol("inner", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_LOCAL, 0));
        standIn->children[0]->addChild(new LuaSymbol("deeper", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_LOCAL, 0));
        root->addChild(standIn);
    }
    EXPECT_EQ(outlineTexts(), "ok inner >deeper ");
}
