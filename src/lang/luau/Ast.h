/*
 * Defines the tree that a parser builds and later passes read: expressions, statements and type
 * annotations, along with the arena, interned names and arrays they are made of. Child lists are
 * gathered in a std::vector or plain buffer, copied into the arena by copyToArray and handed to a
 * node constructor as an AstArray. A reader gets at a concrete node either by testing its kind tag
 * through is and as, or by passing an AstVisitor to visit, which dispatches on the node's class.
 * Nodes, locals and names refer to each other by raw pointer, so the Allocator has to outlive
 * every use of the tree.
 */
#pragma once

// Syntax tree of the Lua front end. Nodes live in an `Allocator` arena owned by whoever parsed
// them (a `SourceModule`, a `ParseResult` holder); they are never deleted one by one, so they hold
// only trivially destructible members.

#include "lang/luau/Location.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Luau {

// Arena that hands out raw memory from a chain of pages. It keeps no record of the types placed in
// it, so nothing here can run the destructor of a single object.
class Allocator {
public:
    Allocator() = default;
    // Copying is deleted because a copy would share the raw root pointer, leaving two allocators
    // with the same chain of pages.
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator();

    // Takes only a size, with no alignment, so the memory returned must suit whatever type the
    // caller puts there.
    void* allocate(size_t size);

    // Constructs a T in place with placement new and returns a plain pointer that the caller must
    // not delete. Arguments are forwarded, so a node constructor taking references sees the
    // caller's own objects and copies what it stores.
    template <typename T, typename... Args>
    T* alloc(Args&&... args) {
        return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

private:
    // Header and storage share one block: the pages form a singly linked list through next, and
    // the bytes begin at data.
    struct Page {
        Page* next;
        size_t size;
        size_t used;
        // The alignas puts the first byte at an offset fit for any type of ordinary alignment,
        // whatever the size of the header fields before it.
        alignas(std::max_align_t) unsigned char data[1];
    };
    // Null until a page exists, so a fresh allocator holds no memory.
    Page* root = nullptr;
};

// Pointer and length over elements that live elsewhere. Copying an AstArray copies only these two
// fields, so both copies see the same elements and a write through one shows in the other. It has
// no destructor and never frees, which lets nodes hold it by value.
template <typename T>
struct AstArray {
    T* data = nullptr;
    size_t size = 0;

    // For an empty array both begin and end are null, so a range-based for loop simply does
    // nothing.
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
    T* begin() { return data; }
    T* end() { return data + size; }
    // No bounds check: i must be less than size, and an empty array has no valid index at all.
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};

// Copies count items into the arena, so the source buffer may be reused or freed afterwards. The
// copy is shallow: for an array of node pointers the pointers are duplicated and the nodes are
// shared.
template <typename T>
AstArray<T> copyToArray(Allocator& allocator, const T* items, size_t count) {
    AstArray<T> result;
    // An empty list takes no arena memory and comes back with null data and size 0. Code that
    // passes data on to something needing a non-null pointer has to handle this case.
    if (count == 0) return result;
    result.data = static_cast<T*>(allocator.allocate(sizeof(T) * count));
    // The arena memory is raw, so each element is copy-constructed with placement new; plain
    // assignment would treat uninitialised bytes as a live T.
    for (size_t i = 0; i < count; ++i) new (&result.data[i]) T(items[i]);
    result.size = count;
    return result;
}

// Convenience form for the growing buffers used while a list is being read. The vector stays
// untouched and owned by the caller.
template <typename T>
AstArray<T> copyToArray(Allocator& allocator, const std::vector<T>& items) {
    return copyToArray(allocator, items.data(), items.size());
}

// An interned identifier: equal names share one pointer, so comparison is by pointer.
struct AstName {
    // Null means no name. Otherwise it points at NUL-terminated text, which the strcmp calls below
    // depend on.
    const char* value = nullptr;

    AstName() = default;
    explicit AstName(const char* valueArg) : value(valueArg) {}

    // Valid only between names interned in the same table: the same spelling taken from two tables
    // has two pointers and compares unequal.
    bool operator==(const AstName& rhs) const { return value == rhs.value; }
    bool operator!=(const AstName& rhs) const { return value != rhs.value; }
    // Compares text, so it works with a literal that was never interned. Null on either side gives
    // false, so an empty name does not equal a null pointer either, and the matching != then gives
    // true.
    bool operator==(const char* rhs) const { return value && rhs && std::strcmp(value, rhs) == 0; }
    bool operator!=(const char* rhs) const { return !(*this == rhs); }
    // Orders by spelling, so sorted output does not depend on where the arena placed the text.
    // With a null on either side there is no text to compare and the pointers decide; two empty
    // names are equivalent, as neither is less than the other.
    bool operator<(const AstName& rhs) const {
        return value && rhs.value ? std::strcmp(value, rhs.value) < 0 : value < rhs.value;
    }
};

// Hashes the address and not the characters, in step with the pointer comparison of operator==.
// That makes lookups independent of name length, but iteration order in a hash container can vary
// from run to run.
struct AstNameHash {
    size_t operator()(const AstName& n) const { return std::hash<const void*>()(n.value); }
};

// Maps spelling to the one pointer that stands for it, which is what makes AstName comparison by
// pointer work. Names that are to be compared with each other must come from the same table.
class AstNameTable {
public:
    explicit AstNameTable(Allocator& allocatorArg) : allocator(allocatorArg) {}

    // Takes no length, so the name has to be NUL-terminated.
    AstName addStatic(const char* name);
    // The explicit length lets a caller pass a slice of the source text, where no NUL follows the
    // identifier.
    AstName getOrAdd(const char* name, size_t length);
    // Measures with strlen, so name must be non-null and NUL-terminated.
    AstName getOrAdd(const char* name) { return getOrAdd(name, std::strlen(name)); }
    // The name when it was ever added, else an empty AstName.
    AstName get(const char* name) const;

private:
    // Held by reference, so the allocator must be alive for as long as the table is used.
    Allocator& allocator;
    // The keys are views that own no characters: the text behind each key must stay in place and
    // unchanged while the entry exists, or lookups read dead memory.
    std::unordered_map<std::string_view, const char*> names;
};

// One tag per concrete node class, tied to it by LUAU_AST_KIND. The categories AstExpr, AstStat,
// AstType and AstTypePack have no tag, so is and as work only with concrete classes; use asExpr,
// asStat or asType to test for a category.
enum class AstKind : unsigned char {
    // expressions
    ExprGroup,
    ExprConstantNil,
    ExprConstantBool,
    ExprConstantNumber,
    ExprConstantString,
    ExprLocal,
    ExprGlobal,
    ExprVarargs,
    ExprCall,
    ExprIndexName,
    ExprIndexExpr,
    ExprFunction,
    ExprTable,
    ExprUnary,
    ExprBinary,
    ExprTypeAssertion,
    ExprIfElse,
    ExprInterpString,
    ExprError,
    // statements
    StatBlock,
    StatIf,
    StatWhile,
    StatRepeat,
    StatBreak,
    StatContinue,
    StatReturn,
    StatExpr,
    StatLocal,
    StatFor,
    StatForIn,
    StatAssign,
    StatCompoundAssign,
    StatFunction,
    StatLocalFunction,
    StatTypeAlias,
    StatError,
    // type annotations
    TypeReference,
    TypeTable,
    TypeFunction,
    TypeTypeof,
    TypeUnion,
    TypeIntersection,
    TypeOptional,
    TypeSingletonBool,
    TypeSingletonString,
    TypeGroup,
    TypeError,
    TypePackExplicit,
    TypePackVariadic,
    TypePackGeneric,
};

class AstVisitor;
class AstType;
class AstTypePack;
class AstExpr;
class AstStat;

// Common base of the tree. The tag stored at construction answers type questions with a single
// comparison and no RTTI, while the virtual visit serves whole-tree walks.
class AstNode {
public:
    // Each concrete class passes its own ClassIndex here. The tag must match the real class, since
    // as relies on it for an unchecked static_cast.
    AstNode(AstKind kind, const Location& locationArg) : classIndex(kind), location(locationArg) {}

    // Returns nothing, so a visitor gathers its results in its own fields. Pure virtual, which
    // also keeps the category classes from being created directly.
    virtual void visit(AstVisitor* visitor) = 0;

    // The three category tests return null by default and are overridden once in the matching
    // category class. A type pack overrides none of them, so all three give null for it.
    virtual AstExpr* asExpr() { return nullptr; }
    virtual AstStat* asStat() { return nullptr; }
    virtual AstType* asType() { return nullptr; }

    template <typename T>
    bool is() const {
        return classIndex == T::ClassIndex;
    }
    // Returns null when the node is of another kind, so the result can be tested directly in an
    // if. It does not look through wrappers: for (x), as with AstExprLocal gives null, because the
    // node is an AstExprGroup. The node pointer itself must be non-null.
    template <typename T>
    T* as() {
        return classIndex == T::ClassIndex ? static_cast<T*>(this) : nullptr;
    }
    template <typename T>
    const T* as() const {
        return classIndex == T::ClassIndex ? static_cast<const T*>(this) : nullptr;
    }

    AstKind classIndex;
    Location location;

    // Nodes live in the parser's arena and are never deleted one by one; virtual all the same, so
    // that no node type can be deleted through the wrong pointer.
    virtual ~AstNode() = default;
};

// Gives a node class its tag as a static constant. Being static, it can be passed to the base
// constructor before any part of the object exists, and templates can read it as T::ClassIndex
// without an instance.
#define LUAU_AST_KIND(Name) static constexpr AstKind ClassIndex = AstKind::Name;

class AstExpr : public AstNode {
public:
    using AstNode::AstNode;
    AstExpr* asExpr() override { return this; }
};

class AstStat : public AstNode {
public:
    using AstNode::AstNode;
    AstStat* asStat() override { return this; }

    // Not a constructor argument: it starts false and is set on the finished statement once a
    // semicolon is found after it.
    bool hasSemicolon = false;
};

// A local variable, parameter, loop variable or implicit `self`. Not a node of the tree:
// declarations point at it and every use of it (`AstExprLocal`) refers to it.
struct AstLocal {
    AstName name;
    Location location;
    // In "local x = 1 do local x = 2 end" the inner x points at the outer one, whose own shadow is
    // null if nothing earlier had that name. Following the pointers walks outward through the
    // hidden declarations.
    AstLocal* shadow;  // the local of the same name this one hides, if any
    size_t functionDepth;
    size_t loopDepth;
    // There is no separate flag for an untyped local, so test this pointer for null before using
    // it.
    AstType* annotation;

    // Sets every field, and there is no default constructor, so a local cannot exist with its
    // depths or pointers uninitialised.
    AstLocal(const AstName& nameArg, const Location& locationArg, AstLocal* shadowArg, size_t functionDepthArg,
             size_t loopDepthArg, AstType* annotationArg)
        : name(nameArg),
          location(locationArg),
          shadow(shadowArg),
          functionDepth(functionDepthArg),
          loopDepth(loopDepthArg),
          annotation(annotationArg) {}
};

// Ordered types plus an optional open end. For (number, ...string) types holds one entry, number,
// and tailType is the pack for ...string; counting types alone therefore gives only the fixed
// part.
struct AstTypeList {
    AstArray<AstType*> types;
    AstTypePack* tailType = nullptr;  // null unless the list ends in a pack (`...T`, `T...`)
};

struct AstGenericType {
    AstName name;
    Location location;
    // Stays null for a plain T; for T = number it points at the type number.
    AstType* defaultValue = nullptr;
};

// Counterpart of AstGenericType for T... parameters. It is a separate struct because its default
// is a pack and not a single type.
struct AstGenericTypePack {
    AstName name;
    Location location;
    AstTypePack* defaultValue = nullptr;
};

// Declared ahead because a function expression points at its body, while the statement classes
// come after the expressions.
class AstStatBlock;

// ---- expressions ----

class AstExprGroup : public AstExpr {
public:
    // The parentheses stay in the tree because they carry meaning in Lua: (f()) yields exactly one
    // value, whereas a bare f() at the end of a list yields all of its results.
    LUAU_AST_KIND(ExprGroup)
    AstExprGroup(const Location& locationArg, AstExpr* exprArg) : AstExpr(ClassIndex, locationArg), expr(exprArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstExprConstantNil : public AstExpr {
public:
    LUAU_AST_KIND(ExprConstantNil)
    explicit AstExprConstantNil(const Location& locationArg) : AstExpr(ClassIndex, locationArg) {}
    void visit(AstVisitor* visitor) override;
};

class AstExprConstantBool : public AstExpr {
public:
    LUAU_AST_KIND(ExprConstantBool)
    AstExprConstantBool(const Location& locationArg, bool valueArg)
        : AstExpr(ClassIndex, locationArg), value(valueArg) {}
    void visit(AstVisitor* visitor) override;
    bool value;
};

// Says how far the stored double can be trusted. For example 9007199254740993 is 2^53 + 1, which a
// double cannot hold; it rounds to 9007199254740992, and this is reported as Imprecise instead of
// passing silently.
enum class ConstantNumberParseResult {
    Ok,
    Imprecise,  // an integer literal beyond 2^53 loses precision
    Malformed,
};

class AstExprConstantNumber : public AstExpr {
public:
    LUAU_AST_KIND(ExprConstantNumber)
    AstExprConstantNumber(const Location& locationArg, double valueArg,
                          ConstantNumberParseResult parseResultArg = ConstantNumberParseResult::Ok)
        : AstExpr(ClassIndex, locationArg), value(valueArg), parseResult(parseResultArg) {}
    void visit(AstVisitor* visitor) override;
    double value;
    // Defaults to Ok, so code that builds a number from a known value can leave the argument out.
    // Check it before relying on value.
    ConstantNumberParseResult parseResult;
};

class AstExprConstantString : public AstExpr {
public:
    // The quote style records how the literal was written; it plays no part in the decoded bytes,
    // so "a" and [[a]] have the same value.
    LUAU_AST_KIND(ExprConstantString)
    enum QuoteStyle {
        QuotedSimple,  // "..." or '...'
        QuotedRaw,     // [[...]]
        Unquoted,      // a back-tick string without interpolation
    };
    AstExprConstantString(const Location& locationArg, const AstArray<char>& valueArg, QuoteStyle quoteStyleArg)
        : AstExpr(ClassIndex, locationArg), value(valueArg), quoteStyle(quoteStyleArg) {}
    void visit(AstVisitor* visitor) override;
    // Always gives a view with a non-null data pointer, since an empty array made by copyToArray
    // has null data. The view borrows arena memory and carries its length, so bytes after an
    // embedded NUL are not lost.
    std::string_view view() const { return std::string_view(value.data ? value.data : "", value.size); }
    AstArray<char> value;  // the decoded bytes; not NUL-terminated
    QuoteStyle quoteStyle;
};

class AstExprLocal : public AstExpr {
public:
    LUAU_AST_KIND(ExprLocal)
    AstExprLocal(const Location& locationArg, AstLocal* localArg, bool upvalueArg)
        : AstExpr(ClassIndex, locationArg), local(localArg), upvalue(upvalueArg) {}
    void visit(AstVisitor* visitor) override;
    // Every use of one variable points at the same AstLocal, so comparing these pointers tells
    // whether two uses mean the same variable, even when shadowing gives several variables one
    // name.
    AstLocal* local;
    // A property of this use and not of the variable: in "local x; x = 1; function f() return x
    // end" the first use has false and the one inside f has true.
    bool upvalue;  // the local belongs to an enclosing function
};

class AstExprGlobal : public AstExpr {
public:
    // A name with no AstLocal behind it. Two globals are the same when their names are equal.
    LUAU_AST_KIND(ExprGlobal)
    AstExprGlobal(const Location& locationArg, const AstName& nameArg)
        : AstExpr(ClassIndex, locationArg), name(nameArg) {}
    void visit(AstVisitor* visitor) override;
    AstName name;
};

class AstExprVarargs : public AstExpr {
public:
    // The ... expression. In Lua it yields all extra arguments at the end of a list but only one
    // value elsewhere, so its position in the parent matters.
    LUAU_AST_KIND(ExprVarargs)
    explicit AstExprVarargs(const Location& locationArg) : AstExpr(ClassIndex, locationArg) {}
    void visit(AstVisitor* visitor) override;
};

class AstExprCall : public AstExpr {
public:
    LUAU_AST_KIND(ExprCall)
    AstExprCall(const Location& locationArg, AstExpr* funcArg, const AstArray<AstExpr*>& argsArg, bool selfArg,
                const Location& argLocationArg)
        : AstExpr(ClassIndex, locationArg), func(funcArg), args(argsArg), self(selfArg), argLocation(argLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* func;
    AstArray<AstExpr*> args;
    // For a:b(1) the receiver a is reached as the expr of that AstExprIndexName. Lua passes it as
    // a hidden first argument and evaluates it only once.
    bool self;  // a method call a:b(...); func is then the AstExprIndexName a:b
    Location argLocation;
};

class AstExprIndexName : public AstExpr {
public:
    // Access by a fixed identifier, kept as an interned name. A chain nests to the left: a.b.c is
    // an index of c whose expr is the index of b on a.
    LUAU_AST_KIND(ExprIndexName)
    AstExprIndexName(const Location& locationArg, AstExpr* exprArg, const AstName& indexArg,
                     const Location& indexLocationArg, const Position& opPositionArg, char opArg)
        : AstExpr(ClassIndex, locationArg),
          expr(exprArg),
          index(indexArg),
          indexLocation(indexLocationArg),
          opPosition(opPositionArg),
          op(opArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstName index;
    Location indexLocation;
    Position opPosition;
    char op;  // '.' or ':'
};

class AstExprIndexExpr : public AstExpr {
public:
    // Access by a computed key, as in t[i + 1]; here index is a full expression with its own
    // subtree and must be walked like any other.
    LUAU_AST_KIND(ExprIndexExpr)
    AstExprIndexExpr(const Location& locationArg, AstExpr* exprArg, AstExpr* indexArg)
        : AstExpr(ClassIndex, locationArg), expr(exprArg), index(indexArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstExpr* index;
};

class AstExprFunction : public AstExpr {
public:
    // Parameters are spread over several fields: for function a:b(x, ...) self is set, args holds
    // x and vararg is true. Code that counts or declares parameters has to look at all three.
    LUAU_AST_KIND(ExprFunction)
    AstExprFunction(const Location& locationArg, const AstArray<AstGenericType>& genericsArg,
                    const AstArray<AstGenericTypePack>& genericPacksArg, AstLocal* selfArg,
                    const AstArray<AstLocal*>& argsArg, bool varargArg, const Location& varargLocationArg,
                    AstStatBlock* bodyArg, size_t functionDepthArg, const AstName& debugnameArg,
                    const std::optional<AstTypeList>& returnAnnotationArg, AstTypePack* varargAnnotationArg,
                    const std::optional<Location>& argLocationArg)
        : AstExpr(ClassIndex, locationArg),
          generics(genericsArg),
          genericPacks(genericPacksArg),
          self(selfArg),
          args(argsArg),
          returnAnnotation(returnAnnotationArg),
          vararg(varargArg),
          varargLocation(varargLocationArg),
          varargAnnotation(varargAnnotationArg),
          body(bodyArg),
          functionDepth(functionDepthArg),
          debugname(debugnameArg),
          argLocation(argLocationArg) {}
    void visit(AstVisitor* visitor) override;

    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstLocal* self;  // the implicit `self` of `function a:b()`, else null
    AstArray<AstLocal*> args;
    // An absent value and an empty list differ: the first means no return type was written, the
    // second that the function is annotated as returning nothing, as in (): ().
    std::optional<AstTypeList> returnAnnotation;
    bool vararg;
    Location varargLocation;
    // Concerns the type written on ... and is separate from vararg, which alone says whether the
    // function accepts extra arguments.
    AstTypePack* varargAnnotation;
    AstStatBlock* body;
    size_t functionDepth;
    AstName debugname;
    std::optional<Location> argLocation;
    // Not set by the constructor: it stays true unless it is cleared afterwards for a function
    // whose closing end is absent.
    bool hasEnd = true;
};

class AstExprTable : public AstExpr {
public:
    // Items keep their source order, which matters because Lua numbers only the positional ones:
    // in {a, x = b, c} the value c gets index 2, not 3.
    LUAU_AST_KIND(ExprTable)
    struct Item {
        enum Kind {
            List,     // a
            Record,   // name = a (key is the name as a constant string)
            General,  // [key] = a
        };
        // Decides whether key may be read. Record and General both carry a key expression, so code
        // that only needs key and value can treat {x = 1} and {["x"] = 1} alike.
        Kind kind;
        AstExpr* key;  // null for List
        AstExpr* value;
    };
    AstExprTable(const Location& locationArg, const AstArray<Item>& itemsArg)
        : AstExpr(ClassIndex, locationArg), items(itemsArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<Item> items;
};

class AstExprUnary : public AstExpr {
public:
    LUAU_AST_KIND(ExprUnary)
    enum Op {
        Not,
        Minus,
        Len,
    };
    AstExprUnary(const Location& locationArg, Op opArg, AstExpr* exprArg)
        : AstExpr(ClassIndex, locationArg), op(opArg), expr(exprArg) {}
    void visit(AstVisitor* visitor) override;
    Op op;
    AstExpr* expr;
};

// Overloaded with the AstExprBinary version below; the two Op enums are distinct types, so the
// argument selects the right one.
std::string toString(AstExprUnary::Op op);

class AstExprBinary : public AstExpr {
public:
    // And and Or share this class with arithmetic, yet Lua evaluates their right operand only when
    // the left one does not settle the result. A pass that assumes both sides run must check op
    // first.
    LUAU_AST_KIND(ExprBinary)
    enum Op {
        Add,
        Sub,
        Mul,
        Div,
        FloorDiv,
        Mod,
        Pow,
        Concat,
        CompareNe,
        CompareEq,
        CompareLt,
        CompareLe,
        CompareGt,
        CompareGe,
        And,
        Or,
        // Not an operator but their number, 16 here, since Add is 0 and Or is 15. It must stay
        // last, and a new operator goes before it, so that tables sized by it keep covering every
        // value.
        Op__Count
    };
    AstExprBinary(const Location& locationArg, Op opArg, AstExpr* leftArg, AstExpr* rightArg)
        : AstExpr(ClassIndex, locationArg), op(opArg), left(leftArg), right(rightArg) {}
    void visit(AstVisitor* visitor) override;
    Op op;
    AstExpr* left;
    AstExpr* right;
};

std::string toString(AstExprBinary::Op op);

class AstExprTypeAssertion : public AstExpr {
public:
    // The form expr :: T. Only the expression produces a value at run time; the annotation is for
    // type checking.
    LUAU_AST_KIND(ExprTypeAssertion)
    AstExprTypeAssertion(const Location& locationArg, AstExpr* exprArg, AstType* annotationArg)
        : AstExpr(ClassIndex, locationArg), expr(exprArg), annotation(annotationArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstType* annotation;
};

class AstExprIfElse : public AstExpr {
public:
    // The expression form of if. Luau requires an else here, so a false hasThen or hasElse marks
    // source text in which that keyword was not found.
    LUAU_AST_KIND(ExprIfElse)
    AstExprIfElse(const Location& locationArg, AstExpr* conditionArg, bool hasThenArg, AstExpr* trueExprArg,
                  bool hasElseArg, AstExpr* falseExprArg)
        : AstExpr(ClassIndex, locationArg),
          condition(conditionArg),
          hasThen(hasThenArg),
          trueExpr(trueExprArg),
          hasElse(hasElseArg),
          falseExpr(falseExprArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    bool hasThen;
    AstExpr* trueExpr;
    bool hasElse;
    AstExpr* falseExpr;
};

class AstExprInterpString : public AstExpr {
public:
    LUAU_AST_KIND(ExprInterpString)
    AstExprInterpString(const Location& locationArg, const AstArray<AstArray<char>>& stringsArg,
                        const AstArray<AstExpr*>& expressionsArg)
        : AstExpr(ClassIndex, locationArg), strings(stringsArg), expressions(expressionsArg) {}
    void visit(AstVisitor* visitor) override;
    // Pieces and expressions alternate, beginning and ending with a piece: a{x}b gives strings a
    // and b with expressions x, and {x} alone gives two empty strings. To rebuild the text, emit
    // strings[i] then expressions[i] for each expression, and finish with the last string.
    AstArray<AstArray<char>> strings;  // one more than expressions: the text around each `{expr}`
    AstArray<AstExpr*> expressions;
};

class AstExprError : public AstExpr {
public:
    // Stands in the tree where an expression could not be read, so parents still have a node to
    // point at. Passes that run on faulty source must expect it wherever an expression may occur.
    LUAU_AST_KIND(ExprError)
    AstExprError(const Location& locationArg, const AstArray<AstExpr*>& expressionsArg, unsigned messageIndexArg)
        : AstExpr(ClassIndex, locationArg), expressions(expressionsArg), messageIndex(messageIndexArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> expressions;  // what was parsed before the error
    unsigned messageIndex;           // index into the parse errors
};

// ---- statements ----

class AstStatBlock : public AstStat {
public:
    LUAU_AST_KIND(StatBlock)
    AstStatBlock(const Location& locationArg, const AstArray<AstStat*>& bodyArg, bool hasEndArg = true)
        : AstStat(ClassIndex, locationArg), body(bodyArg), hasEnd(hasEndArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstStat*> body;
    bool hasEnd;
};

class AstStatIf : public AstStat {
public:
    LUAU_AST_KIND(StatIf)
    AstStatIf(const Location& locationArg, AstExpr* conditionArg, AstStatBlock* thenbodyArg, AstStat* elsebodyArg,
              const std::optional<Location>& thenLocationArg, const std::optional<Location>& elseLocationArg)
        : AstStat(ClassIndex, locationArg),
          condition(conditionArg),
          thenbody(thenbodyArg),
          elsebody(elsebodyArg),
          thenLocation(thenLocationArg),
          elseLocation(elseLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* thenbody;
    // An elseif chain is therefore nested, not flat: "if a then elseif b then else end" is an
    // AstStatIf whose elsebody is a second AstStatIf, whose own elsebody is the final block. Use
    // as with AstStatIf to tell the two cases apart.
    AstStat* elsebody;  // null, an AstStatBlock (else) or an AstStatIf (elseif)
    std::optional<Location> thenLocation;
    // Optional because an if without an else part has no such position.
    std::optional<Location> elseLocation;
};

class AstStatWhile : public AstStat {
public:
    LUAU_AST_KIND(StatWhile)
    AstStatWhile(const Location& locationArg, AstExpr* conditionArg, AstStatBlock* bodyArg, bool hasDoArg,
                 const Location& doLocationArg)
        : AstStat(ClassIndex, locationArg),
          condition(conditionArg),
          body(bodyArg),
          hasDo(hasDoArg),
          doLocation(doLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* body;
    // When false, the do keyword was not found and doLocation does not mark one.
    bool hasDo;
    Location doLocation;
};

class AstStatRepeat : public AstStat {
public:
    // In Lua the condition runs after the body and can see the locals declared in it, so a pass
    // that tracks scopes must keep the body's scope open while handling condition. The constructor
    // takes the condition first, the reverse of the source order.
    LUAU_AST_KIND(StatRepeat)
    AstStatRepeat(const Location& locationArg, AstExpr* conditionArg, AstStatBlock* bodyArg)
        : AstStat(ClassIndex, locationArg), condition(conditionArg), body(bodyArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* body;
};

class AstStatBreak : public AstStat {
public:
    // Carries no target. In Lua it leaves the innermost enclosing loop, so a pass that needs the
    // loop has to track it while walking.
    LUAU_AST_KIND(StatBreak)
    explicit AstStatBreak(const Location& locationArg) : AstStat(ClassIndex, locationArg) {}
    void visit(AstVisitor* visitor) override;
};

class AstStatContinue : public AstStat {
public:
    // Like break it names no loop; it applies to the innermost one and goes on with its next
    // iteration.
    LUAU_AST_KIND(StatContinue)
    explicit AstStatContinue(const Location& locationArg) : AstStat(ClassIndex, locationArg) {}
    void visit(AstVisitor* visitor) override;
};

class AstStatReturn : public AstStat {
public:
    LUAU_AST_KIND(StatReturn)
    AstStatReturn(const Location& locationArg, const AstArray<AstExpr*>& listArg)
        : AstStat(ClassIndex, locationArg), list(listArg) {}
    void visit(AstVisitor* visitor) override;
    // Empty for a bare return. The number of entries is not the number of values returned, since a
    // call or ... in last place may give any number.
    AstArray<AstExpr*> list;
};

class AstStatExpr : public AstStat {
public:
    // An expression run for its effects. Lua permits only calls here, and their results are
    // dropped.
    LUAU_AST_KIND(StatExpr)
    AstStatExpr(const Location& locationArg, AstExpr* exprArg) : AstStat(ClassIndex, locationArg), expr(exprArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstStatLocal : public AstStat {
public:
    // The two lists need not have equal length: "local a, b = 1" leaves b nil, while "local a, b =
    // f()" fills both from one call. Pair them by index only after checking both sizes.
    LUAU_AST_KIND(StatLocal)
    AstStatLocal(const Location& locationArg, const AstArray<AstLocal*>& varsArg, const AstArray<AstExpr*>& valuesArg,
                 const std::optional<Location>& equalsSignLocationArg)
        : AstStat(ClassIndex, locationArg),
          vars(varsArg),
          values(valuesArg),
          equalsSignLocation(equalsSignLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    // Absent for a declaration such as "local a", which also has no values.
    std::optional<Location> equalsSignLocation;
};

class AstStatFor : public AstStat {
public:
    LUAU_AST_KIND(StatFor)
    AstStatFor(const Location& locationArg, AstLocal* varArg, AstExpr* fromArg, AstExpr* toArg, AstExpr* stepArg,
               AstStatBlock* bodyArg, bool hasDoArg, const Location& doLocationArg)
        : AstStat(ClassIndex, locationArg),
          var(varArg),
          from(fromArg),
          to(toArg),
          step(stepArg),
          body(bodyArg),
          hasDo(hasDoArg),
          doLocation(doLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstLocal* var;
    AstExpr* from;
    AstExpr* to;
    // Lua then counts up by 1, so a pass must supply that default itself instead of following the
    // pointer.
    AstExpr* step;  // null when absent
    AstStatBlock* body;
    bool hasDo;
    Location doLocation;
};

class AstStatForIn : public AstStat {
public:
    // vars and values are not paired by index: in "for k, v in pairs(t)" there are two variables
    // and one expression, which supplies the iterator that produces k and v on each round.
    LUAU_AST_KIND(StatForIn)
    AstStatForIn(const Location& locationArg, const AstArray<AstLocal*>& varsArg, const AstArray<AstExpr*>& valuesArg,
                 AstStatBlock* bodyArg, bool hasInArg, const Location& inLocationArg, bool hasDoArg,
                 const Location& doLocationArg)
        : AstStat(ClassIndex, locationArg),
          vars(varsArg),
          values(valuesArg),
          body(bodyArg),
          hasIn(hasInArg),
          inLocation(inLocationArg),
          hasDo(hasDoArg),
          doLocation(doLocationArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatBlock* body;
    bool hasIn;
    Location inLocation;
    bool hasDo;
    Location doLocation;
};

class AstStatAssign : public AstStat {
public:
    // Targets and values are separate lists because Lua evaluates the right-hand expressions
    // before it assigns, so "a, b = b, a" swaps. Splitting this into one assignment after another
    // would change the result. The lists may differ in length, as in AstStatLocal.
    LUAU_AST_KIND(StatAssign)
    AstStatAssign(const Location& locationArg, const AstArray<AstExpr*>& varsArg, const AstArray<AstExpr*>& valuesArg)
        : AstStat(ClassIndex, locationArg), vars(varsArg), values(valuesArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> vars;
    AstArray<AstExpr*> values;
};

class AstStatCompoundAssign : public AstStat {
public:
    // One target and one value, with the operator taken from the binary enum. The target is
    // evaluated once: rewriting t[f()] += 1 as t[f()] = t[f()] + 1 would call f twice.
    LUAU_AST_KIND(StatCompoundAssign)
    AstStatCompoundAssign(const Location& locationArg, AstExprBinary::Op opArg, AstExpr* varArg, AstExpr* valueArg)
        : AstStat(ClassIndex, locationArg), op(opArg), var(varArg), value(valueArg) {}
    void visit(AstVisitor* visitor) override;
    AstExprBinary::Op op;
    AstExpr* var;
    AstExpr* value;
};

class AstStatFunction : public AstStat {
public:
    // Assigns to something that is named by an expression, so unlike AstStatLocalFunction it
    // introduces no new variable. With a colon in the name, the function's self is set as well.
    LUAU_AST_KIND(StatFunction)
    AstStatFunction(const Location& locationArg, AstExpr* nameArg, AstExprFunction* funcArg)
        : AstStat(ClassIndex, locationArg), name(nameArg), func(funcArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* name;  // AstExprGlobal, AstExprLocal or a chain of AstExprIndexName
    AstExprFunction* func;
};

class AstStatLocalFunction : public AstStat {
public:
    LUAU_AST_KIND(StatLocalFunction)
    AstStatLocalFunction(const Location& locationArg, AstLocal* nameArg, AstExprFunction* funcArg)
        : AstStat(ClassIndex, locationArg), name(nameArg), func(funcArg) {}
    void visit(AstVisitor* visitor) override;
    // A declaration and not an expression. In Lua this local is already in scope inside the
    // function's own body, which lets it call itself; "local f = function() end" does not give
    // that.
    AstLocal* name;
    AstExprFunction* func;
};

class AstStatTypeAlias : public AstStat {
public:
    // Declares a type name and produces no run-time value. Visitors receive it as a statement,
    // even though the type it holds is not entered by default.
    LUAU_AST_KIND(StatTypeAlias)
    AstStatTypeAlias(const Location& locationArg, const AstName& nameArg, const Location& nameLocationArg,
                     const AstArray<AstGenericType>& genericsArg, const AstArray<AstGenericTypePack>& genericPacksArg,
                     AstType* typeArg, bool exportedArg)
        : AstStat(ClassIndex, locationArg),
          name(nameArg),
          nameLocation(nameLocationArg),
          generics(genericsArg),
          genericPacks(genericPacksArg),
          type(typeArg),
          exported(exportedArg) {}
    void visit(AstVisitor* visitor) override;
    AstName name;
    Location nameLocation;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstType* type;
    bool exported;
};

class AstStatError : public AstStat {
public:
    // Keeps whatever expressions and statements were read before the failure, so tools can still
    // look inside a broken statement. Either list may be empty.
    LUAU_AST_KIND(StatError)
    AstStatError(const Location& locationArg, const AstArray<AstExpr*>& expressionsArg,
                 const AstArray<AstStat*>& statementsArg, unsigned messageIndexArg)
        : AstStat(ClassIndex, locationArg),
          expressions(expressionsArg),
          statements(statementsArg),
          messageIndex(messageIndexArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> expressions;
    AstArray<AstStat*> statements;
    unsigned messageIndex;
};

// ---- type annotations (kept for later checking; the default walk does not enter them) ----

class AstType : public AstNode {
public:
    using AstNode::AstNode;
    AstType* asType() override { return this; }
};

// A sequence of types in place of a single one. It derives from AstNode and not from AstType, so
// it cannot be stored where one type is expected.
class AstTypePack : public AstNode {
public:
    using AstNode::AstNode;
};

// One argument in a type parameter list. Test which pointer is set: in Foo<number, T...> the first
// entry uses type and the second typePack. The struct does not enforce this, and by default both
// are null.
struct AstTypeOrPack {
    AstType* type = nullptr;
    AstTypePack* typePack = nullptr;
};

class AstTypeReference : public AstType {
public:
    LUAU_AST_KIND(TypeReference)
    AstTypeReference(const Location& locationArg, std::optional<AstName> prefixArg, AstName nameArg,
                     std::optional<Location> prefixLocationArg, const Location& nameLocationArg,
                     bool hasParameterListArg, const AstArray<AstTypeOrPack>& parametersArg)
        : AstType(ClassIndex, locationArg),
          hasParameterList(hasParameterListArg),
          prefix(prefixArg),
          prefixLocation(prefixLocationArg),
          name(nameArg),
          nameLocation(nameLocationArg),
          parameters(parametersArg) {}
    void visit(AstVisitor* visitor) override;
    // Separates Foo from Foo<>, which both have empty parameters.
    bool hasParameterList;
    std::optional<AstName> prefix;  // module in `module.Type`
    // Goes with prefix; check that it holds a value before reading it.
    std::optional<Location> prefixLocation;
    AstName name;
    Location nameLocation;
    AstArray<AstTypeOrPack> parameters;
};

struct AstTableProp {
    AstName name;
    Location location;
    AstType* type;
};

// Describes the [K]: V part of a table type; for {[string]: number} indexType is string and
// resultType is number.
struct AstTableIndexer {
    AstType* indexType;
    AstType* resultType;
    Location location;
};

class AstTypeTable : public AstType {
public:
    LUAU_AST_KIND(TypeTable)
    AstTypeTable(const Location& locationArg, const AstArray<AstTableProp>& propsArg, AstTableIndexer* indexerArg)
        : AstType(ClassIndex, locationArg), props(propsArg), indexer(indexerArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstTableProp> props;
    // A pointer so that its absence can be expressed: null for a table type that has no indexer.
    AstTableIndexer* indexer;
};

class AstTypeFunction : public AstType {
public:
    LUAU_AST_KIND(TypeFunction)
    AstTypeFunction(const Location& locationArg, const AstArray<AstGenericType>& genericsArg,
                    const AstArray<AstGenericTypePack>& genericPacksArg, const AstTypeList& argTypesArg,
                    const AstArray<std::optional<AstTableProp>>& argNamesArg, const AstTypeList& returnTypesArg)
        : AstType(ClassIndex, locationArg),
          generics(genericsArg),
          genericPacks(genericPacksArg),
          argTypes(argTypesArg),
          argNames(argNamesArg),
          returnTypes(returnTypesArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstTypeList argTypes;
    // Goes alongside argTypes.types, with an empty optional for an argument that has no name: (x:
    // number, string) -> () gives x and then nothing. Check the size before indexing it with a
    // position from argTypes.
    AstArray<std::optional<AstTableProp>> argNames;  // name and location of named arguments
    AstTypeList returnTypes;
};

class AstTypeTypeof : public AstType {
public:
    // The one type node that holds an expression. As the default walk stays out of types, a pass
    // that counts uses of locals does not see those inside typeof unless it enters types.
    LUAU_AST_KIND(TypeTypeof)
    AstTypeTypeof(const Location& locationArg, AstExpr* exprArg) : AstType(ClassIndex, locationArg), expr(exprArg) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstTypeUnion : public AstType {
public:
    // A list and not a pair of operands, so a union of three types can be one node.
    LUAU_AST_KIND(TypeUnion)
    AstTypeUnion(const Location& locationArg, const AstArray<AstType*>& typesArg)
        : AstType(ClassIndex, locationArg), types(typesArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
};

class AstTypeIntersection : public AstType {
public:
    LUAU_AST_KIND(TypeIntersection)
    AstTypeIntersection(const Location& locationArg, const AstArray<AstType*>& typesArg)
        : AstType(ClassIndex, locationArg), types(typesArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
};

// `T?`: kept as a node of its own so the source form survives; means T | nil.
class AstTypeOptional : public AstType {
public:
    LUAU_AST_KIND(TypeOptional)
    AstTypeOptional(const Location& locationArg, AstType* typeArg) : AstType(ClassIndex, locationArg), type(typeArg) {}
    void visit(AstVisitor* visitor) override;
    AstType* type;
};

class AstTypeSingletonBool : public AstType {
public:
    LUAU_AST_KIND(TypeSingletonBool)
    AstTypeSingletonBool(const Location& locationArg, bool valueArg)
        : AstType(ClassIndex, locationArg), value(valueArg) {}
    void visit(AstVisitor* visitor) override;
    bool value;
};

class AstTypeSingletonString : public AstType {
public:
    LUAU_AST_KIND(TypeSingletonString)
    AstTypeSingletonString(const Location& locationArg, const AstArray<char>& valueArg)
        : AstType(ClassIndex, locationArg), value(valueArg) {}
    void visit(AstVisitor* visitor) override;
    // Raw bytes with an explicit length and no terminating NUL; data may be null when the string
    // is empty.
    AstArray<char> value;
};

class AstTypeGroup : public AstType {
public:
    // Parentheses around a type, as in (A | B)?, where they decide what the ? applies to. Code
    // looking for a particular kind of type has to step through type first.
    LUAU_AST_KIND(TypeGroup)
    AstTypeGroup(const Location& locationArg, AstType* typeArg) : AstType(ClassIndex, locationArg), type(typeArg) {}
    void visit(AstVisitor* visitor) override;
    AstType* type;
};

class AstTypeError : public AstType {
public:
    // Takes the place of a type that could not be read, and keeps the types found up to that point
    // so they can still be inspected.
    LUAU_AST_KIND(TypeError)
    AstTypeError(const Location& locationArg, const AstArray<AstType*>& typesArg, bool isMissingArg,
                 unsigned messageIndexArg)
        : AstType(ClassIndex, locationArg), types(typesArg), isMissing(isMissingArg), messageIndex(messageIndexArg) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
    bool isMissing;
    unsigned messageIndex;
};

class AstTypePackExplicit : public AstTypePack {
public:
    // A pack written out in parentheses, such as (number, string). Its list may itself end in
    // another pack through tailType.
    LUAU_AST_KIND(TypePackExplicit)
    AstTypePackExplicit(const Location& locationArg, const AstTypeList& typeListArg)
        : AstTypePack(ClassIndex, locationArg), typeList(typeListArg) {}
    void visit(AstVisitor* visitor) override;
    AstTypeList typeList;
};

class AstTypePackVariadic : public AstTypePack {
public:
    // The form ...T: any number of values, each of the same type variadicType.
    LUAU_AST_KIND(TypePackVariadic)
    AstTypePackVariadic(const Location& locationArg, AstType* variadicTypeArg)
        : AstTypePack(ClassIndex, locationArg), variadicType(variadicTypeArg) {}
    void visit(AstVisitor* visitor) override;
    AstType* variadicType;
};

class AstTypePackGeneric : public AstTypePack {
public:
    // The form T...: refers by name to a pack parameter declared in an AstGenericTypePack.
    LUAU_AST_KIND(TypePackGeneric)
    AstTypePackGeneric(const Location& locationArg, AstName name)
        : AstTypePack(ClassIndex, locationArg), genericName(name) {}
    void visit(AstVisitor* visitor) override;
    AstName genericName;
};

#undef LUAU_AST_KIND

// Walks the tree: each node calls the `visit` overload of its own kind and, when that returns
// true, walks its children in source order. Every overload falls back to the one of its
// category (expression, statement, type) and then to `visit(AstNode*)`, which returns true.
// Type annotations are not entered unless a visitor overrides `visit(AstType*)`.
class AstVisitor {
public:
    virtual ~AstVisitor() = default;

    // Last stop for expressions and statements. Overriding just this one observes every such node
    // that has no more specific override.
    virtual bool visit(AstNode*) { return true; }

    // The cast picks the overload by static type; without it the call would select this same
    // function and recurse for ever. For a call node the chain is visit(AstExprCall*),
    // visit(AstExpr*), visit(AstNode*), and since each step is virtual an override at any level
    // takes effect. A subclass that overrides one overload hides the others by name, so calling
    // them through the subclass needs a using declaration.
    virtual bool visit(AstExpr* node) { return visit(static_cast<AstNode*>(node)); }
    virtual bool visit(AstExprGroup* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprConstantNil* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprConstantBool* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprConstantNumber* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprConstantString* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprLocal* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprGlobal* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprVarargs* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprCall* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprIndexName* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprIndexExpr* node) { return visit(static_cast<AstExpr*>(node)); }
    // Returning false from an override keeps the walk out of nested functions, which suits a pass
    // that treats one function at a time.
    virtual bool visit(AstExprFunction* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprTable* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprUnary* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprBinary* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprTypeAssertion* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprIfElse* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprInterpString* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprError* node) { return visit(static_cast<AstExpr*>(node)); }

    // Catches each statement without an override of its own. Blocks are statements too, so
    // returning false here also stops the walk from reaching what they contain.
    virtual bool visit(AstStat* node) { return visit(static_cast<AstNode*>(node)); }
    virtual bool visit(AstStatBlock* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatIf* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatWhile* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatRepeat* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatBreak* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatContinue* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatReturn* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatExpr* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatLocal* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatFor* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatForIn* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatAssign* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatCompoundAssign* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatFunction* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatLocalFunction* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatTypeAlias* node) { return visit(static_cast<AstStat*>(node)); }
    virtual bool visit(AstStatError* node) { return visit(static_cast<AstStat*>(node)); }

    // Ends the chain by itself and does not go on to visit(AstNode*), so an override of that one
    // does not see types. To enter annotations, override this to return true.
    virtual bool visit(AstType*) { return false; }
    virtual bool visit(AstTypeReference* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeTable* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeFunction* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeTypeof* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeUnion* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeIntersection* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeOptional* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeSingletonBool* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeSingletonString* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeGroup* node) { return visit(static_cast<AstType*>(node)); }
    virtual bool visit(AstTypeError* node) { return visit(static_cast<AstType*>(node)); }

    // Separate from visit(AstType*): a visitor that wants packs as well as types has to override
    // both, or it will not enter T... and ...T parts.
    virtual bool visit(AstTypePack*) { return false; }
    virtual bool visit(AstTypePackExplicit* node) { return visit(static_cast<AstTypePack*>(node)); }
    virtual bool visit(AstTypePackVariadic* node) { return visit(static_cast<AstTypePack*>(node)); }
    virtual bool visit(AstTypePackGeneric* node) { return visit(static_cast<AstTypePack*>(node)); }
};

}  // namespace Luau
