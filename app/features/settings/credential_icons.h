#pragma once

#include "virel_design/src/virel_icon.h"

namespace virel {

// The credential and host-key pages' icons: a key (a private-key credential), asterisks over a line (any other
// secret), a bin and a circular arrow.
design::VirelIcon credentialKeyIcon();
design::VirelIcon credentialPasswordIcon();
design::VirelIcon binIcon();
design::VirelIcon listReloadIcon();

}  // namespace virel
