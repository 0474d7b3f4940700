#pragma once

// Colours and image resources.
//
// A `Color` is a reference, resolved only when it is drawn, for the appearance then in effect:
// one of the layer's semantic colours, a fixed sRGB value, or a `ColorResource` (an asset name in
// a bundle's asset catalogue). An `ImageResource` names an image asset the same way.
//
// A bundle's asset catalogue is `<resourcePath>/Assets.json`, at most 1 MiB, read once per
// bundle:
//
//   {"colors": {"TextNorm": {"light": "#0C0C14", "dark": "#FFFFFF"}},
//    "images": {"KeltoLogo": {"svg": "KeltoLogo.svg", "terminal": "K"}}}
//
// A catalogue that is missing, too large or not of this shape resolves nothing (one logged error
// per bundle); an unresolved colour draws as the primary text colour.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {
class Bundle;
}

namespace ui {

enum class Appearance : std::uint8_t { light, dark };

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  // "#RRGGBB".
  std::string hex() const;
  // Parses "#RRGGBB" (either case).
  static std::optional<Rgb> fromHex(std::string_view text);
};

// The layer's own colours, defined for both appearances.
enum class SemanticColor : std::uint8_t {
  windowBackground,
  controlBackground,
  primary,      // text
  secondary,    // secondary text
  placeholder,  // placeholder text
  accent,       // tinted controls and text drawn in the accent
  accentLabel,  // text on the accent (a prominent button's title)
  selection,    // the background of a selected row
  separator,
};

Rgb semanticColor(SemanticColor color, Appearance appearance);
std::string_view semanticColorName(SemanticColor color);

// A colour asset of a bundle's catalogue.
class ColorResource {
 public:
  ColorResource(std::string name, const foundation::Bundle& bundle);
  // A resource of the catalogue in `resourcePath` (none: resolves nothing).
  ColorResource(std::string name, std::optional<std::filesystem::path> resourcePath);
  const std::string& name() const { return data_->name; }
  const std::optional<std::filesystem::path>& resourcePath() const { return data_->resourcePath; }
  // The asset's value for `appearance`, or none when the catalogue has no such colour.
  std::optional<Rgb> resolve(Appearance appearance) const;
  friend bool operator==(const ColorResource& a, const ColorResource& b) {
    return a.data_ == b.data_ || (a.name() == b.name() && a.resourcePath() == b.resourcePath());
  }

 private:
  // Shared: colours are copied into every node and run that uses them.
  struct Data {
    std::string name;
    std::optional<std::filesystem::path> resourcePath;
  };
  std::shared_ptr<const Data> data_;
};

// An image asset of a bundle's catalogue.
class ImageResource {
 public:
  struct Resolved {
    std::filesystem::path svg;  // the image file
    std::string terminalText;   // what a terminal shows for it (may be empty)
  };
  ImageResource(std::string name, const foundation::Bundle& bundle);
  ImageResource(std::string name, std::optional<std::filesystem::path> resourcePath);
  const std::string& name() const { return name_; }
  const std::optional<std::filesystem::path>& resourcePath() const { return resource_path_; }
  std::optional<Resolved> resolve() const;
  friend bool operator==(const ImageResource&, const ImageResource&) = default;

 private:
  std::string name_;
  std::optional<std::filesystem::path> resource_path_;
};

// A parsed asset catalogue.
struct AssetCatalogue {
  struct ColorAsset {
    Rgb light, dark;
  };
  struct ImageAsset {
    std::string svg;
    std::string terminal;
  };
  std::map<std::string, ColorAsset, std::less<>> colors;
  std::map<std::string, ImageAsset, std::less<>> images;
};

// The catalogue in `json`, or none when it is not of the shape above (or exceeds 1 MiB).
std::optional<AssetCatalogue> parseAssetCatalogue(std::string_view json);

class Color {
 public:
  // The primary text colour.
  Color() : Color(SemanticColor::primary) {}
  Color(SemanticColor semantic);  // NOLINT: a semantic colour is a colour
  Color(ColorResource resource);  // NOLINT
  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color(Rgb{r, g, b}); }
  static Color black() { return rgb(0, 0, 0); }
  static Color white() { return rgb(255, 255, 255); }
  // No colour at all (a clear background).
  static Color clear();
  static Color primary() { return SemanticColor::primary; }
  static Color secondary() { return SemanticColor::secondary; }
  static Color accent() { return SemanticColor::accent; }

  bool isClear() const { return kind_ == Kind::clear; }
  const ColorResource* resource() const { return resource_ ? &*resource_ : nullptr; }
  // The colour's sRGB value in `appearance`; an unresolved resource gives the primary text colour.
  // A clear colour gives the window background.
  Rgb resolve(Appearance appearance) const;
  // As the dump writes it: the asset name, the semantic name ("secondary"), "black", "white",
  // "clear" or "#RRGGBB".
  std::string name() const;
  friend bool operator==(const Color&, const Color&) = default;

 private:
  enum class Kind : std::uint8_t { semantic, fixed, resource, clear };
  explicit Color(Rgb value) : kind_(Kind::fixed), fixed_(value) {}
  Kind kind_;
  SemanticColor semantic_ = SemanticColor::primary;
  Rgb fixed_{};
  std::optional<ColorResource> resource_;
};

// WCAG 2.2 contrast ratio of two sRGB colours: (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances, the lighter first (1 to 21).
double contrastRatio(Rgb a, Rgb b);

// The nearest of the xterm colours 16 to 255 (the 6x6x6 cube and the grey ramp, whose values
// every xterm-compatible terminal shares; 0 to 15 vary by palette) to `color`, by distance in
// CIELAB.
int nearestXterm256(Rgb color);
// The sRGB value of xterm colour `index` (0 to 255).
Rgb xterm256Color(int index);

}  // namespace ui
