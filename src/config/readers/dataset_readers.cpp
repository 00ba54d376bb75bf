/*
 * Reads two kinds of TOML document, day overrides and the hayom_yom dataset, into structs of
 * optional fields. Each parse function hands visit_root a key lookup and a store function: the
 * lookup turns an entry's key into an index, and the store function picks the field by that index.
 * The key arrays and the store functions therefore have to agree on order. The first error ends
 * the read, and no partly filled struct is returned.
 */
#include "src/config/readers/dataset_readers.h"

#include "src/config/readers/toml_rules.h"

namespace halvoro::config {

namespace {

// Returns N, one past the last valid index, for an unknown key; the ignore value given to
// visit_root has to be that same number.
template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  return N;
}

TomlResult<std::optional<std::string>> read_text(const toml::Value& v) { return read_optional_string_toml(v); }

TomlResult<std::optional<std::vector<std::string>>> read_text_list(const toml::Value& v) {
  TomlResult<std::vector<std::string>> list = read_list_toml<std::string>(v, read_string_toml);
  if (!list) return std::unexpected(std::move(list.error()));
  // Wrapped in an optional to fit assign; an empty list becomes a present but empty value, unlike
  // an absent key.
  return std::optional<std::vector<std::string>>(std::move(*list));
}

// The root-table walk of both files: entries in byte order, unknown keys skipped (only a number
// literal beyond every range inside them still fails, as everywhere in TOML reading), each error
// given the value's span and its key.
template <typename R, typename Index, typename Store>
TomlResult<R> visit_root(const toml::Table& root, std::size_t ignore, Index index_of_key, Store store) {
  R out;
  for (const auto& entry : root.entries) {
    const std::size_t index = index_of_key(entry.key);
    std::optional<TomlReadError> error;
    if (index == ignore) {
      error = toml_first_number_fault(entry.value);
    } else {
      error = store(out, index, entry.value);
    }
    if (error) {
      // A span already set deeper inside is kept, as it points closer to the fault than the whole
      // value does.
      error->set_span_if_none(entry.value.span());
      error->prepend_key(entry.key);
      return std::unexpected(std::move(*error));
    }
  }
  return out;
}

// nullopt means success here. On an error the field is left untouched.
template <typename T>
std::optional<TomlReadError> assign(std::optional<T>& field, TomlResult<std::optional<T>> value) {
  if (!value) return std::move(value.error());
  field = std::move(*value);
  return std::nullopt;
}

// Case numbers are positions in DAY_OVERRIDES_KEYS. visit_root filters out unknown keys, so
// default stands for index 10; a further key needs its own case, or its text would land in
// bottom_status_he.
std::optional<TomlReadError> store_day_override(DayOverrides& d, std::size_t index, const toml::Value& v) {
  switch (index) {
    case 0: return assign(d.yom_chabad_he, read_text(v));
    case 1: return assign(d.hayom_yom_he, read_text(v));
    case 2: return assign(d.hayom_yom_en, read_text(v));
    case 3: return assign(d.tehillim_he, read_text(v));
    case 4: return assign(d.shiurei_limud_he, read_text(v));
    case 5: return assign(d.jewish_history_he, read_text(v));
    case 6: return assign(d.daily_thought_he, read_text(v));
    case 7: return assign(d.laws_and_customs_he, read_text(v));
    case 8: return assign(d.mispalelim_he, read_text_list(v));
    case 9: return assign(d.ticker_text, read_text(v));
    default: return assign(d.bottom_status_he, read_text(v));
  }
}

// Every index but 0 goes to hayom_yom_en, so this fits a list of exactly two known keys.
std::optional<TomlReadError> store_hayom_yom(HayomYomDataset& d, std::size_t index, const toml::Value& v) {
  return index == 0 ? assign(d.hayom_yom_he, read_text(v)) : assign(d.hayom_yom_en, read_text(v));
}

}  // namespace

std::size_t day_overrides_field_index(std::string_view key) { return index_of(DAY_OVERRIDES_KEYS, key); }
std::size_t hayom_yom_dataset_field_index(std::string_view key) { return index_of(HAYOM_YOM_DATASET_KEYS, key); }

TomlResult<DayOverrides> parse_day_overrides(std::string_view bytes) {
  return read_toml_document_bytes<DayOverrides>(bytes, [](const toml::Table& root) {
    return visit_root<DayOverrides>(root, DAY_OVERRIDES_IGNORE, day_overrides_field_index, store_day_override);
  });
}

TomlResult<HayomYomDataset> parse_hayom_yom_dataset(std::string_view bytes) {
  return read_toml_document_bytes<HayomYomDataset>(bytes, [](const toml::Table& root) {
    return visit_root<HayomYomDataset>(root, HAYOM_YOM_DATASET_IGNORE, hayom_yom_dataset_field_index,
                                       store_hayom_yom);
  });
}

}  // namespace halvoro::config
