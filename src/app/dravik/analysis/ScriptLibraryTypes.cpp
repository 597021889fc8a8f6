/*
 * Adds script library signatures to a Luau type checker's globals and checks calls of the one
 * function here whose argument types depend on the text of its format. Registration builds the
 * types in the globals' arena and attaches checkNamedFormatCall to namedFormat. For a call, that
 * function finds the constant format, has scanNamedFormatSpecifiers turn it into names and
 * expected types, and matches these with the call's name/value pairs. The two result vectors are
 * paired by index, so the order of the scan decides which type a name gets. Faults go to the
 * checker as errors.
 */
#include "app/dravik/analysis/ScriptLibraryTypes.h"

#include "lang/luau/BuiltinDefinitions.h"

#include <cstdio>
#include <algorithm>
#include <exception>
#include <string_view>

using namespace Luau;

namespace {

// Longer names are cut to this many bytes. The limit also keeps the not-found message whole: 28
// bytes of fixed text plus 127 of name make 155, which fits the 256-byte buffer.
constexpr size_t kMaxNameLength = 127;

// The cast matters where plain char is signed, since bytes above 127 would be negative there. Zero
// and bytes from 128 up are refused, which ends a specifier's name.
bool isAsciiByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 127;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every call adds a new type to the arena, so a list type meant to be shared has to be built once
// and its id reused.
TypeId listOf(TypeArena& arena, TypeId element) {
    TableType t;
    t.indexer = TableIndexer{builtinTypes().numberType, element};
    t.state = TableState::Sealed;
    return arena.addType(std::move(t));
}

const AstExprConstantString* constantString(const AstExpr* expr) {
    return expr ? expr->as<AstExprConstantString>() : nullptr;
}

// Gives up before reporting anything when the format is not constant. Once a format is found the
// result is the string pack even after errors, so the call still has a type.
std::optional<TypePackId> namedFormatCall(TypeChecker& checker, const ScopePtr& scope, const AstExprCall& call,
                                          TypePackId argPack) {
    // the format: the receiver of a method call (also inside one pair of parentheses), else the
    // first argument
    const AstExprConstantString* format = nullptr;
    if (call.self) {
        if (const AstExprIndexName* callee = call.func->as<AstExprIndexName>()) {
            const AstExpr* receiver = callee->expr;
            if (const AstExprGroup* group = receiver->as<AstExprGroup>()) receiver = group->expr;
            format = constantString(receiver);
        }
    } else if (call.args.size > 0)
        format = constantString(call.args.data[0]);
    if (!format) return std::nullopt;

    std::vector<TypeId> expected;
    std::vector<std::string> names;
    scanNamedFormatSpecifiers(checker.builtinTypes, format->value.data, format->value.size, expected, names);

    char message[256];
    // A name without a conversion, as in "%{n}", gives one name and no type; a plain "%d" gives
    // one type and no name. Checking then goes on with the shorter count, which keeps both vectors
    // in range.
    if (names.size() != expected.size()) {
        snprintf(message, sizeof(message), "Format does not provide named argument.");
        checker.reportError(call.location, GenericError{message});
    }

    // In the pack the format comes first (as self or as the first argument); after it come the
    // name/value pairs. AST argument j is pack entry j + 1 in the method form, j otherwise.
    auto [argTypes, argTail] = flatten(argPack);
    // For s:namedFormat("count", 3) the name is argument 0 and its value is pack entry 0 + 1 + 1 =
    // 2. For string.namedFormat(s, "count", 3) the name is argument 1 and the value is entry 1 + 1
    // + 0 = 2.
    const size_t firstPair = call.self ? 0 : 1;
    const size_t packOffset = call.self ? 1 : 0;
    const size_t count = std::min(names.size(), expected.size());
    for (size_t i = 0; i < count; ++i) {
        bool found = false;
        // Steps over pairs, so a string passed as a value is not taken for a name. The first
        // matching pair that has a value wins.
        for (size_t j = firstPair; j < call.args.size; j += 2) {
            const AstExprConstantString* name = constantString(call.args.data[j]);
            if (!name || std::string(name->value.data, name->value.size) != names[i]) continue;
            const size_t valueIndex = j + 1 + packOffset;
            if (j + 1 >= call.args.size || valueIndex >= argTypes.size())
                continue;  // a name without a value of its own
            // The error location is the value itself, not the whole call. The name counts as found
            // whatever unify concludes, so a value of the wrong type is not also reported as
            // missing.
            checker.unify(argTypes[valueIndex], expected[i], scope, call.args.data[j + 1]->location);
            found = true;
            break;
        }
        if (!found) {
            snprintf(message, sizeof(message), "Named parameter '%s' not found", names[i].c_str());
            checker.reportError(call.location, GenericError{message});
        }
    }

    // One entry for the format and two per conversion: "%{a}d %{b}s" wants 5.
    const size_t wanted = 2 * expected.size() + 1;
    // With a tail, too few known entries are accepted because the tail may supply the rest; too
    // many are an error with or without one.
    if (argTypes.size() != wanted && (!argTail || wanted < argTypes.size())) {
        CountMismatch mismatch;
        mismatch.expected = wanted;
        mismatch.actual = argTypes.size();
        mismatch.context = CountMismatch::Arg;
        checker.reportError(call.location, mismatch);
    }

    return checker.arena().addTypePack({checker.builtinTypes.stringType});
}

}  // namespace

// Appends to both vectors without clearing them. In "%{count}d" the name runs from index 2 to the
// brace at 7, giving "count"; the scan then skips the brace and the 'd' adds a number.
void scanNamedFormatSpecifiers(const BuiltinTypes& builtinTypes, const char* format, size_t length,
                               std::vector<TypeId>& expectedTypes, std::vector<std::string>& names) {
    static const char kConversions[] = "cdiouxXeEfgGqs*";
    size_t i = 0;
    while (i < length) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        // An escaped percent sign is skipped as a pair, or its second half would start a
        // specifier. A lone '%' at the very end adds nothing.
        if (i + 1 < length && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        ++i;
        if (i < length && format[i] == '{') {
            const size_t start = ++i;
            while (i < length && format[i] != '}' && isAsciiByte(format[i])) ++i;
            // Only the copy is shortened: i has already passed the whole name. A name cut off by
            // the end of the text is still added, and the missing conversion then shows as a
            // difference in counts.
            names.emplace_back(format + start, std::min(i - start, kMaxNameLength));
        }
        while (i < length && !isLetter(format[i]) && format[i] != '*') ++i;
        if (i >= length) return;  // no conversion letter: this specifier adds no type
        // Flags, width and precision have been skipped by now, so "%{x}5.2f" arrives here at 'f'.
        // A letter outside kConversions accepts any value.
        const char c = format[i++];
        if (c == 'q' || c == 's')
            expectedTypes.push_back(builtinTypes.stringType);
        else if (c == '*')
            expectedTypes.push_back(builtinTypes.unknownType);
        else if (std::string_view(kConversions).find(c) != std::string_view::npos)
            expectedTypes.push_back(builtinTypes.numberType);
        else
            expectedTypes.push_back(builtinTypes.anyType);
    }
}

std::optional<TypePackId> checkNamedFormatCall(TypeChecker& checker, const ScopePtr& scope, const AstExprCall& call,
                                               TypePackId argPack) {
    try {
        return namedFormatCall(checker, scope, call, argPack);
    } catch (const std::exception&) {
        return std::nullopt;  // the ordinary rules apply
    }
}

void registerScriptLibraryTypes(GlobalTypes& globals) {
    TypeArena& arena = globals.globalTypes;
    const BuiltinTypes& b = builtinTypes();

    // the class globals the engine's tests use
    TableType superTable;
    superTable.name = "SuperClass";
    superTable.syntheticName = "SuperClass";
    superTable.state = TableState::Sealed;
    // The class tables enter the arena empty because their methods' signatures refer to the class
    // types themselves; the methods are filled in below, once those ids exist.
    TypeId superClass = arena.addType(std::move(superTable));

    TableType testTable;
    testTable.name = "TestClass";
    testTable.syntheticName = "TestClass";
    testTable.state = TableState::Sealed;
    TypeId testClassTable = arena.addType(std::move(testTable));
    TableType testMeta;
    // Lookups that miss in TestClass continue in SuperClass, so func1 and func2 are found there
    // too.
    testMeta.props["__index"] = makeProperty(superClass);
    TypeId testClass = arena.addType(MetatableType{testClassTable, arena.addType(std::move(testMeta)), "TestClass"});

    TypeId either = arena.addType(UnionType{{superClass, testClass}});
    getMutable<TableType>(superClass)->props["func1"] =
        makeProperty(makeFunction(arena, std::nullopt, {either}, {"object"}, {}));
    getMutable<TableType>(superClass)->props["func2"] = makeProperty(makeFunction(arena, either, {}, {}, {}));
    // The method goes into the underlying table: testClass is a MetatableType, so
    // getMutable<TableType> on it would give null.
    getMutable<TableType>(testClassTable)->props["func3"] = makeProperty(makeFunction(arena, testClass, {}, {}, {}));
    addGlobalBinding(globals, globals.globalScope, "SuperClass", superClass, "@luau");
    addGlobalBinding(globals, globals.globalScope, "TestClass", testClass, "@luau");

    const Binding* tableBinding = globals.globalScope->lookup("table");
    const Binding* stringBinding = globals.globalScope->lookup("string");
    TableType* tableLib = tableBinding ? getMutable<TableType>(tableBinding->typeId) : nullptr;
    TableType* stringLib = stringBinding ? getMutable<TableType>(stringBinding->typeId) : nullptr;
    // Leaves before either library is touched, so they are extended together or not at all. The
    // two classes stay bound.
    if (!tableLib || !stringLib) return;

    const TypeId str = b.stringType;
    const TypeId num = b.numberType;
    const TypeId boolean = b.booleanType;
    const TypeId tbl = b.tableType;
    const TypeId fn = b.functionType;
    const TypeId optNumber = makeOption(arena, num);
    const TypeId optString = makeOption(arena, str);
    const TypeId optBoolean = makeOption(arena, boolean);
    const TypeId optFunction = makeOption(arena, fn);
    const TypeId numberList = listOf(arena, num);
    const TypeId anyList = listOf(arena, b.anyType);
    const TypeId stringList = listOf(arena, str);

    // There is no separate self type because the format is itself the first parameter. The
    // signature cannot express the name/value pairs, which depend on the format's text, so the
    // attached function checks them.
    TypeId namedFormat = makeFunction(arena, std::nullopt, {str}, {"format"}, {str}, b.anyTypePack);
    attachMagicFunction(namedFormat, checkNamedFormatCall);
    stringLib->props["namedFormat"] = makeProperty(namedFormat);
    stringLib->props["getVector"] = makeProperty(makeFunction(arena, str, {optNumber}, {"count"}, {numberList}));
    stringLib->props["getRadians"] = makeProperty(makeFunction(arena, str, {optNumber}, {"count"}, {numberList}));
    stringLib->props["startsWith"] = makeProperty(makeFunction(arena, str, {str}, {"prefix"}, {boolean}));
    stringLib->props["endsWith"] = makeProperty(makeFunction(arena, str, {str}, {"suffix"}, {boolean}));
    stringLib->props["trim"] = makeProperty(makeFunction(arena, str, {}, {}, {str}));
    stringLib->props["findLast"] =
        makeProperty(makeFunction(arena, str, {str, optBoolean}, {"pattern", "plain"}, {num}));
    stringLib->props["contains"] =
        makeProperty(makeFunction(arena, str, {str, optBoolean}, {"pattern", "plain"}, {boolean}));
    stringLib->props["split"] =
        makeProperty(makeFunction(arena, str, {optString, optFunction}, {"separator", "convert"}, {stringList}));
    stringLib->props["isNilOrWhitespace"] = makeProperty(makeFunction(arena, str, {}, {}, {boolean}));

    // Gives every table function the general table type as self. Types and names in the two
    // parameter lists correspond by position and leave self out.
    auto method = [&](const char* name, std::initializer_list<TypeId> params,
                      std::initializer_list<std::string> paramNames, std::initializer_list<TypeId> results) {
        tableLib->props[name] = makeProperty(makeFunction(arena, tbl, params, paramNames, results));
    };
    method("addElement", {b.anyType}, {"element"}, {});
    method("removeElement", {b.anyType}, {"element"}, {boolean});
    method("copyIndex", {}, {}, {tbl});
    method("getRandomElement", {}, {}, {b.anyType});
    method("ifilter", {fn}, {"predicate"}, {anyList});
    method("filter", {fn}, {"predicate"}, {anyList});
    method("size", {}, {}, {num});
    method("getndebug", {}, {}, {num});
    // These signatures have no type parameters, so the element types of the two tables do not
    // reach the result, which is a list of any.
    method("getSetUnion", {tbl}, {"other"}, {anyList});
    method("getListUnion", {tbl}, {"other"}, {anyList});
    method("getTableUnion", {tbl}, {"other"}, {tbl});
    method("getSetSubtraction", {tbl}, {"other"}, {anyList});
    method("getSetIntersection", {tbl}, {"other"}, {anyList});
    method("hasSetIntersection", {tbl}, {"other"}, {boolean});
    method("hasElement", {b.anyType}, {"element"}, {boolean});
    method("equalLists", {tbl, optBoolean}, {"other", "ordered"}, {boolean});
    method("toSet", {}, {}, {anyList});
    method("toList", {}, {}, {anyList});
    method("equalSets", {tbl}, {"other"}, {boolean});
    method("isSubset", {tbl}, {"other"}, {boolean});
    method("isProperSubset", {tbl}, {"other"}, {boolean});
    method("isRealSubset", {tbl}, {"other"}, {tbl});
    method("concatKeys", {optString}, {"separator"}, {str});
    method("isList", {}, {}, {boolean});
    method("clone", {optNumber}, {"depth"}, {tbl});
}
