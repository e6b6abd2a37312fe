#pragma once

#include "app/domain/ops/ops_risk.h"

#include <QString>

namespace virel {

// One row of the operations command catalogue. Placeholders the user has to replace are written in capitals
// (PID, SERVICE, CONTAINER, TARGET_DIR) and named at the end of the description.
struct OpsCommand {
    QString category;
    QString command;
    QString description;
    OpsRisk risk = OpsRisk::none;

    friend bool operator==(const OpsCommand&, const OpsCommand&) = default;
};

}  // namespace virel
