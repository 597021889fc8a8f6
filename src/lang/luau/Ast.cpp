/*
 * Supplies the memory, the name storage, the operator texts and the tree walk of a Luau syntax
 * tree. Allocator hands out pieces of pages and frees them together when it is destroyed;
 * AstNameTable keeps its strings there, so names must not be used once that allocator is gone. The
 * visit methods share one pattern: a node offers itself to visitor->visit, and a node with
 * children goes on to them when the answer is true. Children call back into the same visitor,
 * which makes the walk depth-first with parents before children.
 */
#include "lang/luau/Ast.h"

#include <cstdlib>
#include <new>

namespace Luau {

// Frees the pages without running destructors of what was built in them, so objects that own
// memory elsewhere would leak it. next is read before free because it lives in the page itself.
Allocator::~Allocator() {
    while (root) {
        Page* next = root->next;
        std::free(root);
        root = next;
    }
}

void* Allocator::allocate(size_t size) {
    constexpr size_t align = alignof(std::max_align_t);
    // Rounds up to a multiple of align; with an align of 16, 20 becomes (20 + 15) & ~15 = 32. This
    // keeps root->used a multiple of align, so the next piece starts on a proper boundary too.
    size = (size + align - 1) & ~(align - 1);
    if (!root || root->used + size > root->size) {
        // A request above 16384 bytes gets a page of just its size. The new page becomes root, and
        // what was left of the previous one is not handed out any more.
        size_t pageSize = size > 16384 ? size : 16384;
        Page* page = static_cast<Page*>(std::malloc(offsetof(Page, data) + pageSize));
        // Thrown before root changes, so the page list stays intact.
        if (!page) throw std::bad_alloc();
        page->next = root;
        page->size = pageSize;
        page->used = 0;
        root = page;
    }
    void* result = root->data + root->used;
    root->used += size;
    return result;
}

AstName AstNameTable::addStatic(const char* name) { return getOrAdd(name); }

// Equal text yields the same stored pointer. The text need not end in a zero, since length
// decides; the stored copy gets one.
AstName AstNameTable::getOrAdd(const char* name, size_t length) {
    auto it = names.find(std::string_view(name, length));
    if (it != names.end()) return AstName(it->second);
    char* copy = static_cast<char*>(allocator.allocate(length + 1));
    std::memcpy(copy, name, length);
    copy[length] = 0;
    // The key views the copy and not the caller's buffer, which may be gone by the next lookup.
    // Pages do not move, so the view holds as long as the allocator lives.
    names.emplace(std::string_view(copy, length), copy);
    return AstName(copy);
}

// Looks up without adding; an unknown name gives a default AstName. Here name must be
// zero-terminated.
AstName AstNameTable::get(const char* name) const {
    auto it = names.find(std::string_view(name));
    return it == names.end() ? AstName() : AstName(it->second);
}

std::string toString(AstExprUnary::Op op) {
    switch (op) {
        case AstExprUnary::Not: return "not";
        case AstExprUnary::Minus: return "-";
        case AstExprUnary::Len: return "#";
    }
    // Reached when op holds none of the listed values.
    return "?";
}

std::string toString(AstExprBinary::Op op) {
    // op is the index, so the order here has to follow the Op enumeration, and a new operator
    // needs its text at the matching position. Index 4, for example, gives "//".
    static const char* const names[] = {"+",  "-",  "*", "/",  "//", "%",  "^",   "..",
                                        "~=", "==", "<", "<=", ">",  ">=", "and", "or"};
    return op >= 0 && op < AstExprBinary::Op__Count ? names[op] : "?";
}

namespace {
// A type list is not offered to the visitor as a node of its own; its types are walked in order,
// then the optional tail.
void visitTypeList(AstVisitor* visitor, const AstTypeList& list) {
    for (AstType* t : list.types) t->visit(visitor);
    if (list.tailType) list.tailType->visit(visitor);
}
}  // namespace

void AstExprGroup::visit(AstVisitor* visitor) {
    // A false answer skips the whole subtree below the node.
    if (visitor->visit(this)) expr->visit(visitor);
}
// A node without children has nothing to skip, so the visitor's answer is dropped.
void AstExprConstantNil::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprConstantBool::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprConstantNumber::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprConstantString::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprLocal::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprGlobal::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstExprVarargs::visit(AstVisitor* visitor) { visitor->visit(this); }

void AstExprCall::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        func->visit(visitor);
        for (AstExpr* arg : args) arg->visit(visitor);
    }
}

// Just the indexed expression is walked, whereas AstExprIndexExpr also walks its index, which is
// an expression there.
void AstExprIndexName::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) expr->visit(visitor);
}

void AstExprIndexExpr::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        expr->visit(visitor);
        index->visit(visitor);
    }
}

void AstExprFunction::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Parameters are not offered to the visitor, just their annotations; a visitor that needs
        // the AstLocal objects has to take them from the function node.
        for (AstLocal* arg : args)
            if (arg->annotation) arg->annotation->visit(visitor);
        if (varargAnnotation) varargAnnotation->visit(visitor);
        if (returnAnnotation) visitTypeList(visitor, *returnAnnotation);
        body->visit(visitor);
    }
}

void AstExprTable::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        for (const Item& item : items) {
            // The key may be null, while the value is required.
            if (item.key) item.key->visit(visitor);
            item.value->visit(visitor);
        }
    }
}

void AstExprUnary::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) expr->visit(visitor);
}

void AstExprBinary::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        left->visit(visitor);
        right->visit(visitor);
    }
}

void AstExprTypeAssertion::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Leads from an expression into a type, so a walk over expressions can meet type nodes
        // too.
        expr->visit(visitor);
        annotation->visit(visitor);
    }
}

void AstExprIfElse::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        condition->visit(visitor);
        trueExpr->visit(visitor);
        falseExpr->visit(visitor);
    }
}

void AstExprInterpString::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstExpr* e : expressions) e->visit(visitor);
}

void AstExprError::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstExpr* e : expressions) e->visit(visitor);
}

void AstStatBlock::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstStat* s : body) s->visit(visitor);
}

void AstStatIf::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        condition->visit(visitor);
        thenbody->visit(visitor);
        if (elsebody) elsebody->visit(visitor);
    }
}

void AstStatWhile::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        condition->visit(visitor);
        body->visit(visitor);
    }
}

void AstStatRepeat::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // The body comes first, as in the source. In Luau the until condition can see locals of
        // the body, so a visitor that tracks scopes needs this order.
        body->visit(visitor);
        condition->visit(visitor);
    }
}

void AstStatBreak::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstStatContinue::visit(AstVisitor* visitor) { visitor->visit(this); }

void AstStatReturn::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstExpr* e : list) e->visit(visitor);
}

void AstStatExpr::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) expr->visit(visitor);
}

void AstStatLocal::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Annotations come before the first value: "local a: T, b: U = x, y" is walked as T, U, x,
        // y.
        for (AstLocal* var : vars)
            if (var->annotation) var->annotation->visit(visitor);
        for (AstExpr* e : values) e->visit(visitor);
    }
}

void AstStatFor::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        if (var->annotation) var->annotation->visit(visitor);
        from->visit(visitor);
        to->visit(visitor);
        // The step is optional and may be null, unlike the two bounds.
        if (step) step->visit(visitor);
        body->visit(visitor);
    }
}

void AstStatForIn::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        for (AstLocal* var : vars)
            if (var->annotation) var->annotation->visit(visitor);
        for (AstExpr* e : values) e->visit(visitor);
        body->visit(visitor);
    }
}

void AstStatAssign::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Targets come before values, so "a, b = b, a" is walked as a, b, b, a.
        for (AstExpr* e : vars) e->visit(visitor);
        for (AstExpr* e : values) e->visit(visitor);
    }
}

void AstStatCompoundAssign::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        var->visit(visitor);
        value->visit(visitor);
    }
}

void AstStatFunction::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // The name is itself an expression, such as a.b, and is walked; AstStatLocalFunction walks
        // just its function.
        name->visit(visitor);
        func->visit(visitor);
    }
}

void AstStatLocalFunction::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) func->visit(visitor);
}

void AstStatTypeAlias::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) type->visit(visitor);
}

void AstStatError::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Grouped by kind, expressions first, which need not be their order in the source.
        for (AstExpr* e : expressions) e->visit(visitor);
        for (AstStat* s : statements) s->visit(visitor);
    }
}

void AstTypeReference::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (const AstTypeOrPack& p : parameters) {
            // A parameter holds a type or a type pack; type is tried first, and an entry with
            // neither is passed over.
            if (p.type)
                p.type->visit(visitor);
            else if (p.typePack)
                p.typePack->visit(visitor);
        }
}

void AstTypeTable::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Properties are walked before the optional indexer, wherever that stood in the source.
        for (const AstTableProp& prop : props) prop.type->visit(visitor);
        if (indexer) {
            indexer->indexType->visit(visitor);
            indexer->resultType->visit(visitor);
        }
    }
}

void AstTypeFunction::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) {
        // Both lists go through visitTypeList, so a tail of the arguments is seen before the first
        // return type.
        visitTypeList(visitor, argTypes);
        visitTypeList(visitor, returnTypes);
    }
}

void AstTypeTypeof::visit(AstVisitor* visitor) {
    // Leads from a type back to an expression, so a walk that began in an annotation can meet
    // expression nodes.
    if (visitor->visit(this)) expr->visit(visitor);
}

void AstTypeUnion::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstType* t : types) t->visit(visitor);
}

void AstTypeIntersection::visit(AstVisitor* visitor) {
    if (visitor->visit(this))
        for (AstType* t : types) t->visit(visitor);
}

void AstTypeOptional::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) type->visit(visitor);
}

void AstTypeSingletonBool::visit(AstVisitor* visitor) { visitor->visit(this); }
void AstTypeSingletonString::visit(AstVisitor* visitor) { visitor->visit(this); }

void AstTypeGroup::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) type->visit(visitor);
}

void AstTypeError::visit(AstVisitor* visitor) {
    // Types kept in an error node are walked like the members of a union, so a visitor still
    // reaches them.
    if (visitor->visit(this))
        for (AstType* t : types) t->visit(visitor);
}

void AstTypePackExplicit::visit(AstVisitor* visitor) {
    // Shares visitTypeList with function types, so the tail of the pack is included.
    if (visitor->visit(this)) visitTypeList(visitor, typeList);
}

void AstTypePackVariadic::visit(AstVisitor* visitor) {
    if (visitor->visit(this)) variadicType->visit(visitor);
}

void AstTypePackGeneric::visit(AstVisitor* visitor) { visitor->visit(this); }

}  // namespace Luau
