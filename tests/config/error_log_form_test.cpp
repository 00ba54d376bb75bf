// The log form of a configuration that does not load (start-up, hot reload, the last-good
// fallback's event): it quotes nothing of the file but keys of the model and punctuation, keeps
// every line as long as the owner's text so the carets still point, and the owner's own text keeps
// everything.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/app_config.h"
#include "src/config/toml_writer.h"
#include "support/broken_config.h"
#include "support/temp_dir.h"

namespace halvoro::config {
namespace {

using halvoro::testing::TempDir;

// Whether `text` holds any eight characters of `token` in a row.
bool shows_part_of(const std::string& text, const std::string& token) {
  for (std::size_t i = 0; i + 8 <= token.size(); ++i)
    if (text.find(token.substr(i, 8)) != std::string::npos) return true;
  return false;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t lf = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// Line for line (a CR in a quoted line counts), the log form has as many characters as the
// owner's text.
void expect_same_shape(const std::string& text, const std::string& log_text) {
  const auto a = split_lines(text);
  const auto b = split_lines(log_text);
  ASSERT_EQ(a.size(), b.size()) << text << "\n---\n" << log_text;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(unicode::count_code_points(a[i]), unicode::count_code_points(b[i])) << a[i] << "\n" << b[i];
}

TEST(ConfigurationErrorLogForm, TheShapesThatOnceLeaked) {
  const std::string token = "Zq7SECRETk2mW9xQ4vB8nT1pL6rY3hJ5dF0gC7aE";
  const std::string stars40(40, '*');
  struct Case {
    std::string text;
    std::string quoted;  // the quoted line of the log form
  };
  const Case cases[] = {
      // the quotes forgotten
      {"[remote_management]\nboard_token = " + token + "\n", "2 | board_token =" + std::string(41, '*')},
      // one stray quote
      {"[remote_management]\nboard_token = \"\"" + token + "\"\n", "2 | board_token =" + std::string(44, '*')},
      // a '#' inside the key
      {"[remote_management]\nboard_to#ken = \"" + token + "\"\n", "2 | " + std::string(57, '*')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    log::CaptureSink sink;
    TempDir dir;
    Result<AppConfig> r = AppConfig::load_or_default(dir.write("config.toml", c.text));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find(token), std::string::npos) << "the owner's text keeps the line";
    const std::string log_text = r.error().log_text();
    EXPECT_FALSE(shows_part_of(log_text, token)) << log_text;
    EXPECT_NE(log_text.find("\n" + c.quoted + "\n"), std::string::npos) << log_text;
    expect_same_shape(r.error().to_string(), log_text);

    // With a last-good copy the fallback's event carries the same log form.
    dir.write("config.toml.last-good", write_app_config_toml(AppConfig::defaults(), TomlLayout::pretty).value());
    ASSERT_TRUE(AppConfig::load_or_default(dir / "config.toml"));
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].message.find(log_text), std::string::npos) << events[0].message;
  }
}

TEST(ConfigurationErrorLogForm, NoGeneratedBrokenConfigurationShowsTheToken) {
  std::size_t refused = 0;
  std::size_t total = 0;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const std::string token = testing::random_token(seed);
    for (const std::string& text : testing::broken_configurations(token, 250, seed)) {
      ++total;
      Result<AppConfig> r = AppConfig::from_validated_toml(text);
      if (r) continue;
      ++refused;
      const std::string log_text = r.error().log_text();
      ASSERT_FALSE(shows_part_of(log_text, token)) << text << "\n---\n" << log_text;
      ASSERT_FALSE(shows_part_of(r.error().context("failed to load config").log_text(), token));
      // (A validation message may quote a value with a line break, which its log form masks.)
      if (log_text.starts_with("TOML parse error")) expect_same_shape(r.error().to_string(), log_text);
      if (::testing::Test::HasFailure()) FAIL() << text;
    }
  }
  // The generator is worth something only while most of what it makes does not load.
  EXPECT_GT(refused, total * 3 / 4) << refused << " of " << total;
}

}  // namespace
}  // namespace halvoro::config
