#pragma once
// Paths as the whole program writes them: UTF-8, '/' as separator, folders end with '/'.
// A path is absolute when it begins with '/', with a drive ("C:...") or with the two backslashes
// of a network path ("\\server/share/..."), the only backslashes a path keeps.

#include <string>
#include <string_view>

namespace PathUtil {

bool isAbsolute(std::string_view path);

// Folder of the running executable, ending with '/'; a final "x64" or "x86" folder is dropped.
bool getExecutableDir(std::string& out);
// The local application-data folder ($XDG_DATA_HOME, default ~/.local/share) when
// useLocalAppData is set, else the "My Games" folder of the documents folder; ends with '/'.
// The base folder is created when missing; "My Games" only when create is set.
bool getUserDataDir(std::string& out, bool useLocalAppData, bool create);
// Installation folder of the game (ends with '/'); out is left unchanged when none is known.
bool findGameInstallDir(std::string& out);

// Separator rules: '\' becomes '/', a leading "//" becomes two backslashes, "C:dir" gets '/'
// after the colon.
std::string getNormalizedSeparators(std::string_view path);
void normalizeSeparators(std::string& path);
// Separator rules, then every "folder/../" removed except after the first component of a
// relative path and after folders whose names begin with '.'.
void getCleanPath(std::string_view path, std::string& out);
void cleanPath(std::string& path);
// Removes every "folder/../" pair; false when a "../" cannot be resolved (path keeps the changes
// made so far).
bool collapseParentDirs(std::string& path);
// Lexical normal form: runs of separators collapsed, "." and resolvable ".." removed, no
// trailing '/'; "." for an empty result of a relative path.
void normalizePath(std::string_view path, std::string& out);

// Text before the last '/' (with it when withTrailingSlash); out is left unchanged when path has
// no '/'. The parent of "/name" is the root "/".
void getParentPath(std::string_view path, std::string& out, bool withTrailingSlash);
void getFileName(std::string_view path, std::string& out, bool keepExtension);
void getDirectory(std::string_view path, std::string& out);
// ".ext" of the last component, empty when it has none.
void getExtension(std::string_view path, std::string& out);
// Path without the text from its last '.' (anywhere in the path).
void removeExtension(std::string_view path, std::string& out);

void makeAbsolute(std::string_view baseDir, std::string_view relativePath, std::string& out);
// baseDir ends with '/'; comparePath is path in the form to compare (callers lower-case it and
// baseDir); the result keeps the letter case of path.
bool makeRelative(std::string_view baseDir, std::string_view comparePath, std::string_view path, std::string& out);
// Absolute form of the folder holding path (ending with '/'), against the working directory.
bool getAbsolutePath(std::string_view path, std::string& out);
// first + '/' + second with exactly one separator between them. An empty first gives second
// unchanged, so "/b" keeps its root.
std::string join(std::string_view first, std::string_view second);

}  // namespace PathUtil
