#pragma once
// Records exchanged between the search engine, its matchers and the windows that ask for searches.

#include <cstdint>
#include <string>
#include <vector>

enum SearchMode : int32_t { Normal = 0, Extended = 1, RegularExpression = 2 };

enum SearchScope : int32_t {
    CurrentDocument = 0,
    EntireProject = 1,
    CurrentMod = 2,
    AllOpenDocuments = 3,
    CustomPath = 4
};

enum SearchOperation : int32_t { FindPrevious = 0, FindNext = 1, FindInFiles = 2, Replace = 3, ReplaceAll = 4 };

enum FileKind : int32_t { Lua = 1, Xml = 2, Scena = 4, Zip = 8 };

enum FileSource : int32_t { NotFound = 0, PlainFile = 1, OpenDocument = 2, ArchiveEntry = 3 };

struct SearchMatch {
    std::string path;
    std::string matchedText;
    std::string lineText;
    std::string replacement;
    int position = 0;
    int length = 0;
    int line = 0;
    // Byte offset within the line; for a find-files result, its ranking value.
    int column = 0;
    int fileKind = 0;
};

struct SearchFileEntry {
    FileSource source = NotFound;
    std::string path;
    std::string archivePath;
    std::string entryName;
    std::string text;
    bool isCurrent = false;
    int fileKind = 0;
};

struct IndexedFile {
    std::string path;
    std::string archivePath;
    std::string entryName;
};

struct SearchParameters {
    SearchMode mode = Normal;
    SearchScope scope = CurrentDocument;
    SearchOperation operation = FindPrevious;
    int32_t fileKinds = 0;
    std::string findText;
    std::string replaceText;
    std::string customPath;
    bool matchCase = false;
    bool wholeWord = false;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool inSelection = false;
    int rangeStart = 0;
    int rangeEnd = 0;

    // Matchers over one searched text (already lower-cased by the engine when the mode is not
    // RegularExpression and matchCase is off). They only append to `matches`.
    void findAll(const std::string& text, std::vector<SearchMatch>& matches) const;
    void findNext(const std::string& text, std::vector<SearchMatch>& matches) const;
    void findPrevious(const std::string& text, std::vector<SearchMatch>& matches) const;

    // The find text as searched: unescaped in Extended mode, lower-cased without matchCase
    // outside RegularExpression mode.
    std::string preparedFindText() const;
    std::string preparedReplaceText() const;
    // The find text a request is made for: the unescaped text in Extended mode.
    std::string effectiveFindText() const;
};

struct LineRecord {
    int line = 0;
    int start = 0;
    int end = 0;
    std::string text;
};

namespace SearchUtil {
std::string unescape(const std::string& text);
SearchMatch makeMatch(int position, int length, const std::string& text);
SearchMatch makeReplaceMatch(int position, int length, const std::string& text, const std::string& replacement);
void splitLines(const std::string& text, std::vector<LineRecord>& lines);
// Kind of a path from the text after its last '.', compared without case; true when not 0.
bool getFileKind(const std::string& path, int& kind);
int getFileKind(const std::string& path);
// Fills path, line, lineText, column and fileKind of matches found in `text`.
void completeMatches(const std::string& path, int fileKind, const std::string& text, std::vector<SearchMatch>& matches,
                     size_t first);
// "$&", "$1".."$99", "$$", "$`" and "$'" of an ECMAScript replacement pattern.
std::string formatReplacement(const std::string& pattern, const std::string& subject, size_t matchStart,
                              size_t matchLength, const std::vector<std::pair<size_t, size_t>>& groups);
}  // namespace SearchUtil
