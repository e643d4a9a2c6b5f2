// digest.h -- SHA-256 names for recordings and the page's inline code, random session ids and
// the admin token's comparison
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);
// The SHA-256 of `bytes` in base64, as a Content-Security-Policy's hash sources give it.
std::string sha256Base64(std::string_view bytes);
// `count` bytes from the system's cryptographic generator as 2 * count hex digits; throws
// std::runtime_error when it has none to give.
std::string randomHex(size_t count);
// Whether `given` equals `secret`, in a time that depends on neither's content nor on where
// they first differ: both are hashed first, so their lengths do not show either.
bool sameSecret(std::string_view given, std::string_view secret);
