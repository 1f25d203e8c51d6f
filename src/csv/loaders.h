// Outlook calendar and task exports: telling them apart by their header, and
// turning their rows into items.
#pragma once

#include "platform/text_stream.h"

namespace velmorak {

// The export being read.
extern TextStream* fin;

// Reads the header line: 1 for a calendar export, 2 for a task export;
// anything else ends the run.
int determine_type();
void load_new_appt_records();
void load_new_todo_records();
// A whole export at fin: its header, then the loader of its kind.
void load_export();

}  // namespace velmorak
