#pragma once

// A quick "no" for the candidate URLs of the modes that compare hosts (default, exact,
// startWith, exactPath, and the never rule): each of them needs the candidate's host to end
// with the page's domain, so a candidate whose host plainly does not can be left unparsed.

#include <string_view>

namespace url_matching {

// True when `text` is plainly an http or https URL whose host, as the URL parser would write
// it, does not end with `domain` (lower case, as parse_url gives it). Plainly: "http://" or
// "https://", then a host of ASCII letters, digits, "-" and "." whose last label does not start
// with a digit (so it is no IPv4 address), then nothing, or ":" and a port, or "/", "?" or "#".
// Such a host is only lower-cased by the parser, or refused. False for every other text: the
// parser decides those.
bool host_plainly_outside(std::string_view text, std::string_view domain);

}  // namespace url_matching
