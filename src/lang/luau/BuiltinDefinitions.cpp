/*
 * Turns short signature texts into Luau function and table types and binds them as globals for the
 * type checker. A text is split at commas, each item becomes a type, the items form a pack, and an
 * argument pack plus a result pack make a function type; a library is a sealed table of such
 * functions. New types go into the arena of the GlobalTypes being filled, and a closing step marks
 * those added during registration as persistent, so it has to stay last. The name lookup for lints
 * runs the same registration on a scratch GlobalTypes and keeps just the names.
 */
#include "lang/luau/BuiltinDefinitions.h"

#include "lang/luau/Frontend.h"

#include <set>
#include <sstream>

namespace Luau {

// The union is a new arena entry on each call, so two calls with the same ty give two distinct
// TypeIds.
TypeId makeOption(TypeArena& arena, TypeId ty) { return arena.addType(UnionType{{ty, builtinTypes().nilType}}); }

// Parameter types and names are parallel lists, with the receiver at index 0 of both when selfType
// is set. Nothing checks that paramNames is as long as paramTypes, so pass one name per type to
// keep them aligned. varargTail extends the arguments only; the results get no tail from here.
TypeId makeFunction(TypeArena& arena, std::optional<TypeId> selfType, std::initializer_list<TypeId> paramTypes,
                    std::initializer_list<std::string> paramNames, std::initializer_list<TypeId> retTypes,
                    std::optional<TypePackId> varargTail) {
    std::vector<TypeId> params;
    std::vector<std::optional<FunctionArgument>> names;
    // The receiver has to go in before the loops below. With a self type, paramTypes {number} and
    // paramNames {"n"}, the lists end up as {self, number} and {"self", "n"}.
    if (selfType) {
        params.push_back(*selfType);
        names.push_back(FunctionArgument{"self", {}});
    }
    for (TypeId t : paramTypes) params.push_back(t);
    for (const std::string& n : paramNames) names.push_back(FunctionArgument{n, {}});
    FunctionType fn;
    // params is moved away here and must not be read afterwards.
    fn.argTypes = arena.addTypePack(std::move(params), varargTail);
    fn.retTypes = arena.addTypePack(std::vector<TypeId>(retTypes));
    fn.argNames = std::move(names);
    fn.hasSelf = selfType.has_value();
    return arena.addType(std::move(fn));
}

// Changes the type in place, so whoever holds the same TypeId sees the magic function too. A type
// that is not a function is left untouched, without any report.
void attachMagicFunction(TypeId ty, MagicFunction fn) {
    if (FunctionType* f = getMutable<FunctionType>(ty)) f->magicFunction = std::move(fn);
}

namespace {

// One function in text form. The pointers are not copied, so they must outlive the call that reads
// them; the string literals used below do.
struct Signature {
    const char* name;
    const char* params;   // "string, number?, ...any"
    const char* results;  // "string" or "...any"; empty for none
};

// Builds library types from short signature texts.
class LibraryBuilder {
public:
    // Keeps references only, so the arena must outlive the builder.
    explicit LibraryBuilder(TypeArena& target) : arena(target), b(builtinTypes()) {}

    // Translates one item without surrounding spaces. A word that is not in the chain yields any:
    // that is how "any" itself works, but it also means a misspelt name silently becomes any
    // instead of failing.
    TypeId type(std::string text) {
        // The question mark is stripped first and applied last, so it covers the whole item:
        // "{string}?" is an optional list, while "{string?}" is a list of optional strings. The
        // empty check is needed because back() on an empty string is undefined, and the text after
        // a bare "..." is empty.
        bool optional = !text.empty() && text.back() == '?';
        if (optional) text.pop_back();
        TypeId t = b.anyType;
        if (text == "string")
            t = b.stringType;
        else if (text == "number")
            t = b.numberType;
        else if (text == "boolean")
            t = b.booleanType;
        else if (text == "table")
            t = b.tableType;
        else if (text == "function")
            t = b.functionType;
        else if (text == "nil")
            t = b.nilType;
        else if (text == "unknown")
            t = b.unknownType;
        else if (text.size() > 2 && text.front() == '{' && text.back() == '}')
            t = listOf(type(text.substr(1, text.size() - 2)));
        // For "number?" the text was cut to "number", t is the number type, and the result is the
        // union of number and nil.
        return optional ? makeOption(arena, t) : t;
    }

    // An array is a table with no named properties, just an indexer from number to the element
    // type.
    TypeId listOf(TypeId element) {
        TableType t;
        t.indexer = TableIndexer{b.numberType, element};
        t.state = TableState::Sealed;
        return arena.addType(std::move(t));
    }

    // Reads a comma-separated list into a pack: plain items fill the head in order, an item
    // starting with "..." sets the tail. For "string, number?, ...any" the head is {string,
    // number?} and the tail is the any pack. An empty text gives an empty head and no tail, which
    // is how "no arguments" and "no results" are written.
    TypePackId pack(const std::string& text) {
        std::vector<TypeId> head;
        std::optional<TypePackId> tail;
        std::stringstream ss(text);
        std::string item;
        // The split knows nothing of braces, so an item must not contain a comma itself.
        while (std::getline(ss, item, ',')) {
            size_t a = item.find_first_not_of(' ');
            size_t e = item.find_last_not_of(' ');
            // A blank item is skipped before substr sees it, since substr with npos as its start
            // would throw std::out_of_range.
            if (a == std::string::npos) continue;
            // Trims spaces on both sides. From " number?" a is 1 and e is 7, so 7 characters from
            // index 1 remain: "number?".
            item = item.substr(a, e - a + 1);
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // tail is stored apart from the head, so a variadic item should come last: a plain
            // item after it would still land in front of it.
            if (item.rfind("...", 0) == 0) {
                TypeId t = type(item.substr(3));
                // "...any" reuses the shared any pack, recognised by comparing TypeIds; another
                // element type, as in "...number", gets a new variadic pack in the arena.
                tail = t == b.anyType ? b.anyTypePack : arena.addTypePack(VariadicTypePack{t});
            } else
                head.push_back(type(item));
        }
        return arena.addTypePack(std::move(head), tail);
    }

    // Builds a function type from the two texts. argNames stays unset, unlike in makeFunction,
    // because a signature text carries no parameter names. With self given, the receiver becomes
    // the first argument and the type is flagged as a method.
    TypeId function(const Signature& s, std::optional<TypeId> self = std::nullopt) {
        FunctionType fn;
        TypePackId params = pack(s.params);
        if (self) {
            // pack() has just built this as a TypePack, so the lookup is used without a null
            // check. The arguments are copied into a longer head behind the receiver and the
            // variadic tail is carried over; the first pack simply stays in the arena.
            const TypePack* p = get<TypePack>(params);
            std::vector<TypeId> head;
            head.reserve(p->head.size() + 1);
            head.push_back(*self);
            for (TypeId t : p->head) head.push_back(t);
            params = arena.addTypePack(std::move(head), p->tail);
            fn.hasSelf = true;
        }
        fn.argTypes = params;
        fn.retTypes = pack(s.results);
        return arena.addType(std::move(fn));
    }

    // Makes the table for one library but does not bind it, so the caller can add fields that are
    // not functions first. Properties are keyed by name: if a name is listed twice, the later
    // signature replaces the earlier one.
    TypeId library(const char* name, std::initializer_list<Signature> functions) {
        TableType t;
        t.name = name;
        t.state = TableState::Sealed;
        // Each function also gets a documentation symbol built from the library and function
        // names, such as "@luau/global/math.abs". The std::string in front makes the + signs join
        // text; two plain literals could not be added.
        for (const Signature& s : functions)
            t.props[s.name] = makeProperty(function(s), std::string("@luau/global/") + name + "." + s.name);
        return arena.addType(std::move(t));
    }

    // Write access to a finished library table. Properties are put straight into its map, so the
    // sealed state does not stand in the way here. The result is used unchecked below, so pass
    // only a TypeId that came from library().
    TableType* table(TypeId ty) { return getMutable<TableType>(ty); }

    TypeArena& arena;
    const BuiltinTypes& b;
};

}  // namespace

// Forwards to the overload below, so both forms bind the same names in the same order.
void registerBuiltinGlobals(Frontend& frontend, GlobalTypes& globals, const BuiltinGlobalsExtension& extension) {
    (void)frontend;
    registerBuiltinGlobals(globals, extension);
}

// Order matters: record the arena sizes, create and bind everything, then mark. A type added to
// this arena after the mark would miss it, so new globals belong above the last statement.
void registerBuiltinGlobals(GlobalTypes& globals, const BuiltinGlobalsExtension& extension) {
    TypeArena& arena = globals.globalTypes;
    // Both counts must be taken before the first type is created. They are the start of the range
    // marked at the end, so entries already in the arena are left as they were.
    const size_t typeStart = arena.typeCount();
    const size_t packStart = arena.typePackCount();
    LibraryBuilder lb(arena);
    const BuiltinTypes& b = builtinTypes();
    auto bind = [&](const std::string& name, TypeId ty) { addGlobalBinding(globals, name, ty, "@luau"); };

    // The vocabulary of type() has no word for threads, userdata or generics, so such values are
    // written as any and relations between arguments and results are lost: assert returns
    // "...any", not the type it was given. The iterator functions spell out their triple, as in
    // "function, table, number" for ipairs.
    static const Signature baseFunctions[] = {
        {"assert", "any, ...any", "...any"},
        {"collectgarbage", "string?, number?", "any"},
        {"dofile", "string?", "...any"},
        {"error", "any, number?", ""},
        {"gcinfo", "", "number"},
        {"getfenv", "any?", "table"},
        {"getmetatable", "any", "any"},
        {"ipairs", "table", "function, table, number"},
        {"load", "function, string?", "...any"},
        {"loadfile", "string?", "...any"},
        {"loadstring", "string, string?", "...any"},
        {"module", "string, ...any", ""},
        {"newproxy", "boolean?", "any"},
        {"next", "table, any?", "...any"},
        {"pairs", "table", "function, table, nil"},
        {"pcall", "any, ...any", "boolean, ...any"},
        {"print", "...any", ""},
        {"rawequal", "any, any", "boolean"},
        {"rawget", "table, any", "any"},
        {"rawset", "table, any, any", "table"},
        {"select", "any, ...any", "...any"},
        {"setfenv", "any, table", "any"},
        {"setmetatable", "table, table?", "table"},
        {"tonumber", "any, number?", "number?"},
        {"tostring", "any", "string"},
        {"type", "any", "string"},
        {"typeof", "any", "string"},
        {"unpack", "table, number?, number?", "...any"},
        {"xpcall", "any, any, ...any", "boolean, ...any"},
    };
    for (const Signature& s : baseFunctions) bind(s.name, lb.function(s));

    {
        // _G starts without fields and is unsealed, unlike the library tables, because scripts may
        // store new globals in it.
        TableType g;
        g.name = "_G";
        g.state = TableState::Unsealed;
        bind("_G", arena.addType(std::move(g)));
    }
    bind("_VERSION", b.stringType);

    // Coroutines are any here, both as results of create and running and as arguments of resume
    // and status. Only wrap gives a function, since its result is called directly.
    bind("coroutine", lb.library("coroutine", {
                                                  {"create", "function", "any"},
                                                  {"isyieldable", "", "boolean"},
                                                  {"resume", "any, ...any", "boolean, ...any"},
                                                  {"running", "", "any"},
                                                  {"status", "any", "string"},
                                                  {"wrap", "function", "function"},
                                                  {"yield", "...any", "...any"},
                                              }));

    // Several functions accept an optional leading thread, which shifts the other arguments by
    // one. Fixed types would reject one of the two forms, so getinfo, getlocal and sethook take
    // any in those places.
    bind("debug", lb.library("debug", {
                                          {"debug", "", ""},
                                          {"getfenv", "any", "table"},
                                          {"gethook", "any?", "...any"},
                                          {"getinfo", "any, any?, any?", "any"},
                                          {"getlocal", "any, any, any?", "...any"},
                                          {"getmetatable", "any", "any"},
                                          {"getregistry", "", "table"},
                                          {"getupvalue", "function, number", "...any"},
                                          {"setfenv", "any, table", "any"},
                                          {"sethook", "...any", ""},
                                          {"setlocal", "any, any, any, any?", "any"},
                                          {"setmetatable", "any, table?", "any"},
                                          {"setupvalue", "function, number, any", "any"},
                                          {"traceback", "...any", "any"},
                                      }));

    // Kept in a local because the three streams are added before binding. Functions such as open
    // return "...any", which fits both a file handle and the nil plus message of a failure.
    TypeId io = lb.library("io", {
                                     {"close", "any?", "...any"},
                                     {"flush", "", ""},
                                     {"input", "any?", "any"},
                                     {"lines", "string?", "function"},
                                     {"open", "string, string?", "...any"},
                                     {"output", "any?", "any"},
                                     {"popen", "string, string?", "...any"},
                                     {"read", "...any", "...any"},
                                     {"tmpfile", "", "any"},
                                     {"type", "any", "string?"},
                                     {"write", "...any", "...any"},
                                 });
    // Signatures describe functions only, so plain fields are added by hand. Each needs its own
    // documentation symbol in the form library() uses, for example "@luau/global/io.stdin".
    for (const char* stream : {"stdin", "stdout", "stderr"})
        lb.table(io)->props[stream] = makeProperty(b.anyType, std::string("@luau/global/io.") + stream);
    bind("io", io);

    // max and min are "number, ...number", which demands at least one argument, whereas
    // "...number" alone would also accept none. frexp and modf list two results.
    TypeId math = lb.library("math", {
                                         {"abs", "number", "number"},
                                         {"acos", "number", "number"},
                                         {"asin", "number", "number"},
                                         {"atan", "number", "number"},
                                         {"atan2", "number, number", "number"},
                                         {"ceil", "number", "number"},
                                         {"clamp", "number, number, number", "number"},
                                         {"cos", "number", "number"},
                                         {"cosh", "number", "number"},
                                         {"deg", "number", "number"},
                                         {"exp", "number", "number"},
                                         {"floor", "number", "number"},
                                         {"fmod", "number, number", "number"},
                                         {"frexp", "number", "number, number"},
                                         {"ldexp", "number, number", "number"},
                                         {"log", "number, number?", "number"},
                                         {"log10", "number", "number"},
                                         {"max", "number, ...number", "number"},
                                         {"min", "number, ...number", "number"},
                                         {"modf", "number", "number, number"},
                                         {"pow", "number, number", "number"},
                                         {"rad", "number", "number"},
                                         {"random", "number?, number?", "number"},
                                         {"randomseed", "number", ""},
                                         {"round", "number", "number"},
                                         {"sign", "number", "number"},
                                         {"sin", "number", "number"},
                                         {"sinh", "number", "number"},
                                         {"sqrt", "number", "number"},
                                         {"tan", "number", "number"},
                                         {"tanh", "number", "number"},
                                     });
    lb.table(math)->props["pi"] = makeProperty(b.numberType, "@luau/global/math.pi");
    lb.table(math)->props["huge"] = makeProperty(b.numberType, "@luau/global/math.huge");
    bind("math", math);

    // date returns any because its format decides between a string and a table.
    bind("os", lb.library("os", {
                                    {"clock", "", "number"},
                                    {"date", "string?, number?", "any"},
                                    {"difftime", "number, number?", "number"},
                                    {"execute", "string?", "...any"},
                                    {"exit", "any?", ""},
                                    {"getenv", "string", "string?"},
                                    {"remove", "string", "...any"},
                                    {"rename", "string, string", "...any"},
                                    {"setlocale", "string?, string?", "string?"},
                                    {"time", "table?", "number"},
                                    {"tmpname", "", "string"},
                                }));

    // The two groups of fields below differ only in type: the search paths are strings, the module
    // registries are tables.
    TypeId package = lb.library("package", {
                                               {"loadlib", "string, string", "...any"},
                                               {"seeall", "table", ""},
                                           });
    for (const char* field : {"cpath", "path"})
        lb.table(package)->props[field] = makeProperty(b.stringType, std::string("@luau/global/package.") + field);
    for (const char* field : {"loaded", "loaders", "preload"})
        lb.table(package)->props[field] = makeProperty(b.tableType, std::string("@luau/global/package.") + field);
    bind("package", package);

    // band, bor, btest and bxor take "...number" with nothing in front, so a call without
    // arguments fits their type.
    bind("bit32", lb.library("bit32", {
                                          {"arshift", "number, number", "number"},
                                          {"band", "...number", "number"},
                                          {"bnot", "number", "number"},
                                          {"bor", "...number", "number"},
                                          {"btest", "...number", "boolean"},
                                          {"bxor", "...number", "number"},
                                          {"countlz", "number", "number"},
                                          {"countrz", "number", "number"},
                                          {"extract", "number, number, number?", "number"},
                                          {"lrotate", "number, number", "number"},
                                          {"lshift", "number, number", "number"},
                                          {"replace", "number, number, number, number?", "number"},
                                          {"rrotate", "number, number", "number"},
                                          {"rshift", "number, number", "number"},
                                      }));

    // len has two optional results because it returns either a length or nil together with the
    // position of the first invalid byte.
    TypeId utf8 = lb.library("utf8", {
                                         {"char", "...number", "string"},
                                         {"codepoint", "string, number?, number?", "...number"},
                                         {"codes", "string", "...any"},
                                         {"len", "string, number?, number?", "number?, number?"},
                                         {"offset", "string, number?, number?", "number?"},
                                     });
    lb.table(utf8)->props["charpattern"] = makeProperty(b.stringType, "@luau/global/utf8.charpattern");
    bind("utf8", utf8);

    // split shows the list form: "{string}" becomes a table indexed by number with string
    // elements. The replacement of gsub is any, since it may be a string, a table or a function.
    bind("string", lb.library("string", {
                                            {"byte", "string, number?, number?", "...number"},
                                            {"char", "...number", "string"},
                                            {"dump", "function", "string"},
                                            {"find", "string, string, number?, boolean?", "...any"},
                                            {"format", "string, ...any", "string"},
                                            {"gmatch", "string, string", "function"},
                                            {"gsub", "string, string, any, number?", "string, number"},
                                            {"len", "string", "number"},
                                            {"lower", "string", "string"},
                                            {"match", "string, string, number?", "...any"},
                                            {"rep", "string, number", "string"},
                                            {"reverse", "string", "string"},
                                            {"split", "string, string?", "{string}"},
                                            {"sub", "string, number, number?", "string"},
                                            {"upper", "string", "string"},
                                        }));

    // insert is "table, any, any?" to cover both of its forms: in insert(t, value) the second
    // argument is the value, in insert(t, position, value) it is the position. Typing it as number
    // would break the short form.
    bind("table", lb.library("table", {
                                          {"clear", "table", ""},
                                          {"clone", "table", "table"},
                                          {"concat", "table, string?, number?, number?", "string"},
                                          {"create", "number, any?", "table"},
                                          {"find", "table, any, number?", "number?"},
                                          {"foreach", "table, function", "any"},
                                          {"foreachi", "table, function", "any"},
                                          {"getn", "table", "number"},
                                          {"insert", "table, any, any?", ""},
                                          {"maxn", "table", "number"},
                                          {"pack", "...any", "table"},
                                          {"remove", "table, number?", "any"},
                                          {"setn", "table, number", "table"},
                                          {"sort", "table, function?", ""},
                                          {"unpack", "table, number?, number?", "...any"},
                                      }));

    // Calling an empty std::function throws std::bad_function_call, and empty is the default,
    // hence the test. By now the standard libraries are bound, so the extension can look them up
    // in globals and add to them.
    if (extension) extension(globals);

    bind("require", lb.function({"require", "any", "any"}));

    // Covers everything added since the two counts were taken, including what the extension put
    // into this arena. Shared types such as b.stringType come from builtinTypes() and were not
    // created by this function.
    arena.markPersistentFrom(typeStart, packStart);
}

// The lints know the same built-in names the checker binds.
bool isBuiltinGlobal(const char* name) {
    // Built once, on the first call; C++ makes concurrent first calls wait for it. The set owns
    // its strings, so it stays valid after the scratch GlobalTypes is destroyed at the end of the
    // lambda. std::less<> allows lookups by string_view without building a std::string.
    static const std::set<std::string, std::less<>> names = [] {
        GlobalTypes globals;
        registerBuiltinGlobals(globals);
        std::set<std::string, std::less<>> result;
        for (const auto& [n, binding] : globals.globalScope->bindings) result.insert(n);
        return result;
    }();
    // The null test has to come first, since a string_view made from a null pointer is undefined.
    return name && names.count(std::string_view(name));
}

}  // namespace Luau
