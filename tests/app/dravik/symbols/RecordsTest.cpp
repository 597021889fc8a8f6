// Lua symbol records and LuaDoc types, symbol paths, XML and shader symbol trees.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolPath.h"
#include "app/dravik/symbols/XmlSymbol.h"

using S = LuaSymbol;

namespace {

// Checks the symbol records that the other symbol code builds on: Lua type texts, the Lua, XML and
// shader trees, and the dotted paths made from text or from a tree. The tests build small trees by
// hand, with a root on the stack and children made with new, then compare look-ups, copies, merges
// and printed names. A child belongs to the tree it was added to; a test deletes only those it has
// taken out again. Two tests work on large scopes, one comparing look-ups with a plain walk after
// random changes, the other bounding their time.
struct TypeCase {
    const char* text;
    bool ok;
    // For a rejected text this is TYPE_ANY, not zero and not the bits read up to the error.
    uint16_t bits;
    // Names found before an error stay: "Vehicle|foo" is rejected but leaves "Vehicle".
    std::vector<std::string> classes;
    const char* printed;
};

// Makes a child and hangs it into the parent. The returned pointer stays good while the child
// lives, even after it moves to another parent.
LuaSymbol* add(LuaSymbol& parent, const char* name, uint16_t type, uint16_t flags) {
    auto* child = new LuaSymbol(name, type, flags, 0);
    parent.addChild(child);
    return child;
}

}  // namespace

TEST(LuaSymbolType, ParseAndPrintTable) {
    // '?' adds the optional bit and '|' the union bit. "nil" reads as any, so "any|nil" sets one
    // type bit twice and prints as "(any)". An unknown word counts as a class if it begins with an
    // upper-case ASCII letter and is an error otherwise. Printing puts plain types before classes:
    // "Vehicle|nil" gives "(any|Vehicle)".
    const TypeCase cases[] = {
        {"string?", true, S::TYPE_STRING | S::TYPE_OPTIONAL, {}, "string?"},
        {"Vehicle|nil", true, S::TYPE_TABLE | S::TYPE_ANY | S::TYPE_UNION, {"Vehicle"}, "(any|Vehicle)"},
        {"(integer|float)?",
         true,
         S::TYPE_INTEGER | S::TYPE_FLOAT | S::TYPE_UNION | S::TYPE_OPTIONAL,
         {},
         "(integer|float)?"},
        {"in teger", true, S::TYPE_INTEGER, {}, "integer"},
        {" \tnumber\n", true, S::TYPE_FLOAT, {}, "float"},
        {"array", true, S::TYPE_STRING, {}, "string"},
        {"byteArray", true, S::TYPE_BYTE_LIST, {}, "byteList"},
        {"intArray", true, S::TYPE_INTEGER_LIST, {}, "integerList"},
        {"floatArray", true, S::TYPE_FLOAT_LIST, {}, "floatList"},
        {"any|nil", true, S::TYPE_ANY | S::TYPE_UNION, {}, "(any)"},
        {"table", true, S::TYPE_TABLE, {}, "table"},
        {"Wheel|Vehicle", true, S::TYPE_TABLE | S::TYPE_UNION, {"Wheel", "Vehicle"}, "(Wheel|Vehicle)"},
        {"boolean|function|list|entityId",
         true,
         S::TYPE_BOOLEAN | S::TYPE_FUNCTION | S::TYPE_LIST | S::TYPE_ENTITY_ID | S::TYPE_UNION,
         {},
         "(boolean|function|list|entityId)"},
        {"vehicle", false, S::TYPE_ANY, {}, "any"},
        {"Vehicle|foo", false, S::TYPE_ANY, {"Vehicle"}, "any"},
        {"a||b", false, S::TYPE_ANY, {}, "any"},
        {"string|", false, S::TYPE_ANY, {}, "any"},
        {"   ", false, S::TYPE_ANY, {}, "any"},
        {"String", true, S::TYPE_TABLE, {"String"}, "String"},
        {"\xC3\x84pfel", false, S::TYPE_ANY, {}, "any"},  // a byte above 0x7F is no upper-case letter
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.text);
        LuaSymbol symbol;
        // Fills the bits with a value that no case expects, so the checks show that they are
        // written on success and on failure alike.
        symbol.typeBits = 0x7777;
        EXPECT_EQ(LuaSymbol::parseTypeString(c.text, symbol.typeBits, symbol.classNames), c.ok);
        EXPECT_EQ(symbol.typeBits, c.bits);
        EXPECT_EQ(symbol.classNames, c.classes);
        EXPECT_EQ(symbol.getTypeString(), c.printed);
        EXPECT_EQ(LuaSymbol::isValidTypeString(c.text), c.ok);
        if (c.ok) {
            // A text must match the record parsed from it even where it prints differently, as
            // "number" does, which comes out as "float".
            EXPECT_TRUE(symbol.matchesTypeString(c.text));
        }
    }
}

TEST(LuaSymbolType, EmptyTextLeavesOutputsAndPrintingEdges) {
    // An empty text differs from one of blanks: both are rejected, but blanks reset the bits to
    // any, while "" leaves both outputs as they were.
    uint16_t bits = S::TYPE_STRING;
    std::vector<std::string> names{"Keep"};
    EXPECT_FALSE(LuaSymbol::parseTypeString("", bits, names));
    EXPECT_EQ(bits, S::TYPE_STRING);
    EXPECT_EQ(names, std::vector<std::string>{"Keep"});

    LuaSymbol zero;
    zero.typeBits = 0;
    EXPECT_EQ(zero.getTypeString(), "any");

    LuaSymbol wheelFirst;
    ASSERT_TRUE(LuaSymbol::parseTypeString("Wheel|Vehicle", wheelFirst.typeBits, wheelFirst.classNames));
    // The order of the classes counts, so the same union written the other way round does not
    // match.
    EXPECT_FALSE(wheelFirst.matchesTypeString("Vehicle|Wheel"));

    // The binding-value constructor parses its type text; the category is not kept.
    LuaSymbol param("speed", "number?", "km/h", "Physics", S::SYMBOL_PARAMETER);
    EXPECT_EQ(param.typeBits, S::TYPE_FLOAT | S::TYPE_OPTIONAL);
    EXPECT_EQ(param.category, "");
    EXPECT_EQ(param.description, "km/h");
    // Parsing "" writes nothing, yet a parameter built without a type must still end up as any.
    LuaSymbol untyped("x", "", "", "", S::SYMBOL_PARAMETER);
    EXPECT_EQ(untyped.typeBits, S::TYPE_ANY);

    LuaSymbol cls;
    // A lower-case name is no class and leaves the type as it was.
    cls.setClassType("vehicle");
    EXPECT_EQ(cls.typeBits, S::TYPE_ANY);
    cls.setClassType("Vehicle");
    EXPECT_EQ(cls.typeBits, S::TYPE_TABLE);
    EXPECT_EQ(cls.classNames, std::vector<std::string>{"Vehicle"});
    // Only ASCII letters are folded; the two bytes of the non-ASCII letter stay as they are.
    EXPECT_EQ(LuaSymbol("MiXeD\xC3\x84", 0, 0, 0).lowerName, "mixed\xC3\x84");
}

TEST(LuaSymbolTree, FullNamesLookupsAndCopies) {
    // The root's name is no part of a full name: the table below it is "Vehicle", not "file.lua"
    // and "Vehicle".
    LuaSymbol root("file.lua", S::TYPE_ANY, S::SYMBOL_ROOT, 3);
    LuaSymbol* vehicle = add(root, "Vehicle", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    LuaSymbol* load = add(*vehicle, "load", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    load->position = 40;
    load->length = 12;
    LuaSymbol* create = add(*vehicle, "create", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    LuaSymbol* param = add(*load, "self", S::TYPE_ANY, S::SYMBOL_PARAMETER | S::SYMBOL_LOCAL);
    // This grandchild of "load" is there for the copy below, which must not take it along.
    add(*param, "deep", S::TYPE_ANY, S::SYMBOL_LOCAL);
    add(*load, "ok", S::TYPE_BOOLEAN, S::SYMBOL_RETURN);

    EXPECT_EQ(load->getFullName(), "Vehicle:load");
    EXPECT_EQ(create->getFullName(), "Vehicle.create");
    EXPECT_EQ(vehicle->getFullName(), "Vehicle");
    EXPECT_EQ(param->getFullName(), "Vehicle:load:self");
    EXPECT_TRUE(vehicle->isClassTable());

    std::vector<LuaSymbol*> found;
    // A mask of 0 collects nothing, whereas the same mask in findChildWithFlags accepts a child
    // with whatever flags.
    load->collectChildren(0, found);
    EXPECT_TRUE(found.empty());
    // One shared bit is enough: "self" is a parameter and a local, "ok" a result, so two children
    // are found.
    load->collectChildren(S::SYMBOL_RETURN | S::SYMBOL_PARAMETER, found);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(load->findChildWithFlags("ok", 0), load->children[1]);
    EXPECT_EQ(load->findChildWithFlags("ok", S::SYMBOL_PARAMETER), nullptr);
    EXPECT_EQ(vehicle->findChild("loa"), nullptr);

    LuaSymbol copy;
    // The file id belongs to the target and must survive the copy; "load" itself has 0.
    copy.fileId = 9;
    load->copyTo(copy);
    // The copy has no parent to take its class from, so copyTo notes the class name in the record,
    // and the full name is built from that.
    EXPECT_EQ(copy.classNames, std::vector<std::string>{"Vehicle"});
    EXPECT_EQ(copy.getFullName(), "Vehicle:load");
    EXPECT_EQ(copy.fileId, 9);
    EXPECT_EQ(copy.position, 40);
    EXPECT_EQ(copy.length, 12);
    EXPECT_EQ(copy.parent, nullptr);
    ASSERT_EQ(copy.children.size(), 2u);
    EXPECT_EQ(copy.children[0]->name, "self");
    EXPECT_EQ(copy.children[0]->parent, &copy);
    EXPECT_TRUE(copy.children[0]->children.empty());  // one level deep only

    LuaSymbol staticCopy;
    create->copyTo(staticCopy);
    // The static flag is copied as well, which keeps the '.' in place of ':'.
    EXPECT_EQ(staticCopy.getFullName(), "Vehicle.create");

    // A lower-case table is no class: no class name for its methods.
    LuaSymbol* helpers = add(root, "helpers", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    LuaSymbol* run = add(*helpers, "run", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    LuaSymbol plain;
    run->copyTo(plain);
    EXPECT_TRUE(plain.classNames.empty());
    EXPECT_EQ(plain.getFullName(), "run");

    // removeChild only detaches: the parent pointer becomes null and the record lives on, so it
    // has to be deleted here.
    vehicle->removeChild(create);
    EXPECT_EQ(create->parent, nullptr);
    EXPECT_EQ(vehicle->children.size(), 1u);
    delete create;
}

TEST(LuaSymbolTree, MergeChildrenMovesOnlyMissingLocals) {
    LuaSymbol target("t", S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    LuaSymbol source("s", S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    LuaSymbol* shared = add(target, "shared", S::TYPE_TABLE, S::SYMBOL_LOCAL);
    add(*shared, "a", S::TYPE_ANY, S::SYMBOL_LOCAL);
    LuaSymbol* sharedSrc = add(source, "shared", S::TYPE_TABLE, S::SYMBOL_LOCAL);
    add(*sharedSrc, "a", S::TYPE_ANY, S::SYMBOL_LOCAL);
    LuaSymbol* b = add(*sharedSrc, "b", S::TYPE_ANY, S::SYMBOL_LOCAL);
    b->position = 77;
    LuaSymbol* global = add(source, "g", S::TYPE_ANY, S::SYMBOL_GLOBAL);
    LuaSymbol* local1 = add(source, "l1", S::TYPE_ANY, S::SYMBOL_LOCAL);
    LuaSymbol* local2 = add(source, "l2", S::TYPE_ANY, S::SYMBOL_LOCAL);
    local1->position = 5;

    // Going from the last child to the first, "l2" and "l1" move over and "g" stays because it is
    // not local. "shared" exists on both sides, so its children are merged instead: "b" moves and
    // "a" stays behind.
    LuaSymbol::mergeChildren(&target, &source);

    ASSERT_EQ(source.children.size(), 2u);  // "shared" (merged) and the global stay
    EXPECT_EQ(source.children[1], global);
    ASSERT_EQ(target.children.size(), 3u);
    EXPECT_EQ(target.children[1], local2);  // visited from the last to the first
    EXPECT_EQ(target.children[2], local1);
    EXPECT_EQ(local1->parent, &target);
    // A moved child loses its position, here 5, and "b" below loses its 77.
    EXPECT_EQ(local1->position, -1);
    ASSERT_EQ(shared->children.size(), 2u);
    EXPECT_EQ(shared->children[1], b);
    EXPECT_EQ(b->position, -1);
    EXPECT_EQ(sharedSrc->children.size(), 1u);
}

namespace {

// The first child of that name whose flags share a bit with the mask (any with 0), by a plain
// walk of the children: what every look-up must answer.
const LuaSymbol* firstChild(const LuaSymbol& scope, const std::string& name, uint16_t mask) {
    // Deliberately free of any index, so it can serve as the yardstick for the look-ups under
    // test. Children of the same name are told apart by order alone.
    for (const LuaSymbol* child : scope.children)
        if (child->name == name && (mask == 0 || (child->flags & mask))) return child;
    return nullptr;
}

}  // namespace

// Scopes large enough to be looked up through an index, changed in every way the extraction and
// the cache reader change them: the first match in child order, with and without a flag mask,
// agrees with a plain walk after each change.
TEST(LuaSymbolTree, LookupsInALargeScopeFindTheFirstMatchAfterEveryChange) {
    // With a fixed seed each run draws the same numbers, so the step named in a failure can be
    // reached again.
    std::mt19937 random(20240611);
    LuaSymbol scope("scope", S::TYPE_TABLE, S::SYMBOL_GLOBAL, 0);
    // Few names, so that most have several children.
    auto nameOf = [](unsigned n) { return "name" + std::to_string(n % 97); };
    const uint16_t flagChoices[] = {S::SYMBOL_LOCAL, S::SYMBOL_GLOBAL, S::SYMBOL_RETURN,
                                    S::SYMBOL_GLOBAL | S::SYMBOL_STATIC};
    for (int i = 0; i < 300; ++i) add(scope, nameOf(random()).c_str(), S::TYPE_ANY, flagChoices[random() % 4]);

    for (int step = 0; step < 4000; ++step) {
        // The values 0 to 2 add a child and 3 to 7 change the scope in other ways. 8 and 9 change
        // nothing, so look-ups are also repeated on an untouched scope. The tests for an empty
        // scope keep the modulo from dividing by zero.
        const unsigned op = random() % 10;
        if (op < 3) {
            add(scope, nameOf(random()).c_str(), S::TYPE_ANY, flagChoices[random() % 4]);
        } else if (op == 3 && !scope.children.empty()) {
            LuaSymbol* child = scope.children[random() % scope.children.size()];
            scope.removeChild(child);
            delete child;
        } else if (op == 4 && !scope.children.empty()) {
            // Renaming leaves the child at its place, so it may become the first match for the new
            // name, and a later child may become the first for the old one.
            scope.children[random() % scope.children.size()]->setName(nameOf(random()));
        } else if (op == 5) {
            const std::string doomed = nameOf(random());
            // The children that match leave the scope with a null parent and pass to the caller,
            // who deletes them. The name may match none, in which case the scope stays as it was.
            for (LuaSymbol* child : scope.takeChildrenIf([&](const LuaSymbol* c) { return c->name == doomed; })) {
                EXPECT_EQ(child->parent, nullptr);
                delete child;
            }
        } else if (op == 6) {
            // Appended directly, as a reader filling a new record does.
            auto* child = new LuaSymbol(nameOf(random()), S::TYPE_ANY, S::SYMBOL_LOCAL, 0);
            // No method of the scope is called here, so the parent has to be set by hand, and the
            // next look-up must notice by itself that the list has grown.
            child->parent = &scope;
            scope.children.push_back(child);
        } else if (op == 7) {
            // Locals of another table move in: some are new, some merge into a child of their name.
            LuaSymbol source("source", S::TYPE_TABLE, S::SYMBOL_GLOBAL, 0);
            // One flag choice in four is a plain local, so about one of these five children can
            // move. Those that do not move remain in the source.
            for (int k = 0; k < 5; ++k) add(source, nameOf(random()).c_str(), S::TYPE_ANY, flagChoices[random() % 4]);
            LuaSymbol::mergeChildren(&scope, &source);
        }
        // Probe 0 asks for a name that no child has. Odd probes use no mask and even ones draw
        // one. A mask of two bits also accepts a child that has just one of them.
        for (int probe = 0; probe < 8; ++probe) {
            const std::string name = probe == 0 ? "absent" : nameOf(random());
            const uint16_t mask = probe % 2 ? 0 : flagChoices[random() % 4];
            ASSERT_EQ(scope.findChild(name), firstChild(scope, name, 0)) << "step " << step << " " << name;
            ASSERT_EQ(scope.findChildWithFlags(name, mask), firstChild(scope, name, mask))
                << "step " << step << " " << name << " mask " << mask;
        }
        // Additions, moves and direct appends must leave each child pointing back to this scope.
        for (const LuaSymbol* child : scope.children) ASSERT_EQ(child->parent, &scope);
    }
}

// A scope of 300,000 children, each looked up once: a walk of the children per look-up would
// compare names some 45 billion times; the bound only catches that.
TEST(LuaSymbolTree, LookupsInAHugeScopeAreNotWalks) {
    constexpr int count = 300000;
    LuaSymbol scope("scope", S::TYPE_TABLE, S::SYMBOL_ROOT, 0);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("global" + std::to_string(i));
        add(scope, names.back().c_str(), S::TYPE_ANY, S::SYMBOL_GLOBAL);
    }
    // The clock starts once the scope is filled, so it covers the look-ups and the building of an
    // index, but not the insertions.
    const auto start = std::chrono::steady_clock::now();
    // Starts with the last child, which a walk from the front would reach only after 299,999
    // others.
    for (int i = count; i-- > 0;) {
        ASSERT_EQ(scope.findChild(names[i]), scope.children[i]);
        ASSERT_EQ(scope.findChildWithFlags(names[i], S::SYMBOL_GLOBAL), scope.children[i]);
    }
    // This text begins each name but equals none, so a look-up by prefix would be caught.
    EXPECT_EQ(scope.findChild("global"), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SymbolPathTest, TextTable) {
    struct Case {
        const char* text;
        // Each separator is kept with the part in front of it, and the last part has 0. An empty
        // list stands for a rejected text.
        std::vector<SymbolPathPart> parts;
        const char* printed;
    };
    // An empty text still has one empty part, and a trailing dot adds one: "vehicle." gives
    // "vehicle" and "". An empty part at the front or in the middle, a leading digit or a
    // non-ASCII byte rejects the whole path.
    const Case cases[] = {
        {"", {{"", 0}}, ""},
        {"vehicle.motor:get", {{"vehicle", '.'}, {"motor", ':'}, {"get", 0}}, "vehicle.motor:get"},
        {"vehicle.", {{"vehicle", '.'}, {"", 0}}, "vehicle."},
        {"vehicle:motor", {{"vehicle", ':'}, {"motor", 0}}, "vehicle:motor"},
        {"_G.foo", {{"_G", '.'}, {"foo", 0}}, "_G.foo"},
        {"vehicle..motor", {}, ""},
        {".motor", {}, ""},
        {"vehicle.:motor", {}, ""},
        {"1vehicle.motor", {}, ""},
        {"vehicle.1motor", {}, ""},
        {"\xC3\xA9t\xC3\xA9", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SymbolPath path(c.text, 17);
        EXPECT_EQ(path.parts, c.parts);
        EXPECT_EQ(path.toString(), c.printed);
        // The position is kept even when the text is rejected.
        EXPECT_EQ(path.position, 17);
        EXPECT_EQ(path.argumentIndex, 0);
    }
    SymbolPath path("motor", 0);
    // The new part brings its own separator, so the parts after it need no change.
    path.insertPart(0, {"vehicle", '.'});
    EXPECT_EQ(path.toString(), "vehicle.motor");
}

TEST(SymbolPathTest, FromSymbols) {
    LuaSymbol root("f.lua", S::TYPE_ANY, S::SYMBOL_ROOT, 1);
    LuaSymbol* vehicle = add(root, "Vehicle", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    LuaSymbol* load = add(*vehicle, "load", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    LuaSymbol* dots = add(*load, "...", S::TYPE_ANY, S::SYMBOL_PARAMETER);
    EXPECT_EQ(SymbolPath(*vehicle).toString(), "Vehicle");
    SymbolPath method(*load);
    ASSERT_EQ(method.parts.size(), 2u);
    // The ':' comes from "load", which is not static, but is stored with "Vehicle". The root adds
    // no part.
    EXPECT_EQ(method.parts[0], (SymbolPathPart{"Vehicle", ':'}));
    EXPECT_EQ(method.parts[1], (SymbolPathPart{"load", 0}));
    // "..." is no valid part, and that empties the whole path, although its parents could be
    // written.
    EXPECT_TRUE(SymbolPath(*dots).empty());

    XmlSymbol doc("", XmlSymbol::XML_ROOT);
    auto* material = new XmlSymbol("material", XmlSymbol::XML_ELEMENT);
    doc.addChild(material, true);
    material->addChild(new XmlSymbol("texture", XmlSymbol::XML_ELEMENT), true);
    auto* second = new XmlSymbol("texture", XmlSymbol::XML_ELEMENT);
    material->addChild(second, true);
    auto* filename = new XmlSymbol("filename", XmlSymbol::XML_ATTRIBUTE);
    second->addChild(filename, false);
    auto* linear = new XmlSymbol("linear", XmlSymbol::XML_VALUE);
    filename->addChild(linear, false);
    // The second texture has the index 1 and is written as "texture(1)", while "material" has 0
    // and gets no number. '#' leads to an attribute.
    EXPECT_EQ(SymbolPath(*filename).toString(), "material.texture(1)#filename");
    SymbolPath value(*linear);
    ASSERT_EQ(value.parts.size(), 4u);
    // '>' leads from an attribute to its value and is kept with the attribute.
    EXPECT_EQ(value.parts[2], (SymbolPathPart{"filename", '>'}));
}

TEST(XmlSymbolTree, OccurrenceNamesAndLookups) {
    XmlSymbol node("n", XmlSymbol::XML_ELEMENT);
    auto* a0 = new XmlSymbol("a", XmlSymbol::XML_ELEMENT);
    auto* b = new XmlSymbol("b", XmlSymbol::XML_ELEMENT);
    auto* a1 = new XmlSymbol("a", XmlSymbol::XML_ELEMENT);
    // With true as second argument, addChild numbers the child among those of the same name: the
    // two "a" get 0 and 1, and "b" between them starts at 0 again.
    node.addChild(a0, true);
    node.addChild(b, true);
    node.addChild(a1, true);
    EXPECT_EQ(a0->index, 0);
    EXPECT_EQ(b->index, 0);
    EXPECT_EQ(a1->index, 1);
    EXPECT_EQ(node.findChild("a(1)"), a1);
    EXPECT_EQ(node.findChild("a(0)"), a0);
    EXPECT_EQ(node.findChild("a(2)"), nullptr);
    // A name without a number finds the first of its kind, just as "a(0)" does.
    EXPECT_EQ(node.findChild("a"), a0);
    EXPECT_EQ(node.findChild("a(x)"), a0);      // no digits read as 0
    EXPECT_EQ(node.findChild("a()"), nullptr);  // the search for "(" starts third from the end
    EXPECT_EQ(node.findChild(")"), nullptr);
    EXPECT_EQ(a1->getDisplayName(), "a(1)");
    EXPECT_EQ(a0->getDisplayName(), "a");
    auto* attr = new XmlSymbol("a", XmlSymbol::XML_ATTRIBUTE);
    node.addChild(attr, false);
    EXPECT_EQ(attr->getDisplayName(), "a");
    auto* required = new XmlSymbol("a", XmlSymbol::XML_ELEMENT | XmlSymbol::XML_REQUIRED);
    node.addChild(required, true);
    EXPECT_EQ(required->getDisplayName(), "a");  // kind must be exactly an element

    XmlSymbol wild("w", 0);
    auto* x = new XmlSymbol("x", 0);
    auto* star = new XmlSymbol("*", 0);
    wild.addChild(x, false);
    wild.addChild(star, false);
    EXPECT_EQ(wild.findChildOrWildcard("x"), x);
    // The wildcard answers only for a name that has no child of its own, such as "y".
    EXPECT_EQ(wild.findChildOrWildcard("y"), star);
}

TEST(XmlSymbolTree, TypeDefinitionLookupAndCopies) {
    XmlSymbol schema("", XmlSymbol::XML_ROOT);
    auto* type = new XmlSymbol("VehicleType", XmlSymbol::XML_TYPE);
    schema.addChild(type, false);
    auto* wheel = new XmlSymbol("wheel", XmlSymbol::XML_ELEMENT);
    type->addChild(wheel, false);
    auto* baseType = new XmlSymbol("BaseType", XmlSymbol::XML_TYPE);
    schema.addChild(baseType, false);
    baseType->addChild(new XmlSymbol("hidden", XmlSymbol::XML_ELEMENT), false);
    // Builds the chain vehicle, VehicleType, BaseType. An element also finds the children of its
    // type, but not those of the type that this one extends.
    type->typeDefinition = baseType;
    auto* element = new XmlSymbol("vehicle", XmlSymbol::XML_ELEMENT);
    element->typeDefinition = type;
    element->documentation = "A vehicle.";
    schema.addChild(element, false);
    EXPECT_EQ(element->findChild("wheel"), wheel);
    EXPECT_EQ(element->findChild("hidden"), nullptr);  // one level of type definition only

    XmlSymbol copy("", 0);
    element->copyTo(copy);
    EXPECT_EQ(copy.name, "vehicle");
    EXPECT_EQ(copy.documentation, "A vehicle.");
    ASSERT_NE(copy.typeDefinition, nullptr);
    // The copy gets types of its own, so it does not depend on the schema's records. The whole
    // chain is copied, unlike the look-up, which stops after one type; children are left out.
    EXPECT_NE(copy.typeDefinition, type);
    EXPECT_TRUE(copy.ownsTypeDefinition);
    EXPECT_EQ(copy.typeDefinition->name, "VehicleType");
    ASSERT_NE(copy.typeDefinition->typeDefinition, nullptr);
    EXPECT_EQ(copy.typeDefinition->typeDefinition->name, "BaseType");
    EXPECT_TRUE(copy.children.empty());

    // A type that extends itself (directly or through another) ends the copied chain.
    type->typeDefinition = type;
    XmlSymbol selfCopy("", 0);
    element->copyTo(selfCopy);
    ASSERT_NE(selfCopy.typeDefinition, nullptr);
    EXPECT_EQ(selfCopy.typeDefinition->typeDefinition, nullptr);
    type->typeDefinition = baseType;
    baseType->typeDefinition = type;
    XmlSymbol loopCopy("", 0);
    element->copyTo(loopCopy);
    ASSERT_NE(loopCopy.typeDefinition, nullptr);
    ASSERT_NE(loopCopy.typeDefinition->typeDefinition, nullptr);
    EXPECT_EQ(loopCopy.typeDefinition->typeDefinition->typeDefinition, nullptr);
    // Copying again replaces the private chain (the old one is freed, ASan checks).
    element->copyTo(loopCopy);
    // Opens the ring, so that the schema is left with a chain that ends at BaseType.
    baseType->typeDefinition = nullptr;
}

TEST(XmlSymbolTree, FilterPaths) {
    XmlSymbol root("", 0);
    XmlSymbol::addFilterPath(root, "*.*", false);
    // A dot separates the levels, and the text after ':' becomes the label of the last one. A new
    // path goes to the front, so "E" stands before the "*" added earlier.
    XmlSymbol::addFilterPath(root, "E.*:A", true);
    ASSERT_EQ(root.children.size(), 2u);
    XmlSymbol* e = root.children[0];
    EXPECT_EQ(e->name, "E");
    EXPECT_EQ(e->filterFlags, XmlSymbol::FILTER_COLLAPSED);
    // Filter nodes get no lower-case name.
    EXPECT_EQ(e->lowerName, "");
    ASSERT_EQ(e->children.size(), 1u);
    EXPECT_EQ(e->children[0]->name, "*");
    EXPECT_EQ(e->children[0]->documentation, "A");
    EXPECT_EQ(root.children[1]->name, "*");

    // The same path again reuses its nodes: the counts stay, and the label changes from "A" to
    // "B".
    XmlSymbol::addFilterPath(root, "E.*:B", true);
    EXPECT_EQ(root.children.size(), 2u);
    EXPECT_EQ(e->children.size(), 1u);
    EXPECT_EQ(e->children[0]->documentation, "B");

    XmlSymbol::addFilterPath(root, "F:L", false);
    XmlSymbol* f = root.children[0];
    EXPECT_EQ(f->documentation, "L");
    // Blanks around the parts are dropped, so " F . G " reaches the existing "F" and adds only "G"
    // below it.
    XmlSymbol::addFilterPath(root, " F . G ", false);
    EXPECT_EQ(f->documentation, "");  // the later line clears the label
    ASSERT_EQ(f->children.size(), 1u);
    EXPECT_EQ(f->children[0]->name, "G");
    // Both lines for "F" passed false, so the collapsed flag was not set.
    EXPECT_EQ(f->filterFlags, 0);
}

TEST(ShaderSymbolTree, FindAndCopy) {
    ShaderSymbol root;
    auto* fn = new ShaderSymbol("lerp3", "float3", ShaderSymbol::SHADER_EXPORTED | ShaderSymbol::SHADER_FUNCTION);
    fn->returnDescription = "mixed";
    fn->addChild(new ShaderSymbol("a", "float3", ShaderSymbol::SHADER_INPUT));
    root.addChild(fn);
    root.addChild(
        new ShaderSymbol("VS_INPUT", "insertPoint", ShaderSymbol::SHADER_EXPORTED | ShaderSymbol::SHADER_INSERT_POINT));
    // Here a mask of 0 finds nothing, unlike the Lua look-up, where it accepts a child with
    // whatever flags.
    EXPECT_EQ(root.findChild("lerp3", 0), nullptr);
    EXPECT_EQ(root.findChild("lerp3", ShaderSymbol::SHADER_FUNCTION), fn);
    // The name exists, but as an insert point, so the kind must share a bit with the mask too.
    EXPECT_EQ(root.findChild("VS_INPUT", ShaderSymbol::SHADER_FUNCTION), nullptr);
    ShaderSymbol copy;
    fn->copyTo(copy);
    EXPECT_EQ(copy.lowerName, "lerp3");
    EXPECT_EQ(copy.returnDescription, "mixed");
    ASSERT_EQ(copy.children.size(), 1u);
    // The parameter is copied as a record of its own and points to the new parent, so neither tree
    // refers to the other.
    EXPECT_NE(copy.children[0], fn->children[0]);
    EXPECT_EQ(copy.children[0]->parent, &copy);
    EXPECT_EQ(copy.children[0]->kind, ShaderSymbol::SHADER_INPUT);
}
