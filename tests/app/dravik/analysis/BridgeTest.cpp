// The global symbol bridge: class types with their bases, polymorphic self types, typed bindings.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/dravik/analysis/GlobalSymbolBridge.h"
#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "lang/luau/BuiltinDefinitions.h"

namespace {

// Hangs a class-like global table under the root. Bases are plain names, so a class may name one
// that is added later or not at all; they only need to be in place before registerSymbols runs.
// Callers borrow the returned pointer and never delete it.
LuaSymbol* classSymbol(LuaSymbol& root, const char* name, std::vector<std::string> bases) {
    auto* cls = new LuaSymbol(name, LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 0);
    cls->classNames = std::move(bases);
    root.addChild(cls);
    return cls;
}

// Serves for class members as well as for the parameters and results of a function: the flags
// alone decide which role the child plays under its owner.
LuaSymbol* member(LuaSymbol* owner, const char* name, uint16_t typeBits, uint16_t flags) {
    auto* symbol = new LuaSymbol(name, typeBits, flags, 0);
    owner->addChild(symbol);
    return symbol;
}

// Declaration order matters: the frontend is built from the addresses of the two resolvers and the
// bridge from the frontend, so each must be constructed before, and destroyed after, what uses it.
// Each test makes its own, so class types and shared function types never carry over.
struct Checker {
    LuaFileResolver files;
    LuaConfigResolver config;
    Luau::Frontend frontend{&files, &config};
    GlobalSymbolBridge bridge{frontend};
};

}  // namespace

TEST(GlobalSymbolBridge, ClassesWithBasesAndPolymorphicSelf) {
    Checker c;
    LuaSymbol root("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    // Car comes first although its base follows, so registration has to cope with a derived class
    // seen before its base.
    LuaSymbol* car = classSymbol(root, "Car", {"Vehicle"});
    LuaSymbol* vehicle = classSymbol(root, "Vehicle", {"Base"});
    LuaSymbol* base = classSymbol(root, "Base", {});
    member(car, "honk", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
    LuaSymbol* drive = member(vehicle, "drive", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
    member(base, "id", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC);
    c.bridge.registerSymbols(root.children);

    // A class with a base is a metatable type: its table part holds the class's own members, and
    // the metatable's __index leads to the base's class type. Base has no base and is therefore a
    // bare table.
    const Luau::MetatableType* carType = Luau::get<Luau::MetatableType>(c.bridge.classTypes.at("Car"));
    ASSERT_NE(carType, nullptr);
    EXPECT_EQ(Luau::get<Luau::TableType>(carType->table)->name, "Car");
    EXPECT_EQ(Luau::get<Luau::TableType>(carType->metatable)->props.at("__index").type,
              c.bridge.classTypes.at("Vehicle"));
    EXPECT_NE(Luau::get<Luau::TableType>(c.bridge.classTypes.at("Base")), nullptr);
    // The polymorphic type of a class takes in the classes derived from it, also indirectly: Base,
    // Vehicle and Car make three options. Car has nothing below it, so its polymorphic type is its
    // class type itself, not a union of one.
    const Luau::UnionType* all = Luau::get<Luau::UnionType>(c.bridge.polymorphicTypes.at("Base"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->options.size(), 3u);
    EXPECT_EQ(c.bridge.polymorphicTypes.at("Car"), c.bridge.classTypes.at("Car"));

    const Luau::FunctionType* method = Luau::get<Luau::FunctionType>(c.bridge.functionType(*drive));
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->hasSelf);
    // Self is the polymorphic type rather than the class type, so a Car is accepted where a method
    // of Vehicle is called.
    EXPECT_EQ(Luau::flatten(method->argTypes).first.at(0), c.bridge.polymorphicTypes.at("Vehicle"));
    // Vehicle has a base, so its own members are reached only after unwrapping the metatable type.
    const Luau::TableType* vehicleTable = Luau::get<Luau::TableType>(
        Luau::get<Luau::MetatableType>(c.bridge.classTypes.at("Vehicle"))->table);
    ASSERT_TRUE(vehicleTable->props.count("drive"));
    EXPECT_EQ(vehicleTable->props.at("drive").documentationSymbol, "@luau/globals/Vehicle.drive");
    EXPECT_TRUE(Luau::tryGetGlobalBinding(c.frontend.globals, "Car").has_value());
}

// Bases that name each other used to keep registration going for ever.
TEST(GlobalSymbolBridge, BasesNamingEachOtherFinishRegistration) {
    // Registration runs on another thread so that the wait for it can be bounded. The checker and
    // the symbols live inside the lambda, and only the count crosses threads.
    auto registered = std::async(std::launch::async, [] {
        Checker c;
        LuaSymbol root("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
        member(classSymbol(root, "A", {"B"}), "a", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
        member(classSymbol(root, "B", {"A"}), "b", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
        // The shortest cycle, a class that is its own base. C below is on no cycle itself, but its
        // chain of bases leads into the one between A and B.
        member(classSymbol(root, "Self", {"Self"}), "s", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
        member(classSymbol(root, "C", {"A"}), "c", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
        c.bridge.registerSymbols(root.children);
        // Each name counts 0 or 1, so a sum of 4 means that no class was dropped to break a cycle.
        return c.bridge.classTypes.count("A") + c.bridge.classTypes.count("B") + c.bridge.classTypes.count("Self") +
               c.bridge.classTypes.count("C");
    });
    ASSERT_EQ(registered.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "registration hangs";
    // Reached only once the result is ready, because get() by itself would wait without limit.
    EXPECT_EQ(registered.get(), 4u);
}

TEST(GlobalSymbolBridge, TypesFromBits) {
    Checker c;
    const Luau::BuiltinTypes& b = Luau::builtinTypes();
    LuaSymbol optionalString("s", LuaSymbol::TYPE_STRING | LuaSymbol::TYPE_OPTIONAL, LuaSymbol::SYMBOL_GLOBAL, 0);
    // Compared as text because two optionals built separately need not have the same type id.
    EXPECT_EQ(Luau::toString(c.bridge.typeFromBits(optionalString)), Luau::toString(Luau::makeOption(c.frontend.globals.globalTypes, b.stringType)));
    LuaSymbol either("e", LuaSymbol::TYPE_UNION | LuaSymbol::TYPE_INTEGER | LuaSymbol::TYPE_STRING,
                     LuaSymbol::SYMBOL_GLOBAL, 0);
    const Luau::UnionType* u = Luau::get<Luau::UnionType>(c.bridge.typeFromBits(either));
    ASSERT_NE(u, nullptr);
    // Integer becomes Luau's number. The options are compared in order: string comes first
    // although the integer bit is written first above, since or-ed bits keep no order.
    EXPECT_EQ(u->options, (std::vector<Luau::TypeId>{b.stringType, b.numberType}));

    LuaSymbol function("f", LuaSymbol::TYPE_FUNCTION,
                       LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC | LuaSymbol::SYMBOL_BINDING, 0);
    member(&function, "a", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_PARAMETER);
    // The variadic parameter becomes the tail of the argument pack, not an entry in its list. It
    // still has a name, so this function has one listed argument, a tail and two argument names.
    member(&function, "...", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_PARAMETER | LuaSymbol::SYMBOL_VARIADIC);
    member(&function, "ok", LuaSymbol::TYPE_BOOLEAN, LuaSymbol::SYMBOL_RETURN);
    const Luau::FunctionType* f = Luau::get<Luau::FunctionType>(c.bridge.functionType(function));
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->hasSelf);
    auto [args, tail] = Luau::flatten(f->argTypes);
    EXPECT_EQ(args, std::vector<Luau::TypeId>{b.numberType});
    EXPECT_TRUE(tail.has_value());
    EXPECT_EQ(Luau::flatten(f->retTypes).first, std::vector<Luau::TypeId>{b.booleanType});
    ASSERT_EQ(f->argNames.size(), 2u);
    EXPECT_EQ(f->argNames[1]->name, "...");

    // A class known only by name gets a class type without base.
    LuaSymbol instance("g_car", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 0);
    // No class of this name was registered; asking for the instance's type is what creates it and
    // enters it in classTypes.
    instance.classNames = {"Unseen"};
    member(&instance, "color", LuaSymbol::TYPE_STRING, LuaSymbol::SYMBOL_GLOBAL);
    const Luau::TypeId t = c.bridge.symbolType(instance);
    EXPECT_EQ(t, c.bridge.classTypes.at("Unseen"));
    // The documentation path uses the class name, not the name of the global through which the
    // member was found.
    EXPECT_EQ(Luau::get<Luau::TableType>(t)->props.at("color").documentationSymbol, "@luau/globals/Unseen.color");
}

// A table constructor at the top level of a file makes its globals root a table; the file's
// global functions still take no self, while a table's methods do.
TEST(GlobalSymbolBridge, FunctionsRightUnderAFilesRootTakeNoSelf) {
    Checker c;
    // The type bits alone would make this root look like a class table; SYMBOL_ROOT is what tells
    // it apart from Tool below.
    LuaSymbol root("f.lua", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_ROOT, 1);
    LuaSymbol* plain = member(&root, "foo", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
    member(plain, "a", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_LOCAL | LuaSymbol::SYMBOL_PARAMETER);
    LuaSymbol* tool = member(&root, "Tool", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL);
    LuaSymbol* use = member(tool, "use", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
    c.bridge.registerSymbols(root.children);
    // Neither function has SYMBOL_STATIC, so only the owner can account for the missing self here
    // and its presence on Tool's function. The parameter prints as optional because foo lacks
    // SYMBOL_BINDING.
    EXPECT_EQ(Luau::toString(c.bridge.functionType(*plain)), "(any?) -> ()");
    EXPECT_FALSE(Luau::get<Luau::FunctionType>(c.bridge.functionType(*plain))->hasSelf);
    EXPECT_TRUE(Luau::get<Luau::FunctionType>(c.bridge.functionType(*use))->hasSelf);
}

// Functions whose types depend only on their own parameters and results share one type per
// signature; anything else (self, class names, other names or types) gets its own.
TEST(GlobalSymbolBridge, SameSignaturesShareOneFunctionType) {
    Checker c;
    LuaSymbol root("", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
    // SYMBOL_BINDING keeps parameters required; the project functions below leave it out and get
    // optional ones.
    constexpr uint16_t staticGlobal = LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC | LuaSymbol::SYMBOL_BINDING;
    // Builds a function with one parameter and one integer result. A class name, if given,
    // replaces the integer as the result's type; only the first in the list is used.
    auto function = [&](LuaSymbol* owner, const char* name, uint16_t flags, uint16_t paramBits,
                        const char* paramName, std::vector<std::string> resultClasses) {
        LuaSymbol* f = member(owner, name, LuaSymbol::TYPE_FUNCTION, flags);
        member(f, paramName, paramBits, LuaSymbol::SYMBOL_PARAMETER);
        LuaSymbol* result = member(f, "value", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_RETURN);
        if (!resultClasses.empty()) result->setClassType(resultClasses.front());
        return f;
    };
    LuaSymbol* first = classSymbol(root, "FirstState", {});
    LuaSymbol* second = classSymbol(root, "SecondState", {});
    LuaSymbol* a = function(first, "getByName", staticGlobal, LuaSymbol::TYPE_STRING, "name", {});
    LuaSymbol* b = function(second, "getByName", staticGlobal, LuaSymbol::TYPE_STRING, "name", {});
    LuaSymbol* otherName = function(second, "getByKey", staticGlobal, LuaSymbol::TYPE_STRING, "key", {});
    LuaSymbol* otherType = function(second, "getById", staticGlobal, LuaSymbol::TYPE_INTEGER, "name", {});
    LuaSymbol* withSelf = function(second, "method", LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_BINDING,
                                   LuaSymbol::TYPE_STRING, "name", {});
    // The project's own functions: the same signature with every parameter optional.
    LuaSymbol* project = function(first, "find", LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC,
                                  LuaSymbol::TYPE_STRING, "name", {});
    LuaSymbol* project2 = function(second, "find", LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC,
                                   LuaSymbol::TYPE_STRING, "name", {});
    LuaSymbol* projectMethod = function(first, "method", LuaSymbol::SYMBOL_GLOBAL, LuaSymbol::TYPE_ANY, "x", {});
    LuaSymbol* classResult = function(second, "make", staticGlobal, LuaSymbol::TYPE_STRING, "name", {"FirstState"});
    LuaSymbol* classResult2 = function(first, "make", staticGlobal, LuaSymbol::TYPE_STRING, "name", {"FirstState"});
    LuaSymbol* variadic = function(first, "all", staticGlobal, LuaSymbol::TYPE_ANY, "...", {});
    // The helper adds the parameter before the result, so it is child 0. The flag is set before
    // registration, so the bridge never sees the function without it.
    variadic->children[0]->flags |= LuaSymbol::SYMBOL_VARIADIC;
    // The name "..." does not make a parameter variadic, only the flag does: this one prints as
    // (any), the flagged one as (...any).
    LuaSymbol* notVariadic = function(second, "all", staticGlobal, LuaSymbol::TYPE_ANY, "...", {});
    c.bridge.registerSymbols(root.children);

    // Type ids are compared by identity, so equality means one shared type object and not merely
    // the same signature.
    EXPECT_EQ(c.bridge.functionType(*a), c.bridge.functionType(*b));
    EXPECT_NE(c.bridge.functionType(*a), c.bridge.functionType(*otherName));
    EXPECT_NE(c.bridge.functionType(*a), c.bridge.functionType(*otherType));
    // The same symbol is asked twice: a type with self is built anew on every call, so callers
    // must not use its id as a key for the function.
    EXPECT_NE(c.bridge.functionType(*withSelf), c.bridge.functionType(*withSelf));
    // Both print as (string) -> FirstState and still stay apart, because a class name in the
    // signature rules out sharing.
    EXPECT_NE(c.bridge.functionType(*classResult), c.bridge.functionType(*classResult2));
    EXPECT_NE(c.bridge.functionType(*variadic), c.bridge.functionType(*notVariadic));
    EXPECT_EQ(c.bridge.functionType(*project), c.bridge.functionType(*project2));
    EXPECT_NE(c.bridge.functionType(*a), c.bridge.functionType(*project));

    // Identity says nothing about content, so the printed forms check that sharing did not mix up
    // signatures. Self shows as the plain class name because neither class has derived classes.
    const struct {
        const LuaSymbol* function;
        const char* printed;
    } cases[] = {
        {a, "(string) -> number"},
        {otherType, "(number) -> number"},
        {withSelf, "(SecondState, string) -> number"},
        {classResult, "(string) -> FirstState"},
        {variadic, "(...any) -> number"},
        {notVariadic, "(any) -> number"},
        {project, "(string?) -> number"},
        {projectMethod, "(FirstState, any?) -> number"},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.function->name);
        EXPECT_EQ(Luau::toString(c.bridge.functionType(*c2.function)), c2.printed);
    }
    const Luau::FunctionType* shared = Luau::get<Luau::FunctionType>(c.bridge.functionType(*b));
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->hasSelf);
    ASSERT_EQ(shared->argNames.size(), 1u);
    // Parameter names are stored in the shared type, which is why getByKey, differing from
    // getByName only in calling its parameter "key", needs a type of its own.
    EXPECT_EQ(shared->argNames[0]->name, "name");
}
