// Reading a palmtop appointment book into items and notes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "records/record.h"

namespace velmorak {

// The book being read.
extern ByteSource* inhandle;

// Reads the whole book at inhandle: one item per data record at the head of
// adb_records, one node per note record at the head of notes.
void convert_adb();
// Attaches the notes read so far to the items of `records` that name them,
// printing a warning for each note or item left without its partner.
void fixup_notes(RECORD records);

}  // namespace velmorak
