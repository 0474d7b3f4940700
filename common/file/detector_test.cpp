/*
 * Checks detection end to end: stored sample files with their expected types, then small inputs
 * written out in the tests. Each input is wrapped in a byte source, whole in memory or cut into a
 * head and a tail, and passed to mime_type_of or detect_mime_type. The choice matters, because
 * mime_type_of replaces two types and hides source errors, while detect_mime_type gives the raw
 * answer. The sample list is loaded once and shared by the tests that loop over it.
 */
#include "common/file/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/file/file_group.h"
#include "common/file/head_tail_reader.h"
#include "testing/shared_testdata.h"

namespace file {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Written by testdata/make_detector_fixtures.py.
const std::filesystem::path kFixtures = "testdata/detector";

// `mime` is compared with what mime_type_of answers, so it holds the replaced spelling, such as
// "video/avi".
struct Fixture {
  std::string name;
  std::string mime;
  Bytes content;
};

Bytes read_file(const std::filesystem::path& path) {
  const std::string text = testsupport::read_file(path);
  return {text.begin(), text.end()};
}

// Loaded on the first call and kept for the rest of the run. A manifest that can't be opened
// yields no lines and so an empty list, which the size check in the first test reports.
const std::vector<Fixture>& fixtures() {
  static const auto* all = [] {
    auto* out = new std::vector<Fixture>;
    std::ifstream manifest(kFixtures / "expected.tsv");
    for (std::string line; std::getline(manifest, line);) {
      const auto tab = line.find('\t');
      out->push_back({line.substr(0, tab), line.substr(tab + 1), read_file(kFixtures / line.substr(0, tab))});
    }
    return out;
  }();
  return *all;
}

std::string whole(const Bytes& content) {
  MemorySource source(content);
  return mime_type_of(source);
}

std::string head_tail(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t size) {
  HeadTailReader reader(head, tail, size);
  return mime_type_of(reader);
}

TEST(Detector, FixturesWholeAndThroughFourKibHeadAndTail) {
  ASSERT_GT(fixtures().size(), 60u) << "run testdata/make_detector_fixtures.py";
  for (const auto& f : fixtures()) {
    const std::span<const std::uint8_t> all(f.content);
    // A 10000-byte sample gives a head of bytes 0 to 4095 and a tail from 5904, with a gap between
    // them. Up to 8192 bytes the two parts meet or overlap and hide nothing.
    const std::size_t part = std::min<std::size_t>(4096, all.size());
    EXPECT_EQ(whole(f.content), f.mime) << f.name;
    EXPECT_EQ(head_tail(all.first(part), all.last(part), all.size()), f.mime) << f.name << " through head and tail";
    EXPECT_EQ(head_tail(all, {}, all.size()), f.mime) << f.name << " as a head of the whole size";
  }
}

// Asks detect_mime_type, because the table holds "video/x-msvideo", which mime_type_of would have
// turned into "video/avi". The check runs one way: a detected type that has no table entry is
// accepted.
TEST(Detector, EveryTableKeyIsDetectedFromSomeFixture) {
  std::set<std::string> detected;
  for (const auto& f : fixtures()) {
    MemorySource source(f.content);
    detected.insert(detect_mime_type(source).value_or("failed"));
  }
  for (const auto& [key, group] : mime_group_table()) EXPECT_TRUE(detected.count(std::string(key))) << key;
}

TEST(Detector, TheTwoReplacedTypes) {
  for (const auto& f : fixtures()) {
    if (f.name != "iso_generic.mp4" && f.name != "avi.avi") continue;
    MemorySource source(f.content);
    EXPECT_EQ(detect_mime_type(source), f.name == "avi.avi" ? "video/x-msvideo" : "application/mp4");
    EXPECT_EQ(whole(f.content), f.name == "avi.avi" ? "video/avi" : "video/mp4");
  }
}

TEST(Detector, EmptyAndUnknownContent) {
  const Bytes none, ten(10, 0xEE), text = {'h', 'i', '\n'};
  EXPECT_EQ(whole(none), "application/x-empty");
  // The tail starts at 100 - 10 = 90, so position 0 lies in the gap.
  EXPECT_EQ(head_tail(none, ten, 100), "application/x-empty") << "the first read gives 0 bytes";
  EXPECT_EQ(head_tail(ten, ten, 0), "application/x-empty");
  EXPECT_EQ(head_tail(none, text, 3), "text/plain") << "a tail covering the whole file is read";
  EXPECT_EQ(whole(ten), "application/octet-stream");
  EXPECT_EQ(whole(Bytes{'a', 0x00, 'b'}), "application/octet-stream");
  EXPECT_EQ(whole(Bytes{'a', 0xC3, 0x28}), "application/octet-stream") << "not UTF-8";
  EXPECT_EQ(whole(Bytes{'a', 0xE2, 0x82}), "application/octet-stream") << "a cut character ends the whole text";
}

// Structures that lead a weaker detector astray.
TEST(Detector, LookAlikes) {
  // Copies up to the view's length. A plain literal ends at its first zero byte, so the ISO box,
  // which starts with zeros, comes as a std::string with its length of 12.
  const auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  struct Case {
    const char* name;
    Bytes content;
    std::string want;
  };
  const Case cases[] = {
      {"text that starts like a bitmap", bytes("BMW drivers\n"), "text/plain"},
      {"text that starts like a PNM", bytes("P5 is a grade\n"), "text/plain"},
      {"text with a transport-stream rhythm", bytes(std::string(400, 'G')), "text/plain"},
      {"text that mentions a PDF", bytes("see %PDF-1.4 headers\n"), "text/plain"},
      {"XML that is not SVG", bytes("<?xml version=\"1.0\"?><svgx/>"), "text/plain"},
      {"SVG after a comment and white space", bytes(" \n<!-- x --><svg/>"), "image/svg+xml"},
      {"calendar in lower case", bytes("begin:vcalendar\r\n"), "text/calendar"},
      {"PGP message is not a key", bytes("-----BEGIN PGP MESSAGE-----\n"), "text/plain"},
      {"a lone ZIP local header", bytes("PK\x03\x04"), "application/zip"},
      {"ISO box too short for brands", bytes(std::string("\0\0\0\x0C" "ftypisom", 12)), "application/octet-stream"},
      {"compound file header alone", bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), "application/x-ole-storage"},
  };
  for (const auto& c : cases) EXPECT_EQ(whole(c.content), c.want) << c.name;
}

// A source that fails: the answer is arbitrary binary data.
class FailingSource final : public ByteSource {
 public:
  std::expected<std::size_t, SourceError> read(std::span<std::uint8_t>) override {
    return std::unexpected(SourceError{"broken"});
  }
  // Seeking succeeds, so the error expected below can come only from read.
  std::expected<std::uint64_t, SourceError> seek(SeekFrom) override { return 0; }
};

TEST(Detector, SourceFailureIsOctetStream) {
  FailingSource source;
  EXPECT_EQ(detect_mime_type(source), std::unexpected(SourceError{"broken"}));
  EXPECT_EQ(mime_type_of(source), "application/octet-stream");
}

}  // namespace
}  // namespace file
