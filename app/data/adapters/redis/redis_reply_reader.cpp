/*
 * Bounds the size of hiredis replies at two points. The create functions run while the reader
 * parses and refuse an oversized string or array by returning null; readerHoldsTooMuch looks at
 * the unparsed bytes between reads, so a large string is caught from its length header. Either way
 * the cause lands in a RedisReplyLimit, whose message() gives the error text. installReplyLimits
 * has to run before the reader parses its first reply.
 */
#include "app/data/adapters/redis/redis_reply_reader.h"

#include <hiredis/hiredis.h>

#include <cstdlib>
#include <cstring>

namespace virel {

namespace {

RedisReplyLimit* limitOf(const redisReadTask* task) { return static_cast<RedisReplyLimit*>(task->privdata); }

redisReply* newReply(const redisReadTask* task, int type) {
    // Zeroed memory leaves str and element null, so freeReplyObject can take a reply that is only
    // half built.
    auto* r = static_cast<redisReply*>(std::calloc(1, sizeof(redisReply)));
    if (!r) return nullptr;
    r->type = type;
    return r;
}

// A new reply goes into its place in the array above it, as hiredis's own functions put it.
void* placed(const redisReadTask* task, redisReply* r) {
    // A reply without a parent is the top one, which the reader itself hands to its caller.
    if (task->parent) static_cast<redisReply*>(task->parent->obj)->element[task->idx] = r;
    return r;
}

void* createString(const redisReadTask* task, char* str, size_t len) {
    if (len > redisReplyMaxBulkBytes) {
        *limitOf(task) = {RedisReplyLimit::Breach::bulk, static_cast<long long>(len)};
        // To the reader a null looks like a failed allocation; only the recorded breach tells a
        // refusal from a real lack of memory.
        return nullptr;
    }
    // Statuses and errors are built here too, so the type comes from the task.
    redisReply* r = newReply(task, task->type);
    if (!r) return nullptr;
    r->str = static_cast<char*>(std::malloc(len + 1));
    if (!r->str) {
        freeReplyObject(r);
        return nullptr;
    }
    // str points into the reader's own buffer, which later reads reuse, so the bytes must be
    // copied.
    std::memcpy(r->str, str, len);
    // The terminator is not counted in len, which stays the true length when the value contains
    // NUL bytes.
    r->str[len] = '\0';
    r->len = len;
    return placed(task, r);
}

void* createArray(const redisReadTask* task, int elements) {
    if (elements > redisReplyMaxElements) {
        *limitOf(task) = {RedisReplyLimit::Breach::elements, elements};
        return nullptr;
    }
    redisReply* r = newReply(task, REDIS_REPLY_ARRAY);
    if (!r) return nullptr;
    if (elements > 0) {
        // Unfilled slots stay null, so an array whose later elements fail can still be freed.
        r->element = static_cast<redisReply**>(std::calloc(static_cast<size_t>(elements), sizeof(redisReply*)));
        if (!r->element) {
            freeReplyObject(r);
            return nullptr;
        }
    }
    r->elements = static_cast<size_t>(elements);
    return placed(task, r);
}

void* createInteger(const redisReadTask* task, long long value) {
    redisReply* r = newReply(task, REDIS_REPLY_INTEGER);
    if (!r) return nullptr;
    r->integer = value;
    return placed(task, r);
}

void* createNil(const redisReadTask* task) {
    redisReply* r = newReply(task, REDIS_REPLY_NIL);
    return r ? placed(task, r) : nullptr;
}

void freeObject(void* reply) { freeReplyObject(reply); }

// One table serves all readers, as it holds no state; what belongs to a connection is reached
// through privdata.
redisReplyObjectFunctions kFunctions{&createString, &createArray, &createInteger, &createNil, &freeObject};

}  // namespace

QString RedisReplyLimit::message() const {
    switch (breach) {
        case Breach::elements:
            return QStringLiteral("Redis 回复过大：列表 %1 项，超过 %2 项，连接已断开")
                .arg(size)
                .arg(redisReplyMaxElements);
        case Breach::bulk:
            // The 64 MiB is spelled out in the text, so it must be changed together with
            // redisReplyMaxBulkBytes.
            return QStringLiteral("Redis 回复过大：字符串 %1 字节，超过 64 MiB，连接已断开").arg(size);
        case Breach::none:
            break;
    }
    return {};
}

void installReplyLimits(redisReader* reader, RedisReplyLimit* limit) {
    reader->fn = &kFunctions;
    reader->privdata = limit;
}

bool readerHoldsTooMuch(const redisReader* reader, RedisReplyLimit* limit) {
    if (reader->pos >= reader->len) return false;
    // The reader stopped inside a string: it has read the type byte and waits for the whole string behind
    // the length its header announces.
    const char* item = reader->buf + reader->pos;
    // Counted from pos, so items already parsed do not add up here.
    const size_t held = reader->len - reader->pos;
    // ridx is negative when no reply is in progress, so its range is tested before it indexes
    // rstack.
    const bool inString =
        reader->ridx >= 0 && reader->ridx < 9 && reader->rstack[reader->ridx].type == REDIS_REPLY_STRING;
    if (inString || item[0] == '$') {
        long long announced = 0;
        // If the type byte is still unread the digits start behind the '$', otherwise at the first
        // byte.
        size_t i = item[0] == '$' ? 1 : 0;
        for (const size_t start = i; i < held && i < start + 19 && item[i] >= '0' && item[i] <= '9'; ++i) {
            announced = announced * 10 + (item[i] - '0');
        }
        // "$73400320" (70 MiB) is refused from its header alone. A header cut off in mid-number
        // yields a smaller value and passes until more bytes arrive; "$-1" leaves 0.
        if (announced > static_cast<long long>(redisReplyMaxBulkBytes)) {
            *limit = {RedisReplyLimit::Breach::bulk, announced};
            return true;
        }
    }
    // Whatever the item, more than a string's bound with its header is more than any value may be.
    if (held > redisReplyMaxBulkBytes + 64) {
        *limit = {RedisReplyLimit::Breach::bulk, static_cast<long long>(held)};
        return true;
    }
    return false;
}

}  // namespace virel
