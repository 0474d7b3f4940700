/*
 * Turns colours and images given by meaning or by name into concrete values for an appearance, and
 * maps colours to the xterm palette. Named resources go through a process-wide cache that reads a
 * directory's Assets.json at the first request and keeps the outcome, good or bad. Parsing is all
 * or nothing: one malformed colour or image entry rejects the whole catalogue. A colour that
 * cannot be found falls back to the primary text colour, while an image that cannot be found
 * resolves to nothing. Palette matching compares colours in Lab space, and contrast is computed
 * from linear luminance.
 */
#include "platform/ui/nodes/color.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"
#include "platform/ui/nodes/style.h"

namespace ui {
namespace {

// Checked on the file's size before it is read, and again on the text in parseAssetCatalogue,
// which can be called without a file.
constexpr std::uintmax_t kMaxCatalogueSize = 1 << 20;

const oslog::Logger& log() {
  // Allocated and never freed, so that it can still be used while other statics are being
  // destroyed.
  static const auto* logger = new oslog::Logger("ui", "resources");
  return *logger;
}

// Catalogues by resource directory, read once each.
class CatalogueCache {
 public:
  // The lock is held during the read, so a second thread that asks for the same directory waits
  // instead of reading it again. A failed read stays in the map as an empty optional: its error is
  // logged once, the file is not tried again, and callers get null.
  const AssetCatalogue* catalogue(const std::filesystem::path& resources) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = catalogues_.try_emplace(resources.string());
    if (inserted) it->second = read(resources);
    // Points into the map's own element, which stays where it is when later insertions rehash the
    // table.
    return it->second ? &*it->second : nullptr;
  }

 private:
  static std::optional<AssetCatalogue> read(const std::filesystem::path& resources) {
    auto file = resources / "Assets.json";
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing.
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
      log().error("Asset catalogue %{public}@ is missing: its colours and images resolve to nothing", file.string());
      return std::nullopt;
    }
    if (size > kMaxCatalogueSize) {
      log().error("Asset catalogue %{public}@ is larger than 1 MiB: its colours and images resolve to nothing",
                  file.string());
      return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto catalogue = parseAssetCatalogue(text);
    if (!catalogue) {
      log().error("Asset catalogue %{public}@ does not parse: its colours and images resolve to nothing",
                  file.string());
    }
    return catalogue;
  }

  std::mutex mutex_;
  // Entries are never removed, so the pointers handed out stay valid.
  std::unordered_map<std::string, std::optional<AssetCatalogue>> catalogues_;
};

CatalogueCache& cache() {
  static auto* instance = new CatalogueCache;
  return *instance;
}

// Null stands for no resource directory as well as for a catalogue that could not be read, so
// callers have one case to handle.
const AssetCatalogue* catalogueAt(const std::optional<std::filesystem::path>& resources) {
  if (!resources) return nullptr;
  return cache().catalogue(*resources);
}

struct SemanticPair {
  Rgb light, dark;
};

// Chosen for the contrast the screens need in both appearances (see color_test.cpp).
constexpr std::array<SemanticPair, 9> kSemantic = {{
    {{0xF4, 0xF4, 0xF4}, {0x1E, 0x1E, 0x1E}},  // windowBackground
    {{0xFF, 0xFF, 0xFF}, {0x2A, 0x2A, 0x2A}},  // controlBackground
    {{0x1A, 0x1A, 0x1A}, {0xF0, 0xF0, 0xF0}},  // primary
    {{0x55, 0x55, 0x55}, {0xB8, 0xB8, 0xB8}},  // secondary
    {{0x66, 0x66, 0x66}, {0xA6, 0xA6, 0xA6}},  // placeholder
    {{0x00, 0x57, 0xBD}, {0x6C, 0xB4, 0xFF}},  // accent
    {{0xFF, 0xFF, 0xFF}, {0x0A, 0x14, 0x24}},  // accentLabel
    {{0xC6, 0xDB, 0xF5}, {0x1B, 0x4A, 0x78}},  // selection
    {{0xC4, 0xC4, 0xC4}, {0x4A, 0x4A, 0x4A}},  // separator
}};

// Undoes the sRGB transfer curve and gives linear light from 0 to 1. Dark channels take the
// straight part: 10 is 0.0392 and is divided, 11 is 0.0431 and goes through the power.
double linear(std::uint8_t channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(Rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

struct Lab {
  double l, a, b;
};

// Goes from linear RGB to XYZ, divides by the white point and then applies the Lab curve. White
// has x, y and z close to 1 and comes out as l = 100 with a and b near 0; black comes out as l =
// 0.
Lab toLab(Rgb c) {
  double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 1.0;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // The cube root is too steep near zero, so a straight line replaces it there. The two meet at t
  // = 216/24389, where both give 24/116, so there is no jump.
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  double fx = f(x), fy = f(y), fz = f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Converted once, at the first call; the initialisation of a function's static is thread-safe, so
// no lock is needed.
const std::array<Lab, 256>& xtermLab() {
  static const auto table = [] {
    std::array<Lab, 256> labs{};
    for (int i = 0; i < 256; ++i) labs[i] = toLab(xterm256Color(i));
    return labs;
  }();
  return table;
}

// Leaves out untouched unless the value is a string that holds a valid colour. The type check has
// to come first, because get_ref throws on another type.
bool readRgb(const nlohmann::json& value, Rgb& out) {
  if (!value.is_string()) return false;
  auto rgb = Rgb::fromHex(value.get_ref<const std::string&>());
  if (!rgb) return false;
  out = *rgb;
  return true;
}

}  // namespace

// The titles and headline are bold whatever their weight; the other styles are bold from semibold
// up.
bool Font::drawsBold() const {
  return style == Style::largeTitle || style == Style::title || style == Style::title2 || style == Style::title3 ||
         style == Style::headline || weight >= FontWeight::semibold;
}

// Builds names such as "body", "body.bold" or "system(13,semibold)". The system style always shows
// its size and weight, the others add a weight only when it is not regular. Both tables are
// indexed by enumerator value, so their order must follow the enums.
std::string Font::name() const {
  static constexpr const char* kStyles[] = {"largeTitle", "title",   "title2",  "title3",   "headline", "subheadline",
                                            "body",       "callout", "footnote", "caption", "caption2", "system"};
  static constexpr const char* kWeights[] = {"ultraLight", "thin", "light", "regular", "medium",
                                             "semibold",   "bold", "heavy", "black"};
  std::string out = kStyles[static_cast<int>(style)];
  if (style == Style::system) {
    char size_text[32];
    // %g drops trailing zeros: 13.0 becomes "13" and 12.5 stays "12.5".
    std::snprintf(size_text, sizeof size_text, "%g", size);
    out += "(" + std::string(size_text) + "," + kWeights[static_cast<int>(weight)] + ")";
  } else if (weight != FontWeight::regular) {
    out += std::string(".") + kWeights[static_cast<int>(weight)];
  }
  if (monospacedDigit) out += ".monospacedDigit";
  return out;
}

std::string Rgb::hex() const {
  // Room for the hash sign, six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
  return text;
}

// Takes exactly a hash sign and six hex digits in either case; short forms and forms with alpha
// give nullopt.
std::optional<Rgb> Rgb::fromHex(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    // Channel i has its digits at 1 + 2i and 2 + 2i. In "#6CB4FF" green is at 3 and 4: B and 4
    // give 11 * 16 + 4 = 180.
    int hi = digit(text[1 + 2 * i]), lo = digit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

Rgb semanticColor(SemanticColor color, Appearance appearance) {
  // The enumerator's value is the index, so a new semantic colour needs its row here and its name
  // in semanticColorName at the same position.
  const auto& pair = kSemantic[static_cast<std::size_t>(color)];
  return appearance == Appearance::light ? pair.light : pair.dark;
}

std::string_view semanticColorName(SemanticColor color) {
  static constexpr std::string_view kNames[] = {"windowBackground", "controlBackground", "primary",
                                                "secondary",        "placeholder",       "accent",
                                                "accentLabel",      "selection",         "separator"};
  return kNames[static_cast<std::size_t>(color)];
}

std::optional<AssetCatalogue> parseAssetCatalogue(std::string_view json) {
  if (json.size() > kMaxCatalogueSize) return std::nullopt;
  // Without exceptions a syntax error yields a discarded value, which is no object and so fails
  // the next check.
  auto root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (!root.is_object()) return std::nullopt;
  AssetCatalogue catalogue;
  // Keys other than "colors" and "images" are skipped, so a catalogue may hold further sections.
  for (auto& [key, value] : root.items()) {
    if (key == "colors") {
      if (!value.is_object()) return std::nullopt;
      for (auto& [name, entry] : value.items()) {
        // Both appearances are required; there is no fallback from one to the other.
        if (!entry.is_object() || !entry.contains("light") || !entry.contains("dark")) return std::nullopt;
        AssetCatalogue::ColorAsset asset;
        if (!readRgb(entry["light"], asset.light) || !readRgb(entry["dark"], asset.dark)) return std::nullopt;
        catalogue.colors.emplace(name, asset);
      }
    } else if (key == "images") {
      if (!value.is_object()) return std::nullopt;
      for (auto& [name, entry] : value.items()) {
        if (!entry.is_object()) return std::nullopt;
        auto svg = entry.find("svg");
        auto terminal = entry.find("terminal");
        if (svg == entry.end() || !svg->is_string()) return std::nullopt;
        if (terminal != entry.end() && !terminal->is_string()) return std::nullopt;
        // An image without a "terminal" entry gets an empty string for it.
        AssetCatalogue::ImageAsset asset{svg->get<std::string>(),
                                         terminal == entry.end() ? std::string() : terminal->get<std::string>()};
        // The file must lie inside the bundle's resources.
        std::filesystem::path file(asset.svg);
        if (asset.svg.empty() || file.is_absolute()) return std::nullopt;
        // Compares whole path components, so "icons/../a.svg" is refused while a file named
        // "a..b.svg" is accepted.
        for (const auto& part : file) {
          if (part == "..") return std::nullopt;
        }
        catalogue.images.emplace(name, std::move(asset));
      }
    }
  }
  return catalogue;
}

ColorResource::ColorResource(std::string name, const foundation::Bundle& bundle)
    : data_(std::make_shared<const Data>(Data{std::move(name), bundle.resourcePath()})) {}

ColorResource::ColorResource(std::string name, std::optional<std::filesystem::path> resourcePath)
    : data_(std::make_shared<const Data>(Data{std::move(name), std::move(resourcePath)})) {}

std::optional<Rgb> ColorResource::resolve(Appearance appearance) const {
  const auto* catalogue = catalogueAt(data_->resourcePath);
  if (!catalogue) return std::nullopt;
  auto it = catalogue->colors.find(data_->name);
  if (it == catalogue->colors.end()) return std::nullopt;
  return appearance == Appearance::light ? it->second.light : it->second.dark;
}

ImageResource::ImageResource(std::string name, const foundation::Bundle& bundle)
    : name_(std::move(name)), resource_path_(bundle.resourcePath()) {}

ImageResource::ImageResource(std::string name, std::optional<std::filesystem::path> resourcePath)
    : name_(std::move(name)), resource_path_(std::move(resourcePath)) {}

std::optional<ImageResource::Resolved> ImageResource::resolve() const {
  const auto* catalogue = catalogueAt(resource_path_);
  if (!catalogue) return std::nullopt;
  auto it = catalogue->images.find(name_);
  if (it == catalogue->images.end()) return std::nullopt;
  // The directory is present here, since catalogueAt returns null without one. The stored path is
  // relative and is joined to it; whether the file exists is not checked.
  return Resolved{*resource_path_ / it->second.svg, it->second.terminal};
}

Color::Color(SemanticColor semantic) : kind_(Kind::semantic), semantic_(semantic) {}

Color::Color(ColorResource resource) : kind_(Kind::resource), resource_(std::move(resource)) {}

Color Color::clear() {
  Color c;
  c.kind_ = Kind::clear;
  return c;
}

Rgb Color::resolve(Appearance appearance) const {
  switch (kind_) {
    case Kind::semantic:
      return semanticColor(semantic_, appearance);
    case Kind::fixed:
      return fixed_;
    case Kind::resource:
      // An unknown name still gives a visible colour, the one for primary text.
      if (auto rgb = resource_->resolve(appearance)) return *rgb;
      return semanticColor(SemanticColor::primary, appearance);
    case Kind::clear:
      break;
  }
  // Rgb has no transparency, so clear is drawn as the window's background; code that must tell
  // them apart cannot do it by the resolved value.
  return semanticColor(SemanticColor::windowBackground, appearance);
}

// Gives the semantic or resource name where there is one; a fixed colour is written as hex, apart
// from pure black and white.
std::string Color::name() const {
  switch (kind_) {
    case Kind::semantic:
      return std::string(semanticColorName(semantic_));
    case Kind::fixed:
      if (fixed_ == Rgb{0, 0, 0}) return "black";
      if (fixed_ == Rgb{255, 255, 255}) return "white";
      return fixed_.hex();
    case Kind::resource:
      return resource_->name();
    case Kind::clear:
      break;
  }
  return "clear";
}

double contrastRatio(Rgb a, Rgb b) {
  double la = luminance(a), lb = luminance(b);
  // Puts the lighter colour on top, so the order of the arguments does not matter and the ratio
  // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// Indices outside 0 to 255 are clamped. The first 16 come from the table, 16 to 231 form a 6 by 6
// by 6 cube and 232 to 255 are greys from 8 to 238 in steps of 10.
Rgb xterm256Color(int index) {
  static constexpr std::uint8_t kSystem[16][3] = {
      {0, 0, 0},     {205, 0, 0},   {0, 205, 0},   {205, 205, 0},  {0, 0, 238},   {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  if (index < 16) return {kSystem[index][0], kSystem[index][1], kSystem[index][2]};
  if (index >= 232) {
    auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  // The offset in the cube is read as three base-6 digits, red first. Index 110 gives i = 94,
  // digits 2, 3 and 4, and so the colour 135, 175, 215.
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

int nearestXterm256(Rgb color) {
  const Lab target = toLab(color);
  const auto& labs = xtermLab();
  int best = 16;
  double bestDistance = std::numeric_limits<double>::infinity();
  // Starts at 16 because terminals let their users redefine the first 16 colours. The squared
  // distance is enough to rank candidates, and the strict comparison keeps the lowest index on a
  // tie.
  for (int i = 16; i < 256; ++i) {
    double dl = labs[i].l - target.l, da = labs[i].a - target.a, db = labs[i].b - target.b;
    double d = dl * dl + da * da + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace ui
