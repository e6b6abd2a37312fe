#pragma once

#include <QString>

namespace virel {

// The user's cloud account as the sync service sees it: the sync server's base address (HTTPS) and the bearer
// token the account was signed in with. Every request is given one.
struct CloudAccount {
    QString baseUrl;
    QString token;

    bool signedIn() const { return !token.isEmpty(); }
};

}  // namespace virel
