#include "lib/url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using url::ParseError;

std::string describe(const std::expected<url::Url, ParseError>& result) {
    return result ? "parsed as " + result->href() : "failed with " + std::string(url::to_string(result.error()));
}

// Input and the expected whole serialisation.
struct HrefCase {
    std::string_view input;
    std::string_view href;
};

void expect_hrefs(std::initializer_list<HrefCase> cases, const url::Url* base = nullptr) {
    for (const auto& c : cases) {
        const auto result = url::parse(c.input, base);
        ASSERT_TRUE(result.has_value()) << '"' << c.input << "\" " << describe(result);
        EXPECT_EQ(result->href(), c.href) << '"' << c.input << '"';
    }
}

struct FailureCase {
    std::string_view input;
    ParseError error;
};

void expect_failures(std::initializer_list<FailureCase> cases, const url::Url* base = nullptr) {
    for (const auto& c : cases) {
        const auto result = url::parse(c.input, base);
        ASSERT_FALSE(result.has_value()) << '"' << c.input << "\" " << describe(result);
        EXPECT_EQ(url::to_string(result.error()), url::to_string(c.error)) << '"' << c.input << '"';
    }
}

url::Url must_parse(std::string_view input) {
    auto result = url::parse(input);
    if (!result) ADD_FAILURE() << '"' << input << "\" " << describe(result);
    return result.value_or(url::Url{});
}

TEST(UrlComponents, SplitsAnAbsoluteUrlIntoItsParts) {
    struct Case {
        std::string_view input;
        std::string_view scheme, username, password;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        std::string_view path;
        std::optional<std::string> query, fragment;
        bool special, opaque;
    };
    const Case cases[] = {
        {"http://user:pass@foo:21/bar;par?b#c", "http", "user", "pass", "foo", 21, "/bar;par", "b", "c", true, false},
        {"HTTPS://Pay.Example.COM", "https", "", "", "pay.example.com", std::nullopt, "/", std::nullopt, std::nullopt, true, false},
        // A present but empty query or fragment is kept apart from an absent one.
        {"https://pay.example/?", "https", "", "", "pay.example", std::nullopt, "/", "", std::nullopt, true, false},
        {"https://pay.example/#", "https", "", "", "pay.example", std::nullopt, "/", std::nullopt, "", true, false},
        {"https://pay.example:443/", "https", "", "", "pay.example", std::nullopt, "/", std::nullopt, std::nullopt, true, false},
        {"https://pay.example:8443/api", "https", "", "", "pay.example", 8443, "/api", std::nullopt, std::nullopt, true, false},
        {"mailto:John.Doe@example.com", "mailto", "", "", std::nullopt, std::nullopt, "John.Doe@example.com",
         std::nullopt, std::nullopt, false, true},
        {"file:///C:/dir/x.txt", "file", "", "", "", std::nullopt, "/C:/dir/x.txt", std::nullopt, std::nullopt, true, false},
        {"sc://h:7/p?q#f", "sc", "", "", "h", 7, "/p", "q", "f", false, false},
        {"sc:/p", "sc", "", "", std::nullopt, std::nullopt, "/p", std::nullopt, std::nullopt, false, false},
        {"sc:", "sc", "", "", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto u = must_parse(c.input);
        EXPECT_EQ(u.scheme(), c.scheme);
        EXPECT_EQ(u.username(), c.username);
        EXPECT_EQ(u.password(), c.password);
        EXPECT_EQ(u.host(), c.host);
        EXPECT_EQ(u.port(), c.port);
        EXPECT_EQ(u.path(), c.path);
        EXPECT_EQ(u.query(), c.query);
        EXPECT_EQ(u.fragment(), c.fragment);
        EXPECT_EQ(u.is_special(), c.special);
        EXPECT_EQ(u.has_opaque_path(), c.opaque);
    }
}

TEST(UrlParse, CleansUpInputBeforeParsing) {
    expect_hrefs({
        {"  http://example.com  ", "http://example.com/"},
        {"\x01\x1F http://example.com/\x7F", "http://example.com/%7F"},
        {"http://example\t.\norg/a\rb", "http://example.org/ab"},
        {"h\ttt\np://x", "http://x/"},
        {"http://example.com/foo\tbar?a\nb#c\rd", "http://example.com/foobar?ab#cd"},
        // Ill-formed UTF-8 reads as U+FFFD, as a decoder would give it.
        {"http://example.com/\xFF", "http://example.com/%EF%BF%BD"},
    });
}

TEST(UrlParse, SpecialSchemesTreatBackslashAsSlashAndForgiveMissingSlashes) {
    expect_hrefs({
        {"http:\\\\www.example.com\\foo\\bar", "http://www.example.com/foo/bar"},
        {"https:/\\/\\example.com", "https://example.com/"},
        {"http:/example.com/", "http://example.com/"},
        {"http:example.com", "http://example.com/"},
        {"ws:////x", "ws://x/"},
        // Not special: the backslash is an ordinary path character.
        {"sc://x/a\\b", "sc://x/a\\b"},
    });
}

TEST(UrlParse, UserInfoIsSplitAtTheFirstColonAndPercentEncoded) {
    expect_hrefs({
        {"http://us er:p@ss@host/", "http://us%20er:p%40ss@host/"},
        {"http://::@c@d:2", "http://:%3A%40c@d:2/"},
        {"http://foo.com:b@d/", "http://foo.com:b@d/"},
        {"https://test:@test", "https://test@test/"},
        {"https://:@test", "https://test/"},
        {"non-special://test:@test/x", "non-special://test@test/x"},
        {"http://a;b=c[d]|^@h/", "http://a%3Bb%3Dc%5Bd%5D%7C%5E@h/"},
        {"http::@c:29", "http://c:29/"},
    });
    const auto u = must_parse("https://alice:s%20cret@h/");
    EXPECT_EQ(u.username(), "alice");
    EXPECT_EQ(u.password(), "s%20cret");
}

TEST(UrlParse, PortsAreNumbersAndTheDefaultIsDropped) {
    expect_hrefs({
        {"http://f:00000000000000/c", "http://f:0/c"},
        {"http://f:00000000000000000000080/c", "http://f/c"},
        {"http://f:/c", "http://f/c"},
        {"http://f:65535/c", "http://f:65535/c"},
        {"https://f:443", "https://f/"},
        {"http://f:443", "http://f:443/"},
        {"ws://f:80", "ws://f/"},
        {"wss://f:443", "wss://f/"},
        {"ftp://f:21", "ftp://f/"},
        {"sc://f:80/", "sc://f:80/"},
    });
    expect_failures({
        {"http://f:b/c", ParseError::InvalidPort},
        {"http://f: /c", ParseError::InvalidPort},
        {"http://f:12ab", ParseError::InvalidPort},
        {"http://f:65536/c", ParseError::PortOutOfRange},
        {"http://f:99999999999999999999", ParseError::PortOutOfRange},
        {"http://f:-1", ParseError::InvalidPort},
    });
}

TEST(UrlParse, SpecialUrlsNeedAHost) {
    expect_failures({
        {"https://", ParseError::HostMissing},
        {"https:///", ParseError::HostMissing},
        {"http://?q", ParseError::HostMissing},
        {"http://user@/", ParseError::HostMissing},
        {"https://x@", ParseError::HostMissing},
        {"http://:80/", ParseError::HostMissing},
        {"sc://@/", ParseError::HostMissing},
    });
    // Other schemes may have an empty host.
    const auto u = must_parse("sc:///x");
    EXPECT_EQ(u.host(), "");
    EXPECT_EQ(u.href(), "sc:///x");
}

TEST(UrlParse, WithoutSchemeOrBaseFails) {
    expect_failures({
        {"", ParseError::MissingSchemeNonRelativeUrl},
        {"   ", ParseError::MissingSchemeNonRelativeUrl},
        {"example.com/path", ParseError::MissingSchemeNonRelativeUrl},
        {"//example.com", ParseError::MissingSchemeNonRelativeUrl},
        {"1http://x", ParseError::MissingSchemeNonRelativeUrl},
        {"ht tp://x", ParseError::MissingSchemeNonRelativeUrl},
        {"/path", ParseError::MissingSchemeNonRelativeUrl},
    });
}

TEST(UrlHost, DomainsAreLowerCasedAndPercentDecoded) {
    expect_hrefs({
        {"http://ExAmPlE.CoM/", "http://example.com/"},
        {"http://ex%61mple.com", "http://example.com/"},
        {"http://./", "http://./"},
        {"http://../", "http://../"},
        {"http://example.com./", "http://example.com./"},
        {"http://!\"$&'()*+,-.;=_`{}~/", "http://!\"$&'()*+,-.;=_`{}~/"},
        {"http://a..b/", "http://a..b/"},
    });
    expect_failures({
        {"http://a b/", ParseError::DomainInvalidCodePoint},
        {"http://a<b", ParseError::DomainInvalidCodePoint},
        {"http://a^b", ParseError::DomainInvalidCodePoint},
        {"http://a|b", ParseError::DomainInvalidCodePoint},
        {"http://%25", ParseError::DomainInvalidCodePoint},
        {"http://%zz%66%a.com", ParseError::DomainInvalidCodePoint},
        {"http://hello%00", ParseError::DomainInvalidCodePoint},
        {"http://a%2Fb/", ParseError::DomainInvalidCodePoint},
        {"http://\x7F.com", ParseError::DomainInvalidCodePoint},
        {"http://[www.example.com]/", ParseError::Ipv6InvalidCodePoint},
    });
}

TEST(UrlHost, InternationalDomainsGoThroughIdna) {
    expect_hrefs({
        // Nontransitional processing keeps the sharp s instead of mapping it to "ss".
        {"http://faß.ExAmPlE/", "http://xn--fa-hia.example/"},
        {"https://bücher.de/", "https://xn--bcher-kva.de/"},
        {"https://MÜNCHEN.de", "https://xn--mnchen-3ya.de/"},
        {"https://例え.テスト/", "https://xn--r8jz45g.xn--zckzah/"},
        {"https://%C3%BC.de", "https://xn--tda.de/"},
        // Full-width letters and the ideographic full stop are mapped.
        {"http://Ｇｏ．com", "http://go.com/"},
        {"http://a\xC2\xAD" "b/", "http://ab/"},
        // Punycode that is already in ASCII passes through; hyphen placement is not checked.
        {"http://xn--fa-hia.de", "http://xn--fa-hia.de/"},
        {"http://-x-.com/", "http://-x-.com/"},
        {"http://ab--cd.com/", "http://ab--cd.com/"},
        {"http://-bücher-.de/", "http://xn---bcher--o2a.de/"},
        {"http://ab--ü.de/", "http://xn--ab---3ra.de/"},
        // Empty labels and DNS length limits are not checked either.
        {"http://bücher.de./", "http://xn--bcher-kva.de./"},
        {"http://a..bücher/", "http://a..xn--bcher-kva/"},
        // A zero-width non-joiner after a virama is allowed in context.
        {"http://\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8C\xE0\xA4\xB7.in/", "http://xn--11b2ezcs70k.in/"},
    });
    expect_failures({
        // Joiners outside their allowed context.
        {"http://a\xE2\x80\x8D" "b.com/", ParseError::DomainToAscii},
        {"http://a\xE2\x80\x8C" "b.com/", ParseError::DomainToAscii},
        // A label mixing left-to-right and right-to-left letters.
        {"http://a\xD7\x90.com/", ParseError::DomainToAscii},
        // Maps to nothing.
        {"http://\xC2\xAD/", ParseError::DomainToAscii},
        // Mappings that produce a forbidden code point.
        {"http://a\xE2\x84\x80" "b/", ParseError::DomainInvalidCodePoint},
        // A percent sign hidden behind its full-width form.
        {"http://\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com", ParseError::DomainInvalidCodePoint},
        {"http://\xEF\xBF\xBD.com", ParseError::DomainToAscii},
        {"http://%ff.com", ParseError::DomainToAscii},
    });
    const std::string long_label(64, 'x');
    expect_hrefs({{"http://" + long_label + "ü.de/", "http://xn--" + long_label + "-ewg.de/"}});
    // Right-to-left labels are fine on their own.
    const auto rtl = must_parse("http://\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.com/");
    EXPECT_TRUE(rtl.host()->starts_with("xn--")) << *rtl.host();
}

// IDNA never refuses an all-ASCII domain: when ToASCII fails on one (a punycode label that does
// not decode to a valid label), it is lower-cased and kept. Any non-ASCII code point still goes
// through IDNA and can fail, and the forbidden-code-point and IPv4 checks still apply.
TEST(UrlHost, AllAsciiDomainsAreNeverRefusedByIdna) {
    expect_hrefs({
        {"https://xn--zn7c.com/", "https://xn--zn7c.com/"},
        {"https://XN--ZN7C.COM/", "https://xn--zn7c.com/"},
        {"http://xn--a.com/", "http://xn--a.com/"},
        {"http://xn--/", "http://xn--/"},
        {"http://sub.xn--zn7c.Example/", "http://sub.xn--zn7c.example/"},
        {"http://xn--zn7c.%41.com/", "http://xn--zn7c.a.com/"},
        // Valid punycode still goes through ToASCII: lower-cased, unchanged otherwise.
        {"http://XN--FA-HIA.de/", "http://xn--fa-hia.de/"},
        {"http://xn--ls8h.la/", "http://xn--ls8h.la/"},
    });
    expect_failures({
        {"http://xn--zn7c.c\xC3\xB6m/", ParseError::DomainToAscii},
        {"http://xn--zn7c.com\xC2\xAD/", ParseError::DomainToAscii},
        {"http://xn--zn7c.%ff/", ParseError::DomainToAscii},
        {"http://xn--zn7c%25.com/", ParseError::DomainInvalidCodePoint},
        {"http://xn--zn7c.com%00/", ParseError::DomainInvalidCodePoint},
        {"http://xn--zn7c.0x7/", ParseError::Ipv4NonNumericPart},
    });
}

// Addresses from a reply or a redirect as a log line shows them.
TEST(UrlLoggable, DropsQueryFragmentAndUserInfo) {
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"https://api.example/v1/forecast?token=abc&x=1#frag", "https://api.example/v1/forecast"},
        {"https://api.example/path#only-fragment", "https://api.example/path"},
        {"https://user:pa%40ss@host.example:8443/p?q", "https://host.example:8443/p"},
        {"https://a@b@host.example/p@q", "https://host.example/p@q"},
        {"http://host.example", "http://host.example"},
        {"/relative/path?x=1", "/relative/path"},
        {"not a url ? with question", "not a url "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(url::loggable(c.text), c.shown) << c.text;

    // A server's address of any length is shown in a bounded piece, never split inside a character.
    const std::string long_path = "https://h.example/" + std::string(1'000'000, 'p');
    EXPECT_EQ(url::loggable(long_path), long_path.substr(0, url::LOGGABLE_MAX_BYTES) + "\u2026");
    const std::string accented = "https://h.example/" + std::string(url::LOGGABLE_MAX_BYTES - 19, 'a') + "\u00e9\u00e9";
    EXPECT_EQ(url::loggable(accented), accented.substr(0, url::LOGGABLE_MAX_BYTES - 1) + "\u2026");
    EXPECT_EQ(url::loggable(long_path.substr(0, url::LOGGABLE_MAX_BYTES)), long_path.substr(0, url::LOGGABLE_MAX_BYTES));
}

TEST(UrlHost, Ipv4NumberForms) {
    expect_hrefs({
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://0X7F.0.0.1/", "http://127.0.0.1/"},
        {"http://192.0x00A80001", "http://192.168.0.1/"},
        {"http://0300.0250.0000.0001", "http://192.168.0.1/"},
        {"http://4294967295", "http://255.255.255.255/"},
        {"http://1.2.3.4.", "http://1.2.3.4/"},
        {"http://0x", "http://0.0.0.0/"},
        {"http://10.0.0.0x", "http://10.0.0.0/"},
        {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
        {"http://０Ｘｃ０．０２５０．０１", "http://192.168.0.1/"},
        {"http://1.2.3.4x/", "http://1.2.3.4x/"},
        {"http://foo.09.bar", "http://foo.09.bar/"},
        {"http://1.2.3.0x1g", "http://1.2.3.0x1g/"},
        {"http://08.x", "http://08.x/"},
        // Only special URLs have IPv4 hosts.
        {"sc://0x7f.1/", "sc://0x7f.1/"},
    });
    expect_failures({
        {"http://4294967296", ParseError::Ipv4OutOfRangePart},
        {"http://256.0.0.1", ParseError::Ipv4OutOfRangePart},
        {"http://192.168.0.257", ParseError::Ipv4OutOfRangePart},
        {"http://1.2.65536", ParseError::Ipv4OutOfRangePart},
        {"http://999999999999999999999999", ParseError::Ipv4OutOfRangePart},
        {"http://1.2.3.4.5", ParseError::Ipv4TooManyParts},
        {"http://1.2.3.09", ParseError::Ipv4NonNumericPart},
        {"http://0..0x300/", ParseError::Ipv4NonNumericPart},
        {"http://foo.0x", ParseError::Ipv4NonNumericPart},
        {"http://foo.123", ParseError::Ipv4NonNumericPart},
    });
}

TEST(UrlHost, Ipv6AddressesAreSerialisedCompressedInLowerCase) {
    expect_hrefs({
        {"http://[1:0::]", "http://[1::]/"},
        {"http://[2001:DB8::1]:8080/", "http://[2001:db8::1]:8080/"},
        {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/"},
        {"http://[::]", "http://[::]/"},
        {"http://[0:0:1:0:0:0:0:1]", "http://[0:0:1::1]/"},
        // The first of two equally long runs is compressed; a lone zero is not.
        {"http://[1:0:0:2:0:0:3:4]", "http://[1::2:0:0:3:4]/"},
        {"http://[1:0:2:3:4:5:6:7]", "http://[1:0:2:3:4:5:6:7]/"},
        {"http://[0001:0002:000a::]", "http://[1:2:a::]/"},
        {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
        {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
        {"http://[::ffff:192.168.0.1]", "http://[::ffff:c0a8:1]/"},
        {"sc://[1:2::3]:9/", "sc://[1:2::3]:9/"},
    });
    expect_failures({
        {"http://[1:2", ParseError::Ipv6Unclosed},
        {"http://[", ParseError::Ipv6Unclosed},
        {"http://[]", ParseError::Ipv6TooFewPieces},
        {"http://[:1]", ParseError::Ipv6InvalidCompression},
        {"http://[1::2::3]", ParseError::Ipv6MultipleCompression},
        {"http://[1:2:3:4:5:6:7:8:9]", ParseError::Ipv6TooManyPieces},
        {"http://[1:2:3:4:5:6:7]", ParseError::Ipv6TooFewPieces},
        {"http://[1:]", ParseError::Ipv6InvalidCodePoint},
        {"http://[12345::]", ParseError::Ipv6InvalidCodePoint},
        {"http://[::1.2.3.]", ParseError::Ipv4InIpv6InvalidCodePoint},
        {"http://[::1.2.3.4.5]", ParseError::Ipv4InIpv6InvalidCodePoint},
        {"http://[::01.2.3.4]", ParseError::Ipv4InIpv6InvalidCodePoint},
        {"http://[::.1.2.3]", ParseError::Ipv4InIpv6InvalidCodePoint},
        {"http://[::1.2.3]", ParseError::Ipv4InIpv6TooFewParts},
        {"http://[::1.2.3.256]", ParseError::Ipv4InIpv6OutOfRangePart},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]", ParseError::Ipv4InIpv6TooManyPieces},
    });
}

TEST(UrlHost, OpaqueHostsOfOtherSchemes) {
    expect_hrefs({
        {"sc://ñ/", "sc://%C3%B1/"},
        {"sc://%/", "sc://%/"},
        {"sc://\x1F!\"$&'()*+,-.;=_`{}~/", "sc://%1F!\"$&'()*+,-.;=_`{}~/"},
        {"sc://ExAmPlE/", "sc://ExAmPlE/"},
    });
    expect_failures({
        {"sc://a b/", ParseError::HostInvalidCodePoint},
        {"sc://a<b/", ParseError::HostInvalidCodePoint},
        {"sc://a^b/", ParseError::HostInvalidCodePoint},
        {"sc://a|b/", ParseError::HostInvalidCodePoint},
        {"sc://[x]/", ParseError::Ipv6InvalidCodePoint},
    });
}

TEST(UrlPath, DotSegmentsIncludingPercentEncodedOnes) {
    expect_hrefs({
        {"http://example.com/a/./b/../c", "http://example.com/a/c"},
        {"http://example.com/foo/..", "http://example.com/"},
        {"http://example.com/foo/.", "http://example.com/foo/"},
        {"http://example.com/../../x", "http://example.com/x"},
        {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
        {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
        {"http://example.com/a/%2E/b/%2E%2E/c", "http://example.com/a/c"},
        {"http://example.com////../..", "http://example.com//"},
        {"http://example.com/foo/bar//../..", "http://example.com/foo/"},
        {"http://example.com/foo/bar//..", "http://example.com/foo/bar/"},
        {"http://example.com\\a\\..\\b", "http://example.com/b"},
        {"http://example.com/a/..?q", "http://example.com/?q"},
        {"http://example.com/a/.#f", "http://example.com/a/#f"},
        {"http://www/foo%2Ehtml", "http://www/foo%2Ehtml"},
        {"sc:/x/../y", "sc:/y"},
        {"sc://h/a/../../b", "sc://h/b"},
        // A path starting with an empty segment and no host keeps a "/." so it cannot read as a host.
        {"sc:/.//p", "sc:/.//p"},
        {"sc:/..//p", "sc:/.//p"},
    });
}

TEST(UrlPath, PercentEncodesWithThePathSet) {
    expect_hrefs({
        {"http://example.com/\"quotes\" <x>", "http://example.com/%22quotes%22%20%3Cx%3E"},
        {"http://example.com/{a}`b^", "http://example.com/%7Ba%7D%60b%5E"},
        {"http://example.com/(%28:%3A%29)@;=&+$,!~*'|[]", "http://example.com/(%28:%3A%29)@;=&+$,!~*'|[]"},
        {"http://example.com/foo\xC2\x91%91", "http://example.com/foo%C2%91%91"},
        {"http://example.com/你好", "http://example.com/%E4%BD%A0%E5%A5%BD"},
        {"http://example.com/%zz%", "http://example.com/%zz%"},
        {"http://example.com/a\x01" "b", "http://example.com/a%01b"},
    });
}

TEST(UrlParse, QueryAndFragmentUseTheirOwnSets) {
    expect_hrefs({
        {"http://a/?c d\"<>'`{}", "http://a/?c%20d%22%3C%3E%27`{}"},
        // The apostrophe is encoded only in the queries of special URLs.
        {"sc://a/?'", "sc://a/?'"},
        {"http://a/?x?y/z", "http://a/?x?y/z"},
        {"http://a/?é", "http://a/?%C3%A9"},
        {"http://a/#a b`<>\"'{}#", "http://a/#a%20b%60%3C%3E%22'{}#"},
        {"http://a/#é", "http://a/#%C3%A9"},
        {"http://a?#", "http://a/?#"},
        {"http://a/?", "http://a/?"},
        {"http://a/#", "http://a/#"},
        {"http://a/?#x#y", "http://a/?#x#y"},
    });
}

TEST(UrlParse, OpaquePaths) {
    expect_hrefs({
        {"mailto:John.Doe@example.com", "mailto:John.Doe@example.com"},
        {"MAILTO:x@y?subject=Hi There#top", "mailto:x@y?subject=Hi%20There#top"},
        {"javascript:alert(\"x\")", "javascript:alert(\"x\")"},
        {"data:text/plain,hello world", "data:text/plain,hello world"},
        {"sc:a\x01\xC3\xA9\x7F", "sc:a%01%C3%A9%7F"},
        {"sc:\\../", "sc:\\../"},
        // A space right before "?" or "#" is encoded so that it survives a round trip.
        {"sc:a ?q", "sc:a%20?q"},
        {"sc:a #f", "sc:a%20#f"},
        {"sc:a b", "sc:a b"},
    });
    EXPECT_EQ(must_parse("urn:isbn:0451450523").path(), "isbn:0451450523");
}

TEST(UrlParse, FileUrls) {
    expect_hrefs({
        {"file:///C:/x", "file:///C:/x"},
        {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
        {"file://localhost/x", "file:///x"},
        {"file://LOCALHOST/x", "file:///x"},
        {"file://", "file:///"},
        {"file:", "file:///"},
        {"file://C|/x", "file:///C:/x"},
        {"file:/C|/x/../../y", "file:///C:/y"},
        {"file:///C:/..", "file:///C:/"},
        {"file://EXAMPLE.com/x", "file://example.com/x"},
        {"file://example.net/C:/", "file://example.net/C:/"},
        {"file://[1::8]/", "file://[1::8]/"},
        {"file:?q#f", "file:///?q#f"},
        {"file:/\\/x/../y", "file:///y"},
    });
    expect_failures({
        {"file://a b/x", ParseError::DomainInvalidCodePoint},
        {"file://1.2.3.4.5/", ParseError::Ipv4TooManyParts},
    });
}

TEST(UrlParse, RelativeToABase) {
    const auto base = must_parse("http://user:pw@example.org:81/foo/bar?q#f");
    expect_hrefs({
        {"", "http://user:pw@example.org:81/foo/bar?q"},
        {"baz", "http://user:pw@example.org:81/foo/baz"},
        {"../baz", "http://user:pw@example.org:81/baz"},
        {"./", "http://user:pw@example.org:81/foo/"},
        {"/baz", "http://user:pw@example.org:81/baz"},
        {"\\baz", "http://user:pw@example.org:81/baz"},
        {"//other/x", "http://other/x"},
        {"\\\\other\\x", "http://other/x"},
        {"?z", "http://user:pw@example.org:81/foo/bar?z"},
        {"#g", "http://user:pw@example.org:81/foo/bar?q#g"},
        {"http:baz", "http://user:pw@example.org:81/foo/baz"},
        {"http:/baz", "http://user:pw@example.org:81/baz"},
        {"https:baz", "https://baz/"},
        {"sc:x", "sc:x"},
    }, &base);

    const auto opaque = must_parse("mailto:x@y?s");
    expect_hrefs({{"#f", "mailto:x@y?s#f"}}, &opaque);
    expect_failures({{"z", ParseError::MissingSchemeNonRelativeUrl}}, &opaque);

    const auto file = must_parse("file:///C:/a/b");
    expect_hrefs({
        {"/x", "file:///C:/x"},
        {"..", "file:///C:/"},
        {"../../..", "file:///C:/"},
        {"d|/x", "file:///d:/x"},
        {"d:/x", "d:/x"},
        {"c", "file:///C:/a/c"},
        {"//host/y", "file://host/y"},
    }, &file);

    const auto non_special = must_parse("sc://h/a/b");
    expect_hrefs({
        {"c", "sc://h/a/c"},
        {"/c", "sc://h/c"},
        {"//g/c", "sc://g/c"},
        {"\\c", "sc://h/a/\\c"},
    }, &non_special);
}

TEST(UrlOrigin, AsciiSerialisation) {
    const struct {
        std::string_view input;
        std::string_view origin;
    } cases[] = {
        {"https://example.com:443/x", "https://example.com"},
        {"https://example.com/", "https://example.com"},
        {"https://example.com:8443/x?y#z", "https://example.com:8443"},
        {"https://user:pw@Example.COM/", "https://example.com"},
        {"https://faß.de", "https://xn--fa-hia.de"},
        {"http://[::1]:80/", "http://[::1]"},
        {"http://0x7f.1:8080", "http://127.0.0.1:8080"},
        {"ws://a:81", "ws://a:81"},
        {"ftp://a/", "ftp://a"},
        {"file:///x", "null"},
        {"mailto:a@b", "null"},
        {"sc://h:1/", "null"},
        {"blob:https://a.com:444/uuid", "https://a.com:444"},
        {"blob:ftp://x/", "null"},
        {"blob:not a url", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(must_parse(c.input).origin(), c.origin) << c.input;
}

TEST(UrlParse, SerialisationReadsBackToTheSameUrl) {
    const std::string_view inputs[] = {
        "http://us er:p@ss@[::1]:8080/a b/../c?d e#f g", "sc:/..//p", "sc:a ?q",
        "file://C|/x", "http://faß.de/%2e/x", "mailto:x@y#z", "http://a/?#",
    };
    for (const auto input : inputs) {
        const auto first = must_parse(input);
        const auto second = must_parse(first.href());
        EXPECT_EQ(second.href(), first.href()) << input;
    }
}

TEST(UrlParseError, NamesAreStable) {
    EXPECT_EQ(url::to_string(ParseError::MissingSchemeNonRelativeUrl), "missing-scheme-non-relative-URL");
    EXPECT_EQ(url::to_string(ParseError::HostMissing), "host-missing");
    EXPECT_EQ(url::to_string(ParseError::InvalidPort), "port-invalid");
    EXPECT_EQ(url::to_string(ParseError::DomainToAscii), "domain-to-ASCII");
    EXPECT_EQ(url::to_string(ParseError::Ipv6Unclosed), "IPv6-unclosed");
}

}  // namespace
