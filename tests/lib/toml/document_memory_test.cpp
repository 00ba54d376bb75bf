// A parsed document keeps its tree, keys and strings in blocks of its own: it must outlive its text,
// survive moves and copies, hold documents of any size in a handful of allocations, and free them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/toml/toml.h"

namespace {

std::size_t allocations = 0;
std::size_t frees = 0;

}  // namespace

// Counts every allocation and free of this test program.
// Not inlined: GCC 12 would then pair the std::free of a delete with the operator new of the
// caller's allocation and warn of a mismatch (-Wmismatched-new-delete), which these make none.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p != nullptr) ++frees;
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

toml::Value parse_ok(const std::string& text) {
  auto r = toml::parse(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? std::move(*r) : toml::Value();
}

const toml::Value& at(const toml::Value& table, std::string_view key) {
  const toml::Value* v = table.as_table().find(key);
  if (!v) throw std::runtime_error("missing key " + std::string(key));
  return *v;
}

// Keys that share their first sixteen bytes or differ only past a NUL, strings that shrink when
// read, an array of tables, inline tables in an array, and a long array.
const char* const MIXED =
    "\"a\\u0000\" = 1\n"
    "a = 2\n"
    "\"a\\u0000b\" = 3\n"
    "common_prefix_of_keys_2 = \"\\u05E9\\U0001F600\\x41\"\n"
    "common_prefix_of_keys_10 = '''\nliteral\r\n'''\n"
    "common_prefix_of_keys_1 = \"\"\"ab \\\n   cd\"\"\"\n"
    "inline = [{x = 1, y.z = [2, {w = 'v'}]}, {}]\n"
    "[[rows]]\nn = 1979-05-27T07:32:00Z\n[[rows]]\nn = 2.5\n";

void expect_mixed(const toml::Value& doc) {
  std::vector<std::string> keys;
  for (const auto& e : doc.as_table().entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", std::string("a\0", 2), std::string("a\0b", 3),
                                            "common_prefix_of_keys_1", "common_prefix_of_keys_10",
                                            "common_prefix_of_keys_2", "inline", "rows"}));
  EXPECT_EQ(at(doc, "common_prefix_of_keys_2").as_string(), "\xD7\xA9\xF0\x9F\x98\x80" "A");
  EXPECT_EQ(at(doc, "common_prefix_of_keys_10").as_string(), "literal\n");
  EXPECT_EQ(at(doc, "common_prefix_of_keys_1").as_string(), "ab cd");
  const auto& inline_items = at(doc, "inline").as_array();
  ASSERT_EQ(inline_items.size(), 2u);
  EXPECT_EQ(at(inline_items.items[0], "x").as_integer().as_i64(), 1);
  const auto& z = at(at(inline_items.items[0], "y"), "z").as_array();
  EXPECT_EQ(z.items[0].as_integer().as_i64(), 2);
  EXPECT_EQ(at(z.items[1], "w").as_string(), "v");
  EXPECT_TRUE(inline_items.items[1].as_table().empty());
  const auto& rows = at(doc, "rows").as_array();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(at(rows.items[0], "n").as_date_time().date, (toml::Date{1979, 5, 27}));
  EXPECT_EQ(at(rows.items[1], "n").as_float().value, 2.5);
}

TEST(TomlDocumentMemory, OutlivesItsTextAndSurvivesMovesAndCopies) {
  auto text = std::make_unique<std::string>(MIXED);
  toml::Value doc = parse_ok(*text);
  text->assign(text->size(), '#');
  text.reset();
  expect_mixed(doc);

  // A move hands over the blocks: what the document holds stays where it was.
  const toml::Entry* first = &doc.as_table().entries[0];
  toml::Value moved = std::move(doc);
  EXPECT_EQ(&moved.as_table().entries[0], first);
  expect_mixed(moved);

  // Copies, of the root and of a value inside it, own their trees and outlive the original.
  toml::Value copy = moved;
  toml::Value inner = at(moved, "inline");
  toml::Value text_copy = at(moved, "common_prefix_of_keys_2");
  EXPECT_NE(&copy.as_table().entries[0], first);
  toml::Value assigned = parse_ok("other = 1\n");
  assigned = copy;
  assigned = assigned;
  moved = toml::Value();
  expect_mixed(copy);
  expect_mixed(assigned);
  EXPECT_EQ(at(at(inner.as_array().items[0], "y"), "z").as_array().items[0].as_integer().as_i64(), 2);
  EXPECT_EQ(text_copy.as_string(), "\xD7\xA9\xF0\x9F\x98\x80" "A");
  EXPECT_EQ(text_copy.span(), at(copy, "common_prefix_of_keys_2").span());
}

// Allocations while a document is built, and frees when it goes: neither may grow with its size.
struct Cost {
  std::size_t parse = 0;
  std::size_t free = 0;
};
Cost cost_of(const std::string& text) {
  Cost c;
  const std::size_t before = allocations;
  std::size_t freed = 0;
  {
    const auto doc = toml::parse(text);
    c.parse = allocations - before;
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message);
    freed = frees;
  }
  c.free = frees - freed;
  return c;
}

std::string many_tables(std::size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; ++i) t += "[table_" + std::to_string(i) + "]\nvalue = " + std::to_string(i) + "\n";
  return t;
}

std::string long_keys_and_strings(std::size_t bytes) {
  const std::string long_text(300, 'x');
  std::string t = "[big]\n";
  for (int i = 0; t.size() < bytes; ++i)
    t += "key_with_a_long_common_prefix_" + std::to_string(i) + " = \"" + long_text + "\\t\\u00e9\"\n" +
         "list_" + std::to_string(i) + " = [{a = 1}, 'b', [" + std::to_string(i) + "]]\n";
  return t;
}

TEST(TomlDocumentMemory, LargeDocumentsCostAHandfulOfAllocations) {
  for (auto make : {many_tables, long_keys_and_strings}) {
    const Cost small = cost_of(make(10'000));
    const Cost large = cost_of(make(1'000'000));
    EXPECT_LE(large.parse, small.parse + 40);
    EXPECT_LE(small.free, 8u);
    EXPECT_LE(large.free, 8u);
  }

  const std::string text = long_keys_and_strings(1'000'000);
  const toml::Value doc = parse_ok(text);
  const auto& big = at(doc, "big").as_table();
  EXPECT_EQ(big.find("key_with_a_long_common_prefix_77")->as_string(), std::string(300, 'x') + "\t\xC3\xA9");
  const auto& list = big.find("list_1234")->as_array();
  EXPECT_EQ(at(list.items[0], "a").as_integer().as_i64(), 1);
  EXPECT_EQ(list.items[2].as_array().items[0].as_integer().as_i64(), 1234);
}

// A string as long as the whole document, and a single array of a hundred thousand items.
TEST(TomlDocumentMemory, OneValueAsLargeAsTheDocument) {
  const std::string content(3'000'000, 'q');
  auto doc = parse_ok("v='" + content + "'");
  EXPECT_EQ(at(doc, "v").as_string(), content);

  std::string items = "a = [";
  for (int i = 0; i < 100'000; ++i) items += std::to_string(i) + ",";
  auto array = parse_ok(items + "]\n");
  const auto& a = at(array, "a").as_array();
  ASSERT_EQ(a.size(), 100'000u);
  EXPECT_EQ(a.items[99'999].as_integer().as_i64(), 99'999);
}

// Freed blocks are kept per thread for the next document: a document may still be freed on another
// thread, also after the thread that parsed it has ended, and threads parse side by side.
TEST(TomlDocumentMemory, DocumentsMoveBetweenThreads) {
  toml::Value from_thread;
  std::thread([&] { from_thread = parse_ok(MIXED); }).join();
  expect_mixed(from_thread);

  std::vector<std::thread> threads;
  std::vector<toml::Value> docs(4);
  for (std::size_t i = 0; i < docs.size(); ++i)
    threads.emplace_back([&docs, i] {
      for (int round = 0; round < 20; ++round) docs[i] = parse_ok(many_tables(20'000 + 5'000 * i));
    });
  for (auto& t : threads) t.join();
  from_thread = toml::Value();
  for (std::size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(at(at(docs[i], "table_7"), "value").as_integer().as_i64(), 7);
  docs.clear();
  EXPECT_EQ(at(parse_ok(MIXED), "a").as_integer().as_i64(), 2);
}

// The mapped memory of this process, in MB.
std::size_t mapped_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) / 1024;
  return 0;
}

// A thread keeps what its last large document needed, so parsing it again maps nothing more;
// once its documents are small again, their frees give that memory back.
TEST(TomlDocumentMemory, KeptBlocksFollowTheThreadsLastDocuments) {
  const std::string large = many_tables(2'000'000);
  const std::string small = many_tables(1'000);
  std::size_t before = 0, after_first = 0, after_more = 0, after_small = 0;
  std::thread([&] {
    before = mapped_mb();
    parse_ok(large);
    after_first = mapped_mb();
    for (int i = 0; i < 3; ++i) parse_ok(large);
    after_more = mapped_mb();
    for (int i = 0; i < 2; ++i) parse_ok(small);
    after_small = mapped_mb();
  }).join();
  EXPECT_GE(after_first, before + 20) << "the large document's blocks were not kept";
  EXPECT_LE(after_more, after_first + 4) << "parsing the same document again mapped more";
  EXPECT_LE(after_small, before + 12) << "small documents did not give the kept blocks back";
}

// Blocks a document freed, of the heap or mapped, serve the thread's next document as they were
// left: nothing of the earlier document may show through, at any size.
TEST(TomlDocumentMemory, ReusedBlocksShowNothingOfTheEarlierDocument) {
  for (std::size_t bytes : {10'000u, 200'000u, 1'000'000u}) {
    for (int round = 0; round < 3; ++round) {
      std::string text;
      for (int i = 0; text.size() < bytes; ++i)
        text += "[t_" + std::to_string(i) + "]\nv = " + std::to_string(i * 3 + round) + "\n";
      const toml::Value doc = parse_ok(text);
      const auto& root = doc.as_table();
      ASSERT_GT(root.size(), 100u);
      std::size_t wrong = 0;
      for (const toml::Entry& e : root.entries) {
        const std::int64_t i = std::stoll(std::string(e.key.view().substr(2)));
        const toml::Value* v = e.value.as_table().find("v");
        if (e.value.as_table().size() != 1 || v == nullptr || v->as_integer().as_i64() != i * 3 + round) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << bytes << " bytes, round " << round;
    }
  }
}

}  // namespace
