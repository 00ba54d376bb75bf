// Readers of the live-stream, override-file and dataset sections.

#include "src/config/readers/section_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// Builds the value that a read of this section starts from. The URL and kind are set first, so
// that apply_preset works from an empty URL and the iframe kind, whatever the member initialisers
// of ExperimentalConfig hold. Moving the preset call up would let these two assignments overwrite
// anything it sets in those fields.
ExperimentalConfig experimental_config_read_default() {
  ExperimentalConfig c;
  c.web_embed_url.clear();
  c.web_embed_kind = WebEmbedKind::iframe;
  c.apply_preset(WebEmbedPreset::live_770);
  return c;
}

// native_inline_queue names its kind explicitly because the u64 and usize readers return the same
// C++ type, so the type alone cannot choose between them. The last argument is the function above,
// so keys missing from an object keep the values it prepared.
const RecordSpec<ExperimentalConfig>& record_spec(std::type_identity<ExperimentalConfig>) {
  static const RecordSpec<ExperimentalConfig> desc{
      "ExperimentalConfig",
      {
          field("web_embed_enabled", &ExperimentalConfig::web_embed_enabled),
          field("web_embed_preset", &ExperimentalConfig::web_embed_preset),
          field("web_embed_url", &ExperimentalConfig::web_embed_url),
          field("web_embed_kind", &ExperimentalConfig::web_embed_kind),
          field("web_embed_autoplay", &ExperimentalConfig::web_embed_autoplay),
          field("web_embed_muted", &ExperimentalConfig::web_embed_muted),
          field("web_embed_replace", &ExperimentalConfig::web_embed_replace),
          field("native_inline_fps", &ExperimentalConfig::native_inline_fps),
          field("native_inline_max_width", &ExperimentalConfig::native_inline_max_width),
          field("native_inline_jpeg_quality", &ExperimentalConfig::native_inline_jpeg_quality),
          field<kind::usize>("native_inline_queue", &ExperimentalConfig::native_inline_queue),
          field("native_inline_repaint_ms", &ExperimentalConfig::native_inline_repaint_ms),
      },
      experimental_config_read_default};
  return desc;
}

// The JSON object {"enabled": false} turns the section off and keeps dir from
// OverridesConfig::defaults().
const RecordSpec<OverridesConfig>& record_spec(std::type_identity<OverridesConfig>) {
  static const RecordSpec<OverridesConfig> desc{
      "OverridesConfig",
      {field("enabled", &OverridesConfig::enabled), field("dir", &OverridesConfig::dir)},
      [] { return OverridesConfig::defaults(); }};
  return desc;
}

// The switch and directory of each source are neighbours, so a JSON array of two elements sets the
// hayom_yom pair and leaves the day_raw pair at its defaults. Putting a key between them would
// break that reading.
const RecordSpec<DatasetsConfig>& record_spec(std::type_identity<DatasetsConfig>) {
  static const RecordSpec<DatasetsConfig> desc{"DatasetsConfig",
                                               {
                                                   field("hayom_yom_enabled", &DatasetsConfig::hayom_yom_enabled),
                                                   field("hayom_yom_dir", &DatasetsConfig::hayom_yom_dir),
                                                   field("day_raw_enabled", &DatasetsConfig::day_raw_enabled),
                                                   field("day_raw_dir", &DatasetsConfig::day_raw_dir),
                                               },
                                               [] { return DatasetsConfig::defaults(); }};
  return desc;
}

// Each spec above needs its line here, with the record type first and the stem of its reader names
// second.
HALVORO_DEFINE_RECORD_READERS(ExperimentalConfig, experimental_config)
HALVORO_DEFINE_RECORD_READERS(OverridesConfig, overrides_config)
HALVORO_DEFINE_RECORD_READERS(DatasetsConfig, datasets_config)

}  // namespace halvoro::config
