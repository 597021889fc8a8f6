// Symbol extraction: the trees the four visitors leave for Lua snippets.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "SymbolTreeText.h"
#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/analysis/SymbolExtraction.h"
#include "base/StringUtil.h"
#include "lang/luau/Frontend.h"

namespace {

// Extracts snippets as one request (file i named "f<i>.lua", id i + 1) over the globals of
// `others` (other stored files), the way the manager does.
class Extraction {
public:
    // With `foreign`, the passes change copies of the globals of `others`, which the test gives
    // back (ForeignGlobals::giveBack), as the manager does.
    explicit Extraction(const std::vector<std::string>& sources, LuaSymbol* others = nullptr,
                        ForeignGlobals* foreign = nullptr) {
        if (others)
            for (LuaSymbol* child : others->children)
                if (child->flags & LuaSymbol::SYMBOL_GLOBAL) names.emplace(child->name, child);
        if (foreign) foreign->setAside(names);
        for (size_t i = 0; i < sources.size(); ++i) {
            const std::string path = "f" + std::to_string(i) + ".lua";
            auto source = std::make_unique<LuaSourceFile>(path);
            source->rawText = sources[i];
            source->preprocess();
            modules.push_back(std::make_unique<Luau::SourceModule>(
                Luau::parseSourceModule(source->analysedText, Luau::ParseOptions{})));
            oldRoots.push_back(std::make_unique<LuaSymbol>(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT,
                                                           static_cast<int32_t>(i + 1)));
            ExtractedFile file;
            file.oldRoot = oldRoots.back().get();
            file.source = source.get();
            file.module = modules.back()->root;
            files.push_back(file);
            extractFileGlobals(files.back(), names);
            sourceFiles.push_back(std::move(source));
        }
        if (foreign) {
            foreign->findReached(files);
            EXPECT_TRUE(foreign->copyReached(names, std::chrono::steady_clock::time_point::max()));
        }
        finishExtraction(files, names);
    }
    ~Extraction() { discardExtraction(files); }

    std::string globals(size_t i = 0, bool withTypes = true) const { return childrenText(files[i].globalsRoot, withTypes); }
    std::string tokens(size_t i = 0) const { return childrenText(files[i].tokenRoot); }

    GlobalNameMap names;
    std::vector<std::unique_ptr<LuaSourceFile>> sourceFiles;
    std::vector<std::unique_ptr<Luau::SourceModule>> modules;
    std::vector<std::unique_ptr<LuaSymbol>> oldRoots;
    std::vector<ExtractedFile> files;
};

}  // namespace

TEST(SymbolExtraction, SnippetTrees) {
    struct Case {
        const char* source;
        const char* globals;
        const char* tokens;
    };
    const Case cases[] = {
        // Lower-case global variables go; functions, class-like, g_ and io stay.
        {"total = 5\nfunction total2() end\ng_count = 0\nConfig = {x = 1}\nio = nil\n",
         "total2:function/GD g_count:any/G Config:table/G(x:any/GS) io:any/G", ""},
        {"Foo = {}\n", "Foo:any/G", ""},
        // Tokens: an assignment of Class.new types its target; a local declaration does not; the
        // token of a global is pruned.
        {"local car\ncar = Vehicle.new()\nlocal car2 = Vehicle.new()\ng_car = Vehicle.new()\n",
         "g_car:any/G car:any/L car2:any/L", "car:Vehicle/GT Vehicle:table/GT(new:any/GT)"},
        {"x.y.z = 1\nlocal w = x.y\n", "w:any/L", "x:table/GT(y:table/GT(z:any/GT))"},
        {"a[k].c = 1\nf(x).y = 2\n", "", "a:any/GT k:table/GT(c:any/GT) f:any/GT x:table/GT(y:any/GT)"},
        {"_ = 1\n_.q = 2\n", "", ""},
        // Class idiom: a file's own new replaces the generated one; a method keeps its symbol.
        {"Car = {}\nClass(Car, Vehicle)\nfunction Car.new(a) end\nfunction Car:isa(o) end\n",
         "Car:Vehicle/G(copy:function/GSX(obj:Vehicle/r) isa:function/GD(other:any/P o:any/LP) "
         "class:function/GX(class:Car/r) superClass:function/GX(superClass:any/r) new:function/GSD(a:any/LP))",
         "Class:any/GT Vehicle:any/GT"},
        {"Car = {}\nClass(Car, vehicle)\nClass(Car)\n",
         "Car:table/G(new:function/GSX(mt:any/P obj:table/r) copy:function/GSX(obj:table/r) "
         "isa:function/GX(other:any/P) class:function/GX(class:Car/r) superClass:function/GX(superClass:any/r) "
         "new:function/GSX(mt:any/P obj:table/r) copy:function/GSX(obj:table/r) isa:function/GX(other:any/P) "
         "class:function/GX(class:Car/r) superClass:function/GX(superClass:any/r))",
         "Class:any/GT vehicle:any/GT"},
        {"Color = {}\nEnum(Color)\n",
         "Color:table/G(getByName:function/GSX(name:string/P value:integer/r) getName:function/GSX(id:integer/P "
         "name:string/r) getAll:function/GSX(all:table/r) getAllOrdered:function/GSX(all:table/r) "
         "getAllOrderedByName:function/GSX(all:table/r) getAllNames:function/GSX(names:string/r) "
         "getNumBits:function/GSX(numBits:integer/r) writeStream:function/GSX(streamId:entityId/P value:integer/P) "
         "readStream:function/GSX(streamId:entityId/P value:integer/r) loadFromXMLFile:function/GSX(xmlFile:any/P "
         "key:string/P value:integer/r) saveToXMLFile:function/GSX(xmlFile:any/P key:string/P value:integer/P) "
         "registerXMLPath:function/GSX(schema:any/P path:string/P description:string/P defaultValue:any/P "
         "isRequired:boolean/P))",
         "Enum:any/GT"},
        // self of a method and of a function taking self explicitly.
        {"Car = {}\nfunction Car:drive(speed)\n  self.speed = speed\nend\nfunction Car.stop(self)\n  self.brake = 1\nend\n",
         "Car:table/G(drive:function/GD(speed:any/LP) speed:any/GS stop:function/GSD(self:any/LP) brake:any/GS)",
         "self:table/GT(speed:any/GT brake:any/GT)"},
        {"Settings = {MAX_SPEED = 120, MIN = 1.5, maxSpeed = 3, NAME = 'abc', ON = true, LONG = 'abcdefghijklmnopqrstuvwxyz'}\n",
         "Settings:table/G(MAX_SPEED:integer/GS{[default = 120]} MIN:float/GS{[default = 1.5]} maxSpeed:any/GS "
         "NAME:string/GS{[default = abc]} ON:boolean/GS{[default = true]} "
         "LONG:string/GS{[default = abcdefghijklmnopqrst})",
         ""},
        // A function passed as an argument: plain locals, no return value for the enclosing one.
        {"function outer()\n  run(function(a) return 1 end)\n  local t = 2\n  return t\nend\n",
         "outer:function/GD(a:any/L t:any/L t:any/r)", "run:any/GT t:any/GT"},
        // A closure built inside a function: its parameters (and its "...") are plain locals there,
        // not parameters of the function that builds it.
        {"function make(n)\n  local step = function(a, b) return a end\n  return function(...) return n end\nend\n",
         "make:function/GD(n:any/LP step:function/L(a:any/LP b:any/LP a:any/r) n:any/r)", "a:any/GT n:any/GT"},
        {"local function wrap(f)\n  return function(x, ...) return f(x, ...) end\nend\n",
         "wrap:function/LD(f:any/LP :any/r x:any/L)", "f:any/GT x:any/GT"},
        {"function later()\n  run(function(...) end)\nend\n", "later:function/GD", "run:any/GT"},
        // Type assignment.
        {"Vehicle = {}\nClass(Vehicle, Base)\ng_car = Vehicle.new()\n",
         "Vehicle:Base/G(new:function/GSX(mt:any/P obj:Base/r) copy:function/GSX(obj:Base/r) "
         "isa:function/GX(other:any/P) class:function/GX(class:Vehicle/r) superClass:function/GX(superClass:any/r)) "
         "g_car:Base/G",
         "Class:any/GT Base:any/GT"},
        {"Vehicle = {}\nfunction Vehicle:clone()\n  return self\nend\nlocal c = Vehicle:clone()\nlocal v = {}\n"
         "local d = v:clone()\n",
         "Vehicle:table/G(clone:function/GD(self:any/r)) c:Vehicle/L v:table/L d:any/L",
         "self:any/GT v:table/GT(clone:any/GT)"},
        {"Settings = {a = 1}\ng_config = Settings\nSettings = g_other\n",
         "Settings:table/G(a:any/GS) g_config:Settings/G", ""},
        {"Config = {NAME = 'x'}\nConfig.NAME = Config\nlocal l = 'a'\nlocal m = Config.NAME\n",
         "Config:table/G(NAME:string/GS{[default = x]}) l:any/L m:string/L", ""},
        {"Mission00 = {a = 1}\nlocal missionClass = {}\nlocal m = missionClass.new(1)\n",
         "Mission00:table/G(a:any/GS) missionClass:table/L m:Mission00/L", "missionClass:table/GT(new:any/GT)"},
        {"Vehicle = {speed = 1}\nfunction Vehicle:drive()\n  local s = self\nend\nfunction plain()\n  local s2 = self\nend\n",
         "Vehicle:table/G(speed:any/GS drive:function/GD(s:Vehicle/L)) plain:function/GD(s2:any/L)", "self:any/GT"},
        // LuaDoc, annotations, varargs, loops.
        {"---Adds two\n-- @param integer a the first\n-- @return float sum the sum\nfunction add(a, b)\n"
         "  local sum = a\n  return sum\nend\nlocal function helper(x) end\n",
         "add:function/GD{Adds two}(a:integer/LP{the first} b:any/LP sum:integer/L sum:float/r{the sum}) "
         "helper:function/LD(x:any/LP)",
         "a:any/GT sum:any/GT"},
        {"function f(...)\n  return ...\nend\nfunction g(a: Vehicle) end\nfor i = 1, 10 do end\nfor k, v in pairs(t) do end\n",
         "f:function/GVD(...:any/PV :any/r) g:function/GD(a:Vehicle/LP) i:float/L k:any/L v:any/L",
         "pairs:any/GT t:any/GT"},
        // Inherited members leave a global unless they are functions or hold globals.
        {"Base = {}\nClass(Base)\nCar = {}\nClass(Car, Base)\ng_car = Car.new()\ng_car.isa = 1\ng_car.color = {x = 1}\n"
         "function g_car.class() end\n",
         "Base:table/G(new:function/GSX(mt:any/P obj:table/r) copy:function/GSX(obj:table/r) "
         "isa:function/GX(other:any/P) class:function/GX(class:Base/r) superClass:function/GX(superClass:any/r)) "
         "Car:Base/G(new:function/GSX(mt:any/P obj:Base/r) copy:function/GSX(obj:Base/r) isa:function/GX(other:any/P) "
         "class:function/GX(class:Car/r) superClass:function/GX(superClass:any/r)) "
         "g_car:Base/G(color:table/GS(x:any/GS) class:function/GSD)",
         "Class:any/GT"},
        // A class naming itself as its base keeps its members.
        {"Loop = {}\nClass(Loop, Loop)\nLoop.speed = 1\n",
         "Loop:Loop/G(new:function/GSX(mt:any/P obj:Loop/r) copy:function/GSX(obj:Loop/r) "
         "isa:function/GX(other:any/P) class:function/GX(class:Loop/r) superClass:function/GX(superClass:any/r) "
         "speed:any/GS)",
         "Class:any/GT"},
        // Classes naming each other as bases: a global of either walks each class once and still
        // leaves the members both define.
        {"A = {}\nClass(A, B)\nB = {}\nClass(B, A)\nA.x = 1\nB.w = 2\ng_a = A.new()\ng_a.x = 3\ng_a.w = 4\n"
         "g_a.y = {z = 1}\n",
         "A:B/G(new:function/GSX(mt:any/P obj:B/r) copy:function/GSX(obj:B/r) isa:function/GX(other:any/P) "
         "class:function/GX(class:A/r) superClass:function/GX(superClass:any/r) x:any/GS) "
         "B:A/G(new:function/GSX(mt:any/P obj:A/r) copy:function/GSX(obj:A/r) isa:function/GX(other:any/P) "
         "class:function/GX(class:B/r) superClass:function/GX(superClass:any/r) w:any/GS) "
         "g_a:B/G(y:table/GS(z:any/GS))",
         "Class:any/GT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Extraction e({c.source});
        EXPECT_EQ(e.globals(), c.globals);
        EXPECT_EQ(e.tokens(), c.tokens);
    }
}

TEST(SymbolExtraction, PositionsAreStoredOffsetsPastMarkers) {
    Extraction e({"a = 1\n--#debug function g_f() end\nCfg = {x --#profile = 1}\n"});
    ASSERT_EQ(e.files[0].globalsRoot->children.size(), 2u);
    const LuaSymbol* function = e.files[0].globalsRoot->children[0];
    EXPECT_EQ(function->name, "g_f");
    EXPECT_EQ(function->position, 6 + 18);  // "g_f" in the stored text
    EXPECT_EQ(function->length, 6 + 27 - function->position);  // to the end of "end"
    const LuaSymbol* key = e.files[0].globalsRoot->children[1]->children[0];
    EXPECT_EQ(key->name, "x");
    EXPECT_EQ(key->position, 6 + 28 + 7);  // before the marker on its line: unshifted
}

// A function's place is its name in the statement that defines it, and its extent runs from
// there to the end of the function; a later assignment of something else leaves it there.
TEST(SymbolExtraction, AFunctionIsWhereItsDefiningStatementNamesIt) {
    struct Case {
        const char* source;
        const char* path;        // child names from the root, '/' between
        const char* definition;  // the text from the function's name to the end of its definition
        bool isStatic;
    };
    const Case cases[] = {
        // Declared ahead, defined later (so it can call itself or be called before it is defined).
        {"local activate\nlocal other = 1\nfunction activate() return other end\n", "activate",
         "activate() return other end", false},
        {"local function setup()\n  local close\n  function close() end\n  return close\nend\n", "setup/close",
         "close() end", false},
        // A global of the file assigned before its function statement.
        {"limit = nil\nfunction limit(n) return n end\n", "limit", "limit(n) return n end", false},
        // A method, then the field set to nil elsewhere: the method stays put, still a method.
        {"local conn = {}\nfunction conn:onreadable() return true end\nfunction conn:close()\n"
         "  self.onreadable = nil\nend\n",
         "conn/onreadable", "onreadable() return true end", false},
        {"local conn = {}\nfunction conn.send(x) return x end\nconn.send = false\nconn:send(1)\n", "conn/send",
         "send(x) return x end", true},
        // A new function value is a new definition: the member moves to it.
        {"local t = {}\nfunction t.f() end\nt.f = function() return 2 end\n", "t/f", "f = function() return 2 end",
         true},
        {"local id\nlocal x = 1\nid = function() return x end\n", "id", "id = function() return x end", false},
        {"local types = {[\"nil\"] = true}\ntypes[\"nil\"] = function() end\n", "types/nil",
         "\"nil\"] = function() end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Extraction e({c.source});
        const LuaSymbol* symbol = e.files[0].globalsRoot;
        std::string path = c.path;
        for (size_t start = 0; symbol;) {
            const size_t slash = path.find('/', start);
            symbol = symbol->findChild(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        ASSERT_NE(symbol, nullptr) << e.globals();
        const std::string text = c.source;
        const size_t at = text.find(c.definition);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(symbol->position, int32_t(at)) << e.globals();
        EXPECT_EQ(symbol->length, int32_t(std::string_view(c.definition).size()));
        EXPECT_TRUE(symbol->typeBits & LuaSymbol::TYPE_FUNCTION);
        EXPECT_EQ((symbol->flags & LuaSymbol::SYMBOL_STATIC) != 0, c.isStatic);
    }
}

// A file that defines another file's global again leaves that global's place and extent alone.
TEST(SymbolExtraction, AGlobalDefinedAgainInAnotherFileKeepsItsExtent) {
    Extraction e({"function shared() end\n", "local a = 1\nlocal b = 2\nfunction shared() return a + b end\n"});
    const LuaSymbol* shared = e.files[0].globalsRoot->findChild("shared");
    ASSERT_NE(shared, nullptr) << e.globals(0);
    EXPECT_EQ(shared->position, 9);
    EXPECT_EQ(shared->length, int32_t(std::string_view("shared() end").size()));
    EXPECT_EQ(e.globals(1), "a:any/L b:any/L");
}

// An ISO-8859-1 file is shown as UTF-8, each byte from 0x80 up as two: positions are the editor's.
TEST(SymbolExtraction, PositionsOfAnIso88591FileAreTheEditorsUtf8Offsets) {
    const std::string latin1 = "-- Gr\xFC\xDF" "e, \xE9t\xE9\nlocal s = '\xC4' function later() end\n";
    Extraction e({latin1});
    const LuaSymbol* function = e.files[0].globalsRoot->findChild("later");
    ASSERT_NE(function, nullptr) << e.globals();
    std::string utf8;
    StringUtil::latin1ToUtf8(latin1.c_str(), utf8);
    EXPECT_EQ(function->position, int32_t(utf8.find("later")));
    EXPECT_EQ(function->position + function->length, int32_t(utf8.find("end\n") + 3));
}

TEST(SymbolExtraction, GlobalsMergeAcrossFilesOfARequestAndStoredFiles) {
    Extraction two({"Shared = {}\nfunction f1() end\n", "Shared = {}\nfunction f2() Shared.x = 1 end\n"});
    EXPECT_EQ(two.globals(0), "Shared:table/G(x:any/GS) f1:function/GD");
    EXPECT_EQ(two.globals(1), "f2:function/GD");
    EXPECT_EQ(two.files[0].globalsRoot->children[0]->fileId, 1);

    LuaSymbol stored("other.lua", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 9);
    stored.addChild(new LuaSymbol("Known", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 9));
    stored.children[0]->addChild(new LuaSymbol("old", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_GLOBAL, 0));
    Extraction over({"Known = {}\nKnown.added = 1\nlocal k = Known\nKnown.old = 2\n"}, &stored);
    EXPECT_EQ(over.globals(), "k:Known/L");
    EXPECT_EQ(over.tokens(), "");
    // The stored file's global got the member; its own member keeps its position.
    EXPECT_EQ(symbolText(*stored.children[0]), "Known:table/G(old:any/G added:any/GS)");
}

TEST(SymbolExtraction, FileWithoutModuleKeepsAnEmptyRoot) {
    LuaSymbol old("gone.lua", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 4);
    std::vector<ExtractedFile> files(1);
    files[0].oldRoot = &old;
    GlobalNameMap names;
    extractFileGlobals(files[0], names);
    finishExtraction(files, names);
    ASSERT_NE(files[0].globalsRoot, nullptr);
    EXPECT_EQ(files[0].globalsRoot->name, "gone.lua");
    EXPECT_EQ(files[0].globalsRoot->fileId, 4);
    EXPECT_TRUE(files[0].globalsRoot->children.empty());
    EXPECT_EQ(files[0].tokenRoot, nullptr);
    discardExtraction(files);
}

namespace {

// The globals root a source leaves, as a stored file of id 9.
std::unique_ptr<LuaSymbol> storedRoot(const std::string& source) {
    Extraction e({source});
    std::unique_ptr<LuaSymbol> root(e.files[0].globalsRoot);
    e.files[0].globalsRoot = nullptr;
    root->name = "stored.lua";
    root->fileId = 9;
    for (LuaSymbol* child : root->children) child->fileId = 9;
    return root;
}

}  // namespace

// A file extracted over a stored file's globals changes them (members, methods, generated class
// members, types, members moved into inherited tables). Through copies given back afterwards the
// stored trees and the new file's trees end up as when the passes change the stored symbols
// themselves, also for classes the new file reaches only through other classes' names.
TEST(SymbolExtraction, StoredGlobalsChangedThroughCopiesEndAsChangedInPlace) {
    struct Case {
        const char* stored;
        const char* source;
    };
    const Case cases[] = {
        {"Vehicle = {speed = 1}\nClass(Vehicle)\n", "function Vehicle:drive(x) return x end\nVehicle.wheels = 4\n"},
        {"Vehicle = {}\nClass(Vehicle)\n", "function Vehicle.new() return {} end\nfunction Vehicle:isa() end\n"},
        {"Truck = {}\n", "Class(Truck, Vehicle)\nEnum(Truck)\nTruck.LIMIT = 3\n"},
        {"Vehicle = {parts = {a = 1}}\nClass(Vehicle)\nCar = {}\nClass(Car, Vehicle)\n",
         "g_car = Car.new()\ng_car.parts = {b = 2}\ng_car.parts.c = 3\ng_car.own = 1\n"},
        {"Vehicle = {}\nClass(Vehicle)\n---Makes one\n-- @return Vehicle v the new one\nfunction make() end\n",
         "g_v = make()\n---Takes one\n-- @param Vehicle v the one\nfunction take(v) local w = v end\n"},
        {"Mission00 = {a = 1}\n", "local missionClass = {}\nlocal m = missionClass.new()\n"},
        {"Shared = {x = {y = 1}}\n", "Shared.x.z = 2\nShared[\"w\"] = 3\nlocal s = Shared.x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::unique_ptr<LuaSymbol> inPlace = storedRoot(c.stored);
        std::unique_ptr<LuaSymbol> copied = storedRoot(c.stored);
        Extraction direct({c.source}, inPlace.get());
        ForeignGlobals foreign;
        Extraction throughCopies({c.source}, copied.get(), &foreign);
        // Nothing reached the stored symbols before they were given back.
        EXPECT_EQ(childrenText(copied.get()), childrenText(storedRoot(c.stored).get()));
        foreign.giveBack();
        EXPECT_EQ(childrenText(copied.get()), childrenText(inPlace.get()));
        EXPECT_EQ(throughCopies.globals(), direct.globals());
        EXPECT_EQ(throughCopies.tokens(), direct.tokens());
        EXPECT_GT(foreign.copiedCount(), 0u);
        for (const LuaSymbol* child : copied->children) {
            EXPECT_EQ(child->parent, copied.get());
            for (const LuaSymbol* member : child->children) EXPECT_EQ(member->parent, child);
        }
    }
}

// While the passes run the editor may shift the stored symbols of the page it shows: a position
// the passes left alone keeps the shifted value, one they set is theirs.
TEST(SymbolExtraction, PositionsShiftedMeanwhileSurviveTheGiveBack) {
    std::unique_ptr<LuaSymbol> stored = storedRoot("Known = {}\nKnown.a = {b = 1}\nKnown.c = 2\n");
    LuaSymbol* known = stored->children[0];
    LuaSymbol* a = known->children[0];
    LuaSymbol* c = known->children[1];
    ForeignGlobals foreign;
    Extraction e({"Known.a.b = 5\n"}, stored.get(), &foreign);
    // The editor inserts 100 bytes at the start of the stored file.
    known->position += 100;
    a->position += 100;
    a->children[0]->position += 100;
    c->position += 100;
    const int32_t passPosition = 8;  // "b" in "Known.a.b", set by the pass on the member it found
    foreign.giveBack();
    ASSERT_EQ(stored->children[0], known);
    EXPECT_EQ(known->position, 100);
    const LuaSymbol* aNow = known->findChild("a");
    ASSERT_NE(aNow, nullptr);
    EXPECT_EQ(aNow->position, 6 + 11 + 100);
    EXPECT_EQ(aNow->findChild("b")->position, passPosition);
    EXPECT_EQ(known->findChild("c")->position, 29 + 6 + 100);
}
