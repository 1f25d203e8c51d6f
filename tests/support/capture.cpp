#include "support/capture.h"

#include "platform/console.h"
#include "records/record.h"

namespace velmorak::test {

Captured::Captured() {
    reset_records();
    console_capture(&out, &err);
}

Captured::~Captured() {
    console_capture(nullptr, nullptr);
    reset_records();
}

}  // namespace velmorak::test
