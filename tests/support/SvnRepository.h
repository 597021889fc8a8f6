#pragma once
// A real Subversion repository with working copies, made by the svn and svnadmin programs, for
// tests of code that drives svn.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace TestSupport {

// Runs svn or svnadmin with an argument vector (no shell); a failure is a test failure. Its output.
inline std::string svn(const std::vector<std::string>& arguments) {
    std::string output;
    EXPECT_EQ(testsupport::runProgram(arguments, output), 0) << output;
    return output;
}

// The repository dir/repo; the working copy dir/wc with `files` (path below wc, text) added and
// committed as revision 1; then a second working copy dir/wc2 of that revision.
inline void makeSvnRepository(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    svn({"svnadmin", "create", dir / "repo"});
    svn({"svn", "checkout", "-q", "file://" + dir / "repo", dir / "wc"});
    for (const auto& [path, text] : files) dir.write("wc/" + path, text);
    svn({"svn", "add", "-q", "--force", dir / "wc"});
    svn({"svn", "commit", "-q", "-m", "first", dir / "wc"});
    svn({"svn", "checkout", "-q", "file://" + dir / "repo", dir / "wc2"});
}

}  // namespace TestSupport
