/*
 * Fixes the exact text exchanged with the remote service in both directions. The first tests cover
 * the pieces of a request: the base address, encoded query values, tokens and the JSON bodies. The
 * later ones feed reply bodies to the readers, each of which returns either a filled record or an
 * error beginning with "Failed to read JSON: ". Nothing is sent here; the functions under test
 * work on strings and records alone.
 */
#include "src/remote/protocol.h"

#include <gtest/gtest.h>

#include <functional>

using namespace halvoro::remote;
using nlohmann::json;

TEST(RemoteProtocol, ServiceBaseTrimsWhiteSpaceAndEveryTrailingSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://vantrel.example", "https://vantrel.example"},
      {"  https://vantrel.example///  ", "https://vantrel.example"},
      {"\thttps://vantrel.example/api/\n", "https://vantrel.example/api"},
      {"https://vantrel.example/ /", "https://vantrel.example/ "},
      {"///", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(service_base(in), out) << in;
}

TEST(RemoteProtocol, QueryValuesKeepOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode_query("cmd-1._~Az9"), "cmd-1._~Az9");
  // Encoding works byte by byte, so the two UTF-8 bytes of é become %C3%A9. The slash is encoded
  // as well, although a query could carry it.
  EXPECT_EQ(percent_encode_query("a&b=c d/é"), "a%26b%3Dc%20d%2F%C3%A9");
  // The explicit length keeps the NUL in the string; a plain literal would end there and test
  // nothing.
  EXPECT_EQ(percent_encode_query(std::string("\0\xff", 2)), "%00%FF");
}

TEST(RemoteProtocol, WireTokensAreVisibleAsciiWithoutSpaces) {
  EXPECT_TRUE(is_wire_token("abc-DEF_123.~!$"));
  // An empty token is refused too. A line break matters most: in a header value it would end the
  // line and let the rest pass for another header.
  for (std::string bad : std::vector<std::string>{"", "has space", "tab\there", "line\r\nInjected: 1", "caf\xc3\xa9", std::string("nul\0", 4)})
    EXPECT_FALSE(is_wire_token(bad)) << bad;
}

TEST(RemoteProtocol, RequestBodiesAreCompactWithSortedMembersAtEveryDepth) {
  V2SyncRequest sync;
  sync.applied_revision = 7;
  // The members are given out of order on purpose, at both levels, and must come out sorted. The
  // float 0.86f is widened to double before it is written, which is why the body shows
  // 0.8600000143051147 and not 0.86.
  sync.bootstrap_config = json{{"zeta", 1}, {"alpha", json{{"b", true}, {"a", static_cast<double>(0.86f)}}}};
  // Sorting applies to the members of objects, not to arrays: c-1 stays ahead of c-0, in the order
  // the results were added.
  sync.command_results = {{"c-1", true, "Display data reloaded"}, {"c-0", false, "Unknown command rejected"}};
  sync.rejected_revision = 6;
  sync.rejection_reason = "remote configuration rejected: \"x\"";
  EXPECT_EQ(write_sync_body(sync),
            R"({"applied_revision":7,"bootstrap_config":{"alpha":{"a":0.8600000143051147,"b":true},"zeta":1},)"
            R"("command_results":[{"id":"c-1","result":"Display data reloaded","success":true},)"
            R"({"id":"c-0","result":"Unknown command rejected","success":false}],)"
            R"("health":{"app_version":"0.7.2","last_error":"","platform":"ios","uptime_seconds":0},)"
            R"("rejected_revision":6,"rejection_reason":"remote configuration rejected: \"x\""})");

  // Fields that were not set are still written, as null, an empty list or an empty string, so the
  // set of members is the same for every request.
  EXPECT_EQ(write_sync_body(V2SyncRequest{}),
            R"({"applied_revision":0,"bootstrap_config":null,"command_results":[],)"
            R"("health":{"app_version":"0.7.2","last_error":"","platform":"ios","uptime_seconds":0},)"
            R"("rejected_revision":null,"rejection_reason":""})");

  PairingRequest pairing;
  pairing.board_id = "";
  pairing.display_name = "Main pelmora";
  // The configuration inside the pairing request is sorted as well, while its array keeps 1.5
  // before -3.
  pairing.config = json{{"b", 2}, {"a", json::array({1.5, -3})}};
  EXPECT_EQ(write_pairing_body(pairing),
            R"({"app_version":"0.7.2","board_id":"","config":{"a":[1.5,-3],"b":2},"display_name":"Main pelmora","platform":"ios"})");
}

namespace {

// Each reader's result in one line, so one table covers them all.
std::string v2(std::string_view body) {
  auto r = read_v2_sync_response(body);
  if (!r) return "error: " + r.error();
  // A missing config and a null one both read as "no config". A config whose value is null is
  // still a config and prints as "config 3 null".
  std::string out = r->config ? "config " + std::to_string(r->config->revision) + " " + r->config->value.dump() : "no config";
  for (const auto& c : r->commands) out += " | " + c.id + ":" + c.command;
  return out;
}
std::string v1(std::string_view body) {
  auto r = read_remote_config_response(body);
  if (!r) return "error: " + r.error();
  return std::to_string(r->revision) + " " + r->config.dump();
}
// Prints all four fields in a fixed order, so a value that landed in the wrong field shows up in
// the comparison.
std::string pairing(std::string_view body) {
  auto r = read_pairing_result(body);
  if (!r) return "error: " + r.error();
  return r->board_id + " " + r->board_token + " " + r->pairing_code + " " + r->expires_at;
}
std::string upload(std::string_view body) {
  auto r = read_screenshot_upload_response(body);
  return r ? r->id : "error: " + r.error();
}
std::string rotation(std::string_view body) {
  auto r = read_credential_rotation_response(body);
  return r ? r->board_token : "error: " + r.error();
}

// Storing the reader as a std::function lets one table mix replies of different types, since each
// helper reduces its result to a string.
struct ReplyCase {
  std::function<std::string(std::string_view)> read;
  std::string body;
  std::string expected;
};

}  // namespace

// Unknown members are ignored, but a repeated one is an error at any depth, even inside the
// configuration value. A record may also come as an array in field order: in
// [[3,null],[["b","capture_screenshot"]]] the config comes first, with revision 3, then the
// commands, each as id and command. board_id and device_id fill the same field, so sending both
// counts as a duplicate, even with equal values. The commands may be left out, but null is refused
// for them. Array records must also have the right length.
TEST(RemoteProtocol, RepliesAreReadStrictly) {
  // What an error quotes of the reply is masked (it is logged and reported back); the names of the
  // protocol and of the configuration stay.
  const ReplyCase cases[] = {
      {v2, "{}", "no config"},
      {v2, R"({"config":null})", "no config"},
      {v2, " \n{\"commands\":[]}\t ", "no config"},
      {v2, R"({"commands":[{"command":"refresh_data","id":"a","extra":1}],"config":{"value":{"k":[1]},"revision":7},"x":0})",
       R"(config 7 {"k":[1]} | a:refresh_data)"},
      // The array form, for the record and its nested records.
      {v2, R"([[3,null],[["b","capture_screenshot"]]])", "config 3 null | b:capture_screenshot"},
      {v2, R"({"commands":[],"commands":[]})", "error: Failed to read JSON: duplicate field `commands`"},
      {v2, R"({"config":{"revision":1,"value":{"ui":{"theme":"forest","theme":"paper_light"}}}})",
       "error: Failed to read JSON: duplicate field `theme`"},
      {v2, R"({"config":{"revision":1,"value":{"s3cret":1,"s3cret":2}}})",
       "error: Failed to read JSON: duplicate field `******`"},
      {v2, R"({"config":s3cret})",
       "error: Failed to read JSON: parse error at line 1, column 11: syntax error while parsing value - invalid "
       "literal; last read: '**********'"},
      {v2, R"({"config":{"value":{}}})", "error: Failed to read JSON: missing field `revision`"},
      {v2, R"({"commands":[{"id":"a"}]})", "error: Failed to read JSON: missing field `command`"},
      {v2, R"({"commands":{}})", "error: Failed to read JSON: invalid type: map, expected a sequence"},
      {v2, R"({"commands":null})", "error: Failed to read JSON: invalid type: null, expected a sequence"},
      {v2, R"({"config":{"revision":-1,"value":0}})", "error: Failed to read JSON: invalid value: integer `**`, expected u64"},
      // A number too large for any reader is the reply's own text too: masked, and cut short.
      {v2, R"({"config":{"revision":)" + std::string(100'000, '9') + R"(,"value":0}})",
       "error: Failed to read JSON: number overflow parsing '" + std::string(64, '*') + "\u2026'"},
      {v2, R"({"config":{"revision":"7","value":0}})",
       "error: Failed to read JSON: invalid type: string \"*\", expected u64"},
      {v2, R"({"commands":[{"id":1,"command":"x"}]})",
       "error: Failed to read JSON: invalid type: integer `*`, expected a string"},
      {v2, R"([null,[],1])", "error: Failed to read JSON: invalid length 3, expected fewer elements in array"},
      {v2, R"("sync")", "error: Failed to read JSON: invalid type: string \"****\", expected struct V2SyncResponse"},
      {v1, R"({"revision":18446744073709551615,"config":{"a":1}})", R"(18446744073709551615 {"a":1})"},
      {v1, R"({"revision":4})", "error: Failed to read JSON: missing field `config`"},
      {v1, R"([5])", "error: Failed to read JSON: invalid length 1, expected struct RemoteConfigResponse with 2 elements"},
      {pairing, R"({"board_id":"b1","board_token":"t1","pairing_code":"123-456","expires_at":"soon"})", "b1 t1 123-456 soon"},
      {pairing, R"({"device_id":"b2","device_token":"t2","pairing_code":"9","expires_at":"2026-12-16T14:00:00Z","note":"x"})",
       "b2 t2 9 2026-12-16T14:00:00Z"},
      {pairing, R"(["b3","t3","c","e"])", "b3 t3 c e"},
      {pairing, R"({"board_id":"b","device_id":"b","board_token":"t","pairing_code":"c","expires_at":"e"})",
       "error: Failed to read JSON: duplicate field `device_id`"},
      {pairing, R"({"board_id":"b","board_token":"t","device_token":"t","pairing_code":"c","expires_at":"e"})",
       "error: Failed to read JSON: duplicate field `device_token`"},
      {pairing, R"({"board_id":"b","board_token":"t","pairing_code":"c"})",
       "error: Failed to read JSON: missing field `expires_at`"},
      {upload, R"({"id":"shot-9"})", "shot-9"},
      {upload, R"({"id":5})", "error: Failed to read JSON: invalid type: integer `*`, expected a string"},
      {rotation, R"({"board_token":"new"})", "new"},
      {rotation, "[]", "error: Failed to read JSON: invalid length 0, expected struct CredentialRotationResponse with 1 elements"},
  };
  // Masking gives one star for each hidden character: -1 becomes `**` and "sync" becomes "****".
  // Known names such as theme stay readable, while s3cret turns into six stars. The 100,000-digit
  // number shows the limit on quoted text, 64 stars and an ellipsis. The largest revision that
  // fits, 18446744073709551615, is 2^64 - 1 and has to come through without losing a digit.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.body), c.expected) << c.body;
}

TEST(RemoteProtocol, BodiesThatAreNotOneJsonValueFail) {
  // Besides empty and cut-off bodies, these are a second value or stray text after the first,
  // single quotes, a trailing comma and a string holding a byte that is not UTF-8.
  for (std::string body : std::vector<std::string>{"", "   ", "{} {}", "{}x", "{\"a\":1", "{'a':1}", "[1,]", "{\"a\":\"\xff\"}"}) {
    auto r = read_v2_sync_response(body);
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().starts_with("Failed to read JSON: ")) << r.error();
    // The rest of the message may come from the JSON library, but its exception tag has to be
    // gone.
    EXPECT_EQ(r.error().find("json.exception"), std::string::npos) << r.error();
  }
  // Too deep to build: refused rather than recursed into.
  EXPECT_FALSE(read_v2_sync_response(std::string(100000, '[') + std::string(100000, ']')));
}
