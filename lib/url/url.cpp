/*
 * Turns URL text into a Url value, or into a ParseError naming the first rule that stopped it, and
 * writes a Url back as text. parse() trims and repairs the input, then hands it to a Parser, whose
 * run() walks the bytes through a state machine and fills in the Url's fields, borrowing from an
 * optional base URL where the input is relative. Host text is cut out by that walk and passed to
 * parse_host(), which picks IPv6, opaque host, domain or IPv4 handling and returns the host
 * already serialised. Components are percent-encoded as they are stored, so path(), href() and
 * origin() only join stored pieces. loggable() stands apart: it works on raw text and needs no
 * successful parse.
 */
#include "lib/url/url.h"

#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>
#include <memory>
#include <utility>

namespace url {

namespace {

// Bytes are read as unsigned values 0 to 255, so -1 cannot collide with input. It also fails each
// character-class test below, which lets them be called on it directly.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII only and independent of locale, so bytes of multi-byte UTF-8 sequences pass through
// unchanged.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Requires is_hex(c); other values give a meaningless number. For example 'F' lowers to 'f', and
// 'f' - 'a' + 10 is 15.
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    return to_lower(static_cast<char>(c)) - 'a' + 10;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    return true;
}

// Percent-encode sets, as predicates over one byte of UTF-8. Every byte of a multi-byte
// sequence is above 0x7E, so encoding byte by byte equals encoding the code point's UTF-8 form.
bool in_c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
// The sets are built on one another: query extends C0 control, path extends query, userinfo
// extends path. '%' is in none of them, so an escape already present in the input, such as "%41",
// is kept and not encoded twice.
bool in_fragment_set(unsigned char b) {
    return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
bool in_query_set(unsigned char b) {
    return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
// The apostrophe is encoded only in queries of special schemes; "?it's" becomes "?it%27s" under
// http but is left alone under a non-special scheme.
bool in_special_query_set(unsigned char b) { return in_query_set(b) || b == '\''; }
bool in_path_set(unsigned char b) {
    return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}
bool in_userinfo_set(unsigned char b) {
    // The range '[' to '^' covers the four characters '[', '\\', ']' and '^'.
    return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
           (b >= '[' && b <= '^') || b == '|';
}

// Appends to out, so a component can grow byte by byte. The two UTF-8 bytes of "é", 0xC3 and 0xA9,
// come out as "%C3%A9".
void percent_encode_byte(std::string& out, unsigned char b, bool (*in_set)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (in_set(b)) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    } else {
        out += static_cast<char>(b);
    }
}

// Decodes in a single pass, so decoded output is never decoded again: "%2541" gives "%41". A '%'
// without two hex digits after it is copied as it stands.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Input is a string of Unicode scalar values; ill-formed UTF-8 becomes U+FFFD as a decoder would.
std::string to_well_formed_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const uint8_t*>(in.data());
    const auto length = static_cast<int32_t>(in.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point, or past an ill-formed sequence, for which it sets c
        // negative. The loop therefore always advances.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(in.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

bool is_c0_control_or_space(unsigned char b) { return b <= 0x20; }

// '%' is missing here on purpose of the opaque host path, which keeps escapes undecoded. Domains
// are checked after decoding, so the domain set adds '%' back.
bool is_forbidden_host_code_point(unsigned char b) {
    switch (b) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char b) {
    return is_forbidden_host_code_point(b) || b < 0x20 || b == '%' || b == 0x7F;
}

// "file" is special but has no default port. A scheme without one yields nullopt, which compares
// unequal to any port number, so an explicit port is then kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// Accepts both "C:" and "C|". The path state rewrites the second form to the first, which is why
// the normalized check accepts only ':'.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// The letter pair counts only when it is a whole segment: "C:/x" and "C|" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Path segments are never percent-decoded, so encoded dots have to be recognised in their written
// form, in either case: "%2E" counts as ".".
bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot_segment(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// ---- IPv4 ----

// One part of an IPv4 address; nullopt when it is not a number at all. Values are saturated just
// above the 32-bit range, which is enough to tell "too large".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
    if (in.empty()) return std::nullopt;
    int radix = 10;
    // The prefix picks the radix: "0x7f" is hexadecimal, "017" is octal 15, and a lone "0" stays
    // decimal.
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    // Only the bare prefix "0x" can be empty at this point, and it counts as zero.
    if (in.empty()) return 0;
    constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (const char c : in) {
        int digit;
        if (radix == 16 && is_hex(c)) digit = hex_value(c);
        else if (radix == 10 && is_digit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Capping in each round keeps the next multiplication far from overflowing 64 bits,
        // however many digits follow: at most 2^40 * 16 + 15.
        if (value > kCap) value = kCap;
    }
    return value;
}

// Returns at least one part, even for empty input, so callers may use back() at once. Dots at the
// edges give empty parts: "a." yields "a" and "". The parts are views into s and must not outlive
// it.
std::vector<std::string_view> split_on_dot(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// still counts.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dot(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool all_digits = true;
        for (const char c : last) all_digits = all_digits && is_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Takes one to four parts; the last one fills all the bytes the others leave over. "127.1" becomes
// 127.0.0.1.
std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view in) {
    auto parts = split_on_dot(in);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::unexpected(ParseError::Ipv4TooManyParts);
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) return std::unexpected(ParseError::Ipv4NonNumericPart);
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::unexpected(ParseError::Ipv4OutOfRangePart);
    // The last part has 5 - count bytes to fill: with two parts the limit is 2^24, with four it is
    // 2^8, and with one it is 2^32. The 64-bit type is needed to hold that last limit.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::unexpected(ParseError::Ipv4OutOfRangePart);
    std::uint64_t address = numbers.back();
    // Earlier parts go in from the top byte down. For "127.1" the sum is 1 + (127 << 24), or
    // 0x7F000001.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

// Expects the text between the brackets. Pieces are stored from the left as they are read, and
// those that follow a "::" are moved to the right end once the count is known.
std::expected<Ipv6, ParseError> parse_ipv6(std::string_view in) {
    // The zeros matter twice: they are the value of the pieces that "::" stands for, and the
    // starting value for the dotted-decimal arithmetic below.
    Ipv6 address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::unexpected(ParseError::Ipv6InvalidCompression);
        p += 2;
        // The first piece is left zero as part of the compressed run; compress records the index
        // of the first piece after the "::".
        compress = ++piece_index;
    }
    while (at(p) != kEof) {
        if (piece_index == 8) return std::unexpected(ParseError::Ipv6TooManyPieces);
        // A colon at the start of a piece is the second one of "::", since the separator after the
        // previous piece has already been consumed.
        if (at(p) == ':') {
            if (compress != -1) return std::unexpected(ParseError::Ipv6MultipleCompression);
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Reads at most four digits. A fifth is neither ':' nor the end of input, so it is refused
        // below as an invalid code point.
        while (length < 4 && is_hex(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::unexpected(ParseError::Ipv4InIpv6InvalidCodePoint);
            p -= length;
            // The dotted form fills two pieces, so it has to start at index 6 or lower.
            if (piece_index > 6) return std::unexpected(ParseError::Ipv4InIpv6TooManyPieces);
            int numbers_seen = 0;
            while (at(p) != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    // Each number after the first must follow a dot. Once four have been read,
                    // whatever is left in the input is an error.
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::unexpected(ParseError::Ipv4InIpv6InvalidCodePoint);
                }
                if (!is_digit(at(p))) return std::unexpected(ParseError::Ipv4InIpv6InvalidCodePoint);
                while (is_digit(at(p))) {
                    const int number = at(p) - '0';
                    // Here -1 means no digit yet. A number that is 0 and continues has a leading
                    // zero, so "01" is refused; parse_ipv4() would read it as octal.
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return std::unexpected(ParseError::Ipv4InIpv6InvalidCodePoint);
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::unexpected(ParseError::Ipv4InIpv6OutOfRangePart);
                    ++p;
                }
                // Two decimal numbers make one piece: 192 then 168 gives 192 * 0x100 + 168 =
                // 0xC0A8. The index moves on after the second and the fourth number.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::unexpected(ParseError::Ipv4InIpv6TooFewParts);
            // Leaves the outer loop, because the dotted form can only come last and has already
            // stored its own pieces.
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", promises a piece that never comes. In "1::"
            // the next byte is another colon, which the next round handles.
            if (at(p) == kEof) return std::unexpected(ParseError::Ipv6InvalidCodePoint);
        } else if (at(p) != kEof) {
            return std::unexpected(ParseError::Ipv6InvalidCodePoint);
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        // Moves the pieces after "::" to the end, last one first. For "1::2:3" compress is 2 and
        // piece_index is 4, so there are two swaps: index 3 with 7, then 2 with 6. The zeros
        // swapped back fill the gap, giving 1:0:0:0:0:0:2:3.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::unexpected(ParseError::Ipv6TooFewPieces);
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is written as "::".
    int compress = -1;
    // Starting at 1 means a lone zero piece is never compressed, and the strict comparison below
    // keeps the first of two equally long runs.
    int best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (compress == i) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::". At index 0 there is none, so both are written here.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        unsigned v = address[i];
        // Runs at least once so that a zero piece is written as "0". Digits are inserted at the
        // front, which drops leading zeros: 0x00A8 gives "a8".
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// ---- Hosts ----

const UIDNA* uts46() {
    struct Close {
        void operator()(UIDNA* idna) const { uidna_close(idna); }
    };
    static const std::unique_ptr<UIDNA, Close> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The nontransitional flags keep characters such as "ß" distinct instead of mapping them
        // to "ss". STD3 rules are not requested, so domain_to_ascii() checks for forbidden
        // characters itself.
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, Close>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

std::string ascii_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) out += to_lower(c);
    return out;
}

// UTS #46 ToASCII with the URL Standard's settings; nullopt when it fails.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) return std::nullopt;
    const auto length = static_cast<int32_t>(domain.size());
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    // First call with no buffer, only to learn the length. ICU reports that as a buffer overflow,
    // which is expected here and not a failure.
    const int32_t needed = uidna_nameToASCII_UTF8(idna, domain.data(), length, nullptr, 0, &info, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string result;
    if (needed > 0) {
        result.resize(static_cast<std::size_t>(needed));
        // ICU functions return at once when status already holds an error, so the overflow from
        // the first call has to be cleared before the second.
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        uidna_nameToASCII_UTF8(idna, domain.data(), length, result.data(), needed, &info, &status);
        // The buffer has no room for a terminating NUL. ICU reports that only as a warning, and
        // U_FAILURE does not count warnings.
        if (U_FAILURE(status)) return std::nullopt;
    }
    // Hyphen placement and DNS lengths are not checked for URLs.
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // Problems with the name itself, such as disallowed characters or broken punycode, are
    // reported in info.errors and not in status, so both need checking.
    if ((info.errors & ~kIgnored) != 0) return std::nullopt;
    return result;
}

// Expects text that is already percent-decoded. The result is lower-case ASCII, not empty, and
// contains no forbidden domain code point.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    bool all_ascii = true;
    for (const char c : domain) all_ascii = all_ascii && static_cast<unsigned char>(c) < 0x80;
    bool punycode_label = false;
    if (all_ascii) {
        for (const auto label : split_on_dot(domain))
            if (label.size() >= 4 && iequals(label.substr(0, 4), "xn--")) punycode_label = true;
    }
    std::string result;
    if (all_ascii && !punycode_label) {
        // Without non-ASCII text or punycode labels, IDNA processing only lower-cases.
        result = ascii_lower(domain);
    } else if (auto ascii = uts46_to_ascii(domain)) {
        result = std::move(*ascii);
    } else if (all_ascii) {
        // IDNA never refuses an all-ASCII domain: one whose "xn--" label does not decode to a
        // valid label is lower-cased and kept as written.
        result = ascii_lower(domain);
    } else {
        return std::unexpected(ParseError::DomainToAscii);
    }
    // A name can vanish in mapping: a host made only of a soft hyphen (U+00AD) maps to nothing.
    if (result.empty()) return std::unexpected(ParseError::DomainToAscii);
    // Checked last, because decoding and mapping can both produce forbidden characters: "a%2Fb"
    // arrives as "a/b" and is refused for its '/'.
    for (const char c : result)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return std::unexpected(ParseError::DomainInvalidCodePoint);
    return result;
}

// Hosts of non-special schemes are neither decoded, lower-cased nor read as IPv4. Only control and
// non-ASCII bytes are encoded, and empty input gives an empty host.
std::expected<std::string, ParseError> parse_opaque_host(std::string_view in) {
    std::string out;
    for (const char c : in) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return std::unexpected(ParseError::HostInvalidCodePoint);
        percent_encode_byte(out, static_cast<unsigned char>(c), in_c0_control_set);
    }
    return out;
}

// Returns the serialised host.
std::expected<std::string, ParseError> parse_host(std::string_view in, bool is_opaque) {
    if (!in.empty() && in.front() == '[') {
        if (in.size() < 2 || in.back() != ']') return std::unexpected(ParseError::Ipv6Unclosed);
        auto address = parse_ipv6(in.substr(1, in.size() - 2));
        if (!address) return std::unexpected(address.error());
        return serialize_ipv6(*address);
    }
    if (is_opaque) return parse_opaque_host(in);
    auto ascii = domain_to_ascii(percent_decode(in));
    if (!ascii) return ascii;
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return std::unexpected(address.error());
        return serialize_ipv4(*address);
    }
    return ascii;
}

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

}  // namespace

// Holds the input, the base and the Url being built for one parse. run() moves the result out, so
// an object serves for a single call.
class Parser {
public:
    Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

    std::expected<Url, ParseError> run();

private:
    // Out-of-range positions read as kEof, so states can look ahead with at(p + 1) without a
    // bounds check.
    int at(std::ptrdiff_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < input_.size()
                   ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                   : kEof;
    }
    std::string_view remaining_from(std::ptrdiff_t i) const {
        return static_cast<std::size_t>(i) < input_.size() ? std::string_view(input_).substr(static_cast<std::size_t>(i))
                                                          : std::string_view();
    }
    // Depends on scheme_, so a state must set the scheme before it asks. Relative copies the
    // base's scheme first for this reason.
    bool special() const { return is_special_scheme(url_.scheme_); }
    void shorten_path() {
        auto& path = url_.path_segments_;
        if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }
    // Needs a non-null base_. The states that lead here are entered only when there is one.
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    std::string input_;
    // Not owned and may be null; it has to stay alive until run() returns.
    const Url* base_;
    Url url_;
};

// Each round reads the byte at p in the current state. A state that wants the next state to see
// the same byte does --p, which the loop's ++p cancels. The walk includes one position past the
// end, where c is kEof, so that every state can finish its work.
std::expected<Url, ParseError> Parser::run() {
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // Signed, because p can drop to -1 when a state steps back from the first byte or restarts the
    // input.
    const auto n = static_cast<std::ptrdiff_t>(input_.size());

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                buffer += to_lower(static_cast<char>(c));
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::Scheme:
            if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
                buffer += to_lower(static_cast<char>(c));
            } else if (c == ':') {
                url_.scheme_ = std::move(buffer);
                // A moved-from string has an unspecified value, and the states that follow expect
                // an empty buffer.
                buffer.clear();
                if (url_.scheme_ == "file") {
                    state = State::File;
                } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (at(p + 1) == '/') {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url_.opaque_path_ = true;
                    state = State::OpaquePath;
                }
            } else {
                // Not a scheme after all: start over without one.
                buffer.clear();
                url_.scheme_.clear();
                state = State::NoScheme;
                // The loop's ++p brings this back to 0, so the whole input is read again from
                // NoScheme. "foo/bar" takes this way at its '/'.
                p = -1;
            }
            break;

        case State::NoScheme:
            // An opaque path has no segments to resolve against, so such a base accepts nothing
            // but a fragment reference.
            if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
                return std::unexpected(ParseError::MissingSchemeNonRelativeUrl);
            } else if (base_->opaque_path_ && c == '#') {
                url_.scheme_ = base_->scheme_;
                url_.opaque_path_ = true;
                url_.opaque_path_text_ = base_->opaque_path_text_;
                url_.query_ = base_->query_;
                url_.fragment_ = "";
                state = State::Fragment;
            } else if (base_->scheme_ != "file") {
                state = State::Relative;
                --p;
            } else {
                state = State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            url_.scheme_ = base_->scheme_;
            if (c == '/' || (special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                // Starts from the whole base except its fragment, then replaces what the reference
                // supplies. An empty reference keeps the base's path and query.
                copy_authority_from_base();
                url_.path_segments_ = base_->path_segments_;
                url_.query_ = base_->query_;
                if (c == '?') {
                    url_.query_ = "";
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment_ = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    url_.query_.reset();
                    // Drops the base's last segment so that the new text replaces it: "c" against
                    // "/a/b" gives "/a/c".
                    shorten_path();
                    state = State::Path;
                    --p;
                }
            }
            break;

        case State::RelativeSlash:
            if (special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                // One slash means the base's host with a new path. The base's segments are not
                // copied, so the path starts empty.
                copy_authority_from_base();
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/') ++p;
            else --p;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority:
            if (c == '@') {
                // An earlier '@' turned out to belong to the credentials, so it is put back in
                // encoded form. In "a@b@h" the user name is "a" after the first '@' and "a%40b"
                // after the second.
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (const char b : buffer) {
                    // Only the first ':' separates user name from password; later ones are encoded
                    // into the password. The flag outlives the buffer, so text after a further '@'
                    // continues the same field.
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    percent_encode_byte(password_token_seen ? url_.password_ : url_.username_,
                                        static_cast<unsigned char>(b), in_userinfo_set);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return std::unexpected(ParseError::HostMissing);
                // What the buffer holds since the last '@' is the host and port, not credentials.
                // Step back so that Host reads it again from its first byte; the extra 1 offsets
                // the loop's ++p.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Host:
            // Colons inside brackets belong to an IPv6 address and do not start a port.
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return std::unexpected(ParseError::HostMissing);
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url_.host_ = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                --p;
                // Non-special schemes may have an empty host, but not when a port follows, which
                // the branch above refuses.
                if (special() && buffer.empty()) return std::unexpected(ParseError::HostMissing);
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url_.host_ = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += static_cast<char>(c);
            }
            break;

        case State::Port:
            if (is_digit(c)) {
                buffer += static_cast<char>(c);
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (const char d : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        // Tested after each digit, so a long run of digits cannot overflow port.
                        if (port > 65535) return std::unexpected(ParseError::PortOutOfRange);
                    }
                    if (default_port(url_.scheme_) == port) url_.port_.reset();
                    else url_.port_ = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::unexpected(ParseError::InvalidPort);
            }
            break;

        case State::File:
            url_.scheme_ = "file";
            url_.host_ = "";
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base_ != nullptr && base_->scheme_ == "file") {
                url_.host_ = base_->host_;
                url_.path_segments_ = base_->path_segments_;
                url_.query_ = base_->query_;
                if (c == '?') {
                    url_.query_ = "";
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment_ = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    url_.query_.reset();
                    // A reference that starts with a drive letter replaces the base's path
                    // altogether; otherwise only the last segment goes.
                    if (!starts_with_windows_drive_letter(remaining_from(p))) shorten_path();
                    else url_.path_segments_.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base_ != nullptr && base_->scheme_ == "file") {
                    url_.host_ = base_->host_;
                    if (!starts_with_windows_drive_letter(remaining_from(p)) &&
                        !base_->path_segments_.empty() &&
                        is_normalized_windows_drive_letter(base_->path_segments_[0]))
                        url_.path_segments_.push_back(base_->path_segments_[0]);
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(buffer)) {
                    // "file://C:/x": the drive letter belongs to the path, not the host.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url_.host_ = "";
                    state = State::PathStart;
                } else {
                    auto host = parse_host(buffer, false);
                    if (!host) return std::unexpected(host.error());
                    if (*host == "localhost") host->clear();
                    url_.host_ = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url_.query_ = "";
                state = State::Query;
            } else if (c == '#') {
                url_.fragment_ = "";
                state = State::Fragment;
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        case State::Path: {
            const bool slash = c == '/' || (special() && c == '\\');
            if (c == kEof || slash || c == '?' || c == '#') {
                if (is_double_dot_segment(buffer)) {
                    shorten_path();
                    // With no slash after the dots, an empty segment is added to keep the trailing
                    // slash: "/a/b/.." becomes "/a/" and not "/a". The single-dot case does the
                    // same.
                    if (!slash) url_.path_segments_.emplace_back();
                } else if (is_single_dot_segment(buffer)) {
                    if (!slash) url_.path_segments_.emplace_back();
                } else {
                    // Only the first segment of a file path can be a drive letter. Writing "C|" as
                    // "C:" here is what lets shorten_path() recognise it later.
                    if (url_.scheme_ == "file" && url_.path_segments_.empty() && is_windows_drive_letter(buffer))
                        buffer[1] = ':';
                    url_.path_segments_.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url_.query_ = "";
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment_ = "";
                    state = State::Fragment;
                }
            } else {
                percent_encode_byte(buffer, static_cast<unsigned char>(c), in_path_set);
            }
            break;
        }

        case State::OpaquePath:
            if (c == '?') {
                url_.query_ = "";
                state = State::Query;
            } else if (c == '#') {
                url_.fragment_ = "";
                state = State::Fragment;
            } else if (c == ' ') {
                // A space just before the query or fragment would be lost on re-parsing; keep it.
                const int next = at(p + 1);
                // Only the last space of a run is encoded: "a  #f" is stored as "a %20", because
                // the first space is followed by another space.
                url_.opaque_path_text_ += (next == '?' || next == '#') ? "%20" : " ";
            } else if (c != kEof) {
                percent_encode_byte(url_.opaque_path_text_, static_cast<unsigned char>(c), in_c0_control_set);
            }
            break;

        case State::Query:
            if (c == '#') {
                url_.fragment_ = "";
                state = State::Fragment;
            } else if (c != kEof) {
                // The dereference relies on each transition into Query having assigned query_
                // first. Fragment relies on fragment_ in the same way.
                percent_encode_byte(*url_.query_, static_cast<unsigned char>(c),
                                    special() ? in_special_query_set : in_query_set);
            }
            break;

        case State::Fragment:
            if (c != kEof) percent_encode_byte(*url_.fragment_, static_cast<unsigned char>(c), in_fragment_set);
            break;
        }
        // A state that stepped back at the end of input leaves p at n - 1 or lower, so the loop
        // goes on and the next state sees kEof as well.
        if (p >= n) break;
    }
    // url_ is a member, so it would be copied without the explicit move.
    return std::move(url_);
}

std::string_view to_string(ParseError error) {
    // There is no default case, so a compiler can warn when a new ParseError has no name here. The
    // final return covers values outside the enum.
    switch (error) {
    case ParseError::MissingSchemeNonRelativeUrl: return "missing-scheme-non-relative-URL";
    case ParseError::HostMissing: return "host-missing";
    case ParseError::InvalidPort: return "port-invalid";
    case ParseError::PortOutOfRange: return "port-out-of-range";
    case ParseError::DomainToAscii: return "domain-to-ASCII";
    case ParseError::DomainInvalidCodePoint: return "domain-invalid-code-point";
    case ParseError::HostInvalidCodePoint: return "host-invalid-code-point";
    case ParseError::Ipv4TooManyParts: return "IPv4-too-many-parts";
    case ParseError::Ipv4NonNumericPart: return "IPv4-non-numeric-part";
    case ParseError::Ipv4OutOfRangePart: return "IPv4-out-of-range-part";
    case ParseError::Ipv6Unclosed: return "IPv6-unclosed";
    case ParseError::Ipv6InvalidCompression: return "IPv6-invalid-compression";
    case ParseError::Ipv6TooManyPieces: return "IPv6-too-many-pieces";
    case ParseError::Ipv6MultipleCompression: return "IPv6-multiple-compression";
    case ParseError::Ipv6InvalidCodePoint: return "IPv6-invalid-code-point";
    case ParseError::Ipv6TooFewPieces: return "IPv6-too-few-pieces";
    case ParseError::Ipv4InIpv6TooManyPieces: return "IPv4-in-IPv6-too-many-pieces";
    case ParseError::Ipv4InIpv6InvalidCodePoint: return "IPv4-in-IPv6-invalid-code-point";
    case ParseError::Ipv4InIpv6OutOfRangePart: return "IPv4-in-IPv6-out-of-range-part";
    case ParseError::Ipv4InIpv6TooFewParts: return "IPv4-in-IPv6-too-few-parts";
    }
    return "invalid-URL";
}

// An opaque path is returned as stored. Otherwise each segment gets a leading slash, so "a"
// followed by an empty segment gives "/a/", and no segments give an empty path.
std::string Url::path() const {
    if (opaque_path_) return opaque_path_text_;
    std::string out;
    for (const auto& segment : path_segments_) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        // The '@' is needed when either part is present; a password without a user name is written
        // as ":p@".
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += *host_;
        if (port_) {
            // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on ":" + std::string.
            out += ':';
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_segments_.size() > 1 && path_segments_[0].empty()) {
        // Without this, a path starting "//" would read back as a host.
        out += "/.";
    }
    out += path();
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

// Schemes without a usable origin give the string "null". User name, password and path never
// appear in the result.
std::string Url::origin() const {
    if (scheme_ == "blob") {
        const auto inner = parse(path());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return "null";
    }
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
        std::string out = scheme_ + "://" + host_.value_or("");
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
        return out;
    }
    return "null";
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

namespace {

// `text` cut to at most LOGGABLE_MAX_BYTES bytes on a UTF-8 character boundary, with "…" after a
// cut.
std::string bounded(std::string_view text) {
    if (text.size() <= LOGGABLE_MAX_BYTES) return std::string(text);
    // text[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would split a character, so it moves left. The ellipsis is added on top of the limit.
    std::size_t cut = LOGGABLE_MAX_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "\u2026";
}

}  // namespace

std::string loggable(std::string_view text) {
    text = text.substr(0, text.find_first_of("?#"));
    // User name and password sit between "//" and the last "@" of the authority.
    const std::size_t slashes = text.find("//");
    if (slashes == std::string_view::npos) return bounded(text);
    const std::size_t start = slashes + 2;
    const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
    const std::size_t at = text.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) return bounded(text);
    return bounded(std::string(text.substr(0, start)) + std::string(text.substr(start + at + 1)));
}

// Trims control characters and spaces at both ends, then removes tabs and line breaks from the
// middle, so a URL wrapped over two lines still parses. Other control characters inside stay and
// are handled by the state they fall in. The base may be null, in which case the input needs a
// scheme of its own.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    std::size_t begin = 0;
    std::size_t end = input.size();
    while (begin < end && is_c0_control_or_space(static_cast<unsigned char>(input[begin]))) ++begin;
    while (end > begin && is_c0_control_or_space(static_cast<unsigned char>(input[end - 1]))) --end;
    std::string cleaned;
    cleaned.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = input[i];
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    // Repairing the UTF-8 before the parser runs means its byte-by-byte encoding works on
    // well-formed sequences.
    return Parser(to_well_formed_utf8(cleaned), base).run();
}

}  // namespace url
