#pragma once
// Shared by the reader tests: a document in, the configuration (or the error message) out, and a
// comparison that shows a difference as TOML text.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

namespace halvoro::config::reader_test {

// What a case expects: the defaults with these changes.
using Change = std::function<void(AppConfig&)>;

inline std::string as_text(const AppConfig& c) {
  auto text = write_app_config_toml(c, TomlLayout::compact);
  return text ? *text : "<unwritable: " + text.error().to_string() + ">";
}

inline void expect_config(const AppConfig& actual, const Change& change) {
  AppConfig expected = AppConfig::defaults();
  if (change) change(expected);
  EXPECT_EQ(as_text(actual), as_text(expected));
  EXPECT_TRUE(actual == expected);
}

inline nlohmann::json json_of(std::string_view text) { return nlohmann::json::parse(text); }

// A read that must succeed in the given format: the document's text and what it changes.
struct ReadCase {
  std::string_view name;
  std::string document;
  Change change;
};

// A read that must fail with exactly this message.
struct FailCase {
  std::string_view name;
  std::string document;
  std::string message;
};

inline void check_toml_reads(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TomlResult<AppConfig> r = parse_app_config(c.document);
    ASSERT_TRUE(r) << r.error().text();
    expect_config(*r, c.change);
  }
}

inline void check_json_reads(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    JsonResult<AppConfig> r = read_app_config_json(json_of(c.document));
    ASSERT_TRUE(r) << r.error().message;
    expect_config(*r, c.change);
  }
}

inline void check_toml_fails(std::span<const FailCase> cases) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TomlResult<AppConfig> r = parse_app_config(c.document);
    ASSERT_FALSE(r) << "read without an error";
    EXPECT_EQ(r.error().message(), c.message);
  }
}

inline void check_json_fails(std::span<const FailCase> cases) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    JsonResult<AppConfig> r = read_app_config_json(json_of(c.document));
    ASSERT_FALSE(r) << "read without an error";
    EXPECT_EQ(r.error().message, c.message);
  }
}

}  // namespace halvoro::config::reader_test
