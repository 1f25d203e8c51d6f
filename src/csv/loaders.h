// Outlook calendar and task exports: telling them apart by their header, and
// turning their rows into items.
#pragma once

#include "platform/text_stream.h"
#include "records/record.h"

namespace velmorak {

// The export being read.
extern thread_local TextStream* fin;

// Reads the header line: 1 for a calendar export, 2 for a task export;
// anything else ends the run.
int determine_type(Store& store);
void load_new_appt_records(Store& store);
void load_new_todo_records(Store& store);
// A whole export at fin: its header, then the loader of its kind; the items
// go to the head of store.cal_records.
void load_export(Store& store);

}  // namespace velmorak
