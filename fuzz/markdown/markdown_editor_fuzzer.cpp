// Fuzz bytes drive a sequence of editor calls and commands on the editor state and, in step, on
// the offered editor. After every call the cursor and the selection lie on boundaries of the
// text, the history holds at most 100 steps, both editors agree, and no error other than a
// MarkdownError or an argument's internal error (never a fault) comes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/markdown/editor.h"
#include "common/markdown/operations.h"
#include "common/markdown/utf16.h"
#include "common/url/unicode.h"
#include "mobile/markdown/markdown.h"

namespace {

// Plays the input as a script against two editors that start from the same text, a
// markdown::EditorState and a mobile::MarkdownEditor. Input turns bytes into opcodes, positions
// and texts; a step applies its operation to both, check_same compares the outcomes, and
// check_state then compares the resulting states. A change made to one editor has to be made to
// the other too, or the next check_state aborts.
void check(bool ok) {
  if (!ok) std::abort();
}

// Reading past the end gives zero bytes and empty texts instead of failing, so an operation cut
// short by the end of the input still runs with defined arguments.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The range is 0 to 511, as just the lowest bit of the second value counts: 5 as the low byte
  // and 3 as the other give 5 + 256 = 261.
  std::uint32_t position() { return static_cast<std::uint32_t>(byte()) | (static_cast<std::uint32_t>(byte() & 1) << 8); }
  std::string text() {
    const std::size_t wanted = byte() % 16;
    // Cuts the length to the bytes left: a length byte of 20 asks for 20 % 16 = 4, and with 2
    // bytes left the text has 2.
    const std::size_t n = std::min(wanted, size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

template <class T>
void check_error(const markdown::EditResult<T>& r) {
  if (r) return;
  if (const auto* internal = std::get_if<base::InternalError>(&r.error())) {
    check(internal->message.starts_with("argument "));
  }
}

// Compares success and, on failure, the messages. The values of two successes are not compared
// here.
template <class T>
void check_same(const markdown::EditResult<T>& core, const mobile::MarkdownResult<T>& offered) {
  check(core.has_value() == offered.has_value());
  if (!core) check(base::message_of(core.error()) == base::message_of(offered.error()));
}

void check_state(const markdown::EditorState& s, const mobile::MarkdownEditor& e) {
  const std::string& t = s.text();
  check(s.cursor() <= t.size() && markdown::is_char_boundary(t, s.cursor()));
  if (s.selection()) {
    const auto [a, b] = *s.selection();
    // The strict a < b means that an empty selection has to be held as no selection.
    check(a < b && b <= t.size() && markdown::is_char_boundary(t, a) && markdown::is_char_boundary(t, b));
  }
  check(s.undo_steps() <= s.max_history() && s.max_history() == 100);
  check(url::is_valid_utf8(t));
  check(*e.get_text() == t && *e.get_cursor() == s.get_cursor() && *e.get_selection() == s.get_selection());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::string initial = in.text();
  if (!url::is_valid_utf8(initial)) initial.clear();
  markdown::EditorState state(initial);
  auto offered = mobile::MarkdownEditor::create(initial);
  check(offered.has_value());
  mobile::MarkdownEditor& editor = **offered;

  // The cap bounds the time one long input can take.
  for (int steps = 0; steps < 200 && !in.empty(); ++steps) {
    const std::uint8_t op = in.byte() % 15;
    switch (op) {
      case 0: {
        const std::uint32_t p = in.position();
        check_same(state.set_cursor(p), editor.set_cursor(p));
        break;
      }
      case 1: {
        const std::uint32_t a = in.position(), b = in.position();
        check_same(state.set_selection(a, b), editor.set_selection(a, b));
        break;
      }
      case 2: {
        const std::string t = in.text();
        // Called before the validity test, because the offered editor has to refuse invalid UTF-8
        // itself. The core state is given valid text only.
        auto r = editor.insert_text(t);
        if (url::is_valid_utf8(t)) {
          check_same(state.insert_text(t), r);
        } else {
          check(!r.has_value() && std::holds_alternative<base::InternalError>(r.error()));
        }
        check_error(r);
        break;
      }
      case 3: {
        const std::uint32_t a = in.position(), b = in.position();
        check_same(state.delete_range(a, b), editor.delete_range(a, b));
        break;
      }
      case 4: check_same(state.delete_selection(), editor.delete_selection()); break;
      case 5: {
        const std::uint32_t a = in.position(), b = in.position();
        const std::string t = in.text();
        auto r = editor.replace_range(a, b, t);
        // With invalid text the core is not called, so check_state passes only if the offered
        // editor kept its text, cursor and selection.
        if (url::is_valid_utf8(t)) check_same(state.replace_range(a, b, t), r);
        check_error(r);
        break;
      }
      case 6:
        state.save_undo_state();
        check(editor.save_undo_state().has_value());
        break;
      case 7: check(state.undo() == *editor.undo()); break;
      case 8: check(state.redo() == *editor.redo()); break;
      // Two of the fifteen opcodes lead here, giving formatting operations about twice the share
      // of the others.
      case 9:
      case 10: {
        const auto operation = static_cast<markdown::MarkdownOperation>(in.byte() % 17);
        auto core = state.apply_operation(operation);
        check_error(core);
        check_same(core, editor.apply_operation(operation));
        break;
      }
      case 11: check_same(state.insert_newline(), editor.insert_newline()); break;
      case 12: {
        const std::string t = in.text();
        if (url::is_valid_utf8(t)) {
          state.set_text(t);
          check(editor.set_text(t).has_value());
        }
        break;
      }
      case 13: check(state.render_editor_spans() == *editor.render_editor_spans()); break;
      default: check(state.can_undo() == *editor.can_undo() && state.can_redo() == *editor.can_redo()); break;
    }
    check_state(state, editor);
  }
  return 0;
}
