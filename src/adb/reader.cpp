// Placeholder until the book reader lands.
#include "adb/reader.h"

namespace velmorak {
ByteSource* inhandle = nullptr;
void convert_adb() {}
void fixup_notes(RECORD) {}
}  // namespace velmorak
