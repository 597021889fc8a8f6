#pragma once
// Saving a whole file without ever leaving it half written: the bytes go to a temporary file in
// the destination's folder, every write and the close are checked and the data is flushed to the
// disk, and only then is the temporary file renamed over the destination.

#include <cstddef>
#include <string>

namespace EditorFileUtil {

// Replaces the file at path (a symbolic link is followed, so the link stays a link) with size
// bytes of data. A destination whose permission bits allow nobody to write is refused, as the
// read-only attribute is elsewhere. On any failure the destination is unchanged, the temporary
// file is removed, false is returned and error (when given) says why.
[[nodiscard]] bool replaceContents(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

}  // namespace EditorFileUtil
