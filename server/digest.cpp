// digest.cpp -- OpenSSL's libcrypto for the hashes, the random bytes and the comparison
#include "server/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view bytes) {
    Sha256 digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. Any failure throws, so no caller goes on with a digest of
    // zeros.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string hex(const unsigned char* bytes, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(2 * count, '0');
    for (size_t at = 0; at < count; ++at) {
        // High half first: the byte 175 is 10 and 15, written "af".
        text[2 * at] = digits[bytes[at] >> 4];
        text[2 * at + 1] = digits[bytes[at] & 15];
    }
    return text;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    const Sha256 digest = sha256(bytes);
    return hex(digest.data(), digest.size());
}

std::string sha256Base64(std::string_view bytes) {
    const Sha256 digest = sha256(bytes);
    // Base64 writes 4 characters for every 3 bytes begun: 32 bytes make 11 groups, so 44
    // characters. EVP_EncodeBlock adds a zero, which lands on the string's own terminator.
    std::string text(4 * ((digest.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest.data(),
                    int(digest.size()));
    return text;
}

// count is in bytes, so the text has twice as many characters: 16 gives 32.
std::string randomHex(size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), int(count)) != 1)
        throw std::runtime_error("no random bytes from the system");
    return hex(bytes.data(), count);
}

// Hashing first gives both sides 32 bytes whatever their lengths, and CRYPTO_memcmp takes the same
// time wherever they differ.
bool sameSecret(std::string_view given, std::string_view secret) {
    const Sha256 a = sha256(given);
    const Sha256 b = sha256(secret);
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
