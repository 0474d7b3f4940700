#pragma once

// What the inflater and the deflater share of zlib (internal to the module): a stream that is
// ended on every path once it started, and a text for every failure.

#include <zlib.h>

#include <string>

namespace compression::internal {

// A z_stream ended with `End` (inflateEnd or deflateEnd) once its initialisation succeeded.
template <int (*End)(z_streamp)>
class ZStream {
 public:
  ZStream() = default;
  ~ZStream() {
    if (rc_ == Z_OK) End(&zs_);
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  // Takes the result of the stream's inflateInit2 or deflateInit2 and returns it.
  int started(int rc) { return rc_ = rc; }
  z_stream& z() { return zs_; }

 private:
  z_stream zs_{};
  int rc_ = Z_STREAM_ERROR;
};

// zlib leaves `msg` null for some failures; the caller always gets a text.
inline std::string zlib_text(int rc, const char* msg) {
  if (rc == Z_MEM_ERROR) return "out of memory";
  if (msg != nullptr) return msg;
  switch (rc) {
    case Z_DATA_ERROR: return "invalid compressed data";
    case Z_NEED_DICT: return "a preset dictionary is needed";
    default: return "internal stream error";
  }
}

}  // namespace compression::internal
