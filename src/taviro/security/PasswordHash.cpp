#include "taviro/security/PasswordHash.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "machine/Cp437.h"

namespace taviro {
namespace {

// 22 characters of URL-safe Base64 without padding carry 16 bytes: a 4-byte salt and the first
// 12 bytes of the hash. Argon2id wants a 16-byte salt, so the short one is expanded through a
// keyed BLAKE2b; its 32 bits still make every save of the same password look different and
// spoil precomputed tables. Argon2id (rather than a bare keyed hash) makes each guess cost
// memory and time; the limits are kept modest because a check runs while the user waits at a
// password box.
constexpr std::size_t SaltBytes = 4;
constexpr std::size_t HashBytes = 12;
constexpr std::size_t StoredBytes = SaltBytes + HashBytes;
constexpr unsigned long long OpsLimit = 2;
constexpr std::size_t MemLimit = 16u << 20;
constexpr const char SaltKey[] = "TAVIRO password salt";
constexpr int Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

static_assert(crypto_pwhash_BYTES_MIN <= 16);

void Wipe(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

// The text the hash covers: leading blanks dropped, letters upper-cased. Wipes `typed`.
std::string Normalised(std::string& typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  std::string text;
  if (first != std::string::npos) {
    text.reserve(typed.size() - first);
    for (std::size_t i = first; i < typed.size(); ++i)
      text += static_cast<char>(machine::Cp437Upper(static_cast<std::uint8_t>(typed[i])));
  }
  Wipe(typed);
  return text;
}

bool HashWithSalt(const std::string& text, const std::uint8_t* salt,
                  std::array<std::uint8_t, 16>& out) {
  std::array<std::uint8_t, crypto_pwhash_SALTBYTES> expanded{};
  crypto_generichash(expanded.data(), expanded.size(), salt, SaltBytes,
                     reinterpret_cast<const unsigned char*>(SaltKey), sizeof SaltKey - 1);
  return crypto_pwhash(out.data(), out.size(), text.data(), text.size(), expanded.data(), OpsLimit,
                       MemLimit, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool Decode(std::string_view stored, std::array<std::uint8_t, StoredBytes>& bytes) {
  if (stored.size() != StoredPasswordLength) return false;
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), stored.data(), stored.size(), nullptr, &length,
                        &end, Variant) != 0)
    return false;
  return length == StoredBytes && end == stored.data() + stored.size();
}

}  // namespace

std::string HashPassword(std::string& typed) {
  if (sodium_init() < 0) return std::string(NoPasswordForm);
  std::string text = Normalised(typed);
  if (text.empty()) return std::string(NoPasswordForm);
  std::array<std::uint8_t, StoredBytes> bytes{};
  randombytes_buf(bytes.data(), SaltBytes);
  std::array<std::uint8_t, 16> hash{};
  const bool hashed = HashWithSalt(text, bytes.data(), hash);
  Wipe(text);
  // Out of memory for the hash: nothing the caller could store safely.
  if (!hashed) return std::string(NoPasswordForm);
  std::copy_n(hash.begin(), HashBytes, bytes.begin() + SaltBytes);
  char encoded[sodium_base64_ENCODED_LEN(StoredBytes, Variant)];
  sodium_bin2base64(encoded, sizeof encoded, bytes.data(), bytes.size(), Variant);
  return std::string(encoded);
}

bool PasswordMatches(std::string_view stored, std::string& typed) {
  std::string text = Normalised(typed);
  if (IsNoPassword(stored)) {
    const bool empty = text.empty();
    Wipe(text);
    return empty;
  }
  std::array<std::uint8_t, StoredBytes> bytes{};
  if (text.empty() || sodium_init() < 0 || !Decode(stored, bytes)) {
    Wipe(text);
    return false;
  }
  std::array<std::uint8_t, 16> hash{};
  const bool hashed = HashWithSalt(text, bytes.data(), hash);
  Wipe(text);
  return hashed && sodium_memcmp(hash.data(), bytes.data() + SaltBytes, HashBytes) == 0;
}

bool IsNoPassword(std::string_view stored) {
  return stored == NoPasswordForm;
}

bool IsStoredPasswordForm(std::string_view line) {
  std::array<std::uint8_t, StoredBytes> bytes{};
  return IsNoPassword(line) || Decode(line, bytes);
}

}  // namespace taviro
