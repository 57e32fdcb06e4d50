#pragma once

#include "store.h"

// Copies every shop, the catalogue and the whole journal with its voids, record numbers and
// times, in one transaction on the target. Refuses a target that holds anything, and checks
// at the end that both hold as many rows of each kind. Throws std::runtime_error saying why.
void copyStore(Store& from, Store& to);
