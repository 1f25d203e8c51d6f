// Day or month first, from the locale's date format.
#include "platform/date_order.h"

#include <langinfo.h>

namespace velmorak {

bool slash_dates_day_first() { return day_before_month(nl_langinfo(D_FMT)); }

}  // namespace velmorak
