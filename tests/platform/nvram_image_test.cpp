// The persistent image format: what is written is read back byte for byte,
// and an image that was cut or altered anywhere is rejected whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/nvram/nvram_image.h"

namespace {

using nvram_internal::decode_image;
using nvram_internal::ImageRecords;
using nvram_internal::ImageWriter;

// Builds images with ImageWriter and hands them to decode_image, which returns "" when it accepts
// an image and the reason when it does not. The shared sample holds an empty value, a value with
// line breaks, '=' and non-text bytes, and a plain one.
std::string sample_image() {
    ImageWriter writer;
    writer.add("empty", "");
    writer.add("multi", "line one\nline two\r\n=\xff\x01");
    writer.add("plain", "1");
    return writer.finish();
}

TEST(NvramImage, RecordsComeBackByteForByte) {
    ImageRecords records;
    std::string image = sample_image();
    ASSERT_STREQ(decode_image(image, records), "");
    ImageRecords want = {{"empty", ""}, {"multi", "line one\nline two\r\n=\xff\x01"}, {"plain", "1"}};
    EXPECT_EQ(records, want);

    // records still holds the three sample entries here, so the empty result also shows that
    // decoding drops what an earlier call left.
    std::string empty = ImageWriter().finish();
    EXPECT_STREQ(decode_image(empty, records), "");
    EXPECT_TRUE(records.empty());
}

TEST(NvramImage, EveryCutIsRejected) {
    std::string image = sample_image();
    ImageRecords records;
    for (size_t size = 0; size < image.size(); ++size) {
        EXPECT_STRNE(decode_image(image.substr(0, size), records), "") << "cut at " << size;
        EXPECT_TRUE(records.empty());
    }
    EXPECT_STRNE(decode_image(image + "x", records), "");
}

TEST(NvramImage, EveryAlteredByteIsRejected) {
    const std::string image = sample_image();
    ImageRecords records;
    for (size_t at = 0; at < image.size(); ++at) {
        std::string altered = image;
        // Flips the lowest bit, so the byte is sure to differ from the sound one.
        altered[at] ^= 0x01;
        EXPECT_STRNE(decode_image(altered, records), "") << "byte " << at;
    }
}

TEST(NvramImage, RecordsTheStoreRefusesRejectTheImage) {
    for (const char *key : {"", "a=b", "a\nb"}) {
        ImageWriter writer;
        writer.add("good", "1");
        writer.add(key, "v");
        ImageRecords records;
        EXPECT_STREQ(decode_image(writer.finish(), records), "a record holds a key or value the store refuses");
        // The good record comes first, yet it is not handed out when a later one is refused.
        EXPECT_TRUE(records.empty());
    }
    ImageWriter writer;
    // The explicit length keeps the NUL and the byte after it.
    writer.add("nul", std::string("a\0b", 3));
    ImageRecords records;
    EXPECT_STRNE(decode_image(writer.finish(), records), "");
}

}  // namespace
