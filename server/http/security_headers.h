#pragma once

#include "web_exchange.h"

// Headers every reply carries: a reply is never sniffed into another type, nor kept in a
// cache, whoever's data it holds.
void addReplyHeaders(WebReply& reply);

// Beside those, what every reply under the owner's pages carries, error replies too: no other
// site may frame them, nothing but their own stylesheet and script runs in them, and the
// browser keeps to HTTPS for this host.
void addPageHeaders(WebReply& reply);
