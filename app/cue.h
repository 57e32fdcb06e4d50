#pragma once

// What an outcome sounds like: the window announces one at each outcome the clerk should
// hear, and the sounds unit plays it.
enum class Cue {
    LookupHit,   // a barcode lookup found the goods
    LookupMiss,  // a 13-character barcode was looked up with no hit, or the lookup failed
    Accepted,    // a goods add, a stocktake count or a login was accepted
    Failed,      // refused, no connection, login failed
    ScanRefused, // a scanner's burst where none is taken
};
