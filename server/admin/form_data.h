#pragma once

#include <map>
#include <optional>
#include <string>

// What a browser sends: a query string or an urlencoded form body, and a form with a file.
using FormFields = std::map<std::string, std::string>;

// "a=1&b=%E5%95%86+x": names and values percent-decoded, '+' as a space. A name given twice
// keeps its first value. A malformed escape is kept as it stands.
FormFields parseFormFields(const std::string& encoded);

// The named field's value; empty when it was not sent.
std::string fieldOf(const FormFields& fields, const std::string& name);

// The first characters of a text a person typed, cut at a character's edge.
std::string typedText(const std::string& text, size_t characters);

// Percent-encodes everything but unreserved characters, for a value in a link.
std::string urlEncode(const std::string& text);

// The parts of a multipart/form-data body (RFC 7578) by their field names, each part's
// content as sent. Nothing when the body does not match the boundary in the content type.
std::optional<FormFields> parseMultipart(const std::string& contentType, const std::string& body);
