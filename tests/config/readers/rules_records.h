#pragma once
// Two small records that exercise the reading engine the way the section readers use it: one with
// a field of every kind and a record default, one whose keys are all required.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/config/readers/record_fields.h"

namespace halvoro::config::rules_test {

struct Part {
  std::string label = "part";
  std::int64_t n = 7;
  friend bool operator==(const Part&, const Part&) = default;
};

// Keys in key order; their byte order differs (alpha ... zulu) so that tests can tell the two apart.
struct Gadget {
  bool zulu_flag = false;
  std::string name = "gadget";
  std::optional<std::string> note;
  std::uint64_t big = 1;
  std::uint64_t count = 2;
  std::uint32_t mid = 3;
  std::uint8_t small = 4;
  std::int64_t offset = -5;
  float ratio = 0.5f;
  double value = 1.5;
  std::vector<std::string> tags = {"t"};
  Part part;
  std::vector<Part> parts;
  ThemePreset theme = ThemePreset::heritage;
  std::vector<ScheduleDay> days;
  bool alpha_flag = true;
  friend bool operator==(const Gadget&, const Gadget&) = default;
};

// No record default: both keys are required.
struct Pair {
  std::string time;
  std::string label;
  friend bool operator==(const Pair&, const Pair&) = default;
};

inline const RecordSpec<Part>& record_spec(std::type_identity<Part>) {
  static const RecordSpec<Part> desc{"Part", {field("label", &Part::label), field("n", &Part::n)}};
  return desc;
}

inline const RecordSpec<Gadget>& record_spec(std::type_identity<Gadget>) {
  static const RecordSpec<Gadget> desc{"Gadget",
                                       {
                                           field("zulu_flag", &Gadget::zulu_flag),
                                           field("name", &Gadget::name),
                                           field("note", &Gadget::note),
                                           field("big", &Gadget::big),
                                           field<kind::usize>("count", &Gadget::count),
                                           field("mid", &Gadget::mid),
                                           field("small", &Gadget::small),
                                           field("offset", &Gadget::offset),
                                           field("ratio", &Gadget::ratio),
                                           field("value", &Gadget::value),
                                           field("tags", &Gadget::tags),
                                           field("part", &Gadget::part),
                                           field("parts", &Gadget::parts),
                                           field("theme", &Gadget::theme),
                                           field("days", &Gadget::days),
                                           field("alpha_flag", &Gadget::alpha_flag),
                                       }};
  return desc;
}

inline const RecordSpec<Pair>& record_spec(std::type_identity<Pair>) {
  static const RecordSpec<Pair> desc{
      "Pair", {field("time", &Pair::time), field("label", &Pair::label)}, /*make_default=*/nullptr};
  return desc;
}

template <typename R>
const RecordSpec<R>& spec_of() {
  return record_spec(std::type_identity<R>{});
}

}  // namespace halvoro::config::rules_test
