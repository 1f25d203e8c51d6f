// The header lines of Outlook's calendar and task exports, up to the last
// column that velmorak reads, for tests that write small exports.
#pragma once

#include <string>

namespace velmorak::test {

inline const std::string calendar_columns =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\","
    "\"Required Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\","
    "\"Categories\",\"Description\",\"Location\"\r\n";

inline const std::string task_columns =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
    "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
    "\"Categories\",\"Companies\",\"Contacts\",\"Notes\"\r\n";

}  // namespace velmorak::test
