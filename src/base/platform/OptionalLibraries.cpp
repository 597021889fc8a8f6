/*
 * Binds two optional libraries at run time and publishes their entry points as function pointers
 * in two singletons. OptionalLibraries::load passes the program folder to both; each opens its
 * file, fills its pointers and then sets usable_, which callers test through isUsable() before
 * using a pointer. release clears the flag and the pointers before it closes the library. A failed
 * load is logged and leaves the manager not usable.
 */
#include "base/platform/OptionalLibraries.h"

#include "base/Log.h"
#include "base/PathUtil.h"

#include <dlfcn.h>

namespace {

std::string libraryPath(const std::string& folder, const char* fileName) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + fileName;
}

// Only an absolute path reaches the loader, so it never searches for the name.
void* openLibrary(const std::string& folder, const char* fileName) {
    std::string path = libraryPath(folder, fileName);
    // An empty folder leaves just the bare file name, which is refused here instead of being
    // passed to dlopen.
    if (path.empty() || path[0] != '/') return nullptr;
    // RTLD_NOW makes unresolved symbols fail at this point, not at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of others loaded later.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Function is deduced from the pointer passed as out, so that member's declared type alone fixes
// the call signature; dlsym cannot check it.
template <typename Function>
bool lookUp(void* handle, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(handle, name));
    return out != nullptr;
}

}  // namespace

VEVAModuleManager& VEVAModuleManager::instance() {
    static VEVAModuleManager manager;
    return manager;
}

void VEVAModuleManager::load(const std::string& programFolder) {
    if (isUsable()) return;
    handle_ = openLibrary(programFolder, fileName);
    if (!handle_) {
        LOG_ERROR("[VEVAModuleManager] Failed to load VEVA.dll\n");
        return;
    }
    // Every entry point is looked up, also after one is missing.
    bool all = lookUp(handle_, "VEVACompressStream", compressStream);
    // lookUp stands left of && because "all && lookUp(...)" would skip the call once all is false.
    all = lookUp(handle_, "VEVADecompressStream", decompressStream) && all;
    all = lookUp(handle_, "VEVACreateLinearTexture", createLinearTexture) && all;
    all = lookUp(handle_, "VEVATileTexture", tileTexture) && all;
    all = lookUp(handle_, "VEVADetileTexture", detileTexture) && all;
    all = lookUp(handle_, "VEVACreateBuffer", createBuffer) && all;
    all = lookUp(handle_, "VEVAFreeResource", freeResource) && all;
    // The release store comes after the pointers are written and pairs with the acquire load in
    // isUsable(): a thread that sees true also sees the pointers.
    usable_.store(all, std::memory_order_release);
    if (!all) LOG_ERROR("[VEVAModuleManager] Failed to get API function ptr from VEVA.dll\n");
}

void VEVAModuleManager::release() {
    if (!isUsable()) return;
    usable_.store(false, std::memory_order_release);
    compressStream = nullptr;
    decompressStream = nullptr;
    createLinearTexture = nullptr;
    tileTexture = nullptr;
    detileTexture = nullptr;
    createBuffer = nullptr;
    freeResource = nullptr;
    dlclose(handle_);
    handle_ = nullptr;
}

DirectStorage& DirectStorage::instance() {
    static DirectStorage storage;
    return storage;
}

void DirectStorage::load(const std::string& programFolder) {
    if (isUsable()) return;
    handle_ = openLibrary(programFolder, fileName);
    if (!handle_) {
        LOG_ERROR("[DirectStorage] Failed to load dstorage.dll\n");
        return;
    }
    bool all = lookUp(handle_, "DStorageGetFactory", getFactory);
    all = lookUp(handle_, "DStorageSetConfiguration1", setConfiguration1) && all;
    all = lookUp(handle_, "DStorageCreateCompressionCodec", createCompressionCodec) && all;
    usable_.store(all, std::memory_order_release);
    if (!all) LOG_ERROR("[DirectStorage] Failed to get API function ptr from dstorage.dll\n");
}

void DirectStorage::release() {
    if (!isUsable()) return;
    // The flag falls first and dlclose comes last, so no pointer kept here outlives the code it
    // points to.
    usable_.store(false, std::memory_order_release);
    getFactory = nullptr;
    setConfiguration1 = nullptr;
    createCompressionCodec = nullptr;
    dlclose(handle_);
    handle_ = nullptr;
}

namespace OptionalLibraries {

void load() {
    std::string folder;
    PathUtil::getExecutableDir(folder);  // without a folder both load messages are logged
    load(folder);
}

void load(const std::string& programFolder) {
    VEVAModuleManager::instance().load(programFolder);
    DirectStorage::instance().load(programFolder);
}

void release() {
    // Reverse of the load order.
    DirectStorage::instance().release();
    VEVAModuleManager::instance().release();
}

}  // namespace OptionalLibraries
