/*
 * Exercises how the board obtains its pictures: decoding base64 and image bytes, loading from
 * embedded data, a web address or a path, keeping copies of downloads, and drawing payment QR
 * codes. Test pictures are made in memory with sizes chosen so that the width of a result tells
 * which source it came from. Failures are observed as warnings, so the tests that check them
 * create a log::CaptureSink before the call and read it afterwards. The last test runs whole
 * processes instead, because it is about picture workers still reporting while a process exits.
 */
#include "src/app/board/board_textures.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <turbojpeg.h>

#include <atomic>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lib/shell/fake_context.h"
#include "src/app/hot_reload.h"
#include "src/app/board/payment_qr.h"
#include "src/app/board/picture_source.h"
#include "src/config/payment_links.h"
#include "src/config/toml_writer.h"
#include "src/base/log.h"
#include "support/loopback_server.h"
#include "support/owner_qr.h"
#include "support/temp_dir.h"

using namespace halvoro;
using halvoro::testing::ScopedEnv;
using halvoro::testing::TempDir;
using shell::TextureFilter;

namespace {

// Encodes a picture of one opaque colour and returns the file's bytes in a string, ready to be
// written to disk, served over HTTP or passed to base64. The default 3 × 2 size is what the tests
// mean when they expect a width of 3.
std::string png_bytes(int w = 3, int h = 2) {
  auto png = shell::encode_png(shell::Image::filled(w, h, {10, 200, 30, 255}));
  return std::string(png->begin(), png->end());
}

std::string jpeg_bytes(int w, int h) {
  // Three bytes a pixel with no padding between rows, which is what the pitch of 0 given to
  // tjCompress2 means; a 16 × 8 picture takes 384 bytes.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3), 128);
  tjhandle tj = tjInitCompress();
  // A null buffer lets TurboJPEG allocate the output itself, so the result has to be copied out
  // before tjFree releases it.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// Encodes with the standard alphabet and padding, the form app::decode_base64 accepts. Whole
// groups of three bytes become four characters, and one or two bytes left over are padded with
// '='.
std::string base64(std::string_view bytes) {
  static constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, because the size is unsigned and the
  // subtraction would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts stop bytes from 0x80 up from being sign-extended over their neighbours where char
    // is signed. For "foo", v is 0x666f6f, which splits into 25, 38, 61 and 47, giving "Zm9v".
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], A[v & 63]};
  }
  // One byte fills one character and two bits of the next: "f" gives 25 and 32, so "Zg==". Two
  // bytes left over fill three characters and need a single '='.
  if (bytes.size() - i == 1) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out += {A[v >> 18], A[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
  }
  return out;
}

// Picks the messages logged at Warn level, in the order the sink holds them. Events of other
// levels are left out, so the size of the result counts warnings alone.
std::vector<std::string> warnings(const log::CaptureSink& sink) {
  std::vector<std::string> out;
  for (const auto& e : sink.events())
    if (e.level == log::Level::Warn) out.push_back(e.message);
  return out;
}

}  // namespace

TEST(Base64, StrictStandardDecoding) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> bytes;  // none: refused
  };
  // "Zh==" and "Zm9=" have the right length and alphabet but carry bits that belong to no byte:
  // 'h' is 33, whose low four bits are 0001, and '9' is 61, whose low two bits are 01. The other
  // refusals are missing or misplaced padding, white space, and '-' from the URL alphabet.
  const Case cases[] = {
      {"", ""},          {"Zg==", "f"},        {"Zm8=", "fo"},      {"Zm9v", "foo"},     {"+/+/", "\xfb\xff\xbf"},
      {"Zg", {}},        {"Zg=", {}},          {"Zh==", {}},        {"Zm9=", {}},        {"Z===", {}},
      {"Zg==Zm9v", {}},  {"Zm9v\n", {}},       {"Zm 9v", {}},       {"Zm9-", {}},        {"=Zm9", {}},
  };
  for (const auto& c : cases) {
    const auto got = app::decode_base64(c.text);
    if (c.bytes) {
      // ASSERT ends the test here, since the next line dereferences the result.
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

TEST(DecodeImage, FormatByLeadingBytesAndSizeCheckedFirst) {
  // The span only views the string's storage. A temporary string passed in lives until the end of
  // the full expression, so its span may be used inside the same call but must not be stored.
  auto bytes = [](const std::string& s) { return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  const auto png = png_bytes(3, 2);
  auto image = app::decode_image(bytes(png));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 3);
  // The far corner of the 3 × 2 picture, so both the last column and the last row have to be in
  // place.
  EXPECT_EQ(image->pixel(2, 1), (std::array<std::uint8_t, 4>{10, 200, 30, 255}));

  const auto jpeg = jpeg_bytes(16, 8);
  image = app::decode_image(bytes(jpeg));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 8);
  // JPEG stores no alpha, so the decoder has to fill in 255 to give the same four-byte pixels as a
  // PNG.
  EXPECT_EQ(image->pixel(0, 0)[3], 255);

  EXPECT_FALSE(app::decode_image(bytes("GIF89a....")));
  // The PNG signature and header chunk take 33 bytes, so a cut at 40 keeps a valid header and
  // breaks off within the next chunk. Recognising the format and size is therefore not enough for
  // success.
  EXPECT_FALSE(app::decode_image(bytes(png.substr(0, 40))));  // damaged
  // A header claiming 8193 pixels across is refused before any pixel is made.
  const std::string wide = png_bytes(8193, 1);
  image = app::decode_image(bytes(wide));
  ASSERT_FALSE(image);
  EXPECT_NE(image.error().find("larger than 8192 x 8192"), std::string::npos) << image.error();
  // One pixel past the limit in width alone is enough for refusal, and the same limit holds for
  // JPEG.
  EXPECT_FALSE(app::decode_image(bytes(jpeg_bytes(8193, 1))));
}

// Runs one picture source a row through load_board_image and checks both the texture and the
// warning. A blank source is no failure and logs nothing, while a source that cannot be used gives
// an empty texture and exactly one warning.
TEST(LoadBoardImage, SourceTable) {
  TempDir tmp;
  const auto config_path = (tmp / "board" / "config.toml").string();
  tmp.write("board/config.toml", "");
  const auto png = png_bytes();
  struct Case {
    std::string source;
    bool texture;
    std::string warning;  // "" = none
  };
  const Case cases[] = {
      {"", false, ""},
      {"  \t ", false, ""},
      {"data:image/png;base64," + base64(png), true, ""},
      {"  data:image/jpeg;base64," + base64(png) + "\n", true, ""},  // the bytes decide
      {"data:image/png;base64", false, "failed decoding embedded image logo: invalid embedded image"},
      {"data:image/png;base64," + base64(png).substr(1), false, "failed decoding embedded image logo: invalid base64 image: "},
      {"data:image/png;base64," + base64("not an image"), false, "failed decoding image logo: "},
      {"HTTP://example.org/logo.png", false, "failed reading image HTTP://example.org/logo.png: No such file or directory"},
      {"Data:image/png;base64,AAAA", false, "failed reading image Data:image/png;base64,AAAA: "},
      {"missing/logo.png", false, "failed reading image missing/logo.png: No such file or directory (os error 2)"},
      {tmp.path().string(), false, "failed reading image " + tmp.path().string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    shell::FakeContext ctx;
    // A fresh sink for each row, so the count of warnings below belongs to this source alone.
    log::CaptureSink sink;
    auto texture = app::load_board_image(ctx, "logo", c.source, TextureFilter::linear, config_path);
    EXPECT_EQ(static_cast<bool>(texture), c.texture) << c.source;
    if (texture) {
      EXPECT_EQ(texture.name(), "logo");
      EXPECT_EQ(texture.width(), 3);
      EXPECT_EQ(texture.filter(), TextureFilter::linear);
    }
    const auto w = warnings(sink);
    if (c.warning.empty()) {
      EXPECT_TRUE(w.empty()) << c.source << ": " << (w.empty() ? "" : w[0]);
    } else {
      ASSERT_EQ(w.size(), 1u) << c.source;
      // Only the beginning is compared, because the rest of some messages comes from the decoder
      // or the operating system.
      EXPECT_TRUE(w[0].starts_with(c.warning)) << w[0];
    }
  }
  shell::FakeContext ctx;
  // An absent source gives no texture, just like the blank ones in the table.
  EXPECT_FALSE(app::load_board_image(ctx, "logo", std::nullopt, TextureFilter::linear, config_path));
}

TEST(LoadBoardImage, DownloadsUpToEightMebibytes) {
  halvoro::testing::LoopbackServer server;
  // A picture padded to the limit: the PNG decoder stops at its end chunk.
  const std::string at_limit = png_bytes(2, 2) + std::string(app::MAX_IMAGE_DOWNLOAD_BYTES - png_bytes(2, 2).size(), '\0');
  // Spells out 8 × 1024 × 1024, so a change of MAX_IMAGE_DOWNLOAD_BYTES shows up here and not only
  // through the served pictures.
  ASSERT_EQ(at_limit.size(), 8'388'608u);
  server.server().Get("/limit.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(at_limit, "image/png");
  });
  // One byte more than the limit, 8,388,609 in all. The picture at its start is still valid, so
  // size is the only reason for refusal.
  server.server().Get("/over.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(at_limit + "x", "image/png");
  });
  server.server().Get("/gone.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.start();

  struct Case {
    std::string path;
    bool texture;
    std::string warning_end;
  };
  const Case cases[] = {
      {"/limit.png", true, ""},
      {"/over.png", false, ": image exceeds the 8 MB limit"},
      {"/gone.png", false, "/gone.png: status code 404"},
  };
  for (const auto& c : cases) {
    shell::FakeContext ctx;
    log::CaptureSink sink;
    const auto url = server.base_url() + c.path;
    // The spaces around the address must be trimmed before the request, and the warning checked
    // below quotes the address without them.
    auto texture = app::load_board_image(ctx, "background", "  " + url + " ", TextureFilter::linear, "config.toml");
    EXPECT_EQ(static_cast<bool>(texture), c.texture) << c.path;
    const auto w = warnings(sink);
    if (c.texture) {
      // The message operand w[0] is evaluated only when the expectation fails, which is when w has
      // a first element.
      EXPECT_TRUE(w.empty()) << w[0];
      EXPECT_EQ(texture.width(), 2);
    } else {
      ASSERT_EQ(w.size(), 1u) << c.path;
      EXPECT_TRUE(w[0].starts_with("failed downloading image " + url + ": ")) << w[0];
      EXPECT_TRUE(w[0].ends_with(c.warning_end)) << w[0];
    }
  }
}

TEST(LoadBoardImage, ADownloadThatFailsShowsTheLastGoodCopyKeptBesideTheConfiguration) {
  TempDir tmp;
  // Atomic because the server's handler reads it on another thread while the test changes it.
  std::atomic<int> status{200};
  halvoro::testing::LoopbackServer server;
  // The width depends on the address, 5 for /a.png and 7 for any other name, so a width tells
  // whose kept copy was returned.
  server.server().Get(R"(/(\w+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    res.status = status;
    if (status == 200) res.set_content(png_bytes(req.path == "/a.png" ? 5 : 7, 3), "image/png");
  });
  server.start();
  const auto config_path = (tmp / "config.toml").string();
  const auto dir = app::picture_cache_dir(config_path);
  ASSERT_EQ(dir, tmp / ".board-pictures");
  // The last argument is the folder for kept copies; std::nullopt loads without one, so a failed
  // download has nothing to fall back on.
  const auto load = [&](const std::string& path, std::optional<std::filesystem::path> cache) {
    return app::load_board_picture("logo", server.base_url() + path, config_path, {}, cache);
  };
  // These two loads fill the folder and have to come before the status turns to 503. /c.png is
  // deliberately left out, so it has no copy later.
  ASSERT_EQ(load("/a.png", dir).value().width, 5);
  ASSERT_EQ(load("/b.png", dir).value().width, 7);

  status = 503;
  // Created after the successful loads, so it sees only what happens while the server refuses.
  log::CaptureSink sink;
  const struct {
    const char* what;
    std::string path;
    std::optional<std::filesystem::path> cache;
    int width;  // 0: none
  } cases[] = {
      {"each address its own copy", "/a.png", dir, 5},
      {"each address its own copy, again", "/b.png", dir, 7},
      {"an address never downloaded", "/c.png", dir, 0},
      {"without the folder", "/a.png", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto image = load(c.path, c.cache);
    EXPECT_EQ(image ? image->width : 0, c.width) << c.what;
  }
  // The download's failure is still logged; no temporary file is left.
  EXPECT_EQ(warnings(sink).size(), 4u);
  for (const auto& entry : std::filesystem::directory_iterator(*dir))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  // The kept copy alone, as the board shows it while an address is fetched again: from the disk,
  // without a request and without a log line.
  const int events_before = static_cast<int>(sink.events().size());
  const auto kept = [&](const std::optional<std::string>& source, std::optional<std::filesystem::path> cache) {
    const auto image = app::kept_board_picture(source, {}, cache);
    return image ? image->width : 0;
  };
  EXPECT_EQ(kept(server.base_url() + "/a.png", dir), 5);
  EXPECT_EQ(kept("  " + server.base_url() + "/b.png\n", dir), 7) << "the trimmed address";
  EXPECT_EQ(kept(server.base_url() + "/c.png", dir), 0) << "never downloaded";
  EXPECT_EQ(kept(server.base_url() + "/a.png", std::nullopt), 0) << "without the folder";
  EXPECT_EQ(kept((tmp / ".board-pictures").string(), dir), 0) << "a path is no download";
  EXPECT_EQ(kept(std::nullopt, dir), 0);
  EXPECT_EQ(static_cast<int>(sink.events().size()), events_before);
}

TEST(LoadBoardImage, RelativePathsBesideTheConfigurationThenTheResources) {
  TempDir tmp;
  const auto config_path = (tmp / "board" / "config.toml").string();
  tmp.write("resources/logos/logo.png", png_bytes(5, 5));
  // Has to be set before the first load, since the resource folder is where the only copy of the
  // logo lies at that point.
  ScopedEnv resources("HALVORO_RESOURCE_DIR", (tmp.path() / "resources").c_str());
  shell::FakeContext ctx;
  auto texture = app::load_board_image(ctx, "logo", "logos/logo.png", TextureFilter::linear, config_path);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture.width(), 5);

  // Now both folders hold logos/logo.png. The width changing from 5 to 7 shows that the copy
  // beside the configuration goes before the one in the resources, and that the earlier result is
  // not reused.
  tmp.write("board/logos/logo.png", png_bytes(7, 7));
  texture = app::load_board_image(ctx, "logo", "logos/logo.png", TextureFilter::linear, config_path);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture.width(), 7);

  const auto absolute = tmp.write("elsewhere/a.png", png_bytes(9, 9));
  // An absolute path is its own only candidate, so a missing file at that place is not replaced by
  // one of the same name elsewhere.
  EXPECT_EQ(app::image_path_candidates(absolute, config_path), std::vector<std::filesystem::path>{absolute});
  const auto candidates = app::image_path_candidates("logos/logo.png", config_path);
  // The first three candidates and their order are fixed: the path as written, beside the
  // configuration, then in the resources. More may follow them.
  ASSERT_GE(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], "logos/logo.png");
  EXPECT_EQ(candidates[1], tmp / "board" / "logos/logo.png");
  EXPECT_EQ(candidates[2], tmp / "resources" / "logos/logo.png");
}

TEST(PaymentQr, GeometryOfTheCode) {
  auto image = app::qr_code_image("https://example.org/give");
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->width, image->height);
  // The picture is (n + 8) × 8 pixels a side: n modules plus four quiet ones at each edge, 8
  // pixels each. Here 264 / 8 - 8 gives 25.
  const int n = image->width / 8 - 8;
  EXPECT_EQ(image->width % 8, 0);
  EXPECT_EQ((n - 17) % 4, 0) << n;  // 21, 25, ... modules a side
  EXPECT_EQ(n, 25);                 // version 2 holds this link at level M
  const std::array<std::uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
  // Quiet zone, then the finder pattern's dark ring from pixel 32, a module 8 pixels wide.
  EXPECT_EQ(image->pixel(31, 31), white);
  EXPECT_EQ(image->pixel(32, 32), black);
  EXPECT_EQ(image->pixel(32 + 7 * 8 - 1, 32), black);  // the ring's seventh module
  EXPECT_EQ(image->pixel(32 + 7 * 8, 32), white);      // the separator
  EXPECT_EQ(image->pixel(32 + 8, 32 + 8), white);      // inside the ring
  EXPECT_EQ(image->pixel(32 + 16, 32 + 16), black);    // the 3 × 3 centre
  EXPECT_EQ(image->pixel(image->width - 1, image->height - 1), white);
  // Steps from module to module and compares each one's diagonal with its top left pixel, so a
  // module blurred or shifted off the grid of 8 would show.
  for (int y = 0; y < image->height; y += 8)
    for (int x = 0; x < image->width; x += 8)
      for (int d = 1; d < 8; ++d) ASSERT_EQ(image->pixel(x + d, y + d), image->pixel(x, y)) << x << "," << y;

  // More than 3000 bytes exceed what the largest QR code can hold at level M, so generation has to
  // return an error rather than a picture.
  const auto too_long = app::qr_code_image("https://example.org/" + std::string(3000, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "data too long");
}

// Checks which of an account's three sources is drawn: the embedded upload first, then a code made
// from the link, then the picture file. The widths 6, 264 and 4 tell them apart.
TEST(PaymentQr, UploadThenLinkThenPicture) {
  TempDir tmp;
  const auto config_path = (tmp / "config.toml").string();
  tmp.write("qr.png", png_bytes(4, 4));
  const auto provider = config::PaymentProvider::custom;
  config::PaymentsConfig payments;
  payments.enabled = true;
  config::PaymentAccountConfig account;
  account.payment_url = "https://example.org/give";
  account.qr_image = "qr.png";
  // The same link as in the geometry test, so 25 modules and 8 quiet ones at 8 pixels: 264.
  const int link_side = (25 + 8) * 8;

  struct Case {
    const char* what;
    std::optional<std::string> upload;
    std::string url;
    int width;  // 0: no texture
    std::string warning;
  };
  // A link refused by normalizing falls through to the picture, but one that is accepted and then
  // too long for a code ends with no texture, although qr.png is there in that row too.
  const Case cases[] = {
      {"a link and no upload: its code", std::nullopt, account.payment_url, link_side, ""},
      {"a good upload wins over the link", "data:image/png;base64," + base64(png_bytes(6, 6)), account.payment_url, 6, ""},
      {"a broken upload with a link: the code", "data:image/png;base64,@@@@", account.payment_url, link_side,
       "failed decoding embedded image payment_custom: invalid base64 image: "},
      {"a broken upload without a link: the picture", "data:image/png;base64,@@@@", "", 4,
       "failed decoding embedded image payment_custom: invalid base64 image: "},
      {"a refused link: the picture", std::nullopt, "http://example.org/give", 4,
       "failed normalizing payment_custom payment link: "},
      {"a link too long: nothing", std::nullopt, "https://example.org/" + std::string(3000, 'a'), 0,
       "failed generating payment_custom QR code: data too long"},
  };
  for (const auto& c : cases) {
    // A copy for each row, so that one row's upload or link does not carry over to the next.
    auto a = account;
    a.qr_image_data = c.upload;
    a.payment_url = c.url;
    shell::FakeContext ctx;
    log::CaptureSink sink;
    auto texture = app::payment_qr_texture(ctx, "payment_custom", provider, a, payments, config_path);
    EXPECT_EQ(texture ? texture.width() : 0, c.width) << c.what;
    if (texture) {
      // Nearest filtering keeps module edges sharp when the texture is scaled, and it applies to
      // uploaded pictures as well as generated codes.
      EXPECT_EQ(texture.filter(), TextureFilter::nearest) << c.what;
      EXPECT_EQ(texture.name(), "payment_custom");
    }
    const auto w = warnings(sink);
    if (c.warning.empty()) {
      EXPECT_TRUE(w.empty()) << c.what;
    } else {
      ASSERT_FALSE(w.empty()) << c.what;
      // Only the first warning is compared, so a row may log more as later sources are tried.
      EXPECT_TRUE(w[0].starts_with(c.warning)) << c.what << ": " << w[0];
    }
  }

  // With the gateway on, the code holds the (longer) donation link instead.
  payments.gateway_enabled = true;
  payments.gateway_base_url = "https://gateway.example.org";
  shell::FakeContext ctx;
  auto a = account;
  auto texture = app::payment_qr_texture(ctx, "payment_custom", provider, a, payments, config_path);
  const auto link = config::payment_target_link(provider, a, payments);
  // The link is nested two levels deep, and both have to hold a value before **link is read below.
  ASSERT_TRUE(link && *link);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture.width(), app::qr_code_image(**link)->width);
  // A longer link needs a larger code, so anything wider than 264 pixels shows that the plain
  // payment address was not used.
  EXPECT_GT(texture.width(), link_side);
}

TEST(PaymentQr, AnOwnersQrPictureIsDrawnAsTheBoardsOwnCodeOfItsLink) {
  // A donation link of a gateway's length: 49 modules at level M.
  const std::string link =
      "https://give.example.org/d/spring-appeal-2026/zelle?board=board-7f3a9c2e41&to=https%3A%2F%2Fenroll.zellepay.com"
      "%2Fqr-codes%3Fdata%3Dhalvoro-main&v=1";
  const auto picture = halvoro::testing::owner_qr_picture(link);
  ASSERT_TRUE(picture.has_value()) << "the qrencode program (scripts/setup installs it)";
  // A code made by the board is a multiple of 8 pixels wide, 456 for 49 modules. 318 is no such
  // multiple, so this picture can't pass as one.
  ASSERT_EQ(picture->width, 318);
  ASSERT_EQ(app::generated_qr_modules(*picture), 0) << "uneven modules: not a code the board made";
  auto png = shell::encode_png(*picture);
  ASSERT_TRUE(png.has_value());
  const std::string bytes(png->begin(), png->end());
  TempDir tmp;
  tmp.write("owner.png", bytes);
  tmp.write("plain.png", png_bytes(40, 40));
  const auto expected = app::qr_code_image(link);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(app::generated_qr_modules(*expected), 49);

  config::PaymentsConfig payments;
  payments.enabled = true;
  const struct {
    const char* what;
    std::optional<std::string> upload;
    std::string picture;
    bool code;  // drawn as the board's own code of the link, else as the picture itself
  } cases[] = {
      {"an uploaded QR picture", "data:image/png;base64," + base64(bytes), "", true},
      {"a QR picture by path", std::nullopt, "owner.png", true},
      {"a picture that is no QR code", "data:image/png;base64," + base64(png_bytes(40, 40)), "", false},
  };
  for (const auto& c : cases) {
    config::PaymentAccountConfig account;
    // With no payment address set, the link can only come from reading the picture.
    account.payment_url = "";
    account.qr_image_data = c.upload;
    account.qr_image = c.picture;
    const auto image = app::payment_qr_image("payment_zelle", config::PaymentProvider::zelle, account, payments,
                                             (tmp / "config.toml").string());
    ASSERT_TRUE(image.has_value()) << c.what;
    if (c.code) {
      EXPECT_EQ(image->width, expected->width) << c.what;
      // Equal pixels, not merely equal size, mean that the link read from the picture gives the
      // very code that the link itself gives.
      EXPECT_EQ(image->rgba, expected->rgba) << c.what;
    } else {
      // A picture with no code to read is passed through at its own 40 pixels.
      EXPECT_EQ(image->width, 40) << c.what;
      EXPECT_EQ(app::generated_qr_modules(*image), 0) << c.what;
    }
  }
}

// The result has fixed places: 1 is the logo and 2 to 6 belong to payments, among them 4 for Venmo
// and 6 for the custom account. A payment place is filled only when payments as a whole and that
// account are both enabled.
TEST(RefreshBoardTextures, PaymentTexturesOnlyWithPaymentsOnAndTheAccountEnabled) {
  TempDir tmp;
  auto config = config::AppConfig::defaults();
  config.branding.logo_image = "data:image/png;base64," + base64(png_bytes());
  config.payments.custom.enabled = true;
  config.payments.custom.payment_url = "https://example.org/give";
  config.payments.venmo.enabled = false;
  // Venmo has a usable link, so its empty place later comes from the account being off and not
  // from a lack of anything to draw.
  config.payments.venmo.payment_url = "https://venmo.com/u/shul";
  shell::FakeContext ctx;
  config.payments.enabled = false;
  auto textures = app::refresh_board_textures(ctx, config, (tmp / "config.toml").string());
  EXPECT_FALSE(textures[0]);
  ASSERT_TRUE(textures[1]);
  EXPECT_EQ(textures[1].name(), "logo");
  // The custom account is enabled here, yet the switch for payments as a whole keeps its place
  // empty too.
  for (std::size_t i = 2; i < 7; ++i) EXPECT_FALSE(textures[i]) << i;

  config.payments.enabled = true;
  textures = app::refresh_board_textures(ctx, config, (tmp / "config.toml").string());
  EXPECT_FALSE(textures[4]);  // Venmo is off
  ASSERT_TRUE(textures[6]);
  EXPECT_EQ(textures[6].name(), "payment_custom");
}

// Start-up with config.toml a directory and a last good copy whose embedded pictures do not
// decode, then the same configuration arriving through the hot reload, in a board that closes at
// once: the picture workers report their failures while the process exits and its static objects
// go. Each round is a process of its own; under AddressSanitizer a worker that writes through a
// freed logger ends it with an error report. Repeated so that a relapse shows within one run.
TEST(BoardPicturesDeathTest, ABoardClosingWhileItsPictureWorkersReportEndsCleanly) {
  // In this style the child starts the test program anew and runs this test again up to
  // EXPECT_EXIT, so the set-up below is executed in both processes and has to work when repeated.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const halvoro::testing::DeathTestDir dir;
  const std::filesystem::path documents = dir.path();
  const std::filesystem::path config_path = documents / "config.toml";
  // A directory in place of config.toml cannot be read as a file, which forces loading to use the
  // last good copy.
  std::filesystem::create_directories(config_path);
  auto broken = config::AppConfig::defaults();
  broken.onboarding_completed = true;
  // This text is not base64, while the logo below is valid base64 of bytes that are no image, so
  // the workers fail at two different stages.
  broken.branding.background_image = "data:image/png;base64,not base64!";
  broken.branding.logo_image = "data:image/png;base64," + base64("not a picture");
  {
    // The stream is a temporary, flushed and closed at the end of this statement, so the copy is
    // complete before a round reads it.
    std::ofstream(documents / "config.toml.last-good") << *config::write_app_config_toml(broken, config::TomlLayout::pretty);
  }
  constexpr int ROUNDS = 10;
  EXPECT_EXIT(
      {
        int failed = 0;
        for (int round = 0; round < ROUNDS; ++round) {
          const pid_t pid = ::fork();
          if (pid == 0) {
            ::alarm(30);  // a worker stuck on a freed lock ends the round as a failure, not a hang
            log::install_subscriber();
            std::vector<app::PendingBoardTextures> pending;
            auto started = config::AppConfig::load_or_default(config_path);
            // Matching the broken background proves that the last good copy was loaded and not the
            // defaults. Codes 3 and 4 tell a failed set-up apart from a failed shutdown.
            if (!started || started->branding.background_image != broken.branding.background_image) std::_Exit(3);
            app::HotReload reload(app::HotReload::Clock::now(), std::nullopt);
            // The time passed in is a full interval after the start, so the check is due at once.
            // The callback runs the load directly on this thread instead of handing it to a
            // worker.
            auto reloaded = reload.check(config_path, app::HotReload::Clock::now() + app::HOT_RELOAD_INTERVAL,
                                         [](std::function<void()> load) { load(); });
            if (!reloaded || !*reloaded) std::_Exit(4);
            // Each applied configuration starts its pictures afresh; a few applies in a row keep
            // workers starting while the process ends.
            for (int apply = 0; apply < 8; ++apply) {
              // Even rounds of this loop use the start-up configuration and odd ones the reloaded
              // one. The results are kept in pending so that they are not destroyed between
              // applies.
              pending.push_back(app::start_board_textures(apply % 2 ? **reloaded : *started, config_path.string(), {}));
            }
            // std::exit destroys static objects but not locals, so pending is left as it is while
            // the workers may still be running. std::_Exit would skip the static destructors that
            // this test is about.
            std::exit(0);
          }
          int status = 0;
          // A round counts as failed if it could not be forked or awaited, was ended by a signal
          // such as the alarm's, or exited with a code other than 0. The status printed below is
          // the raw one, so exit code 3 appears as 768 on Linux.
          if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "round %d ended with status %d\n", round, status);
            ++failed;
          }
        }
        std::_Exit(failed == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
