/*
 * Pins the text forms of the configuration enums and of the payment providers. The helper
 * expect_names takes one enum through its EnumInfo table in both directions, value to name and
 * name to value, and the first test runs it with literal lists for one enum after another. The
 * later tests fix what the lists alone do not show: numeric values, aliases, error wording, debug
 * names and the strings kept for each provider. Adding, renaming or reordering a variant therefore
 * means changing the lists here as well.
 */
#include "src/config/enums.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace halvoro::config;

namespace {

// Canonical names by value, then every name read in error-text order.
template <typename E>
void expect_names(const std::vector<std::string>& canonical, const std::vector<std::string>& read) {
  // The same lines run for many enums, so the trace adds the type name to a failure.
  SCOPED_TRACE(std::string(EnumInfo<E>::type_name));
  // Stops this enum on a mismatch, because the loop below indexes canonical by enum value. ASSERT
  // returns from this helper only, so the test goes on to the next enum.
  ASSERT_EQ(enum_count<E>(), canonical.size());
  for (E value : enum_values<E>()) {
    const std::string name(enum_name(value));
    // The numeric value is the index: ScheduleDay::saturday is 6 and must give canonical[6],
    // "saturday".
    EXPECT_EQ(name, canonical[static_cast<std::size_t>(value)]);
    EXPECT_EQ(enum_from_name<E>(name), value) << name;
  }
  // Compared as a whole, so order counts too: the unknown-variant message lists the names in this
  // same order.
  std::vector<std::string> listed;
  for (const auto& entry : EnumInfo<E>::names_read) listed.emplace_back(entry.name);
  EXPECT_EQ(listed, read);
  for (const auto& name : read) {
    EXPECT_TRUE(enum_from_name<E>(name)) << name;
    // Exact bytes only: no case folding, no trimming.
    EXPECT_FALSE(enum_from_name<E>(" " + name)) << name;
    EXPECT_FALSE(enum_from_name<E>(name + " ")) << name;
    std::string upper = name;
    // Only the first byte is raised. The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    // A name that starts with a digit, such as "770", is unchanged by toupper and stays readable,
    // so it must not be expected to fail.
    if (upper != name) {
      EXPECT_FALSE(enum_from_name<E>(upper)) << upper;
    }
  }
  EXPECT_FALSE(enum_from_name<E>(""));
}

}  // namespace

TEST(ConfigEnums, NamesInValueOrderAndNamesRead) {
  expect_names<ExternalDisplayMode>({"automatic", "device_only", "system_mirror"},
                                    {"automatic", "device_only", "system_mirror"});
  expect_names<DisplayLanguage>({"hebrew", "english"}, {"hebrew", "english"});
  expect_names<ThemePreset>({"heritage", "classic_dark", "steel_blue", "forest", "high_contrast", "paper_light"},
                            {"heritage", "classic_dark", "steel_blue", "forest", "high_contrast", "paper_light"});
  expect_names<FontPreset>({"noto_sans_hebrew", "david_libre", "original_david", "custom"},
                           {"noto_sans_hebrew", "david_libre", "original_david", "custom"});
  expect_names<ServiceKind>({"shacharis", "mincha", "maariv"}, {"shacharis", "mincha", "maariv"});
  expect_names<ScheduleAnchor>({"sunrise", "chatzos", "mincha_gedolah", "sunset", "tzeis"},
                               {"sunrise", "chatzos", "mincha_gedolah", "sunset", "tzeis"});
  expect_names<ScheduleRounding>({"none", "nearest", "up", "down"}, {"none", "nearest", "up", "down"});
  expect_names<ScheduleDay>({"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
                            {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"});
  expect_names<LogoPosition>({"left", "center", "right"}, {"left", "center", "right"});
  expect_names<PaymentReplacePanel>(
      {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english", "tehillim", "daily_study", "mispalelim"},
      {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english", "tehillim", "daily_study", "mispalelim"});
  expect_names<WebEmbedReplacePanel>({"jewish_history", "hayom_yom_hebrew", "hayom_yom_english"},
                                     {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english"});
  // Three values but four names read: the alias "770" stands before its canonical name, and
  // enum_name must never return it.
  expect_names<WebEmbedPreset>({"live_770", "kotel", "custom"}, {"770", "live_770", "kotel", "custom"});
  // Each of the two values has one alias, listed ahead of the canonical spelling.
  expect_names<WebEmbedKind>({"iframe", "streamvu_direct_hls"},
                             {"i_frame", "iframe", "stream_vu_direct_hls", "streamvu_direct_hls"});
}

TEST(ConfigEnums, ValuesOthersRelyOn) {
  // The schedule counts weekdays from Sunday = 0; the renderer indexes tables by these values.
  EXPECT_EQ(static_cast<int>(ScheduleDay::sunday), 0);
  // With Sunday at 0, this also pins the seven days as consecutive when taken with the name lists
  // above.
  EXPECT_EQ(static_cast<int>(ScheduleDay::saturday), 6);
  EXPECT_EQ(static_cast<int>(ThemePreset::paper_light), 5);
  EXPECT_EQ(static_cast<int>(PaymentReplacePanel::mispalelim), 5);
  // Both enums name the same panel here and must give it the same number, which is 2 in both
  // lists.
  EXPECT_EQ(static_cast<int>(WebEmbedReplacePanel::hayom_yom_english),
            static_cast<int>(PaymentReplacePanel::hayom_yom_english));
}

TEST(ConfigEnums, AliasesReadAsTheirCanonicalVariantAndWriteCanonically) {
  EXPECT_EQ(enum_from_name<WebEmbedKind>("i_frame"), WebEmbedKind::iframe);
  EXPECT_EQ(enum_from_name<WebEmbedKind>("stream_vu_direct_hls"), WebEmbedKind::streamvu_direct_hls);
  EXPECT_EQ(enum_from_name<WebEmbedPreset>("770"), WebEmbedPreset::live_770);
  // Reading and writing back is not an identity for aliases: "i_frame" goes in and "iframe" comes
  // out.
  EXPECT_EQ(enum_name(*enum_from_name<WebEmbedKind>("i_frame")), "iframe");
  EXPECT_EQ(enum_name(*enum_from_name<WebEmbedPreset>("770")), "live_770");
}

TEST(ConfigEnums, UnknownVariantMessages) {
  // Exactly two names are joined by "or", without the "one of" that longer lists get.
  EXPECT_EQ(unknown_variant_message<DisplayLanguage>("french"),
            "unknown variant `french`, expected `hebrew` or `english`");
  // The refused text is quoted as it was given, capital letter included, which shows that "Forest"
  // differs from `forest` only in case.
  EXPECT_EQ(unknown_variant_message<ThemePreset>("Forest"),
            "unknown variant `Forest`, expected one of `heritage`, `classic_dark`, `steel_blue`, `forest`, "
            "`high_contrast`, `paper_light`");
  EXPECT_EQ(unknown_variant_message<ScheduleDay>("Monday"),
            "unknown variant `Monday`, expected one of `sunday`, `monday`, `tuesday`, `wednesday`, `thursday`, "
            "`friday`, `saturday`");
  // This is the part of the message after "expected ", and it includes the aliases.
  EXPECT_EQ(expected_names_text<WebEmbedPreset>(), "one of `770`, `live_770`, `kotel`, `custom`");
  EXPECT_EQ(expected_names_text<WebEmbedKind>(),
            "one of `i_frame`, `iframe`, `stream_vu_direct_hls`, `streamvu_direct_hls`");
  EXPECT_EQ(expected_names_text<LogoPosition>(), "one of `left`, `center`, `right`");
}

// Debug names are a separate spelling from the configuration names and cannot be had by raising
// the first letter: iframe gives "IFrame", not "Iframe".
TEST(ConfigEnums, DebugNames) {
  EXPECT_EQ(debug_name(DisplayLanguage::hebrew), "Hebrew");
  EXPECT_EQ(debug_name(DisplayLanguage::english), "English");
  EXPECT_EQ(debug_name(WebEmbedPreset::live_770), "Live770");
  EXPECT_EQ(debug_name(WebEmbedPreset::kotel), "Kotel");
  EXPECT_EQ(debug_name(WebEmbedPreset::custom), "Custom");
  EXPECT_EQ(debug_name(WebEmbedKind::iframe), "IFrame");
  EXPECT_EQ(debug_name(WebEmbedKind::streamvu_direct_hls), "StreamVuDirectHls");
}

TEST(PaymentProviders, NamesSlugsAndLabelsInProviderOrder) {
  struct Row {
    PaymentProvider provider;
    const char* name;
    const char* slug;
    const char* label;
  };
  const Row rows[] = {
      {PaymentProvider::zelle, "zelle", "zelle", "Zelle"},
      {PaymentProvider::cash_app, "cash_app", "cash_app", "Cash App"},
      {PaymentProvider::venmo, "venmo", "venmo", "Venmo"},
      {PaymentProvider::paypal, "paypal", "paypal", "PayPal"},
      {PaymentProvider::custom, "custom", "custom", "Other payment link"},
  };
  // One index serves as the place in PAYMENT_PROVIDERS and as the enum value, so arrays ordered by
  // provider can be indexed by either.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(PAYMENT_PROVIDERS[i], r.provider);
    EXPECT_EQ(static_cast<std::size_t>(r.provider), i);
    EXPECT_EQ(provider_name(r.provider), r.name);
    // For a real provider the account key is the same string as its name; only none parts the two,
    // below.
    EXPECT_EQ(provider_account_key(r.provider), r.name);
    EXPECT_EQ(provider_slug(r.provider), r.slug);
    EXPECT_EQ(provider_label(r.provider), r.label);
  }
  // The value none is one past the last provider, so it is no valid index into an array of five.
  EXPECT_EQ(static_cast<int>(PaymentProvider::none), 5);
  EXPECT_EQ(provider_name(PaymentProvider::none), "none");
  EXPECT_EQ(provider_slug(PaymentProvider::none), "");
  EXPECT_EQ(provider_account_key(PaymentProvider::none), "");
}
