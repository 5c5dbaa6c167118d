// Encoding and checking of the persistent image (format in nvram_image.h).
#include "platform/nvram/nvram_image.h"

#include <array>

#include "platform/nvram/nvram_internal.h"

namespace nvram_internal {

namespace {

// ImageWriter builds an image in memory and decode_image() takes one apart. The writer starts with
// a header whose count is zero, add() appends records, and finish() patches the count and then
// appends the checksum, so it must come last and only once. Decoding checks size, magic, version
// and checksum before check_records() walks the records. The decoded records are views, so the
// image's bytes must outlive them.
constexpr std::string_view MAGIC = "VNVI";
constexpr uint32_t VERSION = 1;
constexpr size_t HEADER = 12;  // magic, version, count
constexpr size_t TRAILER = 4;  // crc
constexpr size_t COUNT_OFFSET = 8;

// Being constexpr, the table is computed at compile time; each entry is the effect of eight
// single-bit steps on one byte value.
constexpr std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = crc_table();

uint32_t crc32(std::string_view data) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : data) c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint32_t get_u32(std::string_view in, size_t at) {
    uint32_t v = 0;
    // Starts at the highest byte, so 01 02 00 00 gives 0x0201, or 513. The unsigned cast keeps
    // bytes above 127 from being sign-extended.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

const char *check_records(std::string_view body, uint32_t count, ImageRecords &records) {
    size_t at = HEADER;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes body.size(), so the subtraction cannot wrap; decode_image() has already
        // made sure the header is there.
        if (body.size() - at < 8) return "a record runs past the end";
        size_t key_len = get_u32(body, at), value_len = get_u32(body, at + 4);
        at += 8;
        // Compared by subtraction because a sum of two huge lengths could wrap where size_t has 32
        // bits. The first test keeps the second's subtraction from going below zero.
        if (key_len > body.size() - at || value_len > body.size() - at - key_len)
            return "a record runs past the end";
        std::string_view key = body.substr(at, key_len), value = body.substr(at + key_len, value_len);
        if (*check_key(key) || *check_value(value)) return "a record holds a key or value the store refuses";
        records.emplace_back(key, value);
        at += key_len + value_len;
    }
    return at == body.size() ? "" : "bytes after the last record";
}

}  // namespace

ImageWriter::ImageWriter() {
    bytes.append(MAGIC);
    put_u32(bytes, VERSION);
    put_u32(bytes, 0);  // count, filled in by finish()
}

void ImageWriter::add(std::string_view key, std::string_view value) {
    put_u32(bytes, static_cast<uint32_t>(key.size()));
    put_u32(bytes, static_cast<uint32_t>(value.size()));
    bytes.append(key);
    bytes.append(value);
    ++count;
}

std::string ImageWriter::finish() {
    std::string counted;
    put_u32(counted, count);
    // Must precede the checksum, which covers the count as well.
    bytes.replace(COUNT_OFFSET, 4, counted);
    put_u32(bytes, crc32(bytes));
    return std::move(bytes);
}

const char *decode_image(std::string_view image, ImageRecords &records) {
    records.clear();
    if (image.size() < HEADER + TRAILER) return "the image is too short";
    if (image.substr(0, MAGIC.size()) != MAGIC) return "the image does not start with the settings magic";
    if (get_u32(image, MAGIC.size()) != VERSION) return "the image has an unknown format version";
    std::string_view body = image.substr(0, image.size() - TRAILER);
    if (crc32(body) != get_u32(image, body.size())) return "the image checksum does not match";
    const char *why = check_records(body, get_u32(body, COUNT_OFFSET), records);
    // Drops the records accepted before the bad one, so a caller never sees part of an image.
    if (*why) records.clear();
    return why;
}

}  // namespace nvram_internal
