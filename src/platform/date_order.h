// The order of day and month in dates written with slashes. Outlook writes
// its dates in the short form of the computer's region settings, so an
// export made in Britain or France holds "21/04/2020" for 21 April; on this
// side the region is the locale's LC_TIME category.
#pragma once

namespace velmorak {

// True when the date format of the current LC_TIME locale puts the day
// before the month (en_GB, fr_FR, ...); false where it puts the month first,
// and in the C and POSIX locales. The program's entry sets LC_TIME from the
// environment; until then (in tests) the locale is C.
bool slash_dates_day_first();

// The same decision for a date format in the notation of strftime
// ("%d/%m/%y"): the day's conversion (%d or %e) stands before the month's
// (%m, %b, %B, %h).
bool day_before_month(const char* format);

}  // namespace velmorak
