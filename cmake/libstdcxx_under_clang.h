// Included first in every C++ file that clang compiles against libstdc++ 12.
//
// libstdc++ 12 marks std::get_temporary_buffer deprecated in C++17 and later and then calls it
// itself, in _Temporary_buffer (std::stable_sort, std::stable_partition, std::inplace_merge).
// g++ keeps that warning inside the system header; clang reports it at every instantiation,
// which -Werror turns into a failed build. The header is read once here, with that one warning
// off, so its later inclusions (include guard) carry the same state; the warning stays on for
// everything else.
#pragma once

#if defined(__clang__) && __has_include(<bits/stl_tempbuf.h>)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
#endif
