// Numbers, dates and times: digits with their underscores, integers of up to 128 bits with their
// overflow kept for the reader, floats read in the C locale, and the four date-time forms.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "lib/toml/parser.h"

namespace toml::detail {

namespace {

// Turns the text of a number, date or time at `pos_` into a value with its span. number() takes
// the sign, `inf` and `nan`, then tries a fast path for plain decimal integers, and otherwise
// collects the digits without underscores in `number_` for integer() or the C library.
// time_value() and date_value() share time_part() and end_of_date_time(), and store their result
// through date_time(). Malformed text throws, but a number too large to hold is returned with its
// overflow flag set.
constexpr u128 SMALLEST_I128_MAGNITUDE = u128(1) << 127;

double parse_c_double(const std::string& text) {
  // Made once and kept. In the process's own locale the decimal separator may be a comma, and
  // `1.5` would be read as 1.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

// Digits with single underscores between them, from `pos_`; appends the digits to `out`.
void Parser::digits(std::string& out, bool (*accept)(char), const char* what) {
  // The first character must be a digit, and so must the one after each underscore: `1_000`
  // appends `1000`, while `1__0` and `1_` fail.
  if (!accept(peek())) fail_here(what);
  while (true) {
    out.push_back(peek());
    ++pos_;
    if (peek() == '_') {
      if (!accept(peek(1))) fail_here("an underscore must stand between digits");
      ++pos_;
      continue;
    }
    if (!accept(peek())) return;
  }
}

Raw Parser::number() {
  std::size_t start = pos_;
  bool negative = false;
  bool sign = false;
  if (peek() == '+' || peek() == '-') {
    negative = peek() == '-';
    sign = true;
    ++pos_;
  }
  auto end_ok = [&] { return eof() || !(is_bare_key_char(peek()) || peek() == '.' || peek() == '+'); };
  if (starts("inf") || starts("nan")) {
    bool inf = starts("inf");
    pos_ += 3;
    if (!end_ok()) fail("invalid number", start, pos_);
    double v = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    return Build::float_value(Float{negative ? -v : v, false}, span_of(start, pos_));
  }
  {
    // A plain decimal integer, the usual number, read straight from the text. Left to the
    // general reading: a leading zero, more digits than a u64 surely holds, underscores, a
    // fraction, an exponent, a base prefix, or what ends no number.
    std::size_t i = pos_;
    // Nineteen digits reach at most 9999999999999999999, below the u64 limit of
    // 18446744073709551615, so the sum can't wrap. A twentieth digit is left as `next`, counts as
    // a bare key character and sends the number to the general reading.
    std::uint64_t magnitude = 0;
    while (i < s_.size() && is_digit(s_[i]) && i - pos_ < 19) magnitude = magnitude * 10 + (s_[i++] - '0');
    const std::size_t n = i - pos_;
    const char next = i < s_.size() ? s_[i] : '\0';
    if (n > 0 && !(n > 1 && s_[pos_] == '0') && !(is_bare_key_char(next) || next == '.' || next == '+')) {
      pos_ = i;
      auto* out = new (storage_->allocate(sizeof(Integer))) Integer();
      out->negative = negative;
      out->magnitude = magnitude;
      return Build::integer_value(out, span_of(start, pos_));
    }
  }
  std::string& text = number_;
  text.clear();
  // A signed prefix isn't taken here: `+0x10` goes on as decimal, reads the `0` and fails at the
  // `x`.
  if (!sign && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
    char base_char = peek(1);
    pos_ += 2;
    int base = base_char == 'x' ? 16 : base_char == 'o' ? 8 : 2;
    bool (*accept)(char) = base == 16 ? +[](char c) { return is_hex(c); }
                           : base == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                                       : +[](char c) { return c == '0' || c == '1'; };
    digits(text, accept, "expected a digit");
    if (!end_ok()) fail("invalid number", start, pos_ + 1);
    return integer(false, text, base, span_of(start, pos_));
  }
  if (!is_digit(peek())) fail(eof() ? "expected a value" : "invalid value", start, std::min(pos_ + 1, s_.size()));
  if (negative) text.push_back('-');
  // Marks where the digits begin after a minus, which strtod_l needs in the text but integer()
  // gets as a flag.
  const std::size_t int_start = text.size();
  digits(text, +[](char c) { return is_digit(c); }, "expected a digit");
  const std::size_t int_size = text.size() - int_start;
  if (int_size > 1 && text[int_start] == '0') fail("leading zeros are not allowed", start, pos_);
  bool is_float = false;
  if (peek() == '.') {
    ++pos_;
    text.push_back('.');
    digits(text, +[](char c) { return is_digit(c); }, "expected a digit after the decimal point");
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    text.push_back('e');
    if (peek() == '+' || peek() == '-') text.push_back(peek()), ++pos_;
    digits(text, +[](char c) { return is_digit(c); }, "expected a digit in the exponent");
    is_float = true;
  }
  if (!end_ok()) fail("invalid number", start, pos_ + 1);
  const Span span = span_of(start, pos_);
  if (!is_float) return integer(negative, std::string_view(text).substr(int_start), 10, span);
  // The C library sets errno on a range error but doesn't clear it on success. ERANGE can also
  // come from a result too small, so infinity is checked as well: `1e400` is flagged, `1e-400`
  // isn't.
  errno = 0;
  double v = parse_c_double(text);
  bool overflowed = errno == ERANGE && std::isinf(v);
  return Build::float_value(Float{v, overflowed}, span);
}

// Builds the magnitude digit by digit in 128 bits; the caller has already checked the digits
// against `base`. A number that doesn't fit isn't an error: it comes back with `overflowed` set
// and magnitude 0. `0x` with 32 `f` digits just fits, and one more overflows.
Raw Parser::integer(bool negative, std::string_view d, int base, Span span) {
  auto* out = new (storage_->allocate(sizeof(Integer))) Integer();
  out->negative = negative;
  for (char c : d) {
    u128 m;
    if (__builtin_mul_overflow(out->magnitude, static_cast<u128>(base), &m) ||
        __builtin_add_overflow(m, static_cast<u128>(hex_value(c)), &m)) {
      out->overflowed = true;
      out->magnitude = 0;
      return Build::integer_value(out, span);
    }
    out->magnitude = m;
  }
  // A negative number may go down to -2^127, while a positive magnitude may use all 128 bits.
  if (negative && out->magnitude > SMALLEST_I128_MAGNITUDE) {
    out->overflowed = true;
    out->magnitude = 0;
  }
  return Build::integer_value(out, span);
}

// ---- dates and times

int Parser::fixed_digits(int n, const char* what) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (!is_digit(peek())) fail_here(what);
    v = v * 10 + (peek() - '0');
    ++pos_;
  }
  return v;
}

Time Parser::time_part(std::size_t start) {
  Time t;
  t.hour = fixed_digits(2, "invalid time");
  if (peek() != ':') fail_here("invalid time");
  ++pos_;
  t.minute = fixed_digits(2, "invalid time");
  if (peek() == ':') {
    ++pos_;
    t.second = fixed_digits(2, "invalid time");
    if (peek() == '.') {
      ++pos_;
      if (!is_digit(peek())) fail_here("expected a digit after the decimal point");
      std::uint32_t ns = 0;
      int n = 0;
      while (is_digit(peek())) {
        // Nine digits are kept and the rest dropped, not rounded. Shorter fractions are scaled up
        // below, so `.5` is read as 5 and becomes 500000000.
        if (n < 9) ns = ns * 10 + (peek() - '0'), ++n;
        ++pos_;
      }
      while (n < 9) ns *= 10, ++n;
      t.nanosecond = ns;
    }
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 60) fail("invalid time", start, pos_);
  return t;
}

Raw Parser::date_time(const DateTime& dt, Span span) {
  return Build::date_time_value(new (storage_->allocate(sizeof(DateTime))) DateTime(dt), span);
}

Raw Parser::time_value() {
  std::size_t start = pos_;
  DateTime dt;
  dt.kind = DateTimeKind::local_time;
  dt.time = time_part(start);
  end_of_date_time(start);
  return date_time(dt, span_of(start, pos_));
}

// Catches what is glued to the end: `07:32Z` fails here, since time_value() leaves the `Z` unread
// and only a date with a time may carry an offset.
void Parser::end_of_date_time(std::size_t start) {
  if (!eof() && (is_bare_key_char(peek()) || peek() == '.' || peek() == ':' || peek() == '+'))
    fail("invalid date-time", start, pos_ + 1);
}

Raw Parser::date_value() {
  std::size_t start = pos_;
  DateTime dt;
  dt.date.year = fixed_digits(4, "invalid date");
  if (peek() != '-') fail_here("invalid date");
  ++pos_;
  dt.date.month = fixed_digits(2, "invalid date");
  if (peek() != '-') fail_here("invalid date");
  ++pos_;
  dt.date.day = fixed_digits(2, "invalid date");
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = dt.date.year;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested first because it indexes DAYS. 2000 divides by 400 and 1900 doesn't, so of
  // these two only 2000 has a 29 February.
  if (dt.date.month < 1 || dt.date.month > 12 || dt.date.day < 1 ||
      dt.date.day > DAYS[dt.date.month - 1] + (dt.date.month == 2 && leap ? 1 : 0))
    fail("invalid date", start, pos_);
  bool has_time = false;
  // A space joins date and time only if two digits and a colon follow. Otherwise, as in
  // `1979-05-27 # note`, the date ends here and the space is left to the caller.
  if (peek() == 'T' || peek() == 't') has_time = true;
  else if (peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') has_time = true;
  if (!has_time) {
    dt.kind = DateTimeKind::local_date;
    end_of_date_time(start);
    return date_time(dt, span_of(start, pos_));
  }
  ++pos_;
  dt.time = time_part(start);
  dt.kind = DateTimeKind::local_date_time;
  if (peek() == 'Z' || peek() == 'z') {
    ++pos_;
    dt.kind = DateTimeKind::offset_date_time;
  } else if (peek() == '+' || peek() == '-') {
    int sign = peek() == '-' ? -1 : 1;
    ++pos_;
    int h = fixed_digits(2, "invalid offset");
    if (peek() != ':') fail_here("invalid offset");
    ++pos_;
    int m = fixed_digits(2, "invalid offset");
    if (h > 23 || m > 59) fail("invalid offset", start, pos_);
    // The sign applies to hours and minutes together: `-05:30` gives -1 * (5 * 60 + 30) = -330.
    dt.offset_minutes = sign * (h * 60 + m);
    dt.kind = DateTimeKind::offset_date_time;
  }
  end_of_date_time(start);
  return date_time(dt, span_of(start, pos_));
}

}  // namespace toml::detail
