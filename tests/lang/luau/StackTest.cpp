// The analysis worker runs the front end on a thread with a 1 MiB stack. The deepest trees the
// parser accepts must parse, lint and walk in half of that.

#include "lang/luau/Frontend.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

using namespace Luau;

namespace
{

void runWithStack(size_t stackSize, const std::function<void()>& fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    auto call = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

struct Walker : AstVisitor
{
    size_t nodes = 0;
    bool visit(AstNode*) override
    {
        ++nodes;
        return true;
    }
    bool visit(AstType*) override
    {
        ++nodes;
        return true;
    }
};

} // namespace

TEST(LuauStack, DeepestAcceptedTreesFitInHalfTheWorkerStack)
{
    // shapes at (or just under) the limits; each must parse without error
    const std::string texts[] = {
        "x = " + repeat("(", 197) + "1" + repeat(")", 197),
        repeat("do ", 198) + repeat(" end", 198),
        "x = " + repeat("a .. ", 197) + "a",
        "x = " + repeat("not ", 196) + "a",
        "x = " + repeat("function() return ", 65) + "1" + repeat(" end", 65),
        "x = " + repeat("{", 196) + repeat("}", 196),
        "x = a" + repeat(" + a", 990),
        "x = a" + repeat(".b", 990),
        "x = a" + repeat("()", 990),
        "if a then " + repeat("elseif a then ", 990) + "end",
        "x = " + repeat("f(", 196) + repeat(")", 196),
        "x = " + repeat("a[", 196) + "1" + repeat("]", 196),
        "local t: " + repeat("{", 90) + "number" + repeat("}", 90),
    };
    for (const std::string& text : texts)
    {
        bool ok = false;
        runWithStack(512 * 1024, [&] {
            Allocator allocator;
            AstNameTable names(allocator);
            ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
            if (!r.errors.empty())
                return;
            Walker w;
            r.root->visit(&w);
            LintOptions all;
            all.warningMask = ~0ull;
            lint(r.root, names, r.hotcomments, all);
            ok = true;
        });
        EXPECT_TRUE(ok) << text.substr(0, 30) << "..." << text.substr(text.size() - 30);
    }
}
