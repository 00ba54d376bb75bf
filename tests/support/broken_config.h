#pragma once
// Broken configuration texts with a credential in them, for the checks that no log line and no
// pasted-setup message shows it: TOML-like lines (sections, keys, strings of every form, arrays,
// inline tables, comments) with the credential put in at random places (bare, in strings with a
// quote missing or doubled, inside keys, in comments, at any byte), stray punctuation, a byte-order
// mark and CRLF line ends now and then. Deterministic for a seed.

#include <cstdint>
#include <string>
#include <vector>

namespace halvoro::testing {

// A credential-like token: 40 letters and digits, different for each seed.
std::string random_token(std::uint32_t seed);

std::vector<std::string> broken_configurations(const std::string& token, std::size_t count, std::uint32_t seed);

}  // namespace halvoro::testing
