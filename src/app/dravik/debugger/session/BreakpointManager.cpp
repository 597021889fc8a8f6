/*
 * Holds the debugger's breakpoints, line breakpoints on files and data breakpoints on script
 * variables, and passes changes on to the debug link and to the registered windows. An edit
 * usually finds its entry, changes it, calls tell for the link and then notifyListeners for the
 * windows. With a game connected, tell speaks to the game; otherwise it updates the list stored in
 * the link, which the next game receives in its Hello. Each entry keeps the checksum of the local
 * file beside that of the game's script, so getMarker can show that the sources differ. load and
 * save exchange the list with a per-user XML document; ids are not stored there and are handed out
 * anew.
 */
#include "app/dravik/debugger/session/BreakpointManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <tinyxml2.h>

#include "app/dravik/debugger/ScriptDebugInterface.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/project/ProjectModel.h"
#include "base/FileUtil.h"
#include "base/HashUtil.h"
#include "base/StringUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/xml/DomXMLFile.h"

// ------------------------------------------------------------------ Entry

BreakpointManager::Entry::Entry(const Entry& other)
    : Breakpoint(other),
      path(other.path),
      remoteChecksum(other.remoteChecksum),
      enabled(other.enabled),
      isShaderProgram(other.isShaderProgram) {
    // The base copy leaves both entries pointing at the same key and value data. deepCopy gives
    // this entry its own, otherwise both destructors would release the same data.
    Breakpoint::deepCopy();
}

// The base move may leave the key and value handles in other, so they are reset below and the data
// has one owner.
BreakpointManager::Entry::Entry(Entry&& other) noexcept
    : Breakpoint(std::move(other)),
      path(std::move(other.path)),
      remoteChecksum(other.remoteChecksum),
      enabled(other.enabled),
      isShaderProgram(other.isShaderProgram) {
    // Overwritten with empty objects, not cleared: clear would release data that now belongs to
    // the new entry.
    other.variable = ScriptKey{};
    other.conditionVariable = ScriptKey{};
    other.conditionValue = ScriptValue{};
}

// Copies into a temporary first and then moves it in, so a copy that throws leaves this entry
// unchanged.
BreakpointManager::Entry& BreakpointManager::Entry::operator=(const Entry& other) {
    if (this != &other) {
        Entry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BreakpointManager::Entry& BreakpointManager::Entry::operator=(Entry&& other) noexcept {
    // Needed for self-assignment: the clear below would otherwise release the very data about to
    // be moved.
    if (this != &other) {
        // The base assignment overwrites the handles without releasing what they own, so the old
        // data has to go first.
        Breakpoint::clear();
        static_cast<Breakpoint&>(*this) = std::move(static_cast<Breakpoint&>(other));
        path = std::move(other.path);
        remoteChecksum = other.remoteChecksum;
        enabled = other.enabled;
        isShaderProgram = other.isShaderProgram;
        other.variable = ScriptKey{};
        other.conditionVariable = ScriptKey{};
        other.conditionValue = ScriptValue{};
    }
    return *this;
}

// Releases the keys and the condition value. Code that hands them to another owner must reset them
// in the source, or they are released twice.
BreakpointManager::Entry::~Entry() { Breakpoint::clear(); }

// ------------------------------------------------------------------ manager

namespace {
// Case-sensitive prefix test. The result is stored in the entry, where onFileSaved uses it to pass
// over shader programs.
bool isShaderProgramPath(const std::string& path) { return path.size() >= 4 && path.compare(0, 4, "DPU:") == 0; }

// A stored number: [0b|0o|0x]digits followed by the end of the text or a '.'; else 0.
uint32_t readUnsigned(const char* text) {
    // A missing attribute reads as 0, like a malformed one: "12" and "12.5" give 12, "12abc" gives
    // 0.
    if (!text) return 0;
    uint32_t value = 0;
    const char* end = StringUtil::parseUnsigned(text, value);
    return (*end == '\0' || *end == '.') ? value : 0;
}

// A condition's value type: 0 ("void", a test against nil) to 10; nothing for a text that holds no number.
std::optional<uint32_t> readValueType(const char* text) {
    if (!text) return std::nullopt;
    uint32_t value = 0;
    const char* end = StringUtil::parseUnsigned(text, value);
    // Unlike readUnsigned, this keeps "no number" apart from 0, because 0 is a valid type. "10" is
    // accepted as Float, while "11" and "abc" give nothing and the caller drops the condition.
    if (end == text || (*end != '\0' && *end != '.') || value > uint32_t(ScriptValueType::Float)) return std::nullopt;
    return value;
}

// Same rules as readUnsigned, but for signed text; load uses it for the hit count, which save
// writes as a signed number.
int32_t readSigned(const char* text) {
    if (!text) return 0;
    int32_t value = 0;
    const char* end = StringUtil::parseInt(text, value);
    return (*end == '\0' || *end == '.') ? value : 0;
}

// The format must hold one %s for the root and then one %u for the index. Index 2 with
// "%s.breakpoints.breakpoint(%u)#line" gives the root followed by
// ".breakpoints.breakpoint(2)#line". Longer results are cut at 255 characters.
std::string key(const char* format, uint32_t index) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, BreakpointManager::userDataRoot, index);
    return buffer;
}
}  // namespace

BreakpointManager& BreakpointManager::instance() {
    static BreakpointManager manager;
    return manager;
}

uint32_t BreakpointManager::nextId() {
    // One counter for the process: ids stay unique across managers and project switches.
    static uint32_t counter = 0;
    // The first id is 0, so 0 is a valid id. The 0 sent with EVT_BREAKPOINTS_RESET does not name a
    // breakpoint.
    return counter++;
}

// A window is held once, so registering it again does not make it receive events twice. The
// pointer is not owned: a window must call removeListener before it is destroyed.
void BreakpointManager::addListener(wxEvtHandler* window) {
    if (std::find(listeners_.begin(), listeners_.end(), window) == listeners_.end()) listeners_.push_back(window);
}

void BreakpointManager::removeListener(wxEvtHandler* window) {
    auto it = std::find(listeners_.begin(), listeners_.end(), window);
    if (it != listeners_.end()) listeners_.erase(it);
}

// Handlers run before this returns. Callers add an entry before announcing it and erase it only
// after announcing its removal, so a handler can look up the id in both cases.
void BreakpointManager::notifyListeners(wxEventType type, uint32_t id) {
    // A window may unregister while it handles the event: walk a copy.
    std::vector<wxEvtHandler*> windows = listeners_;
    for (wxEvtHandler* window : windows) {
        // A window that an earlier handler unregistered may already be gone, so the copy alone is
        // not enough. Windows registered during the walk get the next event, not this one.
        if (std::find(listeners_.begin(), listeners_.end(), window) == listeners_.end()) continue;
        // A new event for each window, so what one handler changes in it does not reach the next.
        BreakpointEvent event(type, 0);
        event.SetInt(int(id));
        event.breakpointId = int32_t(id);
        window->ProcessEvent(event);
    }
}

// Returns null for an unknown id. The pointer goes into entries_, so adding or erasing an entry
// can invalidate it.
BreakpointManager::Entry* BreakpointManager::find(uint32_t id) {
    for (Entry& entry : entries_)
        if (entry.id == id) return &entry;
    return nullptr;
}

const BreakpointManager::Entry* BreakpointManager::findEntry(uint32_t id) const {
    for (const Entry& entry : entries_)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Returns entries_.size() for an unknown id; callers compare against that before using the index.
size_t BreakpointManager::indexOf(uint32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return i;
    return entries_.size();
}

// Brings the link in line with the entry's current state, so callers change the entry first. A
// disabled breakpoint exists only in this list: it is taken out of the connected game or, without
// one, out of the link's stored list. Does nothing without a link.
void BreakpointManager::tell(const Entry& entry) {
    if (!link_) return;
    if (connected_) {
        if (entry.enabled)
            link_->setBreakpoint(entry);
        else
            link_->removeBreakpoint(entry.id);
    } else {
        if (entry.enabled)
            link_->storeBreakpoint(entry);
        else
            link_->forgetBreakpoint(entry.id);
    }
}

void BreakpointManager::eraseAt(size_t index) { entries_.erase(entries_.begin() + std::ptrdiff_t(index)); }

void BreakpointManager::removeAt(size_t index) {
    Entry& entry = entries_[index];
    // Clearing the flag makes tell take the removal branch.
    entry.enabled = false;
    tell(entry);
    // Sent while the entry still exists, so handlers can read its path and line. The reference
    // must not be used after eraseAt.
    notifyListeners(EVT_BREAKPOINT_REMOVED, entry.id);
    eraseAt(index);
}

uint32_t BreakpointManager::getMarker(const Entry& entry) const {
    // A checksum of 0 means unknown, so a difference is claimed only when both sides are known and
    // a game is connected.
    bool differs =
        connected_ && entry.checksum != 0 && entry.remoteChecksum != 0 && entry.checksum != entry.remoteChecksum;
    uint32_t marker = differs ? MarkerSourceDiffers : entry.enabled ? MarkerEnabled : MarkerDisabled;
    // The markers with a condition or hit count lie 3 above their plain counterparts; the marker
    // constants must keep that distance.
    if (entry.conditionComparator != BreakpointComparatorNone || entry.hitComparator != BreakpointComparatorNone)
        marker += 3;
    return marker;
}

void BreakpointManager::addLineBreakpoint(const std::string& path, uint32_t line) {
    // A second breakpoint on the same line of the same path is ignored without an event, and an
    // existing disabled one stays disabled.
    for (const Entry& entry : entries_)
        if (!entry.isData && entry.line == line && entry.path == path) return;
    Entry entry;
    entry.id = nextId();
    entry.isData = false;
    // Two names are kept: file is the path as the game knows it and path is the local one. The
    // remote checksums are looked up by file, local comparisons use path.
    entry.file = ProjectModel::instance().toGamePath(path);
    entry.line = line;
    entry.checksum = getFileChecksum(path);
    entry.path = path;
    if (connected_) {
        auto it = remoteChecksums_.find(entry.file);
        entry.remoteChecksum = it != remoteChecksums_.end() ? it->second : 0;
    }
    entry.enabled = true;
    entry.isShaderProgram = isShaderProgramPath(path);
    tell(entry);
    uint32_t id = entry.id;
    entries_.push_back(std::move(entry));
    notifyListeners(EVT_BREAKPOINT_ADDED, id);
}

// Takes ownership of variable in both outcomes: it moves into a new entry, or it is released when
// an equal one exists. The caller must not clear it afterwards.
void BreakpointManager::addDataBreakpoint(ScriptKey variable) {
    for (Entry& entry : entries_) {
        if (entry.isData && entry.variable.compare(variable, true) == 0) {
            // Adding a variable already in the list switches its breakpoint on again instead of
            // making a second one; its condition is kept.
            entry.enabled = true;
            tell(entry);
            variable.clear();
            notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
            return;
        }
    }
    Entry entry;
    entry.id = nextId();
    entry.isData = true;
    entry.variable = variable;  // taken over
    entry.enabled = true;
    tell(entry);
    uint32_t id = entry.id;
    entries_.push_back(std::move(entry));
    notifyListeners(EVT_BREAKPOINT_ADDED, id);
}

void BreakpointManager::removeBreakpoint(uint32_t id) {
    size_t index = indexOf(id);
    if (index < entries_.size()) removeAt(index);
}

void BreakpointManager::removeBreakpointsOfFile(const std::string& path) {
    // Walks from the end, so erasing entry i does not shift the entries still to be visited. Data
    // breakpoints have no file and stay.
    for (size_t i = entries_.size(); i-- > 0;)
        if (!entries_[i].isData && entries_[i].path == path) removeAt(i);
}

void BreakpointManager::toggleEnabled(uint32_t id) {
    Entry* entry = find(id);
    if (!entry) return;
    entry->enabled = !entry->enabled;
    tell(*entry);
    notifyListeners(EVT_BREAKPOINT_CHANGED, id);
}

void BreakpointManager::enableBreakpoint(uint32_t id) {
    Entry* entry = find(id);
    // No message and no event when the state already holds, unlike toggleEnabled, which always
    // changes it for a known id.
    if (!entry || entry->enabled) return;
    entry->enabled = true;
    tell(*entry);
    notifyListeners(EVT_BREAKPOINT_CHANGED, id);
}

void BreakpointManager::disableBreakpoint(uint32_t id) {
    Entry* entry = find(id);
    if (!entry || !entry->enabled) return;
    entry->enabled = false;
    tell(*entry);
    notifyListeners(EVT_BREAKPOINT_CHANGED, id);
}

// Replaces the base part of the entry with edited and takes over its keys and value. The path, the
// enabled flag and the remote checksum stay as they are. After the call edited owns nothing, even
// when the id is unknown.
void BreakpointManager::updateBreakpoint(Breakpoint& edited) {
    Entry* entry = find(edited.id);
    if (!entry) {
        edited.clear();
        return;
    }
    // Releases the old keys and value before the assignment overwrites them.
    entry->Breakpoint::clear();
    static_cast<Breakpoint&>(*entry) = edited;  // the keys and value now belong to the entry
    edited.variable = ScriptKey{};
    edited.conditionVariable = ScriptKey{};
    edited.conditionValue = ScriptValue{};
    tell(*entry);
    notifyListeners(EVT_BREAKPOINT_CHANGED, entry->id);
}

// Keeps line breakpoints on their text while the file is edited: a positive delta is the number of
// lines inserted at line, a negative one the number deleted after it.
void BreakpointManager::shiftLines(const std::string& path, uint32_t line, int32_t delta, bool atLineStart) {
    if (delta > 0) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            if (entry.isData || entry.path != path || entry.line < line || (entry.line == line && !atLineStart))
                continue;
            entry.line += uint32_t(delta);
            // Only the stored list is updated here. A connected game is not told of the shift; for
            // files other than shader programs, onFileSaved sends the entries again.
            if (!connected_ && entry.enabled && link_) link_->storeBreakpoint(entry);
            notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
        }
        return;
    }
    // Compared in 64 bits: a deletion near the end of the 32-bit range does not wrap.
    const uint64_t removed = uint64_t(-int64_t(delta));
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (entry.isData || entry.path != path || entry.line <= line) continue;
        if (uint64_t(entry.line) < uint64_t(line) + removed) {
            removeAt(i);
            continue;
        }
        entry.line -= uint32_t(removed);
        if (!connected_ && entry.enabled && link_) link_->storeBreakpoint(entry);
        notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
    }
}

void BreakpointManager::onFileSaved(const std::string& path) {
    // The file was just written: its time may not have moved (one-second clocks), so the cached
    // checksum is not trusted.
    checksumCache_.erase(path);
    uint32_t checksum = getFileChecksum(path);
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (entry.isData || entry.isShaderProgram || entry.path != path) continue;
        if (checksum == 0) {
            // Unreadable now: leave the game and the link too, not only the list.
            removeAt(i);
            continue;
        }
        // Must precede tell, which passes the entry with its checksum and current line to the
        // link.
        entry.checksum = checksum;
        tell(entry);
        notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
    }
}

// Merges the game's script list into the known checksums and fills in entries that have none yet.
// An entry that already has one keeps it until onDisconnected sets it back to 0.
void BreakpointManager::setRemoteScripts(const std::vector<RemoteScript>& scripts) {
    for (const RemoteScript& script : scripts) remoteChecksums_[script.name] = script.checksum;
    for (Entry& entry : entries_) {
        if (entry.remoteChecksum != 0) continue;
        auto it = remoteChecksums_.find(entry.file);
        if (it == remoteChecksums_.end()) continue;
        entry.remoteChecksum = it->second;
        notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
    }
}

void BreakpointManager::removeAll() {
    for (Entry& entry : entries_) {
        // Disabled entries are neither in the game nor in the link's stored list, so there is
        // nothing to take back for them.
        if (!entry.enabled) continue;
        entry.enabled = false;
        tell(entry);
    }
    entries_.clear();
    // One event for the whole list, sent after it is empty, in place of one removal event per
    // entry.
    notifyListeners(EVT_BREAKPOINTS_RESET, 0);
}

// Returns the checksum of the file's content, or 0 when it cannot be opened. The file is read
// again only when its modification time differs from the cached one.
uint32_t BreakpointManager::getFileChecksum(const std::string& path) {
    // Taken before reading: if the file changes meanwhile, the older time is cached and the next
    // call sees a newer one and reads again.
    int64_t modificationTime = FileUtil::getModificationTime(path);
    auto cached = checksumCache_.find(path);
    if (cached != checksumCache_.end() && cached->second.modificationTime == modificationTime)
        return cached->second.checksum;
    uint32_t checksum = 0;
    NativeFile file;
    if (file.open(path.c_str(), NativeFile::modeRead, false)) {
        std::vector<char> bytes;
        char buffer[65536];
        for (;;) {
            int32_t got = file.read(buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EIO) FileLoaderRegistry::instance().notifyIOError(path.c_str(), false);
                break;
            }
            if (got == 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        checksum = uint32_t(HashUtil::computeChecksum(bytes.data(), int32_t(bytes.size())));
    }
    // A failed open is cached as well, so 0 remains the answer until the modification time changes
    // or onFileSaved drops the cached item.
    checksumCache_[path] = CachedChecksum{modificationTime, checksum};
    return checksum;
}

void BreakpointManager::dropMissingFiles() {
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        // Type 1 is the same result load requires of a path before it accepts an entry.
        if (entry.isData || FileUtil::getPathType(entry.path) == 1) continue;
        // Out of the link's list before the Hello; from a game already told, taken back.
        if (link_) {
            // Unlike removeAt, this also clears the link's stored list while a game is connected,
            // so the entry cannot return with the next Hello.
            if (connected_) link_->removeBreakpoint(entry.id);
            link_->forgetBreakpoint(entry.id);
        }
        notifyListeners(EVT_BREAKPOINT_REMOVED, entry.id);
        eraseAt(i);
    }
}

void BreakpointManager::onDisconnected() {
    for (Entry& entry : entries_) {
        // The checksum described the game that has gone. Back at 0, it lets setRemoteScripts fill
        // in the value of the next game.
        entry.remoteChecksum = 0;
        notifyListeners(EVT_BREAKPOINT_CHANGED, entry.id);
    }
    // Calls storeBreakpoint directly instead of tell, so the enabled entries reach the stored list
    // whatever connected_ says at this moment.
    if (link_)
        for (const Entry& entry : entries_)
            if (entry.enabled) link_->storeBreakpoint(entry);
    remoteChecksums_.clear();
}

void BreakpointManager::onBreakpointMoved(uint32_t id, uint32_t line) {
    size_t index = indexOf(id);
    if (index == entries_.size()) return;
    const Entry& moved = entries_[index];
    for (const Entry& other : entries_) {
        if (other.id == id || other.isData || other.line != line || other.path != moved.path) continue;
        // Two breakpoints on one line: the moved one goes, in the game and the link too.
        if (link_) {
            link_->removeBreakpoint(id);
            link_->forgetBreakpoint(id);
        }
        notifyListeners(EVT_BREAKPOINT_REMOVED, id);
        // Erasing inside the loop ends the use of both the iterator and the reference moved, so
        // the return must follow at once.
        eraseAt(index);
        return;
    }
    entries_[index].line = line;
    notifyListeners(EVT_BREAKPOINT_CHANGED, id);
}

// ------------------------------------------------------------------ per-user data

void BreakpointManager::load(DomXMLFile& document) {
    // The children are counted first and then read by index. Loaded entries are appended; those
    // already in the list are not cleared here.
    uint32_t count = 0;
    {
        const char* attribute = nullptr;
        bool wildcard = false;
        std::string listPath = std::string(userDataRoot) + ".breakpoints";
        if (document.isLoaded()) {
            if (tinyxml2::XMLElement* list = document.resolvePath(listPath.c_str(), false, &attribute, &wildcard))
                for (tinyxml2::XMLElement* child = list->FirstChildElement(); child;
                     child = child->NextSiblingElement())
                    ++count;
        }
    }
    for (uint32_t j = 0; j < count; ++j) {
        Entry entry;
        entry.id = nextId();  // taken even when the entry is skipped
        entry.enabled = false;
        // The variable attribute decides the kind: with it the entry is a data breakpoint, without
        // it a filename is required.
        if (const char* variable = document.getValue(key("%s.breakpoints.breakpoint(%u)#variable", j).c_str())) {
            entry.isData = true;
            // When the text does not parse, the entry is skipped and its destructor releases
            // whatever was read into the key.
            if (!ScriptValueUtil::parsePath(variable, variable + std::strlen(variable), entry.variable)) continue;
        } else {
            const char* file = document.getValue(key("%s.breakpoints.breakpoint(%u)#filename", j).c_str());
            if (!file || FileUtil::getPathType(file) != 1) continue;
            entry.path = file;
            entry.file = ProjectModel::instance().toGamePath(entry.path);
            entry.checksum = getFileChecksum(entry.path);
            entry.isShaderProgram = isShaderProgramPath(entry.path);
            entry.line = readUnsigned(document.getValue(key("%s.breakpoints.breakpoint(%u)#line", j).c_str()));
        }
        const char* enabled = document.getValue(key("%s.breakpoints.breakpoint(%u)#enabled", j).c_str());
        // Anything but "true", in any case, leaves the breakpoint disabled, and so does a missing
        // attribute.
        entry.enabled = enabled && StringUtil::equalsNoCase(enabled, "true");

        bool elementExists = false;
        document.has(key("%s.breakpoints.breakpoint(%u).conditionExpr", j).c_str(), &elementExists);
        if (elementExists) {
            const std::optional<uint32_t> type =
                readValueType(document.getValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#type", j).c_str()));
            uint32_t comparator = readUnsigned(
                document.getValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#comparator", j).c_str()));
            const char* value = document.getValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#value", j).c_str());
            const char* variable =
                document.getValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#variable", j).c_str());
            // All four parts must be present and the comparator within 1 to 6. With a comparator
            // of 7 the condition is dropped, but the breakpoint itself is still loaded, without
            // it.
            if (type && comparator >= 1 && comparator <= 6 && value && variable) {
                ScriptKey conditionVariable;
                ScriptValue conditionValue;
                if (ScriptValueUtil::parsePath(variable, variable + std::strlen(variable), conditionVariable) &&
                    ScriptValueUtil::parseValue(value, ScriptValueType(*type), conditionValue)) {
                    // The entry takes over the data of both locals, so they are deliberately not
                    // cleared on this branch.
                    entry.conditionVariable = conditionVariable;
                    entry.conditionValue = conditionValue;
                    entry.conditionComparator = comparator;
                } else {
                    // A value that does not read back drops the condition whole.
                    conditionVariable.clear();
                    conditionValue.clear(true);
                }
            }
        }
        // Reset so that the answer for conditionExpr cannot pass for that of conditionHitCount.
        elementExists = false;
        document.has(key("%s.breakpoints.breakpoint(%u).conditionHitCount", j).c_str(), &elementExists);
        if (elementExists) {
            uint32_t comparator = readUnsigned(
                document.getValue(key("%s.breakpoints.breakpoint(%u).conditionHitCount#comparator", j).c_str()));
            if (comparator >= 1 && comparator <= 6) {
                entry.hitComparator = comparator;
                // Reverses the signed form used by save: a count of 4294967295 is written as -1,
                // and the cast turns -1 back into 4294967295.
                entry.hitCount = uint32_t(readSigned(
                    document.getValue(key("%s.breakpoints.breakpoint(%u).conditionHitCount#value", j).c_str())));
            }
        }
        // Not sent to a game connected now: the list reaches the next game in its Hello.
        if (entry.enabled && link_) link_->storeBreakpoint(entry);
        // The move leaves the local entry without keys, so its destructor at the end of this pass
        // releases nothing the list now owns.
        entries_.push_back(std::move(entry));
    }
    notifyListeners(EVT_BREAKPOINTS_RESET, 0);
}

// Writes the entries by their position in the list, in the layout load reads. Checksums are left
// out, since load computes them from the files.
void BreakpointManager::save(DomXMLFile& document) {
    char number[32];
    for (uint32_t i = 0; i < uint32_t(entries_.size()); ++i) {
        const Entry& entry = entries_[i];
        if (entry.isData) {
            document.setValue(key("%s.breakpoints.breakpoint(%u)#variable", i).c_str(),
                              ScriptValueUtil::keyToString(entry.variable, false).c_str());
        } else {
            document.setValue(key("%s.breakpoints.breakpoint(%u)#filename", i).c_str(), entry.path.c_str());
            std::snprintf(number, sizeof number, "%d", int32_t(entry.line));
            document.setValue(key("%s.breakpoints.breakpoint(%u)#line", i).c_str(), number);
        }
        document.setValue(key("%s.breakpoints.breakpoint(%u)#enabled", i).c_str(), entry.enabled ? "true" : "false");
        // The element is written only when a condition is set, because load takes its presence as
        // the sign that there is one.
        if (entry.conditionComparator != BreakpointComparatorNone) {
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#variable", i).c_str(),
                              ScriptValueUtil::keyToString(entry.conditionVariable, false).c_str());
            std::snprintf(number, sizeof number, "%d", int32_t(entry.conditionComparator));
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#comparator", i).c_str(), number);
            // The type is stored as its number, which readValueType checks on loading before the
            // value text is parsed by it.
            std::snprintf(number, sizeof number, "%d", int32_t(entry.conditionValue.type));
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#type", i).c_str(), number);
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionExpr#value", i).c_str(),
                              ScriptValueUtil::valueToString(entry.conditionValue).c_str());
        }
        if (entry.hitComparator != BreakpointComparatorNone) {
            std::snprintf(number, sizeof number, "%d", int32_t(entry.hitComparator));
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionHitCount#comparator", i).c_str(), number);
            std::snprintf(number, sizeof number, "%d", int32_t(entry.hitCount));
            document.setValue(key("%s.breakpoints.breakpoint(%u).conditionHitCount#value", i).c_str(), number);
        }
    }
}
