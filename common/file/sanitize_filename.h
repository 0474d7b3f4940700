#pragma once

// A file name made safe to use on disk. Each step works on the result of the one before, and a
// removal replaces what it matches by nothing:
//  1. every / ? < > \ : * | and " is removed;
//  2. every character from U+0000 to U+001F and from U+0080 to U+009F is removed;
//  3. a name of one or more full stops and nothing else becomes empty;
//  4. with `windows`: a reserved device name (con, prn, aux, nul, com0-com9, lpt0-lpt9, in any
//     letter case), alone or followed by a full stop and anything, becomes empty;
//  5. with `windows`: the run of full stops and spaces at the end is removed;
//  6. a name longer than 255 bytes is cut to its longest beginning of at most 255 bytes that
//     ends on a character boundary.
//
// The result can be empty: callers must then put a name of their own in its place.

#include <string>
#include <string_view>

namespace file {

// `name` must be valid UTF-8 (the offered object checks it).
std::string sanitize_filename(std::string_view name, bool windows);

}  // namespace file
