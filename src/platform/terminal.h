// The system's part of the console: writing bytes to the two standard
// streams, and clearing the screen (declared in console.h).
#pragma once

#include <string_view>

namespace velmorak {

enum class Stream { out, err };

// Writes all of `text` to the stream; a broken stream is given up silently,
// since there is nowhere left to report it.
void write_stream(Stream stream, std::string_view text);

}  // namespace velmorak
