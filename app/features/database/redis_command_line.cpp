#include "app/features/database/redis_command_line.h"

#include "app/core/redis/redis_guard.h"

namespace virel {

QStringList redisCommandWords(const QString& line) {
    // simplified() trims and turns every run of white space into one blank.
    return line.simplified().split(u' ', Qt::SkipEmptyParts);
}

RedisLinePlan planRedisLine(const QString& line, bool readOnly) {
    RedisLinePlan plan;
    plan.words = redisCommandWords(line);
    if (plan.words.isEmpty()) return plan;
    plan.dangerous = RedisGuard::isDangerous(plan.words);
    if (readOnly && RedisGuard::isWrite(plan.words)) {
        plan.step = RedisLineStep::readOnly;
    } else {
        plan.step = plan.dangerous ? RedisLineStep::confirm : RedisLineStep::send;
    }
    return plan;
}

}  // namespace virel
