#pragma once
// Saving a whole file the way the editors do: through the core's one-step replacement (temporary
// file, checked writes, flushed, renamed), and never over a file marked read-only.

#include <cstddef>
#include <string>

namespace EditorFileUtil {

// Replaces the file at path (a symbolic link is followed, so the link stays a link) with size
// bytes of data. A destination whose permission bits allow nobody to write is refused, as the
// read-only attribute is elsewhere. On any failure the destination is unchanged, the temporary
// file is removed, false is returned and error (when given) says why.
[[nodiscard]] bool replaceContents(const std::string& path, const void* data, size_t size,
                                   std::string* error = nullptr);

}  // namespace EditorFileUtil
