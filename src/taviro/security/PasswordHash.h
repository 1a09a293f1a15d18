#pragma once
// The password as the program keeps it: a salted one-way hash, never the text that was typed.
// TAVIRO.CMD holds the same 22 characters on its password line.
//
// Before hashing, leading blanks are dropped and letters upper-cased: the check ignores case
// and leading blanks never count, so two texts that the check takes for the same password
// hash alike. A text that is empty after that is no password, stored as NoPasswordForm.

#include <string>
#include <string_view>

namespace taviro {

inline constexpr std::size_t StoredPasswordLength = 22;
// Not a hash: "(" and "." are outside the hash's alphabet.
inline constexpr std::string_view NoPasswordForm = "(none)................";

// The stored form of a typed password; a new random salt each time. `typed` is wiped.
std::string HashPassword(std::string& typed);

// True when `typed` is the password stored as `stored` (ignoring case and leading blanks).
// `typed` is wiped.
bool PasswordMatches(std::string_view stored, std::string& typed);

// True when no password is set.
bool IsNoPassword(std::string_view stored);

// True for a line that is a stored password: NoPasswordForm or a well-formed hash.
bool IsStoredPasswordForm(std::string_view line);

}  // namespace taviro
