// The nonstrict checker over built-in and bound globals: the texts and places of its findings.

#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"

#include <gtest/gtest.h>

#include "support/LuauMemoryResolver.h"

#include <string>
#include <vector>

using namespace Luau;

namespace {

// Vehicle (a class table with a method and a static function) and Car, whose metatable's
// __index is Vehicle, bound as the symbol bridge binds engine classes.
void bindVehicleClasses(GlobalTypes& globals) {
    // The types go into the arena that belongs to the globals, so they live as long as the
    // bindings that refer to them.
    TypeArena& arena = globals.globalTypes;
    const BuiltinTypes& b = builtinTypes();

    TableType vehicleTable;
    vehicleTable.name = "Vehicle";
    vehicleTable.syntheticName = "Vehicle";
    vehicleTable.state = TableState::Sealed;
    // Added while still empty: the methods below mention vehicle in their own signatures, so its
    // id has to exist first.
    TypeId vehicle = arena.addType(std::move(vehicleTable));

    TableType carTable;
    carTable.name = "Car";
    carTable.syntheticName = "Car";
    carTable.state = TableState::Sealed;
    TypeId carTableType = arena.addType(std::move(carTable));
    TableType carMeta;
    // This link is what lets Car.drive and Car.create be found: a key missing from Car's own table
    // is looked up in Vehicle.
    carMeta.props["__index"] = makeProperty(vehicle);
    TypeId car = arena.addType(MetatableType{carTableType, arena.addType(std::move(carMeta)), "Car"});

    // The self type of drive. Car is a separate type, so with Vehicle alone a Car value would not
    // match as self.
    TypeId vehicleOrCar = arena.addType(UnionType{{vehicle, car}});
    // The second argument of makeFunction is the self type. drive has one and expects a colon
    // call; create passes nullopt and expects a dot.
    getMutable<TableType>(vehicle)->props["drive"] =
        makeProperty(makeFunction(arena, vehicleOrCar, {b.numberType}, {"speed"}, {}), "@luau/globals/Vehicle.drive");
    getMutable<TableType>(vehicle)->props["create"] =
        makeProperty(makeFunction(arena, std::nullopt, {}, {}, {vehicle}), "@luau/globals/Vehicle.create");
    // Goes into the plain table under the metatable type, since car itself is not a TableType and
    // has no props to fill.
    getMutable<TableType>(carTableType)->props["honk"] =
        makeProperty(makeFunction(arena, car, {}, {}, {}), "@luau/globals/Car.honk");

    addGlobalBinding(globals, "Vehicle", vehicle, "@luau");
    addGlobalBinding(globals, "Car", car, "@luau");
}

struct Checked {
    LuauMemoryResolver files;
    NullConfigResolver config;
    // Takes the addresses of the two members above, which are declared first so that they are
    // built before the frontend and outlive it.
    Frontend frontend{&files, &config};
    CheckResult result;

    // The order counts: built-ins, then the classes, then the source, and check last, as it needs
    // all of them in place.
    explicit Checked(const std::string& source) {
        registerBuiltinGlobals(frontend, frontend.globals);
        bindVehicleClasses(frontend.globals);
        files.files["main.lua"] = source;
        result = frontend.check("main.lua");
    }

    // "line:column-line:column text" of every error
    std::vector<std::string> errors() const {
        // Positions count from zero with an exclusive end: foo in print(foo) gives 0:6-0:9.
        std::vector<std::string> out;
        for (const TypeError& e : result.errors)
            out.push_back(std::to_string(e.location.begin.line) + ":" + std::to_string(e.location.begin.column) + "-" +
                          std::to_string(e.location.end.line) + ":" + std::to_string(e.location.end.column) + " " +
                          toString(e));
        return out;
    }
};

}  // namespace

TEST(LuauTypeCheck, SnippetsGiveTheExpectedTextsAndPlaces) {
    struct Case {
        const char* source;
        // The complete list in reporting order; an empty one means the source must give no finding
        // at all.
        std::vector<std::string> expected;
    };
    // Several rows pin down what stays silent. A global assigned anywhere in the file is known,
    // even before the assignment. Library tables accept new values for existing keys but no new
    // keys, and string[k] with a variable key is not judged. Class tables accept new fields, and
    // c.speed = 1 on an untyped parameter is enough to make car.speed known, while car.color is
    // still reported, against Vehicle because create returns that type. A local that is reassigned
    // to another type no longer causes mismatches, and functions written in the file may be called
    // with any number of arguments.
    const Case cases[] = {
        {"print(foo)", {"0:6-0:9 Unknown global 'foo'"}},
        {"local function f() g = 1 end\nprint(g)", {}},
        {"print(h)\nfunction f() h = 1 end", {}},
        {"local x = string.foo", {"0:10-0:20 Key 'foo' not found in table 'string'"}},
        {"function string.foo() end", {"0:9-0:19 Cannot add property 'foo' to table 'string'"}},
        {"string.format = nil", {}},
        {"string[\"bar\"] = 1\nstring[\"format\"] = nil\nlocal k = \"x\"\nstring[k] = 1",
         {"0:0-0:13 Cannot add property 'bar' to table 'string'"}},
        {"local a = Car.honk\nlocal b = Car.drive\nlocal c = Car.fly",
         {"2:10-2:17 Key 'fly' not found in table 'Car'"}},
        {"Car.wheels = 4\nVehicle.extra = 1", {}},
        {"local car = Car.create()\nprint(car.speed, car.color)\nfunction setSpeed(c) c.speed = 1 end",
         {"1:17-1:26 Key 'color' not found in table 'Vehicle'"}},
        {"print(string.extra)\nstring.extra = 1",
         {"0:6-0:18 Key 'extra' not found in table 'string'",
          "1:0-1:12 Cannot add property 'extra' to table 'string'"}},
        {"local car = Car.create()\ncar:drive(1)\nCar.drive(car, 1)", {}},
        {"Car.drive(1)",
         {"0:0-0:12 This function must be called with self. Did you mean to use a colon instead of a dot?"}},
        {"Vehicle:create()",
         {"0:0-0:16 This function does not take self. Did you mean to use a dot instead of a colon?"}},
        {"string.rep(\"x\", \"y\")", {"0:16-0:19 Type 'string' could not be converted into 'number'"}},
        {"math.floor(1, 2)", {"0:0-0:16 Argument count mismatch. Function expects 1 argument, but 2 are specified"}},
        {"string.sub(\"abc\")",
         {"0:0-0:17 Argument count mismatch. Function expects 2 to 3 arguments, but 1 is specified"}},
        {"string.format()",
         {"0:0-0:15 Argument count mismatch. Function expects at least 1 argument, but none are specified"}},
        {"local s = string.sub(\"abc\", 1)\nlocal t = string.sub(\"abc\", 1, nil)", {}},
        {"local s = (\"abc\"):rep(2):upper()\nlocal n = s:len()", {}},
        {"local s = \"abc\"\ns:nope()", {"1:0-1:6 Key 'nope' not found in table 'string'"}},
        {"local n = tonumber(\"1\")\nmath.floor(n)", {}},
        {"local x = 1\nstring.rep(\"a\", x)\nlocal y = \"b\"\nstring.rep(\"a\", y)",
         {"3:16-3:17 Type 'string' could not be converted into 'number'"}},
        {"local x = 1\nx = \"s\"\nstring.rep(\"a\", x)", {}},
        {"local function f(a, b) return a end\nf(1, 2, 3)\nf()", {}},
        {"local t = {}\nt.x = 1\nprint(t.y)", {}},
        {"table.insert({}, 1)\ntable.insert({}, 1, 2)\ntable.insert(\"s\", 1)",
         {"2:13-2:16 Type 'string' could not be converted into 'table'"}},
        {"local m = require(\"other\")\nm.anything()", {}},
        {"local x: number = \"s\"", {"0:18-0:21 Type 'string' could not be converted into 'number'"}},
        {"local function f(a: string) string.rep(a, a) end",
         {"0:42-0:43 Type 'string' could not be converted into 'number'"}},
        {"print(math.pi, math.huge, _VERSION, bit32.band(1, 2), utf8.char(65), typeof(1), math.clamp(1, 0, 2))", {}},
        {"local t = table.clone({})\ntable.clear(t)\nlocal u = table.pack(1, 2)\nlocal s = string.split(\"a,b\", \",\")",
         {}},
        {"--!nocheck\nprint(foo)", {}},
    };
    for (const Case& c : cases) {
        // A fresh frontend for each case, so globals or fields learned from one source cannot hide
        // a finding in the next.
        Checked checked(c.source);
        EXPECT_EQ(checked.errors(), c.expected) << c.source;
        for (const TypeError& e : checked.result.errors) EXPECT_EQ(e.moduleName, "main.lua");
    }
}

TEST(LuauTypeCheck, ExtendingALibraryCarriesThePersistentTable) {
    // Defining a function on a library table is an attempt to add a key, the same as assigning
    // one.
    Checked checked("function table.shuffle(t) end");
    ASSERT_EQ(checked.result.errors.size(), 1u);
    // get gives null when the error is of another kind, hence the assertion before e is used.
    const CannotExtendTable* e = checked.result.errors[0].get<CannotExtendTable>();
    ASSERT_NE(e, nullptr);
    // Shows that the error refers to the built-in type itself, not to a type made for this file.
    EXPECT_TRUE(e->tableType->persistent);
    EXPECT_EQ(toString(e->tableType), "table");
    EXPECT_EQ(toString(checked.result.errors[0]), "Cannot add property 'shuffle' to table 'table'");
}

TEST(LuauTypeCheck, RequiredModulesAreParsedButNotChecked) {
    LuauMemoryResolver files;
    NullConfigResolver config;
    Frontend frontend(&files, &config);
    registerBuiltinGlobals(frontend, frontend.globals);
    files.files["main.lua"] = "local u = require(\"util\")\nprint(missing)";
    // Holds both an unknown global and a syntax error, so the result shows which of the two kinds
    // is reported for a required file.
    files.files["util.lua"] = "print(alsoMissing)\nreturn {";
    CheckResult r = frontend.check("main.lua");
    std::vector<std::string> texts;
    for (const TypeError& e : r.errors) texts.push_back(e.moduleName + " " + toString(e));
    // The syntax error of util.lua comes first, ahead of the findings in main.lua. alsoMissing is
    // absent because that file is parsed but never type-checked.
    EXPECT_EQ(texts, (std::vector<std::string>{"util.lua Expected identifier when parsing expression, got <eof>",
                                               "main.lua Unknown global 'missing'"}));
}

TEST(LuauTypeCheck, ToStringOfEachTypeForm) {
    TypeArena arena;
    const BuiltinTypes& b = builtinTypes();
    TableType named;
    named.name = "Vehicle";
    TypeId vehicle = arena.addType(named);
    TableType list;
    // An indexer with number keys makes this print as a list, {number}, without naming the key
    // type.
    list.indexer = TableIndexer{b.numberType, b.numberType};
    TableType shape;
    shape.props["a"] = makeProperty(b.numberType);
    shape.props["b"] = makeProperty(b.stringType);
    TableType meta;
    meta.props["__index"] = makeProperty(vehicle);
    TableType carTable;
    // The name given here is printed in place of the table and its metatable.
    TypeId car = arena.addType(MetatableType{arena.addType(carTable), arena.addType(meta), "Car"});
    // The parameter names s and n do not show up in the printed form.
    TypeId fn = makeFunction(arena, std::nullopt, {b.stringType, b.numberType}, {"s", "n"}, {b.stringType});

    struct Case {
        TypeId type;
        const char* text;
    };
    // nil in a union turns into a trailing question mark wherever it stands, so number, nil,
    // string prints as (number | string)?. Brackets appear where the mark or an arrow would
    // otherwise be ambiguous: around a union, an optional function, or a function that is itself
    // returned.
    const Case cases[] = {
        {b.anyType, "any"},
        {b.nilType, "nil"},
        {b.stringType, "string"},
        {b.numberType, "number"},
        {b.booleanType, "boolean"},
        {b.tableType, "table"},
        {b.functionType, "function"},
        {b.unknownType, "unknown"},
        {vehicle, "Vehicle"},
        {car, "Car"},
        {arena.addType(list), "{number}"},
        {arena.addType(shape), "{ a: number, b: string }"},
        {arena.addType(TableType{}), "{}"},
        {arena.addType(UnionType{{b.numberType, b.stringType}}), "number | string"},
        {makeOption(arena, b.stringType), "string?"},
        {arena.addType(UnionType{{b.numberType, b.nilType, b.stringType}}), "(number | string)?"},
        {fn, "(string, number) -> string"},
        {makeOption(arena, fn), "((string, number) -> string)?"},
        {makeFunction(arena, std::nullopt, {b.stringType}, {"s"}, {}, b.anyTypePack), "(string, ...any) -> ()"},
        {makeFunction(arena, std::nullopt, {}, {}, {b.numberType, b.numberType}), "() -> (number, number)"},
        {makeFunction(arena, std::nullopt, {}, {}, {fn}), "() -> ((string, number) -> string)"},
    };
    for (const Case& c : cases) EXPECT_EQ(toString(c.type), c.text);

    // A pack on its own prints without the brackets it has inside a function type.
    EXPECT_EQ(toString(arena.addTypePack({b.stringType}, b.anyTypePack)), "string, ...any");

    // a table that holds itself prints without end
    TableType selfRef;
    // The table is added first and given its own id as a property afterwards. When printing meets
    // it a second time it writes * and stops, which keeps the recursion finite.
    TypeId loop = arena.addType(selfRef);
    getMutable<TableType>(loop)->props["me"] = makeProperty(loop);
    EXPECT_EQ(toString(loop), "{ me: * }");
}

TEST(LuauTypeCheck, SelfReferentialIndexChainEndsAsNotFound) {
    LuauMemoryResolver files;
    NullConfigResolver config;
    Frontend frontend(&files, &config);
    registerBuiltinGlobals(frontend, frontend.globals);
    TypeArena& arena = frontend.globals.globalTypes;
    TableType t;
    t.name = "Loop";
    t.state = TableState::Sealed;
    TypeId table = arena.addType(t);
    // Added empty because the two types need each other: loop takes the id of meta, and meta then
    // gets loop as its __index.
    TypeId meta = arena.addType(TableType{});
    TypeId loop = arena.addType(MetatableType{table, meta, "Loop"});
    // Closes the circle. Looking up missing tries Loop's table, follows __index back to Loop and
    // would repeat forever without a bound.
    getMutable<TableType>(meta)->props["__index"] = makeProperty(loop);
    addGlobalBinding(frontend.globals, "Loop", loop, "@luau");

    // The two reads of missing account for the two expected errors. The call on the failed lookup
    // must not add another of its own.
    files.files["main.lua"] = "local x = Loop.missing\nLoop.other = 1\nlocal y = Loop.missing:call()";
    CheckResult r = frontend.check("main.lua");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(toString(r.errors[0]), "Key 'missing' not found in table 'Loop'");
}

TEST(LuauTypeCheck, FunctionTypesOfTheFileAreNotCountChecked) {
    // f() lacks its argument and still gives no finding, yet the declared return type is used: s
    // is a string, so it fails as the number that string.rep takes second.
    Checked checked("local function f(a: number): string return tostring(a) end\nlocal s = f()\nstring.rep(s, s)");
    EXPECT_EQ(checked.errors(),
              (std::vector<std::string>{"2:14-2:15 Type 'string' could not be converted into 'number'"}));
}

TEST(LuauTypeCheck, ConfiguredGlobalsAreKnownAndDeepCodeIsCutOffOnce) {
    LuauMemoryResolver files;
    NullConfigResolver config;
    // Set before check runs, which is when the names have to be known.
    config.defaultConfig.globals = {"gameTime"};
    Frontend frontend(&files, &config);
    registerBuiltinGlobals(frontend, frontend.globals);
    // 190 brackets stay within what the parser accepts, so the cut-off comes from the checker and
    // not from a syntax error.
    std::string deep = "x = " + std::string(190, '(') + "1" + std::string(190, ')') + "\nprint(gameTime, y)";
    files.files["main.lua"] = deep;
    CheckResult r = frontend.check("main.lua");
    std::vector<std::string> texts;
    for (const TypeError& e : r.errors) texts.push_back(toString(e));
    // The cut-off is reported once, not for each level, and checking goes on with the next
    // statement: y is still found, while gameTime counts as known.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Code is too complex to typecheck! Consider simplifying the code around this area",
                         "Unknown global 'y'"}));
}
