#include "AutoFillEngine/Screens/text_forms.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace AutoFillEngine {
namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map of the root locale; ICU's mapping functions take it as const and may share it.
const UCaseMap* rootCaseMap() {
  static const std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapClose> made(ucasemap_open("", 0, &status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return map.get();
}

const icu::Normalizer2* nfcNormalizer() {
  static const icu::Normalizer2* normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return normalizer;
}

// Eight bytes at a time: the list's sort and search ask this of every title.
bool isAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void lowercaseInto(std::string_view text, std::string& out) {
  out.clear();
  if (isAscii(text)) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
    return;
  }
  const UCaseMap* map = rootCaseMap();
  if (map == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 3)) {
    out.assign(text);
    return;
  }
  // Full lower-casing grows a text by at most three times (one UTF-8 code unit can become
  // three); try the text's own length first, then the size ICU asks for.
  out.resize(std::max<std::size_t>(text.size(), 16));
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(length));
    return;
  }
  out.assign(text);
}

std::string lowercased(std::string_view text) {
  std::string out;
  lowercaseInto(text, out);
  return out;
}

bool isNFC(std::string_view text) {
  if (isAscii(text)) return true;
  const icu::Normalizer2* normalizer = nfcNormalizer();
  if (normalizer == nullptr) return true;
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized =
      normalizer->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  return U_FAILURE(status) || normalized;  // text that is not UTF-8 is compared as it stands
}

std::string nfc(std::string_view text) {
  if (isNFC(text)) return std::string(text);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  nfcNormalizer()->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                                 status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace AutoFillEngine
