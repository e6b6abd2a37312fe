/*
 * Checks the ownership rules of a buffer for key bytes: it moves but does not copy, clone gives a
 * second one on request, and equals looks at both length and content.
 */
#include "virel_crypto/src/secret_buffer.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace virel::crypto {
namespace {

static_assert(!std::is_copy_constructible_v<SecretBuffer> && !std::is_copy_assignable_v<SecretBuffer>);

TEST(SecretBuffer, MovingLeavesTheSourceEmptyAndWipeEmpties) {
    SecretBuffer a = SecretBuffer::copyOf(toBytes("key bytes"));
    // Remembered so that the move can be shown to hand over this very storage.
    const std::uint8_t* storage = a.data();
    SecretBuffer b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), storage);  // moved, not copied: no second copy of the key exists
    EXPECT_TRUE(b.equals(toBytes("key bytes")));
    EXPECT_FALSE(b.equals(toBytes("key bytez")));
    EXPECT_FALSE(b.equals(toBytes("key byte")));

    SecretBuffer c = SecretBuffer::copyOf(toBytes("other"));
    // The target already holds bytes, and they must give way to the moved ones.
    c = std::move(b);
    EXPECT_TRUE(c.equals(toBytes("key bytes")));
    c.wipe();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.data(), nullptr);
}

TEST(SecretBuffer, RandomBuffersDiffer) {
    const SecretBuffer a = SecretBuffer::random(32);
    const SecretBuffer b = SecretBuffer::random(32);
    ASSERT_EQ(a.size(), 32u);
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.clone().equals(a));
}

}  // namespace
}  // namespace virel::crypto
