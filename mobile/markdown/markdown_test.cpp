/*
 * Tests the offered markdown functions at their boundary: refused arguments, errors passed
 * through, the poisoned state after a fault, and locking between threads. The fault test relies on
 * replacements of the global operator new and delete, which serve the whole test program; new
 * throws once when a thread-local flag is armed. Two small helpers unwrap results, so that checks
 * can compare message texts or work on the editor directly.
 */
#include "mobile/markdown/markdown.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// A fault on demand: while armed, the next allocation on the arming thread throws, as a real
// allocation failure inside an operation would. (The replacements pair malloc with free; g++
// cannot see that the two belong together once they are inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Thread-local, so that arming it cannot make an allocation on another thread throw.
thread_local bool fail_next_allocation = false;
}  // namespace

void* operator new(std::size_t size) {
  if (fail_next_allocation) {
    // Cleared before the throw, so one arming fails one allocation and the code that reports the
    // error can allocate again.
    fail_next_allocation = false;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhaustion here; asking for one byte avoids
  // that.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace mobile {
namespace {

template <class T>
std::string message(const MarkdownResult<T>& r) {
  // Success gives an empty string, so comparing with an expected message also fails when the
  // operation wrongly succeeds.
  return r ? std::string() : base::message_of(r.error());
}

std::shared_ptr<MarkdownEditor> editor(std::string_view text) {
  auto e = MarkdownEditor::create(text);
  EXPECT_TRUE(e.has_value());
  return *e;
}

TEST(MarkdownEditor, RefusesTextsThatAreNotUtf8AtEveryEntry) {
  // 0xC3 opens a two-byte sequence whose second byte is missing.
  const std::string bad = "a\xC3";
  const std::string expected = "argument text: not valid UTF-8";
  EXPECT_EQ(message(parse_markdown_document(bad)), expected);
  EXPECT_EQ(MarkdownEditor::create(bad).error().message, expected);
  auto e = editor("ok");
  EXPECT_EQ(e->set_text(bad).error().message, expected);
  EXPECT_EQ(message(e->insert_text(bad)), expected);
  EXPECT_EQ(message(e->replace_range(0, 1, bad)), expected);
  // The refused edits must leave neither changed text nor an undo step behind.
  EXPECT_EQ(*e->get_text(), "ok");
  EXPECT_FALSE(*e->can_undo());
}

TEST(MarkdownEditor, RefusesTextsAbove2147483647Bytes) {
  // Untouched pages of an anonymous mapping: 2 GiB of address space, no memory.
  const std::size_t size = std::size_t{1} << 31;
  // The size is 2147483648, one byte above the limit. The mapping reads as zero bytes, which are
  // valid UTF-8, so length is the only ground for refusal.
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(p), size);
  const std::string expected = "argument text: longer than 2147483647 bytes";
  EXPECT_EQ(message(parse_markdown_document(huge)), expected);
  EXPECT_EQ(MarkdownEditor::create(huge).error().message, expected);
  auto e = editor("ok");
  EXPECT_EQ(e->set_text(huge).error().message, expected);
  EXPECT_EQ(message(e->insert_text(huge)), expected);
  EXPECT_EQ(message(e->replace_range(0, 0, huge)), expected);
  munmap(p, size);
}

TEST(MarkdownEditor, ErrorsOfTheFamilyCrossAsTheyAre) {
  // Each marker opens one more quote level, so this short text fails by nesting, not by length.
  auto doc = parse_markdown_document("> > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > a");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(std::get<MarkdownError>(doc.error()).kind, MarkdownError::Kind::TooDeep);
  auto e = editor("abc");
  EXPECT_EQ(message(e->set_cursor(9)), "UTF-16 position 9 is not a valid boundary for text with UTF-16 length 3");
  EXPECT_EQ(message(e->apply_operation(static_cast<MarkdownOperation>(40))),
            "argument operation: Invalid MarkdownOperation enum value: 40");
}

TEST(MarkdownEditor, AFaultPoisonsTheEditorButKeepsTheNote) {
  auto e = editor("note");
  // This completed edit makes "note!", the text the editor must still return once poisoned.
  ASSERT_TRUE(e->insert_text("!").has_value());
  ASSERT_TRUE(e->set_selection(0, 2).has_value());

  fail_next_allocation = true;
  auto faulted = e->insert_text("lost");
  // Disarmed at once, so that an insert_text that allocated nothing could not leave the throw to a
  // later check.
  fail_next_allocation = false;
  ASSERT_FALSE(faulted.has_value());
  EXPECT_EQ(message(faulted), "std::bad_alloc");

  const std::string poisoned = "Markdown editor lock is poisoned";
  EXPECT_EQ(message(e->set_cursor(0)), poisoned);
  EXPECT_EQ(message(e->set_selection(0, 1)), poisoned);
  EXPECT_EQ(message(e->insert_text("x")), poisoned);
  EXPECT_EQ(message(e->delete_range(0, 1)), poisoned);
  EXPECT_EQ(message(e->delete_selection()), poisoned);
  EXPECT_EQ(message(e->replace_range(0, 1, "x")), poisoned);
  EXPECT_EQ(message(e->apply_operation(MarkdownOperation::bold)), poisoned);
  EXPECT_EQ(message(e->insert_newline()), poisoned);
  // The text alone would not tell a MarkdownError from an internal error, so the kind is checked
  // too.
  EXPECT_EQ(std::get<MarkdownError>(e->insert_newline().error()).kind, MarkdownError::Kind::InvalidOperation);

  // The others answer without touching the state; the note is the last completed one's.
  ASSERT_TRUE(e->set_text("replaced").has_value());
  ASSERT_TRUE(e->save_undo_state().has_value());
  // set_text reported success yet did nothing, so neither "replaced" nor "lost" may show.
  EXPECT_EQ(*e->get_text(), "note!");
  EXPECT_EQ(*e->get_cursor(), 0u);
  EXPECT_EQ(*e->get_selection(), std::nullopt);
  EXPECT_FALSE(*e->can_undo());
  EXPECT_FALSE(*e->can_redo());
  EXPECT_FALSE(*e->undo());
  EXPECT_FALSE(*e->redo());
  EXPECT_TRUE(e->render_editor_spans()->empty());
}

TEST(MarkdownEditor, OperationsFromManyThreadsAreSerialised) {
  auto e = editor("");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (!e->insert_text("*a* ").has_value()) ++failures;
        auto spans = e->render_editor_spans();
        auto cursor = e->get_cursor();
        // Another thread may insert between reading the cursor and setting it back. The old
        // position still fits, because the text only grows and is plain ASCII.
        if (!spans || !cursor || !e->set_cursor(*cursor).has_value()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 threads times 100 rounds times 4 bytes is 1600; a lost insertion would make it less.
  EXPECT_EQ(e->get_text()->size(), 4u * 100u * 4u);
  // Three spans for each of the 400 pieces also show that no insertion landed inside another.
  EXPECT_EQ(e->render_editor_spans()->size(), 3u * 400u);
}

}  // namespace
}  // namespace mobile
