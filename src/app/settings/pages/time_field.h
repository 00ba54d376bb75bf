#pragma once
// The twelve-hour editor of one time of day kept as "HH:MM" text in the draft (a fixed service time
// or a class time). The text is read afresh every frame with the configuration's own strict reader,
// so the field and the validation always agree on what is a time; a text that reads is shown as
// hour, minute and AM/PM pickers, anything else as the raw text with a warning.
//
// The field writes only when the owner changes a picker: an untouched field leaves the text byte
// for byte as it was (" 07:05 " stays " 07:05 "), so merely showing a page never marks it unsaved.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoro::app::settings {

// What the pickers show: hour 1-12, minute 0-59, PM from 12:00 on.
struct TimeFieldChoice {
  std::uint32_t hour = 12;
  std::uint32_t minute = 0;
  bool pm = false;

  friend bool operator==(const TimeFieldChoice&, const TimeFieldChoice&) = default;
};

// The choice a text shows, or none when it does not read as a time of day.
std::optional<TimeFieldChoice> time_field_choice(std::string_view text);

// The canonical 24-hour text of a choice: 12 AM is hour 00, 12 PM hour 12, 7 PM hour 19. A minute
// above 59 counts as 59.
std::string canonical_time_text(const TimeFieldChoice& choice);

// Replaces `time` by the canonical text of `chosen` when it differs from `shown` (what the text
// read as at the start of the frame); otherwise leaves `time` untouched.
void commit_time_field(std::string& time, const TimeFieldChoice& shown, const TimeFieldChoice& chosen);

// Draws the field into the caller's row and edits `time` in place. `id` keys the pickers' widget
// state; it only has to be unique within the caller's row scope ("clock", "time"). A text that
// does not read as a time is shown in a text field bound to it with the warning "Use HH:MM until
// corrected"; it is never refused or corrected here.
void time_of_day_field(std::string_view id, std::string& time);

}  // namespace halvoro::app::settings
