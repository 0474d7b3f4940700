// Three goals, each against a bare baseline measured in the same run, the two sides
// alternating and the medians of the repetitions compared:
//  - gunzip of a 10 MiB JSON text (gzip level 6) against zlib inflating the same stream into a
//    buffer of the known size in one call: at least 0.9 of its speed;
//  - convert_to_256_webp of the committed 1024x768 PNG and JPEG against the same decoder and
//    the same WebP encoding of the picture already resized: at most 1.25 times its time;
//  - the Wi-Fi QR code's SVG for a 60-byte payload against encodeSegments of one byte segment
//    of that payload: at most 1.5 times its time.
// Google Benchmark's own runs of each side come first; the ratio lines come last.
#include <benchmark/benchmark.h>
#include <png.h>
#include <qrcodegen.hpp>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/input_file.h"
#include "common/compression/testing/zlib_deflate.h"
#include "common/image/convert.h"
#include "common/image/decode.h"
#include "common/image/resize.h"
#include "common/image/webp_encode.h"
#include "mobile/gzip/gzip.h"
#include "mobile/qr/qr_code_generator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- gunzip -----------------------------------------------------------------------------------

// About 10 MiB of JSON: item-like records with seeded random texts and numbers.
std::string json_text() {
  std::mt19937_64 rng(29);
  const char* words[] = {"login", "example", "account", "secure", "notes", "vault", "share", "mail", "bank", "shop"};
  std::string out = "[";
  for (int i = 0; out.size() < (10u << 20) - 300; ++i) {
    if (i) out += ',';
    out += "{\"itemId\":\"" + std::to_string(rng()) + "\",\"title\":\"" + words[rng() % 10] + ' ' + words[rng() % 10] +
           "\",\"username\":\"user" + std::to_string(rng() % 100000) + "@" + words[rng() % 10] +
           ".com\",\"urls\":[\"https://" + words[rng() % 10] + ".example.org/" + std::to_string(rng() % 1000) +
           "\"],\"createTime\":" + std::to_string(1600000000 + rng() % 100000000) + ",\"pinned\":" +
           (rng() % 2 ? "true" : "false") + "}";
  }
  out += "]";
  return out;
}


struct GzipInput {
  std::size_t size;
  Bytes stream;
};

const GzipInput& gzip_input() {
  static const GzipInput input = [] {
    const std::string text = json_text();
    return GzipInput{text.size(), compression::testing::gzip(Bytes(text.begin(), text.end()))};
  }();
  return input;
}

void run_gunzip() {
  auto out = mobile::KeltoGzip().gunzip(gzip_input().stream);
  if (!out || out->size() != gzip_input().size) std::abort();
  benchmark::DoNotOptimize(out->data());
}

void run_one_call_inflate() {
  const auto& in = gzip_input();
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[in.size]);
  z_stream zs{};
  inflateInit2(&zs, 15 + 16);
  zs.next_in = const_cast<Bytef*>(in.stream.data());
  zs.avail_in = static_cast<uInt>(in.stream.size());
  zs.next_out = out.get();
  zs.avail_out = static_cast<uInt>(in.size);
  if (inflate(&zs, Z_FINISH) != Z_STREAM_END || zs.total_out != in.size) std::abort();
  inflateEnd(&zs);
  benchmark::DoNotOptimize(out.get());
}

// ---- convert_to_256_webp ------------------------------------------------------------------------

Bytes read_picture(const char* name) {
  return benchsupport::read_input<Bytes>(std::string(KELTO_BENCH_PICTURES) + "/" + name);
}

struct PictureInput {
  Bytes file;
  Bytes resized;  // 256 x 192 RGBA, made once beforehand
};

const PictureInput& picture(bool png) {
  static const auto make = [](const char* name) {
    PictureInput p{read_picture(name), {}};
    auto decoded = image::decode(p.file);
    if (!decoded) std::abort();
    p.resized = image::resize_lanczos3(decoded->rgba.get(), decoded->width, decoded->height, 256, 192);
    return p;
  };
  static const PictureInput png_input = make("scene_1024x768.png"), jpeg_input = make("scene_1024x768.jpg");
  return png ? png_input : jpeg_input;
}

void run_convert(bool png) {
  auto webp = image::convert_to_256_webp(picture(png).file);
  if (!webp) std::abort();
  benchmark::DoNotOptimize(webp->data());
}

// The same library calls as the converter's decoder, without our checks.
void bare_decode(bool png) {
  const Bytes& file = picture(png).file;
  if (png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[PNG_IMAGE_SIZE(image)]);
    if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) std::abort();
    benchmark::DoNotOptimize(pixels.get());
    return;
  }
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  tjDecompressHeader3(tj, file.data(), file.size(), &w, &h, &sub, &cs);
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[std::size_t(w) * h * 4]);
  if (tjDecompress2(tj, file.data(), file.size(), pixels.get(), w, w * 4, h, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    std::abort();
  }
  tjDestroy(tj);
  benchmark::DoNotOptimize(pixels.get());
}

void run_decode_and_encode(bool png) {
  bare_decode(png);
  auto webp = image::encode_webp(picture(png).resized.data(), 256, 192);
  if (!webp) std::abort();
  benchmark::DoNotOptimize(webp->data());
}

// ---- QR code ------------------------------------------------------------------------------------

// 60 bytes once built: WIFI:S:Home Network 5G upstairs;T:WPA2;P:correct-horse-bat;;
constexpr std::string_view kSsid = "Home Network 5G upstairs";
constexpr std::string_view kPassword = "correct-horse-bat";

const std::string& wifi_payload() {
  static const std::string payload = *qr::wifi_payload(kSsid, kPassword, models::WifiSecurity::wpa2);
  return payload;
}

void run_wifi_svg() {
  auto svg = mobile::WifiQrCodeGenerator().generate_svg_qr_code(kSsid, kPassword, models::WifiSecurity::wpa2);
  if (!svg) std::abort();
  benchmark::DoNotOptimize(svg->data());
}

void run_one_byte_segment() {
  const std::string& p = wifi_payload();
  const std::vector<qrcodegen::QrSegment> segments = {qrcodegen::QrSegment::makeBytes({p.begin(), p.end()})};
  auto code = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, -1, false);
  benchmark::DoNotOptimize(code.getSize());
}

// ---- Registrations and ratios -------------------------------------------------------------------

void register_pair(const std::string& name, std::function<void()> ours, std::function<void()> bare, benchmark::TimeUnit unit) {
  benchmark::RegisterBenchmark((name + "/ours").c_str(), [ours](benchmark::State& s) {
    for (auto _ : s) ours();
  })->Unit(unit);
  benchmark::RegisterBenchmark((name + "/baseline").c_str(), [bare](benchmark::State& s) {
    for (auto _ : s) bare();
  })->Unit(unit);
}

// Alternates the two sides (a warm-up round first) and prints the medians per call with the
// goal's line. `speed`: the goal is on the baseline's time over ours (ours at least that fraction
// of the baseline's speed).
void report(const char* what, const std::function<void()>& ours, const std::function<void()>& bare, int calls,
            double scale, const char* unit, bool speed, double goal) {
  const auto times =
      benchsupport::alternate({benchsupport::repeated(ours, calls), benchsupport::repeated(bare, calls)}, 15, 1);
  const double mine = benchsupport::median(times[0]) / calls, base = benchsupport::median(times[1]) / calls;
  std::printf("%s: ours %.3f %s, baseline %.3f %s\n", what, mine * scale, unit, base * scale, unit);
  if (speed) {
    benchsupport::report_speed(what, base / mine, goal);
  } else {
    benchsupport::report_ratio(what, mine / base, goal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_pair("gunzip_10MiB_json", run_gunzip, run_one_call_inflate, benchmark::kMillisecond);
  register_pair("convert_to_256_webp_png_1024x768", [] { run_convert(true); }, [] { run_decode_and_encode(true); },
                benchmark::kMillisecond);
  register_pair("convert_to_256_webp_jpeg_1024x768", [] { run_convert(false); }, [] { run_decode_and_encode(false); },
                benchmark::kMillisecond);
  register_pair("generate_svg_qr_code_wifi_60_bytes", run_wifi_svg, run_one_byte_segment, benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nWi-Fi payload: %zu bytes; JSON text: %zu bytes, gzip %zu bytes\n", wifi_payload().size(),
              gzip_input().size, gzip_input().stream.size());
  std::printf("Medians of 15 alternating rounds each:\n");
  report("gunzip 10 MiB JSON (speed against one-call inflate)", run_gunzip, run_one_call_inflate, 5, 1e3, "ms", true, 0.9);
  report("convert_to_256_webp PNG 1024x768", [] { run_convert(true); }, [] { run_decode_and_encode(true); }, 3, 1e3, "ms",
         false, 1.25);
  report("convert_to_256_webp JPEG 1024x768", [] { run_convert(false); }, [] { run_decode_and_encode(false); }, 3, 1e3,
         "ms", false, 1.25);
  report("generate_svg_qr_code 60-byte Wi-Fi payload", run_wifi_svg, run_one_byte_segment, 200, 1e6, "us", false, 1.5);
  return 0;
}
