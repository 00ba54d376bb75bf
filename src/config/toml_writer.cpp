/*
 * Turns a configuration into one TOML document. write_app_config_toml walks the records in a fixed
 * order and hands their values to an Emitter, which appends key lines to a single string and
 * remembers the path of the current block. Texts go through format_toml_string, which scans them
 * first and then picks a string form that can hold them. A value that cannot be written does not
 * stop the walk: the first such fault is kept, and finish returns it in place of the document. A
 * key line belongs to the header above it, so the order of the calls decides what the document
 * means.
 */
#include "src/config/toml_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/config/enums.h"
#include "src/config/float_format.h"

namespace halvoro::config {
namespace {

// Characters that are written only as escapes. Tab and line feed are left out because some string
// forms hold them as they are, while a carriage return counts as a control. Bytes from 0x80 up,
// the parts of multi-byte UTF-8 characters, do not.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// What a text holds, as far as the choice of its string form goes.
struct TextTraits {
  bool control = false;
  bool backslash = false;
  bool double_quote = false;
  bool single_quote = false;
  bool line_feed = false;
  bool double_quote_run3 = false;  // three or more consecutive double quotes
  bool single_quote_run3 = false;
};

// Works byte by byte: the characters tested are all ASCII, and no byte of a multi-byte UTF-8
// character can be mistaken for one of them.
TextTraits scan(std::string_view text) {
  TextTraits t;
  size_t dq_run = 0;
  size_t sq_run = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Any other character sets the run back to 0, so two quotes, a letter and one more quote do
    // not count as three.
    dq_run = c == '"' ? dq_run + 1 : 0;
    sq_run = c == '\'' ? sq_run + 1 : 0;
    if (dq_run >= 3) t.double_quote_run3 = true;
    if (sq_run >= 3) t.single_quote_run3 = true;
    if (is_control(c)) t.control = true;
    if (c == '\\') t.backslash = true;
    if (c == '"') t.double_quote = true;
    if (c == '\'') t.single_quote = true;
    if (c == '\n') t.line_feed = true;
  }
  return t;
}

// Basic-string escapes; in the multi-line form a line feed stays itself and only every third quote
// of a run is escaped, so that no three unescaped quotes stand together.
void append_escaped(std::string& out, std::string_view text, bool multi_line) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  size_t quote_run = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Counted over the source text and not restarted after an escaped quote: in a run of five the
    // third is escaped, which leaves two bare quotes on either side of it.
    quote_run = c == '"' ? quote_run + 1 : 0;
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += multi_line ? "\n" : "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '"':
        // On a single line each quote is escaped, because a bare one would end the string.
        if (!multi_line || quote_run % 3 == 0) {
          out += "\\\"";
        } else {
          out.push_back('"');
        }
        break;
      default:
        if (is_control(c)) {
          out += "\\u00";
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
}

// `escaped` must match the delimiter: true for the basic form, where the reader resolves
// backslashes, and false for the literal form, where a backslash stands for itself.
void append_multi_line(std::string& out, std::string_view text, std::string_view delimiter,
                       bool escaped, bool line_feed) {
  out += delimiter;
  // The reader drops a line feed right after the opening delimiter; one is written only when the
  // text spans lines, so that the text starts on a line of its own.
  if (line_feed) out.push_back('\n');
  if (escaped) {
    append_escaped(out, text, true);
  } else {
    // Copied raw, so the caller must have ruled out control characters and runs of three single
    // quotes.
    out += text;
  }
  out += delimiter;
}

}  // namespace

// The branches are tried in order and each tests only what its own form cannot hold, so moving one
// changes the text that is written. An empty text has no traits and takes the first form.
std::string format_toml_string(std::string_view text) {
  const TextTraits t = scan(text);
  std::string out;
  // Covers two three-character delimiters and the opening line feed; escapes can still make the
  // string grow.
  out.reserve(text.size() + 8);
  if (!t.control && !t.backslash && !t.double_quote && !t.line_feed) {
    out.push_back('"');
    append_escaped(out, text, false);  // only tabs need it
    out.push_back('"');
  } else if (!t.control && !t.single_quote && !t.line_feed) {
    // Reached with a backslash or a double quote in the text: C:\img becomes 'C:\img', with
    // nothing escaped.
    out.push_back('\'');
    out += text;
    out.push_back('\'');
  } else if (!t.control && !t.backslash && !t.double_quote_run3) {
    // Takes texts with both kinds of quote or with line feeds. The escaping changes only tabs
    // here, since backslashes and runs of three are ruled out. One or two quotes at the end of the
    // text may touch the closing delimiter, which TOML allows.
    append_multi_line(out, text, "\"\"\"", true, t.line_feed);
  } else if (!t.control && !t.single_quote_run3) {
    // For a text such as it's C:\img: the backslash rules out the form above, and the single quote
    // rules out the one-line literal.
    append_multi_line(out, text, "'''", false, t.line_feed);
  } else if (t.line_feed) {
    // What is left needs escapes. A text with line feeds keeps its lines in the document.
    append_multi_line(out, text, "\"\"\"", true, true);
  } else {
    // The last resort on one line: a text with a carriage return and no line feed ends up here,
    // with the return written as \r.
    out.push_back('"');
    append_escaped(out, text, false);
    out.push_back('"');
  }
  return out;
}

namespace {

// Builds the document block by block. Each record writes all of its key lines into its own block
// before the blocks of its sub-records, which therefore follow it in key order.
class Emitter {
 public:
  explicit Emitter(TomlLayout layout) : layout_(layout) {}

  // The top-level block has no header; every later block is preceded by an empty line.
  void table(std::string_view path) { header("[", path, "]"); }
  // Each call opens a new element of the array, so it is made once for each record.
  void array_table(std::string_view path) { header("[[", path, "]]"); }

  void boolean(std::string_view key, bool value) { line(key, value ? "true" : "false"); }
  void unsigned_int(std::string_view key, std::uint64_t value) { line(key, std::to_string(value)); }
  void signed_int(std::string_view key, std::int64_t value) { line(key, std::to_string(value)); }
  // The value is not widened here: as a double, 0.1f is about 0.100000001490116.
  void f32(std::string_view key, float value) { line(key, format_toml_float(value)); }
  void f64(std::string_view key, double value) { line(key, format_toml_float(value)); }

  // The line is written even when the check finds a fault, since finish then drops the whole
  // document.
  void text(std::string_view key, std::string_view value) {
    check_utf8(key, value);
    line(key, format_toml_string(value));
  }
  // TOML has no null, so an absent value leaves its key out. A present but empty text is still
  // written, which keeps the two apart.
  void optional_text(std::string_view key, const std::optional<std::string>& value) {
    if (value) text(key, *value);
  }

  template <ConfigEnum E>
  void enumeration(std::string_view key, E value) {
    line(key, enum_string(key, value));
  }

  // Each element is checked, but a fault names only the key and not the position in the list.
  void text_list(std::string_view key, const std::vector<std::string>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (const auto& v : values) {
      check_utf8(key, v);
      elements.push_back(format_toml_string(v));
    }
    list(key, elements);
  }

  template <ConfigEnum E>
  void enum_list(std::string_view key, const std::vector<E>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (E v : values) elements.push_back(enum_string(key, v));
    list(key, elements);
  }

  void empty_list(std::string_view key) { line(key, "[]"); }

  // Moves the text or the error out and leaves the emitter spent; the && makes the caller say so
  // with std::move.
  Result<std::string> finish() && {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(out_);
  }

 private:
  // Key lines written from here on belong to this block until the next header. The path is stored
  // only for the messages of fault.
  void header(std::string_view open, std::string_view path, std::string_view close) {
    if (!out_.empty()) out_.push_back('\n');
    out_ += open;
    out_ += path;
    out_ += close;
    out_.push_back('\n');
    path_ = path;
  }

  // `value` must already be TOML text, quoted or formatted by the caller; nothing is escaped here.
  void line(std::string_view key, std::string_view value) {
    out_ += key;
    out_ += " = ";
    out_ += value;
    out_.push_back('\n');
  }

  void list(std::string_view key, const std::vector<std::string>& elements) {
    // A list of no or one element stays on one line in both layouts, as [] or ["07:00"].
    if (layout_ == TomlLayout::pretty && elements.size() >= 2) {
      out_ += key;
      out_ += " = [\n";
      for (const auto& e : elements) {
        out_ += "    ";
        out_ += e;
        // TOML permits the comma after the last element of an array, so the last line needs no
        // special case.
        out_ += ",\n";
      }
      out_ += "]\n";
      return;
    }
    std::string value = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) value += ", ";
      value += elements[i];
    }
    value += "]";
    line(key, value);
  }

  template <ConfigEnum E>
  std::string enum_string(std::string_view key, E value) {
    // An empty name stands for a value outside the variants of the enum. The function still
    // returns a quoted empty string, so the caller can go on until finish reports the fault.
    std::string_view name = enum_name(value);
    if (name.empty()) fault(key, "the value is no variant of " + std::string(EnumInfo<E>::type_name));
    return format_toml_string(name);
  }

  // A document with invalid UTF-8 could not be read back; refusing to write it keeps the file that
  // is already stored instead of replacing it with one that fails to load.
  void check_utf8(std::string_view key, std::string_view value) {
    if (!unicode::is_valid_utf8(value)) fault(key, "the text is not valid UTF-8");
  }

  void fault(std::string_view key, std::string reason) {
    // The first fault wins, so the error names the earliest bad value in document order.
    if (error_) return;
    // Under [payments.zelle] the key payment_url is reported as payments.zelle.payment_url. A
    // top-level key stands alone, because path_ is empty until the first header.
    std::string at = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    error_ = Error("cannot write `" + at + "` as TOML: " + reason);
  }

  // Read only by list.
  TomlLayout layout_;
  std::string out_;
  std::string path_;
  // Set at most once, by fault. While it is set, finish does not hand out the text in out_.
  std::optional<Error> error_;
};

// `path` is the full dotted path, because a TOML header is not relative to the one before it. A
// key added here appears in the block of each provider.
void write_account(Emitter& w, std::string_view path, const PaymentAccountConfig& a) {
  w.table(path);
  w.boolean("enabled", a.enabled);
  w.text("account_label", a.account_label);
  w.text("payment_url", a.payment_url);
  w.text("qr_image", a.qr_image);
  w.optional_text("qr_image_data", a.qr_image_data);
}

}  // namespace

// The keys are spelled out call by call, so a new field of the configuration is not saved until a
// call for it is added in the right block.
Result<std::string> write_app_config_toml(const AppConfig& c, TomlLayout layout) {
  Emitter w(layout);

  // These lines must stay before the first table call: after a header they would become keys of
  // that table.
  w.unsigned_int("config_revision", c.config_revision);
  w.boolean("onboarding_completed", c.onboarding_completed);
  w.text("window_title", c.window_title);
  w.boolean("fullscreen", c.fullscreen);
  w.boolean("sample_mode", c.sample_mode);
  w.text("ticker_text", c.ticker_text);
  w.optional_text("timezone", c.timezone);

  w.table("external_display");
  w.enumeration("mode", c.external_display.mode);

  const LocationConfig& loc = c.location;
  w.table("location");
  w.text("name", loc.name);
  w.text("zip_code", loc.zip_code);
  w.f64("latitude", loc.latitude);
  w.f64("longitude", loc.longitude);
  w.f64("elevation_meters", loc.elevation_meters);
  w.boolean("israel", loc.israel);

  const ZmanimConfig& z = c.zmanim;
  w.table("zmanim");
  w.signed_int("alos_minutes_before_sunrise", z.alos_minutes_before_sunrise);
  w.signed_int("tefillin_minutes_before_sunrise", z.tefillin_minutes_before_sunrise);
  w.signed_int("tzeis_minutes_after_sunset", z.tzeis_minutes_after_sunset);
  w.signed_int("motzaei_shabbat_minutes_after_sunset", z.motzaei_shabbat_minutes_after_sunset);
  w.signed_int("candle_lighting_minutes_before_sunset", z.candle_lighting_minutes_before_sunset);

  const ServicesConfig& s = c.services;
  w.table("services");
  w.text_list("shacharis", s.shacharis);
  w.text_list("mincha", s.mincha);
  w.text_list("maariv", s.maariv);
  // Without rules there is no [[services.rules]] block, so the empty list is written as a key of
  // [services]. With rules this key must stay out, because TOML does not let array tables extend
  // an array that was written as a value.
  if (s.rules.empty()) w.empty_list("rules");
  for (const ServiceRule& r : s.rules) {
    w.array_table("services.rules");
    w.boolean("enabled", r.enabled);
    w.enumeration("service", r.service);
    w.enumeration("anchor", r.anchor);
    w.signed_int("offset_minutes", r.offset_minutes);
    w.enumeration("rounding", r.rounding);
    w.unsigned_int("rounding_minutes", r.rounding_minutes);
    w.enum_list("days", r.days);
  }

  // With items the [classes] block would hold no key line, so only the item blocks are written.
  if (c.classes.items.empty()) {
    w.table("classes");
    w.empty_list("items");
  }
  for (const ClassItem& item : c.classes.items) {
    w.array_table("classes.items");
    w.text("time", item.time);
    w.text("label_he", item.label_he);
  }

  w.table("ui");
  w.enumeration("language", c.ui.language);
  w.enumeration("theme", c.ui.theme);
  w.f32("scroll_speed_multiplier", c.ui.scroll_speed_multiplier);
  // Opens a sub-table, so a key of [ui] has to be written before this line; after it, the key
  // would land in ui.font.
  w.table("ui.font");
  w.enumeration("preset", c.ui.font.preset);
  w.text("custom_path", c.ui.font.custom_path);

  w.table("overrides");
  w.boolean("enabled", c.overrides.enabled);
  w.text("dir", c.overrides.dir);

  const DatasetsConfig& d = c.datasets;
  w.table("datasets");
  w.boolean("hayom_yom_enabled", d.hayom_yom_enabled);
  w.text("hayom_yom_dir", d.hayom_yom_dir);
  w.boolean("day_raw_enabled", d.day_raw_enabled);
  w.text("day_raw_dir", d.day_raw_dir);

  const WeatherConfig& wx = c.weather;
  w.table("weather");
  w.boolean("enabled", wx.enabled);
  w.unsigned_int("refresh_minutes", wx.refresh_minutes);
  w.text("user_agent", wx.user_agent);
  w.unsigned_int("max_periods", wx.max_periods);

  const BrandingConfig& b = c.branding;
  w.table("branding");
  w.optional_text("background_image", b.background_image);
  w.f32("background_opacity", b.background_opacity);
  w.optional_text("logo_image", b.logo_image);
  w.f32("logo_opacity", b.logo_opacity);
  w.f32("logo_height", b.logo_height);
  w.enumeration("logo_position", b.logo_position);

  const PaymentsConfig& p = c.payments;
  w.table("payments");
  w.boolean("enabled", p.enabled);
  w.enumeration("replace", p.replace);
  w.unsigned_int("rotation_seconds", p.rotation_seconds);
  w.boolean("gateway_enabled", p.gateway_enabled);
  w.text("gateway_base_url", p.gateway_base_url);
  w.text("board_id", p.board_id);
  w.text("campaign_id", p.campaign_id);
  w.boolean("track_impressions", p.track_impressions);
  // From here on the plain keys of [payments] are closed; a new one belongs above the account
  // blocks.
  write_account(w, "payments.zelle", p.zelle);
  write_account(w, "payments.cash_app", p.cash_app);
  write_account(w, "payments.venmo", p.venmo);
  write_account(w, "payments.paypal", p.paypal);
  write_account(w, "payments.custom", p.custom);

  const RemoteManagementConfig& rm = c.remote_management;
  w.table("remote_management");
  w.boolean("enabled", rm.enabled);
  w.text("service_url", rm.service_url);
  w.text("display_name", rm.display_name);
  w.text("board_id", rm.board_id);
  w.text("board_token", rm.board_token);
  w.unsigned_int("applied_revision", rm.applied_revision);
  w.unsigned_int("poll_seconds", rm.poll_seconds);
  w.unsigned_int("protocol_version", rm.protocol_version);

  const AlertsConfig& al = c.alerts;
  w.table("alerts");
  w.boolean("sof_zman_ksh_enabled", al.sof_zman_ksh_enabled);
  w.unsigned_int("sof_zman_ksh_lead_seconds", al.sof_zman_ksh_lead_seconds);
  w.f32("sof_zman_ksh_flash_hz", al.sof_zman_ksh_flash_hz);
  w.boolean("sof_zman_ksh_sound_enabled", al.sof_zman_ksh_sound_enabled);
  w.unsigned_int("sof_zman_ksh_sound_seconds", al.sof_zman_ksh_sound_seconds);

  const ExperimentalConfig& e = c.experimental;
  w.table("experimental");
  w.boolean("web_embed_enabled", e.web_embed_enabled);
  w.enumeration("web_embed_preset", e.web_embed_preset);
  w.text("web_embed_url", e.web_embed_url);
  w.enumeration("web_embed_kind", e.web_embed_kind);
  w.boolean("web_embed_autoplay", e.web_embed_autoplay);
  w.boolean("web_embed_muted", e.web_embed_muted);
  w.enumeration("web_embed_replace", e.web_embed_replace);
  w.unsigned_int("native_inline_fps", e.native_inline_fps);
  w.unsigned_int("native_inline_max_width", e.native_inline_max_width);
  w.unsigned_int("native_inline_jpeg_quality", e.native_inline_jpeg_quality);
  w.unsigned_int("native_inline_queue", e.native_inline_queue);
  w.unsigned_int("native_inline_repaint_ms", e.native_inline_repaint_ms);

  const ContentConfig& ct = c.content;
  w.table("content");
  w.text("yom_chabad_he", ct.yom_chabad_he);
  w.text("hayom_yom_he", ct.hayom_yom_he);
  w.text("hayom_yom_en", ct.hayom_yom_en);
  w.text("tehillim_he", ct.tehillim_he);
  w.text("shiurei_limud_he", ct.shiurei_limud_he);
  w.text("jewish_history_he", ct.jewish_history_he);
  w.text("daily_thought_he", ct.daily_thought_he);
  w.text("laws_and_customs_he", ct.laws_and_customs_he);
  w.boolean("show_jewish_history_panel", ct.show_jewish_history_panel);
  w.boolean("show_daily_thought_panel", ct.show_daily_thought_panel);
  w.boolean("show_laws_and_customs_panel", ct.show_laws_and_customs_panel);
  w.text_list("mispalelim_he", ct.mispalelim_he);
  w.text("bottom_status_he", ct.bottom_status_he);

  // The walk has run to its end even if a fault was noted; finish decides whether the caller gets
  // the document or the error.
  return std::move(w).finish();
}

}  // namespace halvoro::config
