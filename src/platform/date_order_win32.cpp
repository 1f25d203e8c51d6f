// Day or month first, from the short date format of the user's region
// settings in Windows: the very format that Outlook writes its dates in.
#include "platform/date_order.h"

#include <windows.h>

namespace velmorak {

bool slash_dates_day_first() {
    // Windows writes the format as a picture ("dd/MM/yyyy", "M/d/yyyy");
    // text in single quotes is literal.
    wchar_t picture[128];
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 128) <= 0) return false;
    bool quoted = false;
    for (const wchar_t* p = picture; *p != L'\0'; ++p) {
        if (*p == L'\'') quoted = !quoted;
        if (quoted) continue;
        if (*p == L'd') return true;
        if (*p == L'M') return false;
    }
    return false;
}

}  // namespace velmorak
