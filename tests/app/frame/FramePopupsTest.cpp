// The editors' information popups in the real frame with the popups fixture project (a script
// binding with class Vehicle and the global function f, two scripts, an XML document with its
// local schema).
#include "FrameTestSupport.h"

#include <mutex>

#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/SymbolDatabase.h"

namespace {

class FramePopupsTest : public FrameFixture {
protected:
    void TearDown() override {
        FrameFixture::TearDown();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
    }
    // Opens the frame with the fixture project; its binding becomes the engine API.
    void openFixture() {
        const std::string project = copyFixtureProject("popups");
        base = root + "popups/";
        openFrame();
        ASSERT_TRUE(frame->OpenProject(project));
        SymbolDatabase& db = SymbolDatabase::instance();
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.engineApiFile.globals && db.engineApiFile.globals->findChild("f");
        }));
    }
    std::string base;
};

}  // namespace

TEST_F(FramePopupsTest, TheFixtureBindingIsTheEngineApi) {
    openFixture();
    SymbolDatabase& db = SymbolDatabase::instance();
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    const LuaSymbol* f = db.engineApiFile.globals->findChild("f");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> parameters, returns;
    for (const LuaSymbol* child : f->children) {
        const std::string entry = child->getTypeString() + " " + child->name;
        if (child->flags & LuaSymbol::SYMBOL_PARAMETER) parameters.push_back(entry);
        if (child->flags & LuaSymbol::SYMBOL_RETURN) returns.push_back(entry);
    }
    EXPECT_EQ(parameters, (std::vector<std::string>{"string name", "float scale"}));
    EXPECT_EQ(returns, std::vector<std::string>{"integer count"});
    const LuaSymbol* vehicle = db.engineApiFile.globals->findChild("Vehicle");
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(vehicle->findChild("getPosition"), nullptr);
    ASSERT_NE(vehicle->findChild("getSpeed"), nullptr);
    EXPECT_TRUE(vehicle->findChild("new")->flags & LuaSymbol::SYMBOL_STATIC);
    EXPECT_FALSE(vehicle->findChild("getSpeed")->flags & LuaSymbol::SYMBOL_STATIC);
}
