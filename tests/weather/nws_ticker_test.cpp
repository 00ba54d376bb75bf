/*
 * Checks how three answers of a weather service become one ticker line, and what each bad answer
 * gives instead. NwsServer plays the service over loopback HTTP: its points answer carries the
 * addresses of the forecast and hourly documents, so a fetch makes the round trip a real one
 * would. The tests fill in the bodies, fetch, then compare the line or the error text exactly.
 * Others call compose_ticker, format_issue_time and weather_icon directly with built values and
 * need no server. One runs the whole way through ConfigProvider to the ticker it hands out and the
 * cache file it leaves.
 */
#include "src/weather/nws_ticker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <date/tz.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <variant>
#include <string>

#include "src/config/app_config.h"
#include "src/data/config_provider.h"
#include "src/data/device_zone.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace halvoro::weather {
namespace {

using testing::LoopbackServer;

// The lookup result is dereferenced unchecked, so the time zone database of the machine must hold
// this zone.
const date::time_zone& new_york() { return *data::find_zone("America/New_York"); }

// A small weather service: the points answer sends the client on to this server's own forecasts.
class NwsServer {
 public:
  // The routes are registered before the server starts, and points_body is built after it because
  // it embeds base(). The handlers capture this and read the bodies when a request comes in, so a
  // test may still replace any of them after construction.
  NwsServer() {
    // The pattern takes any point, so a wrongly written coordinate still gets an answer and shows
    // up in the recorded path rather than as a 404.
    server_.server().Get(R"(/points/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      points_path = req.path;
      accept = req.get_header_value("Accept");
      user_agent = req.get_header_value("User-Agent");
      reply(res, points_status, points_body);
    });
    server_.server().Get("/gridpoints/OKX/33,35/forecast", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, 200, forecast_body);
    });
    server_.server().Get("/gridpoints/OKX/33,35/forecast/hourly",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           hourly_accept = req.get_header_value("Accept");
                           reply(res, 200, hourly_body);
                         });
    server_.start();
    // The "@context" and "gridId" members are extras that the decoder has to pass over.
    points_body = R"({"@context":["x"],"properties":{"gridId":"OKX","forecast":")" + base() +
                  R"(/gridpoints/OKX/33,35/forecast","forecastHourly":")" + base() +
                  R"(/gridpoints/OKX/33,35/forecast/hourly"}})";
  }
  std::string base() const { return server_.base_url(); }
  // Sets only the first member, the base address; the timeout and the reply cap keep their
  // defaults.
  NwsSettings settings() const { return {base()}; }

  // Inputs of the handlers: set them before the fetch. The forecast and hourly bodies start empty,
  // so a test that gets past the points request has to supply both.
  int points_status = 200;
  std::string points_body, forecast_body, hourly_body;
  // What the requests carried, for a test to read once its fetch has returned.
  std::string points_path, accept, hourly_accept, user_agent;

 private:
  static void reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/geo+json");
  }
  std::mutex mutex_;
  // Declared last and so destroyed first, before the mutex and the strings its handlers use.
  LoopbackServer server_;
};

// The arguments are pasted in without any escaping. That lets a test pass a temperature such as
// 7.2e1 as a bare JSON number, or a text holding a JSON escape, but a quote in a text would break
// the document.
std::string period(std::string name, std::string temperature, std::string short_forecast, std::string detailed) {
  return R"({"number":1,"name":")" + name + R"(","temperature":)" + temperature +
         R"(,"temperatureUnit":"F","shortForecast":")" + short_forecast + R"(","detailedForecast":")" + detailed +
         R"("})";
}

// Six periods against the limit of five that fetch() uses. The one with a blank name gives no line
// but still takes one of the five places, so Wednesday is the last one shown and Thursday falls
// outside.
const std::string FORECAST = R"({"properties":{"updateTime":"2026-01-05T20:45:00+00:00","periods":[)" +
                             period(" Tonight ", "31", "Mostly Cloudy then Slight Chance Light Rain",
                                    " Cloudy, low around 31. ") +
                             "," + period("Tuesday", "45", "Partly Sunny", "Partly sunny, high near 45.") + "," +
                             period("Tuesday Night", "30", "Breezy", "Windy.") + "," +
                             period("  ", "33", "Clear", "Clear.") + "," +
                             period("Wednesday", "-2", " SNOW Showers ", "Snow.") + "," +
                             period("Thursday", "50", "Hot", "Hot.") + "]}}";
// Only the first hourly period is the present one: the Fog at 37 must not turn up in the line.
const std::string HOURLY =
    R"({"properties":{"periods":[{"temperature":38,"temperatureUnit":"F","shortForecast":"Light Rain"},)"
    R"({"temperature":37,"temperatureUnit":"F","shortForecast":"Fog"}]}})";

Result<std::string> fetch(const NwsServer& nws, std::size_t max_periods = 5) {
  return fetch_nws_ticker(40.7128, -74.006, "HalvoroTest/1.0 (ops@example.org)", max_periods, &new_york(),
                          nws.settings());
}

// The first two periods show their detailed text without a temperature, later ones the temperature
// and the short forecast. The icon comes from the short forecast even then: Tonight reads "Cloudy"
// but gets the umbrella for its "Light Rain". Names and texts are trimmed and keep their case, and
// 20:45 UTC becomes 3:45 PM at -05:00.
TEST(NwsTicker, ThreeDocumentsGiveTheTickerLine) {
  NwsServer nws;
  nws.forecast_body = FORECAST;
  nws.hourly_body = HOURLY;
  auto ticker = fetch(nws);
  ASSERT_TRUE(ticker.has_value()) << ticker.error().to_string();
  EXPECT_EQ(*ticker,
            "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \u2614 38\u00B0F Light Rain | "
            "\u2614 Tonight: Cloudy, low around 31. | \u2600 Tuesday: Partly sunny, high near 45. | "
            "\U0001F32C Tuesday Night 30\u00B0F: Breezy | \u2744 Wednesday -2\u00B0F: SNOW Showers");
  // Coordinates go out with four decimals, so -74.006 is sent as -74.0060.
  EXPECT_EQ(nws.points_path, "/points/40.7128,-74.0060");
  EXPECT_EQ(nws.accept, "application/geo+json");
  EXPECT_EQ(nws.hourly_accept, "application/geo+json");
  EXPECT_EQ(nws.user_agent, "HalvoroTest/1.0 (ops@example.org)");

  // The same line through the fetch the board installs for its day data, on the worker's path.
  auto [tx, rx] = one_shot<data::WeatherMessage>();
  data::run_weather_fetch(std::move(tx), nws_weather_fetch(nws.settings()), "HalvoroTest/1.0 (ops@example.org)",
                          40.7128, -74.006, 5, &new_york());
  // try_recv does not wait: the message has to be in the channel by the time run_weather_fetch
  // returns.
  auto message = rx.try_recv();
  ASSERT_TRUE(std::holds_alternative<data::WeatherMessage>(message));
  EXPECT_EQ(std::get<data::WeatherMessage>(message), data::WeatherMessage(*ticker));
}

// An excerpt holds at most 200 bytes of the body, followed by an ellipsis when something was cut.
// The é would straddle that limit, so the cut moves back to 199 bytes rather than split the
// character. Trimming comes before measuring: the 203 bytes of `exact` shrink to 200 and get no
// ellipsis. In `escaped` the sequences and the bell vanish, while CR and LF turn into one space
// each, hence the two spaces.
TEST(NwsTicker, ErrorBodyExcerpt) {
  const std::string long_body(1000, 'x');
  const std::string straddling = std::string(199, 'a') + "\xC3\xA9" + std::string(50, 'b');  // é at bytes 199-200
  const std::string exact = "  " + std::string(200, 'c') + "\n";
  const std::string escaped = "\x1b[31mNot\x07 found\x1b]0;title\x07\r\nat all\x1b[0m";
  const struct {
    std::string body;
    std::string excerpt;
  } cases[] = {
      {long_body, std::string(200, 'x') + "\u2026"},
      {straddling, std::string(199, 'a') + "\u2026"},
      {exact, std::string(200, 'c')},
      {escaped, "Not found  at all"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A new server for each case, so its address differs and the expected text has to be built
    // from base().
    NwsServer nws;
    nws.points_status = 404;
    nws.points_body = c.body;
    auto ticker = fetch(nws);
    ASSERT_FALSE(ticker.has_value());
    EXPECT_EQ(ticker.error().to_string(), "NWS 404 for " + nws.base() + "/points/40.7128,-74.0060: " + c.excerpt);
  }
}

// A temperature must be written as an integer: 72.0 and 7.2e1 are refused although their value is
// whole, and both are reported as 72.0. A missing field, a null and a repeated field each have
// their own message. The address in the error tells which of the two documents failed.
TEST(NwsTicker, StrictDecoding) {
  const std::string hourly_url_tail = "/gridpoints/OKX/33,35/forecast/hourly";
  const struct {
    std::string forecast;
    std::string hourly;
    std::string failing_path;
    std::string cause;
  } cases[] = {
      {R"({"properties":{"updateTime":"x","periods":[)" + period("Today", "72.0", "Sunny", "Sunny.") + "]}}", HOURLY,
       "/gridpoints/OKX/33,35/forecast", "invalid type: floating point `72.0`, expected i64"},
      {R"({"properties":{"updateTime":"x","periods":[)" + period("Today", "7.2e1", "Sunny", "Sunny.") + "]}}", HOURLY,
       "/gridpoints/OKX/33,35/forecast", "invalid type: floating point `72.0`, expected i64"},
      {FORECAST, R"({"properties":{"periods":[{"temperature":72.5,"temperatureUnit":"F","shortForecast":""}]}})",
       hourly_url_tail, "invalid type: floating point `72.5`, expected i64"},
      {R"({"properties":{"periods":[]}})", HOURLY, "/gridpoints/OKX/33,35/forecast", "missing field `updateTime`"},
      {R"({"properties":{"updateTime":null,"periods":[]}})", HOURLY, "/gridpoints/OKX/33,35/forecast",
       "invalid type: null, expected a string"},
      {R"({"properties":{"updateTime":"x","updateTime":"y","periods":[]}})", HOURLY,
       "/gridpoints/OKX/33,35/forecast", "duplicate field `updateTime`"},
  };
  for (const auto& c : cases) {
    NwsServer nws;
    nws.forecast_body = c.forecast;
    nws.hourly_body = c.hourly;
    auto ticker = fetch(nws);
    ASSERT_FALSE(ticker.has_value()) << c.forecast;
    EXPECT_EQ(ticker.error().to_string(),
              "NWS JSON decode failed for " + nws.base() + c.failing_path + ": Failed to read JSON: " + c.cause);
  }

  // Array forms read like objects; a body that is no JSON at all fails on the points request.
  NwsServer arrays;
  // In array form the fields go by position: periods comes first, then updateTime, and a period
  // starts with temperature, unit and short forecast. Reordering the fields of these types would
  // change what such a body means.
  arrays.forecast_body = R"([[[],"2026-01-05T20:45:00Z"]])";
  arrays.hourly_body = R"([[[[38,"F",""]]]])";
  auto ok = fetch(arrays);
  ASSERT_TRUE(ok.has_value()) << ok.error().to_string();
  // Without forecast periods the line ends after the now part, and an empty short forecast gives
  // the default icon.
  EXPECT_EQ(*ok, "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \u26C5 38\u00B0F");

  NwsServer garbage;
  garbage.points_body = "<html>\x1b[2J</html>";
  auto bad = fetch(garbage);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().to_string().starts_with("NWS JSON decode failed for " + garbage.base() +
                                                  "/points/40.7128,-74.0060: Failed to read JSON: "));
  // The body contains an escape byte, and the error quoting the parser must not pass it on.
  EXPECT_EQ(bad.error().to_string().find('\x1b'), std::string::npos);
}

TEST(NwsTicker, TransportFailureNamesTheRequest) {
  std::string base;
  {
    // The server lives only for this block. Its address was real, but nothing listens there by the
    // time of the fetch.
    LoopbackServer gone;
    gone.start();
    base = gone.base_url();
  }
  auto ticker = fetch_nws_ticker(40.7128, -74.006, "ua", 14, &new_york(), {base});
  ASSERT_FALSE(ticker.has_value());
  const std::string url = base + "/points/40.7128,-74.0060";
  EXPECT_TRUE(ticker.error().to_string().starts_with("NWS request failed for " + url + ": " + url + ": connection failed"))
      << ticker.error().to_string();

  // A user agent that could start a header line of its own is refused before anything is sent.
  auto injected = fetch_nws_ticker(40.7128, -74.006, "ua\r\nX-Evil: 1", 14, &new_york(), {base});
  // The base address is still the dead one, so getting "refused" instead of "connection failed"
  // shows that the header is checked before a connection is tried.
  ASSERT_FALSE(injected.has_value());
  EXPECT_EQ(injected.error().to_string(),
            "NWS request failed for " + url + ": " + url + ": refused: header User-Agent holds a control character");
}

// Each answer is read up to 1 MiB and within the request's deadline, also when it never ends; the
// forecast addresses come from the points answer, so the texts name them without their query.
TEST(NwsTicker, EndlessAnswersEndAtTheCapOrTheDeadline) {
  // The points handler refers to points_body by reference, so each part below steers the next
  // fetch by assigning to it.
  LoopbackServer server;
  std::string points_body;
  server.server().Get(R"(/points/(.+))", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(points_body, "application/geo+json");
  });
  const std::string chunk(4096, ' ');
  server.server().Get("/flood", [&](const httplib::Request&, httplib::Response& res) {
    // The provider never marks the answer as done, so it ends only when a write fails because the
    // client has gone. Blanks are legal before a JSON value, so the content itself gives no reason
    // to stop early.
    res.set_chunked_content_provider("application/geo+json", [&](size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/geo+json", [&](size_t, httplib::DataSink& sink) {
      // One byte every 20 ms is about 150 bytes in the three seconds allowed below, far under the
      // cap, so only a deadline over the whole request can end it. A timeout that starts again
      // with each byte received would never fire.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write(" ", 1);
    });
  });
  server.start();
  const std::string base = server.base_url();
  // The forecast address gets a query and a fragment, which the expected errors below leave out.
  const auto points_for = [&](const std::string& path) {
    return R"({"properties":{"forecast":")" + base + path + R"(?key=s3cret#x","forecastHourly":")" + base + path +
           R"("}})";
  };

  EXPECT_EQ(NwsSettings{}.max_reply_bytes, 1u << 20);
  points_body = points_for("/flood");
  // The cap is reached after 256 chunks of 4096 bytes, and the error gives it in bytes.
  auto flooded = fetch_nws_ticker(40.7128, -74.006, "ua", 5, &new_york(), {base});
  ASSERT_FALSE(flooded.has_value());
  EXPECT_EQ(flooded.error().to_string(), "NWS request failed for " + base + "/flood: " + base +
                                             "/flood: reply too large: more than 1048576 bytes");

  // An address of half a megabyte from the points answer is named by a bounded piece of it: the
  // error goes to the log and the status window at every refresh.
  points_body = points_for("/" + std::string(450'000, 'f'));
  auto long_address = fetch_nws_ticker(40.7128, -74.006, "ua", 5, &new_york(), {base});
  ASSERT_FALSE(long_address.has_value());
  const std::string long_error = long_address.error().to_string();
  EXPECT_TRUE(long_error.starts_with("NWS ")) << long_error.substr(0, 300);
  // The address alone has over 450,000 bytes, so this bound fails if it is quoted whole even once.
  EXPECT_LT(long_error.size(), 2048u) << long_error.substr(0, 300);

  points_body = points_for("/trickle");
  NwsSettings quick{base};
  quick.timeout = std::chrono::seconds(3);  // the points answer must still arrive on a busy machine
  const auto started = std::chrono::steady_clock::now();
  auto slow = fetch_nws_ticker(40.7128, -74.006, "ua", 5, &new_york(), quick);
  // A loose bound that shows the fetch ends at all; a tight one would fail on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_FALSE(slow.has_value());
  // A deadline that passes while the body arrives is reported as a decode failure, whereas the
  // exceeded cap above is a request failure.
  EXPECT_TRUE(slow.error().to_string().starts_with("NWS JSON decode failed for " + base + "/trickle: " + base +
                                                   "/trickle: timed out"))
      << slow.error().to_string();
}

// The index serves as name, temperature and detail, so a line tells which period it came from.
NwsForecastPeriod numbered(int i) {
  return {std::string("P").append(std::to_string(i)), i, "F", "Cloudy", std::string("Detail ").append(std::to_string(i))};
}

// Counts separators plus one, stepping over the three characters of each. An empty ticker
// therefore counts as one line, and a text containing the separator would be counted twice.
std::size_t count_lines(const std::string& ticker) {
  std::size_t n = 1;
  for (std::size_t at = ticker.find(" | "); at != std::string::npos; at = ticker.find(" | ", at + 3)) ++n;
  return n;
}

TEST(NwsTicker, PeriodCountAndLines) {
  NwsForecast forecast;
  forecast.properties.updateTime = "2026-01-05T20:45:00Z";
  for (int i = 0; i < 60; ++i) forecast.properties.periods.push_back(numbered(i));
  NwsHourlyForecast hourly;
  hourly.properties.periods.push_back({38, "F", ""});

  // The limit asked for is held between 2 and 40: 0 gives two periods and 1000 gives forty. With
  // 60 periods at hand it is the limit that decides, never the supply.
  const std::pair<std::size_t, std::size_t> counts[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {14, 14}, {41, 40}, {1000, 40}};
  for (const auto& [max_periods, periods] : counts) {
    // The issue line and the now line, then one line per period used.
    EXPECT_EQ(count_lines(compose_ticker(forecast, hourly, max_periods, new_york())), 2 + periods) << max_periods;
  }

  // With fewer periods than the minimum of two, those present are used and nothing is padded.
  forecast.properties.periods.resize(1);
  EXPECT_EQ(compose_ticker(forecast, hourly, 14, new_york()),
            "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \u26C5 38\u00B0F | \u2601 P0: Detail 0");

  // No hourly period: the now part is left out rather than made up as 0°F.
  hourly.properties.periods.clear();
  forecast.properties.updateTime = "yesterday";
  EXPECT_EQ(compose_ticker(forecast, hourly, 14, new_york()), "Weather updated: Unknown | \u2601 P0: Detail 0");

  // Periods 0 and 1 always give a line; later ones need a name and a short forecast.
  forecast.properties.periods = {{"", 1, "F", "", ""}, {" ", 2, "F", "Rain", " "}, {"Later", 3, "F", " ", "x"},
                                 {"Last", 4, "C", " Fog ", "y"}};
  // The limit counts periods looked at, not lines given. "Later" uses up the third place without a
  // line because its short forecast is blank, so "Last" appears only with a limit of four.
  EXPECT_EQ(compose_ticker(forecast, hourly, 3, new_york()), "Weather updated: Unknown | \u26C5 :  | \u2614 : ");
  EXPECT_EQ(compose_ticker(forecast, hourly, 4, new_york()),
            "Weather updated: Unknown | \u26C5 :  | \u2614 :  | \U0001F32B Last 4\u00B0C: Fog");
}

// The service's texts reach the board's ticker and its cache: none of them can reorder the line,
// move its words, draw escape sequences, break it, or show a temperature no weather has.
TEST(NwsTicker, ServiceTextsAreCleanedAndImplausibleTemperaturesLeftOut) {
  // The right-to-left override and the character that ends it.
  const std::string rlo = "\u202e", pdf = "\u202c";
  // An empty `line` means the period must give none. Plausible temperatures run from -100 to 150
  // in F and from -73 to 65 in C, ends included; outside them the number, degree sign and unit all
  // go. An unknown unit loses only its letter. Lengths are in bytes including the three of the
  // ellipsis: 77 + 3 = 80 for a name, 197 + 3 = 200 for a short forecast. The strings with a NUL
  // inside need an explicit length, as a plain literal would end there.
  const struct {
    NwsForecastPeriod period;
    std::string line;
  } later[] = {
      {{rlo + "Tonight" + pdf, 38, "F", rlo + "Chance Of Rain" + pdf, "x"}, "\u2614 Tonight 38\u00B0F: Chance Of Rain"},
      {{"\x1b[2JMon\x1b[31mday", 40, "\x1b[0mF", "Sunny\x1b]0;t\x07", "x"}, "\u2600 Monday 40\u00B0F: Sunny"},
      {{"Wed\u2028nesday", 41, "F", "Light\u2029Rain\r\nLater", "x"}, "\u2614 Wed nesday 41\u00B0F: Light Rain Later"},
      {{std::string("Thurs\0day", 9), 42, std::string("F\0", 2), "Fog\u200b", "x"}, "\U0001F32B Thursday 42\u00B0F: Fog"},
      // The edges of what the air can be, in each unit, and past them.
      {{"Hot", 150, "F", "Clear", "x"}, "\u2600 Hot 150\u00B0F: Clear"},
      {{"Cold", -100, "F", "Clear", "x"}, "\u2600 Cold -100\u00B0F: Clear"},
      {{"Hot", 65, "C", "Clear", "x"}, "\u2600 Hot 65\u00B0C: Clear"},
      {{"Cold", -73, "c", "Clear", "x"}, "\u2600 Cold -73\u00B0c: Clear"},
      {{"Hot", 151, "F", "Clear", "x"}, "\u2600 Hot: Clear"},
      {{"Cold", -101, "F", "Clear", "x"}, "\u2600 Cold: Clear"},
      {{"Hot", 66, "C", "Clear", "x"}, "\u2600 Hot: Clear"},
      {{"Cold", -74, "C", "Clear", "x"}, "\u2600 Cold: Clear"},
      {{"Odd", 999, "F", "Clear", "x"}, "\u2600 Odd: Clear"},
      {{"Odd", std::numeric_limits<std::int64_t>::max(), "F", "Clear", "x"}, "\u2600 Odd: Clear"},
      {{"Odd", std::numeric_limits<std::int64_t>::min(), "C", "Clear", "x"}, "\u2600 Odd: Clear"},
      // A name of controls only is no name: the period gives no line.
      {{rlo + "\x1b[0m" + pdf, 40, "F", "Clear", "x"}, ""},
      // Only a unit the service gives is shown: any other text in its place is not.
      {{"Tonight", 41, "F FREE PIZZA!!", "Clear", "x"}, "\u2600 Tonight 41\u00B0: Clear"},
      {{"Tonight", 41, "\u202eF", "Clear", "x"}, "\u2600 Tonight 41\u00B0F: Clear"},
      {{"Tonight", 41, " C ", "Clear", "x"}, "\u2600 Tonight 41\u00B0C: Clear"},
      {{"Tonight", 41, "K", "Clear", "x"}, "\u2600 Tonight 41\u00B0: Clear"},
      {{"Tonight", 41, "", "Clear", "x"}, "\u2600 Tonight 41\u00B0: Clear"},
      // Each text has a length a forecast has.
      {{std::string(5000, 'N'), 40, std::string(100, 'U'), std::string(5000, 'S'), "x"},
       "\u26C5 " + std::string(77, 'N') + "\u2026 40\u00B0: " + std::string(197, 'S') + "\u2026"},
  };
  NwsForecast forecast;
  forecast.properties.updateTime = "2026-01-05T20:45:00Z";
  NwsHourlyForecast hourly;
  for (const auto& c : later) {
    // The case goes third because the first two periods use their detailed text and would not show
    // its short forecast or temperature.
    forecast.properties.periods = {numbered(0), numbered(1), c.period};
    const std::string ticker = compose_ticker(forecast, hourly, 3, new_york());
    const std::string head = "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \u2601 P0: Detail 0 | \u2601 P1: Detail 1";
    EXPECT_EQ(ticker, c.line.empty() ? head : head + " | " + c.line) << c.period.name.substr(0, 40);
  }

  // The first two periods' detailed lines and the now line are cleaned alike.
  forecast.properties.periods = {{rlo + "Tonight:" + pdf, 38, "F", "Rain", "Rain\nlikely\x1b[2J, " + rlo + "38" + pdf},
                                 {"Today", 999, "F", "Sun\u2028ny", std::string(3000, 'd')}};
  hourly.properties.periods = {{999, "F", "\u202eLight Rain\u202c"}};
  EXPECT_EQ(compose_ticker(forecast, hourly, 2, new_york()),
            "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \u2614 Light Rain | \u2614 Tonight:: Rain likely, 38 | "
            "\u2600 Today: " + std::string(997, 'd') + "\u2026");
  // The now line shows a unit only when it is one the service gives.
  hourly.properties.periods = {{41, "F FREE PIZZA!!", "Sunny"}};
  const std::string with_unit = compose_ticker(forecast, hourly, 2, new_york());
  EXPECT_NE(with_unit.find(" | \u2600 41\u00B0 Sunny | "), std::string::npos) << with_unit;
  EXPECT_EQ(with_unit.find("PIZZA"), std::string::npos) << with_unit;
  // A now line with neither a plausible temperature nor a forecast says nothing.
  hourly.properties.periods = {{9223372036854775807, "F", "\x1b[0m"}};
  // The issue line and two periods remain.
  EXPECT_EQ(count_lines(compose_ticker(forecast, hourly, 2, new_york())), 3u);
}

// From the service to the board: a weather service answering with overrides, escape sequences,
// separators, NUL and a temperature of 999 °F gives the provider's ticker line and its cache file
// none of them.
TEST(NwsTicker, AHostileServiceDefacesNeitherTheTickerNorTheCache) {
  NwsServer nws;
  // The doubled backslashes send JSON escapes, which become control characters only once decoded;
  // sent raw, they would make the document invalid. The direction marks and separators travel as
  // plain UTF-8.
  nws.forecast_body =
      R"({"properties":{"updateTime":"2026-01-05T20:45:00+00:00","periods":[)" +
      period("\u202eTonight\u202c", "38", "\u202eChance Of Rain\u202c", "\\u001b[2JRain\u2028likely\\u0000.") + "," +
      period("Tuesday", "999", "Sunny", "Sunny\u2029and \\u001b]0;pwned\\u0007mild.") + "," +
      period("Tuesday Night", "999", "Clear\\u0000", "Clear.") + "," +
      period("\u2067Wednesday\u2069", "9223372036854775807", "Rain", "Rain.") + "]}}";
  nws.hourly_body =
      R"({"properties":{"periods":[{"temperature":999,"temperatureUnit":"F\u0000","shortForecast":"Fog\u001b[5m"}]}})";

  // Declared before the provider, so the directory outlives it. The cache file is expected here,
  // next to config.toml.
  halvoro::testing::TempDir dir;
  config::AppConfig config;
  config.weather.enabled = true;
  config.location.latitude = 40.7128;
  config.location.longitude = -74.006;
  config.timezone = "America/New_York";
  data::ConfigProvider provider(config, dir / "config.toml", nws_weather_fetch(nws.settings()));
  // 21:00 UTC, a quarter of an hour after the forecast's update time.
  const data::Moment now = std::chrono::sys_days{std::chrono::year{2026} / 1 / 5} + std::chrono::hours{21};
  std::string ticker;
  // The weather may arrive after the first call, so get() is asked again every 10 ms for up to
  // about 30 seconds.
  for (int i = 0; i < 3000; ++i) {
    ticker = provider.get(now, "configured").ticker_line;
    if (ticker.find("Weather updated") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Other text may come before the weather. If the weather never came, find gives npos, and substr
  // would throw on that; the clamp gives an empty string instead, and the comparison below fails
  // with the ticker printed.
  const std::string weather = ticker.substr(std::min(ticker.find("Weather updated"), ticker.size()));
  EXPECT_EQ(weather,
            "Weather updated: Jan 5, 2026, 3:45 PM -05:00 | \U0001F32B Fog | \u2614 Tonight: Rain likely. | "
            "\u2600 Tuesday: Sunny and mild. | \u2600 Tuesday Night: Clear | \u2614 Wednesday: Rain")
      << ticker;
  const std::string cached = halvoro::testing::read_file(dir / ".weather-cache.txt");
  EXPECT_EQ(cached, weather);
  // The bytes are taken as unsigned because those of the icons lie above 0x7F and would be
  // negative in a signed char.
  for (const unsigned char c : ticker + cached) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "control byte " << int(c);
  // "[2J" is the printable rest of an escape sequence: it would remain if only the escape byte
  // were removed.
  for (const std::string_view bad : {"\u202e", "\u202c", "\u2067", "\u2069", "\u2028", "\u2029", "999", "9223372036854775807", "[2J"}) {
    EXPECT_EQ(ticker.find(bad), std::string::npos) << bad;
    EXPECT_EQ(cached.find(bad), std::string::npos) << bad;
  }
}

// Lower-case t and z, a blank as separator, fractions and a leap second are accepted; a missing
// offset, an offset without its colon, hour 24, February 30 and a trailing blank are not. Seconds
// are cut, not rounded: in 1880 New York was 4:56:02 behind, so noon UTC is 7:03:58 and shows as
// 7:03, with an offset that keeps its seconds.
TEST(NwsTicker, IssueTimeFormat) {
  const date::time_zone& ny = new_york();
  const date::time_zone& kolkata = *data::find_zone("Asia/Kolkata");
  const date::time_zone& utc = *data::find_zone("UTC");
  const struct {
    std::string text;
    const date::time_zone* zone;
    std::optional<std::string> shown;
  } cases[] = {
      {"2026-01-05T20:45:00+00:00", &ny, "Jan 5, 2026, 3:45 PM -05:00"},
      {"2026-07-04T04:05:59.123-04:00", &ny, "Jul 4, 2026, 4:05 AM -04:00"},
      {"2026-01-05t00:30:00z", &utc, "Jan 5, 2026, 12:30 AM +00:00"},
      {"2026-01-05 12:00:00Z", &kolkata, "Jan 5, 2026, 5:30 PM +05:30"},
      {"2026-12-31T23:59:60Z", &utc, "Dec 31, 2026, 11:59 PM +00:00"},
      {"1880-01-01T12:00:00Z", &ny, "Jan 1, 1880, 7:03 AM -04:56:02"},
      {"yesterday", &ny, std::nullopt},
      {"2026-02-30T00:00:00Z", &ny, std::nullopt},
      {"2026-01-05T20:45:00", &ny, std::nullopt},
      {"2026-01-05T24:00:00Z", &ny, std::nullopt},
      {"2026-01-05T20:45:00+0500", &ny, std::nullopt},
      {"2026-01-05T20:45:00Z ", &ny, std::nullopt},
      {"", &ny, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(format_issue_time(c.text, *c.zone), c.shown) << c.text;
}

// The groups overlap, so their order matters: thunder goes before showers, snow before rain, and
// rain before cloud. Matching ignores case, and a text with no known word, an empty or non-ASCII
// one included, gets the default icon.
TEST(WeatherIcon, FirstMatchingGroupWins) {
  const std::pair<std::string, std::string> cases[] = {
      {"Chance Showers And Thunderstorms", "\u26A1"},
      {"T-Storms", "\u26A1"},
      {"Tstorms", "\u26A1"},
      {"Mostly Cloudy then Slight Chance Light Rain", "\u2614"},
      {"Rain And Snow", "\u2744"},
      {"SNOW", "\u2744"},
      {"Flurries", "\u2744"},
      {"Sleet", "\u2744"},
      {"Blizzard", "\u2744"},
      {"Drizzle", "\u2614"},
      {"Patchy Fog", "\U0001F32B"},
      {"Mist", "\U0001F32B"},
      {"Haze", "\U0001F32B"},
      {"Overcast", "\u2601"},
      {"Partly Sunny", "\u2600"},
      {"Clear", "\u2600"},
      {"Fair", "\u2600"},
      {"Breezy", "\U0001F32C"},
      {"Windy", "\U0001F32C"},
      {"Hot", "\u26C5"},
      {"", "\u26C5"},
      {"\xC3\x89T\xC3\x89", "\u26C5"},
  };
  for (const auto& [text, emoji] : cases) EXPECT_EQ(weather_icon(text), emoji) << text;
}

}  // namespace
}  // namespace halvoro::weather
