#pragma once

// A URL parser following the WHATWG URL Standard's basic URL parser, for absolute URLs
// (optionally resolved against a base URL). Hosts go through IDNA (UTS #46) with ICU.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

// Why a parse failed. Only failures are reported; recoverable oddities (a stray tab, a backslash
// in a special URL, ...) are repaired silently, as the standard's parser does.
enum class ParseError {
    MissingSchemeNonRelativeUrl,  // no scheme and no usable base
    HostMissing,                  // a special URL such as "https://" with no host
    InvalidPort,                  // a port holding something other than digits
    PortOutOfRange,               // a port above 65535
    DomainToAscii,                // IDNA processing rejected the domain
    DomainInvalidCodePoint,       // a forbidden domain code point after IDNA
    HostInvalidCodePoint,         // a forbidden host code point in an opaque host
    Ipv4TooManyParts,
    Ipv4NonNumericPart,
    Ipv4OutOfRangePart,
    Ipv6Unclosed,
    Ipv6InvalidCompression,
    Ipv6TooManyPieces,
    Ipv6MultipleCompression,
    Ipv6InvalidCodePoint,
    Ipv6TooFewPieces,
    Ipv4InIpv6TooManyPieces,
    Ipv4InIpv6InvalidCodePoint,
    Ipv4InIpv6OutOfRangePart,
    Ipv4InIpv6TooFewParts,
};

// A short stable name, e.g. "host-missing", "invalid port", "missing-scheme-non-relative-URL".
std::string_view to_string(ParseError error);

class Url {
public:
    // Scheme in lower case, without the ":".
    const std::string& scheme() const { return scheme_; }
    // Percent-encoded user name and password; empty when absent.
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // Serialised host: a lower-case ASCII domain, a dotted IPv4 address, "[...]" for IPv6, or an
    // opaque host. nullopt when the URL has no host; "" for the empty host of "file:///x".
    const std::optional<std::string>& host() const { return host_; }
    // nullopt when absent or equal to the scheme's default port.
    std::optional<std::uint16_t> port() const { return port_; }
    // Serialised path: "/a/b" for hierarchical paths, the opaque text for e.g. "mailto:x@y".
    std::string path() const;
    // Without the leading "?" / "#"; present-but-empty is "" rather than nullopt.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // The whole serialisation.
    std::string href() const;
    // ASCII serialisation of the origin: "scheme://host[:port]", or "null" for an opaque origin.
    std::string origin() const;

    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_; }

private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_segments_;  // hierarchical path
    std::string opaque_path_text_;            // used instead when opaque_path_
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// An address as a log line or an error text may show it: without its query and fragment (which
// may carry tokens or signatures) and without a user name and password, and no longer than
// LOGGABLE_MAX_BYTES (a longer one is cut on a character boundary and ends with "…"). Works on any
// text, an address that does not parse included; nothing else is changed.
inline constexpr std::size_t LOGGABLE_MAX_BYTES = 256;
std::string loggable(std::string_view text);

// Parses `input` as a URL, relative to `base` when one is given.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace url
