// The floor of reading an iCalendar file: libical parses it, and every
// recurrence rule of every event is expanded with icalrecur_iterator over
// the window that velmorak uses (a year before to two years after the day
// given), counting the occurrences and keeping nothing. It prints the
// number of events and of occurrences.
//
//   ics_reference FILE YYYY-MM-DD
#include <libical/ical.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    int y = 0, m = 0, d = 0;
    if (argc != 3 || std::sscanf(argv[2], "%d-%d-%d", &y, &m, &d) != 3) {
        std::fprintf(stderr, "usage: ics_reference FILE YYYY-MM-DD\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);

    icaltimetype today = icaltime_null_date();
    today.year = y;
    today.month = m;
    today.day = d;
    icaltimetype first = today, last = today;
    icaldurationtype back = icaldurationtype_null_duration(), ahead = back;
    back.is_neg = 1;
    back.days = 365;
    ahead.days = 730;
    first = icaltime_add(first, back);
    last = icaltime_add(last, ahead);

    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root) return 1;
    long events = 0, occurrences = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        ++events;
        const icaltimetype start = icalcomponent_get_dtstart(c);
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(p), start);
            if (!it) continue;
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(it)) {
                if (icaltime_compare_date_only(t, last) > 0) break;
                if (icaltime_compare_date_only(t, first) >= 0) ++occurrences;
            }
            icalrecur_iterator_free(it);
        }
    }
    icalcomponent_free(root);
    std::printf("%ld events, %ld occurrences\n", events, occurrences);
    return 0;
}
