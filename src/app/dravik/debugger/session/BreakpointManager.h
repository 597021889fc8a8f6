#pragma once
// The owner of every breakpoint the developer set: line breakpoints on script files and data
// breakpoints on variables, each with optional value and hit-count conditions. Every change
// keeps the game in step through the link (sent at once while a game is connected, else kept
// in the link's local list that travels in the next Hello) and is announced to the registered
// windows as a BreakpointEvent before the changing call returns. UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/debugger/protocol/Breakpoint.h"
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

class DomXMLFile;
class ScriptDebugInterface;

class BreakpointManager {
public:
    // Margin marker numbers of line breakpoints (7 is the execution point).
    enum Marker : uint32_t {
        MarkerEnabled = 1,
        MarkerDisabled = 2,
        MarkerSourceDiffers = 3,
        MarkerConditionEnabled = 4,
        MarkerConditionDisabled = 5,
        MarkerConditionSourceDiffers = 6,
    };

    // A breakpoint with what only the program knows of it. An entry owns its keys and value:
    // copies are deep, moves hand them over, destruction frees them.
    struct Entry : Breakpoint {
        std::string path;             // line breakpoints: absolute local path; empty for data
        uint32_t remoteChecksum = 0;  // the game's copy, from its script list; 0 until reported
        bool enabled = true;
        bool isShaderProgram = false;  // the path begins with "DPU:" (no file on disk)

        Entry() = default;
        Entry(const Entry& other);
        Entry(Entry&& other) noexcept;
        Entry& operator=(const Entry& other);
        Entry& operator=(Entry&& other) noexcept;
        ~Entry();
    };

    BreakpointManager() = default;
    BreakpointManager(const BreakpointManager&) = delete;
    BreakpointManager& operator=(const BreakpointManager&) = delete;

    static BreakpointManager& instance();

    void addListener(wxEvtHandler* window);
    void removeListener(wxEvtHandler* window);

    void addLineBreakpoint(const std::string& path, uint32_t line);
    // Takes ownership of the variable path.
    void addDataBreakpoint(ScriptKey variable);
    void removeBreakpoint(uint32_t id);
    void removeBreakpointsOfFile(const std::string& path);
    void toggleEnabled(uint32_t id);
    void enableBreakpoint(uint32_t id);
    void disableBreakpoint(uint32_t id);
    // The entry with the edited copy's id takes over every field; the copy's keys and value now
    // belong to the entry (the caller does not free them). Nothing happens for an unknown id
    // except that the copy's keys and value are freed.
    void updateBreakpoint(Breakpoint& edited);
    // Lines were inserted (delta > 0) or deleted (delta < 0) at line. An insertion that began at
    // the very start of line (atLineStart) took that line's own text down too, and its
    // breakpoint with it.
    void shiftLines(const std::string& path, uint32_t line, int32_t delta, bool atLineStart = false);
    void onFileSaved(const std::string& path);
    void setRemoteScripts(const std::vector<RemoteScript>& scripts);
    void removeAll();
    // Per-user project data: the keys below the root element "corvaneDebuggerProjectUserData".
    void load(DomXMLFile& document);
    void save(DomXMLFile& document);
    // HashUtil::computeChecksum of the file's bytes, computed once per modification time.
    uint32_t getFileChecksum(const std::string& path);

    void setInterface(ScriptDebugInterface* link) { link_ = link; }
    ScriptDebugInterface* getInterface() const { return link_; }
    void setConnected(bool connected) { connected_ = connected; }
    bool isConnected() const { return connected_; }

    const std::vector<Entry>& getEntries() const { return entries_; }
    // Null for an unknown id.
    const Entry* findEntry(uint32_t id) const;
    // The margin marker of a line breakpoint (Marker).
    uint32_t getMarker(const Entry& entry) const;

    // Sends the event to every registered window in registration order.
    void notifyListeners(wxEventType type, uint32_t id);

    // Session hooks. A game is connecting (just before its Hello) or connected: line breakpoints
    // whose file is gone (and shader-program breakpoints) are dropped everywhere, the game
    // included.
    void dropMissingFiles();
    // The game lost: remote checksums back to 0, enabled entries stored again for the next
    // Hello, the game's script list forgotten.
    void onDisconnected();
    // The game moved a breakpoint to another line (onto a line that already holds one of the
    // same file: the moved one is dropped everywhere).
    void onBreakpointMoved(uint32_t id, uint32_t line);

    // Key formats of the per-user data ("%s" the root element, "%u" the entry's index).
    static constexpr const char* userDataRoot = "corvaneDebuggerProjectUserData";

private:
    Entry* find(uint32_t id);
    size_t indexOf(uint32_t id) const;
    void tell(const Entry& entry);
    void eraseAt(size_t index);
    // Disable, tell, REMOVED, erase: how every breakpoint leaves the list.
    void removeAt(size_t index);
    static uint32_t nextId();

    ScriptDebugInterface* link_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<wxEvtHandler*> listeners_;
    std::map<std::string, uint32_t> remoteChecksums_;
    struct CachedChecksum {
        int64_t modificationTime = 0;
        uint32_t checksum = 0;
    };
    std::map<std::string, CachedChecksum> checksumCache_;
    bool connected_ = false;
};
