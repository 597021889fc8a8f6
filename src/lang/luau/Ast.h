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

namespace Luau
{

class Allocator
{
public:
    Allocator() = default;
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator();

    void* allocate(size_t size);

    template<typename T, typename... Args>
    T* alloc(Args&&... args)
    {
        return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

private:
    struct Page
    {
        Page* next;
        size_t size;
        size_t used;
        alignas(std::max_align_t) unsigned char data[1];
    };
    Page* root = nullptr;
};

template<typename T>
struct AstArray
{
    T* data = nullptr;
    size_t size = 0;

    const T* begin() const { return data; }
    const T* end() const { return data + size; }
    T* begin() { return data; }
    T* end() { return data + size; }
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};

template<typename T>
AstArray<T> copyToArray(Allocator& allocator, const T* items, size_t count)
{
    AstArray<T> result;
    if (count == 0)
        return result;
    result.data = static_cast<T*>(allocator.allocate(sizeof(T) * count));
    for (size_t i = 0; i < count; ++i)
        new (&result.data[i]) T(items[i]);
    result.size = count;
    return result;
}

template<typename T>
AstArray<T> copyToArray(Allocator& allocator, const std::vector<T>& items)
{
    return copyToArray(allocator, items.data(), items.size());
}

// An interned identifier: equal names share one pointer, so comparison is by pointer.
struct AstName
{
    const char* value = nullptr;

    AstName() = default;
    explicit AstName(const char* value) : value(value) {}

    bool operator==(const AstName& rhs) const { return value == rhs.value; }
    bool operator!=(const AstName& rhs) const { return value != rhs.value; }
    bool operator==(const char* rhs) const { return value && rhs && std::strcmp(value, rhs) == 0; }
    bool operator!=(const char* rhs) const { return !(*this == rhs); }
    bool operator<(const AstName& rhs) const { return value && rhs.value ? std::strcmp(value, rhs.value) < 0 : value < rhs.value; }
};

struct AstNameHash
{
    size_t operator()(const AstName& n) const { return std::hash<const void*>()(n.value); }
};

class AstNameTable
{
public:
    explicit AstNameTable(Allocator& allocator) : allocator(allocator) {}

    AstName addStatic(const char* name);
    AstName getOrAdd(const char* name, size_t length);
    AstName getOrAdd(const char* name) { return getOrAdd(name, std::strlen(name)); }
    // The name when it was ever added, else an empty AstName.
    AstName get(const char* name) const;

private:
    Allocator& allocator;
    std::unordered_map<std::string_view, const char*> names;
};

enum class AstKind : unsigned char
{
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

class AstNode
{
public:
    AstNode(AstKind kind, const Location& location) : classIndex(kind), location(location) {}

    virtual void visit(AstVisitor* visitor) = 0;

    virtual AstExpr* asExpr() { return nullptr; }
    virtual AstStat* asStat() { return nullptr; }
    virtual AstType* asType() { return nullptr; }

    template<typename T>
    bool is() const
    {
        return classIndex == T::ClassIndex;
    }
    template<typename T>
    T* as()
    {
        return classIndex == T::ClassIndex ? static_cast<T*>(this) : nullptr;
    }
    template<typename T>
    const T* as() const
    {
        return classIndex == T::ClassIndex ? static_cast<const T*>(this) : nullptr;
    }

    AstKind classIndex;
    Location location;

protected:
    ~AstNode() = default;
};

#define LUAU_AST_KIND(Name) static constexpr AstKind ClassIndex = AstKind::Name;

class AstExpr : public AstNode
{
public:
    using AstNode::AstNode;
    AstExpr* asExpr() override { return this; }
};

class AstStat : public AstNode
{
public:
    using AstNode::AstNode;
    AstStat* asStat() override { return this; }

    bool hasSemicolon = false;
};

// A local variable, parameter, loop variable or implicit `self`. Not a node of the tree:
// declarations point at it and every use of it (`AstExprLocal`) refers to it.
struct AstLocal
{
    AstName name;
    Location location;
    AstLocal* shadow;  // the local of the same name this one hides, if any
    size_t functionDepth;
    size_t loopDepth;
    AstType* annotation;

    AstLocal(const AstName& name, const Location& location, AstLocal* shadow, size_t functionDepth, size_t loopDepth, AstType* annotation)
        : name(name), location(location), shadow(shadow), functionDepth(functionDepth), loopDepth(loopDepth), annotation(annotation)
    {
    }
};

struct AstTypeList
{
    AstArray<AstType*> types;
    AstTypePack* tailType = nullptr;  // null unless the list ends in a pack (`...T`, `T...`)
};

struct AstGenericType
{
    AstName name;
    Location location;
    AstType* defaultValue = nullptr;
};

struct AstGenericTypePack
{
    AstName name;
    Location location;
    AstTypePack* defaultValue = nullptr;
};

class AstStatBlock;

// ---- expressions ----

class AstExprGroup : public AstExpr
{
public:
    LUAU_AST_KIND(ExprGroup)
    AstExprGroup(const Location& location, AstExpr* expr) : AstExpr(ClassIndex, location), expr(expr) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstExprConstantNil : public AstExpr
{
public:
    LUAU_AST_KIND(ExprConstantNil)
    explicit AstExprConstantNil(const Location& location) : AstExpr(ClassIndex, location) {}
    void visit(AstVisitor* visitor) override;
};

class AstExprConstantBool : public AstExpr
{
public:
    LUAU_AST_KIND(ExprConstantBool)
    AstExprConstantBool(const Location& location, bool value) : AstExpr(ClassIndex, location), value(value) {}
    void visit(AstVisitor* visitor) override;
    bool value;
};

enum class ConstantNumberParseResult
{
    Ok,
    Imprecise,  // an integer literal beyond 2^53 loses precision
    Malformed,
};

class AstExprConstantNumber : public AstExpr
{
public:
    LUAU_AST_KIND(ExprConstantNumber)
    AstExprConstantNumber(const Location& location, double value, ConstantNumberParseResult parseResult = ConstantNumberParseResult::Ok)
        : AstExpr(ClassIndex, location), value(value), parseResult(parseResult)
    {
    }
    void visit(AstVisitor* visitor) override;
    double value;
    ConstantNumberParseResult parseResult;
};

class AstExprConstantString : public AstExpr
{
public:
    LUAU_AST_KIND(ExprConstantString)
    enum QuoteStyle
    {
        QuotedSimple,  // "..." or '...'
        QuotedRaw,     // [[...]]
        Unquoted,      // a back-tick string without interpolation
    };
    AstExprConstantString(const Location& location, const AstArray<char>& value, QuoteStyle quoteStyle)
        : AstExpr(ClassIndex, location), value(value), quoteStyle(quoteStyle)
    {
    }
    void visit(AstVisitor* visitor) override;
    std::string_view view() const { return std::string_view(value.data ? value.data : "", value.size); }
    AstArray<char> value;  // the decoded bytes; not NUL-terminated
    QuoteStyle quoteStyle;
};

class AstExprLocal : public AstExpr
{
public:
    LUAU_AST_KIND(ExprLocal)
    AstExprLocal(const Location& location, AstLocal* local, bool upvalue) : AstExpr(ClassIndex, location), local(local), upvalue(upvalue) {}
    void visit(AstVisitor* visitor) override;
    AstLocal* local;
    bool upvalue;  // the local belongs to an enclosing function
};

class AstExprGlobal : public AstExpr
{
public:
    LUAU_AST_KIND(ExprGlobal)
    AstExprGlobal(const Location& location, const AstName& name) : AstExpr(ClassIndex, location), name(name) {}
    void visit(AstVisitor* visitor) override;
    AstName name;
};

class AstExprVarargs : public AstExpr
{
public:
    LUAU_AST_KIND(ExprVarargs)
    explicit AstExprVarargs(const Location& location) : AstExpr(ClassIndex, location) {}
    void visit(AstVisitor* visitor) override;
};

class AstExprCall : public AstExpr
{
public:
    LUAU_AST_KIND(ExprCall)
    AstExprCall(const Location& location, AstExpr* func, const AstArray<AstExpr*>& args, bool self, const Location& argLocation)
        : AstExpr(ClassIndex, location), func(func), args(args), self(self), argLocation(argLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstExpr* func;
    AstArray<AstExpr*> args;
    bool self;  // a method call a:b(...); func is then the AstExprIndexName a:b
    Location argLocation;
};

class AstExprIndexName : public AstExpr
{
public:
    LUAU_AST_KIND(ExprIndexName)
    AstExprIndexName(const Location& location, AstExpr* expr, const AstName& index, const Location& indexLocation, const Position& opPosition, char op)
        : AstExpr(ClassIndex, location), expr(expr), index(index), indexLocation(indexLocation), opPosition(opPosition), op(op)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstName index;
    Location indexLocation;
    Position opPosition;
    char op;  // '.' or ':'
};

class AstExprIndexExpr : public AstExpr
{
public:
    LUAU_AST_KIND(ExprIndexExpr)
    AstExprIndexExpr(const Location& location, AstExpr* expr, AstExpr* index) : AstExpr(ClassIndex, location), expr(expr), index(index) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstExpr* index;
};

class AstExprFunction : public AstExpr
{
public:
    LUAU_AST_KIND(ExprFunction)
    AstExprFunction(const Location& location, const AstArray<AstGenericType>& generics, const AstArray<AstGenericTypePack>& genericPacks,
        AstLocal* self, const AstArray<AstLocal*>& args, bool vararg, const Location& varargLocation, AstStatBlock* body,
        size_t functionDepth, const AstName& debugname, const std::optional<AstTypeList>& returnAnnotation, AstTypePack* varargAnnotation,
        const std::optional<Location>& argLocation)
        : AstExpr(ClassIndex, location), generics(generics), genericPacks(genericPacks), self(self), args(args), returnAnnotation(returnAnnotation),
          vararg(vararg), varargLocation(varargLocation), varargAnnotation(varargAnnotation), body(body), functionDepth(functionDepth),
          debugname(debugname), argLocation(argLocation)
    {
    }
    void visit(AstVisitor* visitor) override;

    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstLocal* self;  // the implicit `self` of `function a:b()`, else null
    AstArray<AstLocal*> args;
    std::optional<AstTypeList> returnAnnotation;
    bool vararg;
    Location varargLocation;
    AstTypePack* varargAnnotation;
    AstStatBlock* body;
    size_t functionDepth;
    AstName debugname;
    std::optional<Location> argLocation;
    bool hasEnd = true;
};

class AstExprTable : public AstExpr
{
public:
    LUAU_AST_KIND(ExprTable)
    struct Item
    {
        enum Kind
        {
            List,     // a
            Record,   // name = a (key is the name as a constant string)
            General,  // [key] = a
        };
        Kind kind;
        AstExpr* key;  // null for List
        AstExpr* value;
    };
    AstExprTable(const Location& location, const AstArray<Item>& items) : AstExpr(ClassIndex, location), items(items) {}
    void visit(AstVisitor* visitor) override;
    AstArray<Item> items;
};

class AstExprUnary : public AstExpr
{
public:
    LUAU_AST_KIND(ExprUnary)
    enum Op
    {
        Not,
        Minus,
        Len,
    };
    AstExprUnary(const Location& location, Op op, AstExpr* expr) : AstExpr(ClassIndex, location), op(op), expr(expr) {}
    void visit(AstVisitor* visitor) override;
    Op op;
    AstExpr* expr;
};

std::string toString(AstExprUnary::Op op);

class AstExprBinary : public AstExpr
{
public:
    LUAU_AST_KIND(ExprBinary)
    enum Op
    {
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
        Op__Count
    };
    AstExprBinary(const Location& location, Op op, AstExpr* left, AstExpr* right) : AstExpr(ClassIndex, location), op(op), left(left), right(right) {}
    void visit(AstVisitor* visitor) override;
    Op op;
    AstExpr* left;
    AstExpr* right;
};

std::string toString(AstExprBinary::Op op);

class AstExprTypeAssertion : public AstExpr
{
public:
    LUAU_AST_KIND(ExprTypeAssertion)
    AstExprTypeAssertion(const Location& location, AstExpr* expr, AstType* annotation) : AstExpr(ClassIndex, location), expr(expr), annotation(annotation) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
    AstType* annotation;
};

class AstExprIfElse : public AstExpr
{
public:
    LUAU_AST_KIND(ExprIfElse)
    AstExprIfElse(const Location& location, AstExpr* condition, bool hasThen, AstExpr* trueExpr, bool hasElse, AstExpr* falseExpr)
        : AstExpr(ClassIndex, location), condition(condition), hasThen(hasThen), trueExpr(trueExpr), hasElse(hasElse), falseExpr(falseExpr)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    bool hasThen;
    AstExpr* trueExpr;
    bool hasElse;
    AstExpr* falseExpr;
};

class AstExprInterpString : public AstExpr
{
public:
    LUAU_AST_KIND(ExprInterpString)
    AstExprInterpString(const Location& location, const AstArray<AstArray<char>>& strings, const AstArray<AstExpr*>& expressions)
        : AstExpr(ClassIndex, location), strings(strings), expressions(expressions)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstArray<char>> strings;  // one more than expressions: the text around each `{expr}`
    AstArray<AstExpr*> expressions;
};

class AstExprError : public AstExpr
{
public:
    LUAU_AST_KIND(ExprError)
    AstExprError(const Location& location, const AstArray<AstExpr*>& expressions, unsigned messageIndex)
        : AstExpr(ClassIndex, location), expressions(expressions), messageIndex(messageIndex)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> expressions;  // what was parsed before the error
    unsigned messageIndex;           // index into the parse errors
};

// ---- statements ----

class AstStatBlock : public AstStat
{
public:
    LUAU_AST_KIND(StatBlock)
    AstStatBlock(const Location& location, const AstArray<AstStat*>& body, bool hasEnd = true) : AstStat(ClassIndex, location), body(body), hasEnd(hasEnd) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstStat*> body;
    bool hasEnd;
};

class AstStatIf : public AstStat
{
public:
    LUAU_AST_KIND(StatIf)
    AstStatIf(const Location& location, AstExpr* condition, AstStatBlock* thenbody, AstStat* elsebody, const std::optional<Location>& thenLocation,
        const std::optional<Location>& elseLocation)
        : AstStat(ClassIndex, location), condition(condition), thenbody(thenbody), elsebody(elsebody), thenLocation(thenLocation), elseLocation(elseLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* thenbody;
    AstStat* elsebody;  // null, an AstStatBlock (else) or an AstStatIf (elseif)
    std::optional<Location> thenLocation;
    std::optional<Location> elseLocation;
};

class AstStatWhile : public AstStat
{
public:
    LUAU_AST_KIND(StatWhile)
    AstStatWhile(const Location& location, AstExpr* condition, AstStatBlock* body, bool hasDo, const Location& doLocation)
        : AstStat(ClassIndex, location), condition(condition), body(body), hasDo(hasDo), doLocation(doLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* body;
    bool hasDo;
    Location doLocation;
};

class AstStatRepeat : public AstStat
{
public:
    LUAU_AST_KIND(StatRepeat)
    AstStatRepeat(const Location& location, AstExpr* condition, AstStatBlock* body) : AstStat(ClassIndex, location), condition(condition), body(body) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* condition;
    AstStatBlock* body;
};

class AstStatBreak : public AstStat
{
public:
    LUAU_AST_KIND(StatBreak)
    explicit AstStatBreak(const Location& location) : AstStat(ClassIndex, location) {}
    void visit(AstVisitor* visitor) override;
};

class AstStatContinue : public AstStat
{
public:
    LUAU_AST_KIND(StatContinue)
    explicit AstStatContinue(const Location& location) : AstStat(ClassIndex, location) {}
    void visit(AstVisitor* visitor) override;
};

class AstStatReturn : public AstStat
{
public:
    LUAU_AST_KIND(StatReturn)
    AstStatReturn(const Location& location, const AstArray<AstExpr*>& list) : AstStat(ClassIndex, location), list(list) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> list;
};

class AstStatExpr : public AstStat
{
public:
    LUAU_AST_KIND(StatExpr)
    AstStatExpr(const Location& location, AstExpr* expr) : AstStat(ClassIndex, location), expr(expr) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstStatLocal : public AstStat
{
public:
    LUAU_AST_KIND(StatLocal)
    AstStatLocal(const Location& location, const AstArray<AstLocal*>& vars, const AstArray<AstExpr*>& values, const std::optional<Location>& equalsSignLocation)
        : AstStat(ClassIndex, location), vars(vars), values(values), equalsSignLocation(equalsSignLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    std::optional<Location> equalsSignLocation;
};

class AstStatFor : public AstStat
{
public:
    LUAU_AST_KIND(StatFor)
    AstStatFor(const Location& location, AstLocal* var, AstExpr* from, AstExpr* to, AstExpr* step, AstStatBlock* body, bool hasDo, const Location& doLocation)
        : AstStat(ClassIndex, location), var(var), from(from), to(to), step(step), body(body), hasDo(hasDo), doLocation(doLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstLocal* var;
    AstExpr* from;
    AstExpr* to;
    AstExpr* step;  // null when absent
    AstStatBlock* body;
    bool hasDo;
    Location doLocation;
};

class AstStatForIn : public AstStat
{
public:
    LUAU_AST_KIND(StatForIn)
    AstStatForIn(const Location& location, const AstArray<AstLocal*>& vars, const AstArray<AstExpr*>& values, AstStatBlock* body, bool hasIn,
        const Location& inLocation, bool hasDo, const Location& doLocation)
        : AstStat(ClassIndex, location), vars(vars), values(values), body(body), hasIn(hasIn), inLocation(inLocation), hasDo(hasDo), doLocation(doLocation)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatBlock* body;
    bool hasIn;
    Location inLocation;
    bool hasDo;
    Location doLocation;
};

class AstStatAssign : public AstStat
{
public:
    LUAU_AST_KIND(StatAssign)
    AstStatAssign(const Location& location, const AstArray<AstExpr*>& vars, const AstArray<AstExpr*>& values) : AstStat(ClassIndex, location), vars(vars), values(values) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> vars;
    AstArray<AstExpr*> values;
};

class AstStatCompoundAssign : public AstStat
{
public:
    LUAU_AST_KIND(StatCompoundAssign)
    AstStatCompoundAssign(const Location& location, AstExprBinary::Op op, AstExpr* var, AstExpr* value) : AstStat(ClassIndex, location), op(op), var(var), value(value) {}
    void visit(AstVisitor* visitor) override;
    AstExprBinary::Op op;
    AstExpr* var;
    AstExpr* value;
};

class AstStatFunction : public AstStat
{
public:
    LUAU_AST_KIND(StatFunction)
    AstStatFunction(const Location& location, AstExpr* name, AstExprFunction* func) : AstStat(ClassIndex, location), name(name), func(func) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* name;  // AstExprGlobal, AstExprLocal or a chain of AstExprIndexName
    AstExprFunction* func;
};

class AstStatLocalFunction : public AstStat
{
public:
    LUAU_AST_KIND(StatLocalFunction)
    AstStatLocalFunction(const Location& location, AstLocal* name, AstExprFunction* func) : AstStat(ClassIndex, location), name(name), func(func) {}
    void visit(AstVisitor* visitor) override;
    AstLocal* name;
    AstExprFunction* func;
};

class AstStatTypeAlias : public AstStat
{
public:
    LUAU_AST_KIND(StatTypeAlias)
    AstStatTypeAlias(const Location& location, const AstName& name, const Location& nameLocation, const AstArray<AstGenericType>& generics,
        const AstArray<AstGenericTypePack>& genericPacks, AstType* type, bool exported)
        : AstStat(ClassIndex, location), name(name), nameLocation(nameLocation), generics(generics), genericPacks(genericPacks), type(type), exported(exported)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstName name;
    Location nameLocation;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstType* type;
    bool exported;
};

class AstStatError : public AstStat
{
public:
    LUAU_AST_KIND(StatError)
    AstStatError(const Location& location, const AstArray<AstExpr*>& expressions, const AstArray<AstStat*>& statements, unsigned messageIndex)
        : AstStat(ClassIndex, location), expressions(expressions), statements(statements), messageIndex(messageIndex)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstExpr*> expressions;
    AstArray<AstStat*> statements;
    unsigned messageIndex;
};

// ---- type annotations (kept for later checking; the default walk does not enter them) ----

class AstType : public AstNode
{
public:
    using AstNode::AstNode;
    AstType* asType() override { return this; }
};

class AstTypePack : public AstNode
{
public:
    using AstNode::AstNode;
};

struct AstTypeOrPack
{
    AstType* type = nullptr;
    AstTypePack* typePack = nullptr;
};

class AstTypeReference : public AstType
{
public:
    LUAU_AST_KIND(TypeReference)
    AstTypeReference(const Location& location, std::optional<AstName> prefix, AstName name, std::optional<Location> prefixLocation, const Location& nameLocation,
        bool hasParameterList, const AstArray<AstTypeOrPack>& parameters)
        : AstType(ClassIndex, location), hasParameterList(hasParameterList), prefix(prefix), prefixLocation(prefixLocation), name(name), nameLocation(nameLocation),
          parameters(parameters)
    {
    }
    void visit(AstVisitor* visitor) override;
    bool hasParameterList;
    std::optional<AstName> prefix;  // module in `module.Type`
    std::optional<Location> prefixLocation;
    AstName name;
    Location nameLocation;
    AstArray<AstTypeOrPack> parameters;
};

struct AstTableProp
{
    AstName name;
    Location location;
    AstType* type;
};

struct AstTableIndexer
{
    AstType* indexType;
    AstType* resultType;
    Location location;
};

class AstTypeTable : public AstType
{
public:
    LUAU_AST_KIND(TypeTable)
    AstTypeTable(const Location& location, const AstArray<AstTableProp>& props, AstTableIndexer* indexer) : AstType(ClassIndex, location), props(props), indexer(indexer) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstTableProp> props;
    AstTableIndexer* indexer;
};

class AstTypeFunction : public AstType
{
public:
    LUAU_AST_KIND(TypeFunction)
    AstTypeFunction(const Location& location, const AstArray<AstGenericType>& generics, const AstArray<AstGenericTypePack>& genericPacks, const AstTypeList& argTypes,
        const AstArray<std::optional<AstTableProp>>& argNames, const AstTypeList& returnTypes)
        : AstType(ClassIndex, location), generics(generics), genericPacks(genericPacks), argTypes(argTypes), argNames(argNames), returnTypes(returnTypes)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstGenericType> generics;
    AstArray<AstGenericTypePack> genericPacks;
    AstTypeList argTypes;
    AstArray<std::optional<AstTableProp>> argNames;  // name and location of named arguments
    AstTypeList returnTypes;
};

class AstTypeTypeof : public AstType
{
public:
    LUAU_AST_KIND(TypeTypeof)
    AstTypeTypeof(const Location& location, AstExpr* expr) : AstType(ClassIndex, location), expr(expr) {}
    void visit(AstVisitor* visitor) override;
    AstExpr* expr;
};

class AstTypeUnion : public AstType
{
public:
    LUAU_AST_KIND(TypeUnion)
    AstTypeUnion(const Location& location, const AstArray<AstType*>& types) : AstType(ClassIndex, location), types(types) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
};

class AstTypeIntersection : public AstType
{
public:
    LUAU_AST_KIND(TypeIntersection)
    AstTypeIntersection(const Location& location, const AstArray<AstType*>& types) : AstType(ClassIndex, location), types(types) {}
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
};

// `T?`: kept as a node of its own so the source form survives; means T | nil.
class AstTypeOptional : public AstType
{
public:
    LUAU_AST_KIND(TypeOptional)
    AstTypeOptional(const Location& location, AstType* type) : AstType(ClassIndex, location), type(type) {}
    void visit(AstVisitor* visitor) override;
    AstType* type;
};

class AstTypeSingletonBool : public AstType
{
public:
    LUAU_AST_KIND(TypeSingletonBool)
    AstTypeSingletonBool(const Location& location, bool value) : AstType(ClassIndex, location), value(value) {}
    void visit(AstVisitor* visitor) override;
    bool value;
};

class AstTypeSingletonString : public AstType
{
public:
    LUAU_AST_KIND(TypeSingletonString)
    AstTypeSingletonString(const Location& location, const AstArray<char>& value) : AstType(ClassIndex, location), value(value) {}
    void visit(AstVisitor* visitor) override;
    AstArray<char> value;
};

class AstTypeGroup : public AstType
{
public:
    LUAU_AST_KIND(TypeGroup)
    AstTypeGroup(const Location& location, AstType* type) : AstType(ClassIndex, location), type(type) {}
    void visit(AstVisitor* visitor) override;
    AstType* type;
};

class AstTypeError : public AstType
{
public:
    LUAU_AST_KIND(TypeError)
    AstTypeError(const Location& location, const AstArray<AstType*>& types, bool isMissing, unsigned messageIndex)
        : AstType(ClassIndex, location), types(types), isMissing(isMissing), messageIndex(messageIndex)
    {
    }
    void visit(AstVisitor* visitor) override;
    AstArray<AstType*> types;
    bool isMissing;
    unsigned messageIndex;
};

class AstTypePackExplicit : public AstTypePack
{
public:
    LUAU_AST_KIND(TypePackExplicit)
    AstTypePackExplicit(const Location& location, const AstTypeList& typeList) : AstTypePack(ClassIndex, location), typeList(typeList) {}
    void visit(AstVisitor* visitor) override;
    AstTypeList typeList;
};

class AstTypePackVariadic : public AstTypePack
{
public:
    LUAU_AST_KIND(TypePackVariadic)
    AstTypePackVariadic(const Location& location, AstType* variadicType) : AstTypePack(ClassIndex, location), variadicType(variadicType) {}
    void visit(AstVisitor* visitor) override;
    AstType* variadicType;
};

class AstTypePackGeneric : public AstTypePack
{
public:
    LUAU_AST_KIND(TypePackGeneric)
    AstTypePackGeneric(const Location& location, AstName name) : AstTypePack(ClassIndex, location), genericName(name) {}
    void visit(AstVisitor* visitor) override;
    AstName genericName;
};

#undef LUAU_AST_KIND

// Walks the tree: each node calls the `visit` overload of its own kind and, when that returns
// true, walks its children in source order. Every overload falls back to the one of its
// category (expression, statement, type) and then to `visit(AstNode*)`, which returns true.
// Type annotations are not entered unless a visitor overrides `visit(AstType*)`.
class AstVisitor
{
public:
    virtual ~AstVisitor() = default;

    virtual bool visit(AstNode*) { return true; }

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
    virtual bool visit(AstExprFunction* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprTable* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprUnary* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprBinary* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprTypeAssertion* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprIfElse* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprInterpString* node) { return visit(static_cast<AstExpr*>(node)); }
    virtual bool visit(AstExprError* node) { return visit(static_cast<AstExpr*>(node)); }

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

    virtual bool visit(AstTypePack*) { return false; }
    virtual bool visit(AstTypePackExplicit* node) { return visit(static_cast<AstTypePack*>(node)); }
    virtual bool visit(AstTypePackVariadic* node) { return visit(static_cast<AstTypePack*>(node)); }
    virtual bool visit(AstTypePackGeneric* node) { return visit(static_cast<AstTypePack*>(node)); }
};

} // namespace Luau
