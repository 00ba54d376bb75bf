// Readers of the location and schedule sections: location, zmanim, services with their rules,
// classes with their items.

#include "src/config/readers/section_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// Latitude is element 2 and longitude element 3 in the JSON array form. Exchanging these two lines
// would leave the object form as it is but swap the coordinates of a configuration written as an
// array.
const RecordSpec<LocationConfig>& record_spec(std::type_identity<LocationConfig>) {
  static const RecordSpec<LocationConfig> desc{"LocationConfig",
                                               {
                                                   field("name", &LocationConfig::name),
                                                   field("zip_code", &LocationConfig::zip_code),
                                                   field("latitude", &LocationConfig::latitude),
                                                   field("longitude", &LocationConfig::longitude),
                                                   field("elevation_meters", &LocationConfig::elevation_meters),
                                                   field("israel", &LocationConfig::israel),
                                               }};
  return desc;
}

// Each key is tied to its member by hand. If two of these members have the same type, the compiler
// cannot notice a key paired with the wrong one, so compare both halves of a line when editing it.
const RecordSpec<ZmanimConfig>& record_spec(std::type_identity<ZmanimConfig>) {
  static const RecordSpec<ZmanimConfig> desc{
      "ZmanimConfig",
      {
          field("alos_minutes_before_sunrise", &ZmanimConfig::alos_minutes_before_sunrise),
          field("tefillin_minutes_before_sunrise", &ZmanimConfig::tefillin_minutes_before_sunrise),
          field("tzeis_minutes_after_sunset", &ZmanimConfig::tzeis_minutes_after_sunset),
          field("motzaei_shabbat_minutes_after_sunset", &ZmanimConfig::motzaei_shabbat_minutes_after_sunset),
          field("candle_lighting_minutes_before_sunset", &ZmanimConfig::candle_lighting_minutes_before_sunset),
      }};
  return desc;
}

// Describes one element of the rules list in ServicesConfig. No default maker is passed, so the
// one RecordSpec supplies by itself applies; ClassItem below shows how a record opts out of having
// one.
const RecordSpec<ServiceRule>& record_spec(std::type_identity<ServiceRule>) {
  static const RecordSpec<ServiceRule> desc{"ServiceRule",
                                            {
                                                field("enabled", &ServiceRule::enabled),
                                                field("service", &ServiceRule::service),
                                                field("anchor", &ServiceRule::anchor),
                                                field("offset_minutes", &ServiceRule::offset_minutes),
                                                field("rounding", &ServiceRule::rounding),
                                                field("rounding_minutes", &ServiceRule::rounding_minutes),
                                                field("days", &ServiceRule::days),
                                            }};
  return desc;
}

// A JSON object that holds only mincha keeps shacharis, maariv and rules as
// ServicesConfig::defaults() gives them. Leaving rules out is therefore not the same as giving an
// empty list.
const RecordSpec<ServicesConfig>& record_spec(std::type_identity<ServicesConfig>) {
  static const RecordSpec<ServicesConfig> desc{"ServicesConfig",
                                               {
                                                   field("shacharis", &ServicesConfig::shacharis),
                                                   field("mincha", &ServicesConfig::mincha),
                                                   field("maariv", &ServicesConfig::maariv),
                                                   field("rules", &ServicesConfig::rules),
                                               },
                                               [] { return ServicesConfig::defaults(); }};
  return desc;
}

// The explicit nullptr leaves this record without a default, so both keys are required. The JSON
// object {"time": "08:00"} fails with "missing field `label_he`", and an array of one element with
// "invalid length 1, expected struct ClassItem with 2 elements". If both keys are missing, time is
// the one reported, since the check follows field order.
const RecordSpec<ClassItem>& record_spec(std::type_identity<ClassItem>) {
  static const RecordSpec<ClassItem> desc{
      "ClassItem", {field("time", &ClassItem::time), field("label_he", &ClassItem::label_he)}, /*make_default=*/nullptr};
  return desc;
}

// As a record with a single field, this takes the entire item list as element 0 of its JSON array
// form, which means two levels of brackets: [[item, item]]. An empty object gives the default
// items, although the items themselves have no default.
const RecordSpec<ClassesConfig>& record_spec(std::type_identity<ClassesConfig>) {
  static const RecordSpec<ClassesConfig> desc{
      "ClassesConfig", {field("items", &ClassesConfig::items)}, [] { return ClassesConfig::defaults(); }};
  return desc;
}

// These lines follow the nesting, containers before their elements, while the specs above put
// ServiceRule and ClassItem first. A new record needs an entry in both places, and its type in the
// list of build_key_names if its keys are to count as configuration keys.
HALVORO_DEFINE_RECORD_READERS(LocationConfig, location_config)
HALVORO_DEFINE_RECORD_READERS(ZmanimConfig, zmanim_config)
HALVORO_DEFINE_RECORD_READERS(ServicesConfig, services_config)
HALVORO_DEFINE_RECORD_READERS(ServiceRule, service_rule)
HALVORO_DEFINE_RECORD_READERS(ClassesConfig, classes_config)
HALVORO_DEFINE_RECORD_READERS(ClassItem, class_item)

}  // namespace halvoro::config
