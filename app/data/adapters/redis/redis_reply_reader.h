#pragma once

#include <QString>

#include <cstddef>

struct redisReader;

namespace virel {

// hiredis builds a reply as its header describes it: an array header of two billion elements reserves 16 GiB
// before a single element arrives. The adapter never shows more than 200 items a list nor 8192 characters a
// value, so a reply that goes far past that is refused while it is read.
inline constexpr int redisReplyMaxElements = 10000;
inline constexpr std::size_t redisReplyMaxBulkBytes = std::size_t{64} << 20;

// What a reader with the adapter's reply functions refused, if anything.
struct RedisReplyLimit {
    enum class Breach { none, elements, bulk };
    Breach breach = Breach::none;
    long long size = 0;  // the elements or bytes the server announced

    // The error a refused reply fails its command with.
    QString message() const;
};

// Installs the adapter's reply object functions into the reader: the replies they build are hiredis's own
// (freeReplyObject frees them), but an array of more than redisReplyMaxElements elements or a string of more
// than redisReplyMaxBulkBytes bytes is not built; the reader then fails and limit says why. The limit must
// outlive the reader's use.
void installReplyLimits(redisReader* reader, RedisReplyLimit* limit);

// Whether the bytes the reader holds but has not made into a reply yet already exceed what one value may
// be: a string announced above the bound is refused before all of it has been received.
bool readerHoldsTooMuch(const redisReader* reader, RedisReplyLimit* limit);

}  // namespace virel
