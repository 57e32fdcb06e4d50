#include "security_headers.h"

void addReplyHeaders(WebReply& reply) {
    reply.headers.insert(reply.headers.end(),
                         {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});
}

void addPageHeaders(WebReply& reply) {
    reply.headers.insert(
        reply.headers.end(),
        {{"Content-Security-Policy",
          "default-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'"},
         {"X-Frame-Options", "DENY"},
         {"Strict-Transport-Security", "max-age=31536000"},
         // Not no-referrer: under it a browser sends "Origin: null" with the pages' own forms,
         // which the pages' Origin check could not tell from another site's.
         {"Referrer-Policy", "same-origin"}});
}
